// What each page of the configurator shows and writes: the registry values of the main
// program's configuration, with the mapping of list entries to stored texts (ConfigValues).
#include "AFConfigurator.h"
#include "AppError.h"
#include "AppPaths.h"
#include "MConfigGlobals.h"
#include "Prompt.h"
#include "Registry.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <optional>

using ConfigValues::Typed;

namespace {

// Loads each page of the configurator from the main program's stored settings and writes the pages
// back, with one section and key per control, where each page's load and save use the same pairs.
// Load helpers read through Get, and where a stored text cannot be shown as it is, they hold the
// control so that its save is skipped and the stored text stays. Controls taking typed values get
// a check in RegisterChecks. SaveAllPages first finds the first unheld control whose check refuses
// and shows it, and only then runs every page's save inside RunWithReport. RunWithReport gathers
// the failures from Put, from MConfigGlobals and from ending the single write, and ReportFailures
// shows them in one message box.
const QString kPagesMotor = QStringLiteral("KVHub\\Motor");
const QString kPagesFocus = QStringLiteral("KVHub\\Focus");
const QString kPagesTempControl = QStringLiteral("Settings\\TempControl");
const QString kPagesCryostat = QStringLiteral("Settings\\TempControl\\Cryostat");
const QString kPagesMicroscope = QStringLiteral("Settings\\Microscope");
const QString kPagesRaman = QStringLiteral("Settings\\Raman");

// The number is appended as decimal text: ("DeviceExistsAt", 3) gives "DeviceExistsAt3".
QString PagesKey(const char* name, int n) { return QString::fromLatin1(name) + QString::number(n); }

// Longer lists of failures are cut short in the message.
constexpr int kPagesShownFailures = 8;

// The first kPagesShownFailures of a list, and the rest counted in `more` ("and %1 more").
QStringList PagesFirstShown(const QStringList& all, const QString& more) {
    // mid takes at most kPagesShownFailures entries: with 11 failures, 8 are kept and "and 3 more"
    // is added as a ninth entry; with 8 or fewer the list comes back whole.
    QStringList shown = all.mid(0, kPagesShownFailures);
    if (all.size() > kPagesShownFailures) shown << more.arg(all.size() - kPagesShownFailures);
    return shown;
}

} // namespace

// ---- One value -----------------------------------------------------------------------------

QString AFConfigurator::Get(const QString& section, const QString& key, const QString& defaultText) {
    // Every read on the pages goes through here, from the AppKestrova settings.
    return MConfigGlobals::GetSetting(MConfigGlobals::AppKestrova, section, key, defaultText);
}

void AFConfigurator::Put(const QString& section, const QString& key, const QString& text) {
    // A failed write is noted in m_failures instead of thrown, so the rest of the page is still
    // written and RunWithReport reports all failures together.
    try {
        MConfigGlobals::SaveSetting(MConfigGlobals::AppKestrova, section, key, text);
    } catch (const AppError& e) {
        m_failures << e.Description;
    }
}

void AFConfigurator::LoadBool(QCheckBox* box, const QString& section, const QString& key, bool inverted) {
    // A missing value reads as "False", so the box loads unticked, or ticked when inverted.
    const std::optional<bool> value = ConfigValues::Bool(Get(section, key, QStringLiteral("False")));
    if (!value) {
        // Neither a Boolean word nor a number: greyed, and kept unless the box is clicked.
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        Hold({box});
        return;
    }
    // A box greyed by an earlier load becomes two-state again once its stored text is readable.
    box->setTristate(false);
    // Inverted serves the "Debug" keys shown as enabled boxes: a stored True shows the box
    // unticked.
    box->setChecked(inverted ? !*value : *value);
}

void AFConfigurator::SaveBool(QCheckBox* box, const QString& section, const QString& key, bool inverted) {
    // A held box writes nothing, so a stored text it could not show stays as it is.
    if (IsHeld(box)) return;
    const bool ticked = MConfigGlobals::IsChecked(box);
    // With inverted the written value is whether the box is unchecked; ticked is used only when
    // not inverted.
    Put(section, key, ConfigValues::BoolText(inverted ? MConfigGlobals::IsUnchecked(box) : ticked));
}

void AFConfigurator::LoadText(QLineEdit* edit, const QString& section, const QString& key, const QString& defaultText) {
    // Any stored text shows as it is, so plain text fields are never held.
    edit->setText(Get(section, key, defaultText));
}

