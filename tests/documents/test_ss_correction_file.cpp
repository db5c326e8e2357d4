// The steady-state correction files: the text export and SPC readers, and the lookups of a
// correction table (blank and correction factor at a wavelength).
#include "CSpcFile.h"
#include "SSCorrectionFile.h"
#include <gtest/gtest.h>
#include <QStringList>
#include <vector>

namespace {

using SSCorrectionFile::CorrectionTable;
using SSCorrectionFile::Outcome;

// A steady-state export: the header lines given, then the rows.
QByteArray ExportText(const QString& header, const QStringList& rows, const QString& tail = QStringLiteral("\r\n")) {
    QString t = QStringLiteral("{KV:SS} - this is a file signature, please do not edit it\r\n") + header +
                QStringLiteral("{DATA}\r\nWavelength (nm)\tS (counts)\tR\r\n") + rows.join(QStringLiteral("\r\n")) + tail;
    return t.toLatin1();
}

const QString kHeader = QStringLiteral("Steady state measurement: Plot-2\r\nStart: 250nm\r\nStop: 254nm\r\nIncrement: 1nm\r\n");
const QStringList kRows = {QStringLiteral("250\t10\t1.5"), QStringLiteral("251\t20\t2.5"), QStringLiteral("252\t30\t3.5"),
                           QStringLiteral("253\t40\t4.5"), QStringLiteral("254\t50\t5.5")};

std::vector<double> ValuesOf(const CorrectionTable& t) { return t.Values.Values(); }

TEST(SSCorrectionText, ReadsTheSAndRColumnsAndTheHeader) {
    const QByteArray file = ExportText(kHeader, kRows);
    const auto s = SSCorrectionFile::ReadText(file, false);
    ASSERT_EQ(s.Result, Outcome::Ok);
    EXPECT_EQ(s.Table.Start, 250);
    EXPECT_EQ(s.Table.Increment, 1);
    EXPECT_EQ(s.Table.Stop, 254);
    EXPECT_EQ(s.Table.Values.LBound(), 1);
    EXPECT_EQ(ValuesOf(s.Table), (std::vector<double>{10, 20, 30, 40, 50}));
    const auto r = SSCorrectionFile::ReadText(file, true);
    ASSERT_EQ(r.Result, Outcome::Ok);
    EXPECT_EQ(ValuesOf(r.Table), (std::vector<double>{1.5, 2.5, 3.5, 4.5, 5.5}));
}

TEST(SSCorrectionText, GoodAndDamagedFiles) {
    const QStringList twoFields = {QStringLiteral("250\t10"), QStringLiteral("251\t20")};
    struct Case {
        const char* name;
        QByteArray file;
        bool channelR;
        Outcome expected;
    };
    const Case cases[] = {
        {"empty file", QByteArray(), false, Outcome::NoLine},
        {"only blank lines", QByteArray("\r\n\r\n"), false, Outcome::NoLine},
        {"text before the signature", QByteArray("x{KV:SS}\r\nStart: 1\r\n"), false, Outcome::NoSignature},
        {"another program's signature", QByteArray("{KV:GSS}\r\n"), false, Outcome::NoSignature},
        {"Stop before Start runs past the end",
         ExportText(QStringLiteral("Stop: 254nm\r\nStart: 250nm\r\nIncrement: 1nm\r\n"), kRows), false, Outcome::Unreadable},
        {"no data marker", QByteArray("{KV:SS}\r\nStart: 250\r\nStop: 254\r\nIncrement: 1\r\n250\t1\r\n"), false,
         Outcome::Unreadable},
        {"no rows", ExportText(kHeader, {}, QString()), false, Outcome::Unreadable},
        {"a row without a tab", ExportText(kHeader, {QStringLiteral("250\t10"), QStringLiteral("251 20")}), false,
         Outcome::Unreadable},
        {"a value that is not a number", ExportText(kHeader, {QStringLiteral("250\t10"), QStringLiteral("251\t2O")}), false,
         Outcome::Unreadable},
        {"a value with text behind it", ExportText(kHeader, {QStringLiteral("250\t10nm")}), false, Outcome::Unreadable},
        {"two fields serve S", ExportText(kHeader, twoFields), false, Outcome::Ok},
        {"two fields have no R", ExportText(kHeader, twoFields), true, Outcome::NoRData},
        {"an unreadable R value does not matter to S", ExportText(kHeader, {QStringLiteral("250\t10\tx")}), false, Outcome::Ok},
        {"an unreadable R value refuses R", ExportText(kHeader, {QStringLiteral("250\t10\tx")}), true, Outcome::Unreadable},
        {"trailing blank lines are no row", ExportText(kHeader, kRows, QStringLiteral("\r\n\r\n  \r\n")), false, Outcome::Ok},
        {"blank lines between rows are skipped",
         ExportText(kHeader, {QStringLiteral("250\t1"), QString(), QStringLiteral("251\t2")}), false, Outcome::Ok},
        {"no line break after the last row", ExportText(kHeader, kRows, QString()), false, Outcome::Ok},
        {"increment rounding to 0",
         ExportText(QStringLiteral("Start: 250\r\nStop: 254\r\nIncrement: 0.4\r\n"), kRows), false, Outcome::IncrementBelowOne},
        {"negative increment",
         ExportText(QStringLiteral("Start: 250\r\nStop: 254\r\nIncrement: -1\r\n"), kRows), false, Outcome::IncrementBelowOne},
        {"a header value beyond a whole nm",
         ExportText(QStringLiteral("Start: 1E9\r\nStop: 254\r\nIncrement: 1\r\n"), kRows), false, Outcome::Unreadable},
    };
    for (const Case& c : cases) EXPECT_EQ(SSCorrectionFile::ReadText(c.file, c.channelR).Result, c.expected) << c.name;
}

TEST(SSCorrectionText, HeaderValuesRoundHalvesToEven) {
    const auto inc = [](const char* value) {
        const QString header = QStringLiteral("Start: 250.5 nm\r\nStop: 600:ignored\r\nIncrement: ") +
                               QString::fromLatin1(value) + QStringLiteral("nm\r\n");
        return SSCorrectionFile::ReadText(ExportText(header, kRows), false).Table;
    };
    EXPECT_EQ(inc("2.5").Increment, 2);
    EXPECT_EQ(inc("3.5").Increment, 4);
    EXPECT_EQ(inc("1").Start, 250);   // 250.5 to even
    EXPECT_EQ(inc("1").Stop, 600);    // the number between the first and second colon
}

TEST(SSCorrectionText, AtMostTwoThousandRows) {
    QStringList rows;
    for (int i = 0; i < SSCorrectionFile::MaximumTextRows; ++i) rows << QStringLiteral("%1\t%2\t1").arg(250 + i).arg(i);
    const auto full = SSCorrectionFile::ReadText(ExportText(kHeader, rows), false);
    ASSERT_EQ(full.Result, Outcome::Ok);
    EXPECT_EQ(full.Table.Entries(), 2000);
    EXPECT_EQ(full.Table.Values(2000), 1999.0);
    rows << QStringLiteral("2250\t1\t1");
    EXPECT_EQ(SSCorrectionFile::ReadText(ExportText(kHeader, rows), false).Result, Outcome::Unreadable);
}

// ---------------------------------------------------------------- SPC

// An SPC file in memory, loaded: X from `first` to `last` over `points`, subfile k holding
// k * 1000 + index; SharedX false writes a single curve (type 0).
CSpcFile LoadedSpc(double first, double last, int points, int subfiles, bool multi = true) {
    CSpcFile writer;
    CSpcFile::Settings settings;
    settings.SharedX = multi;
    writer.SetSettings(settings);
    std::vector<float> x, y;
    for (int i = 0; i < points; ++i) {
        x.push_back(static_cast<float>(points > 1 ? first + (last - first) * i / (points - 1) : first));
        y.push_back(static_cast<float>(i));
    }
    writer.AddFirstSubfile(y, x);
    for (int k = 1; k < subfiles; ++k) {
        std::vector<float> more;
        for (int i = 0; i < points; ++i) more.push_back(static_cast<float>(k * 1000 + i));
        writer.AddSubfile(more);
    }
    CSpcFile spc;
    EXPECT_EQ(spc.LoadBytes(writer.Encode()), 0);
    return spc;
}

TEST(SSCorrectionSpc, DescendingXIsReversedAndEachChannelHasItsSubfile) {
    CSpcFile spc = LoadedSpc(600, 250, 351, 2);
    const auto s = SSCorrectionFile::ReadSpc(spc, false);
    ASSERT_EQ(s.Result, Outcome::Ok);
    EXPECT_TRUE(s.Reversed);
    EXPECT_EQ(s.FileType, 1);
    EXPECT_EQ(s.Table.Start, 250);
    EXPECT_EQ(s.Table.Increment, 1);
    EXPECT_EQ(s.Table.Stop, 600);
    ASSERT_EQ(s.Table.Entries(), 351);
    EXPECT_EQ(s.Table.Values(1), 350.0);   // the value at 250 nm, last in the file
    EXPECT_EQ(s.Table.Values(351), 0.0);
    const auto r = SSCorrectionFile::ReadSpc(spc, true);
    ASSERT_EQ(r.Result, Outcome::Ok);
    EXPECT_EQ(r.Table.Values(1), 1350.0);
    EXPECT_EQ(r.Table.Values(351), 1000.0);
}

TEST(SSCorrectionSpc, OneCurveServesBothChannelsButAnSOnlyMultifileHasNoR) {
    CSpcFile curve = LoadedSpc(300, 310, 11, 1, false);
    ASSERT_EQ(curve.FileType(), 0);
    const auto s = SSCorrectionFile::ReadSpc(curve, false);
    const auto r = SSCorrectionFile::ReadSpc(curve, true);
    ASSERT_EQ(r.Result, Outcome::Ok);
    EXPECT_FALSE(r.Reversed);
    EXPECT_EQ(ValuesOf(s.Table), ValuesOf(r.Table));

    // What the export writes for an item without R data: S alone in a multifile.
    CSpcFile sOnly = LoadedSpc(300, 310, 11, 1, true);
    ASSERT_EQ(sOnly.FileType(), 1);
    EXPECT_EQ(SSCorrectionFile::ReadSpc(sOnly, false).Result, Outcome::Ok);
    EXPECT_EQ(SSCorrectionFile::ReadSpc(sOnly, true).Result, Outcome::NoRData);
}

TEST(SSCorrectionSpc, RefusedFiles) {
    CSpcFile halfNm = LoadedSpc(300, 700, 801, 2);   // 0.5 nm steps
    EXPECT_EQ(SSCorrectionFile::ReadSpc(halfNm, false).Result, Outcome::IncrementBelowOne);
    CSpcFile onePoint = LoadedSpc(300, 300, 1, 1);
    EXPECT_EQ(SSCorrectionFile::ReadSpc(onePoint, false).Result, Outcome::Unreadable);
    CSpcFile farAway = LoadedSpc(300, 1e7, 11, 1);
    EXPECT_EQ(SSCorrectionFile::ReadSpc(farAway, false).Result, Outcome::Unreadable);

    CSpcFile writer;
    writer.AddFirstSubfile({1, 2, 3}, {300, 301, 302});
    QByteArray bytes = writer.Encode();
    bytes[0] = char(quint8(bytes[0]) | 0x40);   // every subfile its own X
    CSpcFile ownX;
    ASSERT_EQ(ownX.LoadBytes(bytes), 0);
    EXPECT_EQ(SSCorrectionFile::ReadSpc(ownX, false).Result, Outcome::WrongFileType);
}

TEST(SSCorrectionSpc, StepRoundsHalvesToEven) {
    CSpcFile spc = LoadedSpc(300, 315, 11, 1);   // 1.5 nm
    const auto s = SSCorrectionFile::ReadSpc(spc, false);
    ASSERT_EQ(s.Result, Outcome::Ok);
    EXPECT_EQ(s.Table.Increment, 2);
}

// ---------------------------------------------------------------- lookups

CorrectionTable Table(qint16 start, qint16 inc, qint16 stop, std::vector<double> values) {
    CorrectionTable t;
    t.Values = VbArray<double>::FromVector(std::move(values), 1);
    t.Start = start;
    t.Increment = inc;
    t.Stop = stop;
    return t;
}

TEST(SSCorrectionLookup, BlankIncludesBothEndsFactorOnlyTheLower) {
    const CorrectionTable t = Table(300, 10, 320, {1, 3, 5});
    struct Case { qint32 w; double blank, factor; };
    const Case cases[] = {
        {299, 0.0, 1.0},   // below the table
        {300, 1.0, 1.0},
        {305, 2.0, 2.0},
        {310, 3.0, 3.0},   // a segment's end
        {319, 4.8, 4.8},
        {320, 5.0, 1.0},   // the stop: last blank, factor 1
        {321, 0.0, 1.0},   // above the table
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SSCorrectionFile::BlankAt(t, c.w), c.blank) << c.w;
        EXPECT_DOUBLE_EQ(SSCorrectionFile::FactorAt(t, c.w), c.factor) << c.w;
    }
}

TEST(SSCorrectionLookup, TablesShorterThanTheirRangeAndEmptyTables) {
    // One entry: no segment fits inside the range.
    const CorrectionTable one = Table(300, 10, 320, {7});
    EXPECT_EQ(SSCorrectionFile::FactorAt(one, 305), 0.0);
    EXPECT_EQ(SSCorrectionFile::BlankAt(one, 305), 0.0);
    EXPECT_EQ(SSCorrectionFile::FactorAt(one, 400), 1.0);
    // The stop lies beyond the values: wavelengths past the last segment find none.
    const CorrectionTable shortOne = Table(300, 10, 400, {1, 2});
    EXPECT_EQ(SSCorrectionFile::FactorAt(shortOne, 350), 0.0);
    EXPECT_EQ(SSCorrectionFile::BlankAt(shortOne, 350), 0.0);
    EXPECT_DOUBLE_EQ(SSCorrectionFile::BlankAt(shortOne, 310), 2.0);
    // No file read yet.
    const CorrectionTable none;
    EXPECT_EQ(SSCorrectionFile::BlankAt(none, 300), 0.0);
    EXPECT_EQ(SSCorrectionFile::FactorAt(none, 300), 1.0);
}

} // namespace
