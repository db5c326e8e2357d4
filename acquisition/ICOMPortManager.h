#pragma once
// The serial-port registry (CCOMPortManager) as the main window holds it: created first at
// load and released last at shutdown. Every serial device claims, opens and closes its port
// through it; until that registry is built the main window holds the stand-in below, and the
// interface has no members of its own.
class ICOMPortManager {
public:
    virtual ~ICOMPortManager() = default;
};

// No serial devices in this build: nothing to claim, nothing to close.
// Not final: test doubles derive from it.
class AbsentCOMPortManager : public ICOMPortManager {};
