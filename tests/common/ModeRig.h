#pragma once
// A measurement mode's surroundings in a test: the recording context wired to a measurement
// tree, the tree's item keeper and the shared instrument objects (the fake hub, registry and
// laser; a test puts in what else its mode asks for). What differs between modes is asked for:
// UseGraph (the main graph), UseDialogOwner (a widget to own the mode's boxes) and UseCard (a
// card of one type as the context's card). A test whose context answers more (a subclass of
// FakeModeContext) names it: ModeRigOf<ItsContext>.
// Declare the rig after the test's TestHome: a card writes its type into the settings as it goes.
#include "BareCardHost.h"
#include "CDAQCard.h"
#include "CTreeItemStorageIUnknown.h"
#include "FakeGraph.h"
#include "FakeInstrumentObjects.h"
#include "FakeModeContext.h"
#include "MGlobalsSettings.h"
#include "MeasurementTree.h"
#include "VersionInfo.h"
#include <QWidget>
#include <memory>

// What the main graph holds before the mode draws: the window's "Active" plot; a run that
// draws its curve and reads it with the cursor also finds the first curve's plot "Plot-1" and
// the "Active" cursor.
enum class ModeRigGraph { ActivePlot, ActivePlotCurveAndCursor };

template <class ContextT = FakeModeContext>
class ModeRigOf {
public:
    ModeRigOf() {
        Keeper.Initialise(Tree);
        Context.TreeStateValue.TreeModel = &Tree;
        Context.TreeStateValue.TreeItemStore = &Keeper;
        Context.InstrumentsValue = &Objects;
    }
    ModeRigOf(const ModeRigOf&) = delete;
    ModeRigOf& operator=(const ModeRigOf&) = delete;

    void UseGraph(ModeRigGraph plots) {
        Graph.AddPlot().SetName(QStringLiteral("Active"));
        if (plots == ModeRigGraph::ActivePlotCurveAndCursor) {
            Graph.AddPlot().SetName(QStringLiteral("Plot-1"));
            Graph.AddCursor().SetName(QStringLiteral("Active"));
        }
        Context.GraphValue = &Graph;
    }
    void UseDialogOwner() { Context.OwnerValue = &Owner; }
    // The card the stored type chooses (99: the simulated card), made while the test's home holds
    // the settings.
    void UseCard(int type) {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("Type"), type);
        Card = std::make_unique<CDAQCard>(CardHost);
        Context.CardValue = Card.get();
    }

    MeasurementTree Tree;
    CTreeItemStorageIUnknown Keeper;
    FakeInstrumentObjects Objects;
    FakeGraph Graph;
    QWidget Owner;
    FakeGraph CardGraph;   // what the card draws on, apart from the mode's main graph
    BareCardHost CardHost{&CardGraph};
    std::unique_ptr<CDAQCard> Card;
    ContextT Context;
};

using ModeRig = ModeRigOf<>;
