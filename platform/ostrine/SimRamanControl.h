#pragma once
// A Raman instrument without hardware behind the control's interface: a table of motors
// (spectrograph wavelength, a two-grating turret, slit and pinhole sizes, the ND filter wheel,
// the edge- and emission-filter changers, the mirrors, shutters, white lamp and camera switch),
// each with its positions (value, name, motor step) or a continuous range, and a move time on
// an injected millisecond time source; two temperature sensors (a cooled detector settling
// towards -70 degrees, the room drifting around 24); a camera giving a picture every 40 ms while
// the video runs; and spectra computed from the laser line, the grating, the filter and the
// accumulation time (Raman lines of a sample over a fluorescence background, with noise from a
// seeded generator). The display area draws the last picture or spectrum shown.
//
// For tests (and a demonstration of a failing instrument) the instrument can be absent (every
// call fails), a motor can be stuck (busy for ever), the camera or the detector can stay
// silent (no picture, no spectrum), and any call can be made to fail once. Every call is
// recorded by name with its arguments ("Move(Spectro,520,0,0)").
#include "RamanControl.h"
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <functional>
#include <random>

class SimRamanView;

struct SimRamanMotor {
    // Positions (empty for a continuous motor): value, name and motor step of each.
    QVector<double> Values;
    QStringList Names;
    QVector<double> Steps;
    qint32 Index = 0;
    double Value = 0.0;
    double Min = 0.0, Max = 0.0;   // range of a continuous motor
    double Home = 0.0;             // where a continuous motor's initialisation ends
    double MsPerUnit = 0.0;        // travel time of a continuous motor, or per position
    double BaseMs = 0.0;           // every move takes at least this long
    qint64 BusyUntilMs = 0;
    bool Stuck = false;
    bool Indexed() const { return !Values.isEmpty(); }
};

struct SimRamanSpectrum {
    QVector<double> Nm;
    QVector<double> Counts;
    double Seconds = 0.0;
};

class SimRamanControl : public RamanControl {
public:
    // nowMs: the time source in milliseconds (a steady clock of its own when empty).
    explicit SimRamanControl(std::function<qint64()> nowMs = {}, quint32 seed = 1);
    ~SimRamanControl() override;

    // ---- Faults
    void SetPresent(bool present) { m_present = present; }
    void SetStuck(const QString& motor, bool stuck);
    void SetCameraSilent(bool silent) { m_cameraSilent = silent; }
    void SetDetectorSilent(bool silent) { m_detectorSilent = silent; }
    // The next call of that name ("Move", "Read" ...) raises RamanControlError.
    void FailNext(const QString& call) { m_failNext.insert(call); }
    // Every move takes this share of its time (0: moves end at once).
    void SetMoveScale(double scale) { m_moveScale = scale; }

    // ---- What the instrument holds (tests)
    SimRamanMotor* Motor(const QString& name);
    // Sets a motor's position index (indexed) or value (continuous) at once, without a move.
    void Place(const QString& motor, double indexOrValue);
    bool VideoRunning() const { return m_videoOn; }
    bool ViewVisible() const;
    // What the display area shows: 0 nothing, 6 a picture, 0 with a spectrum id for a spectrum.
    qint32 ShownId() const { return m_shownId; }
    qint32 ShownKind() const { return m_shownKind; }
    const SimRamanSpectrum* Spectrum(qint32 id) const;
    const QStringList& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // Told of every call as it is recorded, before it takes effect.
    std::function<void(const QString& call)> OnCall;

    // ---- RamanControl
    QVariant Read(const QString& motor, qint32 item) override;
    qint32 Move(const QString& motor, double value, const QString& unit, qint32 mode) override;
    qint32 IsBusy(const QString& motor, qint32 command) override;
    void Acquire(qint32 mode, double seconds, qint32 accumulations, qint32 option1, qint32 option2) override;
    qint32 SpectrumReady() override;
    void Display(qint32 id, qint32 kind, QVariant& extra) override;
    qint32 Video(qint32 action) override;
    void LoadConfiguration(const QString& text, qint32 mode) override;
    QWidget* CreateView(QWidget* parent) override;

    // The spectrograph's reference wavelength (power-on, initialisation, stored configuration).
    static constexpr double SpectroHomeNm = 550.0;
    // Time between two camera pictures.
    static constexpr qint64 FrameMs = 40;
    // Read-out time after the accumulation.
    static constexpr qint64 ReadoutMs = 100;

private:
    void Enter(const QString& call);
    SimRamanMotor& Find(const QString& motor);
    double Temperature(qint32 sensor) const;
    qint64 Now() const;
    SimRamanSpectrum MakeSpectrum(double seconds);
    QImage MakePicture();

    std::function<qint64()> m_nowMs;
    qint64 m_startMs = 0;
    std::mt19937 m_random;
    QHash<QString, SimRamanMotor> m_motors;
    QHash<qint32, QString> m_commands;   // command number -> motor
    qint32 m_lastCommand = 0;
    bool m_present = true;
    double m_moveScale = 1.0;
    bool m_cameraSilent = false;
    bool m_detectorSilent = false;
    QSet<QString> m_failNext;
    QStringList m_calls;
    // Camera
    bool m_videoOn = false;
    qint64 m_lastFrameMs = 0;
    qint32 m_nextId = 1;
    QHash<qint32, QImage> m_pictures;
    // Detector
    bool m_acquiring = false;
    qint64 m_acquireEndMs = 0;
    double m_acquireSeconds = 0.0;
    qint32 m_readyId = 0;
    QHash<qint32, SimRamanSpectrum> m_spectra;
    // Display area
    QPointer<SimRamanView> m_view;
    qint32 m_shownId = 0;
    qint32 m_shownKind = 0;
};
