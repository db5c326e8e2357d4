// The System Optics Control dialog: its widgets, its load and the showing of a panel.
#include "FMotorControl.h"
#include "CheckedSpinBox.h"
#include "DevicePos.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "NumberEntry.h"
#include "UNumeric.h"
#include "Vb.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

namespace {

using MDebug::Log;
using Vb::CStr;

// Items carry two data roles: the tag is the panel number that ShowPanel takes (-1 for a group
// node), and the key is the text that Node searches for.
constexpr int kTagRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr qint32 kHintPanel = 99;

// These names label the monochromator nodes and, through BuildTree, the polariser nodes as well:
// device functions 1-3 and 4-6 both map to indices 0-2.
const char* const kMonoNodes[3] = {"Excitation", "Emission 1", "Emission 2"};
const char* const kFocusNodes[4] = {"Excitation", "Emission 1", "Emission 2", "Excitation 2"};
// The captions for focus panels 0-3, in mount order 1-4.
const char* const kFocusPorts[4] = {"Excitation Port", "Emission 1 Port", "Emission 2 Port", "Excitation 2 Port"};

// The icon is loaded from the resource path named by the group key, so "MONO" gives
// ":/icons/hardware/MONO.svg". Child nodes copy their group's icon.
QIcon GroupIcon(const QString& key) { return QIcon(QStringLiteral(":/icons/hardware/") + key + QStringLiteral(".svg")); }

// A label and its control on one line; the row is hidden as a whole.
QWidget* Row(const QString& caption, QWidget* field, QLabel** captionOut = nullptr, QWidget* extra = nullptr) {
    // Hiding the returned row hides its caption together with its field, which is why
    // ShowMonoPanel shows and hides rows rather than single controls.
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption);
    // A fixed minimum width keeps the fields on each panel lined up below one another whatever the
    // caption length.
    label->setMinimumWidth(74);
    h->addWidget(label);
    h->addWidget(field, 1);
    if (extra) h->addWidget(extra);
    if (captionOut) *captionOut = label;
    return row;
}

// When the text is missing, findText returns -1, and that index leaves the list with no selection.
void SelectText(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    list->setCurrentIndex(index);
}

} // namespace

// Every widget is built before Load, because Load enables focus controls, relabels captions and
// shows the start panel.
FMotorControl::FMotorControl(MotorControlSurroundings around, qint32 startPanel, QWidget* parent)
    : QDialog(parent), m_around(std::move(around)), m_startPanel(startPanel) {
    setObjectName(QStringLiteral("FMotorControl"));
    setWindowTitle(QStringLiteral("System Optics Control"));
    setModal(true);
    BuildWidgets();
    Load();
}

FMotorControl::~FMotorControl() = default;

// ---------------------------------------------------------------- widgets

