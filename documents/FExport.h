#pragma once
// "Export Options": how a curve longer than 4096 channels goes into a QTM v4.2 file: whole,
// compressed (adjacent channels summed), or a range typed in or taken from the graph's zoom.
// Save sets exactly one result; a manual range must rise and span at most 4094 channels, else
// a box says why and the dialog stays open. Cancel (button, Escape, close box) sets Cancel.
#include <QDialog>

class QLabel;
class QRadioButton;
class QSpinBox;

class FExport : public QDialog {
    Q_OBJECT
public:
    // dataSize: the card's channel count (the edits' maximum); zoomOffered: the graph's present
    // X span is below 4095 channels.
    FExport(qint32 dataSize, bool zoomOffered, QWidget* parent = nullptr);

    bool Cancel = false;
    bool FullRange = false, Compress = false, ManualRange = false, ZoomedRange = false;
    qint32 RangeLower = -1, RangeUpper = -1;

    QRadioButton* optExport[3] = {nullptr, nullptr, nullptr};
    QRadioButton* optRange[2] = {nullptr, nullptr};
    QSpinBox* cwLower = nullptr;
    QSpinBox* cwUpper = nullptr;

    // The controls' enabled states after an option changed.
    void OptionsChanged();
    // Button 1 Save (True when the dialog closed), 0 Cancel.
    bool ButtonClick(int index);

protected:
    void reject() override;

private:
    bool m_zoomOffered;
    QLabel* m_lowerLabel = nullptr;
    QLabel* m_upperLabel = nullptr;
};
