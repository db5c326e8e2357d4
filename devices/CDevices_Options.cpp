// The option queries of the registry: gratings and dispersion, slits, pinholes, filter wheels,
// edge and emission filters and switching mirrors, each routed by the device's connector to
// the carrier that has the option. The registry keeps no option state: every answer comes from
// the carrier at the time of the call. Indexes are counted from 0 here; the spectrometer counts
// its filter positions from 1.
#include "CDevices.h"
#include "ICelvista.h"
#include "IHubDevices.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "Vb.h"

using Vb::CStr;

namespace {

// The short form: the option does not exist on this carrier at all.
void NotAvailable(const char* member) {
    // Prints only the member's name, with no DF or connector, unlike OptionWarning; the option
    // members use it where the option exists on one kind of carrier at most.
    MDebug::Warn(QStringLiteral("CDevices.") + QLatin1String(member) + QStringLiteral(": not available for this type of connector."));
}

// Filter values are Singles: the value a caller read from a list matches the list's entry exactly.
bool SameSingle(double a, double b) { return static_cast<float>(a) == static_cast<float>(b); }

QString GratingText(qint32 grooves) {
    // A carrier that reports -1 grooves reads "Unknown"; any other count gets the unit, so 1200
    // gives "1200g/mm" and the fallback 0 in GratingString still gets "g/mm".
    return grooves == -1 ? QStringLiteral("Unknown") : CStr(grooves) + QStringLiteral("g/mm");
}

} // namespace

void CDevices::OptionWarning(const char* text, qint32 df, qint32 connector) {
    // The text passed in ends with "DF = ", so the line reads like "...non-supported device, DF =
    // 2, Connector = 3".
    MDebug::Warn(QLatin1String(text) + CStr(df) + QStringLiteral(", Connector = ") + CStr(connector));
}

// ---------------------------------------------------------------- gratings and dispersion

qint32 CDevices::Grating(qint32 df) {
    // ConnectorOf gives 0 for an unregistered function, with the registry's own warning, before
    // any routing; an owner that is null answers through its absent form, so no branch here
    // dereferences null.
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub: return Hub().Grating(df);
    case EConnector::ConnectorQV: return QV().Grating(df);
    // The Raman link's members take no DF: it answers for whichever registered function routes to
    // it.
    case EConnector::ConnectorRaman: return Celvista().Grating();
    default:
        OptionWarning("CDevices.Grating: Case Else, request for a grating from a non-supported device, DF = ", df, c);
        return 0;
    }
}

void CDevices::SetGrating(qint32 df, qint32 grooves) {
    const qint32 c = ConnectorOf(df);
    switch (c) {
    // A hub-connected function falls to the default branch and only gets the warning.
    case EConnector::ConnectorQV: QV().SetGrating(df, grooves); break;
    case EConnector::ConnectorRaman: Celvista().SetGrating(grooves); break;
    default:
        // The hub's gratings are fixed by its configuration.
        OptionWarning("CDevices.Grating: Case Else, request to set a grating from a non-supported device, DF = ", df, c);
        break;
    }
}

QString CDevices::GratingString(qint32 df) {
    const qint32 c = ConnectorOf(df);
    switch (c) {
    // Each branch reads the groove count through the same carrier call as Grating, then formats it
    // with GratingText.
    case EConnector::ConnectorHub: return GratingText(Hub().Grating(df));
    case EConnector::ConnectorQV: return GratingText(QV().Grating(df));
    case EConnector::ConnectorRaman: return GratingText(Celvista().Grating());
    default:
        OptionWarning("CDevices.GratingString: Case Else, request for a grating from a non-supported device, DF = ", df, c);
        return GratingText(0);
    }
}

qint32 CDevices::GratingTurretItem(qint32 df, qint32 index) {
    const qint32 c = ConnectorOf(df);
    switch (c) {
    // The hub has no grating turret here, so hub functions get the warning and 0; the index goes
    // to the carrier unchanged, counted from 0.
    case EConnector::ConnectorQV: return QV().GratingTurretItem(df, index);
    case EConnector::ConnectorRaman: return Celvista().GratingTurretItem(index);
    default:
        OptionWarning("CDevices.GratingTurretItem: Case Else, request for a grating item from a non-supported device, DF = ", df, c);
        return 0;
    }
}

qint32 CDevices::NumberOfGratings(qint32 df) {
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorQV: return QV().NumberOfGratings(df);
    case EConnector::ConnectorRaman: return Celvista().NumberOfGratings();
    default:
        OptionWarning("CDevices.NbOfGratings: Case Else, request for nb of gratings from a non-supported device, DF = ", df, c);
        return 0;
    }
}