// Writes the field as it stands, empty text included, with no check.
void AFConfigurator::SaveText(QLineEdit* edit, const QString& section, const QString& key) { Put(section, key, edit->text()); }

// A typed number kept as typed: a stored text that its check would write differently (not a
// number, or written another way) is held.
void AFConfigurator::LoadTypedText(QLineEdit* edit, const QString& section, const QString& key, const QString& defaultText) {
    const QString stored = Get(section, key, defaultText);
    edit->setText(stored);
    // The check's text is an optional: a refused text has none and so never equals the stored one,
    // which holds the field too. A control without a registered check returns its shown text
    // unchanged and is never held here.
    if (CheckedText(edit).Text != stored) Hold({edit});
}

void AFConfigurator::SaveTyped(QWidget* control, const QString& section, const QString& key) {
    if (IsHeld(control)) return;
    const Typed typed = CheckedText(control);
    // A refused text writes nothing here; SaveAllPages has already stopped on refusals of unheld
    // fields before any save runs.
    if (typed.Text) Put(section, key, *typed.Text);
}

// Selects the entry, or, for a stored text the list cannot show, holds the list with no entry
// selected and (when it takes typing) the stored text in its box.
void AFConfigurator::ShowHeldCombo(QComboBox* combo, std::optional<int> index, const QString& stored) {
    // A missing index or one outside the list, such as 5 in a list of 4, takes the held path
    // below.
    if (index && *index >= 0 && *index < combo->count()) {
        combo->setCurrentIndex(*index);
        return;
    }
    // Index -1 leaves no entry selected, so the list shows no value it cannot write.
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(stored);
    Hold({combo});
}

void AFConfigurator::LoadBacklash(QLineEdit* edit, const QString& key) {
    const QString stored = Get(kPagesMicroscope + QStringLiteral("\\Stage"), key, QStringLiteral("0"));
    // Unlike LoadTypedText, only whether the text is a number decides the hold.
    const std::optional<double> value = ConfigValues::Number(stored);
    // A stored number is shown in the form NumberText gives it, so saving may write it back in
    // that form; a non-number is shown raw and held.
    edit->setText(value ? ConfigValues::NumberText(*value) : stored);
    if (!value) Hold({edit});
}

void AFConfigurator::SaveBacklash(QLineEdit* edit, const QString& key) {
    // Same section as LoadBacklash, and checked by the BacklashTyped entry from RegisterChecks.
    SaveTyped(edit, kPagesMicroscope + QStringLiteral("\\Stage"), key);
}

// ---- Typed values --------------------------------------------------------------------------

void AFConfigurator::AddCheck(QWidget* control, TypedCheck check) {
    // A control added twice keeps only its last check in m_checks but stands twice in
    // m_checkOrder.
    m_checks.insert(control, std::move(check));
    // m_checkOrder sets the order in which RefusedField tries the fields, and so which refusal is
    // shown first.
    m_checkOrder << control;
}

void AFConfigurator::RegisterChecks() {
    // The order of these calls is the order SaveAllPages looks for a refused field.
    for (QLineEdit* edit : txtMonoGrating) AddCheck(edit, ConfigValues::GratingTyped);
    for (QLineEdit* edit : txtMonoDispersion)
        AddCheck(edit, [](const QString& t) { return ConfigValues::DecimalTyped(t, QStringLiteral("A monochromator's dispersion")); });
    AddCheck(cboHubPort, ConfigValues::HubPortTyped);
    AddCheck(txtTACCalDiscriminator,
             [](const QString& t) { return ConfigValues::DecimalTyped(t, QStringLiteral("The TAC calibration discriminator")); });
    for (QComboBox* combo : cboFocusMountAddress) AddCheck(combo, ConfigValues::FocusAddressTyped);
    // The check runs at save time, so it reads the type's hold and m_tempPortSection as
    // LoadTemperatureControllerPage left them.
    AddCheck(cboTempControllerPort, [this](const QString& t) {
        // A port needs the controller whose section keeps it.
        if (IsHeld(cboTempControllerType) && m_tempPortSection.isEmpty())
            return Typed{std::nullopt, QStringLiteral("Choose the temperature controller's type before its port.")};
        return ConfigValues::TempPortTyped(t);
    });
    AddCheck(cboMicroscopeStagePort, ConfigValues::StagePortTyped);
    AddCheck(cboMicroscopeStageBaudRate, ConfigValues::BaudRateTyped);
    for (QLineEdit* edit : {CWxBacklash, CWyBacklash, CWzBacklash}) AddCheck(edit, ConfigValues::BacklashTyped);
}

