// The advanced settings dialog: opening at a page, the ADC size asked about before anything is
// written, the refusals of Apply and the trace of what a new ADC size re-initialises.
#include "AppPaths.h"
#include "CheckedSpinBox.h"
#include "MGlobalsSettings.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "SettingsPrefsPage.h"
#include "SettingsRatePage.h"
#include "FSettings.h"
#include "FakeSettingsCard.h"
#include "MGlobalsTables.h"
#include "SettingsModes.h"
#include "Prompt.h"
#include "ScriptedPrompt.h"
#include "SettingsCardPage.h"
#include "SettingsMcsPage.h"
#include "TestHome.h"
#include "TestLog.h"
#include "ScreenshotRegistry.h"
#include <QCoreApplication>
#include <QtTest/QTest>
#include <memory>
#include <functional>
#include <vector>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <gtest/gtest.h>

namespace {

class SettingsDialog : public ::testing::Test {
protected:
    FSettings::Surroundings Around() {
        FSettings::Surroundings a;
        a.Card = &card;
        a.Mode = SettingsModeFacts(mode);
        a.MeasurementInit = [this] { trace << QStringLiteral("MeasurementInit"); };
        a.InitMode = [this] { trace << QStringLiteral("InitMode %1").arg(mode); };
        a.ClearMode = [this] { trace << QStringLiteral("ClearMode"); };
        a.ZoomFull = [this] { trace << QStringLiteral("ZoomFull"); };
        a.InitBiasAmp = [this] { trace << QStringLiteral("InitBiasAmp"); };
        a.UpdateTCal = [this] { trace << QStringLiteral("UpdateTCal"); };
        a.UpdateStatusBar = [this](const QString&) { trace << QStringLiteral("UpdateStatusBar"); };
        return a;
    }
    void TurnKnobTo(FSettings& d, qint16 size) {
        QComboBox* knob = d.CardPage()->cwkADC;
        knob->setCurrentIndex(knob->findData(size));
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeSettingsCard card;
    QStringList trace;
    qint16 mode = 1;   // the present mode: Lifetime
};

TEST_F(SettingsDialog, OpenAtShowsTheAskedPageOnceAndRefusesOthers) {
    struct Case { qint32 openAt; int page; QString banner; } cases[] = {
        {4, FSettings::PageRates, QStringLiteral("Ratemeters")},
        {6, FSettings::PageTemp, QStringLiteral("Temperature Control")},
        {5, FSettings::PageRoot, QStringLiteral("Settings")},
    };
    for (const Case& c : cases) {
        FSettings d(Around());
        d.SetOpenAt(c.openAt);
        d.Load();
        EXPECT_EQ(d.CurrentPage(), c.page) << c.openAt;
        EXPECT_EQ(d.BannerText(), c.banner) << c.openAt;
    }
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("FSettings.Form_Load: Case Else, uOpenAtPanel = 5, this is unsupported!")));
    FSettings fresh(Around());
    fresh.Load();
    EXPECT_EQ(fresh.BannerText(), QStringLiteral("Advanced Settings"));
}

TEST_F(SettingsDialog, KnobSizesFollowTheCard) {
    EXPECT_EQ(SettingsCardPage::KnobSizes(8192, false), (QList<qint16>{256, 512, 1024, 2048, 4096, 8192}));
    EXPECT_EQ(SettingsCardPage::KnobSizes(4096, true), (QList<qint16>{512, 1024, 2048, 4096}));
    EXPECT_EQ(SettingsCardPage::KnobSizes(0, false), QList<qint16>{});
    const std::pair<qint16, qint32> levels[] = {{256, 2}, {512, 4}, {1024, 8}, {2048, 16}, {4096, 33}, {8192, 66}};
    for (auto [size, lld] : levels) EXPECT_EQ(SettingsCardPage::DerivedLLD(size), lld) << size;
}

