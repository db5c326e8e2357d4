#pragma once
// "Time Range": the time range of the measurement. With the hub's own TAC it offers the 15 TAC
// ranges; with the hub's TDC card (card type 4) the card's time ranges, the fast ranges the
// connected pulsed diode laser allows, and the trigger sources for TCSPC and phosphorescence.
// OK sends the range to the hub and, with the TDC card, sets the laser's repetition rate to
// match; Cancel and Esc only close. The dialog has no result. With the TDC card it also opens
// the synchronisation window, which no command of the program reaches otherwise.
//
// SetRateForTimerange is also used with the dialog made but never shown: making it selects
// the entry of the present range, so the laser follows the hub's range.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IKVHub;
class ILightSource;
class ITavorin;
class ITimeRangeTarget;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// What the dialog reaches around it. Null objects answer as absent ones do.
struct TACRangeSurroundings {
    IKVHub* Hub = nullptr;
    ITavorin* Laser = nullptr;
    ILightSource* LightSource = nullptr;
    // The main status bar's TCAL panel text, and the information bar's refresh.
    std::function<void(const QString& text)> SetTCalPanel;
    std::function<void()> UpdateInfoBar;
    // The custom source settings dialog (FLightSource.ShowForm): 0 TCSPC, 1 phosphorescence.
    std::function<void(qint32 mode)> ShowLightSourceForm;
    // The acquisition card type; unset: the configured one (DAQCard\Type).
    std::function<qint32()> CardType;
    // What takes the chosen range and says which is the present one (the hub's TAC, or the
    // hub TDC card); null: the dialog reaches the hub's TAC or, with the TDC card, the hub
    // without a card behind it, whose present range is the table entry of the hub's range in ns.
    ITimeRangeTarget* Target = nullptr;
};

class FTACRange : public QDialog {
    Q_OBJECT
public:
    // The laser settings that belong to a list entry.
    struct LaserRate {
        qint32 RateIndex = 0;
        qint32 ClockDiv = 1;
        qint32 EffectiveRange = 0;   // ns; 0: none
        bool operator==(const LaserRate&) const = default;
    };

    explicit FTACRange(TACRangeSurroundings around, QWidget* parent = nullptr);
    ~FTACRange() override;

    // The fast entries a laser with this maximum rate index allows, fastest first.
    static QStringList FastRanges(qint32 maxRateIndex);
    // The laser settings of a selected list text and the present range's time-range table
    // index (the target's): the fast entries by their text, every other by the table entry.
    static LaserRate RateFor(const QString& listText, qint32 index);
    // The hub TAC's range code and multiplier code of a TAC list index 1..15 ({0, 0} outside).
    static std::pair<qint32, qint32> TACCodes(qint32 index);

    // The laser's rate, divider and effective range for the selected TDC entry (card type 4
    // only). The argument has no effect.
    void SetRateForTimerange(qint32 unused = 1);
    // OK's work: the chosen range to the hub (and the laser), then close.
    void ApplyRange();

    bool TDCLayout() const { return m_tdc; }
    qint32 FastEntries() const { return m_fastEntries; }
    QComboBox* TACList() const { return m_tacList; }
    QComboBox* TDCList() const { return m_tdcList; }
    QComboBox* TCSPCSourceList() const { return m_tcspcSource; }
    QComboBox* PhosSourceList() const { return m_phosSource; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    // Opens the synchronisation window (FSyncMode) over this one; TDC layout only.
    QPushButton* SyncModeButton() const { return m_syncButton; }

private:
    void Load();
    void FillTDCList();
    void FillTACList();
    void FillSourceLists();
    void SelectPresentRange();
    void ShowSyncMode();
    void SourceChosen(QComboBox* list, QString& remembered, qint32 mode);
    IKVHub& Hub() const;
    ITavorin& Laser() const;
    ITimeRangeTarget& Target();

    TACRangeSurroundings m_around;
    std::unique_ptr<ITimeRangeTarget> m_ownTarget;
    bool m_tdc = false;
    qint32 m_fastEntries = 0;
    bool m_typeBiPresent = false;
    QString m_tcspcText, m_phosText;   // last confirmed text of each source list

    QGroupBox* m_rangeFrame = nullptr;
    QLabel* m_tacLabel = nullptr;
    QComboBox* m_tacList = nullptr;
    QComboBox* m_tdcList = nullptr;
    QLabel* m_tcspcLabel = nullptr;
    QLabel* m_phosLabel = nullptr;
    QComboBox* m_tcspcSource = nullptr;
    QComboBox* m_phosSource = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_syncButton = nullptr;
};
