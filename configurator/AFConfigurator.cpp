/*
 * Runs the configurator window: on Start it takes a mark that keeps the main program from
 * starting, sets aside damaged settings files, then fills its page list and combo boxes and loads
 * the pages. One page frame shows at a time, chosen by name from lstComponents; PageNames,
 * PageFrame and pic share one index order. The mark is dropped again by closeEvent, and by Start
 * when damaged settings cannot be set aside. Controls whose stored value a page cannot show are
 * held in groups until a user edit releases them.
 */
#include "AFConfigurator.h"
#include "AppError.h"
#include "AppPaths.h"
#include "ConfigValues.h"
#include "DamagedSettings.h"
#include "FExtendedFilters.h"
#include "MAppGUIDs.h"
#include "MConfigGlobals.h"
#include "OwnFileRead.h"
#include "Prompt.h"
#include "Registry.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <cerrno>
#include <unistd.h>

AFConfigurator::AFConfigurator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AFConfigurator"));
    BuildShell();
    BuildPages();
    RegisterChecks();
    // Every frame starts hidden, so nothing shows before Form_Load picks the first page.
    HideAllPages();
    // The handler captures this, so the destructor must clear it before the widget goes.
    MConfigGlobals::SetKillHandler(this, [this](bool show) { KillConfigurator(show); });
}

AFConfigurator::~AFConfigurator() { MConfigGlobals::ClearKillHandler(this); }

// The position of each name is the page index used by PageFrame and pic, e.g. "Hub" is 2, which
// PageFrame maps to fraHub; lstComponents_Click turns the list's text back into that index.
QStringList AFConfigurator::PageNames() {
    return {QStringLiteral("Monochromators"), QStringLiteral("Polarisers"), QStringLiteral("Hub"), QStringLiteral("DAQ cards"),
            QStringLiteral("Focus mounts"), QStringLiteral("Stirrers"), QStringLiteral("Turret"),
            QStringLiteral("Temperature controller"), QStringLiteral("Microscope"), QStringLiteral("Utilities")};
}

QGroupBox* AFConfigurator::PageFrame(int index) const {
    QGroupBox* const frames[PageCount] = {fraMonos, fraPolarisers, fraHub, fraDAQCards, fraFocusMounts,
                                          fraStirrers, fraTurret, fraTemperatureController, fraMicroscope, fraUtilities};
    // An index outside the frames gives nullptr, and ShowPage then leaves the page as it was.
    return index >= 0 && index < PageCount ? frames[index] : nullptr;
}

namespace {

// Why the mark could not be made in the settings folder, in the user's words: the folder's own
// state where it tells (not there and not to be made, not a folder, not to be written by this
// user, on a disk that may only be read), else the system's reason.
QString ConfiguratorMarkRefusal(const QString& folderPath, const QString& whyNot) {
    const QString folder = QDir::toNativeSeparators(folderPath);
    const QFileInfo info(folderPath);
    if (!info.exists()) {
        // The nearest part of the path that stands, which stops the folder being made.
        QFileInfo above(info.absolutePath());
        // Climbs one level at a time to the nearest part that exists, stopping at the root or
        // where the path no longer shortens; for /a/b/c with /a a plain file it stops at /a.
        while (!above.exists() && !above.isRoot() && above.absoluteFilePath() != above.absolutePath())
            above = QFileInfo(above.absolutePath());
        if (above.exists() && !above.isDir())
            return QStringLiteral("the settings folder ") + folder + QStringLiteral(" cannot be made, since ") +
                   QDir::toNativeSeparators(above.absoluteFilePath()) + QStringLiteral(" is a file, not a folder");
        // The reason the folder could not be made, not that of the later open in it, which only
        // finds it missing.
        const QString notMade = AppPaths::WhyNotMade(folderPath);
        // AppPaths' reason for not making the folder comes first; the caller's whyNot is used only
        // when that is empty.
        return QStringLiteral("the settings folder ") + folder + QStringLiteral(" is not there and could not be made (") +
               (notMade.isEmpty() ? whyNot : notMade) + QLatin1Char(')');
    }
    if (!info.isDir()) return QStringLiteral("the settings folder ") + folder + QStringLiteral(" is a file, not a folder");
    const QByteArray path = QFile::encodeName(folderPath);
    // Making a file in a folder needs both write and search permission on it; an errno other than
    // the three checked falls through to the general message below.
    if (::access(path.constData(), W_OK | X_OK) != 0) {
        if (errno == EROFS) return QStringLiteral("the settings folder ") + folder + QStringLiteral(" is on a disk that may only be read");
        if (errno == EACCES || errno == EPERM) return QStringLiteral("you may not write in the settings folder ") + folder;
    }
    return QStringLiteral("its mark could not be made in the settings folder ") + folder + QStringLiteral(" (") + whyNot + QLatin1Char(')');
}

} // namespace