QWidget* FMotorControl::BuildMonoPanel(qint32 i) {
    // Panel i (0-2) stands for device function i+1. The "$1" placeholder captions below are
    // replaced by ShowMonoPanel the first time the panel is shown.
    MonoControls& m = m_mono[static_cast<size_t>(i)];
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("fraMono%1").arg(i));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(4, 0, 4, 0);
    v->setSpacing(3);
    m.Model = new QLabel(QStringLiteral("Model: $1"));
    m.Range = new QLabel(QStringLiteral("Range: $1 to $2"));
    m.GratingLabel = new QLabel(QStringLiteral("Grating: $1"));
    m.Dispersion = new QLabel(QStringLiteral("Dispersion: $1"));
    for (QLabel* l : {m.Model, m.Range, m.GratingLabel, m.Dispersion}) v->addWidget(l);

    auto* wlField = new QWidget;
    auto* wl = new QHBoxLayout(wlField);
    wl->setContentsMargins(0, 0, 0, 0);
    m.Wavelength = new UNumeric;
    m.Wavelength->setObjectName(QStringLiteral("txtWavelength%1").arg(i));
    m.WavelengthManual = new QLabel(QStringLiteral("Manual"));
    // The wavelength box and its "Manual" label share one line, and only one of them is visible at
    // a time. ShowMonoPanel chooses which.
    m.WavelengthManual->hide();
    wl->addWidget(m.Wavelength, 1);
    wl->addWidget(m.WavelengthManual, 1);
    v->addWidget(Row(QStringLiteral("Wavelength:"), wlField));

    auto* bpField = new QWidget;
    auto* bp = new QHBoxLayout(bpField);
    bp->setContentsMargins(0, 0, 0, 0);
    m.Bandpass = new DecimalSpinBox;
    m.Bandpass->setObjectName(QStringLiteral("numBandpass%1").arg(i));
    m.BandpassManual = new QLabel(QStringLiteral("Manual"));
    bp->addWidget(m.Bandpass, 1);
    bp->addWidget(m.BandpassManual, 1);
    // The caption is kept so that Load can rename it "Slit" when the Raman link is present.
    m.BandpassRow = Row(QStringLiteral("Bandpass:"), bpField, &m.BandpassCaption);
    v->addWidget(m.BandpassRow);

    m.Shutter = new QComboBox;
    m.ShutterRow = Row(QStringLiteral("Shutter:"), m.Shutter);
    v->addWidget(m.ShutterRow);
    m.Hole = new DecimalSpinBox;
    m.Hole->setDecimals(1);
    m.HoleRow = Row(QStringLiteral("Hole:"), m.Hole);
    v->addWidget(m.HoleRow);
    m.Filter = new QComboBox;
    m.FilterRow = Row(QStringLiteral("Filter:"), m.Filter);
    v->addWidget(m.FilterRow);
    m.Grating = new QComboBox;
    m.GratingRow = Row(QStringLiteral("Grating:"), m.Grating);
    v->addWidget(m.GratingRow);
    m.Mirror = new QComboBox;
    m.MirrorPosition = new QComboBox;
    m.MirrorRow = Row(QStringLiteral("Mirror:"), m.Mirror, nullptr, m.MirrorPosition);
    v->addWidget(m.MirrorRow);

    auto* bottom = new QHBoxLayout;
    m.Manual = new QCheckBox(QStringLiteral("Manual"));
    m.FindHome = new QPushButton(QStringLiteral("Find Home"));
    bottom->addWidget(m.Manual);
    bottom->addStretch(1);
    bottom->addWidget(m.FindHome);
    v->addLayout(bottom);
    v->addStretch(1);

    // The wavelength entry obeys the filling flag through EditChanged, so values set by
    // ShowMonoPanel are not marked.
    connect(m.Wavelength, &UNumeric::ChangeEvent, this, [this, i] { EditChanged(Wavelength, i); });
    // Enter in the wavelength entry moves the focus to OK, the default button, so a second Return
    // presses it.
    connect(m.Wavelength, &UNumeric::EnterKeyPressEvent, this, [this] { m_ok->setFocus(); });
    connect(m.Bandpass, &QDoubleSpinBox::valueChanged, this, [this, i] { EditChanged(Bandpass, i); });
    connect(m.Hole, &QDoubleSpinBox::valueChanged, this, [this, i] { EditChanged(Hole, i); });
    connect(m.Shutter, &QComboBox::currentIndexChanged, this, [this, i] { ListChanged(Shutter, i); });
    connect(m.Filter, &QComboBox::currentIndexChanged, this, [this, i] { ListChanged(Filter, i); });
    connect(m.Grating, &QComboBox::currentIndexChanged, this, [this, i] { ListChanged(Grating, i); });
    connect(m.Mirror, &QComboBox::currentIndexChanged, this, [this, i] { ListChanged(Mirror, i); });
    // Both the mirror list and its position list set the single Mirror mark for this
    // monochromator.
    connect(m.MirrorPosition, &QComboBox::currentIndexChanged, this, [this, i] { ListChanged(Mirror, i); });
    // The same toggled signal fires when ShowMonoPanel checks the box itself, so it runs what a
    // user click runs.
    connect(m.Manual, &QCheckBox::toggled, this, [this, i](bool on) { ManualClicked(i, on); });
    connect(m.FindHome, &QPushButton::clicked, this, [this, i] { FindHome(i); });
    // Return in these boxes is handled on key release in eventFilter, so the filter is installed
    // on both.
    for (QDoubleSpinBox* box : {m.Bandpass, m.Hole}) box->installEventFilter(this);
    return panel;
}

QWidget* FMotorControl::BuildMopolPanel(qint32 k) {
    // Polariser k (0-2) is device function k+4 and panel k+3.
    MopolControls& m = m_mopol[static_cast<size_t>(k)];
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("fraMopol%1").arg(k));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(4, 0, 4, 0);
    m.Model = new QLabel(QStringLiteral("Model: $1"));
    v->addWidget(m.Model);
    auto* angleField = new QWidget;
    auto* a = new QHBoxLayout(angleField);
    a->setContentsMargins(0, 0, 0, 0);
    m.Angle = new DecimalSpinBox;
    m.Angle->setObjectName(QStringLiteral("numAngle%1").arg(k));
    m.Angle->setRange(-360.0, 360.0);
    m.Angle->setDecimals(2);
    m.Angle->setSuffix(QStringLiteral(" deg"));
    m.Disabled = new QLabel(QStringLiteral("Disabled"));
    m.Disabled->hide();
    a->addWidget(m.Angle, 1);
    a->addWidget(m.Disabled, 1);
    v->addWidget(Row(QStringLiteral("Angle:"), angleField));
    m.MagicAngle = new QPushButton(QStringLiteral("Magic Angle"));
    auto* magic = new QHBoxLayout;
    magic->addStretch(1);
    magic->addWidget(m.MagicAngle);
    v->addLayout(magic);
    m.BeamPath = new QComboBox;
    // The item order matters: index 0 is "In" and index 1 is "Out", which is what ShowMopolPanel
    // selects from IsMopolIn.
    m.BeamPath->addItems({QStringLiteral("In"), QStringLiteral("Out")});
    m.BeamPathRow = new QWidget;
    auto* bp = new QVBoxLayout(m.BeamPathRow);
    bp->setContentsMargins(0, 6, 0, 0);
    bp->addWidget(new QLabel(QStringLiteral("Beam-Path Configuration:")));
    bp->addWidget(m.BeamPath);
    v->addWidget(m.BeamPathRow);
    m.FindHome = new QPushButton(QStringLiteral("Find Home"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m.FindHome);
    v->addLayout(bottom);
    v->addStretch(1);

    connect(m.Angle, &QDoubleSpinBox::valueChanged, this, [this, k] { EditChanged(Angle, k); });
    // The beam-path list is a list, yet it marks through EditChanged, so it obeys the filling flag
    // and not the loading flag.
    connect(m.BeamPath, &QComboBox::currentIndexChanged, this, [this, k] { EditChanged(BeamPath, k); });
    connect(m.MagicAngle, &QPushButton::clicked, this, [this, k] { MagicAngle(k); });
    // FindHome takes a panel number, so polariser k is passed as k+3.
    connect(m.FindHome, &QPushButton::clicked, this, [this, k] { FindHome(k + 3); });
    m.Angle->installEventFilter(this);
    return panel;
}

