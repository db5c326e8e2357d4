// The fast MCS measurements in the real window: whichever node of their tree is selected, the
// information bar gives the width of the graph in the multiscaler's own dwell time (a node
// without the card's values would show the time of the card's smallest dwell instead).
#include "AFMain_MicroScan.h"
#include "AFMain_ModeHost.h"
#include "MGlobalsTables.h"
#include "MicroScanDocument.h"
#include "Mode.h"
#include "RunFixture.h"
#include <functional>

namespace {

class FastMcsNodesInWindow : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        w.fastMCSmode = 2;   // the P7887, simulated: 0.25 ns at dwell index 0, 256 ns at index 10
        const auto save = [](const char* key, const QVariant& v) {
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\FastMCS"), QString::fromLatin1(key), v);
        };
        save("Debug", QStringLiteral("True"));
        save("DwellIndex", 10);
        save("DwellUnits", QStringLiteral("ns"));
        save("Range", 1024);
        save("Sweeps", 700);
    }
    void TearDown() override {
        w.MicroScanDocumentObject.reset();
        RunTest::TearDown();
    }
    // The mode set up as the New command does.
    void SetUpMode(qint16 mode, const char* caption) {
        w.MeasurementInit();
        presentMode.emplace(w, mode);
        MakeActiveMode(w, mode)->Init(QString::fromLatin1(caption), 0);
    }
    // The ZOOM panel after a click on the node and a refresh of the information bar (as the
    // next cursor step or zoom does).
    QString ZoomAfterClicking(const QString& key) {
        const qint32 h = tree.HandleByKey(key);
        if (!h) return QStringLiteral("<no node ") + key + QStringLiteral(">");
        w.tvMain_ItemClick(h, false);
        if (w.hCurrentItem != h) return QStringLiteral("<not current>");
        w.UpdateInfoBar();
        return w.sbarInfo->Panel(QStringLiteral("ZOOM"))->Text();
    }
};

TEST_F(FastMcsNodesInWindow, EveryNodeShowsTheWidthInTheCardsDwell) {
    struct Case {
        qint16 mode;
        const char* caption;
        QStringList keys;
    };
    const Case cases[] = {
        {MGlobals::EMode::FastMCS, "Fast MCS", {"Plot-1", "ROOT"}},
        {MGlobals::EMode::FastMCSSingle, "Fast MCS Single point", {"Plot-2", "ROOT", "PHOTOS", "Micro", "Photo-1", "Plot-1"}},
    };
    // 1024 channels of 256 ns.
    const QString expected = QStringLiteral("Zoom X: 262.144us");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.caption);
        SetUpMode(k.mode, k.caption);
        ASSERT_EQ(graph.XAxis().Maximum(), 1024.0);
        // A photo the microscope's camera adds later.
        if (k.mode == MGlobals::EMode::FastMCSSingle) WindowMicroScan(w).AddPhotoItem(QStringLiteral("Cells"), QString());
        for (const QString& key : k.keys) {
            EXPECT_EQ(ZoomAfterClicking(key), expected) << key.toStdString();
            // Nothing is measured yet, into a curve or a node: none of the card's sweeps is done.
            EXPECT_EQ(w.sbarInfo->Panel(QStringLiteral("RT"))->Text(), QStringLiteral("Sweeps elapsed: 0 of 700  "))
                << key.toStdString();
        }
    }
}

// The counter board's MCS and the MCA3 card's MCS: their root shows the width of its decay (a
// root without the card's values showed "Zoom X: " alone, or no width at all).
TEST_F(FastMcsNodesInWindow, TheMcsRootsShowTheirDecaysWidth) {
    const std::pair<qint16, const char*> modes[] = {{MGlobals::EMode::MCS, "MCS Lifetime"},
                                                    {MGlobals::EMode::MCA3MCS, "Fast MCS (MCA3)"}};
    for (const auto& [mode, caption] : modes) {
        SCOPED_TRACE(caption);
        SetUpMode(mode, caption);
        const QString decay = ZoomAfterClicking(QStringLiteral("Plot-1"));
        EXPECT_TRUE(decay.startsWith(QStringLiteral("Zoom X: ")) && decay.size() > 9 && !decay.contains(QStringLiteral("Zoom X: 0")))
            << decay.toStdString();
        EXPECT_EQ(ZoomAfterClicking(QStringLiteral("ROOT")), decay);
    }
}

// File > New Decay after a finished run: the new curve has swept nothing yet, whichever counter
// the mode uses (a new fast MCS curve read as one whose every sweep was done).
TEST_F(FastMcsNodesInWindow, ANewDecayAfterAFinishedRunShowsNoSweepDone) {
    struct Case {
        qint16 mode;
        const char* caption;
        std::function<void(CTreeItem&)> finish;
        const char* fresh;
    };
    const auto settings = [](const char* section, const char* key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QString::fromLatin1(section), QString::fromLatin1(key), v);
    };
    settings("Settings\\MCS", "Sweeps", 40);
    settings("Settings\\MCA3MCS", "Sweeps", 60);
    const Case cases[] = {
        {MGlobals::EMode::FastMCS, "Fast MCS", [](CTreeItem& i) { i.FMCS_lSweepsRemaining = 0; },
         "Sweeps elapsed: 0 of 700  "},
        {MGlobals::EMode::MCS, "MCS Lifetime",
         [](CTreeItem& i) {
             i.MCS_lSweepsRemaining = 0;
             i.MCS_lSweepsComplete = i.MCS_lSweeps;
         },
         "Sweeps elapsed: 0 of 40  "},
        {MGlobals::EMode::MCA3MCS, "Fast MCS (MCA3)",
         [](CTreeItem& i) {
             i.MCA3MCS_lSweepsRemaining = 0;
             i.MCA3MCS_lSweepsComplete = i.MCA3MCS_lSweeps;
         },
         "Sweeps elapsed: 0 of 60  "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.caption);
        SetUpMode(k.mode, k.caption);
        const qint32 first = tree.HandleByKey(QStringLiteral("Plot-1"));
        ASSERT_NE(first, 0);
        std::shared_ptr<CTreeItem> done = keeper.ItemData(first);
        ASSERT_TRUE(done);
        k.finish(*done);
        done->SetDataValid(true);
        w.hCurrentItem = 0;
        w.tvMain_ItemClick(first, false);
        ASSERT_NE(w.sbarInfo->Panel(QStringLiteral("RT"))->Text(), QString::fromLatin1(k.fresh));

        bool decay = false;
        w.TCSPCAddNew(decay);
        const qint32 added = tree.HandleByKey(QStringLiteral("Plot-2"));
        ASSERT_NE(added, 0);
        w.tvMain_ItemClick(added, false);
        ASSERT_EQ(w.hCurrentItem, added);
        EXPECT_EQ(w.sbarInfo->Panel(QStringLiteral("RT"))->Text(), QString::fromLatin1(k.fresh));
        // The status bar's refresh (a cursor step, a zoom) reads the same from the item.
        w.UpdateInfoBar();
        EXPECT_EQ(w.sbarInfo->Panel(QStringLiteral("RT"))->Text(), QString::fromLatin1(k.fresh));
    }
}

} // namespace
