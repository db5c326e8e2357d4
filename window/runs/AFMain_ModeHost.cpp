/*
 * Adapts the main window to the ModeContext interface that modes use. Most calls are forwarded to
 * window members, and each optional part (tool bar model, status bars, tree, card) is checked for
 * absence first. One Context is made per window and kept in ModeContextObject. The present mode
 * object lives in CurrentModeObject together with the table generation it was made under, and
 * ActiveMode makes it again when that generation has moved on. A mode the table cannot build is
 * represented by a PendingMode made from its row.
 */
#include "AFMain_ModeHost.h"
#include "AFMain.h"
#include "AFMain_AcquireSupport.h"
#include "AFMain_DeviceWindows.h"
#include "AFMain_MicroScan.h"
#include "AFMain_PendingModes.h"
#include "AFMain_Tres.h"
#include "CDAQCard.h"
#include "ICardHost.h"
#include "FInProgress.h"
#include "RunWindowMark.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MDebug.h"
#include "Mode.h"
#include "ModeContext.h"
#include "ModeTable.h"
#include "MTVOverlay.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include <QCursor>
#include "WaitUntil.h"
#include "WindowInstruments.h"
#include <QCoreApplication>
#include <QTreeWidget>

namespace {

// Holds only the window reference and the progress window, which is made on demand. Each override
// reads the window's members at call time, so it sees whichever bars and tree the window has then.
class Context final : public ModeContext {
public:
    explicit Context(AFMain& w) : m_w(w) {}

    MeasurementTreeState& Tree() override { return m_w; }
    void SetMCSW(qint16 value) override { m_w.iMCSW = value; }
    void AddSAFEPair() override { m_w.AddSAFEPair(); }
    void ShowDecayItem(qint32 hItem, bool rightButton) override { ShowDefaultItemView(m_w, hItem, rightButton); }
    void SetItemOverlay(qint32 hItem, int overlay) override { MTVOverlay::SetOverlay(hItem, overlay); }
    void MeasurementInit() override { m_w.MeasurementInit(); }
    // The object is held before the reset and made present again after it, so the reset does not
    // leave the mode without its object.
    void MeasurementInitKeepingMode() override {
        std::shared_ptr<Mode> keep = ActiveMode(m_w);
        m_w.MeasurementInit();
        RestoreActiveMode(m_w, std::move(keep));
    }
    ScanState& Scans() override { return m_w; }
    IGraph* Graph() override { return m_w.cwgGraph; }
    void ClearActivePlot() override { m_w.ClearActivePlot(); }

