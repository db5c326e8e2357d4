// The item's members: creation values, presets, kind checks and their warnings, the index
// boxes, rounding, the anisotropy window and Reset, as one table of cases on a memory item.
#include "CurvesTestSupport.h"
#include <functional>

using namespace CurvesTest;
using namespace TreeItemTypeValues;

namespace {
class TreeItemMembers : public Fixture {};

struct MemberCase {
    const char* name;
    qint32 kind;                                   // set before the action
    std::function<void(CTreeItem&)> act;
    const char* warning;                           // the one warning the action logs, or nullptr
    const char* box;                               // the error box it shows, or nullptr
    std::function<void(CTreeItem&)> check;         // EXPECTs on the item afterwards
};
}

TEST_F(TreeItemMembers, ANewItemHasTheCreationValues) {
    Settings(false, true, false);
    // host.DataSize sets how many channels a new item's Data gets, so the Data check further down
    // expects 512 zeros.
    host.DataSize = 512;
    CTreeItem item;
    EXPECT_EQ(item.ItemType(), Decay);
    EXPECT_EQ(item.PlotIndex(), 0);
    EXPECT_EQ(item.DataPeakChan(), 1);
    EXPECT_EQ(item.StartDate(), -1.0);
    EXPECT_FALSE(item.PeakAutoScan());
    // Every capability flag starts false on a bare item; only a preset such as AsDecay or AsPrompt
    // turns them on, as the next test shows.
    EXPECT_FALSE(item.CanAcquire() || item.CanErase() || item.CanRename() || item.CanDelete() || item.CanComment() ||
                 item.CanExportQTM() || item.CanExportText() || item.CanImportQTM() || item.CanImportText() ||
                 item.HasProperties());
    // The three store settings come from the registry (defaults True).
    EXPECT_FALSE(item.UseDiskStore());
    EXPECT_TRUE(item.Compress());
    EXPECT_FALSE(item.OverwriteAlways());
    // Data is filled with zeros at construction, sized from host.DataSize. Reset, in a later test,
    // gives 4096 channels instead.
    EXPECT_EQ(item.Data(), Zeros(512));

    // The store values are read when an item is constructed. So after the three stored settings
    // are deleted, only a new item shows the fallback of true for all three; the first item keeps
    // what it read.
    MGlobals::DeleteSetting("Kestrova", "Settings", "UseDiskStore");
    MGlobals::DeleteSetting("Kestrova", "Settings", "Compress");
    MGlobals::DeleteSetting("Kestrova", "Settings", "OverwriteAlways");
    CTreeItem defaults;
    EXPECT_TRUE(defaults.UseDiskStore() && defaults.Compress() && defaults.OverwriteAlways());
}

TEST_F(TreeItemMembers, PresetsSetFlagsKindAndNameButLeaveTextImport) {
    Settings(false, false);
    // Each pass starts from NoData, so the expected kind can only come from the preset itself, not
    // from the Decay that the constructor gives.
    for (bool prompt : {false, true}) {
        CTreeItem item;
        item.SetItemType(NoData);
        if (prompt) item.AsPrompt(); else item.AsDecay();
        EXPECT_EQ(item.ItemType(), prompt ? Prompt : Decay);
        EXPECT_EQ(item.ItemName(), prompt ? "Prompt" : "Decay");
        EXPECT_TRUE(item.CanAcquire() && item.CanErase() && item.CanComment() && item.CanDelete() &&
                    item.CanExportQTM() && item.CanExportText() && item.CanImportQTM() && item.CanRename() &&
                    item.HasProperties() && item.PeakAutoScan());
        // Both presets switch on every flag except CanImportText, which stays false.
        EXPECT_FALSE(item.CanImportText());
    }
}

