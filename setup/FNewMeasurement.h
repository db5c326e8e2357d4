#pragma once
// "New Measurement": the user picks the kind of measurement to set up next. The list is built
// when the dialog is made (the caller makes a new one for every use); the caller shows it
// modally through the prompt seam, then reads Cancel and, when that is False, Selected (the
// caption of the chosen entry, as the catalogue of the modes gives it).
#include "NewMeasurementRule.h"
#include <QDialog>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class FNewMeasurement : public QDialog {
    Q_OBJECT
public:
    // Builds the list from the inputs and the modes' entries. When fastMCSmode is given it
    // receives the Fast MCS card the Fast MCS modes drive (0 none, 1 P7886, 2 P7887, 3 P7888),
    // chosen or not.
    FNewMeasurement(const NewMeasurementRule::Inputs& inputs, const NewMeasurementRule::Catalogue& catalogue,
                    qint32* fastMCSmode = nullptr, QWidget* owner = nullptr);

    bool Cancel() const { return m_cancel; }
    QString Selected() const { return m_selected; }

    // Highlighting an entry shows its description (a click, the arrow keys, or the program).
    void HighlightKey(const QString& key);
    QString Description() const;
    QStringList Keys() const;       // the listed entries' keys, in order
    QStringList Captions() const;   // the listed entries' captions, in order

    // cmdButton(index): 0 New, 1 Cancel; any other index is fatal.
    void ButtonClick(int index);

    QListWidget* List() const { return m_lvNew; }
    QPushButton* NewButton() const { return m_cmdButton[0]; }

protected:
    void reject() override;       // the close box: a cancel without a log line
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ItemHighlighted(QListWidgetItem* item);

    QListWidget* m_lvNew;
    QLabel* m_lblDescriptionInfo;
    QLabel* m_lblDescription;
    QPushButton* m_cmdButton[2];
    bool m_cancel = true;
    QString m_selected;
};
