#pragma once
// "TRES Slice": the modal dialog that chooses how a TRES data set is cut into time slices: one
// slice over a channel range, or the range divided into a number of equal slices (AutoSlice).
// The last accepted range is kept in Settings\TRES (SliceStart, SliceStop).
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
template <class SpinBox> class CheckedSpinBox;
class QSpinBox;
using NumberSpinBox = CheckedSpinBox<QSpinBox>;

class FTRESSlice : public QDialog {
    Q_OBJECT
public:
    // What the dialog asks of the window.
    struct Surroundings {
        // The channels every decay of the open set holds: the fields' limits, so that no range
        // reaches past a decay (a range kept from another file, a graph showing more).
        qint32 FirstChannel = 1, LastChannel = 4096;
        double GraphXMin = 1, GraphXMax = 4096;   // the main graph's present channel range
        float NsPerChannel = 0;          // TCalTable(TACRangeIndex)
    };

    explicit FTRESSlice(Surroundings surroundings, QWidget* owner = nullptr);
    ~FTRESSlice() override;

    bool Cancel() const { return m_cancel; }
    qint16 StartChannel() const { return m_start; }
    qint16 StopChannel() const { return m_stop; }
    bool AutoSlice() const { return m_auto; }
    qint16 NumberOfSlices() const { return m_slices; }
    qint16 ChanPerSlice() const { return m_chanPerSlice; }

    // The slice ranges the results describe: k-th of AutoSlice from StartChannel + (k - 1) x
    // ChanPerSlice, ChanPerSlice channels long; else the one range.
    std::vector<std::pair<qint16, qint16>> Ranges() const;

    // Refreshes channels per slice (only while AutoSlice is ticked) and the time range.
    void UpdateSliceInfo();
    // "&OK": refuses a typed channel outside the set and start above end, takes the results,
    // stores the range, closes.
    bool AcceptSlice();
    // "Use graph range" and "AutoSlice:" ticked or not.
    void SetUseGraphRange(bool on);
    void SetAutoSliceTicked(bool on);
    // "&Cancel" and Escape: Cancel is set and the dialog closes.
    void reject() override;

    NumberSpinBox* cwStart = nullptr;
    NumberSpinBox* cwStop = nullptr;
    NumberSpinBox* cwNumSlice = nullptr;
    QCheckBox* chkZoomRange = nullptr;
    QCheckBox* chkAutoSlice = nullptr;
    QLabel* lblTimeRange = nullptr;
    QLabel* lblNumSlice = nullptr;
    QLabel* lblChanPerSlice = nullptr;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A channel of the main graph's range (its whole-number part), within the set's channels.
    qint32 GraphChannel(double x) const;

    Surroundings m_s;
    bool m_cancel = false;
    bool m_accepting = false;
    qint16 m_start = 0, m_stop = 0, m_slices = 1, m_chanPerSlice = 0;
    bool m_auto = false;
};
