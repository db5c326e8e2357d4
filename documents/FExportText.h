#pragma once
// "Export Text Options": whether a curve text export writes the whole curve or the channels of
// the graph's present zoom. Cancel (button, Escape, close box) sets Cancel.
#include <QDialog>

class QRadioButton;

class FExportText : public QDialog {
    Q_OBJECT
public:
    // channels: how many channels the context item's curve holds, shown in the first option.
    explicit FExportText(qint32 channels, QWidget* parent = nullptr);

    bool Cancel = false;
    bool FullRange = true;

    QRadioButton* optRange[2] = {nullptr, nullptr};
    // Button 0 OK, 1 Cancel.
    void ButtonClick(int index);

protected:
    void reject() override;
};
