// A series stopped part-way holds in its file only the scans it counted whole.
#include "../documents/DataSetDump.h"
#include "EndToEnd.h"
#include "FScanTCSPCWiz.h"
#include "MGlobals.h"
#include "MeasurementCaptions.h"
#include "ScriptedWizards.h"
#include <QDir>

namespace {

namespace K = MeasurementCaptions;

const QString kCardStarted = QStringLiteral("* DAQCard - acquire started");
// A series stopped part-way: its file holds the scans counted whole and nothing of the one
// the Stop cut short (no stream, no times), the count saying as many.
struct SeriesStop {
    const char* Name;
    int CardStart;        // stopped during the card's n-th start
    int Whole;            // the scans the file then holds
};

class SeriesStoppedPartWay : public EndToEnd, public ::testing::WithParamInterface<SeriesStop> {};

TEST_P(SeriesStoppedPartWay, HoldsOnlyItsWholeScans) {
    const SeriesStop& row = GetParam();
    Launch(QStringLiteral("SimulatedCounterBoard.reg"));
    if (HasFatalFailure()) return;
    ChooseMode(K::SequentialTCSPC);
    if (HasFatalFailure()) return;
    LightTheSample();
    const QString file = QDir(home.Path()).filePath(QStringLiteral("series.evq"));
    prompt.QueueModal([](QDialog& d) { return AnswerSequentialWizard(DialogAs<FScanTCSPCWiz>(d), 1.0, 3); });
    prompt.QueueSaveFile(file);
    prompt.QueueMsgBox(Ui::OK);   // "Scan stopped."
    const qsizetype before = LogLinesWith(kCardStarted).size();
    bool stopped = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stopped || LogLinesWith(kCardStarted).size() - before < row.CardStart) return;
        stopped = true;
        After(300, [this] { window->DispatchTool(QStringLiteral("Stop")); });
    });
    watch.start();
    Click(QStringLiteral("Plot-1"));
    ASSERT_TRUE(RunUntil([] { return !MGlobals::fSystemBusy; }));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan stopped."));

    const QStringList dump = DataSetDump::Dump(file);
    const QStringList decays = DataSetDump::Select(dump, {QStringLiteral("Decays/")});
    QStringList streams;
    for (const QString& line : decays)
        if (!line.endsWith(QLatin1Char('/'))) streams << line.section(QLatin1Char(' '), 0, 0);
    QStringList expected{QStringLiteral("Decays/ElementCount"), QStringLiteral("Decays/Times")};
    for (int i = 1; i <= row.Whole; ++i) expected << QStringLiteral("Decays/%1").arg(i);
    streams.sort();
    expected.sort();
    EXPECT_EQ(streams, expected) << decays.join(QLatin1Char('\n')).left(600).toStdString();
    EXPECT_EQ(DataSetDump::Select(dump, {QStringLiteral("Decays/ElementCount ")}),
              QStringList{QStringLiteral("Decays/ElementCount %1").arg(QString::fromLatin1(QByteArray(1, char(row.Whole)).toHex() + "00"))});
    // The counter's frequency and the overhead of reading it, then each whole scan's start and end.
    const QStringList times = DataSetDump::Select(dump, {QStringLiteral("Decays/Times ")});
    ASSERT_EQ(times.size(), 1);
    EXPECT_EQ(times[0].section(QLatin1Char(' '), 1).size() / 2, 16 + 16 * row.Whole);
    for (int i = 1; i <= row.Whole; ++i) {
        const QStringList scan = DataSetDump::Select(dump, {QStringLiteral("Decays/%1 ").arg(i)});
        ASSERT_EQ(scan.size(), 1);
        EXPECT_GT(scan[0].section(QLatin1Char(' '), 1).size(), 16) << "scan " << i << " holds no curve";
    }
}

const SeriesStop kSeriesStops[] = {
    {"InTheFirstScan", 1, 0},
    {"InTheSecondScan", 2, 1},
};

INSTANTIATE_TEST_SUITE_P(Moments, SeriesStoppedPartWay, ::testing::ValuesIn(kSeriesStops),
                         [](const ::testing::TestParamInfo<SeriesStop>& info) { return std::string(info.param.Name); });

} // namespace