QString AFConfigurator::ShownText(const QWidget* control) {
    // Only line edits and combo boxes have shown text; any other control gives an empty text.
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
    return QString();
}

Typed AFConfigurator::CheckedText(QWidget* control) const {
    const auto it = m_checks.constFind(control);
    // A control with no check is always accepted, with its shown text and an empty refusal.
    if (it == m_checks.constEnd()) return Typed{ShownText(control), QString()};
    return it.value()(ShownText(control));
}

QWidget* AFConfigurator::RefusedField(QString* refusal) const {
    // Held controls are skipped, as their saves write nothing; the first refused control is
    // returned, and refusal is filled only when the caller passes one.
    for (QWidget* control : m_checkOrder) {
        if (IsHeld(control)) continue;
        const Typed typed = CheckedText(control);
        if (!typed.Text) {
            if (refusal) *refusal = typed.Refusal;
            return control;
        }
    }
    return nullptr;
}

void AFConfigurator::RevealField(QWidget* control) {
    for (int i = 0; i < PageCount; ++i) {
        // Switches the list to the page that contains the control, so the focus lands on a field
        // the user can see; with no page containing it the list stays as it was.
        if (PageFrame(i)->isAncestorOf(control)) {
            lstComponents->setCurrentRow(i);
            break;
        }
    }
    control->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
    // For an editable combo the typed text is selected, ready to be typed over.
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit()) combo->lineEdit()->selectAll();
}

// ---- Reports -------------------------------------------------------------------------------

void AFConfigurator::ReportFailures(const QString& what, const QString& whatNone) {
    // Failures gathered by MConfigGlobals are added to those Put noted.
    m_failures << MConfigGlobals::TakeFailures();
    if (m_failures.isEmpty()) return;
    // Where not one value was written, "some" would say that others were.
    const QString told = m_written.isEmpty() && !whatNone.isEmpty() ? whatNone : what;
    // A settings file that refuses every write (read-only, in a folder this user may not write,
    // damaged) fails each value the same way: the box says that once, and why, instead of
    // listing the values.
    const QString refusal = AppPaths::Registry().WriteRefusal(Reg::HKEY_LOCAL_MACHINE);
    // A non-empty refusal means the whole file refused, so one reason replaces the list of values.
    if (!refusal.isEmpty()) {
        // A lock that was let go part way stops the writes after values were written: those
        // are named, so the user knows the settings are neither as before nor as chosen.
        QString kept = QStringLiteral("The settings there are as they were before.");
        if (!m_written.isEmpty()) {
            kept = QStringLiteral("Written before that: ") +
                   PagesFirstShown(m_written, QStringLiteral("and %1 more")).join(QStringLiteral(", ")) +
                   QStringLiteral(". The other settings there are as they were before.");
        }
        // The settings file by its path, once: most refusals name it already.
        const QString file = QDir::toNativeSeparators(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE));
        // The path is added only when the refusal text does not already contain it.
        const QString where = refusal.contains(file) ? QString() : QStringLiteral(" to the settings file ") + file;
        // The message reads: what was told, the file when needed, the refusal, then a blank line
        // and what was kept.
        Ui::Prompt::Current().MsgBox(told + where + QStringLiteral(": ") + refusal + QStringLiteral(".\r\n\r\n") + kept, Ui::Critical,
                                     MConfigGlobals::ProgramTitle);
        return;
    }
    // Otherwise the failures are listed one per line: at most eight, and the rest counted.
    Ui::Prompt::Current().MsgBox(told + QStringLiteral(":\r\n\r\n") +
                                     PagesFirstShown(m_failures, QStringLiteral("... and %1 more.")).join(QStringLiteral("\r\n")),
                                 Ui::Critical, MConfigGlobals::ProgramTitle);
}

