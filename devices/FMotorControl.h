#pragma once
// "System Optics Control": the modal dialog in which the user moves and sets every motorised
// optical device - the three monochromators (wavelength, bandpass or slit, hole, shutter,
// filter, grating, mirrors), the three polarisers (angle, magic angle, in or out of the beam)
// and the hub's four focus mounts - and homes and calibrates monochromators and polarisers.
// It talks to the devices through the device registry, and to the spectrometer optics, the
// Raman link and the hub only for the few members named in MotorControlSurroundings.
//
// A tree on the left picks the panel on show: 0-2 monochromators (device functions 1-3), 3-5
// polarisers (4-6), 6-9 focus mounts 1-4, 99 the group nodes' hint. User changes are marked
// per device and kind and sent on Apply or OK; "Find Home", "Manual", "Magic Angle" act at
// once. Two flags keep the dialog's own filling from counting as a change: one while it loads
// (obeyed by the lists), one while a panel is filled (obeyed by the numeric edits, the
// wavelength entry and the beam-path list); the sliders have none. So lists filled again after
// loading, and sliders set by the dialog, count as changes - Apply still ends disabled.
// Cancel, Esc and the close box set Cancel; changes applied before stay applied.
// A typed wavelength, angle, bandpass or hole that is no number or lies outside the device's
// range is refused (NumberEntry): Apply and OK then send nothing and show the range, and the
// panel stays on show with the value in its box for correction.
#include "GreyedWhileWaiting.h"
#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class ICelvista;
class IDevices;
class IKVHub;
class IQV;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class UNumeric;

// What the dialog reaches around it. Null objects answer as their absent forms do.
struct MotorControlSurroundings {
    IDevices* Devices = nullptr;
    IQV* QV = nullptr;               // the spectrometer optics
    ICelvista* Celvista = nullptr;   // the Raman microscope link
    IKVHub* Hub = nullptr;           // focus mounts
    // The hub's focus mount moves and homing (unset: nothing happens).
    std::function<void(qint32 mount, qint32 percent)> SetFocusPos;
    std::function<bool(qint32 mount)> FocusCalibrate;
    // The grating turret index of a monochromator (unset: the spectrometer optics' own for
    // their monochromators, else the index of the registry's present grating among its turret
    // items; the write selects that item's grating).
    std::function<qint32(qint32 df)> GratingTurretIndex;
    std::function<void(qint32 df, qint32 index)> SetGratingTurretIndex;
    // The main window's hardware tree refresh.
    std::function<void()> UpdateHardwareTree;
    // The test buttons' pause (ms); unset: a wait that keeps the message loop running.
    std::function<void(qint32 ms)> Wait;
};

class FMotorControl : public QDialog {
    Q_OBJECT
public:
    // Kinds of change mark.
    enum Mark { Wavelength, Shutter, Angle, Filter, Mirror, Grating, BeamPath, Bandpass, Hole, Focus, MarkKinds };

    // startPanel: the panel shown first (the tag of the tree node that opened the dialog).
    explicit FMotorControl(MotorControlSurroundings around, qint32 startPanel = 0, QWidget* parent = nullptr);
    ~FMotorControl() override;

    // The panel on show.
    qint32 StartPanel() const { return m_startPanel; }
    // True after Cancel, Esc or the close box; False after OK.
    bool Cancelled() const { return m_cancel; }

    // ---- The dialog's rules (what its controls run).
    void ShowPanel(qint32 panel);
    // Sends the marked changes. A typed value that does not pass the number check is refused
    // first (message, the field keeps it): then nothing is sent and the answer is false.
    bool ApplyChanges();
    void CmdOK();
    void CmdApply();
    void CmdCancel();
    // "Find Home" of a panel (0-5 homing and calibration, 6-9 focus mounts).
    void FindHome(qint32 panel);
    // The "Manual" check box of a monochromator panel (0-2) set or cleared by the user.
    void ManualClicked(qint32 panel, bool manual);
    // "Magic Angle" of polariser k (0-2).
    void MagicAngle(qint32 k);
    void MoveMono();
    void MoveMopol();
    void BeginBusy();
    void EndBusy(bool freshShowing);

    // A mark (index 0-2 for devices, 0-3 for focus mounts).
    bool Marked(Mark kind, qint32 index) const { return m_marks[kind][static_cast<size_t>(index)]; }

