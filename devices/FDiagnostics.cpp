/*
 * Builds the hub service window and routes each control to a CKVHub call through m_around.Hub;
 * almost every handler returns without acting when no hub was supplied. Load reads the
 * potentiometer scale limits from settings and sizes the HV, Vth and Vzc editors. When the hub
 * reports an MR03 module, Load also seeds the editors from the module's wipers. The three editors
 * share m_settingEditor: SetEditor raises it around programmatic changes, so only user edits reach
 * the *Changed handlers, which write a wiper and then snap the editor back to that wiper's value.
 * Random motor moves run as a chain of zero-delay single-shot timer ticks, which the button,
 * closeEvent or destruction stops.
 */
#include "FDiagnostics.h"
#include "AppError.h"
#include "CheckedSpinBox.h"
#include "CheckedField.h"
#include "GreyedWhileWaiting.h"
#include "NumberEntry.h"
#include "AppPaths.h"
#include "CKVHub.h"
#include "Cp1252.h"
#include "DialogBanner.h"
#include "HubCommandSet.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "TabOrder.h"
#include "Vb.h"
#include "MFile.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Settings section that holds the six potentiometer scale limits Load reads.
const QString kDiagMR03 = QStringLiteral("KVHub\\MR03");

// Reads one scale limit and converts the stored setting to a number with Vb::Val.
double DiagnosticsSetting(const char* key, double fallback) {
    return Vb::Val(MGlobals::GetSetting(QStringLiteral("Kestrova"), kDiagMR03, QString::fromLatin1(key), fallback));
}

// Packs command values with HubCommandSet::Bytes and widens them as Latin-1 into the QString that
// DoCmd takes, so each byte becomes one character with the same code.
QString Cmd(std::initializer_list<qint32> bytes) {
    return QString::fromLatin1(HubCommandSet::Bytes(bytes));
}

// Without auto-default, a button that takes focus does not become the dialog's default for Enter.
// The connection uses parent as its context, so it ends with the dialog.
QPushButton* Button(const QString& text, QWidget* parent, const std::function<void()>& click) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, parent, click);
    return b;
}

// A byte typed into a box; -1 when it is not one.
qint32 ByteOf(const QLineEdit* box) {
    bool ok = false;
    const qint32 v = box->text().trimmed().toInt(&ok);
    // Worked examples: " 12 " gives 12, while "300", "-1" or "x" give -1.
    return ok && v >= 0 && v <= 255 ? v : -1;
}

} // namespace