TEST_F(TreeItemMembers, KindChecksWarningsBoxesAndConversions) {
    Settings(false, false);
    // table2 is a two-row float table with columns 0 and 1 holding 400/7 and 401/9; longs is a
    // one-row qint32 table holding 500/1234. Each call builds a fresh equal table, so a check can
    // compare the stored table against a new copy.
    auto table2 = [] { VbTable<float> t(1, 2, 0, 1); t(1, 0) = 400; t(1, 1) = 7; t(2, 0) = 401; t(2, 1) = 9; return t; };
    auto longs = [] { VbTable<qint32> t(1, 1, 0, 1); t(1, 0) = 500; t(1, 1) = 1234; return t; };
    // The expected warning texts keep each member's own spelling, such as "SSIncWl", "[let]" and
    // "GSSFreq[Let]", and must match what the item logs. Cases with a warning and a check prove
    // the value was stored despite the warning; the SSSelMono cases prove it was refused.
    const MemberCase cases[] = {
        // Check A: warn, then store / return anyway.
        {"SSStartWL let on a decay stores", Decay, [](CTreeItem& i) { i.SetSSStartWL(350); },
         "CTreeItem.SSStartWL [Let]: not a SteadyState item!", nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.SSStartWL(), 350); }},
        {"SSIncWL get spelling", Decay, [](CTreeItem& i) { (void)i.SSIncWL(); },
         "CTreeItem.SSIncWl [Get]: not a SteadyState item!", nullptr, nullptr},
        {"SSDwell let spelling", Prompt, [](CTreeItem& i) { i.SetSSDwell(0.5f); },
         "CTreeItem.SSDwell [let]: not a SteadyState item!", nullptr, nullptr},
        {"SSData on a decay is kept", Decay, [&](CTreeItem& i) { i.SetSSData(longs()); },
         "CTreeItem.SSData [Let]: not a SteadyState item!", nullptr,
         [&](CTreeItem& i) { EXPECT_EQ(i.SSData(), longs()); }},
        {"RchanDataValid get on a GSS item", GatedSteadyState, [](CTreeItem& i) { (void)i.RchanDataValid(); },
         "CTreeItem.RchanDataValid [Get]: not a SteadyState item!", nullptr, nullptr},
        {"TRESSliceData on a decay", Decay, [&](CTreeItem& i) { i.SetTRESSliceData(table2()); },
         "CTreeItem.TRESSliceData [Let]: not a Slice item!", nullptr,
         [&](CTreeItem& i) { EXPECT_EQ(i.TRESSliceData(), table2()); }},
        {"TRESSliceNormData get on a decay", Decay, [](CTreeItem& i) { (void)i.TRESSliceNormData(); },
         "CTreeItem.TRESSliceNormData [Get]: not a Slice item!", nullptr, nullptr},
        {"FRAPData let on a steady-state item", SteadyState, [&](CTreeItem& i) { i.SetFRAPData(table2()); },
         "CTreeItem.FRAPData [Let]: not a FRAP item!", nullptr, nullptr},
        {"GSSIncWL get spelling", Decay, [](CTreeItem& i) { (void)i.GSSIncWL(); },
         "CTreeItem.GSSIncWl [Get]: not a GSS item!", nullptr, nullptr},
        {"GSSDwell let spelling", Decay, [](CTreeItem& i) { i.SetGSSDwell(1); },
         "CTreeItem.GSSDwell [let]: not a GSS item!", nullptr, nullptr},
        {"GSSFreq let spelling", Decay, [](CTreeItem& i) { i.SetGSSFreq(1000); },
         "CTreeItem.GSSFreq[Let]: not a GSS item!", nullptr, [](CTreeItem& i) { EXPECT_EQ(i.GSSFreq(), 1000.0f); }},
        {"GSSDuty get spelling", Decay, [](CTreeItem& i) { (void)i.GSSDuty(); },
         "CTreeItem.GSSDuty[Get]: not a GSS item!", nullptr, nullptr},
        {"GSSGateDelay let spelling", Decay, [](CTreeItem& i) { i.SetGSSGateDelay(2); },
         "CTreeItem.[Let].GSSGateDelay: not a GSS item!", nullptr, nullptr},
        {"GSSRepDuration get spelling", Decay, [](CTreeItem& i) { (void)i.GSSRepDuration(); },
         "CTreeItem.[Get].GSSRepDuration: not a GSS item!", nullptr, nullptr},
        {"steady-state members on their own kind are silent", SteadyState,
         [&](CTreeItem& i) { i.SetSSStartWL(300); i.SetSSData(longs()); i.SetSSSelMono(2); (void)i.SSDwell(); },
         nullptr, nullptr, [](CTreeItem& i) { EXPECT_EQ(i.SSSelMono(), 2); }},
        // Check B: warn and refuse.
        {"SSSelMono get on a decay gives 0", Decay, [](CTreeItem& i) { EXPECT_EQ(i.SSSelMono(), 0); },
         "CTreeItem.[Get].SSSelMono: not a SteadyState item!", nullptr, nullptr},
        {"SSSelMono let on a decay changes nothing", Decay,
         [](CTreeItem& i) { i.SetItemType(SteadyState); i.SetSSSelMono(3); i.SetItemType(Decay); i.SetSSSelMono(1); i.SetItemType(SteadyState); },
         "CTreeItem.[Let].SSSelMono: not a SteadyState item!", nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.SSSelMono(), 3); }},
        {"SSCountMode let on a decay", Decay, [](CTreeItem& i) { i.SetSSCountMode(1); },
         "CTreeItem.[Let].SSCountMode: not a SteadyState item!", nullptr, nullptr},
        {"GSSCountMode let spelling", SteadyState, [](CTreeItem& i) { i.SetGSSCountMode(1); },
         "CTreeItem.[Let].gSSCountMode: not a GSS item!", nullptr, nullptr},
        {"GSSSelMono get on a decay", Decay, [](CTreeItem& i) { EXPECT_EQ(i.GSSSelMono(), 0); },
         "CTreeItem.[Get].GSSSelMono: not a GSS item!", nullptr, nullptr},
        // Index errors show a box and change nothing.
        {"MopolPos(2) 45.6 reads 46", Decay, [](CTreeItem& i) { i.SetMopolPos(2, 45.6f); }, nullptr, nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.MopolPos(2), 46.0f); }},
        {"MopolPos(4) let shows the box", Decay, [](CTreeItem& i) { i.SetMopolPos(4, 10); }, nullptr,
         "iIndex out-of-range in CTreeItem.MopolPos [Let]", nullptr},
        {"MonoPos(0) get shows the box and gives 0", Decay, [](CTreeItem& i) { EXPECT_EQ(i.MonoPos(0), 0); }, nullptr,
         "iIndex out-of-range in CTreeItem.MonoPos [Get]", nullptr},
        {"MonoPos(3) round trip", Decay, [](CTreeItem& i) { i.SetMonoPos(3, 650); }, nullptr, nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.MonoPos(3), 650); EXPECT_EQ(i.MonoPos(1), 0); }},
        {"MicroscopePinhole 2.5 reads 2", Decay, [](CTreeItem& i) { i.SetMicroscopePinhole(2.5); }, nullptr, nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.MicroscopePinhole(), 2.0); EXPECT_EQ(i.MicroscopePinhole(), 2.0); }},
        {"MicroscopePinhole 3.5 reads 4", Decay, [](CTreeItem& i) { i.SetMicroscopePinhole(3.5); }, nullptr, nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.MicroscopePinhole(), 4.0); }},
        // The anisotropy window exists for anisotropy items only.
        {"a decay reads the full window and ignores lets", Decay,
         [](CTreeItem& i) { i.SetAniXMin(10); i.SetAniXMax(20); i.SetAniYMin(-1); i.SetAniYMax(5); }, nullptr, nullptr,
         [](CTreeItem& i) {
             // On a non-anisotropy item the getters return the fixed window of 1 to 4096 and 0 to
             // 1, whatever was set before.
             EXPECT_EQ(i.AniXMin(), 1); EXPECT_EQ(i.AniXMax(), 4096); EXPECT_EQ(i.AniYMin(), 0.0f); EXPECT_EQ(i.AniYMax(), 1.0f);
             // Switching the kind to Anisotropy exposes the stored field, which still reads 0.
             // That shows the earlier SetAniXMax(20) was dropped, not stored and hidden.
             i.SetItemType(Anisotropy);
             EXPECT_EQ(i.AniXMax(), 0); // the let above was ignored
         }},
        {"an anisotropy item keeps its window", Anisotropy,
         [](CTreeItem& i) { i.SetAniXMin(10); i.SetAniXMax(20); i.SetAniYMin(-0.2f); i.SetAniYMax(0.4f); }, nullptr, nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.AniXMin(), 10); EXPECT_EQ(i.AniXMax(), 20); EXPECT_EQ(i.AniYMin(), -0.2f); EXPECT_EQ(i.AniYMax(), 0.4f); }},
        // Guards.
        {"Comment let without CanComment does nothing", Decay, [](CTreeItem& i) { i.SetComment("x"); }, nullptr, nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.Comment(), ""); i.SetCanComment(true); i.SetComment("y"); EXPECT_EQ(i.Comment(), "y"); }},
        {"TRESSliceStart 0 is refused", Decay, [](CTreeItem& i) { i.SetTRESSliceStart(5); i.SetTRESSliceStart(0); },
         "CTreeItem.TRESSliceStart: iStartChan out of range = 0", nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.TRESSliceStart(), 5); }},
        {"TRESSliceStop N+1 is refused, N accepted", Decay, [](CTreeItem& i) { i.SetTRESSliceStop(4096); i.SetTRESSliceStop(4097); },
         "CTreeItem.TRESSliceStop: iStopChan out of range = 4097", nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.TRESSliceStop(), 4096); }},
        {"a slice of curves of their own channels is bounded by them, not by the card", Decay,
         [](CTreeItem& i) { i.SetTRESSliceStop(8192, 8192); i.SetTRESSliceStart(8000, 8192); i.SetTRESSliceStart(8193, 8192); },
         "CTreeItem.TRESSliceStart: iStartChan out of range = 8193", nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.TRESSliceStop(), 8192); EXPECT_EQ(i.TRESSliceStart(), 8000); }},
        {"MoreDataElement out of range", Decay, [](CTreeItem& i) { i.SetMoreData(VbTable<float>(1, 3)); EXPECT_EQ(i.MoreDataElement(4), 0.0f); },
         "CTreeItem.[Get].MoreDataElement: index out of range: 4", nullptr, nullptr},
        {"MoreDataElement let out of range", Decay, [](CTreeItem& i) { i.SetMoreDataElement(1, 2); },
         "CTreeItem.[Let].MoreDataElement: index out of range: 1", nullptr, nullptr},
        {"MoreDataElement addresses the rows", Decay,
         [](CTreeItem& i) { VbTable<float> t(1, 3); i.SetMoreData(t); i.SetMoreDataElement(3, 8.5f); }, nullptr, nullptr,
         [](CTreeItem& i) { EXPECT_EQ(i.MoreDataElement(3), 8.5f); EXPECT_EQ(i.MoreData()(3), 8.5f); }},
    };
    // Each case gets a new item, a cleared log and a cleared prompt, so the warning count and the
    // asks cover only that case's act.
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        prompt.Clear();
        // The OK answer is queued before act runs, so the box that the act shows finds its answer
        // waiting. Cases without a box queue nothing, and the else branch below requires that no
        // ask happened.
        if (c.box) prompt.QueueMsgBox(Ui::OK);
        CTreeItem item;
        item.SetItemType(c.kind);
        c.act(item);
        if (c.warning) {
            // The expected text must be found in the log after the ":Warning - " marker; a
            // negative index means it is absent.
            EXPECT_GE(LogIndex(c.warning, ":Warning - "), 0) << c.warning;
            // Exactly one warning is allowed, so an act that warns twice, or warns about another
            // member as well, fails even when the expected text is present.
            EXPECT_EQ(WarningCount(), 1);
        } else {
            EXPECT_EQ(WarningCount(), 0);
        }
        if (c.box) {
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_EQ(prompt.LastAsk().Text, c.box);
            // The mask 0x70 keeps only the icon part of the message-box style, which must be
            // Ui::Critical; the button bits are ignored.
            EXPECT_EQ(prompt.LastAsk().Style & 0x70, int(Ui::Critical));
        } else {
            EXPECT_TRUE(prompt.Asks().empty());
        }
        // check runs after the log and prompt assertions, so any warning it triggers is not
        // counted. The decay anisotropy case relies on this when it changes the kind inside its
        // check.
        if (c.check) c.check(item);
    }
}

