#pragma once
// "Motorised Sample Turret Control": the user picks the sample-turret position to move to (the
// caller moves the turret after the dialog closes, when it was not cancelled and the position
// changed) and can home the turret to position 1 at once. "Advanced" (external turret only)
// opens the calibration-offset dialog.
//
// Four tiles on a drawing of the turret: 1 top, 2 left, 3 bottom, 4 right; the chosen
// position's marker is green. A click anywhere on a tile selects it; a double click on its
// number selects it and acts as OK. Each tile is a Tab stop: Space on it selects it, Return
// selects it and presses OK, the window's default. OK writes the four turret sample names back
// to the settings. Cancel, Escape (only while Cancel is enabled) and the close box cancel.
#include <QDialog>
#include <QString>
#include <functional>

class IDevices;
class QFrame;
class QLabel;
class QPushButton;

// What the turret dialogs work with: the device registry (device function 7 is the turret),
// the hub's direction flag for the next internal home search, the hardware-tree refresh and
// the progress window's unload. Unset functions do nothing.
struct TurretSurroundings {
    IDevices* Devices = nullptr;
    std::function<void()> SetFindOptoDirFlag;
    std::function<void()> UpdateHardwareTree;
    std::function<void()> CloseProgress;
};

class FTurretControl : public QDialog {
    Q_OBJECT
public:
    explicit FTurretControl(TurretSurroundings around, QWidget* parent = nullptr);

    bool Cancel() const { return m_cancel; }
    qint32 NewPos() const { return m_newPos; }

    // The rules, as the clicks run them.
    void SelectPosition(qint32 position);
    void FindPosition1();
    void OK();
    void ShowAdvanced();

    QFrame* Tile(qint32 position) const { return m_tiles[position - 1]; }
    QLabel* Number(qint32 position) const { return m_numbers[position - 1]; }
    QFrame* Marker(qint32 position) const { return m_markers[position - 1]; }
    QPushButton* FindButton() const { return m_find; }
    QPushButton* AdvancedButton() const { return m_advanced; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    // A marker's colour: green for the chosen position, white otherwise.
    static bool IsGreen(const QFrame* marker);

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetMarker(qint32 position, bool active);

    TurretSurroundings m_around;
    bool m_cancel = false;
    qint32 m_newPos = 1;
    bool m_busy = false;
    QFrame* m_tiles[4] = {};
    QLabel* m_numbers[4] = {};
    QFrame* m_markers[4] = {};
    QWidget* m_drawing = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_advanced = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
