#pragma once
// The one rule every timed exchange with the hub asks before it sends (the hub display's clear,
// the sample thermometer's reading): none sends while a window waits for the user (a box, a
// file dialog, any modal window). The exchange waits for its reply in an event loop of its own
// beneath that window, so the window's answer could not return to its caller before the hub
// had answered; a timed exchange tries again at its next time instead.
namespace UserWaits {

bool AWindowWaitsForTheUser();

} // namespace UserWaits
