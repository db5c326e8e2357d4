#pragma once
// "FRAP results": what the FRAP run found: the intensity before the bleach, right after it and
// at the end, the half time of the recovery and the recovered fraction. The run sets the four
// values and shows the window modally.
#include <QDialog>

class QLabel;

class FFRAPResults : public QDialog {
public:
    explicit FFRAPResults(QWidget* parent = nullptr);

    void SetInitialIntensity(qint32 counts);
    void SetFinalIntensity(qint32 counts);
    void SetMinIntensity(qint32 counts);
    // False for a run that ended before its bleach began: there is no intensity after the
    // bleach to show ("n/a"), whatever the minimum of the points before it.
    void SetBleached(bool bleached);
    // False for a run that measured no point before its bleach: its initial intensity is "n/a",
    // and so is the recovered fraction.
    void SetInitialMeasured(bool measured);
    // Seconds; -99 means no half time was found ("n/a").
    void SetHalftime(float seconds);

    // The texts of the five value labels.
    QString InitialText() const;
    QString FinalText() const;
    QString MinText() const;
    QString HalftimeText() const;
    QString RecoveredText() const;

    // The recovered fraction as shown: 100 x final / initial to a tenth and " %", "n/a" for an
    // initial intensity of 0.
    static QString RecoveredFraction(qint32 initial, qint32 finalCounts);
    // A recovery in per cent as the window and the run's status write it: to a tenth, the tenth
    // always written ("150.0", "0.5"), so that a whole figure never ends in a bare point.
    static QString RecoveryPercent(double percent);
    static QString HalftimeShown(float seconds);

private:
    void Fill();

    qint32 m_initial = 0, m_final = 0, m_min = 0;
    bool m_bleached = true;
    bool m_initialMeasured = true;
    float m_halftime = 0.0f;
    QLabel* m_lblInitial = nullptr;
    QLabel* m_lblFinal = nullptr;
    QLabel* m_lblMin = nullptr;
    QLabel* m_lblHalftime = nullptr;
    QLabel* m_lblRecovered = nullptr;
};
