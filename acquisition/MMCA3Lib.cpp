#include "LibraryFactory.h"
#include "MMCA3Lib.h"
#include "SimMca3Lib.h"

namespace Mca3LibFactory {
void Install(Factory factory) { LibraryFactory<IMca3Lib>::Install(std::move(factory)); }

std::unique_ptr<IMca3Lib> Create() {
    // The card's library does not exist on this platform: the card is the simulated one unless
    // something else was installed.
    return LibraryFactory<IMca3Lib>::Create([] { return std::make_unique<SimMca3Lib>(); });
}
}
