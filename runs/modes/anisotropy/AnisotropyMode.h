#pragma once
// The Anisotropy measurement: a fixed tree of a prompt, the decays with vertical excitation
// (VH crossed, VV parallel), the G-factor decays with horizontal excitation (HH, HV) and the
// computed anisotropy curve r(t). Acquisitions start from item clicks: the prompt at once after
// its wizard, the decay and G-factor cycles from one-shot timers after theirs (so the click has
// returned before a cycle's waits begin). The decay cycles alternate VH and VV runs of a fixed
// dwell, each adding to its curve, until their peaks differ by the target; the G-factor cycles
// run HH and HV a chosen number of times. Abort ends a cycle at once, Finish at the end of the
// present cycle. A click on "Anisotropy" runs the analysis wizard and the computation (Mani)
// and shows r(t); Save writes the whole measurement as one anisotropy data set.
//
// The wizard values, the analysis inputs and results, the backgrounds kept between
// computations and the saved graph view are this mode's own; the run flags are the window's
// AnisotropyState, which its Abort, Finish, Erase and tool states share.
#include "AniWizardValues.h"
#include "CardDrivenMode.h"
#include "LeftClick.h"
#include "Mani.h"
#include <QTimer>
#include <memory>

class CTreeItem;

class AnisotropyMode : public CardDrivenMode {
public:
    AnisotropyMode(ModeWindow& context, const ModeRow& row);
    ~AnisotropyMode() override;

    void Init(const QString& caption, qint16 outgoing) override;
    StopEnd Stop() override;
    void Abort() override;
    void Finish() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    bool ClickOpensWindow(qint32 hItem) override;
    void CurveImported(qint32 hItem) override;
    void PollTick() override;
    void AcquireComplete(bool& cancelErase) override;
    void PresetReached(qint32 reason) override;
    void Save() override;

    // Builds the tree, the tools and the hardware tree and moves the spectrometer's polarisers
    // into the beam; with modalCall (a rebuild of the present measurement) without the
    // progress window.
    void InitAni(bool modalCall);
    // The item view of the measurement tree.
    void HandleAnisotropyClick(qint32 hItem, bool bRight);
    // What a left click on the item does: the click runs it, the tree's keys ask whether it
    // opens a window.
    LeftClick LeftClickOn(qint32 hItem);
    // The cycles.
    void AniDecayMeasurement();
    void AniGF();
    // The one-shot timers' ticks (10 ms after the wizard closed).
    void tmrAniDecay_Timer();
    void tmrAniGFactor_Timer();
    bool DecayTimerPending() const { return m_tmrAniDecay.isActive(); }
    bool GFactorTimerPending() const { return m_tmrAniGFactor.isActive(); }

    AniWizardValues& WizardValues() { return m_values; }
    const Mani::Inputs& AnalysisInputs() const { return m_inputs; }
    const Mani::Results& AnalysisResults() const { return m_results; }
    bool AnalysisValid() const { return m_analysisValid; }
    // The wait of one acquisition ends after the run time plus this margin at the latest.
    static constexpr qint64 AcquisitionMarginMs = 60000;
    // The Y caption while the graph shows the anisotropy curve (a ratio, not counts).
    static QString AnisotropyCaption() { return QStringLiteral("Anisotropy r(t)"); }

private:
    qint32 Handle(const QString& key) const;
    std::shared_ptr<CTreeItem> Item(const QString& key) const;
    bool Valid(const QString& key) const;
    // Both curves of a pair (the decays' plots 2 and 3, the G-factor's 4 and 5) hold counts.
    bool PairMeasured(int first, int second) const;
    // Before the cycles of a half-measured pair: the curve that holds counts starts afresh, so
    // that both curves of the pair count over the same cycles (their ratio is the result).
    void PairAfresh(int first, int second);
    void NotApplicablePanels();
    void PromptStart(qint32 hItem);
    void DecayWizardPath();
    void GFactorWizardPath();
    void ItemView(qint32 hItem);
    void AnisotropyView(qint32 hItem);
    bool Compute(qint32 hItem);
    void MoveOptics(int step);
    // One acquisition of a cycle: the emission polariser to the angle, the item shown and
    // its run started, then the wait. False when the wait ended by Abort (or its time-out).
    enum class StepEnd { Done, NotStarted, Aborted };
    StepEnd AcquisitionStep(const QString& key, float angle, const QString& logText, bool em2ThroughDevices, qint32 rtSeconds);
    void CloseCycles(const QString& folderKey, const QString& folderText, const QString& panel);
    // The cycles' end by Abort: the folder takes `folderText` only when its pair (`first`,
    // `second`) was measured whole; a half-measured pair keeps the caption that asks for it.
    void AbortCycles(const QString& who, const QString& folderKey, const QString& folderText, const QString& panel, int first,
                     int second);
    void SetSelected(qint32 h);

    AniWizardValues m_values;
    Mani::Inputs m_inputs;
    Mani::Backgrounds m_backgrounds;
    Mani::Results m_results;
    bool m_analysisValid = false;
    bool m_initialised = false;
    bool fAniTreeBuilding = false;
    // The graph view the anisotropy view took over: X range, the Y axis's log scale and ticks.
    bool m_viewHeld = false;
    double m_savedXMin = 0, m_savedXMax = 0;
    bool m_savedYLog = false;
    bool m_savedYWhole = true;   // whole-number ticks (counts); r(t) needs fractions
    QString m_savedYCaption;     // the decays' caption, given back when a decay is shown again
    QString m_lastSaveName;
    QTimer m_tmrAniDecay, m_tmrAniGFactor;
};