FDiagnostics::FDiagnostics(DiagnosticsSurroundings around, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_around(std::move(around))
{
    setObjectName(QStringLiteral("FDiagnostics"));
    setWindowTitle(QStringLiteral("Diagnostics"));
    auto* banner = MakeDialogBanner(this, QStringLiteral(":/icons/tools/Settings.svg"),
                                    QStringLiteral("Not available in the shipped app.  This is where all the stuff for diagnostics will go."));

    // Stirrers.
    auto* stir = new QGroupBox(QStringLiteral("Stirrers"), this);
    m_stirStatus = new QLabel(stir);
    m_stirStatus->setObjectName(QStringLiteral("lblStirStatus"));
    m_stirNumber = new QLineEdit(QStringLiteral("1"), stir);
    m_stirNumber->setFixedWidth(40);
    auto* stirGrid = new QGridLayout(stir);
    stirGrid->addWidget(m_stirStatus, 0, 0, 1, 3);
    // The buttons are parented to the dialog; adding them to a group's layout reparents them into
    // that group.
    stirGrid->addWidget(Button(QStringLiteral("GETSTIRCONFIG"), this, [this] { GetStirConfigClick(); }), 1, 0);
    stirGrid->addWidget(Button(QStringLiteral("ALLSTIRSTART"), this, [this] { StirClick(QStringLiteral("ALLSTIRSTART")); }), 1, 1);
    stirGrid->addWidget(Button(QStringLiteral("ALLSTIRSTOP"), this, [this] { StirClick(QStringLiteral("ALLSTIRSTOP")); }), 1, 2);
    stirGrid->addWidget(Button(QStringLiteral("ONESTIRON"), this, [this] { StirClick(QStringLiteral("ONESTIRON")); }), 2, 0);
    stirGrid->addWidget(Button(QStringLiteral("ONESTIROFF"), this, [this] { StirClick(QStringLiteral("ONESTIROFF")); }), 2, 1);
    stirGrid->addWidget(m_stirNumber, 2, 2);
    stirGrid->addWidget(Button(QStringLiteral("CHANGESTIRSPEED"), this, [this] { StirClick(QStringLiteral("CHANGESTIRSPEED")); }), 3, 0);
    stirGrid->addWidget(Button(QStringLiteral("CHANGESTIRDIR"), this, [this] { StirClick(QStringLiteral("CHANGESTIRDIR")); }), 3, 1);

    // Hub: test, version, thermometer, raw byte, EEPROM, multiplexer.
    auto* hubBox = new QGroupBox(QStringLiteral("Hub"), this);
    // The button is kept in a member because GetVersionClick writes the version onto its own
    // caption.
    m_version = Button(QStringLiteral("Get Version"), this, [this] { GetVersionClick(); });
    m_reply = new QLabel(hubBox);
    auto* hubGrid = new QGridLayout(hubBox);
    hubGrid->addWidget(Button(QStringLiteral("Test Command"), this, [this] { TestCommandClick(); }), 0, 0);
    hubGrid->addWidget(m_version, 0, 1);
    hubGrid->addWidget(Button(QStringLiteral("GetTemp"), this, [this] { GetTempClick(); }), 1, 0);
    hubGrid->addWidget(Button(QStringLiteral("Send CmdByte..."), this, [this] { SendCmdByteClick(); }), 1, 1);
    hubGrid->addWidget(m_reply, 2, 0, 1, 2);
    auto* eprom = new QGroupBox(QStringLiteral("EPROM"), this);
    m_addr = new QLineEdit(QStringLiteral("0"), eprom);
    m_value = new QLineEdit(QStringLiteral("0"), eprom);
    auto* epromGrid = new QGridLayout(eprom);
    epromGrid->addWidget(new QLabel(QStringLiteral("Addr:"), eprom), 0, 0);
    epromGrid->addWidget(m_addr, 0, 1);
    epromGrid->addWidget(new QLabel(QStringLiteral("Value:"), eprom), 1, 0);
    epromGrid->addWidget(m_value, 1, 1);
    epromGrid->addWidget(Button(QStringLiteral("Read"), this, [this] { E2ReadClick(); }), 0, 2);
    epromGrid->addWidget(Button(QStringLiteral("Write"), this, [this] { E2WriteClick(); }), 1, 2);
    auto* mux = new QGroupBox(QStringLiteral("Hub MUX Select"), this);
    auto* internal = new QRadioButton(QStringLiteral("Internal"), mux);
    auto* external = new QRadioButton(QStringLiteral("External"), mux);
    // Each click sends the channel at once. Nothing reads the current channel back, which is why
    // the note below is shown.
    connect(internal, &QRadioButton::clicked, this, [this] { SelectMux(0); });
    connect(external, &QRadioButton::clicked, this, [this] { SelectMux(1); });
    auto* muxNote = new QLabel(QStringLiteral("Current state is not represented by the option buttons."), mux);
    muxNote->setWordWrap(true);
    auto* muxLayout = new QVBoxLayout(mux);
    auto* muxRow = new QHBoxLayout;
    muxRow->addWidget(internal);
    muxRow->addWidget(external);
    muxLayout->addLayout(muxRow);
    muxLayout->addWidget(muxNote);

    // Detector module.
    m_detector = new QGroupBox(QStringLiteral("MRV Controls"), this);
    m_mrv = new QRadioButton(QStringLiteral("mrv"), m_detector);
    m_mr03 = new QRadioButton(QStringLiteral("mr03"), m_detector);
    // MR03 starts selected; UseMrv reads this pair on every wiper access, so switching takes
    // effect on the next button.
    m_mr03->setChecked(true);
    m_pot = new NumberSpinBox(m_detector);
    // Pot numbers are 1 to 3: Load and the handlers use 1 for HV, 2 for Vth and 3 for Vzc.
    m_pot->setRange(1, 3);
    m_wiper = new QLineEdit(m_detector);
    m_wiper->setFixedWidth(50);
    m_hv = new DecimalSpinBox(m_detector);
    m_vth = new DecimalSpinBox(m_detector);
    m_vzc = new DecimalSpinBox(m_detector);
    for (QDoubleSpinBox* e : {m_hv, m_vth, m_vzc}) {
        e->setDecimals(2);
        // With keyboard tracking off, a typed value fires valueChanged only on Enter or focus
        // loss, so each typed number sends one wiper write instead of one per keystroke.
        e->setKeyboardTracking(false);
    }
    auto* detGrid = new QGridLayout(m_detector);
    detGrid->addWidget(m_mrv, 0, 0);
    detGrid->addWidget(m_mr03, 0, 1);
    detGrid->addWidget(new QLabel(QStringLiteral("Pot#:"), m_detector), 1, 0);
    detGrid->addWidget(m_pot, 1, 1);
    detGrid->addWidget(m_wiper, 1, 2);
    detGrid->addWidget(Button(QStringLiteral("GetWCR"), this, [this] { GetWCRClick(); }), 2, 0);
    detGrid->addWidget(Button(QStringLiteral("SetWCR"), this, [this] { SetWCRClick(); }), 2, 1);
    detGrid->addWidget(Button(QStringLiteral("Get Default"), this, [this] { GetDefaultClick(); }), 3, 0);
    detGrid->addWidget(Button(QStringLiteral("Program"), this, [this] { ProgramClick(); }), 3, 1);
    detGrid->addWidget(new QLabel(QStringLiteral("HV:"), m_detector), 4, 0);
    detGrid->addWidget(m_hv, 4, 1);
    detGrid->addWidget(new QLabel(QStringLiteral("Vth:"), m_detector), 5, 0);
    detGrid->addWidget(m_vth, 5, 1);
    detGrid->addWidget(new QLabel(QStringLiteral("Vzc:"), m_detector), 6, 0);
    detGrid->addWidget(m_vzc, 6, 1);

    // External motor.
    auto* motor = new QGroupBox(QStringLiteral("External Motor (78)"), this);
    m_steps = new NumberSpinBox(motor);
    // The range fits the signed 16-bit count that MoveMotorFrame takes.
    m_steps->setRange(0, 32767);
    m_steps->setValue(100);
    m_up = new QCheckBox(QStringLiteral("\"UP\""), motor);
    m_up->setChecked(true);
    m_half = new QCheckBox(QStringLiteral("Half Step"), motor);
    m_findOpto = Button(QStringLiteral("FindOptoEx"), this, [this] { FindOptoExClick(); });
    m_moveMotor = Button(QStringLiteral("Move Motor"), this, [this] { MoveMotorClick(); });
    m_moveRandomButton = Button(QStringLiteral("Move Random"), this, [this] { MoveRandomClick(); });
    auto* motorGrid = new QGridLayout(motor);
    motorGrid->addWidget(m_findOpto, 0, 0);
    motorGrid->addWidget(m_moveMotor, 1, 0);
    motorGrid->addWidget(m_steps, 1, 1);
    motorGrid->addWidget(m_up, 1, 2);
    motorGrid->addWidget(m_half, 1, 3);
    motorGrid->addWidget(m_moveRandomButton, 2, 0);

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* data = Button(QStringLiteral("Data -> kv_out.txt"), this, [this] { DataClick(); });

    auto* left = new QVBoxLayout;
    left->addWidget(stir);
    left->addWidget(hubBox);
    left->addWidget(eprom);
    left->addWidget(mux);
    auto* right = new QVBoxLayout;
    right->addWidget(m_detector);
    right->addWidget(motor);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(data);
    bottom->addStretch();
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(banner);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 4, 10, 0);
    body->addLayout(columns);
    body->addLayout(bottom);
    layout->addLayout(body);
    // The buttons are made with their handlers, not where they stand.
    Ui::TabInLayoutOrder(this);

    // Changing the pot number reads that pot's wiper at once.
    connect(m_pot, &QSpinBox::valueChanged, this, [this] { GetWCRClick(); });
    // The guard drops changes made by SetEditor and Load, so values shown from the hub are not
    // written back to it.
    connect(m_hv, &QDoubleSpinBox::valueChanged, this, [this](double v) { if (!m_settingEditor) HVChanged(v); });
    connect(m_vzc, &QDoubleSpinBox::valueChanged, this, [this](double v) { if (!m_settingEditor) VzcChanged(v); });
    connect(m_vth, &QDoubleSpinBox::valueChanged, this, [this](double v) { if (!m_settingEditor) VthChanged(v); });
    m_randomTimer = new QTimer(this);
    // The timer is single-shot and is restarted from its own slot. Each tick makes one move, and
    // the flag is checked before and after, so a stop during the move's wait ends the chain.
    m_randomTimer->setSingleShot(true);
    connect(m_randomTimer, &QTimer::timeout, this, [this] {
        if (!m_moveRandom) return;
        MoveRandomStep();
        if (m_moveRandom) m_randomTimer->start(0);
    });
    Load();
}