QWidget* FMotorControl::BuildFocusPanel(qint32 n) {
    // Focus panel n (0-3) is mount n+1 and panel n+6. The fourth mount's button reads "Calibrate"
    // in place of "Find Home".
    FocusControls& f = m_focus[static_cast<size_t>(n)];
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("fraFocus%1").arg(n));
    auto* g = new QGridLayout(panel);
    f.Port = new QLabel(QLatin1String(kFocusPorts[n]));
    f.Sample = new QLabel(QStringLiteral("Sample"));
    f.Slider = new QSlider(Qt::Horizontal);
    f.Slider->setObjectName(QStringLiteral("sldFocus%1").arg(n));
    f.Slider->setRange(0, 100);
    f.Slider->setTickPosition(QSlider::TicksBelow);
    f.Slider->setTickInterval(10);
    f.Zero = new QLabel(QStringLiteral("0%"));
    f.Hundred = new QLabel(QStringLiteral("100%"));
    f.Hundred->setAlignment(Qt::AlignRight);
    f.FindHome = new QPushButton(n == 3 ? QStringLiteral("Calibrate") : QStringLiteral("Find Home"));
    g->addWidget(f.Port, 0, 0);
    g->addWidget(f.Sample, 0, 1, Qt::AlignRight);
    g->addWidget(f.Slider, 1, 0, 1, 2);
    g->addWidget(f.Zero, 2, 0);
    g->addWidget(f.Hundred, 2, 1);
    g->addWidget(f.FindHome, 3, 1, Qt::AlignRight);
    g->setRowStretch(4, 1);
    // Every focus control starts disabled. Load enables only the mounts the hub reports present.
    for (QWidget* w : std::initializer_list<QWidget*>{f.Port, f.Sample, f.Slider, f.Zero, f.Hundred, f.FindHome}) w->setEnabled(false);
    // The slider marks directly through SetMark with no flag, so any value the dialog itself sets
    // also counts as a Focus change.
    connect(f.Slider, &QSlider::valueChanged, this, [this, n] { SetMark(Focus, n); });
    connect(f.FindHome, &QPushButton::clicked, this, [this, n] { FindHome(n + 6); });
    return panel;
}

