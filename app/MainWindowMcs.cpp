// Leaving the multiscaler cards at shutdown.
#include "MP788x.h"
#include "MainWindowHost.h"

void MainWindowHost::ConnectMultiscalerLeave() {
    if (Procedures.LeaveMultiscaler) return;
    Procedures.LeaveMultiscaler = [](const QString& card) {
        MP788x::Card c = MP788x::Card::None;
        if (card == QLatin1String("P7886")) c = MP788x::Card::P7886;
        else if (card == QLatin1String("P7887")) c = MP788x::Card::P7887;
        else if (card == QLatin1String("P7888")) c = MP788x::Card::P7888;
        if (c != MP788x::Card::None) MP788x::Library(c).Leave();
    };
}
