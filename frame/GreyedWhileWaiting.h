#pragma once
// Greys a window (or some of its controls) while it waits on a device, and gives back exactly
// what it took when the wait ends, however the wait is entered again meanwhile.
//
// Greying a window takes the keyboard focus from the field that has it, and a field that commits
// its text as it loses the focus runs the field's handler again, inside the greying: a handler
// that greys and ungreys the window itself would ungrey it while Qt is still greying its
// controls, and the controls after the field would stay grey for good. Here every widget
// greyed counts how many waits hold it: only the first greys it, only the last gives it back,
// and nothing is given back while the first is still greying.
//
// A widget that was greyed already (by the window's own rules) is not taken and stays grey.
// (The field greying took the focus from gets it back as it is enabled again: FocusReturn.)
#include <QList>
#include <QPointer>
#include <QWidget>
#include <initializer_list>

class GreyedWhileWaiting {
public:
    explicit GreyedWhileWaiting(QWidget* widget);
    GreyedWhileWaiting(std::initializer_list<QWidget*> widgets);
    ~GreyedWhileWaiting();
    GreyedWhileWaiting(const GreyedWhileWaiting&) = delete;
    GreyedWhileWaiting& operator=(const GreyedWhileWaiting&) = delete;

    // Gives back now what this wait took (once; the destructor then does nothing).
    void End();

private:
    struct Held {
        QPointer<QWidget> Widget;
        bool Took = false;   // greyed by this wait (the first to hold it), so given back by it
    };

    QList<Held> m_held;
    bool m_ended = false;
};