void FMotorControl::BuildWidgets() {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("tvDevices"));
    m_tree->setHeaderHidden(true);
    m_tree->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_tree->setFixedWidth(165);
    top->addWidget(m_tree);
    m_stack = new QStackedWidget;
    // The panels are added in panel-number order, so the stack index equals the panel number: 0-2
    // monochromators, 3-5 polarisers, 6-9 focus. The hint panel comes after them at stack index
    // 10.
    for (qint32 i = 0; i < 3; ++i) m_panels[static_cast<size_t>(i)] = BuildMonoPanel(i);
    for (qint32 k = 0; k < 3; ++k) m_panels[static_cast<size_t>(k + 3)] = BuildMopolPanel(k);
    for (qint32 n = 0; n < 4; ++n) m_panels[static_cast<size_t>(n + 6)] = BuildFocusPanel(n);
    for (QWidget* p : m_panels) m_stack->addWidget(p);
    m_hintPanel = new QWidget;
    m_hintPanel->setObjectName(QStringLiteral("fraNone"));
    auto* hint = new QVBoxLayout(m_hintPanel);
    auto* text = new QLabel(QStringLiteral("Please select a device from the categories on the left"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    hint->addWidget(text);
    m_stack->addWidget(m_hintPanel);
    top->addWidget(m_stack, 1);
    outer->addLayout(top, 1);

    auto* buttons = new QHBoxLayout;
    m_moveMono = new QPushButton(QStringLiteral("MoveMono"));
    m_moveMopol = new QPushButton(QStringLiteral("MoveMopol"));
    m_ok = new QPushButton(QStringLiteral("&OK"));
    m_apply = new QPushButton(QStringLiteral("&Apply"));
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"));
    // Apply stays disabled until SetMark records a first change.
    m_apply->setEnabled(false);
    // Return on the field's value goes on to OK (or Apply), and Return there presses it.
    m_ok->setDefault(true);
    buttons->addWidget(m_moveMono);
    buttons->addWidget(m_moveMopol);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancelButton);
    outer->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, [this] { CmdOK(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { CmdApply(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { CmdCancel(); });
    connect(m_moveMono, &QPushButton::clicked, this, [this] { MoveMono(); });
    connect(m_moveMopol, &QPushButton::clicked, this, [this] { MoveMopol(); });
    // A node chosen with the mouse or the keys shows its panel (the groups' tag -1: the hint).
    // A panel whose typed value is refused stays on show for its correction.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) {
        // Changes made while loading or during a drive move are ignored. Load also blocks the
        // tree's signals while it selects the start node.
        if (!item || m_loading || m_busy) return;
        // The fields are checked on the panel being left, which m_startPanel still names at this
        // point.
        if (!NumberEntry::CommitFields(Panel(m_startPanel))) {
            // Signals are blocked so that putting the previous node back does not run this handler
            // again.
            const QSignalBlocker block(m_tree);
            m_tree->setCurrentItem(previous);
            return;
        }
        ShowPanel(item->data(0, kTagRole).toInt());
    });
    // The groups stay open.
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) { item->setExpanded(true); });
}

QWidget* FMotorControl::Panel(qint32 panel) const {
    // Any number outside 0-9, such as -1 or 99, gives the hint panel.
    if (panel >= 0 && panel <= 9) return m_panels[static_cast<size_t>(panel)];
    return m_hintPanel;
}

QTreeWidgetItem* FMotorControl::Node(const QString& key) const {
    // This is a linear walk over every item, groups included. Group keys are "MONO", "MOPOL" and
    // "FOCUS"; children use "k" plus their panel number.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kKeyRole).toString() == key) return *it;
    return nullptr;
}

// ---------------------------------------------------------------- load

void FMotorControl::Load() {
    m_loading = true;
    m_closing = false;
    for (qint32 n = 1; n <= 4; ++n) {
        // A missing hub counts as no mounts present, so their controls stay disabled.
        if (!m_around.Hub || !m_around.Hub->FocusPresent(n)) continue;
        const FocusControls& f = m_focus[static_cast<size_t>(n - 1)];
        for (QWidget* w : std::initializer_list<QWidget*>{f.Port, f.Sample, f.Slider, f.Zero, f.Hundred, f.FindHome}) w->setEnabled(true);
        // This runs while m_loading is set, but the slider ignores that flag, so a changed value
        // marks Focus here.
        f.Slider->setValue(Vb::CInt(static_cast<double>(m_around.Hub->FocusPos(n))));
    }
    if (m_around.Celvista && m_around.Celvista->Present())
        for (MonoControls& m : m_mono) m.BandpassCaption->setText(QStringLiteral("Slit"));
    resize(446, 352);
    BuildTree();
    // The start panel is found by its key. For example, start panel 4 looks up "k4", the Emission
    // 1 polariser; 99 has no node and falls through to the hint.
    if (QTreeWidgetItem* node = Node(QStringLiteral("k") + CStr(m_startPanel))) {
        // The blocker stops currentItemChanged from running CommitFields and ShowPanel a second
        // time.
        const QSignalBlocker block(m_tree);
        m_tree->setCurrentItem(node);
        ShowPanel(m_startPanel);
    } else {
        // A start panel without a node (no such device): the hint, nothing to set.
        Log(QStringLiteral("FMotorControl.Form_Load: no device node for panel ") + CStr(m_startPanel), MDebug::Warning);
        // Showing -1 also sets m_startPanel to -1, so StartPanel afterwards reports the hint.
        ShowPanel(-1);
    }
    // Both test buttons are hidden unless the setting turns them on; the default is false.
    m_moveMono->setVisible(MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("ShowMoveMono"), false));
    m_moveMopol->setVisible(MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("ShowMoveMopol"), false));
    m_loading = false;
}

