// Saving a prompt/decay pair as a TCSPC data set: the checks before the dialog, the file name
// and replace question, the time calibration of the mode, the entries of the tree items and
// the marks of the saved items.
#include "MFileDataSets.h"
#include "AFMain_ModeHost.h"
#include "AFMain.h"
#include "AFMain_McsParams.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CXBox.h"
#include "MDebug.h"
#include "OwnFileRead.h"
#include "MFile.h"
#include "MFileDataSetsSupport.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MP788x.h"
#include "ModeRow.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "Oculith.h"
#include "Prompt.h"
#include "TcspcDataSet.h"
#include "TcspcDataSetFile.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QFile>
#include <new>

using namespace MFileDataSetsSupport;

namespace {

// The procedure name that prefixes every log line and is passed to the error reports.
const QString kProc = QStringLiteral("MFile.SaveTCSPCEVQFile");

// Looks up the fast MCS ns per channel for a dwell index under the window's current fast MCS mode.
double FastMCSCal(AFMain& w, qint32 dwellIndex) { return McsParams::GetFastMCSCal(w.fastMCSmode, dwellIndex); }

// The prompt's and the decay's time calibrations differ: the user keeps one. True: the prompt's.
bool KeepPromptCalibration(AFMain& w, const QString& promptText, const QString& decayText) {
    // The answer is compared with 1, the button captioned Prompt. Decay is the default button, so
    // any other answer keeps the decay's calibration.
    CXBox box;
    box.hWnd = &w;
    box.Title = QStringLiteral("Time calibration mismatch");
    box.Icon = Ui::Question;
    box.ParentCentered = true;
    box.Buttons = 4;
    box.SetButtonCaption(1, QStringLiteral("Prompt"));
    box.SetButtonCaption(2, QStringLiteral("Decay"));
    box.DefaultButton = Ui::DefaultButton2;
    box.Prompt = QStringLiteral("The prompt data has a time calibration of ") + promptText + QStringLiteral(" ns/ch\n\n") +
                 QStringLiteral("The decay data has a time calibration of ") + decayText + QStringLiteral(" ns/ch\n\n") +
                 QStringLiteral("Which do you wish to keep?");
    return box.Show() == 1;
}

// ns per channel of the data set by mode.
float DataSetTimeCalibration(AFMain& w, const ModeRow& row, const CTreeItem& decay, const CTreeItem* prompt) {
    // The mode row picks the source of the calibration. ItemTCal takes the decay's own value, and
    // counter dwell converts the decay's dwell time and units. The fast and MCA3 kinds ask the
    // user only when a prompt exists and its dwell index differs from the decay's. None yields 0.
    switch (row.SavedChannelTime) {
    case ModeRow::ChannelTime::ItemTCal: return decay.TCal();
    case ModeRow::ChannelTime::CounterDwell: return static_cast<float>(TcspcDataSet::McsDwellNs(decay.MCS_iDwellTime, decay.MCS_sDwellUnits));
    case ModeRow::ChannelTime::FastDwell: {
        const float d = static_cast<float>(FastMCSCal(w, decay.FMCS_iDwellIndex));
        if (!prompt || prompt->FMCS_iDwellIndex == decay.FMCS_iDwellIndex) return d;
        const float p = static_cast<float>(FastMCSCal(w, prompt->FMCS_iDwellIndex));
        return KeepPromptCalibration(w, Vb::CStr(p), Vb::CStr(d)) ? p : d;
    }
    case ModeRow::ChannelTime::MCA3Dwell: {
        // MCA3 uses 25 ns per step of the dwell index. Example: a decay index of 4 gives 100
        // ns/ch; a prompt index of 8 gives 200, and the user then chooses between 200 and 100.
        const double d = 25.0 * decay.MCA3MCS_lDwellIndex;
        if (!prompt || prompt->MCA3MCS_lDwellIndex == decay.MCA3MCS_lDwellIndex) return static_cast<float>(d);
        const double p = 25.0 * prompt->MCA3MCS_lDwellIndex;
        return static_cast<float>(KeepPromptCalibration(w, Vb::CStr(p), Vb::CStr(d)) ? p : d);
    }
    case ModeRow::ChannelTime::None:
        // The other modes have no calibration of their own here.
        break;
    }
    return 0.0f;
}

// Copies the curve, the real time and the tree caption. Item positions 1 to 3 of each kind go into
// array slots 0 to 2. The microscope fields are always copied, and WithMicroscope records whether
// they apply.
TcspcDataSet::Entry EntryOf(AFMain& w, qint32 handle, const CTreeItem& item, bool microscope) {
    TcspcDataSet::Entry e;
    e.Data = item.Data();
    e.RealTime = item.RealTime();
    e.Name = w.TreeModel->Text(handle);
    for (qint16 i = 1; i <= 3; ++i) {
        e.MonoPos[static_cast<size_t>(i - 1)] = item.MonoPos(i);
        e.MopolPos[static_cast<size_t>(i - 1)] = item.MopolPos(i);
    }
    e.Comment = item.Comment();
    e.WithMicroscope = microscope;
    e.MicroscopeX = item.MicroscopeX();
    e.MicroscopeY = item.MicroscopeY();
    e.MicroscopeZ = item.MicroscopeZ();
    e.MicroscopePinhole = item.MicroscopePinhole();
    return e;
}

// The item fields used depend on the row's channel time. Counter dwell keeps the dwell time and
// units; MCA3 converts its dwell index at 25 ns per step; every other kind falls to the fast MCS
// fields. The caller uses this only when Params is set.
TcspcDataSet::McsParams ParamsOf(AFMain& w, const ModeRow& row, const CTreeItem& item) {
    TcspcDataSet::McsParams p;
    using ChannelTime = ModeRow::ChannelTime;
    const ChannelTime time = row.SavedChannelTime;
    if (time == ChannelTime::CounterDwell) {
        p.DwellTime = item.MCS_iDwellTime;
        p.DwellUnits = item.MCS_sDwellUnits;
        p.Channels = item.MCS_lChannels;
        p.SweepsRemaining = item.MCS_lSweepsRemaining;
        p.Sweeps = item.MCS_lSweeps;
        p.PeakPreset = item.MCS_lPeakPreset;
        p.SweepsComplete = item.MCS_lSweepsComplete;
    } else if (time == ChannelTime::MCA3Dwell) {
        p.DwellNs = 25.0 * item.MCA3MCS_lDwellIndex;
        p.Range = item.MCA3MCS_iRange;
        p.SweepsRemaining = item.MCA3MCS_lSweepsRemaining;
        p.Sweeps = item.MCA3MCS_lSweeps;
        p.PeakPreset = item.MCA3MCS_lPeakPreset;
        p.SweepsComplete = item.MCA3MCS_lSweepsComplete;
    } else {
        p.DwellNs = static_cast<float>(FastMCSCal(w, item.FMCS_iDwellIndex));
        p.Range = item.FMCS_iRange;
        p.SweepsRemaining = item.FMCS_lSweepsRemaining;
        p.Sweeps = item.FMCS_lSweeps;
        p.PeakPreset = item.FMCS_lPeakPreset;
        p.SweepsComplete = item.MCS_lSweepsComplete;
    }
    return p;
}

// Reads a setting stored under the application title and converts it with Vb::Val; the default
// goes through the same conversion.
float SettingNumber(const QString& section, const QString& key, double def) {
    return static_cast<float>(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), section, key, def)));
}

