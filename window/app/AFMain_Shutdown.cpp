// The main window's close request, its shutdown sequence and the fatal close.
#include "OculithCall.h"
#include "AFMain.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "ITDCCardRole.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FSplash.h"
#include "ICOMPortManager.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "IMCBox.h"
#include "IQV.h"
#include "ITempControl.h"
#include "MAppGUIDs.h"
#include "MDebug.h"
#include "MExceptionFilter.h"
#include "MFile.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "MP788x.h"
#include "MTVOverlay.h"
#include "MainWindowHost.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "RunGuard.h"
#include "Twips.h"
#include "UnsavedData.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WorkingStore.h"
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>
#include <exception>

namespace {


// A line of the shutdown, named after it.
void UnloadLog(const QString& text, int level = MDebug::Information) {
    MDebug::LogMessage(QStringLiteral("AFMain.Form_Unload: ") + text, level);
}

const QString kQuitQuestion = QStringLiteral("Do you really want to quit?");

} // namespace

QString MainWindowHost::UnsavedCurvesQuestion() const { return UnsavedData::Question(m_window, kQuitQuestion); }

void MainWindowHost::QueryUnload(bool& cancel, qint32 unloadMode) {
    fQuitRefused = false;

    if (m_card && (m_card->IsRunning() || MGlobals::fSystemBusy)) {
        // The poll stays quiet while the box is up.
        m_card->StopTimer();
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("Kestrova is busy, you must stop all acquisitions and device movement before exiting."),
            Ui::Exclamation | Ui::OKOnly, QStringLiteral("Exit Kestrova"));
        m_card->StartTimer();
        cancel = true;
        return;
    }

    if (!UnsavedData::MayDiscard(m_window, kQuitQuestion, QStringLiteral("Quit Kestrova"))) {
        cancel = true;
        fQuitRefused = true;
        return;
    }

    switch (unloadMode) {
    case 0: MDebug::LogMessage(QStringLiteral("!Unloading from control menu"), MDebug::Information); break;
    case 1: MDebug::LogMessage(QStringLiteral("!Unloading from code"), MDebug::Information); break;
    case 2: MDebug::LogMessage(QStringLiteral("!Unloading from Windows session end"), MDebug::Information); break;
    case 5: MDebug::LogMessage(QStringLiteral("!Unloading from owner form close"), MDebug::Information); break;
    default: break;
    }
}

void MainWindowHost::Unload() {
    if (m_unloading || m_unloaded) return;
    m_unloading = true;
    UnloadLog(QStringLiteral("..."));
    // What the closing program saves (the window's place, the objects' last states) is its own
    // record: a refusal goes to the log, never to a box as the program ends.
    const MGlobals::ProgramSettingWrite records;
    ShutdownSequence();
    m_unloading = false;
    m_unloaded = true;
}

void MainWindowHost::ShutdownStep(const std::function<void()>& step) {
    // One object failing to let go must not keep the others (and the log's last line) from
    // being dealt with.
    try {
        step();
    } catch (const AppError& e) {
        UnloadLog(QStringLiteral("error during close, err = ") + Vb::CStr(e.Number) + QStringLiteral(", ") + e.Description +
                QStringLiteral(", ") + e.Source,
            MDebug::Critical);
    } catch (const std::exception& e) {
        UnloadLog(QStringLiteral("error during close, err = 0, ") + QString::fromLocal8Bit(e.what()) + QStringLiteral(", ") + VersionInfo::Title(),
            MDebug::Critical);
    }
}