// No to the ADC question: the card keeps its size and levels, and the dialog shows them again.
TEST_F(SettingsDialog, ADCNoLeavesTheCardAsItWas) {
    FSettings d(Around());
    d.Load();
    d.OpenNode(QStringLiteral("DAQ-1"));
    TurnKnobTo(d, 1024);
    EXPECT_EQ(d.CardPage()->cwneLLD->value(), 8);
    EXPECT_TRUE(d.ApplyEnabled());
    prompt.QueueMsgBox(Ui::No);
    EXPECT_TRUE(d.ApplyChanges(false));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Change ADC Size"));
    EXPECT_TRUE(card.Calls.isEmpty()) << card.Calls.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(trace.isEmpty());
    EXPECT_EQ(d.CardPage()->KnobSize(), 4096);
    EXPECT_EQ(d.CardPage()->cwneLLD->value(), 33);
    EXPECT_EQ(d.CardPage()->cwneULD->value(), 4095);
    EXPECT_FALSE(d.ApplyEnabled());
}

// Yes: levels written for the new size, the measurement rebuilt in its mode, then the size.
TEST_F(SettingsDialog, ADCYesRebuildsTheMeasurementInOrder) {
    struct Case { qint16 mode; QStringList trace; } cases[] = {
        {1, {"MeasurementInit", "InitMode 1", "ZoomFull", "InitBiasAmp", "UpdateTCal"}},
        {11, {"MeasurementInit", "ClearMode", "UpdateStatusBar", "ZoomFull", "UpdateTCal"}},
    };
    for (const Case& c : cases) {
        mode = c.mode;
        trace.clear();
        card = FakeSettingsCard();
        FSettings d(Around());
        d.Load();
        d.OpenNode(QStringLiteral("DAQ-1"));
        TurnKnobTo(d, 1024);
        prompt.QueueMsgBox(Ui::Yes);
        EXPECT_TRUE(d.ApplyChanges(false));
        EXPECT_EQ(card.Calls, (QStringList{"SetLLD 8", "SetULD 1023", "SetADCSize 1024"})) << c.mode;
        EXPECT_EQ(trace, c.trace) << c.mode;
    }
}

TEST_F(SettingsDialog, OverlappingDiscriminatorsRefuseEverything) {
    FSettings d(Around());
    d.Load();
    d.OpenNode(QStringLiteral("DAQ-1"));
    d.CardPage()->cwneLLD->setValue(5000);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(d.ApplyChanges(true));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Lower and upper level discriminator values cannot overlap."));
    EXPECT_TRUE(card.Calls.isEmpty());
    EXPECT_TRUE(d.ApplyEnabled());
}

// Handshake with both inputs on TAC start: refused, and refused again at the next OK.
TEST_F(SettingsDialog, TacStartUsedTwiceRefusesOK) {
    mode = 6;
    FSettings d(Around());
    d.Load();
    d.ShowPanel(FSettings::PageDaq2);
    d.Edits().Mcs.Mode = 0;
    d.Edits().Mcs.SyncIn = 0;
    d.Edits().Mcs.CountMode = 1;
    for (int i = 0; i < 2; ++i) {
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_FALSE(d.ApplyChanges(true));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("TAC Start Conflict"));
    }
}

TEST_F(SettingsDialog, SyncInputRefusedWhileTheCountInputUsesTacStart) {
    mode = 6;
    FSettings d(Around());
    d.Load();
    d.ShowPanel(FSettings::PageDaq2);
    d.Edits().Mcs.CountMode = 1;
    prompt.QueueMsgBox(Ui::OK);
    d.McsPage()->SyncInClick(0);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("MCS Sync Input"));
    EXPECT_TRUE(d.McsPage()->optSyncIn[1]->isChecked());
}

} // namespace

// The tree's width is fixed; it must still show the longest node's name in full.
TEST_F(SettingsDialog, TreeShowsEveryNodeNameInFull) {
    FSettings d(Around());
    d.Load();
    d.show();
    QTreeWidget* tree = d.Tree();
    QStyleOptionViewItem opt;
    opt.initFrom(tree);
    opt.font = tree->font();
    opt.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    const int icon = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    opt.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(icon, icon);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QModelIndex index = tree->indexFromItem(*it);
        const int needed = tree->visualRect(index).left() + tree->itemDelegate()->sizeHint(opt, index).width();
        EXPECT_LE(needed, tree->viewport()->width()) << (*it)->text(0).toStdString();
    }
}