    // If the named band is missing, the search falls back to the whole bar. If the band exists but
    // lacks the key, the result is nullptr with no fallback.
    Tool* FindTool(const QString& key, const QString& band) override {
        if (!m_w.abarMain) return nullptr;
        if (!band.isEmpty())
            if (Band* b = m_w.abarMain->FindBand(band)) return b->FindTool(key);
        return m_w.abarMain->FindTool(key);
    }
    void PopupBand(const QString& band) override {
        if (m_w.abarBinding) m_w.abarBinding->Popup(band, QCursor::pos());
    }
    void ShowBand(const QString& band, bool visible) override {
        if (m_w.abarMain)
            if (Band* b = m_w.abarMain->FindBand(band)) b->SetVisible(visible);
    }
    void RefreshTools() override {
        if (m_w.abarMain) m_w.abarMain->Refresh();
    }
    // A mode whose runs keep their own tool states (the turret scan) has none to set.
    void UpdateToolsStart() override {
        if (PresentRow(m_w).StartTools) m_w.UpdateToolsStart();
    }
    void UpdateToolsStop() override { m_w.UpdateToolsStop(); }
    void DisableMenuBar() override {
        if (m_w.abarMain) m_w.DisableMenuBar();
    }
    void EnableMenuBar() override {
        if (m_w.abarMain) m_w.EnableMenuBar();
    }
    void SetStatusText(const QString& text, bool raised, const QString& icon) override {
        // The icon name is turned into Latin-1 bytes whose buffer lives only until this call
        // returns.
        AcquireSupport::SetMainPanel(m_w, text, raised, icon.toLatin1().constData());
    }
    QString StatusText() override {
        // Reads the panel at index 1. No bar or no such panel gives an empty string.
        const StatusPanel* p = m_w.sbarMain ? m_w.sbarMain->Panel(1) : nullptr;
        return p ? p->Text() : QString();
    }
    void ShowStatusPanel(const QString& key, bool visible) override {
        if (m_w.sbarMain)
            if (StatusPanel* p = m_w.sbarMain->Panel(key)) p->SetVisible(visible);
    }
    void SetInfoPanel(const QString& key, const QString& text) override {
        AcquireSupport::SetInfoPanel(m_w, key.toLatin1().constData(), text);
    }
    void ShowInfoPanel(const QString& key, bool visible) override {
        if (m_w.sbarInfo)
            if (StatusPanel* p = m_w.sbarInfo->Panel(key)) p->SetVisible(visible);
    }
    void UpdateStatusBar(const QString& modeText) override { m_w.UpdateStatusBar(modeText); }
    void SetStatusPanel(const QString& key, const QString& text) override {
        if (m_w.sbarMain)
            if (StatusPanel* p = m_w.sbarMain->Panel(key)) p->SetText(text);
    }
    void SetStatusPanelPicture(const QString& key, const QString& picture, const QString& toolTip) override {
        if (!m_w.sbarMain) return;
        if (StatusPanel* p = m_w.sbarMain->Panel(key)) {
            p->SetIcon(m_w.IconPicture(picture));
            p->SetToolTip(toolTip);
        }
    }
    void UpdateInfoBar() override { m_w.UpdateInfoBar(); }

    void InitHardwareTree() override { m_w.InitHardwareTree(); }
    void UpdateHardwareTree() override { m_w.UpdateHardwareTree(); }
    void SetHardwareTreeEnabled(bool enabled) override { m_w.SetHardwareTreeEnabled(enabled); }
    void SetMeasurementTreeEnabled(bool enabled, const QString& whyDisabled) override {
        if (!m_w.tvMain) return;
        m_w.tvMain->setEnabled(enabled);
        m_w.tvMain->setToolTip(enabled ? QString() : whyDisabled);
    }
    void InitBiasAmp() override { m_w.InitBiasAmp(); }

    IInstrumentObjects& Instruments() override {
        // One static absent object answers when the window has no instruments, so callers always
        // get a reference.
        static AbsentInstrumentObjects none;
        return m_w.Instruments ? *m_w.Instruments : none;
    }

    CDAQCard* Card() override { return m_w.DAQCard; }
    bool CardReady() override { return m_w.CardReady(); }
    bool StartCardInto(const CTreeItem& item) override { return m_w.StartCardInto(item); }
    void RecordBiasedAmp(CTreeItem& item) override { m_w.RecordBiasedAmp(item); }
    void StartAcquireIcon() override { m_w.iAcqIconFrame = 1; }
    void HighlightGraph() override {
        if (m_w.cwgGraph) AcquireSupport::SetGraphColours(*m_w.cwgGraph, true);
    }
    bool StopDAQCard() override { return m_w.StopDAQCard(); }
    // Moving the guard into CardTimedRun keeps the run held beyond this call. When the card is not
    // running, the guard is not moved.
    void HoldUntilComplete(RunGuard&& run) override {
        // A card that has already stopped has had its completion.
        if (m_w.DAQCard && m_w.DAQCard->IsRunning()) m_w.CardTimedRun.emplace(std::move(run));
    }
    bool CardRunning() override { return m_w.DAQCard && m_w.DAQCard->IsRunning(); }
    TimeCalibration PresentTimeCalibration() override { return AcquireSupport::PresentTimeCalibration(m_w); }
    void SetAcquireBlind(bool blind) override { m_w.fAcquireBlind = blind; }
    void SetTDCNewMeasurementMode() override { m_w.SetTDCNewMeasurementMode(); }
    void SetRateForTimerange() override { DeviceWindows::SetRateForTimerange(m_w); }