    // ---- The controls, for tests.
    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidgetItem* Node(const QString& key) const;
    QStackedWidget* Panels() const { return m_stack; }
    QWidget* Panel(qint32 panel) const;
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QPushButton* MoveMonoButton() const { return m_moveMono; }
    QPushButton* MoveMopolButton() const { return m_moveMopol; }

    struct MonoControls {
        QLabel* Model = nullptr;
        QLabel* Range = nullptr;
        QLabel* GratingLabel = nullptr;
        QLabel* Dispersion = nullptr;
        UNumeric* Wavelength = nullptr;
        QLabel* WavelengthManual = nullptr;
        QWidget* BandpassRow = nullptr;
        QLabel* BandpassCaption = nullptr;
        QDoubleSpinBox* Bandpass = nullptr;
        QLabel* BandpassManual = nullptr;
        QWidget* ShutterRow = nullptr;
        QComboBox* Shutter = nullptr;
        QWidget* HoleRow = nullptr;
        QDoubleSpinBox* Hole = nullptr;
        QWidget* FilterRow = nullptr;
        QComboBox* Filter = nullptr;
        QWidget* GratingRow = nullptr;
        QComboBox* Grating = nullptr;
        QWidget* MirrorRow = nullptr;
        QComboBox* Mirror = nullptr;
        QComboBox* MirrorPosition = nullptr;
        QCheckBox* Manual = nullptr;
        QPushButton* FindHome = nullptr;
        bool LabelsFilled = false;
    };
    struct MopolControls {
        QLabel* Model = nullptr;
        QDoubleSpinBox* Angle = nullptr;
        QLabel* Disabled = nullptr;
        QPushButton* MagicAngle = nullptr;
        QWidget* BeamPathRow = nullptr;
        QComboBox* BeamPath = nullptr;
        QPushButton* FindHome = nullptr;
    };
    struct FocusControls {
        QSlider* Slider = nullptr;
        QLabel* Port = nullptr;
        QLabel* Sample = nullptr;
        QLabel* Zero = nullptr;
        QLabel* Hundred = nullptr;
        QPushButton* FindHome = nullptr;
    };
    const MonoControls& Mono(qint32 i) const { return m_mono[static_cast<size_t>(i)]; }
    const MopolControls& Mopol(qint32 k) const { return m_mopol[static_cast<size_t>(k)]; }
    const FocusControls& FocusMount(qint32 n) const { return m_focus[static_cast<size_t>(n)]; }

protected:
    void reject() override;
    void done(int result) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWidgets();
    QWidget* BuildMonoPanel(qint32 i);
    QWidget* BuildMopolPanel(qint32 k);
    QWidget* BuildFocusPanel(qint32 n);
    void Load();
    void BuildTree();
    void ShowMonoPanel(qint32 i);
    void ShowMopolPanel(qint32 k);
    void ShowFocusPanels();
    void FocusMainControl();
    void SetMark(Mark kind, qint32 index);
    // List-box selections: obey the loading flag only.
    void ListChanged(Mark kind, qint32 index);
    // Numeric edits, wavelength entry, beam-path list: obey the filling flag.
    void EditChanged(Mark kind, qint32 index);
    // The value box (a bandpass, a hole or an angle) `w` is, with its mark; false for any other.
    bool ValueBoxMark(const QWidget* w, Mark& kind, qint32& index) const;
    void CalibrateDevice(qint32 panel);
    void CalibrateMono(qint32 d, qint32 i, qint32 connector);
    void Refresh();
    void Fatal(const QString& log);
    qint32 DeviceGratingIndex(qint32 df);
    QString BandpassUnit(qint32 df);
    void SetBandpassFormat(QDoubleSpinBox* box, qint32 df);
    void Pause(qint32 ms);

    MotorControlSurroundings m_around;
    qint32 m_startPanel = 0;
    bool m_cancel = false;
    bool m_closing = false;
    bool m_loading = false;
    // Shown and not yet come to the front: its first activation gives the panel's main control
    // the focus.
    bool m_opening = false;
    bool m_filling = false;
    bool m_busy = false;
    std::optional<GreyedWhileWaiting> m_greyed;   // the controls, while a drive moves
    std::array<std::array<bool, 4>, MarkKinds> m_marks{};

    QTreeWidget* m_tree = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::array<QWidget*, 10> m_panels{};
    QWidget* m_hintPanel = nullptr;
    std::array<MonoControls, 3> m_mono;
    std::array<MopolControls, 3> m_mopol;
    std::array<FocusControls, 4> m_focus;
    QPushButton* m_ok = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_moveMono = nullptr;
    QPushButton* m_moveMopol = nullptr;
};
