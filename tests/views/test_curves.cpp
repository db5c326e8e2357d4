// Curve operations of the main window: the width at half maximum, the reversal of every curve,
// the peak normalisation of (gated) steady-state spectra and the processed steady-state display.
#include "AFMain_Tres.h"
#include "TresDataSet.h"
#include "RecordingMode.h"
#include "TreeViewsFixture.h"
#include "FakeInstrumentObjects.h"
#include "CounterBoard.h"
#include "MGlobalsRoutines.h"
#include "VbTable.h"
#include "FDisplayChannel.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <cmath>
#include <map>

namespace {

using MGlobals::EMode;

VbArray<float> Curve(std::initializer_list<float> v, qint32 lower = 1) { return VbArray<float>::FromVector(std::vector<float>(v), lower); }

// A steady-state spectrum: wavelengths from 300 nm in steps of 10, the given counts.
VbTable<qint32> Spectrum(std::initializer_list<qint32> counts)
{
    VbTable<qint32> s(0, 1, 1, static_cast<qint32>(counts.size()));
    qint32 c = 1;
    for (qint32 v : counts) {
        s(0, c) = 300 + 10 * (c - 1);
        s(1, c) = v;
        ++c;
    }
    return s;
}

class CurvesTest : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        instruments.Answer = {};   // nothing until a test puts the optics in
        w.Instruments = &instruments;
    }
    void TearDown() override {
        w.Instruments = nullptr;
        TreeFixture::TearDown();
    }

    // A spectrum item "Plot-n" with data.
    qint32 AddSpectrum(qint32 n, const VbTable<qint32>& s, bool gss = false) {
        const qint32 h = AddCurve(n);
        auto item = Item(h);
        if (gss) item->SetGSSData(s); else item->SetSSData(s);
        item->SetDataValid(true);
        return h;
    }
    static float RowMax(const VbTable<float>& t) {
        float m = 0;
        for (qint32 c = t.LBound(2); c <= t.UBound(2); ++c) m = std::max(m, t(1, c));
        return m;
    }
    const Ui::ScriptedPrompt::Ask& OnlyAsk() {
        EXPECT_EQ(prompt.Asks().size(), 1u);
        return prompt.LastAsk();
    }

    // The instrument objects with or without the spectrometer optics (only whether they exist
    // is read here).
    FakeInstrumentObjects instruments;
};

// ---------------------------------------------------------------- FwHm

