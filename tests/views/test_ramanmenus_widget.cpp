// The real pop-up menu: built afresh at every opening with the check mark on the present
// choice, and the chosen entry reaches the device.
#include "HwClickFixture.h"
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

struct Seen {
    QStringList texts;
    QList<bool> checked;
};

// Once the menu is up: note what it shows, then choose the entry `pick` (from 1) with the
// keyboard, or close it with Escape when pick is 0.
void AnswerMenu(Seen& seen, int pick) {
    QTimer::singleShot(0, [&seen, pick] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) {
            seen.texts << a->text();
            seen.checked << a->isChecked();
        }
        if (pick == 0) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        for (int i = 0; i < pick; ++i) QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

} // namespace

TEST_F(HwClickTest, SlitMenuShowsTheSizesAndSetsTheChosenOne) {
    FakeDevices::Device& d = devices.Register(2, EConnector::ConnectorRaman);
    d.DiscreteSlits = {0.1, 0.2, 0.5};
    d.Slit = static_cast<double>(0.5f);
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("SLIT"), QStringLiteral("Slit: 0.5"));
    w.HardwareTree().SetTag(QStringLiteral("SLIT"), 2);

    Seen first;
    AnswerMenu(first, 2);
    Click("SLIT");
    EXPECT_EQ(first.texts, QStringList({"0.1", "0.2", "0.5"}));
    EXPECT_EQ(first.checked, QList<bool>({false, false, true}));
    EXPECT_EQ(calls.List, QStringList({"SetSlitSize(2,0.2)"}));

    // The next opening is built again from the device: the new size carries the check.
    Seen second;
    AnswerMenu(second, 0);
    Click("SLIT");
    EXPECT_EQ(second.texts, first.texts);
    EXPECT_EQ(second.checked, QList<bool>({false, true, false}));
    EXPECT_EQ(calls.List.size(), 1);
}
