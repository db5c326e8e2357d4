/*
 * Simulates the Raman instrument behind the RamanControl interface, using a table of named motors
 * and a time source. Each interface call first passes through Enter, which records the call, tells
 * OnCall, and raises any injected failure or absence before the call has any effect. A move
 * changes the motor's position at once and only sets a busy-until time; IsBusy compares the clock
 * with that time. Acquire sets an end time, and SpectrumReady builds the spectrum on the first
 * poll after it. Video and SpectrumReady draw picture and spectrum identifiers from one shared
 * counter, and Display hands the stored data to the view.
 */
#include "SimRamanControl.h"
#include "SimJournal.h"
#include "SimRamanView.h"
#include <QColor>
#include <QElapsedTimer>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {

// Error numbers raised with RamanControlError: the instrument is absent, a motor name is unknown,
// a value or item is out of range, a failure was set by FailNext, or a picture or spectrum id is
// not held.
constexpr qint32 kSimRamanErrAbsent = 1000;
constexpr qint32 kSimRamanErrUnknownMotor = 1001;
constexpr qint32 kSimRamanErrRange = 1002;
constexpr qint32 kSimRamanErrInjected = 1003;
constexpr qint32 kSimRamanErrNoData = 1004;

// Up to ten significant digits with trailing zeros dropped, so a journal entry reads
// "Move(Spectro,520,0,0)" rather than showing fixed decimals.
QString SimRamanNumber(double v) { return QString::number(v, 'g', 10); }

// When no steps are given, position i gets step 1000 * i, so three positions get steps 0, 1000 and
// 2000. Values.value(index) gives 0 if the index is outside the positions.
SimRamanMotor SimRamanIndexed(QVector<double> values, QStringList names, QVector<double> steps, double msPerPosition,
                              double baseMs, qint32 index = 0) {
    SimRamanMotor m;
    m.Values = std::move(values);
    m.Names = std::move(names);
    m.Steps = std::move(steps);
    if (m.Steps.isEmpty())
        for (qsizetype i = 0; i < m.Values.size(); ++i) m.Steps << 1000.0 * static_cast<double>(i);
    m.MsPerUnit = msPerPosition;
    m.BaseMs = baseMs;
    m.Index = index;
    m.Value = m.Values.value(index);
    return m;
}

// Home starts at the range minimum. A caller that needs another reference sets it afterwards, as
// the constructor does for Spectro.
SimRamanMotor SimRamanContinuous(double min, double max, double value, double msPerUnit, double baseMs) {
    SimRamanMotor m;
    m.Min = min;
    m.Max = max;
    m.Home = min;
    m.Value = value;
    m.MsPerUnit = msPerUnit;
    m.BaseMs = baseMs;
    return m;
}

// The sample's Raman lines (shift in 1/cm, height, width in 1/cm).
struct SimRamanLine {
    double Shift, Height, Width;
};
// Heights are relative to the strongest line; its counts come from the rate in MakeSpectrum.
constexpr SimRamanLine kSimRamanLines[] = {
    {520.7, 1.0, 6.0}, {1001.4, 0.55, 5.0}, {1031.8, 0.18, 6.0}, {1155.0, 0.12, 9.0},
    {1450.0, 0.22, 18.0}, {1602.3, 0.35, 8.0}, {2904.0, 0.30, 40.0}, {3054.0, 0.20, 14.0},
};

} // namespace

