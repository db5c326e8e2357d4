// The spectrometer optics' positions and optics: the monochromators' Initialize handlers and
// their waits, positions, gratings, slits, mirrors and shutters; the polarisers; the filter
// wheels.
#include "CQV.h"
#include "AppError.h"
#include "CRQConfig.h"
#include "IDevices.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "QuorvaneLibrary.h"
#include "Vb.h"
#include <QVariant>

using namespace Quorvane;

namespace {

using MDebug::Log;
// Floating values are formatted through Vb::CStr, and integers through QString::number.
QString Num(double v) { return Vb::CStr(v); }
QString Num(float v) { return Vb::CStr(v); }
QString Num(qint32 v) { return QString::number(v); }
// Device functions 1-3 are the monochromators and 4-6 the polarisers; filter wheels share 1-3 with
// the monochromator they serve.
bool IsMono(qint32 df) { return df >= 1 && df <= 3; }
bool IsMopol(qint32 df) { return df >= 4 && df <= 6; }

// Each table is indexed by df - 1 (monochromators) or df - 4 (polarisers). The handler prefixes
// also build the ShowError text after trimming.
const char* const kMonoHandler[3] = {"CQV.QVExMono_Initialize: ", "CQV.QVEm1Mono_Initialize: ", "CQV.QVEm2Mono_Initialize: "};
const char* const kMopolHandler[3] = {"CQV.QVExMopol_Initialize: ", "CQV.QVEm1Mopol_Initialize: ", "CQV.QVEm2Mopol_Initialize: "};
const char* const kMopolShort[3] = {"ex", "em1", "em2"};

// A stored number; 0 when missing or not a number.
double StoredNumber(const QString& section, const QString& key) {
    // A missing key gives the default 0. A text Vb::CDbl cannot convert throws AppError, which is
    // caught here and also gives 0.
    const QString text = MGlobals::GetSetting(QStringLiteral("Kestrova"), section, key, 0);
    try {
        return Vb::CDbl(text);
    } catch (const AppError&) {
        return 0.0;
    }
}

} // namespace

// ---- Helpers

Monochromator* CQV::Mono(qint32 df) const { return IsMono(df) ? m_mono[size_t(df - 1)].get() : nullptr; }
// Polariser slots are indexed from df 4, so df 5 reads m_mopol[1]. Any df outside 4-6 gives null.
Polariser* CQV::Mopol(qint32 df) const { return IsMopol(df) ? m_mopol[size_t(df - 4)].get() : nullptr; }
FilterWheel* CQV::FW(qint32 df) const { return IsMono(df) ? m_fw[size_t(df - 1)].get() : nullptr; }

// Both an out-of-range df and an empty slot end in AppError ErrComponent naming the calling
// member, so callers need no separate null test.
Monochromator& CQV::NeedMono(qint32 df, const char* member) const {
    Monochromator* m = Mono(df);
    if (!m)
        throw AppError(ErrComponent, QStringLiteral("CQV"),
                       QLatin1String(member) + QStringLiteral(": no monochromator for device function ") + QString::number(df));
    return *m;
}

FilterWheel& CQV::NeedFW(qint32 df, const char* member) const {
    FilterWheel* w = FW(df);
    if (!w)
        throw AppError(ErrComponent, QStringLiteral("CQV"),
                       QLatin1String(member) + QStringLiteral(": no filter wheel for device function ") + QString::number(df));
    return *w;
}

// SetPos, MinPos and MaxPos rely on these stored limits, which is why each grating change calls
// this again.
void CQV::ReadWavelengthRange(qint32 df) {
    const RangeAnswer r = NeedMono(df, "CQV.WavelengthRange").Range(RangeWavelength, 0);
    m_monoState[size_t(df - 1)].WavelengthMin = r.Minimum;
    m_monoState[size_t(df - 1)].WavelengthMax = r.Maximum;
}

// ---- Waits

void CQV::WaitForMonoReady(Monochromator& mono) {
    // Busy must turn false first; the ready wait is skipped in debug mode or when TessilonReady is
    // set. Each wait has the full MoveMs, so one call can last up to 120000 ms with the default
    // limits.
    Wait([&mono] { return !mono.IsBusy(); }, m_limits.MoveMs, mono.Name() + QStringLiteral(" busy"));
    if (m_inDebugMode) return;
    if (MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("TessilonReady"), false)) {
        Log(QStringLiteral("CQV.WaitForMonoReady: TessilonReady= True"));
        return;
    }
    Wait([&mono] { return mono.IsReady(); }, m_limits.MoveMs, mono.Name() + QStringLiteral(" ready"));
}

// Same as the monochromator wait, without the TessilonReady escape.
void CQV::WaitForMopolReady(Polariser& mopol) {
    Wait([&mopol] { return !mopol.IsBusy(); }, m_limits.MoveMs, mopol.Name() + QStringLiteral(" busy"));
    if (m_inDebugMode) return;
    Wait([&mopol] { return mopol.IsReady(); }, m_limits.MoveMs, mopol.Name() + QStringLiteral(" ready"));
}