void FMotorControl::BuildTree() {
    IDevices* dev = m_around.Devices;
    const auto group = [this](const QString& key, const QString& text) {
        auto* item = new QTreeWidgetItem(m_tree, QStringList{text});
        // Group nodes carry tag -1, so choosing one shows the hint panel.
        item->setData(0, kTagRole, -1);
        item->setData(0, kKeyRole, key);
        item->setIcon(0, GroupIcon(key));
        return item;
    };
    const auto child = [](QTreeWidgetItem* parent, qint32 panel, const char* text) {
        auto* item = new QTreeWidgetItem(parent, QStringList{QLatin1String(text)});
        item->setData(0, kTagRole, panel);
        item->setData(0, kKeyRole, QStringLiteral("k") + CStr(panel));
        item->setIcon(0, parent->icon(0));
    };
    if (dev && dev->NumMonos() > 0) {
        QTreeWidgetItem* g = group(QStringLiteral("MONO"), QStringLiteral("Monochromators"));
        // Device functions 1-3 become panels 0-2. Only valid devices get a node, so gaps are
        // possible.
        for (qint32 df = 1; df <= 3; ++df)
            if (dev->Valid(df)) child(g, df - 1, kMonoNodes[df - 1]);
    }
    if (dev && dev->NumMopols() > 0) {
        QTreeWidgetItem* g = group(QStringLiteral("MOPOL"), QStringLiteral("Polarisers"));
        for (qint32 df = 4; df <= 6; ++df)
            if (dev->Valid(df)) child(g, df - 1, kMonoNodes[df - 4]);
    }
    if (m_around.Hub && m_around.Hub->HubPresent() && m_around.Hub->AnyFocusPresent()) {
        QTreeWidgetItem* g = group(QStringLiteral("FOCUS"), QStringLiteral("Focus"));
        for (qint32 n = 1; n <= 4; ++n)
            if (m_around.Hub->FocusPresent(n)) child(g, n + 5, kFocusNodes[n - 1]);
    }
    // The groups are opened here, and the itemCollapsed handler keeps them open.
    m_tree->expandAll();
}

// ---------------------------------------------------------------- showing a panel

void FMotorControl::Fatal(const QString& log) {
    Log(log, MDebug::Critical);
    MGlobals::FatalError(log);
}

QString FMotorControl::BandpassUnit(qint32 df) {
    // This needs a non-null device registry. Only the Raman connector gives micrometres; every
    // other connector gives nanometres.
    return m_around.Devices->Connector(df) == EConnector::ConnectorRaman ? QStringLiteral("um") : QStringLiteral("nm");
}

void FMotorControl::SetBandpassFormat(QDoubleSpinBox* box, qint32 df) {
    // ".#" and the unit: one decimal.
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" ") + BandpassUnit(df));
}

qint32 FMotorControl::DeviceGratingIndex(qint32 df) {
    // An injected reader takes precedence over both the spectrometer optics and the registry
    // lookup.
    if (m_around.GratingTurretIndex) return m_around.GratingTurretIndex(df);
    IDevices& dev = *m_around.Devices;
    // The spectrometer's monochromators know their turret position themselves.
    if (m_around.QV && dev.Connector(df) == EConnector::ConnectorQV) return m_around.QV->GratingTurretIndex(df);
    // The present grating is searched for among the turret items. For example, items {600, 1200}
    // with present grating 1200 give index 1. No match gives -1, which leaves the list with no
    // selection.
    const qint32 present = dev.Grating(df);
    for (qint32 i = 0; i < dev.NumberOfGratings(df); ++i)
        if (dev.GratingTurretItem(df, i) == present) return i;
    return -1;
}

void FMotorControl::ShowPanel(qint32 panel) {
    // While this flag is set, EditChanged ignores the numeric edits and the wavelength entry.
    // Lists are not covered by it, and ListChanged marks their selections once loading is over.
    m_filling = true;
    if (panel == -1) {
        m_stack->setCurrentWidget(m_hintPanel);
    } else if (panel >= 0 && panel <= 2) {
        ShowMonoPanel(panel);
        m_stack->setCurrentWidget(Panel(panel));
    } else if (panel >= 3 && panel <= 5) {
        ShowMopolPanel(panel - 3);
        m_stack->setCurrentWidget(Panel(panel));
    } else if (panel >= 6 && panel <= 9) {
        ShowFocusPanels();
        m_stack->setCurrentWidget(Panel(panel));
    } else {
        // An unknown panel number is logged and shows the hint, yet it is still stored as
        // m_startPanel below.
        Log(QStringLiteral("FMotorControl.ShowPanel: Case Else, iPanel = ") + CStr(panel), MDebug::Warning);
        m_stack->setCurrentWidget(m_hintPanel);
    }
    m_startPanel = panel;
    // Before the window has been shown, the focus is placed by event() at the first activation
    // instead.
    if (isVisible()) FocusMainControl();
    m_filling = false;
}

