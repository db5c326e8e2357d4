/*
 * Maps a card type number to a factory that builds that card's driver for a host. Create looks the
 * number up in a table that is built on first use. Register replaces an entry or, when given an
 * empty factory, removes it.
 */
#include "ICardDriver.h"
#include "MMCA3.h"
#include "MPCA3.h"
#include "MTDC.h"
#include "MTrump.h"
#include "SimCardDriver.h"
#include <map>

namespace CardDriverRegistry {
namespace {
std::map<qint32, Factory>& Factories() {
    // The drivers built into the program; a test registers its own over them.
    static std::map<qint32, Factory> factories{
        {0, MakePCA3Driver}, {1, MakeTrumpDriver}, {3, MakeMCA3Driver}, {4, MakeTDCDriver}, {99, MakeSimCardDriver}};
    return factories;
}
}

void Register(qint32 cardType, Factory factory) {
    if (factory)
        Factories()[cardType] = std::move(factory);
    else
        Factories().erase(cardType);
}

std::unique_ptr<ICardDriver> Create(qint32 cardType, ICardHost& host) {
    const auto it = Factories().find(cardType);
    // An unregistered type yields nullptr, so the caller must check the result.
    return it == Factories().end() ? nullptr : it->second(host);
}
}