// Filter wheels are only waited on for busy; there is no ready test.
void CQV::WaitForFilterWheel(FilterWheel& wheel) {
    Wait([&wheel] { return !wheel.IsBusy(); }, m_limits.MoveMs, wheel.Name() + QStringLiteral(" busy"));
}

// ---- Initialize handlers

void CQV::MonoInitialize(qint32 df) {
    // Df must be 1-3 and its slot must already hold a component, because m_mono[i] is dereferenced
    // without a test.
    const size_t i = size_t(df - 1);
    const QString prefix = QLatin1String(kMonoHandler[i]);
    const auto log = [&prefix](const QString& text, int level = MDebug::Information) { Log(prefix + text, level); };
    try {
        Monochromator& m = *m_mono[i];
        MonoState& s = m_monoState[i];
        log(QStringLiteral("..."));
        const auto acc = [&m](int code) { return m.AccessoryInstalled(code); };
        const auto range = [&] {
            ReadWavelengthRange(df);
            log(QStringLiteral("wavelength range is ") + Num(s.WavelengthMin) + QStringLiteral(" to ") + Num(s.WavelengthMax));
            log(QStringLiteral("current wavelength is ") + Num(m.CurrentWavelength()));
        };
        // The range is read at this point for df 2 and 3, and for df 1 only after slits and
        // shutter. Either way it is read before the stored wavelength is checked against it. The
        // progress log lines are written only for df 2 and 3.
        if (df != 1) range();

        // Entrance and exit slits: the mirror, when there is one, says which of the two is in use.
        const auto slitAt = [&](int location, int front, int side, const QString& word, const QString& lower) {
            qint32& entry = s.SlitLocation[size_t(location)];
            if (df != 1) log(QStringLiteral("looking for ") + lower + QStringLiteral(" slits..."));
            if (HasMirror(df, location)) {
                const int mirror = m.MirrorPosition(location);
                if (acc(front) && mirror == 2) {
                    entry = front;
                    log(word + QStringLiteral(" front slits are installed and mirror position is Front"));
                    return;
                }
                if (acc(side) && mirror == 3) {
                    entry = side;
                    log(word + QStringLiteral(" side slits are installed and mirror position is Side"));
                    return;
                }
                log(QStringLiteral("no ") + lower + QStringLiteral(" slits installed, but mirror is installed"), MDebug::Warning);
            }
            if (acc(front)) entry = front;
            else if (acc(side)) entry = side;
            else log(QStringLiteral("no ") + lower + QStringLiteral(" slits installed"), MDebug::Warning);
        };
        slitAt(LocationEntrance, 0, 1, QStringLiteral("Entrance"), QStringLiteral("entrance"));
        slitAt(LocationExit, 2, 3, QStringLiteral("Exit"), QStringLiteral("exit"));
        s.HasSlits = false;
        // Slits count as present when any accessory code from 0 to 5 is installed.
        for (int code = 0; code <= 5; ++code) s.HasSlits = s.HasSlits || acc(code);
        // -1 marks no intermediate slit. When both 4 and 5 are installed, 5 is used.
        s.SlitLocation[2] = -1;
        if (acc(4)) s.SlitLocation[2] = 4;
        if (acc(5)) s.SlitLocation[2] = 5;
        if (s.SlitLocation[2] == -1) log(QStringLiteral("no intermediate slits installed"));

        if (df != 1) log(QStringLiteral("setting slits to bandpass"));
        m.SetUnit(2, 6);

        if (df != 1) log(QStringLiteral("getting entrance slit limits"));
        // The limits kept are the entrance slit's; exit and intermediate are only compared with
        // them. Without an intermediate slit the entrance range stands in for it, so the test
        // reduces to entrance against exit. A mismatch only logs a warning.
        const RangeAnswer entrance = m.Range(RangeSlit, 0, s.SlitLocation[0]);
        s.SlitMin = entrance.Minimum;
        s.SlitMax = entrance.Maximum;
        const RangeAnswer exit = m.Range(RangeSlit, 0, s.SlitLocation[1]);
        const RangeAnswer mid = s.SlitLocation[2] != -1 ? m.Range(RangeSlit, 0, s.SlitLocation[2]) : entrance;
        if (entrance.Minimum != mid.Minimum || mid.Minimum != exit.Minimum || entrance.Maximum != mid.Maximum ||
            mid.Maximum != exit.Maximum) {
            log(QStringLiteral("the entrance and exit slit limits do not match! (entrance|intermediate|exit) = (") +
                    Num(entrance.Minimum) + QLatin1Char(',') + Num(mid.Minimum) + QLatin1Char(',') + Num(exit.Minimum) +
                    QLatin1Char('|') + Num(entrance.Maximum) + QLatin1Char(',') + Num(mid.Maximum) + QLatin1Char(',') +
                    Num(exit.Maximum) + QLatin1Char(')'),
                MDebug::Warning);
        } else {
            log(QStringLiteral("slit limits match (") + Num(entrance.Minimum) + QLatin1Char(',') + Num(entrance.Maximum) +
                QLatin1Char(')'));
        }

        // The slit width of the last run; one outside the limits (0 before any width was
        // stored, on slits that do not close) is left alone rather than refused by the library.
        const double width = StoredNumber(ConfigSection(), QStringLiteral("QVSlitPos%1").arg(df));
        if (width < s.SlitMin || width > s.SlitMax) {
            log(QStringLiteral("stored slit width ") + Num(width) + QStringLiteral(" is outside the slit limits, not restored"),
                MDebug::Warning);
        } else {
            // Each slit slot except -1 gets the width, with a wait before each command and one
            // after the last.
            for (qint32 location : s.SlitLocation) {
                if (location == -1) continue;
                WaitForMonoReady(m);
                m.SetSlitWidth(width, location);
            }
            WaitForMonoReady(m);
        }

        // Accessory 10 or 11 counts as a shutter.
        s.HasShutter = acc(10) || acc(11);
        log(s.HasShutter ? QStringLiteral("shutter is installed") : QStringLiteral("no shutter installed"));

        if (df == 1) range();

        // The wavelength of the last run. A stored value outside the range (0 before any move
        // was stored) is not sent: the library would refuse it and the start would fail.
        const double stored = StoredNumber(ConfigSection(), QStringLiteral("QVDevicePos%1").arg(df));
        if (stored < s.WavelengthMin || stored > s.WavelengthMax) {
            log(QStringLiteral("stored wavelength ") + Num(stored) + QStringLiteral("nm is outside the range, not restored"),
                MDebug::Warning);
        } else {
            WaitForMonoReady(m);
            m.MoveToWavelength(stored);
            WaitForMonoReady(m);
            const double back = m.CurrentWavelength();
            // The read-back is compared exactly. A stored 500 read back as 500.02 only logs
            // warnings, and the start still counts as done.
            if (back == stored) {
                log(QStringLiteral("wavelength restore OK"));
            } else {
                log(QStringLiteral("the read-back of the restored position is incorrect"), MDebug::Warning);
                log(QStringLiteral("the read-back value is ") + Num(back) + QStringLiteral("nm"), MDebug::Warning);
            }
        }
        // Set only when every step above has completed. Any caught error leaves it false and sets
        // m_initFailed, which start-up checks while waiting.
        m_monoInit[i] = true;
    } catch (const AppError& e) {
        m_initFailed = true;
        Log(prefix + ErrorText(e.Number, e.Description), MDebug::Critical);
        // Example: the prefix "CQV.QVExMono_Initialize: " loses "CQV." and the trailing ": ",
        // giving "CQV.Sub.QVExMono_Initialize: " before the error text.
        ShowError(QStringLiteral("CQV.Sub.") + prefix.mid(4).chopped(2) + QStringLiteral(": ") + ErrorText(e.Number, e.Description));
    } catch (const QuorvaneError& e) {
        m_initFailed = true;
        Log(prefix + ErrorText(ErrComponent, e.Text()), MDebug::Critical);
        ShowError(QStringLiteral("CQV.Sub.") + prefix.mid(4).chopped(2) + QStringLiteral(": ") + ErrorText(ErrComponent, e.Text()));
    }
}