FDiagnostics::~FDiagnostics() { m_moveRandom = false; }

void FDiagnostics::Load() {
    // The limits are read first because every wiper-to-value conversion below depends on them.
    m_vzcLow = DiagnosticsSetting("VzcLow", -11.9);
    m_vzcHigh = DiagnosticsSetting("VzcHigh", 11.2);
    m_vthLow = DiagnosticsSetting("VthLow", 5.9);
    m_vthHigh = DiagnosticsSetting("VthHigh", 261.1);
    m_hvLow = DiagnosticsSetting("HVLow", 680);
    m_hvHigh = DiagnosticsSetting("HVHigh", 950);
    // Setting a range can clamp an editor and so change its value; the flag keeps those changes
    // from sending wiper writes.
    m_settingEditor = true;
    m_hv->setRange(m_hvLow, m_hvHigh);
    m_hv->setSingleStep(HVStep());
    m_vth->setRange(m_vthLow, m_vthHigh);
    m_vth->setSingleStep(VthStep());
    m_vzc->setRange(m_vzcLow, m_vzcHigh);
    m_vzc->setSingleStep(VzcStep());
    m_settingEditor = false;
    const bool hubPresent = MGlobals::GetSettingBool(QStringLiteral("KVHub"), QStringLiteral("Present"), false);
    // The detector box is usable only when settings say a hub is installed, a hub object exists
    // and that hub reports an MR03 module.
    const bool module = hubPresent && m_around.Hub && m_around.Hub->MR03_IsPresent();
    m_detector->setEnabled(module);
    // Without a module, the editors show HV at wiper 0 and Vth and Vzc at the kept indices. For
    // example, Vth at index 0 shows 261.1 with the default limits, the top of its falling scale.
    SetEditor(m_hv, HVValue(0));
    SetEditor(m_vth, VthValue(m_vthIdx));
    SetEditor(m_vzc, VzcValue(m_vzcIdx));
    if (module) {
        CKVHub& hub = *m_around.Hub;
        // These calls read MR03 wipers directly, whatever the mrv/mr03 option says. Pot 1 sets HV,
        // and pots 2 and 3 seed the indices that the Vth and Vzc editors step from.
        m_wiper->setText(QString::number(hub.MR03_GetWCR(static_cast<quint8>(m_pot->value()))));
        m_vthIdx = hub.MR03_GetWCR(2);
        m_vzcIdx = hub.MR03_GetWCR(3);
        SetEditor(m_hv, HVValue(hub.MR03_GetWCR(1)));
        SetEditor(m_vth, VthValue(m_vthIdx));
        SetEditor(m_vzc, VzcValue(m_vzcIdx));
    }
    // Baselines for the first step direction in VzcChanged and VthChanged.
    m_lastVzc = m_vzc->value();
    m_lastVth = m_vth->value();
    ShowStirrerStatus();
}

