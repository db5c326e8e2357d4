#include "TresDataSet.h"
#include "AppError.h"
#include "DocProperties.h"
#include "FileInPlace.h"
#include "FileRefusal.h"
#include "MDebug.h"
#include "LeftoverFile.h"
#include "MFile.h"
#include "MStorage.h"
#include "Prompt.h"
#include "Storage.h"
#include "Stream.h"
#include "TcspcDataSetFile.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "CfbFile.h"
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <iterator>
#include <utility>
#include <cmath>
#include <cstring>

namespace {

const QString kTresSource = QStringLiteral("TresDataSet");
// A value read whole that no run writes.
constexpr qint32 kTresErrInvalidValue = 380;
// The wizard's limit on the wavelength step in nm. A set of more decays than the wizard's
// limit on one scan is still a whole set, as long as its scan gives the decays it holds: it is
// opened, not refused.
constexpr qint32 kTresMaxStepNm = 100;
const QString kTresMeasurement = QStringLiteral("TRES2");
const QString kTresKindOfFile = QStringLiteral("a TRES file");

[[noreturn]] void TresRaise(qint32 number, const QString& description) { throw AppError(number, kTresSource, description); }

QString TresNumberText(qint64 n) { return QString::number(n); }

// One value of a stream of stg; a missing stream raises error 5 with its name.
QVariant TresReadValue(Storage& stg, const QString& name, qint32 vType) {
    const auto s = stg.OpenStream(name);
    if (!s) TresRaise(VbErr::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument (stream ") + name + QStringLiteral(" missing)"));
    return s->ReadData(vType);
}

// A position value in the width its device gave: whole numbers as an Integer, others as a Single.
QVariant TresPositionValue(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Float:
    case QMetaType::Double: return QVariant::fromValue(v.toFloat());
    default: return QVariant::fromValue(Vb::CInt(v.toDouble()));
    }
}

QVariant TresI16(qint16 v) { return QVariant::fromValue(v); }
QVariant TresI32(qint32 v) { return QVariant::fromValue(v); }

// The box of a TRES file that cannot be opened or read, naming the file and saying what is
// wrong with it (the error itself is in the log).
void TresUnreadableBox(const QString& path, const QString& trouble) {
    Ui::Prompt::Current().MsgBox(QStringLiteral("The TRES file ") + path + QStringLiteral(" could not be opened: ") + trouble +
                                     QStringLiteral("."),
                                 Ui::Exclamation, QStringLiteral("Open TRES File"));
}

// One look-up (names compare without regard to case), not a listing of the storage.
bool TresHasElement(const Storage& stg, const QString& name) { return stg.HasElement(name); }

// The curve number an element name stands for ("1", "2" ...), or 0 for an element that is no
// curve ("RT10", "01", a storage a foreign program left there).
qint32 TresCurveNumber(const QString& name) {
    bool ok = false;
    const qint64 n = name.toLongLong(&ok);
    return ok && n >= 1 && n <= 32767 && QString::number(n) == name ? static_cast<qint32>(n) : 0;
}

std::set<qint32> TresCurveNumbers(const std::shared_ptr<Storage>& stg) {
    std::set<qint32> numbers;
    if (!stg) return numbers;
    for (const VBSTATSTG& e : stg->Elements())
        if (e.StorageType() == STGTY_STREAM)
            if (const qint32 n = TresCurveNumber(e.Name())) numbers.insert(n);
    return numbers;
}

} // namespace

TresDataSet::TresDataSet() = default;
TresDataSet::~TresDataSet() {
    try {
        if (!m_target.isEmpty() && stgTRESRoot) TRES_CloseFile();
    } catch (...) {
        // Nothing more can be done for the file at the end.
    }
    ReleaseStorages();
}

Storage& TresDataSet::Child(const std::shared_ptr<Storage>& stg, const char* what) const {
    if (!stg) TresRaise(MStorage::ErrObjectNotSet, QStringLiteral("Object variable not set (no TRES file open: %1)").arg(QLatin1String(what)));
    return *stg;
}

template <class Write>
void TresDataSet::CountedWrite(Storage& stg, qint32& count, const QString& name, Write&& write) {
    const bool present = stg.HasElement(name);
    try {
        write();
    } catch (...) {
        count = stg.Elements().Count();
        throw;
    }
    if (!present) ++count;
}

template <class Write>
void TresDataSet::CurveWrite(bool prompt, qint32 n, Write&& write) {
    try {
        write();
    } catch (...) {
        CurveNumbers(prompt) = TresCurveNumbers(prompt ? stgTRESPrompts : stgTRESDecays);
        throw;
    }
    CurveNumbers(prompt).insert(n);
    if (!prompt) m_decayChannels = 0;
    // Written anew: whatever was wrong with it before is gone.
    (prompt ? m_damagedPrompts : m_damagedDecays).erase(n);
    (prompt ? m_noRealTimePrompts : m_noRealTimeDecays).erase(n);
}

void TresDataSet::ForgetDamage() {
    m_decayChannels = 0;
    m_damagedPrompts.clear();
    m_damagedDecays.clear();
    m_noRealTimePrompts.clear();
    m_noRealTimeDecays.clear();
}

void TresDataSet::Recount() {
    m_promptNumbers = TresCurveNumbers(stgTRESPrompts);
    m_decayNumbers = TresCurveNumbers(stgTRESDecays);
    m_sliceElements = stgTRESSlices ? stgTRESSlices->Elements().Count() : 0;
    ForgetDamage();
}

