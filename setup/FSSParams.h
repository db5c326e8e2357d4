#pragma once
// "Steady State Parameters": the scan a Start in the steady-state mode runs. With the hub's TDC
// card the dwell is one of the card's integration times (a list) and the count mode is not
// offered. OK saves the values in Settings\SS\<monochromator> and the choice in Settings\SS
// Selected, which the scan reads back.
#include "ScanParamsDialog.h"

class QComboBox;

class FSSParams : public ScanParamsDialog {
    Q_OBJECT
public:
    FSSParams(IDevices& devices, bool tdcCard, QWidget* parent = nullptr);

    QComboBox* cboDwell = nullptr;
    // Checks and saves the values; True when saved.
    bool Apply();

protected:
    void LoadMono(int index) override;
    std::vector<ShownValue> ShownValues() const override;
    bool ApplyValues() override { return Apply(); }

private:
    bool m_tdcCard = false;
};
