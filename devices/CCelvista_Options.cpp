// The Raman link's slit, pinhole, ND filter wheel, and edge- and emission-filter changers.
#include "CCelvista.h"
#include "AppError.h"
#include "CCelvistaSupport.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "RamanControl.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <algorithm>
#include <cmath>

using namespace Vb;
using namespace CelvistaSupport;
using MDebug::Log;

namespace {

// Sections where the active index of each extended list is saved whenever a setter moves that
// list's motor.
const QString kCelvistaEdgeSection = QStringLiteral("Settings\\Raman\\EdgeFilters");
const QString kCelvistaEmissionSection = QStringLiteral("Settings\\Raman\\EmissionFilters");
const QString kCelvistaSlitMotor = QStringLiteral("Slit");
const QString kCelvistaHoleMotor = QStringLiteral("Hole");
const QString kCelvistaFilterMotor = QStringLiteral("Filter");
// The edge filters sit on the control's Laser motor and the emission filters on Polarizer2.
const QString kCelvistaEdgeMotor = QStringLiteral("Laser");
const QString kCelvistaEmissionMotor = QStringLiteral("Polarizer2");

// Formats the limits as "(min,max)" for the out-of-range warnings.
QString CelvistaLimits(double min, double max) { return QLatin1Char('(') + CStr(min) + QLatin1Char(',') + CStr(max) + QLatin1Char(')'); }

} // namespace

// ---------------------------------------------------------------- slit

double CCelvista::SlitSize() const {
    // In emulation the size comes from Settings\Raman\Debug (default 1), otherwise from the
    // control's current value. Any AppError is logged and answered as 0, so callers see 0 on
    // failure.
    try {
        if (m_inDebugMode) return DebugNumber(QStringLiteral("SlitSize"), 1);
        return ReadNumber(kCelvistaSlitMotor, RamanControl::ItemValue);
    } catch (const AppError& e) {
        CaughtLog("[Get]", "SlitSize", e);
        return 0.0;
    }
}

void CCelvista::SetSlitSize(double size) {
    try {
        if (m_inDebugMode) {
            SaveDebug(QStringLiteral("SlitSize"), size);
            return;
        }
        // Both limits come from the settings and are -1 when the keys are missing.
        const double min = SlitMin(), max = SlitMax();
        // A slit with more than one discrete position takes any size and leaves the check to the
        // control. A continuous slit must lie within [SlitMin, SlitMax], e.g. with limits 10 and
        // 2000 a size of 5 is only logged and nothing moves.
        if (NumberOfDiscreteSlits() > 1 || (min <= size && size <= max)) {
            MoveAndWait(kCelvistaSlitMotor, size, QStringLiteral("0"), RamanControl::MoveToValue);
        } else {
            Log(QStringLiteral("CCelvista.SlitSize: parameter outside slit limits ") + CelvistaLimits(min, max) +
                    QStringLiteral(", rNewSlitSize = ") + CStr(size),
                MDebug::Warning);
        }
    } catch (const AppError& e) {
        CaughtLog("[Let]", "SlitSize", e);
    }
}

double CCelvista::SlitMin() { return SettingNumber(QStringLiteral("SlitMin"), -1); }
double CCelvista::SlitMax() { return SettingNumber(QStringLiteral("SlitMax"), -1); }

// The control's count of discrete positions. There is no try here, so an AppError passes to the
// caller.
qint32 CCelvista::NumberOfDiscreteSlits() const { return CInt(ReadNumber(kCelvistaSlitMotor, RamanControl::ItemPositionCount)); }

double CCelvista::DiscreteSlitSizeValue(qint32 index) {
    // Position values follow ItemPositionValue in order, so index 0 reads ItemPositionValue itself
    // and index 2 reads ItemPositionValue + 2.
    return ReadNumber(kCelvistaSlitMotor, RamanControl::ItemPositionValue + index);
}

// ---------------------------------------------------------------- confocal pinhole

double CCelvista::HoleSize() const {
    try {
        // The emulated pinhole defaults to 0, whereas the emulated slit defaults to 1.
        if (m_inDebugMode) return DebugNumber(QStringLiteral("HoleSize"), 0);
        return ReadNumber(kCelvistaHoleMotor, RamanControl::ItemValue);
    } catch (const AppError& e) {
        CaughtLog("[Get]", "HoleSize", e);
        return 0.0;
    }
}

