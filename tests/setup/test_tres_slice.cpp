// The TRES slice dialog: channels per slice and the ranges they give, the refused range, the
// time range text, the graph range, and the range remembered for the next showing.
#include "FTRESSlice.h"
#include "CheckedSpinBox.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

FTRESSlice::Surroundings TresSliceAround(float nsPerChannel = 0.05f) {
    FTRESSlice::Surroundings s;
    s.FirstChannel = 1;
    s.LastChannel = 4096;
    s.GraphXMin = 1;
    s.GraphXMax = 4096;
    s.NsPerChannel = nsPerChannel;
    return s;
}

TEST(TresSliceDialog, AutoSliceDividesTheRange) {
    TestHome home;
    struct Case { int start, stop, slices; qint16 perSlice; std::pair<qint16, qint16> last; bool invalid; };
    const Case cases[] = {
        {100, 599, 10, 50, {550, 599}, false},
        {100, 598, 10, 49, {541, 589}, false},   // channels 590 to 598 are left out
        {100, 104, 10, 0, {100, 99}, true},      // too short: shown in red, still accepted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        FTRESSlice d(TresSliceAround());
        d.cwStart->setValue(c.start);
        d.cwStop->setValue(c.stop);
        d.SetAutoSliceTicked(true);
        d.cwNumSlice->setValue(c.slices);
        EXPECT_EQ(d.lblChanPerSlice->text(), c.invalid ? QStringLiteral("Invalid range")
                                                       : QString::number(c.perSlice) + QStringLiteral(" channels per slice"));
        EXPECT_EQ(d.lblChanPerSlice->styleSheet().contains(QStringLiteral("red")), c.invalid);
        ASSERT_TRUE(d.AcceptSlice());
        EXPECT_FALSE(d.Cancel());
        EXPECT_TRUE(d.AutoSlice());
        EXPECT_EQ(d.ChanPerSlice(), c.perSlice);
        const auto ranges = d.Ranges();
        ASSERT_EQ(ranges.size(), size_t(c.slices));
        EXPECT_EQ(ranges.front().first, c.start);
        EXPECT_EQ(ranges.back(), c.last);
    }
}

TEST(TresSliceDialog, OneSliceWithoutAutoSliceAndTheTimeRange) {
    TestHome home;
    FTRESSlice d(TresSliceAround(0.05f));
    d.cwStart->setValue(100);
    d.cwStop->setValue(600);
    EXPECT_EQ(d.lblTimeRange->text(), QStringLiteral("Range: 25.00 ns"));
    EXPECT_FALSE(d.lblChanPerSlice->isEnabled());
    EXPECT_FALSE(d.cwNumSlice->isEnabled());
    ASSERT_TRUE(d.AcceptSlice());
    EXPECT_EQ(d.Ranges(), (std::vector<std::pair<qint16, qint16>>{{100, 600}}));
}

TEST(TresSliceDialog, StartAboveEndIsRefused) {
    TestHome home;
    Ui::ScriptedPrompt prompt;
    FTRESSlice d(TresSliceAround());
    d.cwStart->setValue(300);
    d.cwStop->setValue(200);
    d.SetAutoSliceTicked(true);
    EXPECT_EQ(d.lblChanPerSlice->text(), QStringLiteral("Invalid range"));
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(d.AcceptSlice());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Start channel cannot be greater than stop channel."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("TRES Slice"));
    EXPECT_EQ(d.result(), 0);   // the dialog stays
}

TEST(TresSliceDialog, GraphRangeFirstThenTheLastAcceptedRange) {
    TestHome home;
    {
        FTRESSlice d(TresSliceAround());
        EXPECT_EQ(d.cwStart->value(), 1);      // first use: the graph's range
        EXPECT_EQ(d.cwStop->value(), 4096);
        d.cwStart->setValue(200);
        d.cwStop->setValue(259);
        ASSERT_TRUE(d.AcceptSlice());
    }
    FTRESSlice again(TresSliceAround());
    EXPECT_EQ(again.cwStart->value(), 200);
    EXPECT_EQ(again.cwStop->value(), 259);

    // "Use graph range" takes the graph's channels and locks the fields.
    FTRESSlice::Surroundings zoomed = TresSliceAround();
    zoomed.GraphXMin = 150.7;
    zoomed.GraphXMax = 900.2;
    FTRESSlice z(zoomed);
    z.chkZoomRange->setChecked(true);
    EXPECT_EQ(z.cwStart->value(), 150);
    EXPECT_EQ(z.cwStop->value(), 900);
    EXPECT_FALSE(z.cwStart->isEnabled());
    z.chkZoomRange->setChecked(false);
    EXPECT_TRUE(z.cwStop->isEnabled());
}

// The range is the open set's: a range kept from a longer file, or a graph showing more than
// the set holds, gives way to the graph's range within the set, and a channel typed beyond the
// set is refused with the set's range before OK takes anything.
TEST(TresSliceDialog, TheRangeStaysWithinTheOpenSet) {
    TestHome home;
    Ui::ScriptedPrompt prompt;
    {
        FTRESSlice longer(TresSliceAround());
        longer.cwStart->setValue(60);
        longer.cwStop->setValue(150);
        ASSERT_TRUE(longer.AcceptSlice());
    }
    FTRESSlice::Surroundings sixteen = TresSliceAround(0.1f);
    sixteen.LastChannel = 16;
    sixteen.GraphXMin = 0;
    sixteen.GraphXMax = 4096;
    FTRESSlice d(sixteen);
    EXPECT_EQ(d.cwStart->minimum(), 1);
    EXPECT_EQ(d.cwStop->maximum(), 16);
    EXPECT_EQ(d.cwStart->value(), 1);
    EXPECT_EQ(d.cwStop->value(), 16);
    EXPECT_EQ(d.lblTimeRange->text(), QStringLiteral("Range: 1.50 ns"));
    d.chkZoomRange->setChecked(true);
    EXPECT_EQ(d.cwStart->value(), 1);
    EXPECT_EQ(d.cwStop->value(), 16);
    d.chkZoomRange->setChecked(false);

    // 150 typed into the end field: refused with the set's range, nothing taken.
    d.cwStop->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(d.cwStop, QStringLiteral("150"));
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(d.AcceptSlice());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("from 1 to 16"))) << prompt.LastAsk().Text.toStdString();
    EXPECT_EQ(d.result(), 0);
    d.cwStop->setValue(12);
    ASSERT_TRUE(d.AcceptSlice());
    EXPECT_EQ(d.Ranges(), (std::vector<std::pair<qint16, qint16>>{{1, 12}}));
}

TEST(TresSliceDialog, CancelAndCloseSetCancel) {
    TestHome home;
    FTRESSlice d(TresSliceAround());
    d.reject();
    EXPECT_TRUE(d.Cancel());
    FTRESSlice e(TresSliceAround());
    e.close();
    EXPECT_TRUE(e.Cancel());
}

} // namespace