void FMotorControl::FocusMainControl() {
    QWidget* target = nullptr;
    if (m_startPanel >= 0 && m_startPanel <= 2) {
        UNumeric* w = m_mono[static_cast<size_t>(m_startPanel)].Wavelength;
        // The wavelength entry is hidden in manual mode. In that case nothing takes the focus.
        if (w->isVisibleTo(this)) target = w->TextBox();
    } else if (m_startPanel >= 3 && m_startPanel <= 5) {
        QDoubleSpinBox* a = m_mopol[static_cast<size_t>(m_startPanel - 3)].Angle;
        if (a->isVisibleTo(this)) target = a;
    } else if (m_startPanel >= 6 && m_startPanel <= 9) {
        // The slider is not checked for visibility; the isEnabled test below skips mounts that are
        // absent.
        target = m_focus[static_cast<size_t>(m_startPanel - 6)].Slider;
    }
    if (target && target->isEnabled()) target->setFocus();
}

void FMotorControl::ShowMonoPanel(qint32 i) {
    const qint32 d = i + 1;
    IDevices& dev = *m_around.Devices;
    if (!dev.Valid(d)) {
        Fatal(QStringLiteral("FMotorControl.ShowPanel: [1] DF = ") + MGlobals::DeviceName(d, false) +
              QStringLiteral(", is not valid.  How did we get here?"));
    }
    MonoControls& m = m_mono[static_cast<size_t>(i)];
    const qint32 c = dev.Connector(d);
    // The model, range, grating and dispersion labels are filled only on the first showing of each
    // panel and keep those texts afterwards.
    if (!m.LabelsFilled) {
        QString model = dev.Name(d);
        // The suffix is added only when the registry's name does not already end with it.
        if (c == EConnector::ConnectorQV && !model.endsWith(QStringLiteral("(Quorvane)"))) model += QStringLiteral(" (Quorvane)");
        m.Model->setText(QStringLiteral("Model: ") + model);
        QString from, to;
        // A Raman monochromator shows the range of its current grating. Others show MinPos with
        // its second argument true, while the entry below is limited with false.
        if (c == EConnector::ConnectorRaman) {
            from = CStr(dev.CurrentGratingMinPos(d));
            to = dev.CurrentGratingMaxPos(d).Text();
        } else {
            from = CStr(dev.MinPos(d, true));
            to = CStr(dev.MaxPos(d));
        }
        m.Range->setText(QStringLiteral("Range: ") + from + QStringLiteral("nm to ") + to + QStringLiteral("nm"));
        m.GratingLabel->setText(QStringLiteral("Grating: ") + dev.GratingString(d));
        m.Dispersion->setText(QStringLiteral("Dispersion: ") + dev.DispersionString(d));
        m.LabelsFilled = true;
    }
    m.Wavelength->SetMinMax(Vb::CInt(static_cast<double>(dev.MinPos(d, false))), Vb::CInt(static_cast<double>(dev.MaxPos(d))));
    m.Wavelength->SetUnits(QStringLiteral("nm"));
    m.Wavelength->SetValue(static_cast<float>(dev.Pos(d)));
    m.Wavelength->show();
    m.WavelengthManual->hide();

    // With slits the bandpass is editable, and Manual and Find Home are hidden. Without slits a
    // "Manual" label replaces the box, and both of those controls appear.
    if (dev.HasSlits(d)) {
        m.BandpassRow->show();
        m.Bandpass->show();
        m.BandpassManual->hide();
        SetBandpassFormat(m.Bandpass, d);
        // The range is set before the value, so the spin box clamps the device's slit size into
        // that range.
        m.Bandpass->setRange(dev.SlitMin(d), dev.SlitMax(d));
        m.Bandpass->setValue(dev.SlitSize(d));
        m.Manual->hide();
        m.FindHome->hide();
    } else {
        m.Bandpass->hide();
        m.BandpassManual->show();
        m.Manual->show();
        m.FindHome->show();
    }
    if (dev.HasHole(d)) {
        m.HoleRow->show();
        m.Hole->setRange(dev.HoleMin(d), dev.HoleMax(d));
        m.Hole->setValue(dev.HoleSize(d));
    } else {
        m.HoleRow->hide();
    }
    // Lists are filled without counting, then their entry is selected: a selection counts as a
    // change unless the dialog is loading.
    const auto fill = [](QComboBox* list, const QStringList& items) {
        const QSignalBlocker block(list);
        list->clear();
        list->addItems(items);
        list->setCurrentIndex(-1);
    };
    if (dev.HasFilters(d)) {
        m.FilterRow->show();
        QStringList items;
        for (qint32 f = 0; f < dev.NumberOfFilters(d); ++f) items << CStr(dev.FilterWheelItem(d, f));
        fill(m.Filter, items);
        SelectText(m.Filter, CStr(dev.FilterValue(d)));
    } else {
        m.FilterRow->hide();
    }
    // With fewer than two gratings there is nothing to choose, so the row is hidden.
    if (dev.NumberOfGratings(d) < 2) {
        m.GratingRow->hide();
    } else {
        m.GratingRow->show();
        QStringList items;
        for (qint32 g = 0; g < dev.NumberOfGratings(d); ++g) items << CStr(dev.GratingTurretItem(d, g));
        fill(m.Grating, items);
        // Spectrometer-optics monochromators are selected by turret index. Others are selected by
        // matching the grating's text.
        if (c == EConnector::ConnectorQV) m.Grating->setCurrentIndex(DeviceGratingIndex(d));
        else SelectText(m.Grating, CStr(dev.Grating(d)));
    }
    const bool entrance = dev.HasMirror(d, 0);
    const bool exit = dev.HasMirror(d, 1);
    if (entrance || exit) {
        m.MirrorRow->show();
        QStringList items;
        if (entrance) items << QStringLiteral("Entrance");
        if (exit) items << QStringLiteral("Exit");
        fill(m.Mirror, items);
        // The first mirror listed, Entrance when present, is selected. Its position is read from
        // that same mirror: 2 selects Axial, and any other value selects Lateral.
        m.Mirror->setCurrentIndex(0);
        fill(m.MirrorPosition, {QStringLiteral("Axial"), QStringLiteral("Lateral")});
        m.MirrorPosition->setCurrentIndex(dev.MirrorPosition(d, entrance ? 0 : 1) == 2 ? 0 : 1);
    } else {
        m.MirrorRow->hide();
    }
    const bool qv = m_around.QV && m_around.QV->Present();
    const bool raman = m_around.Celvista && m_around.Celvista->Present();
    // The shutter row is hidden on every panel while the spectrometer optics or the Raman link is
    // present, whatever this device's connector.
    if (qv || raman) {
        m.ShutterRow->hide();
    } else {
        m.ShutterRow->show();
        const qint32 state = dev.Shutter(d);
        m.Shutter->setEnabled(true);
        // A state of -1 gives a single "None" entry that cannot be changed.
        if (state == -1) {
            fill(m.Shutter, {QStringLiteral("None")});
            m.Shutter->setCurrentIndex(0);
            m.Shutter->setEnabled(false);
        } else if (c == EConnector::ConnectorHub) {
            fill(m.Shutter, {QStringLiteral("Auto"), QStringLiteral("Open"), QStringLiteral("Closed")});
            // Hub states 1-3 map to indices 0-2, so 2 selects "Open".
            m.Shutter->setCurrentIndex(state - 1);
        } else if (c == EConnector::ConnectorQV) {
            fill(m.Shutter, {QStringLiteral("Open"), QStringLiteral("Closed")});
            // The optics' shutter value minus 2 gives the index, so 2 selects "Open" and 3 selects
            // "Closed". Without the optics the index is -1, which selects nothing.
            m.Shutter->setCurrentIndex(m_around.QV ? m_around.QV->Shutter() - 2 : -1);
        } else {
            fill(m.Shutter, {QStringLiteral("Open"), QStringLiteral("Closed")});
            Log(QStringLiteral("FMotorControl.ShowPanel: Case Else, shutter control, Devices.Connector(DF) = ") + CStr(c),
                MDebug::Warning);
            // For any other connector the entries are listed but the shutter cannot be changed.
            m.Shutter->setEnabled(false);
        }
    }
    // A disabled hub monochromator is shown in manual mode, with the wavelength entry swapped for
    // its "Manual" label.
    if (c == EConnector::ConnectorHub && !dev.Enabled(d)) {
        m.Wavelength->hide();
        m.WavelengthManual->show();
        // Setting the box runs what the user's click runs.
        m.Manual->setChecked(true);
    }
}

