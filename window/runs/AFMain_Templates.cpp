// The instrument template commands: Save writes the present presets, positions, shutters, LED,
// TAC and delay settings into a .tem file; Load reads one back, checks it whole and only then
// drives the instrument to it, in the order the instrument moves.
#include "AFMain.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "FileRefusal.h"
#include "GreyedWhileWaiting.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "InstrumentTemplate.h"
#include "KeyValueFile.h"
#include "MCdlg.h"
#include "MDebug.h"
#include "MFileDataSetsSupport.h"
#include "MGlobalsTables.h"
#include "OwnFileRead.h"
#include "Prompt.h"
#include "TcspcDataSetFile.h"
#include "RunGuard.h"
#include "TACTimeRange.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include "MFile.h"
#include <QFile>

namespace {

using MDebug::Log;

const QString kFilter = QStringLiteral("Instrument Template Files (*.tem)|*.tem");
const QString kExtension = QStringLiteral(".tem");

// The position as the registry gives it: a whole number, a decimal, or 0 for a device
// function without a position of its own.
QString PositionText(IDevices& devices, qint32 df) {
    const QString text = devices.PosValue(df).Text();
    return text.isEmpty() ? QStringLiteral("0") : text;
}

// The value texts in the order of InstrumentTemplate::Keys(), read from the card, the device
// registry and the hub at this moment.
QStringList PresentValues(AFMain& w) {
    IDevices& devices = Devices(w);
    IKVHub& hub = Hub(w);
    QStringList values;
    values << Vb::CStr(w.DAQCard ? w.DAQCard->rtpreset() : 0) << Vb::CStr(w.DAQCard ? w.DAQCard->PeakPreset() : 0);
    for (qint32 i = 1; i <= 3; ++i)
        values << PositionText(devices, i) << Vb::CStr(devices.Shutter(i)) << Vb::CStr(devices.Enabled(i));
    for (qint32 i = 1; i <= 3; ++i) values << PositionText(devices, i + 3);
    values << PositionText(devices, 7) << Vb::CStr(hub.BVRate()) << Vb::CStr(hub.BVDelay()) << Vb::CStr(hub.BVSyncInternal())
           << Vb::CStr(hub.tacrange()) << Vb::CStr(hub.TACMul()) << Vb::CStr(hub.NsDelay());
    return values;
}

// The open dialog: path and file must exist, read-only box hidden; nullopt when cancelled.
std::optional<QString> AskTemplateToLoad() {
    const QString kind = MCdlg::KindOf(kFilter, kExtension);
    Ui::FileRequest request;
    request.Title = QStringLiteral("Load Instrument Template");
    request.Filter = kFilter;
    request.DefaultExt = kExtension;
    request.InitialDir = MCdlg::StartFolder(kind);
    request.Flags = Ui::HideReadOnly | Ui::PathMustExist | Ui::FileMustExist;
    const std::optional<QString> chosen = Ui::Prompt::Current().OpenFile(request);
    const QString path = chosen ? MCdlg::CleanPath(*chosen) : QString();
    if (path.isEmpty()) return std::nullopt;
    MCdlg::RememberFolder(kind, path);
    return path;
}

const QString kLoadTitle = QStringLiteral("Load Instrument Template");

// The box of a template that was not loaded (or not wholly applied): the file, then what
// happened in the user's words; the error's number is in the log.
void LoadRefusedBox(const QString& path, const QString& what) {
    Ui::Prompt::Current().MsgBox(QStringLiteral("Error loading instrument template file ") + path + QStringLiteral("\r\n\r\n") + what,
                                 Ui::Exclamation, kLoadTitle);
}

// Opened without waiting and read within the bound, a regular file only: a named pipe would
// hold the window for good.
QByteArray ReadTemplateFile(const QString& path) {
    OwnFileRead::Result read = OwnFileRead::Read(path, KeyValueFile::MaxFileBytes);
    if (read.What == OwnFileRead::Outcome::Read) return std::move(read.Bytes);
    if (read.What == OwnFileRead::Outcome::TooLarge)
        throw AppError(FileRefusal::ErrTooLarge, QStringLiteral("AFMain.LoadInstTemplate"), QStringLiteral("the file is too large"));
    AppError e(TcspcDataSetFile::ErrDeviceIO, QStringLiteral("AFMain.LoadInstTemplate"), OwnFileRead::Why(read));
    e.SysError = read.Error;
    throw e;
}

// Drives the instrument to the template, in the order the instrument moves. A device or hub
// error reaches the caller; what was set before it stays.
void Apply(AFMain& w, const InstrumentTemplate& t) {
    if (w.DAQCard) {
        w.DAQCard->setRTPreset(Vb::CLng(static_cast<double>(t.CardRT)));
        w.DAQCard->setPeakPreset(t.CardPeak);
    }
    IDevices& devices = Devices(w);
    for (qint32 i = 1; i <= 3; ++i) {
        if (!devices.Valid(i)) continue;
        // A disabled monochromator in the template is neither disabled nor moved here.
        if (t.MonoEnabled[i] && t.MonoPos[i] != InstrumentTemplate::NotRegistered) {
            devices.SetEnabled(i, true);
            devices.SetPosValue(i, DevicePos::Integer(t.MonoPos[i]));
        }
        if (t.MonoShutter[i] != InstrumentTemplate::NotRegistered) devices.SetShutter(i, t.MonoShutter[i]);
    }
    for (qint32 i = 1; i <= 3; ++i)
        if (devices.Valid(i + 3) && t.MopolPos[i] != static_cast<float>(InstrumentTemplate::NotRegistered))
            devices.SetPosValue(i + 3, DevicePos::Single(t.MopolPos[i]));
    if (devices.Valid(7) && t.TurretPos != InstrumentTemplate::NotRegistered)
        devices.SetPosValue(7, DevicePos::Integer(t.TurretPos));
    IKVHub& hub = Hub(w);
    if (hub.BrevitaPresent()) {
        hub.SetBVRate(t.BVRate);
        hub.SetBVDelay(t.BVDelay);
        hub.SetBVSyncInternal(t.BVSyncInternal);
    }
    // Both codes 0: the template was saved before any TAC range was set. The codes are the
    // hub TAC's: with the hub's TDC card as the timing board (which takes its own range index
    // and the range in ns) the time range stays as it is.
    const bool tdcTiming = w.DAQCard && w.DAQCard->cardType() == DAQCardType::TDC;
    if (hub.TACPresent() && !tdcTiming && t.TACRange != 0) {
        // Through the time-range target, so the range the calibration reads (and the TCal panel
        // and the next run's stored TCal) follow the TAC; codes of no known range go to the hub
        // as they stand.
        const qint32 index = TACTimeRange::IndexOf(t.TACRange, t.TACMul);
        ITimeRangeTarget* target = TimeRange(w);
        if (index > 0 && target) {
            target->SetTimeRange(index);
            MGlobals::UpdateTCal();
        } else {
            MDebug::LogMessage(QStringLiteral("AFMain.LoadInstTemplate: TAC codes ") + Vb::CStr(t.TACRange) +
                                   QStringLiteral(",") + Vb::CStr(t.TACMul) + QStringLiteral(" name no TAC range"),
                               MDebug::Warning);
            hub.SetTACRange(t.TACRange, static_cast<double>(t.TACMul));
        }
    }
    if (hub.DelaysPresent()) hub.SetNsDelay(t.NsDelay);
}

} // namespace