// The keys open the categories as the clicks do: Down and Home in the tree open the category
// they move to, and Return there is OK, the window's default.
TEST_F(SettingsDialog, TheKeysThatMoveInTheTreeOpenTheCategory) {
    FSettings d(Around());
    d.Load();
    d.show();
    QCoreApplication::processEvents();
    QTreeWidget* tree = d.Tree();
    tree->setFocus();
    ASSERT_EQ(d.CurrentPage(), FSettings::PageRoot);
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(d.CurrentPage(), FSettings::PagePrefs);
    EXPECT_EQ(d.BannerText(), QStringLiteral("Preferences"));
    QTest::keyClick(tree, Qt::Key_End);
    EXPECT_EQ(d.CurrentPage(), FSettings::PageTemp);
    EXPECT_EQ(d.BannerText(), QStringLiteral("Temperature Control"));
    QTest::keyClick(tree, Qt::Key_Home);
    EXPECT_EQ(d.CurrentPage(), FSettings::PageRoot);
    EXPECT_TRUE(d.Button(2)->isDefault()) << "OK is the default";
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
}

// Switching pages keeps the window's size: the pages of the instrument pictured (hub TDC card
// and Trump card, hub, optics, temperature controller) are filled only when shown, and no page
// may widen or shrink the window then.
TEST_F(SettingsDialog, SwitchingPagesKeepsTheWindowsSize) {
    // Opened at the root or straight at a filled page, the window has the same size.
    QSize opened;
    for (const char* picture : {"settings", "settings.daq1.trump", "settings.daq1", "settings.rates"}) {
        SCOPED_TRACE(picture);
        std::unique_ptr<QWidget> shot(ScreenshotRegistry::Create(QString::fromLatin1(picture)));
        auto* d = dynamic_cast<FSettings*>(shot.get());
        ASSERT_NE(d, nullptr);
        d->show();
        QCoreApplication::processEvents();
        const QSize first = d->size();
        if (!opened.isValid()) opened = first;
        EXPECT_EQ(first, opened);
        for (const char* key : {"PREFS", "DAQ-1", "DAQ-2", "RATE", "MOTOR", "TEMP", "ROOT", "DAQ-1"}) {
            d->OpenNode(QString::fromLatin1(key));
            QCoreApplication::processEvents();
            EXPECT_EQ(d->size(), first) << key;
            // The page fits the window it is shown in.
            EXPECT_LE(d->minimumSizeHint().width(), d->width()) << key;
        }
        prompt.Clear();
    }
}


// A user who may not write the settings changes one thing and presses OK: the box names the
// change as the dialog shows it, the check box by its caption, a value by its page, and the
// settings file stays as it was.
TEST_F(SettingsDialog, ARefusedChangeIsNamedAsTheDialogShowsIt) {
    struct Case {
        const char* what;
        std::function<void(FSettings&)> change;
        QString named;
    };
    const std::vector<Case> cases = {
        {"a check box", [](FSettings& d) { d.PrefsPage()->chkSSYZoomDisable->click(); },
         QStringLiteral("Disable Y-axis auto-zoom in Steady State and GSS modes")},
        {"a value", [](FSettings& d) { d.RatePage()->cwRate->setValue(d.RatePage()->cwRate->value() + 1); },
         QStringLiteral("Ratemeters")},
    };
    ASSERT_EQ(Reg::RawWrites(AppPaths::Registry()).CreateKey(Reg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE")), Reg::ERROR_SUCCESS);
    const QString hive = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(QFile::setPermissions(hive, QFileDevice::ReadOwner));
    MGlobals::SetReportUnsavedSettings(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.Clear();
        FSettings d(Around());
        d.Load();
        c.change(d);
        prompt.QueueMsgBox(Ui::OK);
        d.Button(2)->click();
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("Your change to \"") + c.named +
                                                    QStringLiteral("\" could not be saved: the settings file ") + hive +
                                                    QStringLiteral(" is read-only.\r\n\r\nKestrova goes on with it until it ends, "
                                                                   "but it will not be kept for the next start.")});
        EXPECT_EQ(prompt.Pending(), 0u);
    }
    MGlobals::SetReportUnsavedSettings(false);
    QFile::setPermissions(hive, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