TEST_F(TreeItemMembers, ResetClearsTheMeasurementButKeepsIdentityAndGatedAndFrapData) {
    Settings(false, false);
    CTreeItem item;
    item.AsDecay();
    item.SetPlotIndex(4);
    item.SetTCal(0.05f);
    item.SetLifetime(2.5f);
    item.SetMonoPos(1, 500);
    // AsDecay turned PeakAutoScan on, so SetData scans the curve here. Without it, DataPeak would
    // stay 0, as PeakScanOnlyWithAutoScan shows.
    item.SetData(Curve({3, 7, 7, 2}));
    EXPECT_EQ(item.DataPeak(), 7.0f);
    EXPECT_EQ(item.DataPeakChan(), 2); // the first of equal maxima
    item.SetComment("c");
    item.ItemToolTipText = "tip";
    item.MCS_lSweeps = 12;
    item.SetStartDate(45000.5);
    item.SetRealTime(10);
    item.SetDataValid(true);
    item.SetNeedsSaved(true);
    item.SetZoomMax(900);
    // The kind is switched to each measurement type in turn so that the kind-checked setters store
    // their tables without warnings. The item then goes back to SteadyState so the steady-state
    // getters after Reset read without warnings.
    item.SetItemType(SteadyState);
    item.SetSSData(VbTable<qint32>(1, 4, 0, 1));
    item.SetSSDwell(0.1f);
    item.SetRchanDataValid(true);
    item.SetMoreData(VbTable<float>(1, 4, 0, 1));
    item.SetMoreDataValid(true);
    item.SetItemType(GatedSteadyState);
    item.SetGSSData(VbTable<qint32>(1, 2, 0, 1));
    item.SetItemType(FRAP);
    item.SetFRAPData(VbTable<float>(1, 2, 0, 1));
    item.SetItemType(SteadyState);

    // Reset runs on a steady-state item holding data for decay, steady state, gated and FRAP at
    // once, so one call shows which fields it clears and which it keeps.
    item.Reset();
    // Data comes back as 4096 zeros, whatever length it had before; here it had 4 channels.
    EXPECT_EQ(item.Data(), Zeros(4096));
    EXPECT_EQ(item.DataPeak(), 0.0f);
    EXPECT_EQ(item.DataPeakChan(), 0); // a new item has 1
    EXPECT_EQ(item.Comment(), "");
    EXPECT_EQ(item.ItemToolTipText, "");
    EXPECT_EQ(item.StartDate(), -1.0);
    EXPECT_EQ(item.RealTime(), 0.0f);
    // Reset clears all four validity flags together with NeedsSaved.
    EXPECT_FALSE(item.DataValid() || item.NeedsSaved() || item.RchanDataValid() || item.MoreDataValid());
    EXPECT_EQ(item.ZoomMax(), 0);
    // SSData and MoreData end up undimensioned, not zero-filled, while SSDwell returns to 0.
    EXPECT_FALSE(item.SSData().IsDimensioned());
    EXPECT_FALSE(item.MoreData().IsDimensioned());
    EXPECT_EQ(item.SSDwell(), 0.0f);
    // Untouched.
    EXPECT_EQ(item.PlotIndex(), 4);
    // Calibration, lifetime, monochromator positions and plot index survive Reset; only the
    // measurement itself is cleared.
    EXPECT_EQ(item.TCal(), 0.05f);
    EXPECT_EQ(item.Lifetime(), 2.5f);
    EXPECT_EQ(item.MonoPos(1), 500);
    // The name and CanComment set by AsDecay survive, so a reset item keeps its identity.
    EXPECT_EQ(item.ItemName(), "Decay");
    EXPECT_TRUE(item.CanComment());
    EXPECT_EQ(item.MCS_lSweeps, 12);
    // The kind is switched to gated and then to FRAP to read each table. Both are still
    // dimensioned, so Reset leaves the gated and FRAP data alone.
    item.SetItemType(GatedSteadyState);
    EXPECT_TRUE(item.GSSData().IsDimensioned());
    item.SetItemType(FRAP);
    EXPECT_TRUE(item.FRAPData().IsDimensioned());
}