void CQV::MopolInitialize(qint32 df) {
    const size_t i = size_t(df - 4);
    const QString prefix = QLatin1String(kMopolHandler[i]);
    try {
        Polariser& p = *m_mopol[i];
        // With QVDoNotInit<df> set, the hardware is not touched and the polariser counts as out of
        // the beam.
        if (MGlobals::GetSettingBool(RegistryBase(), QStringLiteral("QVDoNotInit%1").arg(df), false)) {
            Log(prefix + QStringLiteral("Mopol present but not init'ing"));
            m_mopolIn[i] = false;
        } else {
            const bool out = p.IsOut();
            Log(prefix + QStringLiteral("Mopol is in=") + Vb::CStr(!out));
            if (out) {
                m_mopolIn[i] = false;
                Log(prefix + QStringLiteral("Mopol is out"));
            } else {
                // A polariser found in the beam is sent to its own current index position. Only
                // busy is waited on here, not ready.
                const int position = p.IndexPosition();
                p.SetIndexPosition(position);
                Wait([&p] { return !p.IsBusy(); }, m_limits.MoveMs, p.Name() + QStringLiteral(" busy"));
                Log(prefix + QStringLiteral("Mopol set to position = ") + QString::number(position));
                m_mopolIn[i] = true;
            }
        }
        m_mopolInit[i] = true;
    } catch (const std::exception& e) {
        m_initFailed = true;
        const AppError* app = dynamic_cast<const AppError*>(&e);
        const QString text = ErrorText(app ? app->Number : ErrComponent, app ? app->Description : QString::fromLocal8Bit(e.what()));
        Log(prefix + text, MDebug::Critical);
        ShowError(QStringLiteral("CQV.Sub.") + prefix.mid(4).chopped(2) + QStringLiteral(": ") + text);
    }
}