bool AFConfigurator::TakeMark() {
    // The main program's start-up check takes the mark's lock for a moment to see whether it is
    // free; only a mark still held after a second belongs to another configurator.
    QDeadlineTimer deadline(1000);
    QString whyNot;
    // Both results are reset on each call, so a refusal left over from an earlier attempt is never
    // shown.
    m_markRefusal.clear();
    m_anotherHoldsTheMark = false;
    // An empty whyNot on failure means the mark is held elsewhere and is retried every 20 ms; a
    // non-empty one is a failure that ends the wait at once.
    while (!MAppGUIDs::SetWindowProperty(this, MAppGUIDs::ConfigAppProperty, 1, &whyNot)) {
        if (!whyNot.isEmpty()) {
            // A lock that cannot be made now will not be made by waiting.
            // The lock file's name and the system's reason are for whoever looks into it.
            qWarning("%s: the lock file %s could not be made: %s", qPrintable(MConfigGlobals::ProgramTitle),
                     qPrintable(MAppGUIDs::MarkFilePath(MAppGUIDs::ConfigAppProperty)), qPrintable(whyNot));
            const QString mark = MAppGUIDs::MarkFilePath(MAppGUIDs::ConfigAppProperty);
            // A folder or other non-file standing where the mark goes gets its own message,
            // telling the user to move it.
            if (const QString inTheWay = OwnFileRead::NotAFile(mark); !inTheWay.isEmpty()) {
                m_markRefusal = MConfigGlobals::ProgramTitle + QStringLiteral(" cannot start: ") + mark + QStringLiteral(" is ") + inTheWay +
                                QStringLiteral(", not its mark.\r\n\r\n") + MConfigGlobals::ProgramTitle + QStringLiteral(" keeps ") +
                                MConfigGlobals::AppKestrova +
                                QStringLiteral(" from starting while you change the settings, and for that it keeps its mark there. "
                                               "Move it away or rename it, then start ") +
                                MConfigGlobals::ProgramTitle + QStringLiteral(" again.");
                return false;
            }
            m_markRefusal = MConfigGlobals::ProgramTitle + QStringLiteral(" cannot start: ") +
                            ConfiguratorMarkRefusal(AppPaths::RegistryRoot(), whyNot) + QStringLiteral(".\r\n\r\n") +
                            MConfigGlobals::ProgramTitle + QStringLiteral(" keeps ") + MConfigGlobals::AppKestrova +
                            QStringLiteral(" from starting while you change the settings, and for that it must write there.");
            return false;
        }
        // Still held after the second: m_anotherHoldsTheMark records that the refusal is another
        // configurator, not a fault.
        if (deadline.hasExpired()) {
            m_markRefusal = MConfigGlobals::ProgramTitle + QStringLiteral(" is already running.");
            m_anotherHoldsTheMark = true;
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

bool AFConfigurator::Start() {
    if (!TakeMark()) {
        Ui::Prompt::Current().MsgBox(m_markRefusal, Ui::Exclamation, MConfigGlobals::ProgramTitle);
        return false;
    }
    // The mark is already taken here, so if damaged settings stay in place it is given back and
    // the main program is not blocked by a configurator that never opened.
    if (!SetAsideDamagedSettings()) {
        MAppGUIDs::SetWindowProperty(this, MAppGUIDs::ConfigAppProperty, 0);
        return false;
    }
    // Form_Load runs before show so the window first appears with its pages already filled.
    Form_Load();
    show();
    return true;
}

bool AFConfigurator::SetAsideDamagedSettings() {
    // Both hives are checked; each damaged file found comes back as one entry.
    const std::vector<DamagedSettings::SetAside> found =
        DamagedSettings::SetAsideDamaged(AppPaths::Registry(), {Reg::HKEY_LOCAL_MACHINE, Reg::HKEY_CURRENT_USER});
    // No damaged files: nothing is shown and Start goes on.
    if (found.empty()) return true;
    const QString& title = MConfigGlobals::ProgramTitle;
    QStringList told;
    bool stuck = false;
    for (const DamagedSettings::SetAside& file : found) {
        told << DamagedSettings::Words(file, title,
                                       title + QStringLiteral(" cannot save what you change: mend the file or move it away, then start ") +
                                           title + QStringLiteral(" again."));
        // One file that could not be kept aside is enough to stop Start; the message then uses the
        // Critical icon instead of Exclamation.
        stuck = stuck || !file.Kept;
    }
    // All files are reported in one box, their texts separated by a blank line.
    Ui::Prompt::Current().MsgBox(told.join(QStringLiteral("\r\n\r\n")), stuck ? Ui::Critical : Ui::Exclamation, title);
    return !stuck;
}

void AFConfigurator::Form_Load() {
    const QStringList names = PageNames();
    {
        // Signals stay blocked while the list is rebuilt, so lstComponents_Click runs just once,
        // explicitly, after row 0 is current.
        const QSignalBlocker quiet(lstComponents);
        lstComponents->clear();
        lstComponents->addItems(names.mid(0, 9));
        lstComponents->setCurrentRow(0);
        lstComponents->addItem(names.at(9));
    }
    HideAllPages();
    lstComponents_Click();
    // The RQ Monos panel starts closed: HideAllPages hid fraRQMonos and the button text is reset
    // to match.
    m_advancedShown = false;
    btnMonoAdvanced->setText(QStringLiteral("RQ Monos >>"));
    FillLists();
    LoadAllPages();
}

void AFConfigurator::HideAllPages() {
    fraMonos->hide();
    fraRQMonos->hide();
    btnMonoAdvanced->hide();
    fraPolarisers->hide();
    fraHub->hide();
    fraDAQCards->hide();
    fraFocusMounts->hide();
    fraStirrers->hide();
    fraTurret->hide();
    fraTemperatureController->hide();
    fraMicroscope->hide();
    fraIcons->hide();
    fraUtilities->hide();
}

void AFConfigurator::ShowPage(int index) {
    QGroupBox* frame = PageFrame(index);
    // m_currentPage changes only when the index names a frame.
    if (!frame) return;
    frame->show();
    // The RQ Monos button belongs only to the first page; HideAllPages hides it for the others.
    if (index == 0) btnMonoAdvanced->show();
    m_currentPage = index;
}

void AFConfigurator::FillLists() {
    auto fill = [](QComboBox* combo, const QStringList& entries) {
        // Blocking signals keeps the fill and the choice of the first entry from reaching any
        // handler as though the user had picked it.
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItems(entries);
        combo->setCurrentIndex(0);
    };
    fill(cboHubPort, ConfigValues::HubPortEntries());
    fill(cboDAQCardType, ConfigValues::CardTypeEntries());
    // Each focus mount combo gets the same address entries.
    for (QComboBox* combo : cboFocusMountAddress) fill(combo, ConfigValues::FocusAddressEntries());
    fill(cboTempControllerType, ConfigValues::TempControllerEntries());
    fill(cboTempControllerPort, ConfigValues::TempPortEntries());
    fill(cboMicroscopeStagePort, ConfigValues::StagePortEntries());
    fill(cboMicroscopeStageBaudRate, ConfigValues::BaudRateEntries());
}

void AFConfigurator::lstComponents_Click() {
    const QListWidgetItem* item = lstComponents->currentItem();
    const qsizetype index = item ? PageNames().indexOf(item->text()) : -1;
    // With no current item, or text that is not a page name, the shown page and picture stay as
    // they are.
    if (index < 0) return;
    picMain->setPixmap(pic[index]->pixmap());
    HideAllPages();
    ShowPage(static_cast<int>(index));
}

void AFConfigurator::btnMonoAdvanced_Click() {
    m_advancedShown = !m_advancedShown;
    fraRQMonos->setVisible(m_advancedShown);
    btnMonoAdvanced->setText(m_advancedShown ? QStringLiteral("RQ Monos <<") : QStringLiteral("RQ Monos >>"));
}

bool AFConfigurator::btnOK_Click() {
    // A failed save leaves the window open, so the user can correct the values.
    if (!SaveAllPages()) return false;
    close();
    return true;
}

void AFConfigurator::btnCancel_Click() { close(); }

void AFConfigurator::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Numeric-pad Enter carries KeypadModifier, so it is masked out and both Enter keys act alike;
    // any other modifier passes the key on.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && btnOK->isVisible() && btnOK->isEnabled()) {
        btnOK->click();
        return;
    }
    // Escape that no field takes for itself (an open list's) is Cancel, as in a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && btnCancel->isVisible() && btnCancel->isEnabled()) {
        btnCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AFConfigurator::closeEvent(QCloseEvent* event) {
    // The main program may start once the configurator has gone.
    MAppGUIDs::SetWindowProperty(this, MAppGUIDs::ConfigAppProperty, 0);
    QWidget::closeEvent(event);
}

void AFConfigurator::KillConfigurator(bool fShowMessageBox) {
    if (fShowMessageBox)
        Ui::Prompt::Current().MsgBox(MConfigGlobals::ProgramTitle + QStringLiteral(" has encountered a fatal error and must close."),
                                     Ui::Critical, QStringLiteral("Fatal Error"));
    // Set before close, so it is already true while closeEvent runs.
    m_killed = true;
    close();
}

// ---- Values the page cannot show -----------------------------------------------------------

void AFConfigurator::Hold(std::initializer_list<QWidget*> controls) {
    // Each call starts a new group; controls held together are released together.
    const int group = m_nextHeldGroup++;
    for (QWidget* c : controls) {
        m_heldGroup.insert(c, group);
        c->setToolTip(QStringLiteral("The stored value cannot be shown here; it is kept unless you change it."));
    }
    // The note shows whenever any control is held.
    ShowHeldNote();
}

void AFConfigurator::ShowHeldNote() { lblHeld->setVisible(!m_heldGroup.isEmpty()); }

void AFConfigurator::Release(QWidget* control) {
    // A control that is not held is ignored.
    const auto it = m_heldGroup.constFind(control);
    if (it == m_heldGroup.constEnd()) return;
    const int group = it.value();
    // Every member of the group is released, not just the edited one: with chkA and chkB held
    // together, clicking chkA also clears chkB's tooltip and turns it from partly ticked to
    // unticked.
    for (auto i = m_heldGroup.begin(); i != m_heldGroup.end();) {
        if (i.value() == group) {
            i.key()->setToolTip(QString());
            if (auto* box = qobject_cast<QCheckBox*>(i.key())) {
                // The other box of a pair that was not clicked shows unticked from now on.
                if (box->checkState() == Qt::PartiallyChecked) box->setCheckState(Qt::Unchecked);
                box->setTristate(false);
            }
            // erase returns the next entry, so the walk goes on without reusing a removed
            // iterator.
            i = m_heldGroup.erase(i);
        } else {
            ++i;
        }
    }
    ShowHeldNote();
}

void AFConfigurator::ReleaseAll() {
    while (!m_heldGroup.isEmpty()) Release(m_heldGroup.begin().key());
}

// Only what the user does to a control releases its held value; the loaders' own changes do not.
void AFConfigurator::WatchEdits(QWidget* control) {
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        // clicked, activated and textEdited come only from the user, not from setChecked,
        // setCurrentIndex or setText, so loading a page never releases a held value.
        connect(box, &QCheckBox::clicked, this, [this, box] { Release(box); });
    } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        connect(radio, &QRadioButton::clicked, this, [this, radio] { Release(radio); });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        connect(combo, &QComboBox::activated, this, [this, combo] { Release(combo); });
        // An editable combo is also released by typing in it, not only by picking an entry.
        if (combo->lineEdit()) connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, combo] { Release(combo); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { Release(edit); });
    }
}