TEST_F(TreeItemMembers, PeakScanOnlyWithAutoScan) {
    Settings(false, true);
    CTreeItem item;
    // With PeakAutoScan off, SetData leaves DataPeak at 0 and DataPeakChan at its creation value
    // of 1, even though the curve peaks at 9.
    item.SetData(Curve({3, 9, 1}));
    EXPECT_EQ(item.DataPeak(), 0.0f);
    EXPECT_EQ(item.DataPeakChan(), 1);
    item.SetPeakAutoScan(true);
    // Once auto-scan is on, an all-zero curve still gives a peak of 0. The channel is the first
    // index of the array, not the creation value carried over.
    item.SetData(Zeros(8));
    EXPECT_EQ(item.DataPeak(), 0.0f);
    EXPECT_EQ(item.DataPeakChan(), 1); // all zero: the first index
    // FromVector with a base of 0 builds a zero-based array, so -2 sits at index 1. The scan
    // starts from the first element, not from 0, so an all-negative curve still has a true
    // maximum.
    VbArray<float> negative = VbArray<float>::FromVector({-5, -2, -3}, 0);
    item.SetData(negative);
    EXPECT_EQ(item.DataPeak(), -2.0f);
    // Channel 1 is the index of -2 in the zero-based array, the largest of -5, -2 and -3.
    EXPECT_EQ(item.DataPeakChan(), 1);
}