bool TresDataSet::RefusedAsReadOnly(const QString& what, const QString& title) {
    if (!IsReadOnly()) return false;
    MDebug::Log(QStringLiteral("TresDataSet: ") + sTRESFilename + QStringLiteral(" is open for reading only, so ") + what,
                MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("The TRES file ") + sTRESFilename +
                                     QStringLiteral(" is open for reading only: this user may not write it, so ") + what +
                                     QStringLiteral(". The file stays as it was."),
                                 Ui::Exclamation, title);
    return true;
}

void TresDataSet::ReleaseStorages() {
    m_readOnly = false;
    m_promptNumbers.clear();
    m_decayNumbers.clear();
    ForgetDamage();
    m_plannedStop = 0;
    m_sliceElements = 0;
    // Children first: the root goes last, and with it the file's lock.
    stgTRESSlices.reset();
    stgTRESDecays.reset();
    stgTRESPromptInfo.reset();
    stgTRESDecayInfo.reset();
    stgTRESPrompts.reset();
    stgTRESRoot.reset();
}

QString TresDataSet::SliceName(qint32 k, qint32 first, qint32 last) {
    return QStringLiteral("Slice ") + TresNumberText(k) + QStringLiteral(" [") + TresNumberText(first) + QStringLiteral(" - ") +
           TresNumberText(last) + QStringLiteral("]");
}

qint32 TresDataSet::WavelengthOf(qint32 n) const {
    return static_cast<qint32>(iTRESStart) + (n - 1) * static_cast<qint32>(iTRESInc);
}

bool TresDataSet::TRES_CreateFile(const QString& path, const TresInformation& info) {
    // The run creates a new file over whatever this object held open.
    if (!m_target.isEmpty() && stgTRESRoot) TRES_CloseFile();
    ReleaseStorages();
    m_target.clear();
    m_writeFaultTold = m_writeFaultUntold = false;
    sTRESFilename = path;
    // The new file is built under the temporary name; the file at path stays until the scan
    // puts its own in place (TRES_PutInPlace), so a scan that ends before its first curve loses
    // nothing. A leftover of an earlier scan under the temporary name goes, unless it holds
    // measured decays: those are kept beside the file.
    const QString temp = TcspcDataSetFile::TemporaryName(path);
    try {
        // Something at path that a file cannot replace (a folder) refuses the scan at once.
        if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
            TresRaise(VbErr::PermissionDenied, QStringLiteral("Permission denied"));
        std::shared_ptr<Storage> root = FileInPlace::MakeTemporary(
            path, temp, QStringLiteral(".evq"), LeftoverFile::Keeping{QStringLiteral("TRES Measurement"), LeftoverFile::OpenedBy::FileOpen},
            kTresSource);
        stgTRESRoot = root;
        m_target = path;
        // The file's skeleton is one unit.
        Cfb::Batch unit = MStorage::WriteUnit(stgTRESRoot.get());

        {
            DocProperties props;
            props.BindToStorage(stgTRESRoot);
            props.SetApplication(VersionInfo::CompanyName() + QStringLiteral(" EVQ6 Decay TRESFile for Windows"));
            if (props.Author().isEmpty()) props.SetAuthor(TcspcDataSetFile::LoggedOnUserName());
            props.SetLastSavedBy(props.Author());
            props.SetRevision(kTresMeasurement);
            props.CloseFile();
        }

        stgTRESRoot->CreateStorage(QStringLiteral("Information"));
        stgTRESPrompts = stgTRESRoot->CreateStorage(QStringLiteral("Prompts"));
        stgTRESDecays = stgTRESRoot->CreateStorage(QStringLiteral("Decays"));
        stgTRESPromptInfo = stgTRESRoot->CreateStorage(QStringLiteral("PromptInfo"));
        stgTRESDecayInfo = stgTRESRoot->CreateStorage(QStringLiteral("DecayInfo"));
        stgTRESRoot->CreateStorage(QStringLiteral("Fits"));
        stgTRESSlices = stgTRESRoot->CreateStorage(QStringLiteral("Slices"));
        Recount();
        TcspcDataSetFile::PutValue(*stgTRESRoot, QStringLiteral("Version"), QStringLiteral("version 1.0"));

        const auto inf = stgTRESRoot->OpenStorage(QStringLiteral("Information"));
        if (!inf) TresRaise(TcspcDataSetFile::ErrPathFileAccess, QStringLiteral("Path/File access error (Information)"));
        using TcspcDataSetFile::PutValue;
        PutValue(*inf, QStringLiteral("Name"), MFile::BareName(path));
        PutValue(*inf, QStringLiteral("Measurement"), kTresMeasurement);
        PutValue(*inf, QStringLiteral("TCal"), info.TCal);
        PutValue(*inf, QStringLiteral("ExMopolPos"), TresPositionValue(info.ExMopolPos));
        PutValue(*inf, QStringLiteral("Em1MopolPos"), TresPositionValue(info.Em1MopolPos));
        PutValue(*inf, QStringLiteral("Em2MopolPos"), TresPositionValue(info.Em2MopolPos));
        if (info.ExFocusPos) PutValue(*inf, QStringLiteral("ExFocusPos"), TresI16(*info.ExFocusPos));
        if (info.Em1FocusPos) PutValue(*inf, QStringLiteral("Em1FocusPos"), TresI16(*info.Em1FocusPos));
        if (info.Em2FocusPos) PutValue(*inf, QStringLiteral("Em2FocusPos"), TresI16(*info.Em2FocusPos));
        PutValue(*inf, QStringLiteral("ScanMono"), TresI32(eTRESScanMono));
        PutValue(*inf, QStringLiteral("ExMonoPos"), TresPositionValue(info.ExMonoPos));
        PutValue(*inf, QStringLiteral("StartWL"), TresI16(iTRESStart));
        PutValue(*inf, QStringLiteral("StopWL"), TresI16(iTRESStop));
        PutValue(*inf, QStringLiteral("IncWL"), TresI16(iTRESInc));
        PutValue(*inf, QStringLiteral("RTPreset"), TresI16(iTRESRTPresetDecay));
        PutValue(*inf, QStringLiteral("PeakPreset"), TresI32(lTRESPeakPresetDecay));
        PutValue(*inf, QStringLiteral("PromptMode"), TresI16(!fTRESPromptReqd ? 0 : (fTRESSinglePrompt ? 1 : 2)));
        PutValue(*inf, QStringLiteral("PromptRTPreset"), TresI16(iTRESRTPresetPrompt));
        PutValue(*inf, QStringLiteral("PromptPeakPreset"), TresI32(lTRESPeakPresetPrompt));
        PutValue(*inf, QStringLiteral("PromptWavelength"), TresI16(iTRESPromptWavelength));
        PutValue(*inf, QStringLiteral("PromptTurret"), TresI16(info.TurretRegistered ? iTRESTurretPrompt : qint16(0)));
        PutValue(*inf, QStringLiteral("DecayTurret"), TresI16(info.TurretRegistered ? iTRESTurretDecay : qint16(0)));
        PutValue(*inf, QStringLiteral("StreamsPerSlice"), TresI16(4));
        iTRESStreamsPerSlice = 4;
        TCal = info.TCal;
        // The skeleton is on disk only when its unit ended well; a run acquires into nothing less.
        if (const Cfb::Status st = unit.End(); !st) MStorage::RaisePlatformError(st, kTresSource);
        return true;
    } catch (const AppError& e) {
        MDebug::Log(QStringLiteral("MGlobals.TRES_CreateFile: Error: ") + TresNumberText(e.Number) + QStringLiteral(", ") + e.Description,
                    MDebug::Warning);
        Ui::Prompt::Current().MsgBox(FileRefusal::CreationRefusedText(e, path, QStringLiteral("The TRES file"), kTresKindOfFile, QStringLiteral("TRES")),
                                     Ui::Critical, QStringLiteral("TRES Measurement"));
        // Nothing is to be acquired into a file that is not whole; the file at path is untouched.
        ReleaseStorages();
        if (!m_target.isEmpty() && QFile::remove(temp)) LeftoverFile::NoteDone(temp);
        m_target.clear();
        return false;
    }
}

