/*
 * Puts the window into an anisotropy measurement filled with simulated data, then runs the
 * analysis as a user would, with the dialogs answered by a script. The measurement and the active
 * mode are initialised first. Plots 2 to 5 each get a simulated histogram under one polariser
 * orientation and are marked valid and ticked. The wizard's answers and one message-box reply are
 * queued before the click on plot 6, which raises them in that order.
 */
#include "AnisotropyScreenshot.h"
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FAniAniWizard.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "Mode.h"
#include "ScriptedPrompt.h"
#include "SimInstrument.h"
#include <QDialog>
#include <QSpinBox>

namespace AnisotropyScreenshot {

void ShowComputedAnisotropy(AFMain& w) {
    w.MeasurementInit();
    const std::shared_ptr<Mode> mode = MakeActiveMode(w, MGlobals::EMode::Anisotropy);
    mode->Init(QStringLiteral("Anisotropy"), 0);
    // Without a card the simulated curves have 1024 channels.
    const int channels = w.DAQCard ? w.DAQCard->DataSize() : 1024;
    // r0 0.3, rotation 2 ns, lifetime 4 ns, a detection 1.2 times as sensitive to horizontal light.
    struct Orientation { int plot; double excitation, emission; };
    for (const Orientation& o : {Orientation{2, 0, 90}, Orientation{3, 0, 0}, Orientation{4, 90, 90}, Orientation{5, 90, 0}}) {
        Sim::SimParameters p;
        p.Sample.InitialAnisotropy = 0.3;
        p.Counting.Channels = channels;
        p.Counting.DetectionFraction = 0.02;
        p.Polarisers = {true, true, o.excitation, o.emission, 1.2};
        // Each orientation uses its plot number as the seed, so the four decays have different
        // noise but come out the same on every run.
        p.Seed = static_cast<std::uint64_t>(o.plot);
        Sim::SimInstrument sample(p);
        std::vector<quint32> h(static_cast<size_t>(channels));
        sample.Advance(60e9, h);
        VbArray<float> curve(1, channels);
        // The curve is indexed from 1 and the histogram from 0, hence the shift by one.
        for (int i = 1; i <= channels; ++i) curve(i) = static_cast<float>(h[static_cast<size_t>(i - 1)]);
        const qint32 node = w.TreeModel->HandleByKey(QStringLiteral("Plot-%1").arg(o.plot));
        const auto item = w.TreeItemStore->ItemData(node);
        item->SetData(curve);
        item->SetDataValid(true);
        item->SetRealTime(60);
        w.TreeModel->SetImage(node, QStringLiteral("TICK"));
    }
    // The analysis from the pulse (5 ns of the 50 ns range) to 25 ns after it.
    const int first = channels / 10, last = channels / 10 + channels / 2;
    Ui::ScriptedPrompt prompt;
    prompt.QueueModal([first, last](QDialog& d) {
        auto& wizard = dynamic_cast<FAniAniWizard&>(d);
        wizard.cwLower->setValue(first);
        wizard.cwUpper->setValue(last);
        wizard.NextStep();
        wizard.cwLower->setValue(1);
        wizard.cwUpper->setValue(last);
        wizard.FinishWizard();
        return int(QDialog::Accepted);
    });
    // Both answers must be queued before the click below, because that click is what opens the
    // wizard and then the message box.
    prompt.QueueMsgBox(1);
    const qint32 h6 = w.TreeModel->HandleByKey(QStringLiteral("Plot-6"));
    w.TreeModel->SetSelected(h6);
    mode->ItemClick(h6, false);
}

}
