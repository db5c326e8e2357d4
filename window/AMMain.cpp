/*
 * Runs the program's start-up before any window exists, in a fixed order: refuse to run beside the
 * configuration program, claim the running-copy link or hand over to the copy that holds it, open
 * the log, clear leftover settings files, offer the configuration chooser, show the splash, dump
 * the settings trees, install the exception filter, record a version change and launch the main
 * window. Start wraps Main in an error boundary, so anything Main raises ends in
 * MGlobals::FatalError. The file-level state is shared across calls: g_link holds the instance
 * link and g_logStarted tells EndBeforeTheWindow whether it may log. The two steps that show
 * windows go through one static Hooks store, which tests replace and ResetHooks restores.
 */
#include "AMMain.h"
#include "AFMain.h"
#include "CInstanceLink.h"
#include "AppPaths.h"
#include "CRegistry.h"
#include "Registry.h"
#include "Clock.h"
#include "ErrorBoundary.h"
#include "FRegConfig.h"
#include "FSplash.h"
#include "MAppGUIDs.h"
#include "MDebug.h"
#include "MExceptionFilter.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsStartup.h"
#include "Prompt.h"
#include "SettingsRoots.h"
#include "AppError.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WaitUntil.h"
#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace AMMain {

namespace {

// A separator of 64 '=' characters that frames each block written to the log.
const QString kRule = QString(64, QLatin1Char('='));

using MDebug::Log;

// Because this is a QPointer, it becomes null when the link is deleted, so later tests of g_link
// and InstanceLink see no link.
QPointer<CInstanceLink> g_link;
// This start's log has begun (the lines before it would go to the last run's log).
bool g_logStarted = false;

// Shows the chooser without blocking and keeps the event loop running until the chooser is hidden.
void DefaultRunChooser(FRegConfig& chooser) {
    chooser.setModal(false);
    chooser.show();
    waitUntil([&chooser] { return !chooser.isVisible(); }, nullptr, -1);
}

// Nothing else keeps the raw pointer, so WA_DeleteOnClose is what frees the window. The splash
// goes only after the main window is shown.
void DefaultLaunchMainForm() {
    auto* main = new AFMain;
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->SetCaption(QString());
    main->show();
    FSplash::Unload();
}

// A function-local static, made on first use. StartupHooks returns a reference to it, and
// ResetHooks assigns over the same object, so references already handed out stay valid.
Hooks& HooksStore() {
    static Hooks hooks{DefaultRunChooser, DefaultLaunchMainForm};
    return hooks;
}

// Writes a blank line, the heading, the rule and a blank line, then the tree, then a blank line
// and the rule.
void DumpTree(const QString& heading, qint32 root, const QString& path) {
    Log(QString());
    Log(heading);
    Log(kRule);
    Log(QString());
    CRegistry reg;
    reg.SetClassKey(root);
    reg.SetSectionKey(path);
    MGlobals::DumpRegistryTree(reg);
    Log(QString());
    Log(kRule);
}

// For example, 3, 2, 14 gives "3.2.14". Unset settings read as -1 and give "-1.-1.-1".
QString VersionText(qint16 major, qint16 minor, qint16 revision) {
    return QString::number(major) + QLatin1Char('.') + QString::number(minor) + QLatin1Char('.') + QString::number(revision);
}

} // namespace

Hooks& StartupHooks() { return HooksStore(); }

void ResetHooks() { HooksStore() = Hooks{DefaultRunChooser, DefaultLaunchMainForm}; }

// The refusal box appears only when a window carrying the configuration application's property is
// found.
bool ConfigProgramRunning() {
    if (!MAppGUIDs::FindWindowWithProperty(MAppGUIDs::ConfigAppProperty)) return false;
    Ui::Prompt::Current().MsgBox(
        QStringLiteral("Kestrova cannot run concurrently with the System Configuration application.\r\n\r\n"
                       "Please close the System Configuration application before running Kestrova."),
        Ui::Exclamation, VersionInfo::Title());
    return true;
}

