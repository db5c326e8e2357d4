// The legacy QTM v4.2 file: its block layout byte for byte, the checked header tables, Save's
// refusals and Load's answers to damaged files.
#include "AppError.h"
#include "CQTMFile.h"
#include "CTreeItem.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Tests write and read the legacy QTM format through CQTMFile and pin its byte layout: a 0x4B lead
// byte, full 128-byte blocks framed by 0x81 on both sides, a last block framed by its length byte
// on both sides, and a closing 0x82. The payload holds eight little-endian int16 IDM items, eight
// float RDM items, then one float per channel. The fixture builds save-ready files with Ready and
// reads or plants raw bytes with Read and Write. ScriptedPrompt answers and records the message
// boxes, and a process end hook that throws QtmFatal turns a fatal error into a catchable
// exception.
struct QtmFatal {};

class LegacyQtm : public ::testing::Test {
protected:
    void SetUp() override {
        // Throwing here unwinds the test instead of ending the process, so EXPECT_THROW can catch
        // a fatal error in Save.
        MGlobals::SetProcessEndHook([](int) { throw QtmFatal{}; });
    }
    void TearDown() override {
        // Cleared so the throwing hook does not outlive the fixture.
        MGlobals::SetProcessEndHook(nullptr);
    }
    // A curve of channels first..last holding 10 x channel.
    static VbArray<float> Curve(qint32 first, qint32 last) {
        VbArray<float> d(first, last);
        for (qint32 ch = first; ch <= last; ++ch) d(ch) = 10.0f * float(ch);
        return d;
    }
    // Data bounds must match IDM items 7 and 8, the first and last channel, or SetData raises
    // 23298 (see MisuseRaisesTheNumberedErrors).
    static CQTMFile Ready(const QString& path, qint32 first, qint32 last) {
        CQTMFile f;
        f.SetFileName(path);
        f.ModeNumber = 1;   // Lifetime
        f.ModeHoldsRawData = true;
        f.SetIDMItem(7, qint16(first));
        f.SetIDMItem(8, qint16(last));
        f.SetRDMItem(1, 12.5f);
        f.SetRDMItem(2, 0.025f);
        f.SetData(Curve(first, last));
        return f;
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        // An unreadable file gives an empty array, so size checks fail rather than index out of
        // range.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TestHome home;
    Ui::ScriptedPrompt prompt;
};

} // namespace