void FDiagnostics::SetEditor(QDoubleSpinBox* editor, double value) {
    m_settingEditor = true;
    editor->setValue(value);
    m_settingEditor = false;
    // Records the value the editor actually holds after clamping and rounding to two decimals,
    // since the next change is compared against that value.
    if (editor == m_vzc) m_lastVzc = editor->value();
    if (editor == m_vth) m_lastVth = editor->value();
}

QString FDiagnostics::StirrerText(const bool running[4]) {
    QString s;
    // Each true entry gives its 1-based digit: {false, true, true, true} gives "X234".
    for (int i = 0; i < 4; ++i) s += running[i] ? QString::number(i + 1) : QStringLiteral("X");
    return s;
}

void FDiagnostics::ShowStirrerStatus() {
    bool running[4] = {false, false, false, false};
    qint32 speed = 0, dir = 0;
    if (CKVHub* hub = m_around.Hub) {
        // The hub numbers stirrers 1 to 4; the array holds them at indices 0 to 3.
        for (int i = 0; i < 4; ++i) running[i] = hub->Stir_IsRunning(i + 1);
        speed = hub->Stir_GetSpeed();
        dir = hub->Stir_GetDir();
    }
    m_stirStatus->setText(QStringLiteral("%1   speed %2   direction %3").arg(StirrerText(running)).arg(speed).arg(dir));
}