void FMotorControl::ShowMopolPanel(qint32 k) {
    const qint32 d = k + 4;
    IDevices& dev = *m_around.Devices;
    if (!dev.Valid(d)) {
        Fatal(QStringLiteral("FMotorControl.ShowPanel: [2] DF = ") + MGlobals::DeviceName(d, false) +
              QStringLiteral(", is not valid.  How did we get here?"));
    }
    MopolControls& m = m_mopol[static_cast<size_t>(k)];
    QString model = dev.Name(d);
    const qint32 c = dev.Connector(d);
    const bool qv = c == EConnector::ConnectorQV;
    // Only the spectrometer-optics polarisers can be out of the beam. Every other polariser is
    // treated as in.
    const bool in = qv ? dev.IsMopolIn(d) : true;
    if (qv && !in) {
        Log(QStringLiteral("FMotorControl.ShowPanel: mopol (DF=") + CStr(d) + QStringLiteral(") is out of the beam path, disabling controls"));
        m.Angle->hide();
        m.Disabled->show();
        m.MagicAngle->setEnabled(false);
        m.BeamPathRow->show();
    } else {
        m.Disabled->hide();
        m.Angle->show();
        // m_filling is set here, so this setValue leaves no Angle mark.
        m.Angle->setValue(dev.Pos(d));
        m.Angle->setEnabled(true);
        m.MagicAngle->setEnabled(true);
    }
    if (qv) {
        if (!model.endsWith(QStringLiteral("(Quorvane)"))) model += QStringLiteral(" (Quorvane)");
        m.BeamPathRow->show();
        // This emits currentIndexChanged, but EditChanged ignores it because m_filling is set.
        m.BeamPath->setCurrentIndex(in ? 0 : 1);
        m.FindHome->hide();
        Log(QStringLiteral("FMotorControl.ShowPanel: QV mopol panel for DF=") + CStr(d) + QStringLiteral(" set up"));
    } else {
        m.BeamPathRow->hide();
        m.FindHome->show();
    }
    // Unlike the monochromator labels, the model text is rewritten on every showing.
    m.Model->setText(QStringLiteral("Model: ") + model);
}