bool TresDataSet::SaveCurve(bool prompt, const VbArray<float>& curve, qint32 n, float realTime) {
    const QString proc = prompt ? QStringLiteral("TRES_SavePromptData") : QStringLiteral("TRES_SaveDecayData");
    const QString kind = prompt ? QStringLiteral("prompt") : QStringLiteral("decay");
    const QString title = prompt ? QStringLiteral("Saving Prompt Data") : QStringLiteral("Saving Decay Data");
    // The box names the curve as the tree does and the file as the user chose it, and gives
    // the system's reason (a full disk says so); the routine's words stay in the log.
    const auto fail = [&](const QString& what, const QString& why) {
        m_writeFaultTold = true;
        MDebug::Log(QStringLiteral("MFile.") + proc + QStringLiteral(": could not create ") + kind + what + TresNumberText(n) +
                        QStringLiteral(", ") + why,
                    MDebug::Warning);
        Ui::Prompt::Current().MsgBox(CurveCaption(n, prompt) + QStringLiteral(" could not be saved in the TRES file ") +
                                         sTRESFilename + QStringLiteral(" (") + why +
                                         QStringLiteral(")."),
                                     Ui::Exclamation, title);
        return false;
    };
    const QString name = TresNumberText(n);
    // The curve and its real time are one unit on disk.
    Cfb::Batch unit = MStorage::WriteUnit(stgTRESRoot.get());
    try {
        Storage& curves = Child(prompt ? stgTRESPrompts : stgTRESDecays, "curves");
        // A number used before is written anew, not over the old bytes.
        CurveWrite(prompt, n, [&] {
            curves.DestroyElement(name);
            TcspcDataSetFile::PutSingles(curves, name, curve);
        });
    } catch (const AppError& e) {
        return fail(QStringLiteral(" stream number "), e.Description);
    }
    try {
        Storage& infos = Child(prompt ? stgTRESPromptInfo : stgTRESDecayInfo, "real times");
        infos.DestroyElement(QStringLiteral("RT") + name);
        TcspcDataSetFile::PutValue(infos, QStringLiteral("RT") + name, realTime);
    } catch (const AppError& e) {
        return fail(QStringLiteral(" information stream number "), e.Description);
    }
    // Only the end of the unit puts the curve on disk: a write refused there (a full disk)
    // leaves the file as it was before this curve, so the curve is not saved.
    if (const Cfb::Status st = unit.End(); !st) {
        CurveNumbers(prompt).erase(n);
        return fail(QStringLiteral(" stream number "),
                    st.SysError != 0 ? QString::fromLocal8Bit(std::strerror(st.SysError)) : QString::fromStdString(st.Text));
    }
    return true;
}

bool TresDataSet::TRES_SavePromptData(const VbArray<float>& curve, qint32 n, float realTime) {
    return SaveCurve(true, curve, n, realTime);
}

bool TresDataSet::TRES_SaveDecayData(const VbArray<float>& curve, qint32 n, float realTime) {
    return SaveCurve(false, curve, n, realTime);
}