// ---- Utilities -----------------------------------------------------------------------------

void AFConfigurator::UseExc1Arm_Click() {
    // Both presets write under KVHub\Motor and KVHub\Focus; they differ in ChannelFor4,
    // DeviceExistsAt1 and Focus Addr1, and only this one writes ChannelFor1.
    RunWithReport(QStringLiteral("The excitation arm preset was not completely written"), [this] {
        const QString motor = QStringLiteral("KVHub\\Motor");
        const QString focus = QStringLiteral("KVHub\\Focus");
        Put(motor, QStringLiteral("ChannelFor1"), QStringLiteral("1"));
        Put(motor, QStringLiteral("ChannelFor4"), QStringLiteral("4"));
        Put(motor, QStringLiteral("DeviceExistsAt1"), QStringLiteral("True"));
        Put(motor, QStringLiteral("DeviceExistsAt4"), QStringLiteral("True"));
        Put(motor, QStringLiteral("DeviceExistsAt6"), QStringLiteral("False"));
        Put(focus, QStringLiteral("Addr1"), QStringLiteral("78"));
        Put(focus, QStringLiteral("Addr3"), QStringLiteral("0"));
        Put(focus, QStringLiteral("Addr4"), QStringLiteral("0"));
    }, QStringLiteral("The excitation arm preset was not written"));
    // LoadAllPages runs once RunWithReport has returned, after the writes above.
    LoadAllPages();
}