void CQV::FWInitialize(qint32 df) {
    // Df 1 logs "Ex", df 2 "Em1" and df 3 "Em2".
    Log(QStringLiteral("CQV.QV%1FW_Initialize: ...").arg(df == 1 ? QStringLiteral("Ex") : QStringLiteral("Em%1").arg(df - 1)));
    // HasFW is set only by this event, so the filter-wheel members call Fatal for a wheel that has
    // not reported its initialisation.
    m_monoState[size_t(df - 1)].HasFW = true;
    m_fwInit[size_t(df - 1)] = true;
}

// ---- Positions

float CQV::Pos(qint32 df) {
    try {
        // The wavelength is rounded to one decimal through text: 532.46 becomes "532.5" and then
        // 532.5.
        if (IsMono(df)) return QString::number(NeedMono(df, "CQV.[Get].Pos").CurrentWavelength(), 'f', 1).toFloat();
        if (IsMopol(df)) {
            const size_t i = size_t(df - 4);
            // A polariser out of the beam is not read, and 0 is returned.
            if (!m_mopolIn[i]) {
                Log(QStringLiteral("CQV.Pos: request for a Pos for an QV mopol (") + QLatin1String(kMopolShort[i]) +
                        QStringLiteral(") that is out of the beam path"),
                    MDebug::Warning);
                return 0.0f;
            }
            Polariser* p = Mopol(df);
            if (!p) throw AppError(ErrComponent, QStringLiteral("CQV"), QStringLiteral("no polariser"));
            return static_cast<float>(p->IndexPosition());
        }
        Log(QStringLiteral("CQV.[Get].Pos: Case Else, DF = ") + Num(df), MDebug::Warning);
    } catch (const AppError& e) {
        const QString text = QStringLiteral("CQV.[Get].Pos: ") + ErrorText(e.Number, e.Description);
        Log(text, MDebug::Critical);
        ShowError(text);
    } catch (const QuorvaneError& e) {
        const QString text = QStringLiteral("CQV.[Get].Pos: ") + ErrorText(ErrComponent, e.Text());
        Log(text, MDebug::Critical);
        ShowError(text);
    }
    // 0 covers an unknown df, an out-of-beam polariser and any caught error alike.
    return 0.0f;
}

void CQV::SetPos(qint32 df, float pos) {
    Log(QStringLiteral("CQV.Pos: ..."));
    try {
        bool done = false;
        if (IsMono(df)) {
            Monochromator& m = NeedMono(df, "CQV.[Let].Pos");
            const MonoState& s = m_monoState[size_t(df - 1)];
            // Compared as Singles, both ends included.
            if (pos >= static_cast<float>(s.WavelengthMin) && pos <= static_cast<float>(s.WavelengthMax)) {
                // While calibrating, the monochromator is told that it already stands at pos
                // rather than being moved.
                if (m_calibrating) {
                    WaitForMonoReady(m);
                    static const char* const names[3] = {"exmono", "em1mono", "em2mono"};
                    Log(QStringLiteral("CQV.Pos: calibrating ") + QLatin1String(names[df - 1]) + QStringLiteral(", current = ") +
                        Num(m.CurrentWavelength()) + QStringLiteral(", new = ") + Num(pos));
                    WaitForMonoReady(m);
                    m.CalibrateWavelength(pos);
                    WaitForMonoReady(m);
                    Log(QStringLiteral("CQV.Pos: calibrate OK"));
                } else {
                    Log(QStringLiteral("CQV.Pos: moving to ") + Num(pos));
                    WaitForMonoReady(m);
                    m.MoveToWavelength(pos);
                    WaitForMonoReady(m);
                    Log(QStringLiteral("CQV.Pos: move OK"));
                }
                done = true;
            } else if (df == 1) {
                Log(QStringLiteral("CQV.Pos: rNewPos (") + Num(pos) + QStringLiteral(") is out of range!"), MDebug::Warning);
            }
        } else if (IsMopol(df)) {
            // A polariser angle outside 0 to 360 is dropped without a log line. An accepted angle
            // goes through Vb::CInt to a whole index position, and the polariser then counts as in
            // the beam.
            if (pos >= 0.0f && pos <= 360.0f) {
                Polariser* p = Mopol(df);
                if (!p) throw AppError(ErrComponent, QStringLiteral("CQV"), QStringLiteral("no polariser"));
                WaitForMopolReady(*p);
                p->SetIndexPosition(Vb::CInt(static_cast<double>(pos)));
                WaitForMopolReady(*p);
                m_mopolIn[size_t(df - 4)] = true;
                done = true;
            }
        } else {
            Log(QStringLiteral("CQV.[Let].Pos: Case Else, DF = ") + Num(df), MDebug::Warning);
        }
        // Only a position the device reached is kept for the next start.
        if (done) {
            // Where the device stands: the instrument's record when the program moves it, the
            // user's change when the user does.
            const MGlobals::StateSettingWrite position;
            SaveConfigValue(QStringLiteral("QVDevicePos%1").arg(df), Vb::CStr(pos));
        }
        Log(QStringLiteral("CQV.Pos: OK"));
    } catch (const AppError& e) {
        const QString text = QStringLiteral("CQV.[Let].Pos: ") + ErrorText(e.Number, e.Description);
        Log(text, MDebug::Critical);
        ShowError(text);
    } catch (const QuorvaneError& e) {
        const QString text = QStringLiteral("CQV.[Let].Pos: ") + ErrorText(ErrComponent, e.Text());
        Log(text, MDebug::Critical);
        ShowError(text);
    }
}