// Returns true only when no failure of any kind was gathered.
bool AFConfigurator::RunWithReport(const QString& what, const std::function<void()>& work, const QString& whatNone) {
    m_failures.clear();
    // Names written before this call are taken and dropped, so m_written later holds only those
    // written by work.
    MConfigGlobals::TakeWritten();
    // One write of each settings file for the whole of it; refused, it writes nothing there and
    // the settings stay as the file holds them.
    std::optional<Reg::Registry::OneWrite> oneWrite(std::in_place, AppPaths::Registry(), Reg::Registry::Keep::Nothing);
    try {
        work();
    } catch (const AppError& e) {
        // An AppError ends work where it was thrown, but values put before it stay in the single
        // write, which still ends below.
        m_failures << e.Description;
    } catch (const std::exception&) {
        // Cut short part-way: nothing of it is written (a OneWrite never ended drops what it put
        // off), and the settings stay as the file holds them.
        oneWrite.reset();
        MConfigGlobals::TakeWritten();
        // The one write is gone before this call, so nothing put during work is written.
        MConfigGlobals::FatalError(QStringLiteral("There is a critical problem with your configuration."), true);
        return false;
    }
    // The names written during work are kept for ReportFailures.
    m_written = MConfigGlobals::TakeWritten();
    // Each file that refused its write at the end adds one failure: WriteRefusal's reason when it
    // gives one, otherwise the file's path with the error message.
    for (const Reg::Registry::Refusal& refused : oneWrite->End()) {
        const QString why = AppPaths::Registry().WriteRefusal(refused.Root);
        m_failures << (why.isEmpty() ? QStringLiteral("the settings file ") +
                                           QDir::toNativeSeparators(AppPaths::Registry().HiveFilePath(refused.Root)) +
                                           QStringLiteral(" could not be written (") + Reg::ErrorMessage(refused.Result) + QLatin1Char(')')
                                     : why);
        // The values of that file were not written after all.
        if (refused.Root == Reg::HKEY_LOCAL_MACHINE) m_written.clear();
    }
    // Picks up failures MConfigGlobals noted while the write ended.
    m_failures << MConfigGlobals::TakeFailures();
    const bool ok = m_failures.isEmpty();
    // ReportFailures reads m_written and m_failures, so both are cleared only after it has run.
    ReportFailures(what, whatNone);
    m_failures.clear();
    m_written.clear();
    return ok;
}

// ---- All pages -----------------------------------------------------------------------------

void AFConfigurator::LoadAllPages() {
    // Runs before any page loads, whose Hold calls then mark the controls for this load.
    ReleaseAll();
    // The loads run inside RunWithReport like the saves, so writes and failures that arise while
    // reading are reported under these texts.
    RunWithReport(QStringLiteral("Some settings read from the earlier per-user tree could not be copied"), [this] {
        LoadMonochromatorsPage();
        LoadPolarisersPage();
        LoadHubPage();
        LoadDAQCardsPage();
        LoadFocusMountsPage();
        LoadStirrersPage();
        LoadTurretPage();
        LoadTemperatureControllerPage();
        LoadMicroscopePage();
    }, QStringLiteral("None of the settings read from the earlier per-user tree could be copied"));
}

bool AFConfigurator::SaveAllPages() {
    QString refusal;
    // The check comes before any write, so one refused field means nothing on any page is written.
    if (QWidget* field = RefusedField(&refusal)) {
        Ui::Prompt::Current().MsgBox(refusal, Ui::Exclamation, MConfigGlobals::ProgramTitle);
        RevealField(field);
        return false;
    }
    return RunWithReport(QStringLiteral("Some settings could not be written"), [this] {
        SaveMonochromatorsPage();
        SavePolarisersPage();
        SaveHubPage();
        SaveDAQCardsPage();
        SaveFocusMountsPage();
        SaveStirrersPage();
        SaveTurretPage();
        SaveTemperatureControllerPage();
        SaveMicroscopePage();
    }, QStringLiteral("The settings could not be written"));
}

// ---- Page 0, Monochromators ----------------------------------------------------------------

void AFConfigurator::LoadMonochromatorsPage() {
    // Monochromators 1 to 3 use the motor keys numbered 1 to 3.
    for (int i = 0; i < 3; ++i) {
        const int n = i + 1;
        LoadBool(chkMonoPresent[i], kPagesMotor, PagesKey("DeviceExistsAt", n));
        LoadBool(chkMonoEnable[i], kPagesMotor, PagesKey("MonoEnabled", n));
        LoadText(txtMonoName[i], kPagesMotor, PagesKey("DeviceNameAt", n), QString());
        LoadTypedText(txtMonoGrating[i], kPagesMotor, PagesKey("GratingFor", n), QStringLiteral("0"));
        LoadTypedText(txtMonoDispersion[i], kPagesMotor, PagesKey("DispersionFor", n), QStringLiteral("0"));
    }
    LoadBool(chkQuorvanePresent, QStringLiteral("Settings\\Quorvane"), QStringLiteral("Present"));
    // Inverted: the enabled box ticked means "Debug" is False.
    LoadBool(chkQuorvaneEnabled, QStringLiteral("Settings\\Quorvane"), QStringLiteral("Debug"), true);
    LoadBool(chkTessilon, QStringLiteral("Settings"), QStringLiteral("TessilonReady"));
}

