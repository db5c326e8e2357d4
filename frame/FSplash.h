#pragma once
// The splash window shown while the program starts: borderless, centred, not in the task bar,
// with a background picture, the program's name, its version and a status line that the
// start-up steps rewrite as the devices come up. It stays until the main window's load ends,
// above every other window; while a box or dialog of the program is up (any question asked
// through the prompt seam) it steps aside, and comes back when the last one has gone.
#include <QWidget>

class QLabel;

class FSplash : public QWidget {
    Q_OBJECT
public:
    explicit FSplash(QWidget* parent = nullptr);
    ~FSplash() override;

    // Logs "FSplash.SetLabel: setting label to "<text>"", shows the text in the status line,
    // repaints and pauses so it can be read (LabelPauseMs, measured on the program's clock).
    void SetLabel(const QString& text);
    QString Label() const;
    QString VersionText() const;

    // The splash of this run, while it is up.
    static FSplash* Current();
    // Shows the splash without blocking, repaints it and sets SplashVisible.
    static FSplash* ShowSplash();
    // Takes the splash down and clears SplashVisible.
    static void Unload();
    // Around a message box during start-up: hides the splash while SplashVisible, and shows it
    // again afterwards.
    static void HideForMessage();
    static void ShowAgain();

    // How long SetLabel lets the user read a status line.
    static int LabelPauseMs;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* lblProduct;
    QLabel* lblVersion;
    QLabel* lblStatus;
};