float CQV::MinPos(qint32 df) {
    // The monochromator's limits pass through Vb::CInt to whole numbers; polarisers always report
    // 0 to 360.
    if (IsMono(df)) return static_cast<float>(Vb::CInt(m_monoState[size_t(df - 1)].WavelengthMin));
    if (IsMopol(df)) return 0.0f;
    Log(QStringLiteral("CQV.MinPos: Case Else, DF = ") + Num(df), MDebug::Warning);
    return 0.0f;
}

float CQV::MaxPos(qint32 df) {
    if (IsMono(df)) return static_cast<float>(Vb::CInt(m_monoState[size_t(df - 1)].WavelengthMax));
    if (IsMopol(df)) return 360.0f;
    Log(QStringLiteral("CQV.MaxPos: Case Else, DF = ") + Num(df), MDebug::Warning);
    return 0.0f;
}

QString CQV::Name(qint32 df) {
    try {
        Device* d = IsMono(df) ? static_cast<Device*>(Mono(df)) : IsMopol(df) ? static_cast<Device*>(Mopol(df)) : nullptr;
        // A valid df with an empty slot gives an empty name without a warning.
        if (IsMono(df) || IsMopol(df)) return d ? d->Name() : QString();
        Log(QStringLiteral("CQV.Name: Case Else, DF = ") + Num(df), MDebug::Warning);
    } catch (const QuorvaneError& e) {
        const QString text = QStringLiteral("CQV.[Get].Name: ") + ErrorText(ErrComponent, e.Text());
        Log(text, MDebug::Critical);
        ShowError(text);
    }
    return QString();
}

// The spectrometer keeps no calibration point of its own.
float CQV::Calibration(qint32 df) {
    if (!IsMono(df) && !IsMopol(df))
        Log(QStringLiteral("CQV.Calibration: Case Else, request for a calibration point for an invalid device, DF = ") + Num(df),
            MDebug::Warning);
    // Always 0. SetCalibration below likewise discards its value and only warns on a bad df.
    return 0.0f;
}

void CQV::SetCalibration(qint32 df, float) {
    if (!IsMono(df) && !IsMopol(df))
        Log(QStringLiteral("CQV.Calibration: Case Else, request to calibrate an invalid device, DF = ") + Num(df), MDebug::Warning);
}

// ---- Gratings

qint32 CQV::Grating(qint32 df) {
    // Fatal does not return, so the monochromator lookup is reached only for df 1-3.
    if (!IsMono(df)) Fatal(QStringLiteral("CQV.Grating: Case Else, DF = ") + Num(df));
    return Vb::CInt(NeedMono(df, "CQV.Grating").Gratings().Current);
}

qint32 CQV::GratingTurretItem(qint32 df, qint32 index) {
    if (!IsMono(df)) Fatal(QStringLiteral("CQV.GratingTurretItem: Case Else, DF = ") + Num(df));
    const QVector<double> densities = NeedMono(df, "CQV.GratingTurretItem").Gratings().Densities;
    // A negative index or one past the density list raises SubscriptOutOfRange. Zero densities in
    // the list still count as items here.
    if (index < 0 || index >= densities.size())
        throw AppError(VbErr::SubscriptOutOfRange, QStringLiteral("CQV"), QStringLiteral("Subscript out of range"));
    return static_cast<qint32>(densities.at(index));
}

qint32 CQV::NumberOfGratings(qint32 df) {
    if (!IsMono(df)) Fatal(QStringLiteral("CQV.NumberOfGratings: Case Else, DF = ") + Num(df));
    qint32 n = 0;
    // Only non-zero densities count: {1200, 600, 0} gives 2.
    for (double d : NeedMono(df, "CQV.NumberOfGratings").Gratings().Densities)
        if (d != 0) ++n;
    return n;
}

