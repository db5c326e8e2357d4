// The Copy command: the current item's data as text on the clipboard.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"
#include "TresDataSet.h"
#include "AFMain_Tres.h"
#include "AFMain_ExportSupport.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "MTextExport.h"
#include "MeasurementTree.h"
#include "Prompt.h"
#include <QClipboard>
#include <QGuiApplication>

using MDebug::Log;

namespace {

// Clears the clipboard before setting the text, and returns quietly when the application has no
// clipboard, so a copy then does nothing and shows no message.
void ClipboardPut(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->clear();
    clipboard->setText(text);
}

// The TRES prompt and decays side by side, read from the open TRES file.
bool ClipboardTresText(AFMain& w, QString& text) {
    // Returns false only when no TRES file is open or there is no tree model; with a file open it
    // returns true even when no prompt or decay item holds valid data.
    TresDataSet& file = TresFileOf(w);
    if (!file.IsOpen() || !w.TreeModel) return false;
    VbArray<float> prompt;
    bool promptValid = false;
    std::vector<MTextExport::TresColumn> decays;
    for (qint32 h : w.TreeModel->AllHandles()) {
        const auto item = ItemOf(w, h);
        if (!item || !item->DataValid()) continue;
        const QString key = w.TreeModel->Key(h);
        // Only the first valid Prompt item is read because promptValid then stays true; decays are
        // picked by their key's "DECAY" prefix, not by item type, and are captioned with their
        // tree text.
        if (item->ItemType() == TreeItemType::Prompt && !promptValid) {
            prompt = file.TRES_ReadData(item->PlotIndex(), true);
            promptValid = true;
        } else if (key.startsWith(QLatin1String("DECAY"))) {
            decays.push_back({w.TreeModel->Text(h), file.TRES_ReadData(item->PlotIndex(), false)});
        }
    }
    // Without a DAQ card the channel count comes from ExportSupport::CardDataSize instead.
    const qint32 adc = w.DAQCard ? w.DAQCard->ADCSize() : ExportSupport::CardDataSize(w);
    text = MTextExport::ClipboardTres(prompt, promptValid, decays, adc);
    return true;
}

} // namespace

// The mode row's flags are tested in a fixed order: curve copy, a spectrum with valid data, the
// TRES file, a spectrum without valid data, and otherwise a "not available" message.
void AFMain::CopyToClipboard() {
    Log(QStringLiteral("AFMain.CopyToClipboard: ..."));
    const ModeRow& row = PresentRow(*this);
    const std::shared_ptr<CTreeItem> item = ItemOf(*this, hCurrentItem);
    QString text;
    if (row.CopiesCurve) {
        if (!item || !item->DataValid()) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("No data in selected item."), Ui::Information,
                                         QStringLiteral("Copy To Clipboard"));
            return;
        }
        const VbArray<float> data = item->Data();
        qint32 first = data.LBound(), last = data.UBound();
        // Example: a curve of channels 1..4096 with an anisotropy range of 100..5000 copies
        // channels 100..4096.
        if (row.ComputedPlot != 0 && TreeModel && TreeModel->Text(hCurrentItem) == QLatin1String("Anisotropy")) {
            // The computed anisotropy's plotting range, kept inside the curve.
            first = std::max<qint32>(first, item->AniXMin());
            last = std::min<qint32>(last, item->AniXMax());
        }
        text = MTextExport::ClipboardCurve(data, first, last);
    } else if (row.TextFormat && item && item->DataValid()) {
        text = MTextExport::ClipboardSpectrum(*item, *row.TextFormat);
    } else if (row.KeepsTresFile) {
        if (!ClipboardTresText(*this, text)) {
            // No TRES file is open (none measured or loaded yet).
            Ui::Prompt::Current().MsgBox(QStringLiteral("No data in selected item."), Ui::Information,
                                         QStringLiteral("Copy To Clipboard"));
            return;
        }
    } else if (row.TextFormat) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("No data in selected item."), Ui::Information,
                                     QStringLiteral("Copy To Clipboard"));
        return;
    } else {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Copy to clipboard is not available for the selected item type."));
        return;
    }
    // Reached only after one of the branches has built the text; every refusal has already
    // returned with its message.
    ClipboardPut(text);
    Log(QStringLiteral("AFMain.CopyToClipboard: OK"));
}
