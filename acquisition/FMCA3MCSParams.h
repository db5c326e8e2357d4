#pragma once
// "MCA3MCS Parameters": the acquisition parameters of an MCS item counted on the MCA-3 card.
// The dwell is a whole number of 25 ns steps (the card's dwell index), edited as a time in the
// unit that suits it: ns up to 975 ns, us up to 999.975 us, ms up to 999.999975 ms, then s up
// to 53 s. The channel count is one of the card's ranges; changing it clears the measurement,
// so the dialog asks first and, on Yes, starts the measurement mode afresh. The start and stop
// input types (Fast NIM or TTL) are kept in Settings\MCA3MCS and written into the card once OK
// closed it (ApplyInputs, by the caller, so that they are one write of the settings with the
// values the caller keeps). The caller pattern is FMCSParams's: properties, focus, modal show,
// Cancel.
#include "CheckedSpinBox.h"
#include "ICardHost.h"
#include "McsParamsDialog.h"
#include <QDoubleSpinBox>
#include <QString>
#include <QStringList>
#include <functional>

class IMCA3Driver;
class QComboBox;

// What the dialog reaches around it.
struct MCA3MCSSurroundings {
    // The card whose inputs OK sets; none (no MCA-3 fitted) keeps only the settings.
    IMCA3Driver* Card = nullptr;
    // The present measurement mode: where the card keeps its channel count in it, whether a
    // range change sets it up again after the reset, and its number for the log.
    CardModeFacts::Mca3Range RangeSetting = CardModeFacts::Mca3Range::Card;
    bool SetUpAgainAfterRange = false;
    qint16 ModeNumber = 0;
    // The measurement reset of a confirmed range change.
    std::function<void()> MeasurementInit;
    // The present mode's set-up again after the reset; False when the mode has none.
    std::function<bool()> InitPresentMode;
    // The reset measurement stays empty: the window is left with no mode.
    std::function<void()> ClearMode;
    std::function<void(const QString& modeText)> UpdateStatusBar;
    std::function<void()> ZoomFull;
};

// The dwell editor: shows its value without trailing zeros, so that the decimals needed to
// hold every 25 ns step exactly do not clutter the whole numbers. A typed text goes through the
// number check.
class FMCA3DwellEditor : public DecimalSpinBox {
    Q_OBJECT
public:
    using DecimalSpinBox::DecimalSpinBox;
    QString textFromValue(double value) const override;
};

class FMCA3MCSParams : public McsParamsDialog {
    Q_OBJECT
public:
    static constexpr qint32 MinDwellIndex = 4;
    static constexpr qint32 MaxDwellIndex = 2120000000;

    explicit FMCA3MCSParams(MCA3MCSSurroundings around, QWidget* parent = nullptr);

    qint32 DwellTimeIndex() const { return m_dwellIndex; }
    void SetDwellTimeIndex(qint32 v) { m_dwellIndex = v; }
    void SetDwellUnits(const QString& units);
    qint16 Channels() const { return m_channels; }
    void SetChannels(qint16 v) { m_channels = v; }
    // The user chose another channel count since the dialog was loaded.
    bool RangeChanged() const { return m_rangeChanged; }

    // ---- The dwell table
    static QStringList Units();
    static QStringList ChannelTexts();
    // The unit a dwell index is shown in; empty outside MinDwellIndex .. MaxDwellIndex.
    static QString UnitOfIndex(qint32 index);
    // ns per unit step (1, 1e3, 1e6, 1e9); 0 for an unknown unit.
    static double NsPerUnit(const QString& units);
    // The smallest dwell index shown in the unit; -1 for an unknown unit.
    static qint32 FirstIndex(const QString& units);
    struct EditorLimits {
        double Minimum, Maximum, Step;
        int Decimals;
    };
    static EditorLimits Limits(const QString& units);
    // The editor's value of a dwell index in a unit, and back (halves to even).
    static double DwellValue(qint32 index, const QString& units);
    static qint32 IndexOfValue(double value, const QString& units);
    // The stored input codes (Start: Fast NIM 2, TTL 8; Stop: Fast NIM 1, TTL 4) and the card's
    // input types (0 NIM, 1 TTL) they stand for.
    static bool StartIsNim(qint32 stored) { return stored == 2; }
    static bool StopIsNim(qint32 stored) { return stored == 1; }

    void Load() override;
    void InitRange();
    void InitTime();
    void ChooseUnit(const QString& units);
    void ShowSweepRange();
    // OK's reading of the fields into the properties, and a confirmed range change.
    void Apply();
    // The input signals chosen, into the settings and the card (only the settings without
    // one): the caller's, after an OK, within its own write of the values it keeps.
    void ApplyInputs();
    void OKClick();

    QDoubleSpinBox* DwellEditor() const { return m_dwell; }
    QComboBox* ChannelList() const { return m_chan; }

private:
    void ApplyRange();

    MCA3MCSSurroundings m_around;
    qint32 m_dwellIndex = MinDwellIndex;
    qint16 m_channels = 1024;
    bool m_busy = false;
    bool m_rangeChanged = false;

    FMCA3DwellEditor* m_dwell = nullptr;
    QComboBox* m_chan = nullptr;
};