// Without a time source the control uses its own timer. The lambda captures it through a shared
// pointer, so the timer lives as long as the function. m_startMs is the origin for the
// temperatures and for the cells' drift in pictures.
SimRamanControl::SimRamanControl(std::function<qint64()> nowMs, quint32 seed) : m_random(seed) {
    if (!nowMs) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        nowMs = [timer] { return timer->elapsed(); };
    }
    m_nowMs = std::move(nowMs);
    m_startMs = m_nowMs();
    // The spectrograph's reference is a working wavelength that both gratings cover, as on the
    // instrument: it powers on there and its initialisation returns there, so its reading, the
    // optics' range and the detector's spectrum name one wavelength from the start.
    SimRamanMotor spectro = SimRamanContinuous(0.0, 2000.0, SpectroHomeNm, 1.0, 100.0);
    // Without this line, initialisation would send the spectrograph to 0 nm, the range minimum.
    spectro.Home = SpectroHomeNm;
    m_motors.insert(QStringLiteral("Spectro"), spectro);
    // Starts on index 1 (1800 g/mm). A change of one position takes 300 + 1200 = 1500 ms at move
    // scale 1.
    m_motors.insert(QStringLiteral("Grating"),
                    SimRamanIndexed({600.0, 1800.0}, {QStringLiteral("600 g/mm"), QStringLiteral("1800 g/mm")}, {}, 1200.0, 300.0, 1));
    m_motors.insert(QStringLiteral("Slit"), SimRamanIndexed({50.0, 100.0, 200.0, 500.0},
                                                            {QStringLiteral("50 um"), QStringLiteral("100 um"),
                                                             QStringLiteral("200 um"), QStringLiteral("500 um")},
                                                            {}, 150.0, 200.0, 1));
    m_motors.insert(QStringLiteral("Hole"),
                    SimRamanIndexed({50.0, 100.0, 200.0, 500.0, 1000.0},
                                    {QStringLiteral("50 um"), QStringLiteral("100 um"), QStringLiteral("200 um"),
                                     QStringLiteral("500 um"), QStringLiteral("1000 um")},
                                    {}, 150.0, 200.0, 2));
    m_motors.insert(QStringLiteral("Filter"),
                    SimRamanIndexed({100.0, 50.0, 25.0, 10.0, 1.0, 0.1},
                                    {QStringLiteral("D0"), QStringLiteral("D0.3"), QStringLiteral("D0.6"),
                                     QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3")},
                                    {}, 150.0, 200.0));
    // Explicit steps let a MoveToStep of 13000 pick the nearest step, 12000, which is index 1 (633
    // nm).
    m_motors.insert(QStringLiteral("Laser"),
                    SimRamanIndexed({532.0, 633.0, 785.0},
                                    {QStringLiteral("Edge 532"), QStringLiteral("Edge 633"), QStringLiteral("Edge 785")},
                                    {0.0, 12000.0, 24000.0}, 250.0, 200.0));
    m_motors.insert(QStringLiteral("Polarizer2"),
                    SimRamanIndexed({0.0, 550.0, 650.0, 700.0},
                                    {QStringLiteral("Open"), QStringLiteral("BP 550/40"), QStringLiteral("BP 650/40"),
                                     QStringLiteral("LP 700")},
                                    {0.0, 8000.0, 16000.0, 24000.0}, 250.0, 200.0));
    const QStringList offOn{QStringLiteral("Off"), QStringLiteral("On")};
    m_motors.insert(QStringLiteral("Microscope"), SimRamanIndexed({0.0, 1.0}, offOn, {}, 200.0, 100.0));
    m_motors.insert(QStringLiteral("FiberEntrance"), SimRamanIndexed({0.0, 1.0}, offOn, {}, 200.0, 100.0));
    // With MsPerUnit 0 these moves take only BaseMs. VSource starts at 1, which MakePicture reads
    // as the top camera.
    m_motors.insert(QStringLiteral("LaserShutter"), SimRamanContinuous(0.0, 1.0, 0.0, 0.0, 50.0));
    m_motors.insert(QStringLiteral("DetectorShutter"), SimRamanContinuous(0.0, 1.0, 0.0, 0.0, 50.0));
    m_motors.insert(QStringLiteral("WhiteLamp"), SimRamanContinuous(0.0, 100.0, 0.0, 0.0, 50.0));
    m_motors.insert(QStringLiteral("VSource"), SimRamanContinuous(0.0, 1.0, 1.0, 0.0, 150.0));
}

SimRamanControl::~SimRamanControl() = default;

qint64 SimRamanControl::Now() const { return m_nowMs(); }

// The call is recorded before any check, so failing calls also appear in Calls. An injected
// failure is keyed by the text before '(' (for example "Move"). It is consumed by this one call
// and is checked before absence.
void SimRamanControl::Enter(const QString& call) {
    Sim::Journal(m_calls, call);
    if (OnCall) OnCall(call);
    const QString name = call.section(QLatin1Char('('), 0, 0);
    if (m_failNext.remove(name)) throw RamanControlError(kSimRamanErrInjected, name + QStringLiteral(": injected failure"));
    if (!m_present) throw RamanControlError(kSimRamanErrAbsent, QStringLiteral("The Raman instrument does not answer"));
}

// Interface calls use Find, which throws on an unknown name. Test helpers use Motor, which returns
// null instead.
SimRamanMotor& SimRamanControl::Find(const QString& motor) {
    auto it = m_motors.find(motor);
    if (it == m_motors.end()) throw RamanControlError(kSimRamanErrUnknownMotor, QStringLiteral("Unknown motor: ") + motor);
    return *it;
}

