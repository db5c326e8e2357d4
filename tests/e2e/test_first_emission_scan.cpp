// A newcomer's first steady-state scan in every shipped configuration that offers one: the
// parameters accepted as they open record the sample's emission band, and the excitation
// monochromator is left where the sample absorbs, so the decays measured after the scan still
// count. The hardware tree shows where the scan left each monochromator.
#include "EndToEnd.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FSSParams.h"
#include "HardwareTreeModel.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "MGlobals.h"
#include "MeasurementCaptions.h"
#include <gtest/gtest.h>

namespace {

// The shipped configurations whose chooser offers Steady State with monochromators the program
// moves (test_every_mode.cpp lists what each chooser offers).
const char* const kFirstSpectrumConfigurations[] = {
    "SimulatedInstrument.reg", "SimulatedAnisotropy.reg",   "SimulatedGatedSteadyState.reg", "SimulatedMicroscopeFLIM.reg",
    "SimulatedMotorBox.reg",   "SimulatedSampleTurret.reg", "SimulatedTRES.reg",
};

// The simulated sample's bands (each configuration's Simulation section): it absorbs at 350 nm
// and emits at 447 nm, or up to 60 nm further to the red where it relaxes (SimulatedTRES.reg).
constexpr double kFirstSpectrumAbsorptionNm = 350;
constexpr double kFirstSpectrumEmissionNm = 447;
constexpr double kFirstSpectrumRelaxedNm = 507;

class FirstSpectrum : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(FirstSpectrum, OpensOnTheEmissionBandAndLeavesTheExcitationOnTheSample) {
    Launch(QString::fromLatin1(GetParam()));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(offered.contains(MeasurementCaptions::SteadyState)) << offered.join(QStringLiteral(", ")).toStdString();
    ChooseMode(MeasurementCaptions::SteadyState);
    if (HasFatalFailure()) return;
    IDevices* devices = window->Instruments ? window->Instruments->Devices() : nullptr;
    ASSERT_NE(devices, nullptr);
    const double excitation = devices->Pos(1);
    EXPECT_NEAR(excitation, kFirstSpectrumAbsorptionNm, 30) << "the excitation monochromator at start-up";

    int scanned = -1;
    prompt.QueueModal([&scanned](QDialog& d) {
        auto& params = DialogAs<FSSParams>(d);
        scanned = params.Selected();
        return params.Apply() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    window->DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(RunUntil([] { return !MGlobals::fSystemBusy; }, 600000)) << "the scan never ended";
    EXPECT_EQ(scanned, 1) << "the monochromator the parameters open on (1: emission)";

    const auto item = window->TreeItemStore->ItemData(Node(QStringLiteral("Plot-1")));
    ASSERT_TRUE(item && item->DataValid());
    const VbTable<qint32> ss = item->SSData();
    const qint32 first = ss.LBound(2), last = ss.UBound(2);
    qint32 peak = first;
    for (qint32 i = first; i <= last; ++i)
        if (ss(1, i) > ss(1, peak)) peak = i;
    // The whole band: its peak inside the scan, both ends well below it.
    EXPECT_GE(ss(0, peak), kFirstSpectrumEmissionNm - 10) << "the spectrum peaks at " << ss(0, peak) << " nm";
    EXPECT_LE(ss(0, peak), kFirstSpectrumRelaxedNm + 10) << "the spectrum peaks at " << ss(0, peak) << " nm";
    EXPECT_LT(ss(1, first), ss(1, peak) / 2) << "the band's blue side";
    EXPECT_LT(ss(1, last), ss(1, peak) / 2) << "the band's red side";

    // The excitation stays where the sample absorbs; the emission stands at the scan's end.
    EXPECT_EQ(devices->Pos(1), excitation);
    EXPECT_EQ(devices->Pos(2), ss(0, last));
    for (const auto& [key, df] : {std::pair{"EXMONO", 1}, std::pair{"EM1MONO", 2}}) {
        const HardwareNode* node = window->HardwareTree().Find(QString::fromLatin1(key));
        ASSERT_NE(node, nullptr) << key;
        EXPECT_TRUE(node->Text.endsWith(QStringLiteral(": ") + QString::number(devices->Pos(df)) + QStringLiteral("nm")))
            << node->Text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedConfigurations, FirstSpectrum, ::testing::ValuesIn(kFirstSpectrumConfigurations),
                         [](const auto& info) { return QString::fromLatin1(info.param).remove(QStringLiteral(".reg")).toStdString(); });

} // namespace
