#pragma once
// The wait cursor over the whole program while a device wait lasts, taken back however the
// wait ends (a device error included), so no window is left showing it.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