void MainWindowHost::ShutdownSequence() {
    // What the objects save as they let go (their last states, the window's place) is one write
    // of the settings, made before what the settings still hold for a full disk is tried.
    MGlobals::OneSettingsWrite closing;
    // The measurement's open files (a map or a TRES set opened or measured) are closed first, on
    // every way the program ends, so that what their close logs comes before "Application End"
    // and the next start finds the log complete.
    ShutdownStep([] { CloseMeasurementFiles(); });
    // 1. Timers off, LED output off.
    ShutdownStep([this] {
        tmrBGRate->setInterval(0);
        tmrBGRate->stop();
        if (m_hub) m_hub->SetBVPowerOn(false);
        tmrSampleThermo->stop();
    });
    // 2. The photo taken for a microscope item.
    ShutdownStep([this] {
        if (!sPhotoFileName.isEmpty()) {
            const QString name = sPhotoFileName;
            sPhotoFileName.clear();
            MFile::KillFile(name, 0);
        }
    });
    // 3.
    finalClose = true;
    // 4. The hub TDC card's output line goes low when it drives the Raman microscope.
    ShutdownStep([this] {
        const bool usbOptics = m_qv && m_qv->fBrisquelUSB();
        ITDCCardRole* tdc = m_card ? m_card->TDCCard() : nullptr;
        if (!usbOptics && tdc && m_card->ActiveCardType() == DAQCardType::TDC && m_celvista) tdc->SetOutputLine(0);
    });
    // 5. Card, spectrometer optics, hub, motor box, temperature controller. A hub on the hub
    // TDC card's USB channel lets go of its devices (stirrers stopped, LED output off, its
    // display told) before the card that carries its commands goes.
    bool hubOnCard = false;
    ShutdownStep([this, &hubOnCard] { hubOnCard = m_hub && m_hub->fHubIsUSB(); });
    const auto releaseHub = [this] {
        ShutdownStep([this] {
            if (m_hub) m_hub->Shutdown();
        });
        ShutdownStep([this] {
            if (m_hub) m_hub->Release();
        });
    };
    if (hubOnCard) releaseHub();
    ShutdownStep([this] {
        // The hub on USB loses its channel with the card: anything it still sends then counts
        // as a lost link instead of reaching a released card.
        if (m_hub) m_hub->SetUsbChannel(nullptr);
        m_timeRange.reset();
        m_window.DAQCard = nullptr;   // the window asks the card whether it runs
        m_card.reset();
    });
    ShutdownStep([this] {
        if (m_devices) m_devices->SetQV(nullptr);
        m_qv.reset();
    });
    if (!hubOnCard) releaseHub();
    ShutdownStep([this] {
        if (m_devices) m_devices->SetHub(nullptr);
    });
    ShutdownStep([this] { m_hub.reset(); });
    ShutdownStep([this] {
        if (m_devices) m_devices->SetMCBox(nullptr);
        m_mcBox.reset();
    });
    ShutdownStep([this] { m_tempControl.reset(); });
    // 6. The microscope library's closing call.
    ShutdownStep([this] {
        if (MGlobals::GetSettingBool(QStringLiteral("Settings\\Microscope"), QStringLiteral("MicroscopePresent"), false) &&
            m_celvista && m_celvista->RamanType() == 1)
            if (Oculith* lib = MicroscopeLibrary()) {
                qint32 answer = 0;
                OculithCall([&] { lib->CloseDown(answer); });
            }
    });
    // 7. Raman link (its video window's closing steps first), then the serial ports.
    ShutdownStep([this] {
        if (m_celvista) m_celvista->UnloadVideoForm();
    });
    ShutdownStep([this] {
        if (m_devices) m_devices->SetCelvista(nullptr);
        m_celvista.reset();
    });
    ShutdownStep([this] { m_comPorts.reset(); });
    // 8. Only the first configured multiscaler card is left.
    ShutdownStep([this] {
        const QString settings = QStringLiteral("Settings");
        if (MGlobals::GetSettingBool(settings, QStringLiteral("P7886Present"), false)) {
            UnloadLog(QStringLiteral("calling LeaveP86 for the P7886 card"));
            MP788x::Library(MP788x::Card::P7886).Leave();
        } else if (MGlobals::GetSettingBool(settings, QStringLiteral("P7888Present"), false)) {
            UnloadLog(QStringLiteral("calling LeaveP88 for the P7888 card"));
            MP788x::Library(MP788x::Card::P7888).Leave();
        } else if (MGlobals::GetSettingBool(settings, QStringLiteral("P7887Present"), false)) {
            UnloadLog(QStringLiteral("calling LeaveP87 for the P7887 card"));
            MP788x::Library(MP788x::Card::P7887).Leave();
        }
    });
    // 9. The keeper, while the working store is still there for the items' streams.
    ShutdownStep([this] {
        MDebug::LogMessage(QStringLiteral("TreeItemStore: destroying"), MDebug::Information);
        MTVOverlay::SetTree(nullptr);
        m_keeper.reset();
        MDebug::LogMessage(QStringLiteral("TreeItemStore: destroyed OK"), MDebug::Information);
    });
    MGlobals::SetFrameHost(nullptr);
    // 10. Working store.
    ShutdownStep([] {
        if (MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("UseDiskStore"), true))
            WorkingStore::Release();
    });
    // 11. Minimum size.
    ShutdownStep([this] { m_window.setMinimumSize(0, 0); });
    // 12. Geometry.
    ShutdownStep([this] { SaveGeometry(); });
    // 13. Every other form.
    ShutdownStep([this] { UnloadOtherForms(); });
    // What the settings hold for a file that had no room for it reaches the file now if there is
    // room again.
    ShutdownStep([&closing] { closing.End(); });
    ShutdownStep([] { MGlobals::WriteHeldSettings(); });
    // 14. Crash filter.
    ShutdownStep([] {
        UnloadLog(QStringLiteral("restoring original unhandled exception filter"));
        MExceptionFilter::ClearExceptionFilter();
        UnloadLog(QStringLiteral("unloaded OK"));
    });
    // The window's mark goes with its shutdown, not with the window's object, which an end of
    // the process that cannot wait for the main loop (a box still up, the display gone) never
    // destroys.
    ShutdownStep([this] { MAppGUIDs::SetWindowProperty(&m_window, kAppWindowProperty, 0); });
    // 15. The line that tells the next start this log is complete.
    if (!fKilling) MDebug::LogMessage(QStringLiteral("Application End"), MDebug::Information);
    // 16.
    MDebug::CloseLog();
}