void FDiagnostics::TestCommandClick() {
    if (CKVHub* hub = m_around.Hub) m_reply->setText(QStringLiteral("Reply: ") + CKVHub::Codes(hub->TestCommand()));
}

void FDiagnostics::GetStirConfigClick() {
    if (CKVHub* hub = m_around.Hub) Ui::Prompt::Current().MsgBox(QString::number(hub->Stir_GetConfig()));
}

void FDiagnostics::StirClick(const QString& which) {
    CKVHub* hub = m_around.Hub;
    if (!hub) return;
    // One number serves two purposes: it is the stirrer for ONESTIRON and ONESTIROFF, and the
    // argument for the speed and direction commands.
    const qint32 n = Vb::CLng(Vb::Val(m_stirNumber->text()));
    if (which == QLatin1String("ALLSTIRSTART")) hub->Stir_StartAll();
    else if (which == QLatin1String("ALLSTIRSTOP")) hub->Stir_StopAll();
    else if (which == QLatin1String("ONESTIRON")) hub->Stir_StartOne(n);
    else if (which == QLatin1String("ONESTIROFF")) hub->Stir_StopOne(n);
    else if (which == QLatin1String("CHANGESTIRSPEED")) hub->Stir_ChangeStirSpeed(n);
    else if (which == QLatin1String("CHANGESTIRDIR")) hub->Stir_ChangeStirDir(n);
    // The status line is refreshed after every command string, including one that matched no
    // branch.
    ShowStirrerStatus();
}

void FDiagnostics::GetVersionClick() {
    CKVHub* hub = m_around.Hub;
    if (!hub) return;
    qint32 major = 0, minor = 0;
    // The button's caption is replaced by the version text.
    m_version->setText(QStringLiteral("v") + hub->GetVersion(major, minor));
}

void FDiagnostics::E2ReadClick() {
    CKVHub* hub = m_around.Hub;
    const qint32 addr = ByteOf(m_addr);
    // A read needs a hub and an address of 0 to 255; otherwise nothing is read.
    if (!hub || addr < 0) return;
    m_value->setText(QString::number(hub->E2Value(static_cast<quint8>(addr))));
}

void FDiagnostics::E2WriteClick() {
    CKVHub* hub = m_around.Hub;
    const qint32 addr = ByteOf(m_addr);
    const qint32 value = ByteOf(m_value);
    // A write needs both the address and the value to be bytes of 0 to 255; otherwise nothing is
    // sent.
    if (!hub || addr < 0 || value < 0) return;
    hub->SetE2Value(static_cast<quint8>(addr), static_cast<quint8>(value));
}

void FDiagnostics::GetTempClick() {
    CKVHub* hub = m_around.Hub;
    if (!hub) return;
    Ui::Prompt::Current().MsgBox(QStringLiteral("Sample holder temperature is: ") + Vb::CStr(hub->GetSampleTemp()) + QStringLiteral(" degC"),
                                 Ui::Information, QStringLiteral("DS1631 Thermometer"));
}