float CDevices::Dispersion(qint32 df) {
    const qint32 c = ConnectorOf(df);
    switch (c) {
    // The Raman link offers no dispersion through this member, so Raman functions reach the
    // default branch.
    case EConnector::ConnectorHub: return Hub().Dispersion(df);
    case EConnector::ConnectorQV: return QV().Dispersion(df);
    default:
        OptionWarning("CDevices.Dispersion: Case Else, request for a dispersion value from a non-supported device, DF = ", df, c);
        return 0.0f;
    }
}

QString CDevices::DispersionString(qint32 df) {
    const qint32 c = ConnectorOf(df);
    // Starting at -1 makes an unsupported connector, or a carrier that itself reports -1, print
    // "Unknown" instead of a number.
    float d = -1.0f;
    switch (c) {
    case EConnector::ConnectorHub: d = Hub().Dispersion(df); break;
    case EConnector::ConnectorQV: d = QV().Dispersion(df); break;
    default:
        OptionWarning("CDevices.DispersionString: Case Else, request for a dispersion value from a non-supported device, DF = ", df, c);
        break;
    }
    // An exact float comparison is used, so only the exact value -1 counts as unknown; for
    // example, 2.4 gives "2.4nm/mm".
    return d == -1.0f ? QStringLiteral("Unknown") : CStr(d) + QStringLiteral("nm/mm");
}

float CDevices::CurrentGratingMinPos(qint32 df) {
    switch (ConnectorOf(df)) {
    // For the spectrometer, the current grating's lower limit is its general MinPos; hub functions
    // get the short warning and 0.
    case EConnector::ConnectorQV: return QV().MinPos(df);
    case EConnector::ConnectorRaman: return Celvista().CurrentGratingMinPos();
    default:
        NotAvailable("CurrentGratingMinPos");
        return 0.0f;
    }
}

DevicePos CDevices::CurrentGratingMaxPos(qint32 df) {
    switch (ConnectorOf(df)) {
    // The spectrometer's Single maximum is widened to double and converted with Vb::CInt, so the
    // result is an integer DevicePos, while the Raman link keeps a Single one.
    case EConnector::ConnectorQV: return DevicePos::Integer(Vb::CInt(static_cast<double>(QV().MaxPos(df))));
    case EConnector::ConnectorRaman: return DevicePos::Single(Celvista().CurrentGratingMaxPos());
    default:
        NotAvailable("CurrentGratingMaxPos");
        // The default-constructed DevicePos is what callers get for any connector other than the
        // spectrometer or Raman.
        return {};
    }
}

// ---------------------------------------------------------------- slits

bool CDevices::HasSlits(qint32 df) {
    // Only monochromators have slits, whatever carries them.
    if (!MGlobals::IsMono(df)) return false;
    // The IsMono test runs before ConnectorOf, so asking about a polariser or the turret never
    // triggers the registry's unregistered warning.
    switch (ConnectorOf(df)) {
    case EConnector::ConnectorQV: return QV().QVHasSlits(df);
    case EConnector::ConnectorRaman: return Celvista().HasSlits();
    default: return false;
    }
}

double CDevices::SlitMin(qint32 df) {
    switch (ConnectorOf(df)) {
    // HasSlits repeats the mono test and asks the carrier, so a non-mono, or a carrier without
    // slits, yields 0.0 without calling SlitMin; no warning is logged on any path here.
    case EConnector::ConnectorQV: return HasSlits(df) ? QV().SlitMin(df) : 0.0;
    case EConnector::ConnectorRaman: return HasSlits(df) ? Celvista().SlitMin() : 0.0;
    default: return 0.0;
    }
}

double CDevices::SlitMax(qint32 df) {
    switch (ConnectorOf(df)) {
    case EConnector::ConnectorQV: return HasSlits(df) ? QV().SlitMax(df) : 0.0;
    case EConnector::ConnectorRaman: return HasSlits(df) ? Celvista().SlitMax() : 0.0;
    default: return 0.0;
    }
}

double CDevices::SlitSize(qint32 df) {
    switch (ConnectorOf(df)) {
    case EConnector::ConnectorQV: return HasSlits(df) ? QV().SlitSize(df) : 0.0;
    case EConnector::ConnectorRaman: return HasSlits(df) ? Celvista().SlitSize() : 0.0;
    default: return 0.0;
    }
}