void CCelvista::SetHoleSize(float size) {
    try {
        if (m_inDebugMode) {
            SaveDebug(QStringLiteral("HoleSize"), static_cast<double>(size));
            return;
        }
        const double min = HoleMin(), max = HoleMax();
        // Same rule as SetSlitSize: pinholes with discrete positions skip the range check.
        if (NumberOfDiscreteHoles() > 1 || (min <= size && size <= max)) {
            MoveAndWait(kCelvistaHoleMotor, size, QStringLiteral("0"), RamanControl::MoveToValue);
            const MGlobals::StateSettingWrite position;   // where the pinhole stands
            // For Raman type 1 the microscope's pinhole diameter is saved as well, divided by
            // 1000, e.g. a size of 100 is stored as 0.1. This happens only after the move has
            // completed without error.
            if (RamanType() == 1)
                MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("DiameterPinhole"),
                                      static_cast<double>(size) / 1000.0);
        } else {
            Log(QStringLiteral("CCelvista.HoleSize: parameter outside hole limits ") + CelvistaLimits(min, max) +
                    QStringLiteral(", rNewHoleSize = ") + CStr(size),
                MDebug::Warning);
        }
    } catch (const AppError& e) {
        CaughtLog("[Let]", "HoleSize", e);
    }
}

double CCelvista::HoleMin() { return SettingNumber(QStringLiteral("HoleMin"), -1); }
double CCelvista::HoleMax() { return SettingNumber(QStringLiteral("HoleMax"), -1); }

qint32 CCelvista::NumberOfDiscreteHoles() const { return CInt(ReadNumber(kCelvistaHoleMotor, RamanControl::ItemPositionCount)); }

double CCelvista::DiscreteHoleSizeValue(qint32 index) {
    return ReadNumber(kCelvistaHoleMotor, RamanControl::ItemPositionValue + index);
}

// ---------------------------------------------------------------- ND filter wheel

qint32 CCelvista::NumberOfFilters() { return CInt(ReadNumber(kCelvistaFilterMotor, RamanControl::ItemPositionCount)); }

qint32 CCelvista::FilterIndex() {
    try {
        // The emulated index is Debug\FilterIndex (default 0); a failure is logged and answered as
        // 0.
        if (m_inDebugMode) return CInt(DebugNumber(QStringLiteral("FilterIndex"), 0));
        return CInt(ReadNumber(kCelvistaFilterMotor, RamanControl::ItemPositionIndex));
    } catch (const AppError& e) {
        CaughtLog("[Get]", "FilterIndex", e);
        return 0;
    }
}

void CCelvista::SetFilterIndex(qint32 index) {
    try {
        // In emulation only the index is stored; otherwise the wheel moves by index and the call
        // waits for it.
        if (m_inDebugMode) SaveDebug(QStringLiteral("FilterIndex"), index);
        else MoveAndWait(kCelvistaFilterMotor, index, QStringLiteral("0"), RamanControl::MoveToIndex);
    } catch (const AppError& e) {
        CaughtLog("[Let]", "FilterIndex", e);
    }
}

double CCelvista::FilterValue() const {
    try {
        // The Debug key Filter holds the emulated value and is shared with SetFilterValue.
        if (m_inDebugMode) return DebugNumber(QStringLiteral("Filter"), 0);
        return ReadNumber(kCelvistaFilterMotor, RamanControl::ItemValue);
    } catch (const AppError& e) {
        CaughtLog("[Get]", "Filter", e);
        return 0.0;
    }
}

void CCelvista::SetFilterValue(double value) {
    try {
        if (m_inDebugMode) SaveDebug(QStringLiteral("Filter"), value);
        else MoveAndWait(kCelvistaFilterMotor, value, QStringLiteral("0"), RamanControl::MoveToValue);
    } catch (const AppError& e) {
        CaughtLog("[Let]", "Filter", e);
    }
}

double CCelvista::FilterWheelItem(qint32 index) {
    // In emulation each wheel position is invented as a tenth of its index, e.g. index 3 gives
    // 0.3, and the position's name is that number as text.
    if (m_inDebugMode) return index / 10.0;
    return ReadNumber(kCelvistaFilterMotor, RamanControl::ItemPositionValue + index);
}