void AFConfigurator::SaveMonochromatorsPage() {
    for (int i = 0; i < 3; ++i) {
        const int n = i + 1;
        SaveBool(chkMonoPresent[i], kPagesMotor, PagesKey("DeviceExistsAt", n));
        SaveBool(chkMonoEnable[i], kPagesMotor, PagesKey("MonoEnabled", n));
        SaveText(txtMonoName[i], kPagesMotor, PagesKey("DeviceNameAt", n));
        SaveTyped(txtMonoGrating[i], kPagesMotor, PagesKey("GratingFor", n));
        SaveTyped(txtMonoDispersion[i], kPagesMotor, PagesKey("DispersionFor", n));
    }
    SaveBool(chkQuorvanePresent, QStringLiteral("Settings\\Quorvane"), QStringLiteral("Present"));
    SaveBool(chkQuorvaneEnabled, QStringLiteral("Settings\\Quorvane"), QStringLiteral("Debug"), true);
    SaveBool(chkTessilon, QStringLiteral("Settings"), QStringLiteral("TessilonReady"));
}

// ---- Page 1, Polarisers --------------------------------------------------------------------

void AFConfigurator::LoadPolarisersPage() {
    for (int i = 0; i < 3; ++i) {
        // Polarisers use the motor keys numbered 4 to 6, after the monochromators; the turret uses
        // 7.
        const int n = i + 4;
        LoadBool(chkPolPresent[i], kPagesMotor, PagesKey("DeviceExistsAt", n));
        LoadText(txtMopolName[i], kPagesMotor, PagesKey("DeviceNameAt", n), QString());
        const QString stored = Get(kPagesMotor, PagesKey("Addr", n), QStringLiteral("0"));
        // PolariserAddressIndex turns the stored address into a list entry; one it cannot place
        // holds the list with the stored text.
        ShowHeldCombo(cboMopolAddr[i], ConfigValues::PolariserAddressIndex(stored), stored);
    }
}

void AFConfigurator::SavePolarisersPage() {
    for (int i = 0; i < 3; ++i) {
        const int n = i + 4;
        SaveBool(chkPolPresent[i], kPagesMotor, PagesKey("DeviceExistsAt", n));
        SaveText(txtMopolName[i], kPagesMotor, PagesKey("DeviceNameAt", n));
        // No check is registered for these lists, so the selected entry's text is written as it is
        // shown.
        if (!IsHeld(cboMopolAddr[i])) Put(kPagesMotor, PagesKey("Addr", n), cboMopolAddr[i]->currentText());
    }
}

// ---- Page 2, Hub ---------------------------------------------------------------------------

void AFConfigurator::LoadHubPage() {
    LoadBool(chkHubPresent, QStringLiteral("KVHub"), QStringLiteral("Present"));
    LoadBool(chkHubEnabled, QStringLiteral("KVHub"), QStringLiteral("Debug"), true);
    LoadBool(chkMotors, kPagesMotor, QStringLiteral("Present"));
    LoadBool(chkTACPresent, QStringLiteral("KVHub\\TAC"), QStringLiteral("Present"));
    LoadBool(chkBiasAmpPresent, QStringLiteral("KVHub\\BiasedAmp"), QStringLiteral("Present"));
    LoadBool(chkBVPresent, QStringLiteral("KVHub\\Brevita"), QStringLiteral("Present"));
    LoadBool(chkTempSensorPresent, QStringLiteral("Settings"), QStringLiteral("SampleThermoPresent"));
    // A missing port reads as "1".
    const QString port = Get(QStringLiteral("KVHub"), QStringLiteral("Port"), QStringLiteral("1"));
    ShowHeldCombo(cboHubPort, ConfigValues::HubPortIndex(port), port);
    LoadTypedText(txtTACCalDiscriminator, QStringLiteral("Settings"), QStringLiteral("TACCalDiscriminator"), QStringLiteral("0.1"));
}