void CDevices::SetSlitSize(qint32 df, double size) {
    // The carrier checks the size against its own limits.
    switch (ConnectorOf(df)) {
    case EConnector::ConnectorQV:
        // Without slits the request is dropped silently, with no warning.
        if (HasSlits(df)) QV().SetSlitSize(df, size);
        break;
    case EConnector::ConnectorRaman:
        if (HasSlits(df)) Celvista().SetSlitSize(size);
        break;
    default: break;
    }
}

qint32 CDevices::NumberOfDiscreteSlits(qint32 df) {
    // Only the Raman link has discrete slit steps; every other connector reports 0 without a
    // warning, so a caller's loop over them runs no times.
    return ConnectorOf(df) == EConnector::ConnectorRaman ? Celvista().NumberOfDiscreteSlits() : 0;
}

double CDevices::DiscreteSlitValue(qint32 df, qint32 index) {
    // The index is passed on unchanged and counted from 0.
    if (ConnectorOf(df) == EConnector::ConnectorRaman) return Celvista().DiscreteSlitSizeValue(index);
    NotAvailable("DiscreteSlitValue");
    return 0.0;
}

// ---------------------------------------------------------------- confocal pinhole (Raman only)

bool CDevices::HasHole(qint32 df) {
    // Short-circuit: the Raman link is asked about a pinhole only when the function routes to it.
    return ConnectorOf(df) == EConnector::ConnectorRaman && Celvista().HasHole();
}

double CDevices::HoleMin(qint32 df) {
    const qint32 c = ConnectorOf(df);
    // The limits come straight from the link without a HasHole test, whereas HoleSize and
    // SetHoleSize check for the hole first.
    if (c == EConnector::ConnectorRaman) return Celvista().HoleMin();
    OptionWarning("CDevices.HoleMin: Case Else, request for min hole from a non-supported device, DF = ", df, c);
    return 0.0;
}

double CDevices::HoleMax(qint32 df) {
    const qint32 c = ConnectorOf(df);
    if (c == EConnector::ConnectorRaman) return Celvista().HoleMax();
    OptionWarning("CDevices.HoleMax: Case Else, request for max hole from a non-supported device, DF = ", df, c);
    return 0.0;
}

double CDevices::HoleSize(qint32 df) {
    const qint32 c = ConnectorOf(df);
    if (c == EConnector::ConnectorRaman) return HasHole(df) ? Celvista().HoleSize() : 0.0;
    OptionWarning("CDevices.HoleSize: Case Else, request for hole size from a non-supported device, DF = ", df, c);
    return 0.0;
}

void CDevices::SetHoleSize(qint32 df, double size) {
    const qint32 c = ConnectorOf(df);
    if (c == EConnector::ConnectorRaman) {
        // The link takes a Single, so the size is narrowed to float here.
        if (HasHole(df)) Celvista().SetHoleSize(static_cast<float>(size));
        return;
    }
    OptionWarning("CDevices.HoleSize: Case Else, request to set hole size from a non-supported device, DF = ", df, c);
}

qint32 CDevices::NumberOfDiscreteHoles(qint32 df) {
    return ConnectorOf(df) == EConnector::ConnectorRaman ? Celvista().NumberOfDiscreteHoles() : 0;
}

double CDevices::DiscreteHoleValue(qint32 df, qint32 index) {
    if (ConnectorOf(df) == EConnector::ConnectorRaman) return Celvista().DiscreteHoleSizeValue(index);
    NotAvailable("DiscreteHoleValue");
    return 0.0;
}

// ---------------------------------------------------------------- filter wheels

bool CDevices::HasFilters(qint32 df) {
    switch (ConnectorOf(df)) {
    case EConnector::ConnectorQV: return QV().QVHasFW(df);
    // A Raman function is always taken to have a filter wheel, without asking the link.
    case EConnector::ConnectorRaman: return true;
    default: return false;
    }
}

qint32 CDevices::NumberOfFilters(qint32 df) {
    switch (ConnectorOf(df)) {
    case EConnector::ConnectorQV: return HasFilters(df) ? QV().NbOfFilters(df) : 0;
    // The Raman count is read directly; its HasFilters is always true, so no test is needed.
    case EConnector::ConnectorRaman: return Celvista().NumberOfFilters();
    default: return 0;
    }
}