// The photo file's bytes as the microscope library hands them out for the path.
VbArray<quint8> PhotoBytes(const QString& path) {
    QFile f;
    // Opened without waiting, a regular file only: a named pipe would hold the save for good.
    if (path.isEmpty() || OwnFileRead::Open(f, path).What != OwnFileRead::Outcome::Read) {
        Log(kProc + QStringLiteral(": photo file (") + path + QStringLiteral(") cannot be read, picture saved empty"),
            MDebug::Warning);
        // An empty path or an unreadable file gives an empty array (bounds 0 to -1), so the
        // picture is still written, without bytes.
        return VbArray<quint8>(0, -1);
    }
    const QByteArray bytes = f.readAll();
    // Copies the whole file into an array indexed from 0.
    return VbArray<quint8>::FromVector(std::vector<quint8>(bytes.begin(), bytes.end()), 0);
}

std::vector<TcspcDataSet::Picture> Pictures(AFMain& w) {
    std::vector<TcspcDataSet::Picture> out;
    const QString microscope = QStringLiteral("Settings\\Microscope");
    const QString calibration = QStringLiteral("Settings\\Microscope\\Calibration");
    // Photos are looked up as "Photo-1", "Photo-2" and so on; the first missing number ends the
    // list, and the tree's count only bounds the search.
    const qint32 count = w.TreeModel->Count();
    for (qint32 i = 1; i <= count; ++i) {
        const qint32 h = w.TreeModel->HandleByKey(QStringLiteral("Photo-%1").arg(i));
        if (h == 0) break;
        // A key that resolves to a handle without an item still gives a picture, with empty bytes,
        // name and comment.
        const auto item = ItemOf(w, h);
        TcspcDataSet::Picture p;
        p.BitmapBytes = PhotoBytes(item ? item->MicroPhotoFile() : QString());
        Log(kProc + QStringLiteral(": Picture Bytes Added"));
        // Every picture carries the same values read from settings; they are read again for each
        // picture.
        p.CameraScale = SettingNumber(microscope, QStringLiteral("CameraScale"), 0);
        p.Name = item ? item->ItemName() : QString();
        p.Comment = item ? item->Comment() : QString();
        Log(kProc + QStringLiteral(": Name and Comment added"));
        // Until the user chooses an objective the microscope works with its own default one.
        p.Objective = SettingNumber(microscope, QStringLiteral("Objective"), kOculithDefaultObjective);
        p.ScalingFactor = SettingNumber(calibration, QStringLiteral("ScalingFactor"), 0.01);
        p.CameraWidth = SettingNumber(microscope, QStringLiteral("CameraWidth"), 1600);
        p.CameraHeight = SettingNumber(microscope, QStringLiteral("CameraHeight"), 1200);
        p.CalibObjective = SettingNumber(calibration, QStringLiteral("CalObjective"), 10);
        p.ResolutionFactor = SettingNumber(microscope, QStringLiteral("ResolutionFactor"), 1);
        p.PinholeCalibration = SettingNumber(calibration, QStringLiteral("PinholeCal"), 0.01);
        out.push_back(std::move(p));
    }
    return out;
}

