#pragma once
// The serial communications control as the port registry opens and closes it: a port that
// cannot be opened raises the control's error (68 when the device is unavailable), as the
// registry expects.
#include "ICOMPortManager.h"

namespace Serial { class CommControl; }

class CommControlPort : public ICommPort {
public:
    explicit CommControlPort(Serial::CommControl& control) : m_control(control) {}
    int CommPort() const override;
    bool PortOpen() const override;
    void SetPortOpen(bool open) override;
    Serial::CommControl& Control() { return m_control; }

private:
    Serial::CommControl& m_control;
};