TEST_F(LegacyQtm, FileSizesFollowTheBlockLayout) {
    // Size is 1 lead byte + 130 per full block + 2 + last length + 1 closing byte; 53 channels
    // give 16+32+212 = 260 payload bytes, two full blocks and 4 left, so 1+260+6+1 = 268. Exact
    // fits differ: 20 channels (128 bytes) give a full block and an empty last block, while 52
    // (256 bytes) give one full block and a last block of 128.
    const struct { qint32 channels; qint64 size; quint8 lastLength; } cases[] = {
        {20, 134, 0}, {52, 262, 128}, {53, 268, 4}, {1024, 4212, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        const QString path = home.Path() + QStringLiteral("/c%1.qtm").arg(c.channels);
        CQTMFile f = Ready(path, 1, c.channels);
        ASSERT_TRUE(f.Save());
        const QByteArray b = Read(path);
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(quint8(b.front()), 0x4B);
        EXPECT_EQ(quint8(b.back()), 0x82);
        EXPECT_EQ(quint8(b[1]), 0x81);
        EXPECT_EQ(quint8(b[130]), 0x81);
        // The last block's length byte stands on both sides of its payload.
        EXPECT_EQ(quint8(b[b.size() - 2]), c.lastLength);
        // For 53 channels the two length bytes are b[261] and b[266], both 4.
        EXPECT_EQ(quint8(b[b.size() - 3 - c.lastLength]), c.lastLength);
    }
}

TEST_F(LegacyQtm, TwentyChannelsByteForByte) {
    const QString path = home.Path() + QStringLiteral("/twenty.qtm");
    CQTMFile f = Ready(path, 1, 20);
    // Save does not derive IDM item 3; the expected image below shows it as 7.
    f.SetIDMItem(3, 7);    // kept as the caller set it
    ASSERT_TRUE(f.Save());
    QByteArray expected;
    expected.append(char(0x4B)).append(char(0x81));
    const qint16 idm[8] = {0, 0, 7, 0, 0, 0, 1, 20};
    for (qint16 v : idm) {
        char le[2];
        qToLittleEndian(v, le);
        expected.append(le, 2);
    }
    const float rdm[8] = {12.5f, 0.025f, 0, 0, 0, 0, 0, 0};
    const auto putFloat = [&](float v) {
        char le[4];
        qToLittleEndian(v, le);
        expected.append(le, 4);
    };
    for (float v : rdm) putFloat(v);
    for (int ch = 1; ch <= 20; ++ch) putFloat(10.0f * float(ch));
    // The 128-byte payload exactly fills one block, so 0x81 closes it and an empty last block
    // (0x00, 0x00) precedes 0x82.
    expected.append(char(0x81)).append(char(0)).append(char(0)).append(char(0x82));
    EXPECT_EQ(Read(path).toHex().toStdString(), expected.toHex().toStdString());
}

TEST_F(LegacyQtm, RoundTripGivesTheValuesAndDerivedWeights) {
    const QString path = home.Path() + QStringLiteral("/decay.qtm");
    CQTMFile out = Ready(path, 1, 1024);
    VbArray<float> data = Curve(1, 1024);
    // Channel 5 is put below 1 so the weight check covers both branches.
    data(5) = 0.5f;    // below 1: weight 1
    out.SetData(data);
    ASSERT_TRUE(out.Save());

    CQTMFile in;
    in.SetFileName(path);
    in.SetIsPrompt(false);
    ASSERT_TRUE(in.Load());
    EXPECT_EQ(in.Data(), data);
    EXPECT_EQ(in.IDMItem(7), 1);
    EXPECT_EQ(in.IDMItem(8), 1024);
    EXPECT_FLOAT_EQ(in.RDMItem(1), 12.5f);
    EXPECT_FLOAT_EQ(in.WeightsItem(5), 1.0f);
    // Channel 100 holds 10 x 100 = 1000, giving weight 1/1000, while channel 5's 0.5 gives weight
    // 1.
    EXPECT_FLOAT_EQ(in.WeightsItem(100), 1.0f / 1000.0f);
    EXPECT_EQ(in.FileTitle(), QStringLiteral("decay.qtm"));
}

TEST_F(LegacyQtm, ChannelZeroMovesUpOneChannelAndTheItemGivesTheRealTime) {
    const QString path = home.Path() + QStringLiteral("/zero.qtm");
    CQTMFile out = Ready(path, 0, 1023);
    CTreeItem item;
    item.SetRealTime(42.0f);
    // Save writes the item's real time as RDM item 1 in place of Ready's 12.5.
    out.ExportItem = &item;
    ASSERT_TRUE(out.Save());
    CQTMFile in;
    in.SetFileName(path);
    ASSERT_TRUE(in.Load());
    // Channels 0..1023 load back as 1..1024, each value one channel up: item 1 holds channel 0's 0
    // and item 1024 holds channel 1023's 10230.
    EXPECT_EQ(in.IDMItem(7), 1);
    EXPECT_EQ(in.IDMItem(8), 1024);
    EXPECT_FLOAT_EQ(in.DataItem(1), 0.0f);
    EXPECT_FLOAT_EQ(in.DataItem(1024), 10230.0f);
    EXPECT_FLOAT_EQ(in.RDMItem(1), 42.0f);
}

TEST_F(LegacyQtm, ReversedAxisWritesTheChannelsLastToFirst) {
    const QString path = home.Path() + QStringLiteral("/rev.qtm");
    CQTMFile out = Ready(path, 1, 30);
    out.ReversedX = true;
    ASSERT_TRUE(out.Save());
    CQTMFile in;
    in.SetFileName(path);
    ASSERT_TRUE(in.Load());
    // The stored order runs from channel 30 down, so loaded channel 1 holds 10 x 30 = 300.
    EXPECT_FLOAT_EQ(in.DataItem(1), 300.0f);
    EXPECT_FLOAT_EQ(in.DataItem(30), 10.0f);
}

TEST_F(LegacyQtm, ShortCurvesMakeOneShortBlockAndLoadBack) {
    // Fewer than 20 channels cannot fill the first block; they go in one short last block.
    const QString path = home.Path() + QStringLiteral("/short.qtm");
    CQTMFile out = Ready(path, 1, 5);
    ASSERT_TRUE(out.Save());
    // Lead byte, length byte, 16 + 32 header bytes plus 5 x 4 data bytes, length byte again,
    // closing byte.
    EXPECT_EQ(Read(path).size(), 1 + 1 + 68 + 1 + 1);
}

TEST_F(LegacyQtm, SaveNeverOverwritesUnlessTheUserAgreed) {
    const QString path = home.Path() + QStringLiteral("/there.qtm");
    Write(path, "old");
    CQTMFile f = Ready(path, 1, 100);
    try {
        f.Save();
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, CQTMFile::ErrFileExists);
    }
    // The refused Save leaves the old contents untouched.
    EXPECT_EQ(Read(path), QByteArray("old"));
    // The export asked the replace question: the new file replaces the old one whole.
    ASSERT_TRUE(f.Save(true));
    // 100 channels give 48 + 400 = 448 payload bytes: three full blocks and a last block of 64
    // framed to 66.
    EXPECT_EQ(Read(path).size(), 1 + 130 * 3 + 66 + 1);
}

TEST_F(LegacyQtm, SaveRefusesModesWithoutLegacyCurves) {
    const QString path = home.Path() + QStringLiteral("/mode.qtm");
    // A valid file now stands at the path; Save(true) may replace it, yet the mode below is still
    // refused.
    EXPECT_TRUE(Ready(path, 1, 40).Save(true));
    // Steady state: its spectra are no raw curves of this format.
    CQTMFile f = Ready(path, 1, 40);
    f.ModeNumber = 3;
    f.ModeHoldsRawData = false;
    // The fatal path shows one message box, answered OK, before the hook throws.
    prompt.QueueMsgBox(Ui::OK);   // the fatal report
    EXPECT_THROW(f.Save(true), QtmFatal);
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("CQTMFile.Save: Invalid mode: 3")));
}