void FDiagnostics::SendCmdByteClick() {
    CKVHub* hub = m_around.Hub;
    if (!hub) return;
    const std::optional<QString> answer =
        Ui::Prompt::Current().InputBox(QStringLiteral("Command byte, in decimal please."), QStringLiteral("Send Command Byte"));
    if (!answer || answer->isEmpty()) return;
    // The answer goes through Val, then CLng, then & 0xFF, which keeps the low byte: 300 becomes
    // 44, and -1 becomes 255.
    const qint32 byte = Vb::CLng(Vb::Val(*answer)) & 0xFF;
    const QString reply = hub->DoCmd(Cmd({byte}), 1, HubCommandSet::TimeoutDefault);
    m_reply->setText(QStringLiteral("Reply: ") + CKVHub::Codes(reply));
}

void FDiagnostics::SelectMux(qint32 channel) {
    if (CKVHub* hub = m_around.Hub) hub->SelectChannel(channel);
}

bool FDiagnostics::UseMrv() const { return m_mrv->isChecked(); }

quint8 FDiagnostics::GetWCR(quint8 pot) {
    CKVHub* hub = m_around.Hub;
    if (!hub) return 0;
    // The option buttons choose which module's wiper call is made.
    return UseMrv() ? hub->MRV_GetWCR(pot) : hub->MR03_GetWCR(pot);
}

bool FDiagnostics::SetWCR(quint8 pot, quint8 value) {
    CKVHub* hub = m_around.Hub;
    if (!hub) return false;
    return UseMrv() ? hub->MRV_SetWCR(pot, value) : hub->MR03_SetWCR(pot, value);
}

// The pot number as typed, through the number check: a refused number left in the box would
// otherwise read the pot of the box's last accepted value.
bool FDiagnostics::PotTaken() {
    // If the pot box is a plain QSpinBox, there is nothing to commit and its value stands.
    auto* field = dynamic_cast<CheckedField*>(m_pot);
    return !field || field->CommitTyped();
}

void FDiagnostics::GetWCRClick() {
    if (!m_around.Hub) return;
    if (!PotTaken()) return;
    m_wiper->setText(QString::number(GetWCR(static_cast<quint8>(m_pot->value()))));
}

void FDiagnostics::GetDefaultClick() {
    CKVHub* hub = m_around.Hub;
    if (!hub) return;
    if (!PotTaken()) return;
    const auto pot = static_cast<quint8>(m_pot->value());
    m_wiper->setText(QString::number(UseMrv() ? hub->MRV_GetDefault(pot) : hub->MR03_GetDefault(pot)));
}

void FDiagnostics::SetWCRClick() {
    // A pot number the number check refuses writes nothing.
    if (!NumberEntry::CommitFields(m_detector)) return;
    // The wiper text must be 0 to 255; an invalid entry logs the same failure as a refused write.
    const qint32 value = ByteOf(m_wiper);
    if (value < 0 || !SetWCR(static_cast<quint8>(m_pot->value()), static_cast<quint8>(value)))
        MDebug::Log(QStringLiteral("FDiagnostics.cmdSetWCR_Click: failed!"), MDebug::Warning);
}

void FDiagnostics::ProgramClick() {
    // A refused number anywhere in the detector box stops the programming before any hub call.
    if (!NumberEntry::CommitFields(m_detector)) return;
    CKVHub* hub = m_around.Hub;
    const auto pot = static_cast<quint8>(m_pot->value());
    if (!hub || !(UseMrv() ? hub->MRV_Program(pot) : hub->MR03_Program(pot)))
        MDebug::Log(QStringLiteral("FDiagnostics.cmdProg_Click: failed!"), MDebug::Warning);
}

void FDiagnostics::HVChanged(double value) {
    const GreyedWhileWaiting waiting(m_hv);
    // Converts the value back to a wiper: for example, 800 with the default limits gives 120 /
    // (270/63) = 28. The clamp keeps the result inside the 64 wiper positions.
    const qint32 wiper = MGlobals::ArithRound((value - m_hvLow) / HVStep(), 0).toInt();
    SetWCR(1, static_cast<quint8>(std::clamp(wiper, 0, 63)));
}

