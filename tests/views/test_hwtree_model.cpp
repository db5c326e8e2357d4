// The keyed node model of the hardware tree: order, removal with descendants, the tree
// control's error numbers and the golden text.
#include "AppError.h"
#include "HardwareTreeModel.h"
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Runs fn and returns the Number of the AppError it throws, or 0 when it returns normally, so a
// case that throws nothing fails its comparison with the expected number. Exceptions of other
// types are not caught.
qint32 ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.Number;
    }
    return 0;
}

// Builds six nodes: ROOT holding MOTOR (EXMONO and STAGE CONTROL) and KVHUB (RTPRESET). Only
// EXMONO gets a Tag, and STAGE CONTROL gets no image, so the sample covers both empty fields. It
// returns t so a caller can go on with the same model.
HardwareTreeModel& Sample(HardwareTreeModel& t) {
    t.Add({}, QStringLiteral("ROOT"), QStringLiteral("System Hardware"), QStringLiteral("PLUS"));
    t.Add(QStringLiteral("ROOT"), QStringLiteral("MOTOR"), QStringLiteral("Optics"), QStringLiteral("PLUS"));
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("EXMONO"), QStringLiteral("Ex Mono: 350nm"), QStringLiteral("MONO")).Tag = 0;
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("STAGE CONTROL"), QStringLiteral("Stage control"));
    t.Add(QStringLiteral("ROOT"), QStringLiteral("KVHUB"), QStringLiteral("Data Acquisition"), QStringLiteral("PLUS"));
    t.Add(QStringLiteral("KVHUB"), QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: 0 seconds"), QStringLiteral("RT"));
    return t;
}

} // namespace

TEST(HwTreeModel, DumpShowsOrderIndentAndTags) {
    HardwareTreeModel t;
    Sample(t);
    // Each line is "key | text | image | tag", indented two spaces per level, with an empty field
    // left blank. EXMONO's Tag of 0 prints "0" while untagged nodes print nothing, so zero and
    // unset are told apart.
    EXPECT_EQ(t.Dump(), QStringLiteral("ROOT | System Hardware | PLUS | \n"
                                       "  MOTOR | Optics | PLUS | \n"
                                       "    EXMONO | Ex Mono: 350nm | MONO | 0\n"
                                       "    STAGE CONTROL | Stage control |  | \n"
                                       "  KVHUB | Data Acquisition | PLUS | \n"
                                       "    RTPRESET | RT Preset: 0 seconds | RT | \n"));
    EXPECT_EQ(t.Count(), 6);
    EXPECT_EQ(t.Parent(QStringLiteral("EXMONO")), QStringLiteral("MOTOR"));
    // A top-level node's parent is the empty key, the same key that Children(QString()) takes for
    // the top level.
    EXPECT_EQ(t.Parent(QStringLiteral("ROOT")), QString());
    // Levels count from 0 at the top: ROOT is 0, KVHUB is 1, RTPRESET is 2.
    EXPECT_EQ(t.Level(QStringLiteral("RTPRESET")), 2);
}

TEST(HwTreeModel, ErrorsOfTheTreeControl) {
    HardwareTreeModel t;
    Sample(t);
    struct Case {
        const char* what;
        std::function<void()> fn;
        qint32 number;
    };
    // Keys are compared case-insensitively, so "exmono" collides with EXMONO (35602). Every lookup
    // of an absent key, whether parent, sibling, node, caption, image or removal, gives 35601.
    const std::vector<Case> cases = {
        {"duplicate key", [&] { t.Add(QStringLiteral("KVHUB"), QStringLiteral("EXMONO"), QStringLiteral("x")); }, 35602},
        {"duplicate key in other case", [&] { t.Add(QStringLiteral("KVHUB"), QStringLiteral("exmono"), QStringLiteral("x")); }, 35602},
        {"missing parent", [&] { t.Add(QStringLiteral("MCS"), QStringLiteral("MCS_DWELL"), QStringLiteral("x")); }, 35601},
        {"missing sibling", [&] { t.InsertBefore(QStringLiteral("NONE"), QStringLiteral("A"), QStringLiteral("x")); }, 35601},
        {"node of a missing key", [&] { t.Node(QStringLiteral("BIASAMP")); }, 35601},
        {"caption of a missing key", [&] { t.SetText(QStringLiteral("BIASAMP"), QStringLiteral("x")); }, 35601},
        {"remove a missing key", [&] { t.Remove(QStringLiteral("CHROMIVO")); }, 35601},
        {"image of a missing key", [&] { t.SetImage(QStringLiteral("BVPOWER"), QStringLiteral("POWERON")); }, 35601},
    };
    const QString before = t.Dump();
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(c.fn), c.number) << c.what;
        // Dump is compared after each case, so a rejected Add must not leave a half-made node
        // behind, for example for the missing parent MCS.
        EXPECT_EQ(t.Dump(), before) << c.what << ": a failed call changes nothing";
    }
}

