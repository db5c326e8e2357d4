// The Raman spectrograph's discrete settings (ND filter, grating, slit, pinhole, edge and
// emission filter) and the Raman microscope's mode, chosen from pop-up menus. Each menu is
// filled afresh from the device just before it opens, with the present choice checked;
// choosing an entry sets the device.
#include "AFMain.h"
#include "Vb.h"
#include "WindowInstruments.h"
#include <QApplication>
#include <QCursor>
#include <QMenu>

using namespace Vb;

namespace {

// The Raman connector of the device registry and the microscope-equipped Raman type.
constexpr qint32 kConnectorRaman = 6;

// A number as the menus show it (a whole number without decimals).
QString Number(double v) { return CStr(v); }

// Refills the menu with n items, captions from caption(i - 1), the tag df as text, and the
// check mark on the first item whose index (from 0) satisfies isCurrent.
template <typename CaptionFn, typename CurrentFn>
void FillRamanMenu(AFMain::RamanMenu& menu, qint32 n, qint32 df, bool withTag, CaptionFn caption, CurrentFn isCurrent) {
    menu.Items.clear();
    for (qint32 i = 1; i <= n; ++i) {
        AFMain::RamanMenuItem item;
        item.Caption = caption(i - 1);
        if (withTag) item.Tag = QString::number(df);
        menu.Items.push_back(item);
    }
    for (qint32 i = 1; i <= n; ++i) {
        if (isCurrent(i - 1)) {
            menu.Items[static_cast<size_t>(i - 1)].Checked = true;
            break;
        }
    }
}

// The device function that the menu's first item carries (0 when the menu is empty).
qint32 MenuDF(const AFMain::RamanMenu& menu) {
    if (menu.Items.empty()) return 0;
    return CLng(Val(menu.Items.front().Tag));
}

// Shows the hourglass for as long as the setter runs (the Raman setters wait for their motors).
template <typename Fn>
void WithHourglass(Fn fn) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        fn();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

bool IndexValid(const AFMain::RamanMenu& menu, qint16 index) {
    return index >= 1 && index <= static_cast<qint32>(menu.Items.size());
}

} // namespace

void AFMain::PopulateFilterMenu(qint32 df) {
    IDevices& dev = Devices(*this);
    ICelvista* cv = Celvista(*this);
    const bool values = dev.Connector(df) == kConnectorRaman && cv && cv->RamanType() == 0;
    const double current = dev.FilterValue(df);
    FillRamanMenu(popFilterList, dev.NumberOfFilters(df), df, true,
         [&](qint32 k) { return values ? Number(dev.FilterWheelItem(df, k)) : dev.FilterWheelItemName(df, k); },
         [&](qint32 k) { return dev.FilterWheelItem(df, k) == current; });
}

void AFMain::PopulateGratingMenu(qint32 df) {
    IDevices& dev = Devices(*this);
    const qint32 current = dev.Grating(df);
    FillRamanMenu(popGratingList, dev.NumberOfGratings(df), df, true,
         [&](qint32 k) { return QString::number(dev.GratingTurretItem(df, k)); },
         [&](qint32 k) { return dev.GratingTurretItem(df, k) == current; });
}

void AFMain::PopulateSlitMenu(qint32 df) {
    IDevices& dev = Devices(*this);
    const float current = static_cast<float>(dev.SlitSize(df));
    FillRamanMenu(popSlitList, dev.NumberOfDiscreteSlits(df), df, true,
         [&](qint32 k) { return Number(dev.DiscreteSlitValue(df, k)); },
         [&](qint32 k) { return static_cast<float>(dev.DiscreteSlitValue(df, k)) == current; });
}

void AFMain::PopulateHoleMenu(qint32 df) {
    IDevices& dev = Devices(*this);
    const float current = static_cast<float>(dev.HoleSize(df));
    FillRamanMenu(popHoleList, dev.NumberOfDiscreteHoles(df), df, true,
         [&](qint32 k) { return Number(dev.DiscreteHoleValue(df, k)); },
         [&](qint32 k) { return static_cast<float>(dev.DiscreteHoleValue(df, k)) == current; });
}

void AFMain::PopulateEdgeFilterMenu(qint32 df) {
    IDevices& dev = Devices(*this);
    ICelvista* cv = Celvista(*this);
    const qint32 active = dev.ActiveEdgeFilterIndex(df);
    FillRamanMenu(popEdgeFilterList, dev.NumberOfEdgeFilters(df), df, true,
         [&](qint32 k) { return cv ? cv->EdgeFilterName(k) : QString(); },
         [&](qint32 k) { return k == active; });
}