SimRamanMotor* SimRamanControl::Motor(const QString& name) {
    auto it = m_motors.find(name);
    return it == m_motors.end() ? nullptr : &*it;
}

void SimRamanControl::SetStuck(const QString& motor, bool stuck) {
    if (SimRamanMotor* m = Motor(motor)) m->Stuck = stuck;
}

// A value is truncated and then clamped, so Place("Slit", 9) gives index 3 (500 um). The motor's
// busy time is left unchanged.
void SimRamanControl::Place(const QString& motor, double indexOrValue) {
    SimRamanMotor* m = Motor(motor);
    if (!m) return;
    if (m->Indexed()) {
        m->Index = std::clamp(static_cast<qint32>(indexOrValue), 0, static_cast<qint32>(m->Values.size()) - 1);
        m->Value = m->Values[m->Index];
    } else {
        m->Value = indexOrValue;
    }
}

// The QPointer turns null once the view is destroyed, so this gives false instead of touching a
// deleted widget.
bool SimRamanControl::ViewVisible() const { return m_view && m_view->isVisible(); }

const SimRamanSpectrum* SimRamanControl::Spectrum(qint32 id) const {
    auto it = m_spectra.find(id);
    return it == m_spectra.end() ? nullptr : &*it;
}

// Sensor 0 starts at 20 degrees and approaches -70 with a 1.5-minute time constant; after 3
// minutes it reads about -57.8. Any other sensor swings by 0.4 around 24.
double SimRamanControl::Temperature(qint32 sensor) const {
    const double minutes = static_cast<double>(Now() - m_startMs) / 60000.0;
    if (sensor == 0) return -70.0 + 90.0 * std::exp(-minutes / 1.5);   // the detector cools down
    return 24.0 + 0.4 * std::sin(minutes / 3.0);                       // the room
}

QVariant SimRamanControl::Read(const QString& motor, qint32 item) {
    Enter(QStringLiteral("Read(%1,%2)").arg(motor).arg(item));
    // Temperature names never reach the motor table. "SystTemp0" and "SystTemp1" pass, "SystTemp2"
    // throws, and readings are rounded to one decimal.
    if (motor.startsWith(QLatin1String("SystTemp"))) {
        bool ok = false;
        const qint32 sensor = motor.mid(8).toInt(&ok);
        if (!ok || sensor < 0 || sensor > 1) throw RamanControlError(kSimRamanErrUnknownMotor, QStringLiteral("Unknown motor: ") + motor);
        return std::round(Temperature(sensor) * 10.0) / 10.0;
    }
    const SimRamanMotor& m = Find(motor);
    switch (item) {
    case ItemValue: return m.Value;
    case ItemGratingIndex: return motor == QLatin1String("Grating") ? m.Index : 0;
    case ItemPositionIndex: return m.Index;
    case ItemPositionCount: return static_cast<qint32>(m.Values.size());
    default: break;
    }
    // Name items are tested before value items because both ranges are open upwards. On Slit, item
    // 21 gives "100 um" and item 12 gives 200. Indexes past the positions give an empty name or 0,
    // and items 4 to 9 or below 0 throw.
    if (item >= ItemPositionName) return m.Names.value(item - ItemPositionName);
    if (item >= ItemPositionValue) return m.Values.value(item - ItemPositionValue);
    throw RamanControlError(kSimRamanErrRange, QStringLiteral("Unknown item %1 of %2").arg(item).arg(motor));
}

