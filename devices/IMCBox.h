#pragma once
// The stepper-motor box (CMCBox): created at load when configured (MC\Present), released at
// shutdown after the hub. The main window only owns it; the box registers its motors in the
// device registry, through which they are driven, so the interface has no members yet.
class IMCBox {
public:
    virtual ~IMCBox() = default;
};

// The motor box of a build without its digital I/O library: holds nothing.
// Not final: test doubles derive from it.
class AbsentMCBox : public IMCBox {};