void AFConfigurator::SaveHubPage() {
    SaveBool(chkHubPresent, QStringLiteral("KVHub"), QStringLiteral("Present"));
    SaveBool(chkHubEnabled, QStringLiteral("KVHub"), QStringLiteral("Debug"), true);
    SaveBool(chkMotors, kPagesMotor, QStringLiteral("Present"));
    SaveBool(chkTACPresent, QStringLiteral("KVHub\\TAC"), QStringLiteral("Present"));
    SaveBool(chkBiasAmpPresent, QStringLiteral("KVHub\\BiasedAmp"), QStringLiteral("Present"));
    SaveBool(chkBVPresent, QStringLiteral("KVHub\\Brevita"), QStringLiteral("Present"));
    SaveBool(chkTempSensorPresent, QStringLiteral("Settings"), QStringLiteral("SampleThermoPresent"));
    SaveTyped(cboHubPort, QStringLiteral("KVHub"), QStringLiteral("Port"));
    SaveTyped(txtTACCalDiscriminator, QStringLiteral("Settings"), QStringLiteral("TACCalDiscriminator"));
}

// ---- Page 3, DAQ cards ---------------------------------------------------------------------

void AFConfigurator::LoadDAQCardsPage() {
    const QString type = Get(QStringLiteral("DAQCard"), QStringLiteral("Type"), QStringLiteral("99"));
    const std::optional<int> index = ConfigValues::CardTypeIndex(type);
    ShowHeldCombo(cboDAQCardType, index, type);
    // Compared as an optional: a card type the list cannot show hides the option box.
    chkBiOption->setVisible(index == ConfigValues::CardTypeHubTDC);
    LoadBool(chk6602CardPresent, QStringLiteral("Settings"), QStringLiteral("6602Present"));
    LoadBool(chkP7886Present, QStringLiteral("Settings"), QStringLiteral("P7886Present"));
    LoadBool(chkP7887Present, QStringLiteral("Settings"), QStringLiteral("P7887Present"));
    LoadBool(chkP7888Present, QStringLiteral("Settings"), QStringLiteral("P7888Present"));
    // The option is loaded even when hidden, but is written only for the hub's TDC card.
    LoadBool(chkBiOption, QStringLiteral("DAQCard\\HubB"), QStringLiteral("TypeBiPresent"));
}

void AFConfigurator::SaveDAQCardsPage() {
    const bool typeHeld = IsHeld(cboDAQCardType);
    const int index = cboDAQCardType->currentIndex();
    // CardTypeText turns the selected entry back into the stored text.
    if (!typeHeld) Put(QStringLiteral("DAQCard"), QStringLiteral("Type"), ConfigValues::CardTypeText(index));
    SaveBool(chk6602CardPresent, QStringLiteral("Settings"), QStringLiteral("6602Present"));
    SaveBool(chkP7886Present, QStringLiteral("Settings"), QStringLiteral("P7886Present"));
    SaveBool(chkP7887Present, QStringLiteral("Settings"), QStringLiteral("P7887Present"));
    SaveBool(chkP7888Present, QStringLiteral("Settings"), QStringLiteral("P7888Present"));
    // A held type, or any card other than the hub's TDC card, leaves the option and the TAC range
    // keys as stored.
    if (typeHeld || index != ConfigValues::CardTypeHubTDC) return;
    // The hub's own TDC card runs its TAC on the 200 ns range.
    SaveBool(chkBiOption, QStringLiteral("DAQCard\\HubB"), QStringLiteral("TypeBiPresent"));
    Put(QStringLiteral("KVHub\\TAC"), QStringLiteral("Range"), QStringLiteral("1"));
    Put(QStringLiteral("KVHub\\TAC"), QStringLiteral("TACRange"), QStringLiteral("200"));
}

// ---- Page 4, Focus mounts ------------------------------------------------------------------

void AFConfigurator::LoadFocusMountsPage() {
    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        LoadBool(chkFocusMountPresent[i], kPagesFocus, PagesKey("Present", n));
        // A missing address reads as "78".
        const QString address = Get(kPagesFocus, PagesKey("Addr", n), QStringLiteral("78"));
        ShowHeldCombo(cboFocusMountAddress[i], ConfigValues::FocusAddressIndex(address), address);
    }
}

void AFConfigurator::SaveFocusMountsPage() {
    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        SaveBool(chkFocusMountPresent[i], kPagesFocus, PagesKey("Present", n));
        // Addresses go through FocusAddressTyped, so a refused one has already stopped
        // SaveAllPages.
        SaveTyped(cboFocusMountAddress[i], kPagesFocus, PagesKey("Addr", n));
    }
}

// ---- Pages 5 and 6, Stirrers and Turret ----------------------------------------------------