StartResult HandOverToRunningInstance() {
    // A repeated call after a successful claim returns Continue without making a new link.
    if (g_link && g_link->IsClaimed()) return StartResult::Continue;
    // The link is parented to the application object.
    if (!g_link) g_link = new CInstanceLink(QCoreApplication::instance());
    // A successful claim makes this process the running copy. From then on, a later copy's request
    // is answered by BringForward.
    if (g_link->Claim()) {
        g_link->OnActivate = BringForward;
        return StartResult::Continue;
    }
    // A non-empty answer means something other than a lock stands at the lock's path. The link is
    // deleted, which leaves g_link null.
    if (const QString inTheWay = g_link->InTheWay(); !inTheWay.isEmpty()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Kestrova cannot start: ") + CInstanceLink::LockFilePath() + QStringLiteral(" is ") +
                                         inTheWay + QStringLiteral(", not its lock.\r\n\r\nKestrova keeps a lock there to know whether it is "
                                                                   "already running. Move it away or rename it, then start Kestrova again."),
                                     Ui::Exclamation, VersionInfo::Title());
        delete g_link;
        return StartResult::Refused;
    }
    // Otherwise another copy holds the lock: it is asked to come forward, and this process ends.
    CInstanceLink::HandOver();
    delete g_link;
    return StartResult::EndProgram;
}

CInstanceLink* InstanceLink() { return g_link.data(); }

// When g_link is already null, for example before step 2 or on a second call, this deletes
// nothing.
void ReleaseInstance() { delete g_link; }

// Held settings are written even when the log never started. Log lines are written only after
// InitLog has run in Main.
void EndBeforeTheWindow(const QString& why) {
    if (g_logStarted) Log(QStringLiteral("AMMain.Main: the start ends: ") + why);
    MGlobals::WriteHeldSettings();
    if (g_logStarted) {
        Log(QStringLiteral("Application End"));
        MDebug::CloseLog();
    }
    ReleaseInstance();
}

// Only visible or minimised top-level windows count. An AFMain wins at once; otherwise the first
// other window that is not the splash is chosen. For example, with only the splash and a chooser
// up, the chooser comes forward; with only the splash up, nothing does.
void BringForward() {
    QWidget* target = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() && !w->isMinimized()) continue;
        if (qobject_cast<AFMain*>(w)) {
            target = w;
            break;
        }
        if (!target && !qobject_cast<FSplash*>(w)) target = w;
    }
    if (!target) return;
    // Clearing just the minimised bit keeps any other state the window had, such as maximised.
    if (target->isMinimized()) target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    target->show();
    target->raise();
    target->activateWindow();
}

// The chooser is skipped when either setting is true, or when one configuration file or none is
// found.
bool OfferConfigChooser() {
    const bool skip = MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("SkipFCConfig"), false) ||
                      MGlobals::GetSettingBool(QStringLiteral("Settings\\Quorvane"), QStringLiteral("Present"), false);
    if (skip) return false;
    FRegConfig chooser;
    if (chooser.FileCount() <= 1) return false;
    Log(QStringLiteral("AMMain.Main: configs found, showing config window"));
    HooksStore().RunChooser(chooser);
    Log(QStringLiteral("AMMain.Main: config window closed"));
    return true;
}

void DumpSettings() {
    const QString title = VersionInfo::Title();
    DumpTree(QStringLiteral("AMMain.Main: dumping current HKLM Kestrova settings"), CRegistry::HKEY_LOCAL_MACHINE,
             QString::fromLatin1(Reg::MachineSettingsRoot) + QLatin1Char('\\') + title);
    DumpTree(QStringLiteral("AMMain.Main: dumping current HKCU Kestrova settings"), CRegistry::HKEY_CURRENT_USER,
             QString::fromLatin1(Reg::LegacySettingsRoot) + QLatin1Char('\\') + title);
    DumpTree(QStringLiteral("AMMain.Main: dumping current RQ/Tarquil settings"), CRegistry::HKEY_LOCAL_MACHINE,
             QStringLiteral("SOFTWARE\\Corvel Aslit"));
    Log(QStringLiteral("AMMain.Main: finished dumping application settings"));
    Log(QString());
}

// The default of -1 makes an unset key read as "-1". Text that CInt rejects, such as "abc", is
// logged as a warning and taken as -1.
qint16 ReadVersionSetting(const QString& key) {
    const QString text = MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings"), key, -1);
    try {
        return Vb::CInt(text);
    } catch (const AppError&) {
        Log(QStringLiteral("AMMain.Main: the setting Settings\\") + key + QStringLiteral(" is not a number (") + text +
                QStringLiteral("), taken as -1"),
            MDebug::Warning);
        return -1;
    }
}