double CDevices::FilterWheelItem(qint32 df, qint32 index) {
    const qint32 c = ConnectorOf(df);
    switch (c) {
    // The caller counts from 0 and the spectrometer from 1, so index 0 reads position 1.
    case EConnector::ConnectorQV: return HasFilters(df) ? QV().FilterDescription(df, index + 1) : 0.0;
    case EConnector::ConnectorRaman: return Celvista().FilterWheelItem(index);
    default:
        OptionWarning("CDevices.FilterWheelItem: Case Else, request for a filter wheel item from a non-supported device, DF = ", df, c);
        return 0.0;
    }
}

QString CDevices::FilterWheelItemName(qint32 df, qint32 index) {
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorQV:
        // The spectrometer's filters have no names: the value is the name.
        return HasFilters(df) ? CStr(static_cast<float>(QV().FilterDescription(df, index + 1))) : QString();
    case EConnector::ConnectorRaman: return Celvista().FilterWheelItemName(index);
    default:
        OptionWarning("CDevices.FilterWheelItemName: Case Else, request for a filter wheel item from a non-supported device, DF = ", df, c);
        return {};
    }
}

double CDevices::FilterValue(qint32 df) {
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorQV: {
        // Position 0 is the empty place of the wheel.
        const qint32 p = QV().FilterPosition(df);
        // A wheel standing at 0 reads 0.0 without calling FilterDescription.
        return p == 0 ? 0.0 : QV().FilterDescription(df, p);
    }
    case EConnector::ConnectorRaman: return HasFilters(df) ? Celvista().FilterValue() : 0.0;
    default:
        OptionWarning("CDevices.FilterValue: Case Else, request for a filter from a non-supported device, DF = ", df, c);
        return 0.0;
    }
}

// The value is mapped back to a position by searching the carrier's own list, so only a value that
// was read from that list, or that rounds to the same Single, moves the wheel.
void CDevices::SetFilterValue(qint32 df, double value) {
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorQV: {
        // A spectrometer function without a wheel returns here silently, before the search and
        // without the final warning.
        if (!HasFilters(df)) return;
        // The search stops at the wheel's last position: a value no position carries moves nothing.
        const qint32 n = QV().NbOfFilters(df);
        // Positions run 1..n; if n is 0 or less, the loop is skipped and the no-match warning
        // follows.
        for (qint32 p = 1; p <= n; ++p) {
            // Both sides are rounded to Single: a double 0.1 from a caller and the Single 0.1 in
            // the list differ as doubles but compare equal here.
            if (SameSingle(QV().FilterDescription(df, p), value)) {
                // The first matching position is taken, so for duplicate values the lowest
                // position wins.
                QV().SetFilterPosition(df, p);
                return;
            }
        }
        break;
    }
    case EConnector::ConnectorRaman: {
        const qint32 n = Celvista().NumberOfFilters();
        for (qint32 i = 0; i < n; ++i) {
            // The Raman wheel counts from 0 to n-1, and its index is set directly with
            // SetFilterIndex.
            if (SameSingle(Celvista().FilterWheelItem(i), value)) {
                Celvista().SetFilterIndex(i);
                return;
            }
        }
        break;
    }
    default:
        OptionWarning("CDevices.FilterValue: Case Else, request to set filter from a non-supported device, DF = ", df, c);
        // Returning here skips the no-match warning below, so an unsupported connector logs one
        // line only.
        return;
    }
    // Reached only by the break out of a completed spectrometer or Raman search that found no
    // match.
    MDebug::Warn(QStringLiteral("CDevices.FilterValue: no filter position carries the value ") + CStr(static_cast<float>(value)) +
         QStringLiteral(", DF = ") + CStr(df) + QStringLiteral(", nothing moved"));
}

// ---------------------------------------------------------------- edge filters (Raman only)

qint32 CDevices::NumberOfEdgeFilters(qint32 df) {
    // Edge filters exist only on the Raman link; every other connector gets the short warning and
    // 0.
    if (ConnectorOf(df) == EConnector::ConnectorRaman) return Celvista().NumberOfEdgeFilters();
    NotAvailable("NumberOfEdgeFilters");
    return 0;
}

qint32 CDevices::ActiveEdgeFilterIndex(qint32 df) {
    if (ConnectorOf(df) == EConnector::ConnectorRaman) return Celvista().ActiveEdgeFilterIndex();
    NotAvailable("ActiveEdgeFilter");
    return 0;
}

void CDevices::SetActiveEdgeFilterIndex(qint32 df, qint32 index) {
    // Any other connector drops the index with the short warning; the link checks the index
    // itself.
    if (ConnectorOf(df) == EConnector::ConnectorRaman) Celvista().SetActiveEdgeFilterIndex(index);
    else NotAvailable("ActiveEdgeFilter");
}

