#pragma once
// "MRV-04 Control": the detector module's high voltage (HV, potentiometer 1), threshold (Vth,
// potentiometer 2) and zero crossing (Vzc, potentiometer 3), each shown as a value and as its
// wiper index 0-63. Every change goes to the module at once; the values are read from the
// module only when the window opens. "Set as default" stores the three wipers in the
// module's non-volatile memory.
//
// Ranges come from KVHub\MRV (HVLow 680, HVHigh 950, VthLow 5, VthHigh 280, VzcLow -7.5,
// VzcHigh 7.5); a setting's step is its range / 63. Vth's index runs opposite to its value.
// The same window serves the MR03 module through its own commands.
#include <QDialog>

class CKVHub;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

class FMRV : public QDialog {
    Q_OBJECT
public:
    enum class Module { MRV, MR03 };
    enum Pot : int { HV = 1, Vth = 2, Vzc = 3 };

    // The ranges of the three settings.
    struct Ranges {
        double HVLow = 680, HVHigh = 950;
        double VthLow = 5, VthHigh = 280;
        double VzcLow = -7.5, VzcHigh = 7.5;
        static Ranges FromSettings();
        double Step(int pot) const;
        // Value from index: Vzc after loading (step x i - |VzcLow|) and after an index change
        // (step x (i - 31.5)) differ by design.
        double ValueFromIndex(int pot, int index, bool afterLoad) const;
        // The nearest index (halves away from zero), as a byte.
        quint8 IndexFromValue(int pot, double value) const;
    };

    explicit FMRV(CKVHub& hub, Module module = Module::MRV, QWidget* parent = nullptr);

    const Ranges& Range() const { return m_ranges; }
    // The rules, as the edits and the button run them.
    void ValueEdited(int pot);
    void IndexEdited(int pot);
    void SetAsDefault();

    QDoubleSpinBox* ValueEdit(int pot) const { return m_values[pot]; }
    QSpinBox* IndexEdit(int pot) const { return m_indexes[pot]; }
    QPushButton* DefaultButton() const { return m_default; }
    QPushButton* OKButton() const { return m_ok; }

private:
    quint8 GetWCR(int pot);
    bool SetWCR(int pot, quint8 index);
    bool Program(int pot);
    void LoadPot(int pot);

    CKVHub& m_hub;
    Module m_module;
    Ranges m_ranges;
    bool m_loading = false;
    bool m_updatingValue[4] = {};
    bool m_updatingIndex[4] = {};
    QDoubleSpinBox* m_values[4] = {};
    QSpinBox* m_indexes[4] = {};
    QPushButton* m_default = nullptr;
    QPushButton* m_ok = nullptr;
};