void MainWindowHost::SaveGeometry() {
    const QString section = QStringLiteral("Settings\\SizePos");
    const bool maximised = m_window.isMaximized();
    MGlobals::SaveSetting(VersionInfo::Title(), section, QStringLiteral("Maximised"), maximised);
    if (maximised) return;
    // The window's own rectangle (without the frame), as the load restores it.
    const QRect r = m_window.geometry();
    MGlobals::SaveSetting(VersionInfo::Title(), section, QStringLiteral("Top"), static_cast<float>(Twips::FromPixels(r.top())));
    MGlobals::SaveSetting(VersionInfo::Title(), section, QStringLiteral("Left"), static_cast<float>(Twips::FromPixels(r.left())));
    MGlobals::SaveSetting(VersionInfo::Title(), section, QStringLiteral("Height"), static_cast<float>(Twips::FromPixels(r.height())));
    MGlobals::SaveSetting(VersionInfo::Title(), section, QStringLiteral("Width"), static_cast<float>(Twips::FromPixels(r.width())));
}

void MainWindowHost::UnloadOtherForms() {
    FSplash::Unload();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == &m_window) continue;
        // Forms are the program's dialogs and windows; menus and tool tips belong to them.
        if (!qobject_cast<QDialog*>(w) && !qobject_cast<QMainWindow*>(w)) continue;
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        UnloadLog(QStringLiteral("unloading form: ") + name);
        // Closed, not deleted: whoever made a form owns it.
        w->close();
    }
}

void MainWindowHost::FatalClose(bool fShowMessageBox) {
    MDebug::LogMessage(QStringLiteral("AFMain.KillKestrova: Aaarrrggghhh!!!"), MDebug::Critical);
    if (fShowMessageBox)
        Ui::Prompt::Current().MsgBox(VersionInfo::Title() + QStringLiteral(" has encountered a fatal error and must close."),
                                     Ui::Critical | Ui::OKOnly, QStringLiteral("Fatal Error"));
    fKilling = true;
    Unload();
}

void MainWindowHost::KillKestrova(bool fShowMessageBox) {
    FatalClose(fShowMessageBox);
    EndProgram(1);
}