void CQV::SetGrating(qint32 df, qint32 density) {
    const qint32 count = NumberOfGratings(df);
    // With fewer than two gratings there is nothing to choose, so the call returns without moving.
    if (count < 2) return;
    // Indices 0 to count - 1 are searched in turret order and the first matching density wins. No
    // match leaves the turret where it is, with no log line. The range is re-read only after a
    // move.
    for (qint32 i = 0; i < count; ++i) {
        if (GratingTurretItem(df, i) != density) continue;
        Mono(df)->MoveToTurret(i);
        Log(QStringLiteral("CQV.Grating [let]: move to grating ") + Num(density) + QStringLiteral(" index= ") + Num(i) +
            QStringLiteral(" DF = ") + Num(df));
        ReadWavelengthRange(df);
        return;
    }
}

qint32 CQV::GratingTurretIndex(qint32 df) {
    if (!IsMono(df)) Fatal(QStringLiteral("CQV.GratingTurretIndex [get]: Case Else, DF = ") + Num(df));
    const qint32 index = NeedMono(df, "CQV.GratingTurretIndex").CurrentTurret();
    Log(QStringLiteral("CQV.GratingTurretIndex [get]: get grating, index= ") + Num(index) + QStringLiteral(" DF = ") + Num(df));
    return index;
}

void CQV::SetGratingTurretIndex(qint32 df, qint32 index) {
    if (!IsMono(df)) Fatal(QStringLiteral("CQV.GratingTurretIndex [Let]: Case Else, DF = ") + Num(df));
    // An index at or past the grating count ends in Fatal before any move.
    if (index >= NumberOfGratings(df))
        Fatal(QStringLiteral("CQV.GratingTurretIndex [Let]: Turret index > Nb og gratings, DF = ") + Num(df) +
              QStringLiteral(" Index=") + Num(index));
    Mono(df)->MoveToTurret(index);
    Log(QStringLiteral("CQV.GratingTurretIndex [Let]: move to index= ") + Num(index) + QStringLiteral(" DF = ") + Num(df));
    ReadWavelengthRange(df);
}

float CQV::Dispersion(qint32 df) {
    if (!IsMono(df)) Fatal(QStringLiteral("CQV.Dispersion: Case Else, DF = ") + Num(df));
    MonoState& s = m_monoState[size_t(df - 1)];
    // Cached after the first non-zero answer. A zero answer is stored but asked again on the next
    // call.
    if (s.Dispersion != 0.0f) return s.Dispersion;
    s.Dispersion = NeedMono(df, "CQV.Dispersion").Parameter(1).toFloat();
    if (s.Dispersion == 0.0f) {
        static const char* const names[3] = {"ex", "em1", "em2"};
        Log(QStringLiteral("CQV.Dispersion: return value (") + QLatin1String(names[df - 1]) + QStringLiteral(") is 0, not good!"),
            MDebug::Warning);
    }
    return s.Dispersion;
}

// ---- Slits

bool CQV::QVHasSlits(qint32 df) { return IsMono(df) && m_monoState[size_t(df - 1)].HasSlits; }
bool CQV::QVHasFW(qint32 df) { return IsMono(df) && m_monoState[size_t(df - 1)].HasFW; }

double CQV::SlitMin(qint32 df) {
    // The stored limit passes through float, so the double returned carries only float precision.
    if (IsMono(df)) return static_cast<float>(m_monoState[size_t(df - 1)].SlitMin);
    Log(QStringLiteral("CQV.SlitMin: invalid device, df = ") + Num(df), MDebug::Warning);
    return 0.0;
}

double CQV::SlitMax(qint32 df) {
    if (IsMono(df)) return static_cast<float>(m_monoState[size_t(df - 1)].SlitMax);
    Log(QStringLiteral("CQV.SlitMax: invalid device, df = ") + Num(df), MDebug::Warning);
    return 0.0;
}

double CQV::SlitSize(qint32 df) {
    if (!IsMono(df)) return 0.0;
    try {
        // Only the entrance slot's width is read; SetSlitSize sets every slot to the same width.
        return static_cast<float>(NeedMono(df, "CQV.[Get].SlitSize").SlitWidth(m_monoState[size_t(df - 1)].SlitLocation[0]));
    } catch (const std::exception& e) {
        const AppError* app = dynamic_cast<const AppError*>(&e);
        const QString text = QStringLiteral("CQV.[Get].SlitSize: ") +
                             ErrorText(app ? app->Number : ErrComponent, app ? app->Description : QString::fromLocal8Bit(e.what()));
        Log(text, MDebug::Critical);
        ShowError(text);
        return 0.0;
    }
}

void CQV::SetAllSlits(qint32 df, double width) {
    // Mono(df) is dereferenced unchecked; SetSlitSize calls this only after NeedMono has
    // succeeded.
    Monochromator& m = *Mono(df);
    for (qint32 location : m_monoState[size_t(df - 1)].SlitLocation) {
        if (location == -1) continue;
        WaitForMonoReady(m);
        m.SetSlitWidth(width, location);
    }
    WaitForMonoReady(m);
}