QString CCelvista::FilterWheelItemName(qint32 index) {
    if (m_inDebugMode) return CStr(index / 10.0);
    return Read(kCelvistaFilterMotor, RamanControl::ItemPositionName + index).toString();
}

// ---------------------------------------------------------------- edge filters

qint32 CCelvista::NumberOfEdgeFilters() const {
    // An extended list answers from the program's own list as read by ReadFilterList; otherwise
    // the count comes from the control, and its AppError passes on.
    if (m_edge.Extended) return m_edge.Count;
    return CInt(ReadNumber(kCelvistaEdgeMotor, RamanControl::ItemPositionCount));
}

qint32 CCelvista::ActiveEdgeFilterIndex() {
    if (m_edge.Extended) return m_edge.Active;
    return CInt(ReadNumber(kCelvistaEdgeMotor, RamanControl::ItemPositionIndex));
}

QString CCelvista::EdgeFilterName(qint32 index) const {
    // QStringList::value gives an empty name, and QVector::value gives 0 below, for an index
    // outside the list, so extended lists never raise on a bad index.
    if (m_edge.Extended) return m_edge.Names.value(index);
    return Read(kCelvistaEdgeMotor, RamanControl::ItemPositionName + index).toString();
}

double CCelvista::EdgeFilterValue(qint32 index) {
    if (m_edge.Extended) return m_edge.Values.value(index);
    return ReadNumber(kCelvistaEdgeMotor, RamanControl::ItemPositionValue + index);
}

// Reads the active index and then its name; the const_cast is needed because ActiveEdgeFilterIndex
// is not const.
QString CCelvista::ActiveEdgeFilterName() const { return EdgeFilterName(const_cast<CCelvista*>(this)->ActiveEdgeFilterIndex()); }

void CCelvista::SetActiveEdgeFilterIndex(qint32 index) {
    try {
        const qint32 count = NumberOfEdgeFilters();
        // Only the upper bound is checked, e.g. with 4 filters index 4 is logged and nothing
        // moves.
        if (index >= count) {
            Log(QStringLiteral("CCelvista.ActiveEdgeFilter: parameter outside edge filter limits ( 0,") + CStr(count) +
                    QStringLiteral("), iNewEdgeFilterIndex = ") + CStr(index),
                MDebug::Warning);
            return;
        }
        if (m_edge.Extended) {
            // An extended entry moves to its stored motor step rather than to an index. The active
            // index and its saved setting change only after Move returns without error.
            Move(kCelvistaEdgeMotor, m_edge.Steps.value(index), QString(), RamanControl::MoveToStep);
            m_edge.Active = index;
            const MGlobals::StateSettingWrite position;   // where the filter wheel stands
            MGlobals::SaveSetting(VersionInfo::Title(), kCelvistaEdgeSection, QStringLiteral("CurrentExtendedEdgeFilterIndex"), index);
        } else {
            Move(kCelvistaEdgeMotor, index, QStringLiteral("0"), RamanControl::MoveToIndex);
        }
        // The wait covers both branches. A time-out here is caught and logged after m_edge.Active
        // and the saved index have already changed.
        WaitForMotor(kCelvistaEdgeMotor);
    } catch (const AppError& e) {
        CaughtLog("[Let]", "ActiveEdgeFilter", e);
    }
}

// ---------------------------------------------------------------- emission filters

qint32 CCelvista::NumberOfEmissionFilters() const {
    // Only Raman type 1 has emission filters. Other types report 0, so
    // SetActiveEmissionFilterIndex refuses every index from 0 upward.
    if (RamanType() != 1) return 0;
    if (m_emission.Extended) return m_emission.Count;
    return CInt(ReadNumber(kCelvistaEmissionMotor, RamanControl::ItemPositionCount));
}

qint32 CCelvista::ActiveEmissionFilterIndex() const {
    if (m_emission.Extended) return m_emission.Active;
    const double v = ReadNumber(kCelvistaEmissionMotor, RamanControl::ItemPositionIndex);
    // A read no larger than the count is floored and returned, e.g. with 4 filters 2.0 gives 2,
    // while 5.0 is logged as critical and answered as 0.
    if (v <= NumberOfEmissionFilters()) return static_cast<qint32>(std::floor(v));
    Log(QStringLiteral("CCelvista.[Get].ActiveEmissionFilterIndex: Incorrect emission filter index") + CStr(v), MDebug::Critical);
    return 0;
}

