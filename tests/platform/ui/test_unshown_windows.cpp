// Once the display is gone no window is made on the screen or shown, whichever way the program
// asks for it, and the program goes on past each show.
#include "UnshownWindows.h"
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QWindow>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Counts the Show events any widget receives while it lives.
class ShowCount : public QObject {
public:
    ShowCount() { qApp->installEventFilter(this); }
    int Shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++Shows;
        return false;
    }
};

bool MadeOnTheScreen(const QWidget& w) {
    return w.testAttribute(Qt::WA_WState_Created) || (w.windowHandle() && w.windowHandle()->handle());
}

struct ShowAfterTheLoss {
    const char* Way;
    // What stands before the loss (may be nothing).
    std::function<std::unique_ptr<QWidget>()> Before;
    // What the program does once the display is gone; returns the window it asked to show.
    std::function<QWidget*(std::unique_ptr<QWidget>&)> After;
    bool MadeBefore;   // the window had been on the screen before the loss
};

std::unique_ptr<QWidget> Nothing() { return nullptr; }

const ShowAfterTheLoss kWays[] = {
    {"a dialog made and shown", Nothing,
     [](std::unique_ptr<QWidget>& w) {
         w = std::make_unique<QDialog>();
         new QLabel(QStringLiteral("Please wait..."), w.get());
         w->show();
         return w.get();
     },
     false},
    {"a window without a parent", Nothing,
     [](std::unique_ptr<QWidget>& w) {
         w = std::make_unique<QWidget>();
         w->show();
         return w.get();
     },
     false},
    {"a dialog made before and never shown", [] { return std::make_unique<QDialog>(); },
     [](std::unique_ptr<QWidget>& w) {
         w->show();
         return w.get();
     },
     false},
    {"a dialog shown and hidden before", [] {
         auto d = std::make_unique<QDialog>();
         d->show();
         d->hide();
         return std::unique_ptr<QWidget>(std::move(d));
     },
     [](std::unique_ptr<QWidget>& w) {
         w->show();
         return w.get();
     },
     true},
    {"a dialog shown, hidden and shown again", Nothing,
     [](std::unique_ptr<QWidget>& w) {
         w = std::make_unique<QDialog>();
         w->show();
         w->hide();
         w->setWindowTitle(QStringLiteral("Moving devices"));
         w->show();
         return w.get();
     },
     false},
    // A dialog's own set-up: its flags (which hide it anew), then its title.
    {"a dialog whose flags change as it is set up", Nothing,
     [](std::unique_ptr<QWidget>& w) {
         w = std::make_unique<QDialog>();
         w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
         w->setWindowTitle(QStringLiteral("Scan progress"));
         w->show();
         return w.get();
     },
     false},
    {"a progress dialog past its minimum duration", Nothing,
     [](std::unique_ptr<QWidget>& w) {
         auto* p = new QProgressDialog(QStringLiteral("Saving"), QString(), 0, 10);
         w.reset(p);
         p->setMinimumDuration(0);
         p->setValue(5);
         return w.get();
     },
     false},
};

} // namespace

TEST(UnshownWindows, NoWindowIsMadeOrShownOnceTheDisplayIsGone) {
    for (const ShowAfterTheLoss& way : kWays) {
        SCOPED_TRACE(way.Way);
        std::unique_ptr<QWidget> window = way.Before();
        int shows = 0;
        {
            const UnshownWindows hold;
            const ShowCount counted;
            QWidget* shown = way.After(window);
            ASSERT_NE(shown, nullptr);
            shown->show();   // asked again, as a run's next step asks
            EXPECT_FALSE(shown->isVisible());
            if (!way.MadeBefore) {
                EXPECT_FALSE(MadeOnTheScreen(*shown));
            }
            // Hidden and closed as any hidden window is.
            shown->hide();
            EXPECT_TRUE(shown->close());
            EXPECT_FALSE(shown->isVisible());
            shows = counted.Shows;
        }
        EXPECT_EQ(shows, 0);
    }
}

// What is up when the display goes stays as it is: the end closes it as it closes any window.
TEST(UnshownWindows, AWindowUpWhenTheDisplayGoesStaysUp) {
    QDialog up;
    up.show();
    ASSERT_TRUE(up.isVisible());
    const UnshownWindows hold;
    up.setWindowTitle(QStringLiteral("TRES Progress"));
    EXPECT_TRUE(up.isVisible());
    EXPECT_TRUE(up.close());
    EXPECT_FALSE(up.isVisible());
    up.show();
    EXPECT_FALSE(up.isVisible());
}
