// The microscope scan document in the program's window: a scan file opened by the Open command
// in the mapping mode, its prompt shown by a click, a point picked on the library's map, and
// the scan file closed while the New command's chooser is up and opened again when it is
// cancelled.
#include "MGlobalsTables.h"
#include "AFMain.h"
#include "AFMain_MicroScan.h"
#include "CTreeItemStorageIUnknown.h"
#include "CommandDispatcher.h"
#include "MainWindowFixture.h"
#include "MeasurementTree.h"
#include "MicroScanDocument.h"
#include "MTDC.h"
#include "MicroScanFile.h"
#include "MGlobalsSettings.h"
#include "TestLog.h"
#include "VersionInfo.h"
#include "Oculith.h"
#include "OculithMapPixel.h"
#include "StatusPanelBar.h"
#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class MicroScanWindowTest : public MainWindowTest {};

TEST_F(MicroScanWindowTest, OpenShowsTheScanAndAPickOnTheMapAddsItsDecay) {
    RegisterTDCDriver();   // the program's own hub TDC card, not the fixture's recording one
    LoadDemonstration([](QDialog&) { return int(QDialog::Rejected); });
    const QString path = home.Path() + QStringLiteral("/map.evq");
    {
        MicroScanFile f;
        f.Params.PromptReqd = true;
        f.abMicroScanPicture = VbArray<quint8>::FromVector({1, 2}, 0);
        f.MicroScan_CreateFile(path, MicroScan::Creation{});
        ASSERT_TRUE(f.IsOpen());
        f.MicroScan_SavePromptData(VbArray<float>::FromVector({1, 5, 2}, 1), 1, 3, 4, 0, 10.0f);
        MicroScan::Maps m = MicroScan::Maps::Dimensioned(2);
        m.X(0) = 30;
        m.X(1) = 40;
        m.Y(0) = m.Y(1) = 50;
        for (qint32 n = 1; n <= 2; ++n) f.MicroScan_SaveDecayData(VbArray<float>::FromVector({0, float(n), 9}, 1), n, 1.0f, m, n == 2);
        f.MicroScan_SaveGlobalDataOnly(m, 2);
    }
    presentMode.emplace(*window, MGlobals::EMode::MicroTCSPCScan);
    prompt.QueueOpenFile(path);
    window->DispatchTool(QStringLiteral("Open"));
    MeasurementTree& tree = *window->TreeModel;
    const qint32 prompt = tree.HandleByKey(QStringLiteral("PROMPT1"));
    ASSERT_NE(prompt, 0);
    EXPECT_EQ(tree.Text(prompt), QStringLiteral("Prompt  x=3 y=4"));
    MicroScanFile& file = WindowMicroScan(*window).File;
    ASSERT_TRUE(file.IsOpen());

    window->tvMain_ItemClick(prompt, false);
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).YData(), std::vector<double>({1, 5, 2}));

    Oculith* lib = window->Instruments->MicroscopeLibrary();
    ASSERT_NE(lib, nullptr);
    emit lib->mdgs().NotifyClients(2, 0);
    const qint32 decay = tree.HandleByKey(QStringLiteral("DECAY2"));
    ASSERT_NE(decay, 0);
    EXPECT_EQ(tree.Text(decay), QStringLiteral("Decay  x=40 y=50"));
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).YData(), std::vector<double>({0, 2, 9}));

    // While the New command's chooser is up the file is closed, so another program may open it;
    // Cancel opens it again.
    bool closedWhileChoosing = false;
    this->prompt.QueueModal([&](QDialog&) {
        closedWhileChoosing = !file.IsOpen();
        return int(QDialog::Rejected);
    });
    window->NewMeasurement();
    EXPECT_TRUE(closedWhileChoosing);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.sMicroScanFilename, path);
    EXPECT_TRUE(file.MicroScan_CloseFile());
    presentMode.emplace(*window, 0);
}

// The microscope's nodes ask the present mode for the mapping's set-up when its row says it
// maps the sample; in any other mode the request is logged and the tree stays as it is.
TEST_F(MicroScanWindowTest, TheMappingSetUpReachesOnlyAModeThatMaps) {
    RegisterTDCDriver();
    LoadDemonstration([](QDialog&) { return int(QDialog::Rejected); });
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MappingMode"),
                          QStringLiteral("0"));
    MeasurementTree& tree = *window->TreeModel;
    presentMode.emplace(*window, MGlobals::EMode::MicroTCSPCScan);
    MicroScanInitMapping(*window);
    const qint32 root = tree.HandleByKey(QStringLiteral("ROOT"));
    ASSERT_NE(root, 0);
    EXPECT_EQ(tree.Text(root), QStringLiteral("Microscope multi point"));

    // The greyed tree says why it is greyed: in its tip wherever the pointer rests on it, and in
    // the status bar while the pointer is over it, as a greyed command does.
    ASSERT_NE(window->tvMain, nullptr);
    EXPECT_FALSE(window->tvMain->isEnabled());
    const QString reason = window->tvMain->toolTip();
    EXPECT_TRUE(reason.contains(QStringLiteral("Set Anchor"))) << reason.toStdString();
    window->show();
    QWidget* viewport = window->tvMain->viewport();
    const QPoint onRoot = window->tvMain->visualItemRect(window->tvMain->topLevelItem(0)).center();
    QHelpEvent tip(QEvent::ToolTip, onRoot, viewport->mapToGlobal(onRoot));
    QApplication::sendEvent(viewport, &tip);
    EXPECT_EQ(QToolTip::text(), reason);
    QToolTip::hideText();
    StatusPanel* panel = window->sbarMain->Panel(1);
    ASSERT_NE(panel, nullptr);
    QEnterEvent enter(onRoot, viewport->mapTo(window.get(), onRoot), viewport->mapToGlobal(onRoot));
    QApplication::sendEvent(viewport, &enter);
    EXPECT_EQ(panel->Text(), reason);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(panel->Text(), QStringLiteral("Ready"));
    window->hide();

    presentMode.emplace(*window, MGlobals::EMode::TCSPC);
    tree.Clear();
    MicroScanInitMapping(*window);
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("ROOT")), 0);
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("AFMain.MicroScan: mode 1 is not a mapping mode")));
    presentMode.emplace(*window, 0);
}

} // namespace
