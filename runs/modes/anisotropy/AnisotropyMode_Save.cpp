// Save in the anisotropy measurement: the whole measurement as one anisotropy data set.
#include "AnisotropyDataSet.h"
#include "AnisotropyMode.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FFileReplace.h"
#include "FileInPlace.h"
#include "FileRefusal.h"
#include "MDebug.h"
#include "MFile.h"
#include "MGlobalsSettings.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "TcspcDataSet.h"
#include "TcspcDataSetFile.h"
#include "VersionInfo.h"
#include <QFileInfo>
#include <new>

namespace {

using MDebug::Log;

// Name prefixed to every log line of the save, including each progress step of the writer.
const QString kAniSaveProc = QStringLiteral("MFile.SaveAniEVQFile");

// The entry's name is the text the tree shows for the handle, not the item's own name. Data, run
// time and comment come from the item.
AnisotropyDataSet::Entry AniSaveEntry(MeasurementTree& m, qint32 h, const CTreeItem& item) {
    AnisotropyDataSet::Entry e;
    e.Data = item.Data();
    e.RealTime = item.RealTime();
    e.Name = m.Text(h);
    e.Comment = item.Comment();
    return e;
}

} // namespace

// Only the VH and VV decays are required. The prompt, the G-factor pair and the anisotropy curve
// go into the file only when they are valid.
void AnisotropyMode::Save() {
    if (!(Valid(QStringLiteral("Plot-2")) && Valid(QStringLiteral("Plot-3")))) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("You must measure at least the crossed and parallel decays before saving."),
                                     Ui::Information, QStringLiteral("Save Anisotropy"));
        return;
    }
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Ui::FileRequest request;
    request.Title = QStringLiteral("Save EVQ file");
    request.Filter = QStringLiteral("EVQ Files|*.evq");
    request.DefaultExt = QStringLiteral("evq");
    request.Flags = Ui::PathMustExist | Ui::HideReadOnly;
    // The dialog proposes the name used last.
    request.FileName = m_lastSaveName;
    const std::optional<QString> chosen = Ui::Prompt::Current().SaveFile(request);
    if (!chosen || chosen->isEmpty()) return;
    const QString path = *chosen;
    // The name is remembered before the write, so it is proposed again even when the write fails.
    m_lastSaveName = path;
    try {
        // Answering no to the replace question ends the save without writing anything.
        if (QFileInfo::exists(path)) {
            FFileReplace question;
            question.TargetFilename = path;
            Ui::Prompt::Current().ShowModal(question);
            // The old file stays until the new one is complete and renamed over it.
            if (!question.Yes) return;
        }
        Log(kAniSaveProc + QStringLiteral(": saving ") + path);
        MeasurementTree& m = *t.TreeModel;
        AnisotropyDataSet::Description d;
        d.Application = VersionInfo::CompanyName() + QStringLiteral(" EVQ6 Decay File for Windows");
        d.UserName = TcspcDataSetFile::LoggedOnUserName();
        d.FullPath = path;
        CDAQCard* card = c.Card();
        const qint32 cardType = card ? card->cardType() : DAQCardType::NoCard;
        // The present range's calibration (the hub's TDC card's own value on that card).
        d.TCal = c.PresentTimeCalibration().NsPerChannel;
        d.DigitalHub = cardType == DAQCardType::TDC;
        // Hub weighting depends on the card type, the calibration and the HubB "Weighting"
        // setting, which defaults to false.
        d.HubWeighting = TcspcDataSet::UsesHubWeighting(
            cardType, d.TCal, MGlobals::GetSettingBool(QStringLiteral("DAQCard\\HubB"), QStringLiteral("Weighting"), false));
        // Dereferences the item, so it is called only for keys checked with Valid: Plot-2 and
        // Plot-3 at the top, the others just below.
        const auto entry = [&](int n) { return AniSaveEntry(m, Handle(QStringLiteral("Plot-%1").arg(n)), *Item(QStringLiteral("Plot-%1").arg(n))); };
        d.DecayVH = entry(2);
        d.DecayVV = entry(3);
        if (Valid(QStringLiteral("Plot-1"))) d.Prompt = entry(1);
        // The G-factor decays are written only as a whole pair.
        if (Valid(QStringLiteral("Plot-4")) && Valid(QStringLiteral("Plot-5"))) {
            d.GFactorHH = entry(4);
            d.GFactorHV = entry(5);
        }
        if (Valid(QStringLiteral("Plot-6"))) {
            const auto item = Item(QStringLiteral("Plot-6"));
            AnisotropyDataSet::AnisotropyEntry a;
            a.Data = item->Data();
            // Computed weights are used when the last computation produced them. Otherwise the
            // entry gets an array with the curve's own bounds.
            a.Weights = m_results.rAniWeights.IsDimensioned() ? m_results.rAniWeights
                                                              : VbArray<float>(a.Data.LBound(), a.Data.UBound());
            a.XMin = item->AniXMin();
            a.XMax = item->AniXMax();
            a.YMin = item->AniYMin();
            a.YMax = item->AniYMax();
            // Info holds the anisotropy and G-factor channel ranges, start and stop, followed by
            // the G-factor.
            a.Info = {static_cast<float>(m_inputs.iAniStart), static_cast<float>(m_inputs.iAniStop),
                      static_cast<float>(m_inputs.iGStart), static_cast<float>(m_inputs.iGStop), m_inputs.rGFactor};
            a.Name = m.Text(Handle(QStringLiteral("Plot-6")));
            a.Comment = item->Comment();
            d.Anisotropy = a;
        }
        // Row 1 of the wizard's device positions, columns 1 to 3, goes into indexes 0 to 2.
        for (int i = 1; i <= 3; ++i) d.DevicePositions[static_cast<size_t>(i - 1)] = m_values.aiAniDevicePositions(1, i);
        d.Progress = [](const QString& step) { Log(kAniSaveProc + QStringLiteral(": ") + step); };
        AnisotropyDataSet::WriteFile(path, d);
        // Reached only when WriteFile did not throw. All six items, saved or not, lose their
        // needs-saved flag and their overlay.
        for (int n = 1; n <= 6; ++n) {
            const qint32 h = Handle(QStringLiteral("Plot-%1").arg(n));
            if (const auto item = Item(QStringLiteral("Plot-%1").arg(n))) item->SetNeedsSaved(false);
            if (h) Context().SetItemOverlay(h, MTVOverlay::None);
        }
        Log(kAniSaveProc + QStringLiteral(": save complete"));
    } catch (const AppError& e) {
        Log(kAniSaveProc + QStringLiteral(" error: %1, ").arg(e.Number) + e.Description, MDebug::Warning);
        // A file that did not take the name, or a write the system refused (a full disk), is told
        // in the user's words as every save's is; a fault of the data keeps the program's own.
        const auto* kept = dynamic_cast<const TcspcDataSetFile::NotInPlace*>(&e);
        const QString what = QStringLiteral("anisotropy measurement"), kind = QStringLiteral("a data-set file");
        if (kept && !kept->Where.At.isEmpty())
            Ui::Prompt::Current().MsgBox(FileInPlace::KeptBoxText(kept->Where, path, what, kind, LeftoverFile::OpenedBy::NoCommand,
                                                                  QStringLiteral("file")),
                                         Ui::Exclamation, QStringLiteral("Save Error"));
        else if (e.SysError != 0)
            Ui::Prompt::Current().MsgBox(FileRefusal::NotSavedSentence(e, path, what, kind), Ui::Exclamation,
                                         QStringLiteral("Save Error"));
        else
            Ui::Prompt::Current().MsgBox(QStringLiteral("SaveEVQFile error: %1, ").arg(e.Number) + e.Description, Ui::OKOnly,
                                         QString());
    } catch (const std::bad_alloc&) {
        // Running out of memory gets its own fixed message; the log records nothing.
        Ui::Prompt::Current().MsgBox(QStringLiteral("SaveEVQFile error: 7, Out of memory"), Ui::OKOnly, QString());
    }
}