void AFConfigurator::LoadStirrersPage() {
    // The four stirrers are StirrerPresent1 to StirrerPresent4 in the motor section.
    for (int i = 0; i < 4; ++i) LoadBool(chkStirrerPresent[i], kPagesMotor, PagesKey("StirrerPresent", i + 1));
}

void AFConfigurator::SaveStirrersPage() {
    for (int i = 0; i < 4; ++i) SaveBool(chkStirrerPresent[i], kPagesMotor, PagesKey("StirrerPresent", i + 1));
}

void AFConfigurator::LoadTurretPage() {
    LoadBool(chkTurretPresent, kPagesMotor, QStringLiteral("DeviceExistsAt7"));
    LoadText(txtTurretName, kPagesMotor, QStringLiteral("DeviceNameAt7"), QString());
}

void AFConfigurator::SaveTurretPage() {
    SaveBool(chkTurretPresent, kPagesMotor, QStringLiteral("DeviceExistsAt7"));
    SaveText(txtTurretName, kPagesMotor, QStringLiteral("DeviceNameAt7"));
}

// ---- Page 7, Temperature controller --------------------------------------------------------

void AFConfigurator::LoadTemperatureControllerPage() {
    LoadBool(chkTempControlPresent, QStringLiteral("Settings"), QStringLiteral("TempPresent"));
    LoadBool(chkTempControlEnabled, kPagesTempControl, QStringLiteral("Debug"), true);
    const QString type = Get(kPagesTempControl, QStringLiteral("Type"), QStringLiteral("1"));
    const std::optional<qint64> typeNumber = ConfigValues::WholeNumber(type);
    // The cryostat's model is read only when the type is the whole number 2; for any other type an
    // empty model is passed.
    const QString model = typeNumber == 2 ? Get(kPagesCryostat, QStringLiteral("Model"), QStringLiteral("2")) : QString();
    ShowHeldCombo(cboTempControllerType, ConfigValues::TempControllerIndex(type, model), type);
    // The port's section follows the stored type; empty means a type the page does not know.
    m_tempPortSection = ConfigValues::TempPortSection(type);
    if (m_tempPortSection.isEmpty()) {
        // No controller the page knows: no port to show.
        ShowHeldCombo(cboTempControllerPort, std::nullopt, QString());
        return;
    }
    const QString port = Get(m_tempPortSection, QStringLiteral("Port"), QStringLiteral("1"));
    ShowHeldCombo(cboTempControllerPort, ConfigValues::TempPortIndex(port), port);
}

void AFConfigurator::SaveTemperatureControllerPage() {
    SaveBool(chkTempControlPresent, QStringLiteral("Settings"), QStringLiteral("TempPresent"));
    SaveBool(chkTempControlEnabled, kPagesTempControl, QStringLiteral("Debug"), true);
    const bool typeHeld = IsHeld(cboTempControllerType);
    // With a held type the row is looked up but not used: the section comes from the load, and the
    // return below comes before the row is written.
    const ConfigValues::TempRow& row = ConfigValues::TempControllerRow(cboTempControllerType->currentIndex());
    // The port belongs to the chosen controller's section; a held type keeps the section it was read from.
    const QString portSection = typeHeld ? m_tempPortSection : row.Section;
    // With no section, the port is not written.
    if (!portSection.isEmpty()) SaveTyped(cboTempControllerPort, portSection, QStringLiteral("Port"));
    if (typeHeld) return;
    Put(kPagesTempControl, QStringLiteral("Type"), row.Type);
    // Only rows that carry a model write the cryostat's model.
    if (!row.Model.isEmpty()) Put(kPagesCryostat, QStringLiteral("Model"), row.Model);
}

// ---- Page 8, Microscope --------------------------------------------------------------------

