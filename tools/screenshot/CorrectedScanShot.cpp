/*
 * Prepares and drives a steady-state correction for the screenshot tool. SpectrometerAndScanConfig
 * runs before the window loads: it writes a registry-style file of spectrometer positions and
 * saves the scan settings. After the scan has ended, CorrectRecordedSpectrum takes the last
 * recorded spectrum and writes a factor curve over its range. It then scripts the corrections
 * window through a queued modal and answers up to eight message boxes with OK. Finally it prints
 * the boxes, each point's raw and processed value and the graph's Y range to stderr. Both
 * temporary folders are function statics, so their files last until the program exits.
 */
#include "CorrectedScanShot.h"
#include "AFMain.h"
#include "AFMain_TreeAccess.h"
#include "CTreeItem.h"
#include "FDisplayChannel.h"
#include "IGraph.h"
#include "MGlobalsSettings.h"
#include "VersionInfo.h"
#include "MTextExport.h"
#include "MeasurementTree.h"
#include "ScriptedPrompt.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QEventLoop>
#include <algorithm>
#include <memory>

namespace CorrectedScanShot {

namespace {

// The recorded steady-state item (the last one with a spectrum).
std::shared_ptr<CTreeItem> CorrectedShotRecordedSpectrum(AFMain& w) {
    // Later matches overwrite earlier ones, so the result is the last valid item with a
    // dimensioned spectrum in AllHandles order. It is null when there is no tree or no such item.
    std::shared_ptr<CTreeItem> found;
    if (!w.TreeModel) return found;
    for (qint32 h : w.TreeModel->AllHandles())
        if (auto item = StoredItem(w, h); item && item->DataValid() && item->SSData().IsDimensioned()) found = item;
    return found;
}

// A factor curve from 1 at the scan's start to 3 one step past its stop (a factor applies below
// the table's last wavelength only), exported as the program exports a spectrum.
bool CorrectedShotWriteFile(const CTreeItem& recorded, const QString& path) {
    const qint16 start = recorded.SSStartWL();
    // Worked example for a scan of 300 to 420: inc = 120/4 = 30 and stop = 300 + 150 = 450, giving
    // columns 300, 330, 360, 390, 420, 450 with factors 1, 1, 2, 2, 3, 3. The max with 1 keeps the
    // step positive for a span under 4 nm.
    const qint16 inc = std::max<qint16>(1, static_cast<qint16>((recorded.SSStopWL() - start) / 4));
    const qint16 stop = static_cast<qint16>(start + 5 * inc);
    CTreeItem curve;
    curve.SetItemName(QStringLiteral("Correction curve"));
    curve.SetSSStartWL(start);
    curve.SetSSStopWL(stop);
    curve.SetSSIncWL(inc);
    curve.SetSSDwell(1.0f);
    // Used here with row 0 for the wavelengths and row 1 for the factors, over columns 1 to 6.
    VbTable<qint32> s(0, 1, 1, 6);
    for (qint32 c = 1; c <= 6; ++c) {
        s(0, c) = start + (c - 1) * inc;
        s(1, c) = c <= 2 ? 1 : c <= 4 ? 2 : 3;
    }
    curve.SetSSData(s);
    QFile out(path);
    // Short-circuit: nothing is written when open fails, and a write returning -1 also gives
    // false.
    return out.open(QIODevice::WriteOnly) &&
           out.write(MTextExport::FileBytes(MTextExport::SpectrumTextLines(curve, ScanTextFormat::SteadyState))) >= 0;
}

// Runs a nested event loop for ms milliseconds so that timers and repaints get processed.
void CorrectedShotSettle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

QString SpectrometerAndScanConfig() {
    // Static, so the returned path stays valid after this call returns, while the configuration
    // load reads it.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Spectrometer.reg"));
    const QString kv = QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\");
    QStringList lines{QStringLiteral("REGEDIT4"), QString(), kv + QStringLiteral("Settings\\Quorvane]"), QStringLiteral("\"Present\"=\"True\""),
                      QString(), kv + QStringLiteral("Settings\\Quorvane\\Configs]")};
    // Three configuration entries, numbered 1 to 3, each with a device position and a slit
    // position.
    for (int k = 1; k <= 3; ++k)
        lines << QStringLiteral("\"QVDevicePos%1\"=\"%2\"").arg(k).arg(k == 1 ? 350 : k == 2 ? 450 : 900)
              << QStringLiteral("\"QVSlitPos%1\"=\"2\"").arg(k);
    lines << QString();
    QFile out(path);
    // On failure an empty path is returned; LoadConfigured skips an empty extra configuration, and
    // the scan settings below are not saved.
    if (!out.open(QIODevice::WriteOnly) || out.write(MTextExport::FileBytes(lines)) < 0) return QString();
    out.close();
    // Saved as strings under Settings\SS\0: start 300, stop 420, step 10, dwell 0.2.
    for (const auto& [key, value] : {std::pair{"Start", "300"}, {"Stop", "420"}, {"Inc", "10"}, {"Dwell", "0.2"}})
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\SS\\0"), QString::fromLatin1(key), QString::fromLatin1(value));
    return path;
}

void CorrectRecordedSpectrum(AFMain& w, const QString& duringPng) {
    QTextStream err(stderr);
    // Static for the same reason as the configuration folder: the correction file must outlive
    // this call while the window reads it.
    static QTemporaryDir folder;
    const std::shared_ptr<CTreeItem> recorded = CorrectedShotRecordedSpectrum(w);
    if (!recorded) {
        err << "main.ss.corrected: the scan recorded no spectrum\n";
        return;
    }
    const QString file = folder.filePath(QStringLiteral("S correction.txt"));
    if (!CorrectedShotWriteFile(*recorded, file)) {
        err << "main.ss.corrected: could not write " << file << "\n";
        return;
    }
    err << "main.ss.corrected: scan " << recorded->SSStartWL() << " to " << recorded->SSStopWL() << " nm by "
        << recorded->SSIncWL() << " nm, dwell " << recorded->SSDwell() << " s\n";
    Ui::ScriptedPrompt prompt;
    // The lambda runs when the program shows its modal. The reference dynamic_cast throws
    // std::bad_cast if that dialog is of another kind. The order of steps follows the window's
    // pages: the file is typed and applied and the dark offset measured before Next, then Sc is
    // chosen and added. The dialog's own result is handed back as the modal's answer.
    prompt.QueueModal([&](QDialog& d) {
        auto& window = dynamic_cast<FDisplayChannel&>(d);
        window.resize(window.sizeHint());
        window.FileBox(FDisplayChannel::Correction::S)->setText(file);
        window.ApplyCheck(FDisplayChannel::Correction::S)->click();
        window.ApplyDarkS()->click();
        window.Button(QStringLiteral("DOmeasure"))->click();
        err << "main.ss.corrected: dark offset S " << window.DarkS()->value() << " counts/s, R "
            << window.DarkR()->value() << "\n";
        window.NextClicked();
        window.ChannelCombo()->setCurrentText(QStringLiteral("Sc"));
        window.AddChannelClicked();
        if (!duringPng.isEmpty()) {
            // Shown for a moment, so its preview draws the curve as a user sees it.
            window.show();
            CorrectedShotSettle(400);
            window.grab().save(duringPng, "PNG");
        }
        window.OKClicked();
        return window.result();
    });
    // Any box on the way is answered OK and reported below.
    for (int i = 0; i < 8; ++i) prompt.QueueMsgBox(Ui::OK);
    // A prompt nobody queued is caught here, so the report below still prints.
    try {
        w.DisplayChan();
    } catch (const Ui::ScriptedPromptError& e) {
        err << "main.ss.corrected: the program asked what nobody expected: " << e.what() << "\n";
    }
    for (const QString& text : prompt.MsgBoxTexts()) err << "main.ss.corrected: box \"" << text << "\"\n";
    const VbTable<qint32> s = recorded->SSData();
    const VbTable<float> more = recorded->MoreData();
    // The processed value is printed only where MoreData is dimensioned and has column c;
    // otherwise -1 stands in its place.
    for (qint32 c = 1; c <= s.UBound(2); ++c)
        err << "main.ss.corrected: " << s(0, c) << " nm: S " << s(1, c) << " -> " << (more.IsDimensioned() && c <= more.UBound(2) ? more(1, c) : -1.0f) << "\n";
    // The graph draws on its own timer: its picture is brought up to date before the tool's look.
    CorrectedShotSettle(400);
    if (w.cwgGraph) err << "main.ss.corrected: Y axis " << w.cwgGraph->YAxis().Minimum() << " to " << w.cwgGraph->YAxis().Maximum() << "\n";
}

}