void FDiagnostics::VzcChanged(double value) {
    const GreyedWhileWaiting waiting(m_vzc);
    // Only the direction of the change counts: each edit moves the index by exactly one step,
    // whatever its size. The editor is then snapped to that index's value, so a typed jump from
    // -11.9 to 5 moves the wiper by one step.
    m_vzcIdx += value > m_lastVzc ? 1 : -1;
    // A wiper index is 0 to 63; leaving that range shows a message and resets the index to 0.
    if (m_vzcIdx < 0 || m_vzcIdx > 63) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("VzcIdx out of range! (%1), resetting to 0").arg(m_vzcIdx));
        m_vzcIdx = 0;
    }
    SetWCR(3, static_cast<quint8>(m_vzcIdx));
    SetEditor(m_vzc, VzcValue(m_vzcIdx));
}

void FDiagnostics::VthChanged(double value) {
    const GreyedWhileWaiting waiting(m_vth);
    // A falling scale: a higher threshold is a lower wiper.
    m_vthIdx += value > m_lastVth ? -1 : 1;
    if (m_vthIdx < 0 || m_vthIdx > 63) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("VthIdx out of range! (%1), resetting to 0").arg(m_vthIdx));
        m_vthIdx = 0;
    }
    SetWCR(2, static_cast<quint8>(m_vthIdx));
    // Snaps the editor to the value of the index just written, so the editor always shows a
    // reachable wiper position.
    SetEditor(m_vth, VthValue(m_vthIdx));
}

qint32 FDiagnostics::FirmwareMajor() const {
    const QString v = m_around.Hub ? m_around.Hub->FirmwareVersion() : QString();
    // The major number is the text before the first dot: "2.05" gives 2.
    return Vb::CLng(Vb::Val(v.section(QLatin1Char('.'), 0, 0)));
}

void FDiagnostics::PortSequence() {
    // Switch the external motor's power off when its port shows it on (bit 0 clear).
    if (CKVHub* hub = m_around.Hub) hub->KillPowerExt(ExternalMotorAddress);
}

void FDiagnostics::FindOptoExClick() {
    CKVHub* hub = m_around.Hub;
    if (!hub) return;
    const GreyedWhileWaiting waiting(m_findOpto);
    const bool limitExpected = FirmwareMajor() >= 2;
    if (limitExpected)
        MDebug::Log(QStringLiteral("FDiagnostics.FindOptoEx: firmware %1 expects a search limit; the one-parameter search will time out")
                        .arg(hub->FirmwareVersion()),
                    MDebug::Warning);
    hub->DoCmd(Cmd({HubCommandSet::FINDOPTOEX, ExternalMotorAddress}), 1,
               limitExpected ? OldSearchTimeoutMs : HubCommandSet::TimeoutMotor);
    // Every motor command here is followed by PortSequence, which cuts the external motor's power.
    PortSequence();
}

QByteArray FDiagnostics::MoveMotorFrame(qint16 steps, bool up, bool halfStep) {
    // Worked example: 100 steps up in half-step mode sends the move command, 78, the count's two
    // bytes 0 and 100, and then direction 2.
    return HubCommandSet::Bytes({HubCommandSet::MOVEMONOEX, ExternalMotorAddress}) + HubCommandSet::Count16(static_cast<quint16>(steps)) +
           HubCommandSet::Bytes({MoveDirection(up, halfStep)});
}

void FDiagnostics::MoveMotorClick() {
    CKVHub* hub = m_around.Hub;
    if (!hub) return;
    // A step count the number check refuses moves nothing.
    if (!NumberEntry::CommitFields(m_steps->parentWidget())) return;
    const GreyedWhileWaiting waiting(m_moveMotor);
    const QByteArray frame = MoveMotorFrame(static_cast<qint16>(m_steps->value()), m_up->isChecked(), m_half->isChecked());
    hub->DoCmd(QString::fromLatin1(frame), 1, HubCommandSet::TimeoutMotor);
    PortSequence();
}

void FDiagnostics::MoveRandomClick() {
    // A second click while moves are running stops the chain and restores the caption.
    if (m_moveRandom) {
        m_moveRandom = false;
        m_randomTimer->stop();
        m_moveRandomButton->setText(QStringLiteral("Move Random"));
        return;
    }
    if (Ui::Prompt::Current().MsgBox(QStringLiteral("You should be at 0+") + QString::number(1) + QStringLiteral(" steps, OK to continue?"),
                                     Ui::YesNo) != Ui::Yes)
        return;
    // m_lastRandom starts at 0, the start position the question asks the user to confirm.
    m_moveRandom = true;
    m_lastRandom = 0;
    m_moveRandomButton->setText(QStringLiteral("Stop Me!"));
    m_randomTimer->start(0);
}