void AFMain::PopulateEmissionFilterMenu(qint32 df) {
    IDevices& dev = Devices(*this);
    const double current = dev.EmissionFilterValue(df);
    FillRamanMenu(popEmissionFilterList, dev.NumberOfEmissionFilters(df), df, true,
         [&](qint32 k) { return dev.EmissionFilterItemName(df, k); },
         [&](qint32 k) { return dev.EmissionFilterItem(df, k) == current; });
}

void AFMain::PopulateMicroscopeModeMenu() {
    ICelvista* cv = Celvista(*this);
    // The microscope's own view (0 image, 1 time resolved), not a measurement mode.
    const qint32 view = cv ? cv->MicroscopeMode() : -1;
    FillRamanMenu(popMicroscopeModeList, 2, 0, false,
         [](qint32 k) { return k == 0 ? QStringLiteral("Image") : QStringLiteral("Time resolved"); },
         [&](qint32 k) { return k == view; });
}

void AFMain::filtersubroot_Click(qint16 Index) {
    if (!IndexValid(popFilterList, Index)) return;
    // The ND wheel is moved on the Raman link itself; the device function is not needed.
    ICelvista* cv = Celvista(*this);
    if (!cv) return;
    WithHourglass([&] { cv->SetFilterIndex(Index - 1); });
}

void AFMain::gratingsubroot_Click(qint16 Index) {
    IDevices& dev = Devices(*this);
    if (!IndexValid(popGratingList, Index)) return;
    const qint32 df = MenuDF(popGratingList);
    WithHourglass([&] { dev.SetGrating(df, dev.GratingTurretItem(df, Index - 1)); });
}

void AFMain::slitsubroot_Click(qint16 Index) {
    IDevices& dev = Devices(*this);
    if (!IndexValid(popSlitList, Index)) return;
    const qint32 df = MenuDF(popSlitList);
    WithHourglass([&] { dev.SetSlitSize(df, static_cast<float>(dev.DiscreteSlitValue(df, Index - 1))); });
}

void AFMain::holesubroot_Click(qint16 Index) {
    IDevices& dev = Devices(*this);
    if (!IndexValid(popHoleList, Index)) return;
    const qint32 df = MenuDF(popHoleList);
    WithHourglass([&] { dev.SetHoleSize(df, static_cast<float>(dev.DiscreteHoleValue(df, Index - 1))); });
}

void AFMain::edgefiltersubroot_Click(qint16 Index) {
    IDevices& dev = Devices(*this);
    if (!IndexValid(popEdgeFilterList, Index)) return;
    const qint32 df = MenuDF(popEdgeFilterList);
    WithHourglass([&] { dev.SetActiveEdgeFilterIndex(df, Index - 1); });
}

void AFMain::emissionfiltersubroot_Click(qint16 Index) {
    IDevices& dev = Devices(*this);
    if (!IndexValid(popEmissionFilterList, Index)) return;
    const qint32 df = MenuDF(popEmissionFilterList);
    WithHourglass([&] { dev.SetEmissionFilterValue(df, dev.EmissionFilterItem(df, Index - 1)); });
}

void AFMain::microscopemodesubroot_Click(qint16 Index) {
    ICelvista* cv = Celvista(*this);
    if (!cv) return;
    if (Index == 1) WithHourglass([&] { cv->SetMicroscopeMode(0); });
    else if (Index == 2) WithHourglass([&] { cv->SetMicroscopeMode(1); });
}

qint16 AFMain::PopupRamanMenu(RamanMenu& menu) {
    qint32 chosen = 0;
    // A fresh menu for every opening, so no entry of an earlier fill can linger.
    QMenu popup(this);
    popup.setTitle(menu.Caption);
    for (size_t i = 0; i < menu.Items.size(); ++i) {
        QAction* a = popup.addAction(menu.Items[i].Caption);
        a->setCheckable(menu.Items[i].Checked);
        a->setChecked(menu.Items[i].Checked);
        a->setData(static_cast<int>(i + 1));
    }
    if (QAction* picked = popup.exec(QCursor::pos())) chosen = picked->data().toInt();
    if (chosen < 1 || chosen > static_cast<qint32>(menu.Items.size())) return 0;
    const auto index = static_cast<qint16>(chosen);
    if (&menu == &popFilterList) filtersubroot_Click(index);
    else if (&menu == &popGratingList) gratingsubroot_Click(index);
    else if (&menu == &popSlitList) slitsubroot_Click(index);
    else if (&menu == &popHoleList) holesubroot_Click(index);
    else if (&menu == &popEdgeFilterList) edgefiltersubroot_Click(index);
    else if (&menu == &popEmissionFilterList) emissionfiltersubroot_Click(index);
    else if (&menu == &popMicroscopeModeList) microscopemodesubroot_Click(index);
    return index;
}