// The checks made before the dialog; false when a box refused the save.
bool PairAccepted(const ModeRow& row, const CTreeItem& decay, const CTreeItem* prompt) {
    // Without a prompt there is nothing to match. With one, rows that require the same calibration
    // refuse a pair whose TCal differs. Channel counts or ranges are then compared for the three
    // dwell kinds only.
    if (!prompt) return true;
    if (row.SavedPairSameTCal && decay.TCal() != prompt->TCal()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Selected Prompt and Decay have different time ranges"), Ui::OKOnly,
                                     VersionInfo::Title());
        return false;
    }
    bool same = true;
    using ChannelTime = ModeRow::ChannelTime;
    const ChannelTime time = row.SavedChannelTime;
    if (time == ChannelTime::CounterDwell) same = decay.MCS_lChannels == prompt->MCS_lChannels;
    else if (time == ChannelTime::FastDwell) same = decay.FMCS_iRange == prompt->FMCS_iRange;
    else if (time == ChannelTime::MCA3Dwell) same = decay.MCA3MCS_iRange == prompt->MCA3MCS_iRange;
    if (!same) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The channel range of the selected data items does not match, please "
                                                    "only select data that use the same channels per sweep."),
                                     Ui::Exclamation, QStringLiteral("Save..."));
        return false;
    }
    return true;
}

// What measured the curves, as the file names it: a lifetime timed by the hub, or the fast MCS
// mode on its card (a file of the card's sweeps that called itself a TAC lifetime would be
// read as one). Without a known card the hub's answer stands.
void NameWhatMeasured(AFMain& w, const ModeRow& row, qint32 cardType, TcspcDataSet::Description& d) {
    // The hub type starts from the card type. Only rows saved from the fast card replace the
    // measurement name, and they replace the hub type only when the card has a name.
    d.HubType = TcspcDataSet::HubTypeOf(cardType);
    if (!row.SavedFromFastCard()) return;
    d.Measurement = row.FileName();
    const QString card = MP788x::CardName(static_cast<MP788x::Card>(w.fastMCSmode));
    if (!card.isEmpty()) d.HubType = card;
}

// Clears the item's needs-saved flag and its overlay in the tree.
void MarkSaved(qint32 handle, CTreeItem& item) {
    item.SetNeedsSaved(false);
    MTVOverlay::SetOverlay(handle, MTVOverlay::None);
}

} // namespace