void AFMain::SaveInstTemplate() {
    const QString proc = QStringLiteral("AFMain.SaveInstTemplate");
    const std::optional<QString> path =
        MFileDataSetsSupport::AskFileName(true, QStringLiteral("Save Instrument Template"), kFilter, kExtension);
    if (!path) return;
    if (!MFileDataSetsSupport::ConfirmTarget(*this, proc, *path)) return;
    Log(proc + QStringLiteral(": Saving instrument template: ") + *path);
    try {
        // Replaced only once the new file is complete: a failed save leaves the old template.
        MFile::WriteFileReplacing(*path, InstrumentTemplate::Compose(PresentValues(*this)));
    } catch (const AppError& e) {
        // The old file, if any, is still there: the save is reported and ends.
        MFileDataSetsSupport::ReportError(proc, QStringLiteral("saving"), e);
        return;
    }
    Log(proc + QStringLiteral(" OK"));
}

void AFMain::ReadKeyValueLine(KeyValueFile& file, const QString& key, QString& value) { value = file.ReadValue(key); }

void AFMain::LoadInstTemplate() {
    const QString proc = QStringLiteral("AFMain.LoadInstTemplate");
    // The instrument moves while the event loop runs: not beside a run or another device action.
    const auto refuseWhileBusy = [&] {
        Log(proc + QStringLiteral(": another operation is running, the template is not loaded"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("An instrument template cannot be loaded while another operation is running."),
                                     Ui::Information, QStringLiteral("Load Instrument Template"));
    };
    if (RunGuard::IsActive() || (DAQCard && DAQCard->IsRunning())) {
        refuseWhileBusy();
        return;
    }
    const std::optional<QString> path = AskTemplateToLoad();
    if (!path) return;
    Log(proc + QStringLiteral(": Loading instrument template: ") + *path);

    QByteArray bytes;
    try {
        bytes = ReadTemplateFile(*path);
    } catch (const AppError& e) {
        Log(proc + QStringLiteral(": ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description, MDebug::Warning);
        const QString kind = QStringLiteral("an instrument template file");
        LoadRefusedBox(*path, QStringLiteral("It could not be read: ") +
                                  (e.Number == FileRefusal::ErrTooLarge ? FileRefusal::TooLargeWords(kind, KeyValueFile::MaxFileBytes)
                                                                        : FileRefusal::Words(FileRefusal::Classify(e, *path), kind)) +
                                  QStringLiteral(". The instrument is unchanged."));
        return;
    }
    InstrumentTemplate t;
    try {
        KeyValueFile file(bytes);
        const bool current = t.Read(file, [this](KeyValueFile& f, const QString& key) {
            QString value;
            ReadKeyValueLine(f, key, value);
            return value;
        });
        if (!current) {
            Log(proc + QStringLiteral(": the template is of a newer version"), MDebug::Warning);
            Ui::Prompt::Current().MsgBox(QStringLiteral("The loaded instrument template is for a newer version of ") +
                                             VersionInfo::Title() + QStringLiteral(".\r\n\r\nPlease contact ") +
                                             VersionInfo::CompanyName() + QStringLiteral(" for upgrade options."),
                                         Ui::Exclamation, QStringLiteral("Wrong Version"));
            return;
        }
        const QString problem = t.Problem();
        if (!problem.isEmpty()) throw AppError(VbErr::InvalidProcedureCall, proc, problem);
    } catch (const AppError& e) {
        // Nothing has been applied yet: the instrument is as it was.
        Log(proc + QStringLiteral(": ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description, MDebug::Warning);
        LoadRefusedBox(*path, QStringLiteral("File is corrupt and cannot be loaded."));
        return;
    }

    // Something may have started while the dialog was open.
    std::optional<RunGuard> busy = RunGuard::TryAcquire();
    if (!busy || (DAQCard && DAQCard->IsRunning())) {
        refuseWhileBusy();
        return;
    }
    Log(proc + QStringLiteral(": template loaded OK, setting up ***"));
    try {
        // The window rests while the instrument moves and comes back however that ends.
        const GreyedWhileWaiting disabled(this);
        Apply(*this, t);
        Log(proc + QStringLiteral(": finished setting up ***"));
    } catch (const AppError& e) {
        // What was set before the failing device stays, and the tree shows it.
        busy.reset();
        Log(proc + QStringLiteral(": ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description, MDebug::Warning);
        // The file was sound: the device's own words say what went wrong.
        QString said = e.Description.trimmed();
        while (said.endsWith(QLatin1Char('.'))) said.chop(1);
        LoadRefusedBox(*path, QStringLiteral("The template was read, but a device failed while the instrument was set to it") +
                                  (said.isEmpty() ? QString() : QStringLiteral(": ") + said) +
                                  QStringLiteral(". What was set before it stays as it is."));
        UpdateHardwareTree();
        return;
    }
    busy.reset();
    UpdateHardwareTree();
    Log(proc + QStringLiteral(" OK"));
}