void FMotorControl::ShowFocusPanels() {
    // Every mount is refreshed, whichever focus panel was chosen.
    for (qint32 n = 1; n <= 4; ++n) {
        const FocusControls& f = m_focus[static_cast<size_t>(n - 1)];
        if (m_around.Hub && m_around.Hub->FocusPresent(n)) {
            // The slider has no filling guard, so a changed position read from the hub marks
            // Focus.
            f.Slider->setValue(Vb::CInt(static_cast<double>(m_around.Hub->FocusPos(n))));
            f.Slider->update();
        } else {
            for (QWidget* w : std::initializer_list<QWidget*>{f.Port, f.Sample, f.Slider, f.Zero, f.Hundred, f.FindHome})
                w->setEnabled(false);
        }
    }
}

// ---------------------------------------------------------------- change marks

void FMotorControl::SetMark(Mark kind, qint32 index) {
    // Index 0-2 addresses devices and 0-3 addresses focus mounts, matching the inner array's four
    // slots.
    m_marks[kind][static_cast<size_t>(index)] = true;
    m_apply->setEnabled(true);
}

void FMotorControl::ListChanged(Mark kind, qint32 index) {
    // Only the loading flag is checked, so lists filled again by ShowMonoPanel after loading do
    // count as changes.
    if (!m_loading) SetMark(kind, index);
}

void FMotorControl::EditChanged(Mark kind, qint32 index) {
    // Only the filling flag is checked, so these controls are marked during loading whenever no
    // panel is being filled.
    if (!m_filling) SetMark(kind, index);
}

bool FMotorControl::ValueBoxMark(const QWidget* w, Mark& kind, qint32& index) const {
    for (qint32 i = 0; i < 3; ++i) {
        const MonoControls& mono = m_mono[static_cast<size_t>(i)];
        // On pass i this checks monochromator i's bandpass and hole and polariser i's angle, so
        // the index returned is the device index 0-2 for any of the three.
        const std::pair<const QWidget*, Mark> boxes[] = {{mono.Bandpass, Bandpass}, {mono.Hole, Hole}, {m_mopol[static_cast<size_t>(i)].Angle, Angle}};
        for (const auto& [box, mark] : boxes)
            if (w == box) {
                kind = mark;
                index = i;
                return true;
            }
    }
    return false;
}

bool FMotorControl::eventFilter(QObject* watched, QEvent* event) {
    // Return in a value box is taken as the key is released, as the numeric edits take Enter:
    // the box's value is marked and Apply takes the focus. A refused text keeps the focus in
    // its box for correction; a held key marks once, at its release.
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* box = qobject_cast<QWidget*>(watched);
        // Bandpass, hole and angle are DecimalSpinBoxes. A box holding refused text is left alone,
        // so its value stays for correction.
        const auto* checked = dynamic_cast<DecimalSpinBox*>(watched);
        Mark kind{};
        qint32 index = 0;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat() && box &&
            box->isEnabled() && !(checked && checked->HoldsRefusedText()) && ValueBoxMark(box, kind, index)) {
            EditChanged(kind, index);
            m_apply->setFocus();
        }
    }
    // The event is always passed on, never consumed, so the box still handles its own key release.
    return QDialog::eventFilter(watched, event);
}

void FMotorControl::keyPressEvent(QKeyEvent* event) {
    // The press of Return in a value box presses no button: its release acts (eventFilter).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Mark kind{};
        qint32 index = 0;
        // The walk goes up from the focus widget, so the line edit inside a spin box is also found
        // to be its value box.
        for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget())
            if (ValueBoxMark(w, kind, index)) {
                // Accepting the press stops QDialog from pressing the default OK button. The
                // release then marks the value in eventFilter.
                event->accept();
                return;
            }
    }
    QDialog::keyPressEvent(event);
}

bool FMotorControl::event(QEvent* event) {
    // The panel's main control takes the focus as the window first comes to the front. Later it
    // comes back where it was: a box that refused a typed value gives it back to that field for
    // its correction.
    if (event->type() == QEvent::Show && !event->spontaneous()) m_opening = true;
    // std::exchange clears the flag, so only the first activation after showing moves the focus.
    // Later activations leave the focus where it was.
    if (event->type() == QEvent::WindowActivate && std::exchange(m_opening, false)) FocusMainControl();
    return QDialog::event(event);
}