void CheckVersion() {
    const QString app = VersionInfo::Title();
    const QString section = QStringLiteral("Settings");
    Log(QStringLiteral("AMMain.Main: application version check ..."));
    const qint16 major = ReadVersionSetting(QStringLiteral("Major"));
    const qint16 minor = ReadVersionSetting(QStringLiteral("Minor"));
    const qint16 revision = ReadVersionSetting(QStringLiteral("Revision"));
    const QString old = VersionText(major, minor, revision);
    const QString now = VersionText(VersionInfo::Major, VersionInfo::Minor, VersionInfo::Revision);
    Log(QStringLiteral("AMMain.Main: registry reports: ") + old);
    Log(QStringLiteral("AMMain.Main: this version is: ") + now);
    // If any of the three parts differs, the records are written. A first run reads -1.-1.-1, so
    // its Prev values are stored as -1.
    if (major != VersionInfo::Major || minor != VersionInfo::Minor || revision != VersionInfo::Revision) {
        Log(QStringLiteral("AMMain.Main: version update: ") + old + QStringLiteral(" to ") + now);
        // The version's records are one step of the start: one write of the settings file,
        // however large it has grown, rather than one for each record.
        MGlobals::OneSettingsWrite records;
        MGlobals::SaveSetting(app, section, QStringLiteral("PrevMajor"), major);
        MGlobals::SaveSetting(app, section, QStringLiteral("PrevMinor"), minor);
        MGlobals::SaveSetting(app, section, QStringLiteral("PrevRevision"), revision);
        MGlobals::SaveSetting(app, section, QStringLiteral("Major"), VersionInfo::Major);
        MGlobals::SaveSetting(app, section, QStringLiteral("Minor"), VersionInfo::Minor);
        MGlobals::SaveSetting(app, section, QStringLiteral("Revision"), VersionInfo::Revision);
        const QString date = Vb::FormatDateTime(Clock::Current().Now(), QStringLiteral("Short Date"));
        // The key carries the new version, for example Update3.2.14, and its value reads "from
        // <old> on <short date>".
        MGlobals::SaveSetting(app, section, QStringLiteral("Update") + now, QStringLiteral("from ") + old + QStringLiteral(" on ") + date);
        // Closes the single write begun by records above.
        records.End();
    }
    Log(QStringLiteral("AMMain.Main: application version check OK"));
}

StartResult Start() {
    MGlobals::SetReportUnsavedSettings(true);
    MGlobals::KeepWindowsPaintedWhileSettingsWait();
    // If Main raises, result keeps EndProgram, so the caller ends the process after the fatal box.
    StartResult result = StartResult::EndProgram;
    ErrorBoundary::Run(QStringLiteral("AMMain.Main"), [&result] { result = Main(); },
                       [](const ErrorBoundary::Caught& error) { MGlobals::FatalError(error.What()); });
    return result;
}

StartResult Main() {
    // 1 and 2 end the program before the log is touched.
    if (ConfigProgramRunning()) return StartResult::EndProgram;
    // Both a refusal and a hand-over return here, before InitLog, so no log is opened for them.
    if (const StartResult handed = HandOverToRunningInstance(); handed != StartResult::Continue) return handed;

    MDebug::InitLog();
    // From here on, EndBeforeTheWindow also writes to the log.
    g_logStarted = true;
    Log(QStringLiteral("Application Start"));

    // What a save ended part-way (the program killed, the machine off) left beside the settings
    // files goes before anything else is written there.
    AppPaths::Registry().RemoveLeftovers();
    // Before the first setting is read: a damaged file would read as no settings at all.
    MGlobals::SetAsideDamagedSettings();

    // The return value is not needed here: the start continues whether or not the chooser was
    // shown.
    OfferConfigChooser();

    FSplash::ShowSplash();

    DumpSettings();

    Log(QStringLiteral("AMMain.Main: setting the unhandled exception filter"));
    MExceptionFilter::SetExceptionFilter();

    // The version this program runs as is its own record, not a change the user made. The main
    // window's load keeps its own records the same way, up to the new-measurement chooser: what
    // is chosen there and in the dialogs that follow is the user's, as it is later.
    {
        // The braces limit ProgramSettingWrite to CheckVersion's writes, so those records count as
        // the program's own.
        const MGlobals::ProgramSettingWrite version;
        CheckVersion();
    }

    Log(QStringLiteral("AMMain.Main: Windows version..."));
    Log(QStringLiteral("AMMain.Main: ") + MGlobals::GetWindowsVersion());
    Log(QStringLiteral("AMMain.Main: Windows version OK"));

    Log(QStringLiteral("AMMain.Main: launching main form"));
    // This goes through the hook so that tests can launch no real window.
    HooksStore().LaunchMainForm();

    Log(QStringLiteral("AMMain.Main: application is now completely event-driven"));
    Log(kRule);
    Log(QString());
    // Continue tells the caller to enter the event loop.
    return StartResult::Continue;
}

} // namespace AMMain