TEST_F(CurvesTest, FwHmTable)
{
    std::vector<double> gauss;
    for (int i = 1; i <= 200; ++i) gauss.push_back(1000.0 * std::exp(-0.5 * std::pow((i - 100) / 10.0, 2)));
    VbArray<float> g(1, 200);
    for (int i = 1; i <= 200; ++i) g(i) = static_cast<float>(gauss[static_cast<size_t>(i - 1)]);

    struct Case { const char* name; VbArray<float> data; float width; float tolerance; };
    const Case cases[] = {
        {"triangle crossing on channels", Curve({0, 10, 20, 10, 0}), 2.0f, 0.0f},
        {"crossings between channels", Curve({0, 4, 20, 12, 2}), 4.2f - 2.375f, 1e-5f},
        {"lower bound 0", Curve({0, 4, 20, 12, 2}, 0), 4.2f - 2.375f, 1e-5f},
        {"first of equal peaks", Curve({0, 10, 20, 20, 10, 0}), 3.0f, 1e-6f},
        {"gaussian sigma 10", g, 23.548f, 0.05f},
        {"peak at the first channel", Curve({20, 10, 5, 0}), 0.0f, 0.0f},
        {"never falls on the left", Curve({15, 20, 5, 0}), 0.0f, 0.0f},
        {"never falls on the right", Curve({0, 5, 20, 15, 12}), 0.0f, 0.0f},
        {"all zero", VbArray<float>(1, 10), 0.0f, 0.0f},
        {"negative only", Curve({-5, -1, -3}), 0.0f, 0.0f},
        {"not dimensioned", VbArray<float>(), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(w.FwHm(c.data), c.width, c.tolerance);
    }
}

TEST_F(CurvesTest, FwHmVariantForms)
{
    const qint32 h = AddCurve(1);
    Item(h)->SetData(Curve({0, 10, 20, 10, 0}));
    Item(h)->SetDataValid(true);
    w.hCurrentItem = h;
    EXPECT_FLOAT_EQ(w.FwHm(), 2.0f);                                                 // the current item
    EXPECT_NEAR(w.FwHm(QVariant::fromValue(Curve({0, 2, 8, 8, 2, 0}))), 7.0f / 3.0f, 1e-5);  // an array
    EXPECT_EQ(w.FwHm(QVariant(42)), 0.0f);                                           // anything else
    w.hCurrentItem = 0;
    EXPECT_EQ(w.FwHm(), 0.0f);
}

TEST_F(CurvesTest, FwHmFailuresAreLogged)
{
    EXPECT_EQ(w.FwHm(Curve({15, 20, 5, 0})), 0.0f);
    EXPECT_EQ(w.FwHm(Curve({0, 0, 0}, 0)), 0.0f);
    EXPECT_EQ(w.FwHm(QVariant(QStringLiteral("x"))), 0.0f);
    QFile log(home.Path() + QStringLiteral("/Kestrova.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains(" :Information - AFMain.FwHm: Error: 9, Subscript out of range")) << text.toStdString();
    EXPECT_TRUE(text.contains(" :Information - AFMain.FwHm: rPeak = 0, arData is (0 to 2)"));
    EXPECT_TRUE(text.contains(" :Warning - AFMain.FwHm: passed the wrong VarType in avData, VarType = "));
}

// ---------------------------------------------------------------- ReverseData

TEST_F(CurvesTest, ReverseWithoutItemsOnlyTellsSo)
{
    prompt.QueueMsgBox(Ui::OK);
    graph.ClearCalls();
    w.ReverseData();
    const auto& ask = OnlyAsk();
    EXPECT_EQ(ask.Text, QStringLiteral("There are no items to reverse!"));
    EXPECT_EQ(ask.Title, QStringLiteral("Reverse Data"));
    EXPECT_EQ(ask.Style, Ui::Information);
    EXPECT_FALSE(graph.Calls().contains(QStringLiteral("SetVisible(False)")));
}

TEST_F(CurvesTest, ReverseTwiceRestoresEveryCurve)
{
    const qint32 a = AddCurve(1, true, true, 0, 5);
    const qint32 folder = AddCurve(2);                 // no data: left alone
    const qint32 b = AddCurve(3, false, true, folder, 20);
    const qint32 c = AddCurve(4, false, true, 0, 40);
    Item(folder)->SetData(Curve({1, 2, 3}));   // a curve, but not marked as data
    const VbArray<float> da = Item(a)->Data(), db = Item(b)->Data(), dc = Item(c)->Data();
    graph.ClearCalls();

    w.ReverseData();
    EXPECT_EQ(Item(a)->Data(), MGlobals::ReverseArray(da));
    EXPECT_EQ(Item(b)->Data(), MGlobals::ReverseArray(db));
    EXPECT_EQ(Item(c)->Data(), MGlobals::ReverseArray(dc));
    EXPECT_EQ(Item(folder)->Data(), Curve({1, 2, 3}));
    // The background plots show the reversed curves, drawn while the graph was hidden.
    const std::vector<double> plotted = graph.Plot(QStringLiteral("Plot-3")).YData();
    ASSERT_EQ(plotted.size(), 64u);
    EXPECT_EQ(plotted.front(), db(64));
    EXPECT_EQ(plotted.back(), db(1));
    const QStringList calls = graph.Calls();
    const auto hide = calls.indexOf(QStringLiteral("SetVisible(False)"));
    const auto show = calls.lastIndexOf(QStringLiteral("SetVisible(True)"));
    ASSERT_GE(hide, 0);
    EXPECT_GT(show, hide);
    EXPECT_TRUE(prompt.Asks().empty());

    w.ReverseData();
    EXPECT_EQ(Item(a)->Data(), da);
    EXPECT_EQ(Item(b)->Data(), db);
    EXPECT_EQ(Item(c)->Data(), dc);
}

TEST_F(CurvesTest, ReverseMirrorsTheAnisotropyRange)
{
    presentMode.emplace(w, EMode::Anisotropy);
    const qint32 h = AddCurve(6, false, true);
    Item(h)->SetItemType(TreeItemType::Anisotropy);
    Item(h)->SetAniXMin(10);
    Item(h)->SetAniXMax(40);
    const qint32 other = AddCurve(5, false, true);
    Item(other)->SetItemType(TreeItemType::Anisotropy);
    Item(other)->SetAniXMin(10);
    Item(other)->SetAniXMax(40);

    w.ReverseData();   // 64 channels
    EXPECT_EQ(Item(h)->AniXMin(), 24);
    EXPECT_EQ(Item(h)->AniXMax(), 54);
    EXPECT_EQ(Item(other)->AniXMin(), 10);   // only the anisotropy curve has the range
    EXPECT_EQ(Item(other)->AniXMax(), 40);
    w.ReverseData();
    EXPECT_EQ(Item(h)->AniXMin(), 10);
    EXPECT_EQ(Item(h)->AniXMax(), 40);
}

TEST_F(CurvesTest, ReverseInTresModeGoesThroughTheFile)
{
    presentMode.emplace(w, EMode::TRES);
    const qint32 p = AddCurve(1, true, true);
    AddCurve(2, false, true);
    const VbArray<float> stored = Item(p)->Data();
    // The open TRES file holds prompt 1 and decay 2.
    TresDataSet& file = TresFileOf(w);
    ASSERT_TRUE(file.TRES_CreateFile(home.Path() + QStringLiteral("/reverse.evq"), TresInformation{}));
    ASSERT_TRUE(file.TRES_SavePromptData(Curve({1, 2, 3}), 1, 1.0f));
    ASSERT_TRUE(file.TRES_SaveDecayData(Curve({4, 5, 6, 7}), 2, 1.0f));

    w.ReverseData();
    EXPECT_EQ(file.TRES_ReadData(1, true), Curve({3, 2, 1}));
    EXPECT_EQ(file.TRES_ReadData(2, false), Curve({7, 6, 5, 4}));
    file.TRES_CloseFile();
    EXPECT_EQ(Item(p)->Data(), stored);   // the item's own curve is not the TRES curve
    EXPECT_EQ(graph.Plot(QStringLiteral("Plot-2")).YData(), (std::vector<double>{7, 6, 5, 4}));
}

// ---------------------------------------------------------------- peak normalisation

TEST_F(CurvesTest, PeakNormOutsideTheSteadyStateModes)
{
    presentMode.emplace(w, EMode::TCSPC);
    BarTool("PeakNorm").SetEnabled(true);
    prompt.QueueMsgBox(Ui::OK);
    w.PeakNormHandler();
    const auto& ask = OnlyAsk();
    EXPECT_EQ(ask.Text, QStringLiteral("The peak normalise functionality is not available in this mode."));
    EXPECT_EQ(ask.Title, QStringLiteral("Peak Normalise"));
    EXPECT_FALSE(BarTool("PeakNorm").Enabled());
}

TEST_F(CurvesTest, PeakNormRefusalsChangeNothing)
{
    presentMode.emplace(w, EMode::SteadyState);
    prompt.QueueMsgBox(Ui::OK);
    w.PeakNormHandler();
    EXPECT_EQ(OnlyAsk().Text, QStringLiteral("There are no available plots."));
    EXPECT_FALSE(BarTool("PeakNorm").Checked());

    prompt.Clear();
    AddCurve(1);   // no data
    prompt.QueueMsgBox(Ui::OK);
    w.PeakNormHandler();
    EXPECT_EQ(OnlyAsk().Text, QStringLiteral("There is no valid data available."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Peak Normalise"));
    EXPECT_FALSE(BarTool("PeakNorm").Checked());
}

TEST_F(CurvesTest, PeakNormSteadyStateOnAndOff)
{
    presentMode.emplace(w, EMode::SteadyState);
    const qint32 a = AddSpectrum(1, Spectrum({10, 40, 20}));
    const qint32 b = AddSpectrum(2, Spectrum({5, 500, 250}));
    const qint32 zero = AddSpectrum(3, Spectrum({0, 0, 0}));
    w.hCurrentItem = a;
    std::vector<qint32> redrawn;
    RecordingModeScope view(EMode::SteadyState);   // the mode's item view records what it draws
    view.Script.OnItemClick = [&](ModeContext&, qint32 h, bool) { redrawn.push_back(h); };
    instruments.Answer.QV = &instruments.Optics;
    graph.YAxis().SetLog(true);

    w.PeakNormHandler();
    EXPECT_FLOAT_EQ(RowMax(Item(a)->MoreData()), 1.0f);
    EXPECT_FLOAT_EQ(Item(a)->MoreData()(1, 1), 0.25f);
    EXPECT_EQ(Item(a)->MoreData()(0, 3), 320.0f);
    EXPECT_FLOAT_EQ(Item(b)->MoreData()(1, 3), 0.5f);
    EXPECT_FALSE(Item(zero)->MoreData().IsDimensioned());   // nothing to divide by: skipped
    EXPECT_EQ(graph.Plot(QStringLiteral("Plot-2")).YData(), (std::vector<double>{static_cast<double>(0.01f), 1.0, 0.5}));
    EXPECT_EQ(graph.Plot(QStringLiteral("Plot-2")).XData(), (std::vector<double>{300, 310, 320}));
    EXPECT_TRUE(BarTool("PeakNorm").Checked());
    EXPECT_TRUE(w.fYLogBeforeNorm);
    EXPECT_FALSE(graph.YAxis().Log());
    EXPECT_EQ(graph.YAxis().Minimum(), 0.0);
    EXPECT_EQ(graph.YAxis().Maximum(), 1.0);
    for (const char* key : {"DisplayChan", "DisplayS", "DisplayR", "DisplayProcessedData"})
        EXPECT_FALSE(BarTool(key).Enabled()) << key;
    EXPECT_EQ(redrawn, std::vector<qint32>{a});

    w.PeakNormHandler();
    EXPECT_FALSE(BarTool("PeakNorm").Checked());
    EXPECT_TRUE(graph.YAxis().Log());
    EXPECT_EQ(graph.Plot(QStringLiteral("Plot-2")).YData(), (std::vector<double>{5, 500, 250}));
    for (const char* key : {"DisplayChan", "DisplayS", "DisplayR", "DisplayProcessedData"})
        EXPECT_TRUE(BarTool(key).Enabled()) << key;
    EXPECT_EQ(redrawn.size(), 2u);
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(CurvesTest, PeakNormOffLeavesDisplayToolsDisabledWithoutOptics)
{
    presentMode.emplace(w, EMode::SteadyState);
    AddSpectrum(1, Spectrum({10, 40, 20}));
    w.PeakNormHandler();
    w.PeakNormHandler();
    EXPECT_FALSE(BarTool("PeakNorm").Checked());
    EXPECT_FALSE(BarTool("DisplayChan").Enabled());
}

TEST_F(CurvesTest, PeakNormGatedUsesTheLargestCountSoFar)
{
    presentMode.emplace(w, EMode::GSS);
    std::vector<qint32> redrawn;
    RecordingModeScope view(EMode::GSS);   // the mode's item view records what it draws
    view.Script.OnItemClick = [&](ModeContext&, qint32 h, bool) { redrawn.push_back(h); };
    const qint32 weakFirst = AddSpectrum(1, Spectrum({10, 50}), true);
    const qint32 strong = AddSpectrum(2, Spectrum({100, 400}), true);
    const qint32 weak = AddSpectrum(3, Spectrum({40, 200}), true);
    BarTool("DisplayChan").SetEnabled(true);

    w.PeakNormHandler();
    EXPECT_FLOAT_EQ(RowMax(Item(weakFirst)->MoreData()), 1.0f);
    EXPECT_FLOAT_EQ(RowMax(Item(strong)->MoreData()), 1.0f);
    EXPECT_FLOAT_EQ(RowMax(Item(weak)->MoreData()), 0.5f);
    EXPECT_TRUE(BarTool("PeakNorm").Checked());
    EXPECT_TRUE(BarTool("DisplayChan").Enabled());   // the gated view leaves the display tools
    EXPECT_EQ(redrawn.size(), 1u);
}

// ---------------------------------------------------------------- processed display

TEST_F(CurvesTest, DisplayChanRefusals)
{
    prompt.QueueMsgBox(Ui::OK);
    w.DisplayChan();
    EXPECT_EQ(OnlyAsk().Text, QStringLiteral("There are no available plots."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("DisplayChan"));

    prompt.Clear();
    AddCurve(1);
    prompt.QueueMsgBox(Ui::OK);
    w.DisplayChan();
    EXPECT_EQ(OnlyAsk().Text, QStringLiteral("There is no valid data available."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("DisplayChan"));

    prompt.Clear();
    const qint32 h = AddSpectrum(2, Spectrum({1, 2}));
    prompt.QueueModal(QDialog::Rejected);   // the corrections window opens and is closed
    w.DisplayChan();
    EXPECT_EQ(OnlyAsk().DialogClass, QStringLiteral("FDisplayChannel"));
    EXPECT_FALSE(Item(h)->MoreDataValid());
}

TEST_F(CurvesTest, DisplayChanHandsOverTheSpectraAndStoresTheResult)
{
    presentMode.emplace(w, EMode::SteadyState);
    const qint32 folder = AddCurve(1);   // position 2, no data
    const qint32 a = AddSpectrum(2, Spectrum({10, 20, 30}));   // position 3
    const qint32 b = AddSpectrum(3, Spectrum({7, 8}));          // position 4
    auto setScan = [&](qint32 h, qint16 start, qint16 stop, qint16 inc, float dwell) {
        Item(h)->SetSSStartWL(start); Item(h)->SetSSStopWL(stop); Item(h)->SetSSIncWL(inc); Item(h)->SetSSDwell(dwell);
    };
    setScan(a, 300, 320, 10, 0.5f);
    setScan(b, 300, 315, 10, 1.0f);   // 2.5 points: halves to even, 2
    VbTable<float> r(0, 1, 1, 3);
    r(1, 1) = 1.5f; r(1, 2) = 2.5f; r(1, 3) = 3.5f;
    Item(a)->SetRchanData(r);
    w.hCurrentItem = a;
    std::vector<qint32> redrawn;
    RecordingModeScope view(EMode::SteadyState);   // the mode's item view records what it draws
    view.Script.OnItemClick = [&](ModeContext&, qint32 h, bool) { redrawn.push_back(h); };
    // The rate meters pause while the window is open and start again on every channel.
    QString two = QStringLiteral("2");
    w.StartBGRate(two);
    bool metersOnWhileShown = true;

    // The window gets the spectra; the user chooses an S correction file and a dark offset and
    // shows 2 x S.
    FDisplayChannel::Inputs seen;
    prompt.QueueModal([&](QDialog& dialog) {
        auto& window = dynamic_cast<FDisplayChannel&>(dialog);
        metersOnWhileShown = w.fRatemetersOn;
        seen = window.InputData();
        window.FileBox(FDisplayChannel::Correction::S)->setText(QStringLiteral("s.cor"));
        window.ApplyCheck(FDisplayChannel::Correction::S)->setChecked(true);
        window.ApplyDarkS()->setChecked(true);
        window.DarkS()->setValue(12.5);
        window.NextClicked();
        window.Constant()->setValue(2.0);
        window.AddConstantClicked();
        window.OperatorClicked(QLatin1Char('x'));
        window.AddChannelClicked();
        window.OKClicked();
        return QDialog::Accepted;
    });
    graph.YAxis().SetLog(true);
    BarTool("DisplayS").SetChecked(true);
    Q_UNUSED(folder);

    w.DisplayChan();
    EXPECT_FALSE(metersOnWhileShown);
    EXPECT_TRUE(w.fRatemetersOn);
    EXPECT_EQ(w.RateChannelOn, (std::array<bool, 6>{true, true, true, true, true, true}));
    EXPECT_EQ(seen.NbPlots, 4);
    EXPECT_EQ(seen.PlotValid, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(seen.SdataIn[3], (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(seen.SdataIn[4], (std::vector<double>{7, 8, 0}));   // as long as the longest
    EXPECT_EQ(seen.RdataIn[3], (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(seen.WLminIn[3], 300.0);
    EXPECT_EQ(seen.WLmaxIn[4], 315.0);
    EXPECT_EQ(seen.wlinc[4], 10.0);
    EXPECT_EQ(seen.rDWELLs[3], 0.5);

    const VbTable<float> ma = Item(a)->MoreData();
    ASSERT_EQ(ma.UBound(2), 3);
    EXPECT_EQ(ma(0, 3), 320.0f);
    EXPECT_FLOAT_EQ(ma(1, 2), 40.0f);
    EXPECT_EQ(Item(b)->MoreData().UBound(2), 2);
    EXPECT_FLOAT_EQ(Item(b)->MoreData()(1, 2), 16.0f);
    EXPECT_TRUE(Item(a)->MoreDataValid());
    EXPECT_TRUE(Item(b)->RchanDataValid());
    EXPECT_EQ(Item(b)->CorrectionEquation(), QStringLiteral("( 2)xS"));
    EXPECT_EQ(Item(b)->SchannelCorrectionFile(), QStringLiteral("s.cor"));
    EXPECT_EQ(Item(b)->Sdarkoffset(), 12.5f);
    EXPECT_EQ(graph.Plot(QStringLiteral("Plot-3")).YData(), (std::vector<double>{14, 16}));
    EXPECT_TRUE(BarTool("DisplayProcessedData").Checked());
    EXPECT_FALSE(BarTool("DisplayS").Checked());
    EXPECT_FALSE(BarTool("PeakNorm").Enabled());
    EXPECT_TRUE(w.fYLogBeforeNorm);
    EXPECT_FALSE(graph.YAxis().Log());
    EXPECT_EQ(redrawn, std::vector<qint32>{a});
}

TEST_F(CurvesTest, DisplayChanCorrectsARecordedSpectrumWithACorrectionFileAndADarkOffset)
{
    presentMode.emplace(w, EMode::SteadyState);
    const qint32 a = AddSpectrum(1, Spectrum({110, 220, 330}));   // 300, 310, 320 nm
    Item(a)->SetSSStartWL(300); Item(a)->SetSSStopWL(320); Item(a)->SetSSIncWL(10); Item(a)->SetSSDwell(1.0f);
    w.hCurrentItem = a;
    RecordingModeScope view(EMode::SteadyState);
    FakeQV optics;
    instruments.Answer.QV = &optics;
    // The S correction: factors 2, 4 and, at the table's stop, 1.
    const QString factors = home.Path() + QStringLiteral("/factors.txt");
    {
        QFile f(factors);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{KV:SS} - this is a file signature, please do not edit it\r\nStart: 300nm\r\nStop: 320nm\r\n"
                "Increment: 10nm\r\n{DATA}\r\nWavelength\tS\tR\r\n300\t2\t1\r\n310\t4\t1\r\n320\t6\t1\r\n");
    }
    // The dark offset is measured on the counter board, which this instrument has.
    struct BoardScope {
        qint16 kept = MGlobals::CounterBoardDevice;
        BoardScope() { MGlobals::CounterBoardDevice = 1; }
        ~BoardScope() { MGlobals::CounterBoardDevice = kept; }
    } board;
    bool measureOffered = false;
    prompt.QueueModal([&](QDialog& dialog) {
        auto& window = dynamic_cast<FDisplayChannel&>(dialog);
        measureOffered = !window.Button(QStringLiteral("DOmeasure"))->isHidden();
        window.FileBox(FDisplayChannel::Correction::S)->setText(factors);
        window.ApplyCheck(FDisplayChannel::Correction::S)->click();
        window.DarkS()->setValue(10);
        window.ApplyDarkS()->click();
        window.NextClicked();
        window.ChannelCombo()->setCurrentText(QStringLiteral("Sc"));
        window.OKClicked();
        return QDialog::Accepted;
    });
    w.DisplayChan();
    EXPECT_TRUE(measureOffered) << "the window is given the spectrometer optics and the counter board";
    const VbTable<float> m = Item(a)->MoreData();
    ASSERT_EQ(m.UBound(2), 3);
    EXPECT_EQ(m(1, 1), (110 - 10) * 2.0f);
    EXPECT_EQ(m(1, 2), (220 - 10) * 4.0f);
    EXPECT_EQ(m(1, 3), 330 - 10.0f);
    EXPECT_EQ(Item(a)->CorrectionEquation(), QStringLiteral("Sc"));
    EXPECT_EQ(Item(a)->SchannelCorrectionFile(), factors);
    EXPECT_EQ(Item(a)->Sdarkoffset(), 10.0f);
    EXPECT_EQ(Item(a)->RBlankCorrectionFile(), QString());
    EXPECT_TRUE(prompt.Asks().size() == 1u) << "no box on the way";
}

TEST_F(CurvesTest, DisplayChanCancelledChangesNothing)
{
    const qint32 a = AddSpectrum(1, Spectrum({10, 20}));
    prompt.QueueModal([](QDialog& dialog) {
        dialog.reject();   // the close box
        return QDialog::Rejected;
    });
    BarTool("PeakNorm").SetEnabled(true);
    w.DisplayChan();
    EXPECT_FALSE(Item(a)->MoreDataValid());
    EXPECT_TRUE(BarTool("PeakNorm").Enabled());
    EXPECT_FALSE(BarTool("DisplayProcessedData").Checked());
    EXPECT_EQ(prompt.Asks().size(), 1u);   // the window, and no box
}

} // namespace