qint32 SimRamanControl::Move(const QString& motor, double value, const QString& unit, qint32 mode) {
    Enter(QStringLiteral("Move(%1,%2,%3,%4)").arg(motor, SimRamanNumber(value), unit).arg(mode));
    SimRamanMotor& m = Find(motor);
    double travel = 0.0;
    // Travel counts positions for an indexed motor and units from home for a continuous one. It
    // sets only the busy time, since the position is reached at once.
    if (mode == MoveInitialise) {
        travel = m.Indexed() ? static_cast<double>(m.Index) : std::abs(m.Value - m.Home);
        if (m.Indexed()) {
            m.Index = 0;
            m.Value = m.Values[0];
        } else {
            m.Value = m.Home;
        }
    } else if (m.Indexed()) {
        qint32 to = -1;
        if (mode == MoveToIndex) {
            // The value is rounded to the nearest index before the range check, so 1.6 selects
            // index 2.
            to = static_cast<qint32>(std::lround(value));
            if (to < 0 || to >= m.Values.size())
                throw RamanControlError(kSimRamanErrRange, QStringLiteral("%1: no position %2").arg(motor, SimRamanNumber(value)));
        } else {
            // The position nearest the value (mode 0) or the motor step (mode 1).
            const QVector<double>& by = mode == MoveToStep ? m.Steps : m.Values;
            double best = 0.0;
            for (qint32 i = 0; i < by.size(); ++i) {
                const double d = std::abs(by[i] - value);
                // A strict comparison keeps the lower index on a tie. For Filter, value 30 picks
                // 25 (index 2).
                if (to < 0 || d < best) {
                    to = i;
                    best = d;
                }
            }
        }
        travel = std::abs(to - m.Index);
        m.Index = to;
        m.Value = m.Values[to];
    } else {
        // On a continuous motor every mode other than initialise is a move to the value. The unit
        // text is only recorded.
        if (value < m.Min || value > m.Max)
            throw RamanControlError(kSimRamanErrRange, QStringLiteral("%1: %2 is outside %3 to %4")
                                                           .arg(motor, SimRamanNumber(value), SimRamanNumber(m.Min), SimRamanNumber(m.Max)));
        travel = std::abs(value - m.Value);
        m.Value = value;
    }
    // For example, Spectro moving from 550 to 520 nm is busy for 100 + 30 * 1 = 130 ms, and Slit
    // moving from index 1 to 3 for 200 + 2 * 150 = 500 ms, both at scale 1.
    m.BusyUntilMs = Now() + static_cast<qint64>((m.BaseMs + travel * m.MsPerUnit) * m_moveScale);
    m_commands.insert(++m_lastCommand, motor);
    return m_lastCommand;
}

// A motor name takes precedence, and an unknown name throws. An empty name with a known command
// checks only that command's motor; command 0 checks every motor. An empty name with any other
// number checks nothing and answers 0.
qint32 SimRamanControl::IsBusy(const QString& motor, qint32 command) {
    Enter(QStringLiteral("IsBusy(%1,%2)").arg(motor).arg(command));
    QStringList motors;
    if (!motor.isEmpty()) {
        Find(motor);
        motors << motor;
    } else if (m_commands.contains(command)) {
        motors << m_commands.value(command);
    } else if (command == 0) {
        motors = m_motors.keys();
    }
    const qint64 now = Now();
    for (const QString& name : motors) {
        const SimRamanMotor& m = m_motors[name];
        // A stuck motor answers 1 whatever the time.
        if (m.Stuck || now < m.BusyUntilMs) return 1;
    }
    return 0;
}

// Mode and the two options are only recorded. An accumulation count below 1 counts as 1, so 2 s
// with 3 accumulations ends 6000 + 100 ms later. Resetting m_readyId makes SpectrumReady answer 0
// until the new spectrum exists.
void SimRamanControl::Acquire(qint32 mode, double seconds, qint32 accumulations, qint32 option1, qint32 option2) {
    Enter(QStringLiteral("Acquire(%1,%2,%3,%4,%5)").arg(mode).arg(SimRamanNumber(seconds)).arg(accumulations).arg(option1).arg(option2));
    if (seconds < 0.0 || seconds > 3600.0)
        throw RamanControlError(kSimRamanErrRange, QStringLiteral("Accumulation time %1 s is outside 0 to 3600 s").arg(seconds));
    m_acquiring = true;
    m_readyId = 0;
    m_acquireSeconds = seconds * std::max(1, accumulations);
    m_acquireEndMs = Now() + static_cast<qint64>(m_acquireSeconds * 1000.0) + ReadoutMs;
    m_motors[QStringLiteral("DetectorShutter")].Value = 1.0;
}

qint32 SimRamanControl::SpectrumReady() {
    Enter(QStringLiteral("SpectrumReady()"));
    // The spectrum is made on the first poll after the end time, not at the end time itself. A
    // silent detector keeps the acquisition pending for ever, and later polls keep returning the
    // same id until the next Acquire.
    if (m_acquiring && !m_detectorSilent && Now() >= m_acquireEndMs) {
        m_acquiring = false;
        m_readyId = m_nextId++;
        m_spectra.insert(m_readyId, MakeSpectrum(m_acquireSeconds));
        // Only the entry eight ids older is dropped, from this store alone.
        m_spectra.remove(m_readyId - 8);
        m_motors[QStringLiteral("DetectorShutter")].Value = 0.0;
    }
    return m_readyId;
}