TEST(HwTreeModel, RemoveTakesTheWholeSubtreeAndFreesTheKeys) {
    HardwareTreeModel t;
    Sample(t);
    // Removing MOTOR takes its two children with it: 6 − 3 = 3 nodes remain.
    t.Remove(QStringLiteral("MOTOR"));
    EXPECT_FALSE(t.Exists(QStringLiteral("EXMONO")));
    EXPECT_FALSE(t.Exists(QStringLiteral("STAGE CONTROL")));
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t.Children(QStringLiteral("ROOT")), QStringList{QStringLiteral("KVHUB")});
    // A key is free again once its node is gone, and a re-added group goes last.
    t.Add(QStringLiteral("ROOT"), QStringLiteral("MOTOR"), QStringLiteral("Optics"));
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("EXMONO"), QStringLiteral("Ex Mono: 400nm"));
    // A re-added MOTOR is appended after KVHUB; it does not return to its old first place.
    EXPECT_EQ(t.Children(QStringLiteral("ROOT")), (QStringList{QStringLiteral("KVHUB"), QStringLiteral("MOTOR")}));
    // Node looks keys up case-insensitively, as Add does.
    EXPECT_EQ(t.Node(QStringLiteral("exmono")).Text, QStringLiteral("Ex Mono: 400nm"));
}

TEST(HwTreeModel, InsertBeforeKeepsTheSiblingsParent) {
    HardwareTreeModel t;
    Sample(t);
    // The new node goes into the sibling's parent, just before the sibling, not at the end.
    t.InsertBefore(QStringLiteral("STAGE CONTROL"), QStringLiteral("TURRET"), QStringLiteral("Sample Turret: Position 1"));
    EXPECT_EQ(t.Children(QStringLiteral("MOTOR")),
              (QStringList{QStringLiteral("EXMONO"), QStringLiteral("TURRET"), QStringLiteral("STAGE CONTROL")}));
    // With a top-level sibling, the insert lands at the top level, ahead of ROOT.
    t.InsertBefore(QStringLiteral("ROOT"), QStringLiteral("TOP"), QStringLiteral("Top"));
    EXPECT_EQ(t.Children(QString()), (QStringList{QStringLiteral("TOP"), QStringLiteral("ROOT")}));
}

TEST(HwTreeModel, ChangesAreSignalledAndClearEmpties) {
    HardwareTreeModel t;
    Sample(t);
    QSignalSpy spy(&t, &HardwareTreeModel::Changed);
    t.SetText(QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: 5 seconds"));
    t.FinishGroup(QStringLiteral("KVHUB"));
    // SetText and FinishGroup each emit Changed exactly once.
    EXPECT_EQ(spy.count(), 2);
    const HardwareNode& g = t.Node(QStringLiteral("KVHUB"));
    EXPECT_TRUE(g.Bold && g.Expanded);
    EXPECT_EQ(g.ExpandedImage, QStringLiteral("MINUS"));
    t.SetSelected(QStringLiteral("RTPRESET"));
    // Removing the selected node's ancestor also clears the selection.
    t.Remove(QStringLiteral("KVHUB"));
    EXPECT_EQ(t.Selected(), QString()) << "a removed node is no longer selected";
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.Dump(), QString());
}

// A map refreshes the hardware tree at every point with the captions it already shows: the
// same caption again raises no change (no resync of the widget, no fitting of the pane).
TEST(HwTreeModel, TheSameCaptionAgainChangesNothing) {
    HardwareTreeModel t;
    Sample(t);
    t.SetText(QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: 5 seconds"));
    // The first SetText sets the caption, so the next call repeats it exactly.
    const quint64 revision = t.CaptionRevision();
    QSignalSpy spy(&t, &HardwareTreeModel::Changed);
    t.SetText(QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: 5 seconds"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(t.CaptionRevision(), revision);
    t.SetText(QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: 6 seconds"));
    EXPECT_EQ(spy.count(), 1);
    // CaptionRevision steps by one only on a real change of text.
    EXPECT_EQ(t.CaptionRevision(), revision + 1);
    EXPECT_EQ(t.Node(QStringLiteral("RTPRESET")).Text, QStringLiteral("RT Preset: 6 seconds"));
}
