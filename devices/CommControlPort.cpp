/*
 * Passes port queries to the serial control; a refused open or close becomes an AppError with the
 * control's number and text.
 */
#include "CommControlPort.h"
#include "AppError.h"
#include "CommControl.h"

int CommControlPort::CommPort() const { return m_control.CommPort(); }

bool CommControlPort::PortOpen() const { return m_control.PortOpen(); }

void CommControlPort::SetPortOpen(bool open)
{
    if (!m_control.SetPortOpen(open))
        throw AppError(m_control.ErrorNumber(), QStringLiteral("CommControl"), m_control.ErrorText());
}
