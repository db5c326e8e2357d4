// The Save command, which each mode answers, and the choice of the prompt and decay that go
// into a TCSPC data set.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "Mode.h"
#include "ModeRow.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTCSPCSaveWizard.h"
#include "MDebug.h"
#include "MFileDataSets.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include "VersionInfo.h"

namespace {

using MDebug::Log;

void Box(const QString& text, int style, const QString& title) { Ui::Prompt::Current().MsgBox(text, style, title); }

} // namespace

void AFMain::WriteTCSPCDataSet(qint32& hDecay, qint32& hPrompt) { MFile::SaveTCSPCEVQFile(*this, hDecay, hPrompt); }

void AFMain::SaveFile() { ActiveMode(*this)->Save(); }

void AFMain::SavePair() {
    Log(QStringLiteral("AFMain.SavePair: ..."));
    ValidPlotKeys keys;
    if (TreeModel && TreeItemStore) keys = ValidPlotKeys::Collect(*TreeModel, *TreeItemStore);
    const qsizetype prompts = keys.Prompts.size(), decays = keys.Decays.size();

    if (prompts + decays == 0) {
        Log(QStringLiteral("AFMain.SavePair: no valid data plots"));
        Box(QStringLiteral("There are no valid data plots to save."), Ui::Information, QStringLiteral("Save"));
        return;
    }
    Log(QStringLiteral("AFMain.SavePair: there are %1 valid prompt plots and %2 valid decay plots").arg(prompts).arg(decays));
    if (decays == 0) {
        Log(QStringLiteral("AFMain.SavePair: no measured decays, aborting"));
        Box(QStringLiteral("There are no measured decays.\r\n\r\n") + VersionInfo::CompanyName() +
                QStringLiteral(" EVQ files must contain at least one decay."),
            Ui::Information, QStringLiteral("Save"));
        return;
    }

    // SAFE pairs: the pair of the selected item (or of the selected pair folder) goes at once.
    if (PresentRow(*this).SafePairs && fSAFEMode && hCurrentItem != 0 &&
        TreeModel->Exists(hCurrentItem) && TreeModel->Key(hCurrentItem) != QStringLiteral("ROOT")) {
        qint32 chosen = hCurrentItem;
        const std::shared_ptr<CTreeItem> item = TreeItemStore->ItemData(chosen);
        if (item && item->ItemType() == TreeItemType::NoData) chosen = TreeModel->FirstChild(chosen);
        if (chosen != 0) {
            const qint32 partner = MGlobals::GetPairedItem(chosen);
            qint32 hPrompt = 0, hDecay = 0;
            if (MGlobals::IsPromptItem(chosen)) {
                hPrompt = chosen;
                hDecay = partner;
            } else {
                hDecay = chosen;
                hPrompt = partner;
            }
            // Only measured curves go into the file: an unmeasured partner prompt is left out,
            // and a lone prompt or an unmeasured decay leaves the choice to the ordinary rule.
            const auto measured = [this](qint32 h) {
                const std::shared_ptr<CTreeItem> it = h != 0 ? TreeItemStore->ItemData(h) : nullptr;
                return it && it->DataValid();
            };
            if (!measured(hPrompt)) hPrompt = 0;
            if (measured(hDecay)) {
                WriteTCSPCDataSet(hDecay, hPrompt);
                Log(QStringLiteral("AFMain.SavePair: OK"));
                return;
            }
        }
    }

    if (prompts <= 1 && decays <= 1) {
        qint32 hDecay = TreeModel->HandleByKey(keys.Decays.back());
        qint32 hPrompt = prompts == 1 ? TreeModel->HandleByKey(keys.Prompts.back()) : 0;
        WriteTCSPCDataSet(hDecay, hPrompt);
        Log(QStringLiteral("AFMain.SavePair: OK"));
        return;
    }

    Log(QStringLiteral("AFMain.SavePair: showing TCSPC save wizard"));
    {
        FTCSPCSaveWizard wizard(*this);
        Ui::Prompt::Current().ShowModal(wizard);
        if (wizard.Cancel) Log(QStringLiteral("AFMain.SavePair: save cancelled"));
    }
    Log(QStringLiteral("AFMain.SavePair: OK"));
}