    float FwHm(const VbArray<float>& data) override { return m_w.FwHm(data); }

    void SavePair() override { m_w.SavePair(); }
    // A run's poll loop hands the program back to its events here: what the run's step set so
    // far is written first (MGlobals::SettingsSteps), one write a pass at most.
    void Yield() override {
        MGlobals::EndSettingsStep();
        WaitUntil::Pause();
    }
    void YieldAtMost(int maxMs) override {
        MGlobals::EndSettingsStep();
        // The pause is the smaller of maxMs and WaitUntil::PollIntervalMs, so a larger maxMs never
        // lengthens it.
        WaitUntil::Pause(std::min(maxMs, WaitUntil::PollIntervalMs));
    }
    AnisotropyState& AniState() override { return m_w; }
    double GetMax(double maximum) override { return m_w.GetMax(maximum); }
    void ZoomToXRange(qint32 xMin, qint32 xMax) override { m_w.ZoomToXRange(xMin, xMax); }
    RateMeterState& Rates() override { return m_w; }
    // The window's one TRES document (window/runs/AFMain_Tres.h), handed out as it is.
    TresDocument& Tres() override { return WindowTres(m_w); }
    void ZoomFull(qint32 elementCount) override { m_w.ZoomFull(elementCount); }
    MicroScanDocument& MicroScan() override { return WindowMicroScan(m_w); }
    void SetToolBarEnabled(bool enabled) override { SetWindowToolBarEnabled(m_w, enabled); }
    void AddAllPlots() override { m_w.AddAllPlots(); }

    QWidget* DialogOwner() override { return &m_w; }
    bool InForeground() override { return MGlobals::IsFormActive(&m_w, m_progress.get()); }
    void ShowProgress(const QString& text) override {
        // Made once and marked as a run window, then reused. CloseProgress destroys it, so the
        // next call makes a fresh one.
        if (!m_progress) {
            m_progress = std::make_unique<FInProgress>(&m_w);
            RunWindowMark::Mark(*m_progress);
        }
        m_progress->SetLabel(text);
        m_progress->show();
        // repaint paints at once instead of waiting for the event loop, so the new label shows
        // even before the run yields.
        m_progress->repaint();
    }
    void CloseProgress() override {
        if (!m_progress) return;
        m_progress->hide();
        m_progress.reset();
    }
    McsState& Mcs() override { return m_w; }
    void SetStatusPanel(const QString& key, const QString& text, const QString& icon, bool raised, bool visible,
                        const QString& toolTip) override {
        StatusPanel* p = m_w.sbarMain ? m_w.sbarMain->Panel(key) : nullptr;
        if (!p) return;
        p->SetText(text);
        // Icon and tooltip are changed only when given, so an empty string keeps the panel's
        // previous ones. Text, bevel and visibility are always set.
        if (!icon.isEmpty()) p->SetIcon(m_w.IconPicture(icon));
        p->SetBevel(raised ? StatusPanel::Bevel::Raised : StatusPanel::Bevel::Inset);
        p->SetVisible(visible);
        if (!toolTip.isEmpty()) p->SetToolTip(toolTip);
    }
    bool RateMetersRunning() override { return m_w.fRatemetersOn; }
    void StopRateMeters() override { m_w.StopBGRate(); }
    void StartRateMeters(const QString& channels) override {
        // A local copy is handed to StartBGRate, so nothing it does to its argument reaches the
        // caller's string.
        QString c = channels;
        m_w.StartBGRate(c);
    }
    void SetRatemeterChannels(const QString& channels) override { m_w.SetRatemeterChannels(channels); }
    void SetRatePanel(const QString& key, const QString& text, bool visible) override {
        StatusPanel* p = m_w.sbarRate ? m_w.sbarRate->Panel(key) : nullptr;
        if (!p) return;
        // An empty text keeps the panel's text; visibility is always applied.
        if (!text.isEmpty()) p->SetText(text);
        p->SetVisible(visible);
    }
    void ShowRateBar(bool visible) override {
        if (!m_w.sbarRate) return;
        m_w.sbarRate->setVisible(visible);
        // Resize follows, so the window's layout takes the shown or hidden bar into account.
        m_w.Resize();
    }
    MicroscopeState& Microscope() override { return m_w; }

private:
    AFMain& m_w;
    std::unique_ptr<FInProgress> m_progress;
};

// A mode the table builds comes first. A number the table knows but cannot build gets a
// PendingMode with its own row, and an unknown number gets mode 0's row. Example: if Find(42) is
// null, the PendingMode carries row 0. The result is never null.
std::shared_ptr<Mode> MakeModeObject(AFMain& w, qint16 number) {
    ModeContext& context = WindowModeContext(w);
    if (std::unique_ptr<Mode> built = ModeTable::Make(number, context)) return std::shared_ptr<Mode>(std::move(built));
    const ModeRow* row = ModeTable::Find(number);
    if (!row) row = ModeTable::Find(0);
    return std::make_shared<PendingMode>(w, context, *row);
}

} // namespace