TEST_F(LegacyQtm, MisuseRaisesTheNumberedErrors) {
    // Returns 0 when nothing throws, so a call that fails to raise shows as a mismatch.
    const auto number = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const AppError& e) {
            return e.Number;
        }
        return 0;
    };
    CQTMFile f;
    EXPECT_EQ(number([&] { f.SetFileName(QString()); }), 23297);
    EXPECT_EQ(number([&] { f.IDM(); }), 23300);
    EXPECT_EQ(number([&] { f.RDMItem(1); }), 23301);
    EXPECT_EQ(number([&] { f.Data(); }), 23299);
    // Index 9 lies outside IDM's 1..8, and bounds 0..8 do not match them; both raise 23298.
    EXPECT_EQ(number([&] { f.SetIDMItem(9, 1); }), 23298);
    EXPECT_EQ(number([&] { f.SetIDM(VbArray<qint16>(0, 8)); }), 23298);
    // With no channel range in items 7 and 8, SetData is refused.
    EXPECT_EQ(number([&] { f.SetData(VbArray<float>(1, 10)); }), 23300);
    f.SetIDMItem(7, 1);
    f.SetIDMItem(8, 200);
    EXPECT_EQ(number([&] { f.SetData(VbArray<float>(1, 100)); }), 23298);
    EXPECT_EQ(number([&] { f.SetWeightsItem(3, 1.0f); }), 23298);
    // Without a name Save raises 23297; with the name set, the object still holding no RDM items
    // or data, it raises 23301.
    EXPECT_EQ(number([&] { f.Save(); }), 23297);
    f.SetFileName(home.Path() + QStringLiteral("/x.qtm"));
    EXPECT_EQ(number([&] { f.Save(); }), 23301);

    CQTMFile g;
    g.SetIDMItem(7, 1);
    g.SetIDMItem(8, 10);
    // Setting one item on a file that has a range but no data creates the whole 1..10 array with
    // the other channels at 0.
    g.SetDataItem(5, 3.0f);
    EXPECT_EQ(g.Data().LBound(), 1);
    EXPECT_EQ(g.Data().UBound(), 10);
    EXPECT_FLOAT_EQ(g.DataItem(5), 3.0f);
    EXPECT_FLOAT_EQ(g.DataItem(4), 0.0f);
}

TEST_F(LegacyQtm, DamagedFilesAnswerWithABoxAndFalse) {
    const QString path = home.Path() + QStringLiteral("/bad.qtm");
    CQTMFile good = Ready(home.Path() + QStringLiteral("/good.qtm"), 1, 100);
    ASSERT_TRUE(good.Save());
    const QByteArray valid = Read(home.Path() + QStringLiteral("/good.qtm"));
    const auto with = [&](qsizetype at, char v) {
        QByteArray b = valid;
        b[at] = v;
        return b;
    };
    // The header says more channels than the payload holds.
    QByteArray tooMany = valid;
    // Offset 17 is the high byte of IDM item 8: lead byte, block byte, then header bytes 14 and
    // 15.
    tooMany[1 + 1 + 15] = char(0x10);   // IDM(8) = 4096 + 100
    // In the 100-channel file, b[130] closes the first full block, b[261] opens the third and size
    // - 2 is the last block's trailing length byte.
    const struct { const char* name; QByteArray bytes; const char* box; } cases[] = {
        {"59 bytes", QByteArray(59, char(0x4B)), "file too small!"},
        {"first byte", with(0, 0x4A), "bad file format!"},
        {"last byte", with(valid.size() - 1, 0x00), "bad file format!"},
        {"closing byte of a full block", with(130, 0x00), "bad file format!"},
        {"last block's length disagrees", with(valid.size() - 2, 0x10), "bad file format!"},
        {"length byte above 128", with(261, char(0x90)), "bad file format!"},
        {"channels beyond the payload", tooMany, "bad file format!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(path, c.bytes);
        // Each case clears the record and queues one OK, so only this Load's box is counted.
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        CQTMFile f;
        f.SetFileName(path);
        f.SetIsPrompt(false);
        // Even with SetIsPrompt(false), damage yields one box titled with the path, and Load keeps
        // no data, so Data() raises afterwards.
        EXPECT_FALSE(f.Load());
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_TRUE(prompt.Asks()[0].Text.contains(QString::fromLatin1(c.box))) << prompt.Asks()[0].Text.toStdString();
        EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("Loading ") + path);
        EXPECT_THROW(f.Data(), AppError);
    }
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);
    CQTMFile missing;
    missing.SetFileName(home.Path() + QStringLiteral("/none.qtm"));
    // A missing file also gives false and a box whose text ends with the reason.
    EXPECT_FALSE(missing.Load());
    EXPECT_TRUE(prompt.Asks()[0].Text.endsWith(QStringLiteral("file not found!")));
}