double CDevices::EdgeFilterValue(qint32 df, qint32 index) {
    // The index goes to the link unchanged, counted from 0.
    if (ConnectorOf(df) == EConnector::ConnectorRaman) return Celvista().EdgeFilterValue(index);
    NotAvailable("EdgeFilterValue");
    return 0.0;
}

// ---------------------------------------------------------------- emission filters (Raman only)

qint32 CDevices::NumberOfEmissionFilters(qint32 df) {
    const qint32 c = ConnectorOf(df);
    // Only the Raman link reports emission filters; for any other connector this warns and returns
    // 0, which stops every value and item member below before it reaches its own connector test.
    if (c == EConnector::ConnectorRaman) return Celvista().NumberOfEmissionFilters();
    OptionWarning("CDevices.NbOfEmissionFilters: Case Else, request for nb of filters from a non-supported device, DF = ", df, c);
    return 0;
}

// A single emission filter cannot be changed: the value members act only with two or more.
double CDevices::EmissionFilterValue(qint32 df) {
    // With one filter the value reads 0.0 without asking the link; with two or more it comes from
    // the link.
    if (NumberOfEmissionFilters(df) <= 1) return 0.0;
    const qint32 c = ConnectorOf(df);
    if (c == EConnector::ConnectorRaman) return Celvista().EmissionFilterValue();
    OptionWarning("CDevices.(Get)EmissionFilterValue: Case Else, request for a filter item from a non-supported device, DF = ", df, c);
    return 0.0;
}

void CDevices::SetEmissionFilterValue(qint32 df, double value) {
    // With one filter, or none, the request is dropped silently, so nothing is switched.
    if (NumberOfEmissionFilters(df) <= 1) return;
    const qint32 c = ConnectorOf(df);
    if (c == EConnector::ConnectorRaman) Celvista().SetEmissionFilterValue(value);
    else OptionWarning("CDevices.(Let)EmissionFilterValue: Case Else, request for a filter item from a non-supported device, DF = ", df, c);
}

double CDevices::EmissionFilterItem(qint32 df, qint32 index) {
    // Items are readable with a single filter, since only zero filters returns early here, unlike
    // the value members, which need two.
    if (NumberOfEmissionFilters(df) <= 0) return 0.0;
    const qint32 c = ConnectorOf(df);
    if (c == EConnector::ConnectorRaman) return Celvista().EmissionFilterItem(index);
    OptionWarning("CDevices.EmissionFilterItem: Case Else, request for a filter wheel item from a non-supported device, DF = ", df, c);
    return 0.0;
}

QString CDevices::EmissionFilterItemName(qint32 df, qint32 index) {
    // With no emission filters the name is an empty string.
    if (NumberOfEmissionFilters(df) <= 0) return {};
    const qint32 c = ConnectorOf(df);
    if (c == EConnector::ConnectorRaman) return Celvista().EmissionFilterItemName(index);
    OptionWarning("CDevices.EmissionFilterItemName: Case Else, request for a filter wheel item from a non-supported device, DF = ", df, c);
    return {};
}

// ---------------------------------------------------------------- switching mirrors (spectrometer only)

bool CDevices::HasMirror(qint32 df, qint32 location) {
    // Short-circuit: the spectrometer is asked only for spectrometer functions; location is passed
    // through as given.
    return ConnectorOf(df) == EConnector::ConnectorQV && QV().HasMirror(df, location);
}

qint32 CDevices::MirrorPosition(qint32 df, qint32 location) {
    const qint32 c = ConnectorOf(df);
    // Location and position are passed through without any check here, and reading needs no
    // HasMirror test first.
    if (c == EConnector::ConnectorQV) return QV().MirrorPosition(df, location);
    OptionWarning("CDevices.MirrorPosition [get]: Case Else, request for Mirror position from a non-supported device, DF = ", df, c);
    return 0;
}

void CDevices::SetMirrorPosition(qint32 df, qint32 location, qint32 position) {
    const qint32 c = ConnectorOf(df);
    // Setting also skips HasMirror; the spectrometer receives the location and position exactly as
    // given.
    if (c == EConnector::ConnectorQV) QV().SetMirrorPosition(df, location, position);
    else OptionWarning("CDevices.MirrorPosition [let]: Case Else, set mirror position for a non-supported device, DF = ", df, c);
}
