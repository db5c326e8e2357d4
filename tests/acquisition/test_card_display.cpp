// The shared parts of a card poll: the peak of a curve and the panel texts.
#include "CardDisplay.h"
#include "CardFixture.h"
#include "Vb.h"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(CardDisplay, PeakIsTheFirstMaximumInTheArraysOwnNumbering) {
    struct Case { std::vector<float> values; qint32 lower; float max; qint32 channel; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{1, 5, 3}, 1, 5, 2},
        {{7, 2, 7, 7}, 1, 7, 1},                    // first of equals
        {{0, 0, 0, 0, 0, 9}, 1, 9, 6},              // past the unrolled lanes
        {{4, 1, 1, 1, 1, 1, 1, 1, 4}, 0, 4, 0},     // arrays from 0 keep their numbering
        {{-3, -1, -2}, 1, -1, 2},
        {{2, nan, 3, nan}, 1, 3, 3},
        {{8}, 5, 8, 5},
    };
    for (const Case& c : cases) {
        const CardDisplay::Peak p = CardDisplay::FindPeak(VbArray<float>::FromVector(c.values, c.lower));
        EXPECT_EQ(p.Maximum, c.max);
        EXPECT_EQ(p.Channel, c.channel);
    }
    const CardDisplay::Peak empty = CardDisplay::FindPeak(VbArray<float>());
    EXPECT_EQ(empty.Maximum, 0.0f);
    EXPECT_EQ(empty.Channel, 0);
}

TEST(CardDisplay, PanelTexts) {
    EXPECT_EQ(CardDisplay::PeakText(123, 4567.0f), QStringLiteral("Peak: 123;4567  "));
    EXPECT_EQ(CardDisplay::PeakText(1, 0.5f), QStringLiteral("Peak: 1;0.5  "));
    // Large counts stay whole numbers, as the panel shows them elsewhere, not an exponent.
    EXPECT_EQ(CardDisplay::PeakText(8178, 33278840.0f), QStringLiteral("Peak: 8178;33278840  "));
    EXPECT_EQ(CardDisplay::PeakText(2, 1e9f), QStringLiteral("Peak: 2;1000000000  "));
    EXPECT_EQ(CardDisplay::DeadTimeText(7.4), QStringLiteral("Deadtime: 007%"));
    EXPECT_EQ(CardDisplay::DeadTimeText(100), QStringLiteral("Deadtime: 100%"));
}

// The dead-time meter the PCA3 and Trump polls share: only every tenth poll reads the clocks,
// and the share lost is taken from the change since the last reading, kept within 0 .. 100 %.
TEST(CardDisplay, DeadTimeIsReadEveryTenthPollFromTheClocksChange) {
    RecordingHost host;
    CardDisplay::DeadTimeMeter meter;
    float real = 0.0f, live = 0.0f;
    int reads = 0;
    auto poll = [&] {
        CardDisplay::PollDeadTime(host, meter, [&] { ++reads; return real; }, [&] { return live; });
    };
    real = 10.0f;
    live = 7.5f;
    for (int i = 0; i < 9; ++i) poll();
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(host.panels.count(QStringLiteral("DEADTIME")), 0u);
    poll();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(host.panels[QStringLiteral("DEADTIME")], QStringLiteral("Deadtime: 025%"));

    struct Case { float real, live; const char* panel; };
    const Case cases[] = {
        {20.0f, 10.0f, "Deadtime: 075%"},   // the change only: 2.5 s live of 10 s
        {20.0f, 30.0f, "Deadtime: 075%"},   // the run clock stood still: the last value stays
        {30.0f, 50.0f, "Deadtime: 000%"},   // live ran ahead of real: clamped at 0
        {40.0f, 40.0f, "Deadtime: 100%"},   // live went back: clamped at 100
    };
    for (const Case& c : cases) {
        real = c.real;
        live = c.live;
        for (int i = 0; i < 10; ++i) poll();
        EXPECT_EQ(host.panels[QStringLiteral("DEADTIME")], QString::fromLatin1(c.panel)) << c.real << " " << c.live;
    }
}