void AFConfigurator::UseExc2Arm_Click() {
    RunWithReport(QStringLiteral("The excitation arm preset was not completely written"), [this] {
        const QString motor = QStringLiteral("KVHub\\Motor");
        const QString focus = QStringLiteral("KVHub\\Focus");
        Put(motor, QStringLiteral("ChannelFor4"), QStringLiteral("6"));
        Put(motor, QStringLiteral("DeviceExistsAt1"), QStringLiteral("False"));
        Put(motor, QStringLiteral("DeviceExistsAt4"), QStringLiteral("True"));
        Put(motor, QStringLiteral("DeviceExistsAt6"), QStringLiteral("False"));
        Put(focus, QStringLiteral("Addr1"), QStringLiteral("72"));
        Put(focus, QStringLiteral("Addr3"), QStringLiteral("0"));
        Put(focus, QStringLiteral("Addr4"), QStringLiteral("0"));
    }, QStringLiteral("The excitation arm preset was not written"));
    LoadAllPages();
}

void AFConfigurator::BtnCleanMRUs_Click() {
    try {
        // Only the MRUPath1 value of the MRU section is deleted here.
        MConfigGlobals::DeleteSetting(MConfigGlobals::AppEVQ6, QStringLiteral("MRU"), QStringLiteral("MRUPath1"));
    } catch (const AppError& e) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The recent-file entry could not be deleted:\r\n\r\n") + e.Description,
                                     Ui::Critical, MConfigGlobals::ProgramTitle);
        // On failure the success message below is not shown.
        return;
    }
    Ui::Prompt::Current().MsgBox(QStringLiteral("MRUs have now been deleted."), Ui::OKOnly, MConfigGlobals::ProgramTitle);
}

void AFConfigurator::cmdExtendedEdgeFilters_Click() {
    FExtendedFilters dialog(this);
    // FilterType is set before Load, which runs before the dialog is shown.
    dialog.FilterType = QStringLiteral("Edge");
    dialog.Load();
    Ui::Prompt::Current().ShowModal(dialog);
}

void AFConfigurator::cmdExtendedEmissionFilters_Click() {
    FExtendedFilters dialog(this);
    dialog.FilterType = QStringLiteral("Emission");
    dialog.Load();
    Ui::Prompt::Current().ShowModal(dialog);
}