void CQV::SetSlitSize(qint32 df, double size) {
    const float width = static_cast<float>(size);
    if (!IsMono(df)) {
        Log(QStringLiteral("CQV.SlitSize: Case Else, DF = ") + Num(df), MDebug::Warning);
        return;
    }
    try {
        Monochromator& m = NeedMono(df, "CQV.[Let].SlitSize");
        // The library tests the width against the entrance slit's range only. A width it reports
        // as out of range is logged and nothing is moved or saved.
        const RangeAnswer r = m.Range(RangeSlit, width, m_monoState[size_t(df - 1)].SlitLocation[0]);
        if (!r.InRange) {
            Log(QStringLiteral("CQV.SlitSize: parameter outside slit limits (") + Num(r.Minimum) + QLatin1Char(',') +
                    Num(r.Maximum) + QStringLiteral("), rNewSlitSize = ") + Num(width),
                MDebug::Warning);
            return;
        }
        SetAllSlits(df, width);
        // Where the slits stand, as a drive's position is: the user's change when the user sets them.
        const MGlobals::StateSettingWrite position;
        // The width is saved only after every slit has been set and waited on.
        SaveConfigValue(QStringLiteral("QVSlitPos%1").arg(df), Vb::CStr(width));
    } catch (const std::exception& e) {
        const AppError* app = dynamic_cast<const AppError*>(&e);
        const QString text = QStringLiteral("CQV.[Let].SlitSize: ") +
                             ErrorText(app ? app->Number : ErrComponent, app ? app->Description : QString::fromLocal8Bit(e.what()));
        Log(text, MDebug::Critical);
        ShowError(text);
    }
}

// ---- Mirrors (the USB variant's are in CQV_Detectors.cpp)

bool CQV::HasMirror(qint32 df, qint32 location) {
    if (!IsMono(df)) Fatal(QStringLiteral("CQV.HasMirrorEntrance: Case Else, DF = ") + Num(df));
    // Location 0 tests accessory 6; any other location tests 7.
    return NeedMono(df, "CQV.HasMirror").AccessoryInstalled(location == 0 ? 6 : 7);
}

// ---- Shutters

void CQV::SetShutter(qint32 state) {
    // A shutter request acts when any of device functions 1-3 is valid in the registry, and then
    // reaches every monochromator that has a component.
    const bool anyMono = m_links.Devices &&
                         (m_links.Devices->Valid(1) || m_links.Devices->Valid(2) || m_links.Devices->Valid(3));
    if (anyMono) {
        switch (state) {
        // Auto is treated as closed.
        case EShutter::ShutterAuto:
        case EShutter::ShutterClosed:
            for (auto& m : m_mono)
                if (m) m->CloseShutter();
            m_shuttersOpen = false;
            break;
        case EShutter::ShutterOpen:
            for (auto& m : m_mono)
                if (m) m->OpenShutter();
            m_shuttersOpen = true;
            break;
        case EShutter::ShutterError: Log(QStringLiteral("CQV.Shutter: Case EShutter.ShutterError"), MDebug::Warning); break;
        default: Log(QStringLiteral("CQV.Shutter: Case Else, eNewShutter = ") + Num(state), MDebug::Warning);
        }
    } else {
        Log(QStringLiteral("CQV.Shutter: no exmono, shutter request ignored"));
    }
    // The hardware tree is refreshed after every request, including ignored and unknown ones.
    if (m_links.UpdateHardwareTree) m_links.UpdateHardwareTree();
}

// The state comes from the last open or close command, not from the hardware, so only open or
// closed is ever reported.
qint32 CQV::Shutter() const { return m_shuttersOpen ? EShutter::ShutterOpen : EShutter::ShutterClosed; }

// ---- Polarisers

bool CQV::ExMopolValid() const { return m_inDebugMode ? m_debugDevices.contains(QLatin1Char('4')) : m_mopol[0] != nullptr; }
bool CQV::Em1MopolValid() const { return m_inDebugMode ? m_debugDevices.contains(QLatin1Char('5')) : m_mopol[1] != nullptr; }
bool CQV::Em2MopolValid() const { return m_inDebugMode ? m_debugDevices.contains(QLatin1Char('6')) : m_mopol[2] != nullptr; }
qint32 CQV::NumMopols() const { return qint32(ExMopolValid()) + qint32(Em1MopolValid()) + qint32(Em2MopolValid()); }

bool CQV::IsMopolIn(qint32 df) {
    if (IsMopol(df)) return m_mopolIn[size_t(df - 4)];
    Log(QStringLiteral("CQV.IsMopolIn: request mopol in/out status for an non-mopol device, DF = ") + Num(df), MDebug::Warning);
    return false;
}

namespace {
const char* const kMoveName[3] = {"exmopol", "emmopol", "em2mopol"};
}

