#pragma once
// Memory the program freed, given back to the system. The C library keeps what was freed for
// the next allocations; after a large measurement (a map's thousands of decays) its pieces lie
// between smaller ones that live on, so the program would keep the map's size for good.
namespace FreedMemory {
// Gives the whole free pages of every heap back to the system (they come back, cleared, when
// the program needs them again). Nothing where the C library cannot.
void GiveBack();
}
