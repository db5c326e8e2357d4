// General routines of the global module: frames, window edges, window state, the desktop,
// system fonts and running another program.
#include "MGlobalsRoutines.h"
#include "MStopClose.h"
#include "Prompt.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace MGlobals {

FontDescription MessageFont;
FontDescription MenuFont;
FontDescription CaptionFont;
FontDescription StatusFont;

namespace {

// A container whose contents EnableFrame walks: group boxes, plain frames and plain widgets.
// Compound controls (spin boxes, combo boxes) keep their inner parts to themselves.
bool IsContainer(const QWidget* w)
{
    if (qobject_cast<const QGroupBox*>(w))
        return true;
    const char* name = w->metaObject()->className();
    return qstrcmp(name, "QFrame") == 0 || qstrcmp(name, "QWidget") == 0;
}

FontDescription Describe(const QFont& font)
{
    FontDescription d;
    d.FaceName = font.family();
    double points = font.pointSizeF();
    if (points <= 0.0 && font.pixelSize() > 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        points = font.pixelSize() * 72.0 / (dpi > 0.0 ? dpi : 96.0);
    }
    d.Size = static_cast<qint32>(std::floor(points + 1e-9));
    d.Bold = font.weight() >= QFont::Bold;
    d.Italic = font.italic();
    return d;
}

} // namespace

void EnableFrame(QWidget* frame, bool enabled)
{
    if (!frame)
        return;
    const QList<QWidget*> children = frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->isWindow())
            continue;
        if (IsContainer(child))
            EnableFrame(child, enabled);
        else
            child->setEnabled(enabled);
    }
    frame->setEnabled(enabled);
}

bool IsFrameEnabled(const QWidget* frame)
{
    return frame && !frame->testAttribute(Qt::WA_ForceDisabled);
}

void SetWindowEdge(QWidget* window, bool staticEdge)
{
    auto* frame = qobject_cast<QFrame*>(window);
    if (!frame)
        return;
    if (staticEdge) {
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        frame->setLineWidth(1);
    } else {
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setLineWidth(2);
    }
    frame->update();
}

void RemoveCloseItem(QWidget* form) { MStopClose::DisableClose(form); }

bool IsFormActive(const QWidget* form, const QWidget* secondForm)
{
    auto active = [](const QWidget* w) {
        return w && w->isActiveWindow() && !w->window()->isMinimized();
    };
    return active(form) || active(secondForm);
}

bool IsWindowOnDesktop(const QRect& rect)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    return screen->availableVirtualGeometry().contains(rect);
}

bool IsWindowOnDesktop(const QWidget* window)
{
    return window && IsWindowOnDesktop(window->frameGeometry());
}

int RunAndWait(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);

    QEventLoop loop;
    bool ended = false;
    QObject::connect(&process, &QProcess::finished, &loop, [&] { ended = true; loop.quit(); });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            ended = true;
            loop.quit();
        }
    });
    // The user works in the other program for as long as they like: the program waits for them
    // as for a box of the prompt seam, so what an action under way has set reaches the settings
    // file first (the other program may read it, and a crash meanwhile loses none of it).
    const Ui::Prompt::Showing waiting;
    process.start();
    // The event loop keeps the windows alive while the other program runs.
    if (!ended && process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

void GetSystemFonts()
{
    MessageFont = Describe(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    MenuFont = Describe(QApplication::font("QMenu"));
    CaptionFont = Describe(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    StatusFont = Describe(QApplication::font("QStatusBar"));
}

} // namespace MGlobals
