#pragma once
// TCSPC at one microscope point: the tree of the shared microscope set-up (Photos, the point of
// interest, a prompt and a decay, or SAFE pairs), the card run into the current item (with the
// Raman microscope of type 1 switched to its measuring mode first), the card's presets
// reported, and the decay view with the photo and point-of-interest nodes. Save writes the
// prompt and decay with the tree's photos (Pictures).
#include "CardDrivenMode.h"
#include "MicroscopeSetUp.h"

class MicroTcspcSingleMode : public CardDrivenMode {
public:
    // The microscope document comes with the window's roles: only the microscope modes are given it.
    MicroTcspcSingleMode(ModeWindow& window, MicroscopeDocument& microscope, const ModeRow& row)
        : CardDrivenMode(window, row), m_microscope(microscope) {}

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    bool ClickOpensWindow(qint32 hItem) override;
    void TreeEmptyAreaMenu() override;
    void AcquireComplete(bool& cancelErase) override;
    void PresetReached(qint32 reason) override;
    void Save() override;

    void InitMicroscopeSingle() override { m_setUp.InitMicroscopeSingle(); }
    void InitMicroscopePhotoNode(const QString& photo, qint32 ix, qint32 iy, qint32 iz) override {
        m_setUp.InitMicroscopePhotoNode(photo, ix, iy, iz);
    }
    void HandleMicroSingleClick(qint32 hItem, bool rightButton);

    // How long Start lets the Raman microscope settle in its measuring mode (ms).
    static constexpr qint64 RamanSettleMs = 1000;

private:
    MicroscopeDocument& m_microscope;
    MicroscopeSetUp m_setUp{Context(), m_microscope, Row()};
};
