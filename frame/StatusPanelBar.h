#pragma once
// A status bar made of keyed panels, each with its text, tool tip, picture, bevel and width
// rule. The main window has three: the main status bar at the bottom, the information bar
// above the graph and the rate-meter bar below it. Panels are found by key or by their
// position counted from 1, and a click on a panel is reported with the panel.
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QStatusBar>
#include <QString>
#include <functional>

class QLabel;
class StatusPanelText;

class StatusPanel : public QFrame {
    Q_OBJECT
public:
    enum class Bevel { None, Inset, Raised };
    enum class AutoSize {
        None,      // fixed at MinWidth
        Spring,    // takes the free width (shared with the other spring panels)
        Contents,  // fits its text, at least MinWidth
    };

    StatusPanel(int index, const QString& key, QWidget* parent = nullptr);

    int Index() const { return m_index; }   // position in the bar, counted from 1
    QString Key() const { return m_key; }
    QString Text() const;
    void SetText(const QString& text);
    QString ToolTip() const { return toolTip(); }
    void SetToolTip(const QString& tip) { setToolTip(tip); }
    // The panel's own visibility, whatever the bar's.
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    Bevel PanelBevel() const { return m_bevel; }
    void SetBevel(Bevel bevel);
    QIcon Icon() const { return m_icon; }
    void SetIcon(const QIcon& icon);
    int MinWidth() const { return m_minWidth; }
    void SetMinWidth(int pixels);
    AutoSize Sizing() const { return m_autoSize; }
    void SetAutoSize(AutoSize autoSize);
    // A Contents panel never gives up its text's width; a Spring panel does (the first panel of
    // the main bar shows long help texts on hover) unless it is told to keep its text whole:
    // then it asks for its text's width as far as the bar has room beside the other panels
    // (RoomFor), so it is cut only when the bar cannot hold every text, and never makes the
    // window wider. Cut all the same (by that, or in a bar that cannot hold even the Contents
    // panels), a text that is kept whole shows its beginning and its end (the figure) around an
    // ellipsis, and its whole is the text's tool tip.
    bool KeepsTextWhole() const { return m_autoSize == AutoSize::Contents || m_keepText; }
    void SetKeepsTextWhole(bool keep);
    // The width that shows the whole text (with the icon and the frame), whatever the bar has.
    int WholeTextWidth() const;
    QString Tag() const { return m_tag; }
    void SetTag(const QString& tag) { m_tag = tag; }

    // At least MinWidth wide when there is room; a panel that keeps its text whole shrinks to
    // its text's width and no further when there is not.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the bar shows the whole text: the panel lies inside its bar and its text has the
    // width it needs. A hidden panel shows nothing and answers true.
    bool TextShownWhole() const;
    // The text as the panel draws it (shortened around an ellipsis when cut), and the tool tip
    // of the text itself (the whole text while it is shortened, else empty).
    QString ShownText() const;
    QString TextToolTip() const;

signals:
    void Clicked(StatusPanel* panel);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateWidth();
    // The widest text that leaves the panel's size as it is (0: every change of size counts).
    int QuietTextWidth() const;

    int m_index;
    QString m_key;
    QLabel* m_iconLabel;
    StatusPanelText* m_textLabel;
    bool m_visible = true;
    Bevel m_bevel = Bevel::Inset;
    QIcon m_icon;
    int m_minWidth = 0;
    AutoSize m_autoSize = AutoSize::Contents;
    bool m_keepText = false;
    QString m_tag;
};

class StatusPanelBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPanelBar(const QString& name, QWidget* parent = nullptr);

    // Appends a panel. Keys are unique within a bar; the first panel of the main bar has none.
    StatusPanel* AddPanel(const QString& key, const QString& text, const QString& toolTip = QString(),
                          bool visible = true, StatusPanel::AutoSize autoSize = StatusPanel::AutoSize::Contents,
                          int minWidth = 0);

    int Count() const { return static_cast<int>(m_panels.size()); }
    // nullptr when no panel has that key (or the index is outside 1..Count).
    StatusPanel* Panel(const QString& key) const;
    StatusPanel* Panel(int index) const;
    // As Panel, but a missing panel raises AppError 35601 ("Element not found").
    StatusPanel& Panels(const QString& key) const;
    StatusPanel& Panels(int index) const;
    bool AnyPanelVisible() const;

    // The width left for a panel beside the others at their least widths (0 when none), in the
    // bar as it is or, when told, as wide as it can be made. Beside it, another spring panel
    // that keeps its text counts with its whole text: a bar of several (the rate meters') then
    // shows every text whole where they all fit, and where they do not, each gives way only as
    // far as the others' whole texts make it.
    int RoomFor(const StatusPanel* panel) const;
    // The widest the bar can be made (what its window has for it when everything beside it is at
    // its least). Once told, the bar never asks for more: its panels share that width, and
    // a text-keeping spring panel asks for its text's width within it, so the window gives the
    // bar the room from beside it. WidestChanged: the window's room changed (it was resized).
    void SetWidest(std::function<int()> widest) { m_widest = std::move(widest); }
    void WidestChanged();
    QSize minimumSizeHint() const override;

signals:
    void PanelClick(StatusPanel* panel);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<StatusPanel*> m_panels;
    std::function<int()> m_widest;
};
