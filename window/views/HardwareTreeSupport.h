#pragma once
// Shared by the hardware-tree procedures of the main window (AFMain_HardwareTree*.cpp): the
// log, the settings, and the instrument objects (WindowInstruments.h).
#include "AFMain.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CKVHub.h"
#include "ITavorin.h"
#include "HardwareTreeModel.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MTDC.h"
#include "AFMain_ModeHost.h"
#include "ModeTable.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include <exception>
#include <functional>

namespace HwTree {

using MDebug::Log;

// The key of the tree's root node, "System Hardware".
inline const QString kRoot = QStringLiteral("ROOT");

inline QVariant Setting(const QString& section, const QString& key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), section, key, def);
}

// Runs one step that may fail (the program's error or any other exception from a device):
// true when it ran through. The failure goes to onError, when given.
template <typename Fn>
bool TryStep(Fn&& fn, const std::function<void(const QString&)>& onError = {}) {
    try {
        fn();
        return true;
    } catch (const AppError& e) {
        if (onError) onError(QStringLiteral("error %1 (%2): %3").arg(e.Number).arg(e.Source, e.Description));
    } catch (const std::exception& e) {
        if (onError) onError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// Whether the "Measurement Range" caption may show the laser's effective range.
enum class LaserRange {
    IfSet,     // the laser's effective range while the laser is connected with one
    Ignored,   // the present time range whatever the laser says (its head is gone)
};

// The TACRANGE node's "Measurement Range" caption, its one writer: the node's click, the tree's
// refresh, the laser's Disconnect and the laser's "No head" status all take it from here. The
// laser's effective range in ns ("3200 ns", the number the time-range window set with the
// laser's rate) when it counts and the laser is connected with one; else the present time range
// in the hub's form ("200ns"), as also when the laser cannot be asked. Raises when the present
// range cannot be read.
inline QString MeasurementRangeCaption(const AFMain& w, LaserRange laserRange = LaserRange::IfSet) {
    QString range;
    if (laserRange == LaserRange::IfSet) {
        TryStep([&] {
            const ITavorin& laser = Tavorin(w);
            if (laser.fConnected() && laser.EffectiveRange() >= 1) range = QString::number(laser.EffectiveRange()) + QStringLiteral(" ns");
        });
    }
    if (range.isEmpty()) range = TimeRangeText(w);
    return QStringLiteral("Measurement Range: ") + range;
}

// CDAQCard.cardType: the configured card type (2, no card, when unset).
inline qint32 TreeCardType(const AFMain& w) { return w.DAQCard ? w.DAQCard->cardType() : MGlobals::GetDAQCardType(); }

// The hub's TDC card at a range above the TCSPC ranges: the Chromivo group takes the place
// of the Brevita group.
inline bool LongTDCRange(const AFMain& w) { return TreeCardType(w) == DAQCardType::TDC && MTDC::IsMCSRange(TimeRangeNs(w)); }

// A number as the captions write it (a Single's 7 significant digits).
inline QString Num(double v) { return Vb::CStr(static_cast<float>(v)); }

inline QString ShutterText(qint32 state) {
    switch (state) {
    case 1: return QStringLiteral("Shutter: Auto");
    case 2: return QStringLiteral("Shutter: Open");
    case 3: return QStringLiteral("Shutter: Closed");
    case -1: return QStringLiteral("Shutter: Error!");
    default: return QString();
    }
}

inline const QString& Micro() {
    static const QString mu(QChar(0x00B5));
    return mu;
}

// Captions of the MCS group from the current item (MCS lifetime, Fast MCS, MCA-3 MCS), and
// the Fast MCS sweeps caption of the refresh (the running form needs the card's sweep preset).
void McsCaptions(AFMain& w, QString& dwell, QString& chan, QString& sweeps, QString& peak);
void FastMcsCaptions(AFMain& w, QString& dwell, QString& chan, QString& sweeps, QString& peak);
void Mca3McsCaptions(AFMain& w, QString& dwell, QString& chan, QString& sweeps, QString& peak);
QString FastMcsRefreshSweeps(AFMain& w);
// The group's nodes given the captions of the current item (one of the three above) as soon as
// a dialog has set its values.
void ShowWhatWasSet(AFMain& w, void (*captions)(AFMain&, QString&, QString&, QString&, QString&));

} // namespace HwTree