void FDiagnostics::MoveRandomStep() {
    CKVHub* hub = m_around.Hub;
    if (!hub) return;
    const double r = m_around.Random ? m_around.Random() : QRandomGenerator::global()->generateDouble();
    // Maps r in [0, 1) to positions 1 to 999: r = 0 gives 1, and r = 0.9999 gives 999.
    const qint32 p = static_cast<qint32>(std::floor(999.0 * r + 1.0));
    // If the new position equals the last one, this tick makes no move; the chain continues and
    // the next tick draws again.
    if (p == m_lastRandom) return;
    // Moves by the difference from the last position, always in full steps. For example, going
    // from 200 to 150 is 50 steps with direction code 1.
    const qint32 distance = std::abs(p - m_lastRandom);
    const quint8 direction = MoveDirection(p >= m_lastRandom, false);
    const QByteArray frame = HubCommandSet::Bytes({HubCommandSet::MOVEMONOEX, ExternalMotorAddress}) + HubCommandSet::Count16(distance) +
                             HubCommandSet::Bytes({direction});
    hub->DoCmd(QString::fromLatin1(frame), 1, HubCommandSet::TimeoutMotor);
    PortSequence();
    // The position is updated only after the move's command has returned.
    m_lastRandom = p;
}

QString FDiagnostics::DataSnippet(const std::vector<float>& curve) {
    qint32 first = -1, last = -1;
    // The scan starts at 1 because element 0 is unused. first and last mark the first and last
    // positive channels; zero or negative channels between them are still written out.
    for (qint32 i = 1; i < static_cast<qint32>(curve.size()); ++i) {
        if (curve[static_cast<size_t>(i)] > 0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    QString s = QStringLiteral("// The current curve, channels %1 to %2.\r\n").arg(first).arg(last);
    s += QStringLiteral("std::vector<float> Yarg() {\r\n");
    // The vector is sized to hold channel last. With no positive channel, it has one element and
    // no assignments. For example, {0, 0, 3, 0, 5} gives size 5 and lines for channels 2, 3 and 4.
    s += QStringLiteral("    std::vector<float> arLocData(%1);\r\n").arg(last < 0 ? 1 : last + 1);
    for (qint32 i = first; first > 0 && i <= last; ++i)
        s += QStringLiteral("    arLocData[%1] = %2f;\r\n").arg(i).arg(QString::number(curve[static_cast<size_t>(i)], 'g', 9));
    s += QStringLiteral("    return arLocData;\r\n}\r\n");
    return s;
}

void FDiagnostics::DataClick() {
    // With no curve source, the vector is empty and the snippet reports channels -1 to -1.
    const std::vector<float> curve = m_around.CurrentCurve ? m_around.CurrentCurve() : std::vector<float>{};
    const QString path = AppPaths::ProgramFolder() + QStringLiteral("/kv_out.txt");
    try {
        // The text is encoded as Windows-1252 and replaces any existing file. On failure, the
        // error is logged and no confirmation is shown.
        MFile::WriteFileReplacing(path, Cp1252::Encode(DataSnippet(curve)));
    } catch (const AppError& e) {
        MDebug::Log(QStringLiteral("FDiagnostics.cmdData_Click: could not write ") + path + QStringLiteral(": ") + e.Description,
                    MDebug::Warning);
        return;
    }
    Ui::Prompt::Current().MsgBox(QStringLiteral("Data written to ") + path, Ui::Information);
}

void FDiagnostics::closeEvent(QCloseEvent* e) {
    // Stops the random chain when the window closes, so no further move is sent.
    m_moveRandom = false;
    m_randomTimer->stop();
    QDialog::closeEvent(e);
}

namespace {
// Registers a factory under this name. It builds the window with no hub, so the detector box is
// disabled and the hub buttons do nothing.
[[maybe_unused]] const bool kFDiagnosticsScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FDiagnostics"), []() -> QWidget* { return new FDiagnostics(DiagnosticsSurroundings{}); });
} // namespace