double CCelvista::EmissionFilterItem(qint32 index) {
    // Emulation gives the same invented tenths as the ND wheel and takes precedence over an
    // extended list.
    if (m_inDebugMode) return index / 10.0;
    if (m_emission.Extended) return m_emission.Values.value(index);
    return ReadNumber(kCelvistaEmissionMotor, RamanControl::ItemPositionValue + index);
}

QString CCelvista::EmissionFilterItemName(qint32 index) {
    if (m_inDebugMode) return CStr(index / 10.0);
    if (m_emission.Extended) return m_emission.Names.value(index);
    return Read(kCelvistaEmissionMotor, RamanControl::ItemPositionName + index).toString();
}

QString CCelvista::ActiveEmissionFilterName() const {
    // The const_cast is needed because EmissionFilterItemName is not const.
    return const_cast<CCelvista*>(this)->EmissionFilterItemName(ActiveEmissionFilterIndex());
}

double CCelvista::EmissionFilterValue() {
    try {
        // An extended list answers the stored value of its active entry without reading the motor.
        if (m_emission.Extended) return m_emission.Values.value(m_emission.Active);
        return ReadNumber(kCelvistaEmissionMotor, RamanControl::ItemValue);
    } catch (const AppError& e) {
        CaughtLog("[Get]", "EmissionFilterValue", e);
        return 0.0;
    }
}

void CCelvista::SetEmissionFilterValue(double value) {
    try {
        if (m_emission.Extended) {
            // The first entry of that value; the first entry when none has it.
            const qint32 index = std::max<qint32>(0, static_cast<qint32>(m_emission.Values.indexOf(CLng(value))));
            // Unlike the edge setter, the wait comes before Active and the saved index change, so
            // a time-out leaves both as they were.
            Move(kCelvistaEmissionMotor, m_emission.Steps.value(index), QString(), RamanControl::MoveToStep);
            WaitForMotor(kCelvistaEmissionMotor);
            m_emission.Active = index;
            const MGlobals::StateSettingWrite position;   // where the filter wheel stands
            MGlobals::SaveSetting(VersionInfo::Title(), kCelvistaEmissionSection, QStringLiteral("CurrentExtendedEmissionFilterIndex"), index);
        } else {
            // For a motor-defined list the control moves straight to the requested value.
            MoveAndWait(kCelvistaEmissionMotor, value, QStringLiteral("0"), RamanControl::MoveToValue);
        }
    } catch (const AppError& e) {
        CaughtLog("[Let]", "EmissionFilterValue", e);
    }
}

void CCelvista::SetActiveEmissionFilterIndex(qint32 index) {
    try {
        const qint32 count = NumberOfEmissionFilters();
        // Only the upper bound is checked, as for the edge filters.
        if (index >= count) {
            Log(QStringLiteral("CCelvista.ActiveEmissionFilterIndex: parameter outside EmissionFilter limits ( 0,") + CStr(count) +
                    QStringLiteral("), iNewEmissionValue = ") + CStr(index),
                MDebug::Warning);
            return;
        }
        if (m_emission.Extended) {
            // Same order as SetEmissionFilterValue: move, wait, then record the active index.
            Move(kCelvistaEmissionMotor, m_emission.Steps.value(index), QString(), RamanControl::MoveToStep);
            WaitForMotor(kCelvistaEmissionMotor);
            m_emission.Active = index;
            const MGlobals::StateSettingWrite position;   // where the filter wheel stands
            MGlobals::SaveSetting(VersionInfo::Title(), kCelvistaEmissionSection, QStringLiteral("CurrentExtendedEmissionFilterIndex"), index);
        } else {
            // For a motor-defined list the index is the control's own position index.
            MoveAndWait(kCelvistaEmissionMotor, index, QStringLiteral("0"), RamanControl::MoveToIndex);
        }
    } catch (const AppError& e) {
        CaughtLog("[Let]", "ActiveEmissionFilterIndex", e);
    }
}
