/*
 * Shows and sets the three potentiometers of the detector module, choosing the hub's MRV or MR03
 * commands by module. Ranges::FromSettings reads the limits, and Step, ValueFromIndex and
 * IndexFromValue convert between a value and a wiper index 0 to 63. The constructor reads each
 * wiper once with m_loading set, so loading sends nothing back. After that, a committed value or
 * index goes straight to the module through SetWCR, and the other field of the same row is
 * updated. The paired m_updatingValue and m_updatingIndex flags keep that echo from sending a
 * second command.
 */
#include "FMRV.h"
#include "CheckedSpinBox.h"
#include "NumberEntry.h"
#include "CKVHub.h"
#include "GreyedWhileWaiting.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString kMrvTitle = QStringLiteral("MRV-04 Control");

// Reads a KVHub\MRV key under the application's title and converts it to a number with Vb::Val, so
// the default applies when the key is missing.
double MrvSetting(const char* key, double def) {
    return Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("KVHub\\MRV"), QLatin1String(key), def));
}

qint32 Nearest(double v) {
    return Vb::CLng(MGlobals::ArithRound(QVariant(v), 0).toDouble());
}

// A value edit steps one step at a time with the arrows and five with Page Up and Page Down,
// and takes a typed value as the nearest one of the form lowest value + whole steps.
class StepEdit : public DecimalSpinBox {
public:
    using DecimalSpinBox::DecimalSpinBox;

    // Example for HV with step 270 / 63 ≈ 4.286: typed 700 gives (700 - 680) / 4.286 ≈ 4.67, which
    // rounds to 5, so the box takes 680 + 5 × 4.286 ≈ 701.43.
    double valueFromText(const QString& text) const override {
        const double typed = QDoubleSpinBox::valueFromText(text);
        const double step = singleStep();
        // A zero step, as when low equals high, would divide by zero, so the typed value is kept.
        if (step <= 0) return typed;
        const double snapped = minimum() + Nearest((typed - minimum()) / step) * step;
        return qBound(minimum(), snapped, maximum());
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
            // stepBy moves by whole single steps, so Page Up moves five steps, about 21.4 for HV.
            stepBy(event->key() == Qt::Key_PageUp ? 5 : -5);
            event->accept();
            return;
        }
        DecimalSpinBox::keyPressEvent(event);
    }
};

} // namespace

FMRV::Ranges FMRV::Ranges::FromSettings() {
    Ranges r;
    r.HVLow = MrvSetting("HVLow", 680);
    r.HVHigh = MrvSetting("HVHigh", 950);
    r.VthLow = MrvSetting("VthLow", 5);
    r.VthHigh = MrvSetting("VthHigh", 280);
    r.VzcLow = MrvSetting("VzcLow", -7.5);
    r.VzcHigh = MrvSetting("VzcHigh", 7.5);
    return r;
}

// The 64 indices leave 63 intervals. With the defaults this gives HV ≈ 4.286, Vth ≈ 4.365 and Vzc
// = 15 / 63 ≈ 0.238.
double FMRV::Ranges::Step(int pot) const {
    switch (pot) {
    case HV: return (HVHigh - HVLow) / 63.0;
    case Vth: return (VthHigh - VthLow) / 63.0;
    // The span from the magnitude of the lowest value up to the highest.
    default: return (std::fabs(VzcLow) + VzcHigh) / 63.0;
    }
}

double FMRV::Ranges::ValueFromIndex(int pot, int index, bool afterLoad) const {
    const double step = Step(pot);
    switch (pot) {
    // HV: index 0 is 680 and index 63 is 950.
    case HV: return HVLow + step * index;
    // Vth: index 0 gives 64 × 4.365 ≈ 279.4 and index 63 gives about 4.37; VthLow enters only
    // through the step.
    case Vth: return step * (64 - index);
    // Both forms give -7.5 at index 0 and 7.5 at index 63 with the default range. They agree for
    // every index whenever VzcHigh equals |VzcLow|.
    default: return afterLoad ? step * index - std::fabs(VzcLow) : step * (index - 31.5);
    }
}

quint8 FMRV::Ranges::IndexFromValue(int pot, double value) const {
    const double step = Step(pot);
    qint32 index = 0;
    switch (pot) {
    case HV: index = Nearest((value - HVLow) / step); break;
    // Example: Vth 280 gives 280 / 4.365 ≈ 64.1, which rounds to 64, so the index is 0.
    case Vth: index = 64 - Nearest(value / step); break;
    // Example: Vzc -7.5 gives -31.5 + 31.5 = 0.
    default: index = Nearest(value / step + 31.5); break;
    }
    return static_cast<quint8>(index);
}