void TresDataSet::DestroyCurve(bool prompt, qint32 n) {
    const QString name = TresNumberText(n);
    if (const std::shared_ptr<Storage>& curves = prompt ? stgTRESPrompts : stgTRESDecays; curves && curves->HasElement(name)) {
        curves->DestroyElement(name);
        if (!curves->HasElement(name)) CurveNumbers(prompt).erase(n);
        // A curve the run dropped that stays in the file was told to no one.
        else if (!m_target.isEmpty() && !m_writeFaultTold) m_writeFaultUntold = true;
    }
    if (const std::shared_ptr<Storage>& infos = prompt ? stgTRESPromptInfo : stgTRESDecayInfo)
        infos->DestroyElement(QStringLiteral("RT") + name);
}

void TresDataSet::RewriteStopWL() {
    try {
        WriteStopWL();
    } catch (const AppError&) {
        // The run tells whether the stop reached the file; a set cut short reads without it.
        m_writeFaultTold = true;
        throw;
    }
}

void TresDataSet::WriteStopWL() {
    const auto inf = Child(stgTRESRoot, "root").OpenStorage(QStringLiteral("Information"));
    if (!inf) TresRaise(TcspcDataSetFile::ErrPathFileAccess, QStringLiteral("Path/File access error (Information)"));
    // Written over the Integer that is there: the file needs no room it does not have, so the
    // stop is lowered even on the full disk that ended the scan.
    if (const auto s = inf->OpenStream(QStringLiteral("StopWL")); s && s->Stat().Record().cbSize == 2) {
        TcspcDataSetFile::WriteFromStart(*s, QStringLiteral("StopWL"), 2, [&](Stream& st) {
            // The size does not change: only the count written says whether the value got there.
            if (st.WriteData(TresI16(iTRESStop)) != 2)
                TresRaise(TcspcDataSetFile::ErrDeviceIO, QStringLiteral("Device I/O error (StopWL was not written)"));
        });
        return;
    }
    inf->DestroyElement(QStringLiteral("StopWL"));
    TcspcDataSetFile::PutValue(*inf, QStringLiteral("StopWL"), TresI16(iTRESStop));
}

