#include "ITdcServer.h"
#include "SimTdcPhysics.h"
#include "SimTdcServer.h"

namespace TdcServerFactory {
namespace {
Factory& Installed() {
    static Factory factory;
    return factory;
}
}

void Install(Factory factory) { Installed() = std::move(factory); }

std::unique_ptr<ITdcServer> Create() {
    // No outside server exists on this platform: the card is the simulated one unless
    // something else was installed.
    if (Installed()) return Installed()();
    auto server = std::make_unique<SimTdcServer>();
    server->SetCountsSource(SimTdcPhysics::InstrumentSource());
    return server;
}
}