namespace MFile {

// Steps in order: find the items, check the pair, ask for a name, confirm the target, build the
// description, write the file, then mark the items saved. Any return before the write leaves both
// items marked as unsaved.
void SaveTCSPCEVQFile(AFMain& w, qint32& hDecay, qint32& hPrompt) {
    const ModeRow& row = PresentRow(w);
    const auto decay = ItemOf(w, hDecay);
    // A handle of 0 means no prompt. A non-zero handle without an item stops the save, just as a
    // missing decay does.
    const auto prompt = hPrompt != 0 ? ItemOf(w, hPrompt) : nullptr;
    if (!decay || (hPrompt != 0 && !prompt)) {
        Log(kProc + QStringLiteral(": no item for decay %1 / prompt %2").arg(hDecay).arg(hPrompt), MDebug::Warning);
        return;
    }
    if (!PairAccepted(row, *decay, prompt.get())) return;

    Log(kProc + QStringLiteral(": ..."));
    const std::optional<QString> chosen =
        AskFileName(true, QStringLiteral("Save EVQ file"), QStringLiteral("EVQ Files|*.evq"), QStringLiteral(".evq"),
                    ItemNameOf(w, hDecay));
    if (!chosen) {
        Log(kProc + QStringLiteral(": cancelled from cDlg"));
        return;
    }
    const QString path = *chosen;
    try {
        // A false answer ends the save before anything is written.
        if (!ConfirmTarget(w, kProc, path)) return;

        TcspcDataSet::Description d;
        d.Application = VersionInfo::CompanyName() + QStringLiteral(" EVQ Data Set");
        d.UserName = TcspcDataSetFile::LoggedOnUserName();
        d.FileTitle = MFile::FileNamePart(path);
        const qint32 cardType = FileCardType(w);
        NameWhatMeasured(w, row, cardType, d);
        d.TCal = DataSetTimeCalibration(w, row, *decay, prompt.get());
        // Weighting depends on the card type, the calibration chosen just above and the HubB
        // Weighting setting (false when absent), so TCal must be set first.
        d.HubWeighting = TcspcDataSet::UsesHubWeighting(
            cardType, d.TCal, MGlobals::GetSettingBool(QStringLiteral("DAQCard\\HubB"), QStringLiteral("Weighting"), false));

        // A single point's curves carry where the microscope measured them, and the file the
        // photos of the sample.
        const bool microscope = row.Scope == ModeRow::Microscope::SinglePoint;
        Log(kProc + QStringLiteral(": creating decay info"));
        d.Decay = EntryOf(w, hDecay, *decay, microscope);
        if (prompt) {
            Log(kProc + QStringLiteral(": creating prompt info"));
            d.Prompt = EntryOf(w, hPrompt, *prompt, microscope);
        }
        using ChannelTime = ModeRow::ChannelTime;
        const ChannelTime time = row.SavedChannelTime;
        // The other channel-time kinds leave Params as the description had it, and parameters are
        // built only when that is not None.
        if (time == ChannelTime::CounterDwell) d.Params = TcspcDataSet::ParamsKind::Mcs;
        else if (time == ChannelTime::FastDwell) d.Params = TcspcDataSet::ParamsKind::FastMcs;
        else if (time == ChannelTime::MCA3Dwell) d.Params = TcspcDataSet::ParamsKind::FastMcsMca3;
        if (d.Params != TcspcDataSet::ParamsKind::None) {
            d.DecayParams = ParamsOf(w, row, *decay);
            if (prompt) d.PromptParams = ParamsOf(w, row, *prompt);
        }
        // Pictures are collected only for single-point microscope rows.
        d.WithPictures = microscope;
        if (microscope) d.Pictures = Pictures(w);

        d.Progress = [](const QString& step) { Log(kProc + QStringLiteral(": ") + step); };
        Log(kProc + QStringLiteral(": saving decay info"));
        TcspcDataSet::WriteFile(path, d, [] { Log(kProc + QStringLiteral(": file closed")); });

        // Only a file that is in place counts as saved.
        MarkSaved(hDecay, *decay);
        if (prompt) MarkSaved(hPrompt, *prompt);
        RedrawTree(w);
        Log(kProc + QStringLiteral(": OK"));
    } catch (const AppError& e) {
        // An AppError from any step after the name was chosen is reported against the path, and
        // memory exhaustion is reported as its own AppError. In both cases the items are not
        // marked saved.
        ReportSaveError(kProc, path, QStringLiteral("data set"), QStringLiteral("a data-set file"), LeftoverFile::OpenedBy::NoCommand, e);
    } catch (const std::bad_alloc&) {
        ReportError(kProc, QStringLiteral("saving"), AppError(7, kProc, QStringLiteral("Out of memory")));
    }
}

}