void AFConfigurator::LoadMicroscopePage() {
    LoadBool(chkMicroscopePresent, kPagesMicroscope, QStringLiteral("MicroscopePresent"));

    const std::optional<int> stage =
        ConfigValues::StageControllerIndex(Get(kPagesMicroscope, QStringLiteral("ControllerType"), QStringLiteral("Marzhauser")));
    // An exclusive group keeps its checked button from being unchecked; with exclusivity off both
    // buttons can be cleared for a controller the page does not know.
    m_stageGroup->setExclusive(false);
    optMicroStage[0]->setChecked(stage == 0);
    optMicroStage[1]->setChecked(stage == 1);
    m_stageGroup->setExclusive(true);
    // Both buttons are held together, so a click on either lets the choice be saved.
    if (!stage) Hold({optMicroStage[0], optMicroStage[1]});

    const QString port = Get(kPagesMicroscope, QStringLiteral("Port"), QStringLiteral("0"));
    ShowHeldCombo(cboMicroscopeStagePort, ConfigValues::StagePortIndex(port), port);
    const QString baud = Get(kPagesMicroscope, QStringLiteral("BaudRate"), QStringLiteral("9600"));
    // A rate BaudRateShown accepts is not held: it is selected in the list or, when absent, shown
    // as typed text, and is checked by BaudRateTyped on save.
    if (const std::optional<QString> shown = ConfigValues::BaudRateShown(baud)) {
        const int entry = cboMicroscopeStageBaudRate->findText(*shown);
        // findText gives -1 for a rate not in the list, which leaves no entry selected.
        cboMicroscopeStageBaudRate->setCurrentIndex(entry);
        if (entry < 0) cboMicroscopeStageBaudRate->setEditText(*shown);
    } else {
        ShowHeldCombo(cboMicroscopeStageBaudRate, std::nullopt, baud);
    }
    LoadBacklash(CWxBacklash, QStringLiteral("xBacklash"));
    LoadBacklash(CWyBacklash, QStringLiteral("yBacklash"));
    LoadBacklash(CWzBacklash, QStringLiteral("zBacklash"));

    const QString present = Get(kPagesRaman, QStringLiteral("Present"), QStringLiteral("False"));
    const QString kind = Get(kPagesRaman, QStringLiteral("RamanType"), QStringLiteral("0"));
    // RamanKindShown turns Present and RamanType into the two boxes; a pair it cannot show greys
    // and holds both.
    if (const std::optional<ConfigValues::RamanKind> shown = ConfigValues::RamanKindShown(present, kind)) {
        chkCelvista->setTristate(false);
        chkNewVessoryn->setTristate(false);
        chkCelvista->setChecked(shown->Celvista);
        chkNewVessoryn->setChecked(shown->NewVessoryn);
    } else {
        for (QCheckBox* box : {chkCelvista, chkNewVessoryn}) {
            box->setTristate(true);
            box->setCheckState(Qt::PartiallyChecked);
        }
        Hold({chkCelvista, chkNewVessoryn});
    }
    LoadBool(chkExtendedEdgeFilters, kPagesRaman, QStringLiteral("ExtendedEdgeFilters"));
    LoadBool(chkExtendedEmissionFilters, kPagesRaman, QStringLiteral("ExtendedEmissionFilters"));
}

void AFConfigurator::SaveMicroscopePage() {
    SaveBool(chkMicroscopePresent, kPagesMicroscope, QStringLiteral("MicroscopePresent"));
    // The two buttons are held together, so the first one's hold stands for both.
    if (!IsHeld(optMicroStage[0]))
        Put(kPagesMicroscope, QStringLiteral("ControllerType"), ConfigValues::StageControllerText(optMicroStage[1]->isChecked() ? 1 : 0));
    SaveTyped(cboMicroscopeStagePort, kPagesMicroscope, QStringLiteral("Port"));
    SaveTyped(cboMicroscopeStageBaudRate, kPagesMicroscope, QStringLiteral("BaudRate"));
    SaveBacklash(CWxBacklash, QStringLiteral("xBacklash"));
    SaveBacklash(CWyBacklash, QStringLiteral("yBacklash"));
    SaveBacklash(CWzBacklash, QStringLiteral("zBacklash"));
    // The two boxes are held together, so the first one's hold stands for both.
    if (!IsHeld(chkCelvista)) {
        const bool celvista = MConfigGlobals::IsChecked(chkCelvista);
        const bool vessoryn = MConfigGlobals::IsChecked(chkNewVessoryn);
        // Present is True when either box is ticked; with neither ticked, RamanType is left as
        // stored.
        Put(kPagesRaman, QStringLiteral("Present"), ConfigValues::BoolText(celvista || vessoryn));
        // With both ticked the Celvista's "0" is written last and stays.
        if (vessoryn) Put(kPagesRaman, QStringLiteral("RamanType"), QStringLiteral("1"));
        if (celvista) Put(kPagesRaman, QStringLiteral("RamanType"), QStringLiteral("0"));
    }
    SaveBool(chkExtendedEdgeFilters, kPagesRaman, QStringLiteral("ExtendedEdgeFilters"));
    SaveBool(chkExtendedEmissionFilters, kPagesRaman, QStringLiteral("ExtendedEmissionFilters"));
}