const ModeRow& PresentRow(const AFMain& w) {
    return w.CurrentModeObject ? w.CurrentModeObject->Row() : ModeTable::RowOf(0);
}

CardModeFacts PresentCardFacts(const AFMain& w) {
    const ModeRow& row = PresentRow(w);
    CardModeFacts facts;
    facts.PresetsKeptForLifetime = row.CardPresetsAreLifetimes;
    // Each of the three row settings maps one to one onto the card's enum.
    switch (row.Mca3Range) {
    case ModeRow::Mca3RangeSetting::Card: facts.RangeSetting = CardModeFacts::Mca3Range::Card; break;
    case ModeRow::Mca3RangeSetting::Mca3Mcs: facts.RangeSetting = CardModeFacts::Mca3Range::Mca3Mcs; break;
    case ModeRow::Mca3RangeSetting::FastMcs: facts.RangeSetting = CardModeFacts::Mca3Range::FastMcs; break;
    }
    facts.CurveFromAnyIndex = row.CurveFromAnyIndex;
    facts.PresetReachedStartExpected = row.PresetReachedStartExpected;
    facts.Name = row.DisplayName();
    return facts;
}

ModeContext& WindowModeContext(AFMain& w) {
    // Made on the first call and kept, so every mode is handed the same Context.
    if (!w.ModeContextObject) w.ModeContextObject = std::make_shared<Context>(w);
    return *w.ModeContextObject;
}

std::shared_ptr<Mode> ActiveMode(AFMain& w) {
    // Made again when there is no object or when the table's generation differs from the one
    // recorded. It uses the present row's number, which is mode 0's when there is no object.
    if (!w.CurrentModeObject || w.ModeObjectGeneration != ModeTable::Generation()) MakeActiveMode(w, PresentRow(w).Number);
    return w.CurrentModeObject;
}

std::shared_ptr<Mode> MakeActiveMode(AFMain& w, qint16 mode) {
    w.CurrentModeObject = MakeModeObject(w, mode);
    // Recording the generation here is what stops ActiveMode from making the object again on its
    // next call.
    w.ModeObjectGeneration = ModeTable::Generation();
    return w.CurrentModeObject;
}

// ModeObjectGeneration is left as it is, so a kept object from an older generation is made afresh
// at the next ActiveMode.
void RestoreActiveMode(AFMain& w, std::shared_ptr<Mode> object) { w.CurrentModeObject = std::move(object); }

void ClearActiveMode(AFMain& w) { w.CurrentModeObject.reset(); }

void RebuildMeasurement(AFMain& w) {
    // The object is fetched, and made if needed, before the reset, then restored after it. Its
    // Init runs with the row's first caption (an empty string when the row has none) and with its
    // own number as the outgoing mode.
    std::shared_ptr<Mode> keep = ActiveMode(w);
    w.MeasurementInit();
    RestoreActiveMode(w, keep);
    const ModeRow& row = keep->Row();
    keep->Init(row.Captions().value(0), row.Number);
}
