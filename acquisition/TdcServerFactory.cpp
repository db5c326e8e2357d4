#include "AppPaths.h"
#include "ITdcServer.h"
#include "LibraryFactory.h"
#include "MGlobalsSettings.h"
#include "SimFocusPhysics.h"
#include "SimHubModel.h"
#include "SimTdcPhysics.h"
#include "SimTdcServer.h"
#include "VersionInfo.h"

namespace TdcServerFactory {
namespace {
std::unique_ptr<ITdcServer> MakeSimulated() {
    auto server = std::make_unique<SimTdcServer>();
    server->SetCountsSource(SimTdcPhysics::InstrumentSource());
    // The triggered mapping run: the microscope stage's pulses and the slide under it.
    server->SetTriggerFeed(SimTdcPhysics::StageTriggers());
    server->SetTriggeredSample(SimTdcPhysics::TriggeredSample());
    // Its count rates reach the mapping progress window through the rate log.
    server->Triggered().SetRateLog(AppPaths::MappingRateLog());
    // The detector modules the simulated hub behind the card has attached (Simulation
    // MRVPresent, MR03Present; none by default).
    const auto attached = [](const char* key) {
        return MGlobals::GetSettingBool(QStringLiteral("Simulation"), QLatin1String(key), false);
    };
    server->Hub().SetDetectorModulePresent(attached("MRVPresent"), attached("MR03Present"));
    // The focus lenses the simulated hub has, and the sample that follows them.
    SimFocusPhysics::FollowHub(server->Hub());
    return server;
}
}

void Install(Factory factory) { LibraryFactory<ITdcServer>::Install(std::move(factory)); }

// No outside server exists on this platform: the card is the simulated one unless something
// else was installed.
std::unique_ptr<ITdcServer> Create() { return LibraryFactory<ITdcServer>::Create(&MakeSimulated); }
}
