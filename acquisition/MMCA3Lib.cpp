#include "MMCA3Lib.h"
#include "SimMca3Lib.h"

namespace Mca3LibFactory {
namespace {
Factory& Installed() {
    static Factory factory;
    return factory;
}
}

void Install(Factory factory) { Installed() = std::move(factory); }

std::unique_ptr<IMca3Lib> Create() {
    // The card's library does not exist on this platform: the card is the simulated one unless
    // something else was installed.
    if (Installed()) return Installed()();
    return std::make_unique<SimMca3Lib>();
}
}
