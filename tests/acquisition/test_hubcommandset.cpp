/*
 * Tests the hub command set's framing and reply rules. Each FrameCase row gives the bytes already
 * pending and a firmware number, and FrameLength must return that row's frame size: 0 while more
 * bytes are needed to decide, or -1 for an opcode it does not know. Plain tests check Count16's
 * byte order and which opcodes' replies may flag a reset.
 */
#include "HubCommandSet.h"
#include "ByteList.h"
#include "TestMain.h"
#include <gtest/gtest.h>
#include <set>

using namespace HubCommandSet;

namespace {

struct FrameCase {
    const char* Name;
    QByteArray Pending;
    qint32 Firmware;
    qint32 Length;
};

// Makes gtest print only the case name when a row fails, not the struct's bytes.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.Name; }

class FrameLengthTable : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameLengthTable, TellsHowManyBytesTheFrameTakes) {
    EXPECT_EQ(FrameLength(GetParam().Pending, GetParam().Firmware), GetParam().Length);
}

// For example, PRINT of 40 characters takes its opcode, its length byte and 40 characters, so 1 +
// 1 + 40 = 42.
const FrameCase kFrames[] = {
    {"nothing yet", {}, 2, 0},
    {"INIT alone", B({43}), 2, 1},
    {"TESTCMD alone", B({255}), 2, 1},
    {"MOVEMONO with channel and count and direction", B({44}), 2, 5},
    {"PRINT before its length", B({34}), 2, 0},
    {"PRINT of 40 characters", B({34, 40}), 2, 42},
    {"PRINT of nothing", B({34, 0}), 2, 2},
    {"port read at an odd address", B({42, 75}), 2, 2},
    {"port write at an even address", B({42, 74}), 2, 3},
    {"port access before its address", B({42}), 2, 0},
    {"external search on old firmware", B({52}), 1, 2},
    {"external search with its limit", B({52}), 2, 4},
    {"an opcode the hub does not know", B({37}), 2, -1},
    {"zero", B({0}), 2, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, FrameLengthTable, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name, info.index); });

TEST(HubCommandSet, CountsGoHighByteFirst) {
    // 700 = 2 * 256 + 188, so the high byte 2 comes before 188.
    EXPECT_EQ(Count16(700), B({2, 188}));
    EXPECT_EQ(Count16(255), B({0, 255}));
    EXPECT_EQ(Count16(256), B({1, 0}));
    EXPECT_EQ(Count16(65535), B({255, 255}));
}

TEST(HubCommandSet, OnlyValueRepliesAreExemptFromTheResetFlag) {
    // The opcodes whose replies are values; every other command in All() must be able to flag a
    // reset.
    const std::set<int> values = {42, 43, 51, 54, 56, 58, 59, 62, 70, 72, 73, 74, 75, 78, 80, 82, 255};
    for (const Command& c : All()) {
        EXPECT_EQ(ReplyCanFlagReset(c.Opcode), values.count(c.Opcode) == 0) << c.Mnemonic;
    }
    EXPECT_TRUE(ReplyCanFlagReset(37));   // typed by hand: taken as an echo
    ASSERT_NE(Find(NSDELAY), nullptr);
    EXPECT_FALSE(Find(NSDELAY)->DataReply);
    EXPECT_EQ(Find(FINDOPTO)->TimeoutMs, TimeoutFindOpto);
    EXPECT_EQ(Find(GETTEMP)->ReplyBytes, 2);
    EXPECT_EQ(Find(37), nullptr);
}

} // namespace