bool CQV::MoveMopolIn(qint32 df) {
    if (!IsMopol(df)) {
        Log(QStringLiteral("CQV.MoveMopolIn: request to move mopol in for an invalied device, df = ") + Num(df), MDebug::Warning);
        return false;
    }
    const size_t i = size_t(df - 4);
    try {
        // In debug mode only the flag changes. An already inserted polariser is not moved, but
        // True is still saved and the call returns true.
        if (m_inDebugMode) {
            m_mopolIn[i] = true;
        } else if (!m_mopolIn[i]) {
            Polariser* p = Mopol(df);
            if (!p) throw AppError(ErrComponent, QStringLiteral("CQV"), QStringLiteral("no polariser"));
            Log(QStringLiteral("CQV.MoveMopolIn: moving ") + QLatin1String(kMoveName[i]));
            WaitForMopolReady(*p);
            // The polariser gets its 0-based slot index (0 for df 4).
            p->MoveIn(static_cast<int>(i));
            WaitForMopolReady(*p);
            Log(QStringLiteral("CQV.MoveMopolIn: move complete"));
            m_mopolIn[i] = true;
        }
        {
            // Whether the polariser stands in the beam, as a drive's position is.
            const MGlobals::StateSettingWrite position;
            SaveConfigValue(QStringLiteral("QVMopolIn%1").arg(df), QStringLiteral("True"));
        }
        return true;
    } catch (const std::exception& e) {
        const AppError* app = dynamic_cast<const AppError*>(&e);
        const QString text = QStringLiteral("CQV.Function.MoveMopolIn: ") +
                             ErrorText(app ? app->Number : ErrComponent, app ? app->Description : QString::fromLocal8Bit(e.what()));
        Log(text, MDebug::Critical);
        ShowError(text);
        return false;
    }
}

bool CQV::MoveMopolOut(qint32 df) {
    if (!IsMopol(df)) {
        Log(QStringLiteral("CQV.MoveMopolOut: request to move mopol in for an invalied device, df = ") + Num(df), MDebug::Warning);
        return false;
    }
    const size_t i = size_t(df - 4);
    try {
        if (m_inDebugMode) {
            // As with MoveMopolIn, debug mode only clears the flag, and a polariser already out is
            // not moved while False is still saved.
            m_mopolIn[i] = false;
        } else if (m_mopolIn[i]) {
            Polariser* p = Mopol(df);
            if (!p) throw AppError(ErrComponent, QStringLiteral("CQV"), QStringLiteral("no polariser"));
            Log(QStringLiteral("CQV.MoveMopolOut: moving ") + QLatin1String(kMoveName[i]));
            WaitForMopolReady(*p);
            p->MoveOut(static_cast<int>(i));
            WaitForMopolReady(*p);
            Log(QStringLiteral("CQV.MoveMopolOut: move complete"));
            m_mopolIn[i] = false;
        }
        {
            // Whether the polariser stands in the beam, as a drive's position is.
            const MGlobals::StateSettingWrite position;
            SaveConfigValue(QStringLiteral("QVMopolIn%1").arg(df), QStringLiteral("False"));
        }
        return true;
    } catch (const std::exception& e) {
        const AppError* app = dynamic_cast<const AppError*>(&e);
        const QString text = QStringLiteral("CQV.Function.MoveMopolOut: ") +
                             ErrorText(app ? app->Number : ErrComponent, app ? app->Description : QString::fromLocal8Bit(e.what()));
        Log(text, MDebug::Critical);
        ShowError(text);
        return false;
    }
}

// ---- Filter wheels

qint32 CQV::NbOfFilters(qint32 df) {
    // Fatal does not return; this covers a df outside 1-3 and a wheel whose Initialize event has
    // not arrived.
    if (!QVHasFW(df)) Fatal(QStringLiteral("CQV.NbOfFilters [get]: this device has no filter wheel, DF = ") + Num(df));
    return NeedFW(df, "CQV.NbOfFilters").NumberOfPositions();
}

qint32 CQV::FilterPosition(qint32 df) {
    if (!QVHasFW(df)) Fatal(QStringLiteral("CQV.FilterPosition [get]: this device has no filter wheel, DF = ") + Num(df));
    return NeedFW(df, "CQV.FilterPosition").IndexPosition();
}

void CQV::SetFilterPosition(qint32 df, qint32 position) {
    if (!QVHasFW(df)) Fatal(QStringLiteral("CQV.FilterPosition [Let]: this device has no filter wheel, DF = ") + Num(df));
    FilterWheel& w = NeedFW(df, "CQV.FilterPosition");
    // The wheel must be idle before the move, and the call returns only after it stops being busy
    // again.
    WaitForFilterWheel(w);
    w.SetIndexPosition(position);
    WaitForFilterWheel(w);
}

double CQV::FilterDescription(qint32 df, qint32 index) {
    // Index 0 is refused together with a missing wheel.
    if (index == 0 || !QVHasFW(df))
        Fatal(QStringLiteral("CQV.FilterDescription [get]: this device has no filter wheel or index is null, DF = ") + Num(df) +
              QStringLiteral(" index=") + Num(index));
    // The description text goes through Vb::Val and float before it is returned as a double.
    return static_cast<float>(Vb::Val(NeedFW(df, "CQV.FilterDescription").PositionDescription(index)));
}