void SimRamanControl::Display(qint32 id, qint32 kind, QVariant& extra) {
    Enter(QStringLiteral("Display(%1,%2)").arg(id).arg(kind));
    // Any kind other than 6 is taken as a spectrum. The shown id and kind change only after the
    // data is found, and they are kept even when no view exists.
    extra = QVariant();
    if (kind == DisplayPicture) {
        if (!m_pictures.contains(id)) throw RamanControlError(kSimRamanErrNoData, QStringLiteral("No picture %1").arg(id));
        if (m_view) m_view->ShowPicture(m_pictures.value(id));
    } else {
        const SimRamanSpectrum* s = Spectrum(id);
        if (!s) throw RamanControlError(kSimRamanErrNoData, QStringLiteral("No spectrum %1").arg(id));
        if (m_view) m_view->ShowSpectrum(s->Nm, s->Counts, s->Seconds);
    }
    m_shownId = id;
    m_shownKind = kind;
}

qint32 SimRamanControl::Video(qint32 action) {
    Enter(QStringLiteral("Video(%1)").arg(action));
    switch (action) {
    case VideoStart:
        m_videoOn = true;
        // Backdating by one frame period lets the first NextPicture after a start return a picture
        // at once.
        m_lastFrameMs = Now() - FrameMs;
        return 0;
    case VideoStop:
        m_videoOn = false;
        return 0;
    case VideoNextPicture: {
        if (!m_videoOn || m_cameraSilent) return 0;
        const qint64 now = Now();
        // Frames are not queued: a caller polling every 100 ms gets one picture per poll, not two
        // or three.
        if (now - m_lastFrameMs < FrameMs) return 0;
        m_lastFrameMs = now;
        const qint32 id = m_nextId++;
        m_pictures.insert(id, MakePicture());
        m_pictures.remove(id - 8);
        return id;
    }
    default:
        throw RamanControlError(kSimRamanErrRange, QStringLiteral("Unknown video action %1").arg(action));
    }
}

// Text and mode are only recorded. Continuous motors other than Spectro keep their values but turn
// busy too. The command is mapped to Spectro, and every motor shares the same end time.
void SimRamanControl::LoadConfiguration(const QString& text, qint32 mode) {
    Enter(QStringLiteral("LoadConfiguration(%1,%2)").arg(text).arg(mode));
    // The stored configuration: the spectrograph at 550 nm on the fine grating, slit and
    // pinhole at their second size, every changer at its first position.
    const qint64 until = Now() + static_cast<qint64>(1000 * m_moveScale);
    for (auto it = m_motors.begin(); it != m_motors.end(); ++it) {
        SimRamanMotor& m = *it;
        if (m.Indexed()) {
            const bool second = it.key() == QLatin1String("Slit") || it.key() == QLatin1String("Hole") ||
                                it.key() == QLatin1String("Grating");
            m.Index = second ? 1 : 0;
            m.Value = m.Values[m.Index];
        } else if (it.key() == QLatin1String("Spectro")) {
            m.Value = SpectroHomeNm;
        }
        m.BusyUntilMs = until;
    }
    m_commands.insert(++m_lastCommand, QStringLiteral("Spectro"));
}

// The view gets the given parent. A later call replaces m_view, so only the newest view receives
// displays.
QWidget* SimRamanControl::CreateView(QWidget* parent) {
    auto* view = new SimRamanView(parent);
    m_view = view;
    return view;
}