FMRV::FMRV(CKVHub& hub, Module module, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_hub(hub), m_module(module) {
    setObjectName(QStringLiteral("FMRV"));
    const QString name = module == Module::MRV ? QStringLiteral("MRV-04") : QStringLiteral("MR03");
    setWindowTitle(name + QStringLiteral(" Control"));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* banner = new QLabel(name + QStringLiteral(" Control.  Please note that updates of the displayed values are applied immediately, "
                                                    "although the displayed values are only read from the MRV when this window is opened."),
                              this);
    banner->setWordWrap(true);
    banner->setFixedWidth(330);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(banner);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("X-Axis Index Value"), this), 0, 2);
    // Slot 0 is unused because the rows and the arrays are indexed by pot numbers 1 to 3.
    const char* captions[4] = {nullptr, "High Voltage (HV):", "Threshold (Vth):", "Zero Crossing (Vzc):"};
    for (int pot = HV; pot <= Vzc; ++pot) {
        m_values[pot] = new StepEdit(this);
        m_values[pot]->setObjectName(QStringLiteral("cwneValue%1").arg(pot));
        m_values[pot]->setDecimals(3);
        // Without keyboard tracking, valueChanged fires only when the edit is committed, so each
        // typed value sends one command rather than one per keystroke.
        m_values[pot]->setKeyboardTracking(false);
        m_indexes[pot] = new NumberSpinBox(this);
        m_indexes[pot]->setObjectName(QStringLiteral("cwneIndex%1").arg(pot));
        m_indexes[pot]->setRange(0, 63);
        m_indexes[pot]->setKeyboardTracking(false);
        grid->addWidget(new QLabel(QLatin1String(captions[pot]), this), pot, 0);
        grid->addWidget(m_values[pot], pot, 1);
        grid->addWidget(m_indexes[pot], pot, 2);
        connect(m_values[pot], &QDoubleSpinBox::valueChanged, this, [this, pot] { ValueEdited(pot); });
        connect(m_indexes[pot], &QSpinBox::valueChanged, this, [this, pot] { IndexEdited(pot); });
    }
    // Sits in the Vth row because that row's index runs opposite to its value.
    grid->addWidget(new QLabel(QStringLiteral("Note reversal"), this), Vth, 3);

    m_default = new QPushButton(QStringLiteral("Set as default"), this);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    // The defaults programmed are the values the window shows.
    connect(m_default, &QPushButton::clicked, this, [this] {
        if (NumberEntry::CommitFields(this)) SetAsDefault();
    });
    // The values are sent as they are entered; one the number check refuses keeps the window open.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (NumberEntry::CommitFields(this)) accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_default);
    buttons->addStretch();
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_ranges = Ranges::FromSettings();
    // Set so that the setValue calls in LoadPot reach ValueEdited and IndexEdited without writing
    // back to the module.
    m_loading = true;
    for (int pot : {Vzc, HV, Vth}) LoadPot(pot);
    m_loading = false;
}

void FMRV::LoadPot(int pot) {
    const double low = pot == HV ? m_ranges.HVLow : pot == Vth ? m_ranges.VthLow : m_ranges.VzcLow;
    const double high = pot == HV ? m_ranges.HVHigh : pot == Vth ? m_ranges.VthHigh : m_ranges.VzcHigh;
    const double step = m_ranges.Step(pot);
    QDoubleSpinBox* v = m_values[pot];
    // The range and step are set before the value so that the loaded value is neither clamped
    // against the spin box's initial limits nor snapped with its initial step.
    v->setRange(low, high);
    v->setSingleStep(step);
    const quint8 index = GetWCR(pot);
    m_indexes[pot]->setValue(index);
    v->setValue(m_ranges.ValueFromIndex(pot, index, true));
}

quint8 FMRV::GetWCR(int pot) {
    return m_module == Module::MRV ? m_hub.MRV_GetWCR(static_cast<quint8>(pot)) : m_hub.MR03_GetWCR(static_cast<quint8>(pot));
}

bool FMRV::SetWCR(int pot, quint8 index) {
    return m_module == Module::MRV ? m_hub.MRV_SetWCR(static_cast<quint8>(pot), index) : m_hub.MR03_SetWCR(static_cast<quint8>(pot), index);
}

bool FMRV::Program(int pot) {
    return m_module == Module::MRV ? m_hub.MRV_Program(static_cast<quint8>(pot)) : m_hub.MR03_Program(static_cast<quint8>(pot));
}

void FMRV::ValueEdited(int pot) {
    if (m_loading || m_updatingIndex[pot]) return;
    // Greying the window takes the focus from the value, whose commit comes back here.
    const GreyedWhileWaiting waiting(this);
    const quint8 index = m_ranges.IndexFromValue(pot, m_values[pot]->value());
    SetWCR(pot, index);
    // The flag makes IndexEdited ignore the index set below, so the module gets this wiper only
    // once.
    m_updatingValue[pot] = true;
    m_indexes[pot]->setValue(index);
    m_updatingValue[pot] = false;
}

void FMRV::IndexEdited(int pot) {
    if (m_loading || m_updatingValue[pot]) return;
    const int index = m_indexes[pot]->value();
    SetWCR(pot, static_cast<quint8>(index));
    m_updatingIndex[pot] = true;
    // Goes through the StepEdit snap, so the shown value is the nearest step to this formula's
    // result.
    m_values[pot]->setValue(m_ranges.ValueFromIndex(pot, index, false));
    m_updatingIndex[pot] = false;
}

void FMRV::SetAsDefault() {
    // Each pot is programmed in turn, and a failure is only logged, so the message below appears
    // after all three attempts whatever their results.
    for (int pot = HV; pot <= Vzc; ++pot)
        if (!Program(pot))
            MDebug::LogMessage(QStringLiteral("FMRV.cmdButton_Click: failed to program pot#: ") + Vb::CStr(pot), MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Default values set."), Ui::Information, windowTitle());
}

namespace {

// Opened while the module does not answer: index 0 everywhere.
[[maybe_unused]] const bool kFMRVScreenshot = ScreenshotRegistry::Register(QStringLiteral("FMRV"), []() -> QWidget* {
    // Static so that the hub outlives the dialog that keeps a reference to it.
    static CKVHub hub(CKVHub::Surroundings{});
    hub.fDebugNoHub = true;
    return new FMRV(hub);
});

} // namespace