bool TresDataSet::TRES_OpenFile() {
    if (!m_target.isEmpty() && stgTRESRoot) TRES_CloseFile();
    ReleaseStorages();
    const QString path = sTRESFilename;
    MDebug::Log(QStringLiteral("AFMain.TRES_OpenFile: opening TRES file, ") + path, MDebug::Information);
    try {
        if (path.isEmpty() || !QFileInfo(path).isFile())
            TresRaise(VbErr::FileNotFound, QStringLiteral("File not found"));
        // The engine says why a file cannot be opened (empty, no compound file, damaged, not
        // allowed); that is what the box gives, not a general access error.
        Cfb::Status why;
        bool readOnly = false;
        std::shared_ptr<Storage> root = MStorage::OpenStorageFileAsAllowed(path, why, readOnly);
        if (!root) MStorage::RaisePlatformError(why, kTresSource);
        if (readOnly)
            MDebug::Log(QStringLiteral("AFMain.TRES_OpenFile: ") + path +
                            QStringLiteral(" may not be written by this user; it is opened for reading only"),
                        MDebug::Information);
        if (!root->IsBound()) TresRaise(TcspcDataSetFile::ErrPathFileAccess, QStringLiteral("Path/File access error"));
        const auto inf = root->OpenStorage(QStringLiteral("Information"));
        // A compound file without the set's information is some other kind of file.
        if (!inf) TresRaise(FileRefusal::ErrNotThisKindOfFile, QStringLiteral("Invalid file format (no Information)"));
        // Every set names its kind there; another program's file may have an Information too.
        if (!inf->OpenStream(QStringLiteral("Measurement")))
            TresRaise(FileRefusal::ErrNotThisKindOfFile, QStringLiteral("Invalid file format (no Information/Measurement)"));
        const QString measurement = TresReadValue(*inf, QStringLiteral("Measurement"), vbString).toString();
        if (measurement != kTresMeasurement) {
            MDebug::Log(QStringLiteral("AFMain.TRES_OpenFile: ") + path + QStringLiteral(" is not a TRES2 file"), MDebug::Warning);
            Ui::Prompt::Current().MsgBox(path + QStringLiteral(" is not a valid TRES file."), Ui::Exclamation,
                                         QStringLiteral("Open TRES File"));
            sTRESFilename.clear();
            return false;
        }
        const auto open = [&](const QString& name) {
            auto stg = root->OpenStorage(name);
            if (!stg) TresRaise(VbErr::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument (no ") + name + ")");
            return stg;
        };
        auto prompts = open(QStringLiteral("Prompts"));
        auto decays = open(QStringLiteral("Decays"));
        auto promptInfo = open(QStringLiteral("PromptInfo"));
        auto decayInfo = open(QStringLiteral("DecayInfo"));
        auto slices = open(QStringLiteral("Slices"));
        stgTRESRoot = root;
        stgTRESPrompts = prompts;
        stgTRESDecays = decays;
        stgTRESPromptInfo = promptInfo;
        stgTRESDecayInfo = decayInfo;
        stgTRESSlices = slices;
        m_readOnly = readOnly;
        Recount();
        return true;
    } catch (const AppError& e) {
        ReleaseStorages();
        MDebug::Log(QStringLiteral("AFMain.TRES_OpenFile: failed to re-open TRES file ") + path + QStringLiteral(", err = ") +
                        TresNumberText(e.Number) + QStringLiteral(", ") + e.Description,
                    MDebug::Critical);
        // The user asked for this file (or for the measurement that was open): say which one
        // could not be opened and why.
        TresUnreadableBox(path, Trouble(e));
        return false;
    }
}

bool TresDataSet::TRES_LoadParameters() {
    try {
        ReadParameters();
        return true;
    } catch (const AppError& e) {
        const QString path = sTRESFilename;
        MDebug::Log(QStringLiteral("AFMain.TRES_LoadFile: cannot read the parameters of ") + path + QStringLiteral(", err = ") +
                        TresNumberText(e.Number) + QStringLiteral(", ") + e.Description,
                    MDebug::Warning);
        // A file whose parameters cannot be read is no measurement to show: it is closed again.
        const QString trouble = Trouble(e);
        ReleaseStorages();
        sTRESFilename.clear();
        TresUnreadableBox(path, trouble);
        return false;
    }
}

bool TresDataSet::TRES_CloseFile() {
    if (!stgTRESRoot) return false;
    MDebug::Log(QStringLiteral("AFMain.TRES_CloseFile: closing TRES file, ") + sTRESFilename, MDebug::Information);
    // A scan's file still under its temporary name is the only copy of what it measured: it
    // goes to its place now.
    if (!m_target.isEmpty()) return CloseAndPutInPlace();
    ReleaseStorages();
    return true;
}

bool TresDataSet::CloseAndPutInPlace() {
    std::shared_ptr<Cfb::File> file = stgTRESRoot->PlatformStorage() ? stgTRESRoot->PlatformStorage()->File : nullptr;
    ReleaseStorages();
    const QString target = std::exchange(m_target, QString());
    const QString temp = TcspcDataSetFile::TemporaryName(target);
    // The scan is the only copy of what was measured: one whose close reported a fault lacks
    // its last writes, and one that does not read back whole is damaged, so neither replaces
    // the earlier file; each is kept beside it, as is a scan whose rename fails. A close that
    // reports only a curve the run was told was not saved met no fault of its own: the set
    // holds its curves before that one, which is what it claims.
    FileInPlace::Rules rules;
    rules.Extension = QStringLiteral(".evq");
    rules.Kind = FileInPlace::MeasurementIs(kTresMeasurement);
    rules.BrokenByToldWrite = m_writeFaultTold && !m_writeFaultUntold;
    m_writeFaultTold = m_writeFaultUntold = false;
    const FileInPlace::Result r = FileInPlace::PutInPlace(std::move(file), temp, target, rules, QStringLiteral("AFMain.TRES_CloseFile"));
    sTRESFilename = r.At;
    if (!r.InPlace())
        Ui::Prompt::Current().MsgBox(FileInPlace::ScanBoxText(r, target, QStringLiteral("TRES measurement"), kTresKindOfFile,
                                                              LeftoverFile::OpenedBy::FileOpen),
                                     Ui::Exclamation, QStringLiteral("TRES Measurement"));
    return true;
}

bool TresDataSet::TRES_PutInPlace() {
    if (!stgTRESRoot || m_target.isEmpty()) return IsOpen();
    CloseAndPutInPlace();
    return TRES_OpenFile();
}

void TresDataSet::TRES_DiscardFile() {
    if (m_target.isEmpty()) {
        TRES_CloseFile();
        return;
    }
    MDebug::Log(QStringLiteral("AFMain.TRES_CloseFile: discarding the new TRES file, ") + sTRESFilename, MDebug::Information);
    ReleaseStorages();
    const QString temp = TcspcDataSetFile::TemporaryName(std::exchange(m_target, QString()));
    if (QFile::remove(temp)) LeftoverFile::NoteDone(temp);
}

VbArray<float> TresDataSet::TRES_ReadData(qint32 n, bool fromPrompts) {
    Storage& curves = Child(fromPrompts ? stgTRESPrompts : stgTRESDecays, "curves");
    const QString name = TresNumberText(n);
    const auto s = curves.OpenStream(name);
    if (!s)
        TresRaise(VbErr::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument (") +
                                                   (fromPrompts ? QStringLiteral("Prompts/") : QStringLiteral("Decays/")) + name +
                                                   QStringLiteral(" missing)"));
    return s->ReadBufSng();
}

VbArray<float> TresDataSet::ReadCurve(qint32 n, bool prompt) {
    VbArray<float> curve = TRES_ReadData(n, prompt);
    if (!curve.IsDimensioned() || curve.Count() == 0)
        TresRaise(MStorage::ErrInputPastEnd, QStringLiteral("Input past end of file (no channels)"));
    return curve;
}

void TresDataSet::TRES_WriteData(qint16 n, const VbArray<float>& curve, bool toPrompts) {
    Storage& curves = Child(toPrompts ? stgTRESPrompts : stgTRESDecays, "curves");
    const QString name = TresNumberText(n);
    CurveWrite(toPrompts, n, [&] {
        curves.DestroyElement(name);
        TcspcDataSetFile::PutSingles(curves, name, curve);
    });
}

void TresDataSet::WriteRealTime(qint32 n, bool prompt, float realTime) {
    Storage& infos = Child(prompt ? stgTRESPromptInfo : stgTRESDecayInfo, "real times");
    const QString name = QStringLiteral("RT") + TresNumberText(n);
    infos.DestroyElement(name);
    TcspcDataSetFile::PutValue(infos, name, realTime);
}

void TresDataSet::ReadParameters() {
    m_parameterTrouble.clear();
    const auto inf = Child(stgTRESRoot, "root").OpenStorage(QStringLiteral("Information"));
    if (!inf) TresRaise(VbErr::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument (no Information)"));
    fTRESPromptReqd = HeldPrompts() >= 1;
    fTRESSinglePrompt = PromptCount() == 1;
    const auto i16 = [&](const char* name) { return static_cast<qint16>(TresReadValue(*inf, QLatin1String(name), vbInteger).toInt()); };
    const auto i32 = [&](const char* name) { return TresReadValue(*inf, QLatin1String(name), vbLong).toInt(); };
    iTRESRTPresetPrompt = i16("PromptRTPreset");
    lTRESPeakPresetPrompt = i32("PromptPeakPreset");
    if (TresHasElement(*inf, QStringLiteral("PromptWavelength"))) iTRESPromptWavelength = i16("PromptWavelength");
    if (TresHasElement(*inf, QStringLiteral("PromptTurret"))) iTRESTurretPrompt = i16("PromptTurret");
    // The Long the writer stores has its value in its first two bytes.
    eTRESScanMono = i16("ScanMono");
    iTRESStart = i16("StartWL");
    iTRESStop = i16("StopWL");
    iTRESInc = i16("IncWL");
    iTRESRTPresetDecay = i16("RTPreset");
    lTRESPeakPresetDecay = i32("PeakPreset");
    iTRESTurretDecay = i16("DecayTurret");
    m_plannedStop = 0;
    iTRESStreamsPerSlice = TresHasElement(*inf, QStringLiteral("StreamsPerSlice")) ? i16("StreamsPerSlice") : qint16(3);
    // The calibration only says what a channel is worth: a file without a usable one is still
    // a set, shown with the instrument's.
    TCal = 0;
    try {
        if (TresHasElement(*inf, QStringLiteral("TCal")))
            if (const float tcal = TresReadValue(*inf, QStringLiteral("TCal"), vbSingle).toFloat(); std::isfinite(tcal) && tcal > 0) TCal = tcal;
    } catch (const AppError& e) {
        MDebug::Log(QStringLiteral("AFMain.TRES_LoadFile: the set's time calibration cannot be read: ") + e.Description, MDebug::Warning);
    }
    CheckParameters();
}

void TresDataSet::CheckParameters() {
    // A value the run cannot write, or a scan that does not give the decays the file holds, is
    // damage: taken, it would put the decays at made-up wavelengths and stretch the 3-D axis
    // over decays that are not there.
    // The log keeps the value's name and number; the user reads what it means for the set.
    const auto refuse = [this](const QString& what, const QString& trouble) {
        m_parameterTrouble = trouble;
        TresRaise(kTresErrInvalidValue, QStringLiteral("Invalid property value (") + what + QStringLiteral(")"));
    };
    const auto within = [&](const char* name, qint64 v, qint64 lo, qint64 hi) {
        if (v < lo || v > hi)
            refuse(QLatin1String(name) + QLatin1Char(' ') + TresNumberText(v) + QStringLiteral(" lies outside ") + TresNumberText(lo) +
                       QStringLiteral(" to ") + TresNumberText(hi),
                   QStringLiteral("its scan settings hold a value no scan writes"));
    };
    within("StartWL", iTRESStart, 0, 32767);
    within("IncWL", iTRESInc, 1, kTresMaxStepNm);
    within("StopWL", iTRESStop, iTRESStart, 32767);
    const qint32 scan = (iTRESStop - iTRESStart) / iTRESInc + 1;
    const QString scanText = QStringLiteral("StopWL ") + TresNumberText(iTRESStop) + QStringLiteral(": the scan from ") +
                             TresNumberText(iTRESStart) + QStringLiteral(" nm by ") + TresNumberText(iTRESInc) + QStringLiteral(" nm has ") +
                             TresNumberText(scan) + QStringLiteral(" decays");
    // The run numbers its decays from 1 and rewrites StopWL when it stops early, so no decay lies
    // past its stop. A run stopped early by a full disk may find the stop as unwritable as the
    // decay that ended it: the file then holds decays short of the planned stop. The run does not
    // look at the outcome of each decay's write, so any decay below its last may be missing:
    // the set opens with the decays it holds, however many are missing, each at its wavelength
    // from StartWL, and the missing ones are named when it opens. A set that holds no decay, or
    // one numbered past the scan's stop, is refused: the refusal says how many decays the file
    // holds (not its highest number, which a decay past the stop makes) and which lie past it.
    const qint32 held = DecayCount();
    const bool cutShort = held >= 1 && held < scan;
    if (held == 0) refuse(QStringLiteral("no decays"), QStringLiteral("it holds no decay"));
    if (held > scan) {
        const auto past = m_decayNumbers.upper_bound(scan);
        const qint32 pastCount = static_cast<qint32>(std::distance(past, m_decayNumbers.end()));
        const QString beyond =
            pastCount == 1 ? QStringLiteral("decay ") + TresNumberText(*past) + QStringLiteral(" lies past its stop")
                           : TresNumberText(pastCount) + QStringLiteral(" of them lie past its stop, decay ") + TresNumberText(*past) +
                                 QStringLiteral(" the first and decay ") + TresNumberText(held) + QStringLiteral(" the last");
        refuse(scanText + QStringLiteral(", the file holds ") + TresNumberText(HeldDecays()) + QStringLiteral(" numbered up to ") +
                   TresNumberText(held),
               QStringLiteral("its scan from ") + TresNumberText(iTRESStart) + QStringLiteral(" to ") + TresNumberText(iTRESStop) +
                   QStringLiteral(" nm by ") + TresNumberText(iTRESInc) + QStringLiteral(" nm has ") + TresNumberText(scan) +
                   QStringLiteral(" decays, but it holds ") + TresNumberText(HeldDecays()) + QStringLiteral(" and ") + beyond);
    }
    // Per-wavelength prompts: one a decay, and a scan cut short may keep the prompt of the
    // wavelength whose decay was not saved. A prompt missing anywhere is a missing curve, as a
    // missing decay is (CheckCurves names it); one numbered past the decays is no prompt a run
    // writes, and is refused as a decay past the stop is, counting the prompts the file holds.
    const qint32 lastPrompt = m_promptNumbers.empty() ? 0 : *m_promptNumbers.rbegin();
    if (const qint32 last = held + (cutShort ? 1 : 0); lastPrompt > last) {
        const auto past = m_promptNumbers.upper_bound(last);
        const qint32 pastCount = static_cast<qint32>(std::distance(past, m_promptNumbers.end()));
        const QString where = cutShort ? QStringLiteral("that wavelength") : QStringLiteral("its stop");
        const QString beyond =
            pastCount == 1 ? QStringLiteral("prompt ") + TresNumberText(*past) + QStringLiteral(" lies past ") + where
                           : TresNumberText(pastCount) + QStringLiteral(" of them lie past ") + where + QStringLiteral(", prompt ") +
                                 TresNumberText(*past) + QStringLiteral(" the first and prompt ") + TresNumberText(lastPrompt) +
                                 QStringLiteral(" the last");
        const QString scanned = cutShort ? QStringLiteral(" was cut short at ") + TresNumberText(WavelengthOf(held + 1)) + QStringLiteral(" nm")
                                         : QStringLiteral(" has ") + TresNumberText(scan) + QStringLiteral(" decays");
        refuse(TresNumberText(HeldPrompts()) + QStringLiteral(" prompts numbered up to ") + TresNumberText(lastPrompt) +
                   QStringLiteral(" for decays numbered up to ") + TresNumberText(held),
               QStringLiteral("its scan from ") + TresNumberText(iTRESStart) + QStringLiteral(" to ") + TresNumberText(iTRESStop) +
                   QStringLiteral(" nm by ") + TresNumberText(iTRESInc) + QStringLiteral(" nm") + scanned + QStringLiteral(", but it holds ") +
                   TresNumberText(HeldPrompts()) + QStringLiteral(" prompts and ") + beyond);
    }
    within("RTPreset", iTRESRTPresetDecay, 0, 3600);
    within("PeakPreset", lTRESPeakPresetDecay, 0, 16000000);
    within("DecayTurret", iTRESTurretDecay, 0, 4);
    within("StreamsPerSlice", iTRESStreamsPerSlice, 3, 4);
    if (cutShort) {
        m_plannedStop = iTRESStop;
        iTRESStop = static_cast<qint16>(WavelengthOf(held));
    }
}

qint32 TresDataSet::PromptCount() const {
    if (!stgTRESPrompts || m_promptNumbers.empty()) return 0;
    // Prompts/1 alone serves every wavelength; any other prompt is its wavelength's, and the
    // set has a place for one at every decay, the missing ones included.
    if (m_promptNumbers.size() == 1 && *m_promptNumbers.begin() == 1) return 1;
    return std::max(*m_promptNumbers.rbegin(), DecayCount());
}
qint32 TresDataSet::HeldPrompts() const { return stgTRESPrompts ? static_cast<qint32>(m_promptNumbers.size()) : 0; }
qint32 TresDataSet::DecayCount() const { return stgTRESDecays && !m_decayNumbers.empty() ? *m_decayNumbers.rbegin() : 0; }
qint32 TresDataSet::HeldDecays() const { return stgTRESDecays ? static_cast<qint32>(m_decayNumbers.size()) : 0; }

QString TresDataSet::CurveCaption(qint32 n, bool prompt) const {
    return prompt ? QStringLiteral("Prompt [") + TresNumberText(n) + QStringLiteral("]")
                  : QStringLiteral("Decay [") + TresNumberText(WavelengthOf(n)) + QStringLiteral("nm]");
}

qint32 TresDataSet::DecayChannels() {
    for (qint32 n = 1; m_decayChannels == 0 && n <= DecayCount(); ++n) {
        if (IsDamaged(n, false)) continue;
        try {
            m_decayChannels = ReadCurve(n, false).UBound();
        } catch (const AppError&) {
            // A decay that cannot be read gives no channels; the next one may.
        }
    }
    return m_decayChannels;
}

bool TresDataSet::IsDamaged(qint32 n, bool prompt) const {
    return (prompt ? m_damagedPrompts : m_damagedDecays).count(n) > 0;
}

void TresDataSet::MarkDamaged(qint32 n, bool prompt) { (prompt ? m_damagedPrompts : m_damagedDecays).insert(n); }

bool TresDataSet::LacksRealTime(qint32 n, bool prompt) const {
    return (prompt ? m_noRealTimePrompts : m_noRealTimeDecays).count(n) > 0;
}

void TresDataSet::MarkWithoutRealTime(qint32 n, bool prompt) { (prompt ? m_noRealTimePrompts : m_noRealTimeDecays).insert(n); }

TresDataSet::CurveCheck TresDataSet::CheckCurves() {
    CurveCheck found;
    for (const bool prompt : {true, false}) {
        const qint32 count = prompt ? PromptCount() : DecayCount();
        qint32 logged = 0;
        const std::set<qint32>& numbers = prompt ? m_promptNumbers : m_decayNumbers;
        for (qint32 n = 1; n <= count; ++n) {
            if (!numbers.count(n)) {
                // Not in the file at all (its write failed, or it was lost): passed over as a
                // damaged curve is, and named as missing.
                MarkDamaged(n, prompt);
                found.Missing << CurveCaption(n, prompt);
                continue;
            }
            bool curveRead = false;
            try {
                ReadCurve(n, prompt);
                curveRead = true;
                ReadRealTime(n, prompt);
            } catch (const AppError& e) {
                // The first few say what their reader met; the report that follows counts them all.
                if (logged++ < kCurvesNamed)
                    MDebug::Log(QStringLiteral("AFMain.TRES_LoadFile: ") + CurveCaption(n, prompt) +
                                    (curveRead ? QStringLiteral(" has no real time: ") : QStringLiteral(" cannot be read: ")) +
                                    TresNumberText(e.Number) + QStringLiteral(", ") + e.Description,
                                MDebug::Warning);
                if (curveRead) {
                    MarkWithoutRealTime(n, prompt);
                    found.WithoutRealTime << CurveCaption(n, prompt);
                } else {
                    MarkDamaged(n, prompt);
                    found.Unreadable << CurveCaption(n, prompt) + QStringLiteral(": ") + Trouble(e);
                }
            }
        }
    }
    return found;
}

QString TresDataSet::Trouble(const AppError& e) const {
    const FileRefusal::Why why = FileRefusal::Classify(e, sTRESFilename);
    const QString words = FileRefusal::Words(why, kTresKindOfFile);
    if (why != FileRefusal::Why::Damaged) return words;
    // What the set's own reading found adds to the damage: the scan that does not give the
    // decays it holds, or the part of the set that is not there.
    if (e.Number == kTresErrInvalidValue && !m_parameterTrouble.isEmpty()) return words + QStringLiteral(": ") + m_parameterTrouble;
    if (e.Number == VbErr::InvalidProcedureCall) return words + QStringLiteral(": a part of it is missing");
    return words;
}
qint32 TresDataSet::SliceElementCount() const { return stgTRESSlices ? m_sliceElements : 0; }

float TresDataSet::ReadRealTime(qint32 n, bool prompt) {
    return TresReadValue(Child(prompt ? stgTRESPromptInfo : stgTRESDecayInfo, "real times"), QStringLiteral("RT") + TresNumberText(n),
                         vbSingle)
        .toFloat();
}

qint32 TresDataSet::NextSliceNumber() const {
    const qint32 s = iTRESStreamsPerSlice > 0 ? iTRESStreamsPerSlice : 4;
    const qint32 slices = Vb::CLng(static_cast<double>(SliceElementCount()) / s);
    for (qint32 k = 1; k <= slices; ++k)
        if (!HasSliceStream(QStringLiteral("Name") + TresNumberText(k))) return k;
    return slices + 1;
}

QStringList TresDataSet::SliceElementNames() const {
    QStringList names;
    if (!stgTRESSlices) return names;
    for (const VBSTATSTG& e : stgTRESSlices->Elements()) names << e.Name();
    return names;
}

void TresDataSet::WriteSlice(qint32 k, const VbArray<float>& values, qint16 first, qint16 last, const QString& name) {
    Storage& slices = Child(stgTRESSlices, "slices");
    const QString n = TresNumberText(k);
    for (const QString& s : {n, QStringLiteral("Start") + n, QStringLiteral("Stop") + n, QStringLiteral("Name") + n})
        DestroySliceStream(s);
    CountedWrite(slices, m_sliceElements, n, [&] { TcspcDataSetFile::PutSingles(slices, n, values); });
    CountedWrite(slices, m_sliceElements, QStringLiteral("Start") + n,
                 [&] { TcspcDataSetFile::PutValue(slices, QStringLiteral("Start") + n, TresI16(first)); });
    CountedWrite(slices, m_sliceElements, QStringLiteral("Stop") + n,
                 [&] { TcspcDataSetFile::PutValue(slices, QStringLiteral("Stop") + n, TresI16(last)); });
    CountedWrite(slices, m_sliceElements, QStringLiteral("Name") + n,
                 [&] { TcspcDataSetFile::PutValue(slices, QStringLiteral("Name") + n, name); });
}

void TresDataSet::WriteSliceText(const QString& name, const QString& text) {
    Storage& slices = Child(stgTRESSlices, "slices");
    CountedWrite(slices, m_sliceElements, name, [&] {
        slices.DestroyElement(name);
        TcspcDataSetFile::PutValue(slices, name, text);
    });
}

bool TresDataSet::HasSliceStream(const QString& name) const {
    return stgTRESSlices && TresHasElement(*stgTRESSlices, name);
}

VbArray<float> TresDataSet::ReadSliceValues(qint32 k) const {
    const QString name = TresNumberText(k);
    const auto s = Child(stgTRESSlices, "slices").OpenStream(name);
    if (!s) TresRaise(VbErr::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument (Slices/") + name + QStringLiteral(" missing)"));
    return s->ReadBufSng();
}

qint16 TresDataSet::ReadSliceInteger(const QString& name) const {
    return static_cast<qint16>(TresReadValue(Child(stgTRESSlices, "slices"), name, vbInteger).toInt());
}

QString TresDataSet::ReadSliceText(const QString& name) const {
    return TresReadValue(Child(stgTRESSlices, "slices"), name, vbString).toString();
}

void TresDataSet::DestroySliceStream(const QString& name) {
    if (!stgTRESSlices || !stgTRESSlices->HasElement(name)) return;
    stgTRESSlices->DestroyElement(name);
    if (!stgTRESSlices->HasElement(name)) --m_sliceElements;
}

void TresDataSet::DeleteAllSlices() {
    Storage& root = Child(stgTRESRoot, "root");
    stgTRESSlices.reset();
    m_sliceElements = 0;
    root.DestroyElement(QStringLiteral("Slices"));
    root.CreateStorage(QStringLiteral("Slices"));
    stgTRESSlices = root.OpenStorage(QStringLiteral("Slices"));
    if (!stgTRESSlices) TresRaise(TcspcDataSetFile::ErrPathFileAccess, QStringLiteral("Path/File access error (Slices)"));
    m_sliceElements = stgTRESSlices->Elements().Count();
}

qint32 TresDataSet::SliceSum(const VbArray<float>& curve, qint32 first, qint32 last) {
    qint32 sum = 0;
    for (qint32 j = first; j <= last; ++j) sum = Vb::CLng(static_cast<double>(sum) + static_cast<double>(curve(j)));
    return sum;
}