// Reads the motors at the moment the spectrum is made, not at Acquire. The fine grating (1800
// g/mm) covers 40 nm, so centre 550 gives 530 to 570 nm over 1024 points. D1 gives transmission
// 0.1, and slit 50 gives a rate of 2000 counts/s.
SimRamanSpectrum SimRamanControl::MakeSpectrum(double seconds) {
    SimRamanSpectrum s;
    s.Seconds = seconds;
    const SimRamanMotor& grating = m_motors[QStringLiteral("Grating")];
    const double centre = m_motors[QStringLiteral("Spectro")].Value;
    const double span = grating.Value >= 1200.0 ? 40.0 : 120.0;   // nm across the detector
    const double laser = m_motors[QStringLiteral("Laser")].Value;
    const double transmission = m_motors[QStringLiteral("Filter")].Value / 100.0;
    const double slit = m_motors[QStringLiteral("Slit")].Value;
    const double rate = 4000.0 * transmission * std::min(1.0, slit / 100.0);   // counts/s at the top line
    // The line broadening from the grating and slit, with the slit floored at 25 um: 1800 g/mm
    // with slit 100 gives 3/cm.
    const double resolution = (grating.Value >= 1200.0 ? 3.0 : 9.0) * std::sqrt(std::max(slit, 25.0) / 100.0);
    constexpr int kPoints = 1024;
    std::normal_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < kPoints; ++i) {
        // Near zero order the detector's range starts at 0 nm.
        const double nm = std::max(0.0, centre - span / 2) + span * i / (kPoints - 1);
        double signal = 0.0;
        // Signal exists only above the laser wavelength. With the laser at 532 nm, 547.2 nm is a
        // shift of about 522/cm, at the 520.7 line.
        if (nm > laser) {
            const double shift = 1e7 / laser - 1e7 / nm;   // Raman shift in 1/cm
            signal += 0.08 * std::exp(-shift / 2500.0) * (1.0 - std::exp(-shift / 300.0));   // fluorescence
            for (const SimRamanLine& line : kSimRamanLines) {
                // The line's own width is combined with the resolution: 6 and 3 give about 6.7/cm
                // for the Lorentzian.
                const double w = std::hypot(line.Width, resolution);
                const double d = (shift - line.Shift) / w;
                signal += line.Height / (1.0 + d * d);
            }
        }
        const double mean = 20.0 * seconds + rate * seconds * signal;   // dark counts + the sample
        s.Nm << nm;
        // The noise has a standard deviation of sqrt(mean + 4) and results are floored at 0; a 1 s
        // mean of 4020 gets about 63.4. Pictures draw from the same generator, so the spectra of a
        // seed also depend on how many pictures came before.
        s.Counts << std::max(0.0, mean + std::sqrt(mean + 4.0) * unit(m_random));
    }
    return s;
}

QImage SimRamanControl::MakePicture() {
    constexpr int kW = 320, kH = 240;
    QImage img(kW, kH, QImage::Format_RGB32);
    // VSource at 0.5 or above is the top camera, with a light blue-tinted field; otherwise the
    // internal camera shows a third of that grey. Lamp 0 to 100 maps the base level from 30 to
    // 200.
    const bool top = m_motors[QStringLiteral("VSource")].Value >= 0.5;
    const double lamp = m_motors[QStringLiteral("WhiteLamp")].Value / 100.0;
    const int base = static_cast<int>(30 + 170 * lamp);
    img.fill(top ? QColor(base, base, std::min(255, base + 20)) : QColor(base / 3, base / 3, base / 3));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    const double t = static_cast<double>(Now() - m_startMs) / 1000.0;
    if (top) {
        // Cells of the sample, drifting slowly across the field.
        std::mt19937 layout(7);
        std::uniform_real_distribution<double> where(0.0, 1.0);
        for (int i = 0; i < 14; ++i) {
            const double x = std::fmod(where(layout) * kW + 3.0 * t, static_cast<double>(kW));
            const double y = where(layout) * kH;
            const double r = 10 + 18 * where(layout);
            QRadialGradient g(QPointF(x, y), r);
            g.setColorAt(0.0, QColor(90, 120, 60, 200));
            g.setColorAt(0.8, QColor(60, 90, 40, 140));
            g.setColorAt(1.0, QColor(0, 0, 0, 0));
            p.setBrush(g);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(x, y), r, r);
        }
    }
    // The laser spot at the centre, when the laser shutter is open.
    if (m_motors[QStringLiteral("LaserShutter")].Value >= 0.5) {
        // The spot wanders by up to 1 px per picture. Its radius is 9 px on the top camera and 30
        // px on the internal one.
        const QPointF c(kW / 2 + jitter(m_random), kH / 2 + jitter(m_random));
        QRadialGradient g(c, top ? 9 : 30);
        g.setColorAt(0.0, QColor(255, 255, 230));
        g.setColorAt(0.3, QColor(120, 255, 90, 220));
        g.setColorAt(1.0, QColor(0, 0, 0, 0));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, top ? 9.0 : 30.0, top ? 9.0 : 30.0);
    }
    // Camera noise.
    std::uniform_int_distribution<int> px(0, kW * kH - 1);
    for (int i = 0; i < 600; ++i) {
        const int k = px(m_random);
        // Noise pixels are reddish, with red raised by 30 and capped at 255.
        img.setPixel(k % kW, k / kW, qRgb(base + 30 > 255 ? 255 : base + 30, base, base));
    }
    p.setPen(Qt::white);
    p.drawText(6, kH - 8, top ? QStringLiteral("Top camera") : QStringLiteral("Internal camera"));
    return img;
}
