// The text forms of curves and spectra, byte for byte with the decimal separator pinned, and
// the spectrum files read back: round trips, the columns each kind accepts, damaged files.
#include "CTreeItem.h"
#include "MTextExport.h"
#include "ScanTextReader.h"
#include "Stream.h"
#include "Vb.h"
#include <QLocale>
#include <gtest/gtest.h>

namespace {

constexpr ScanTextFormat kSSText = ScanTextFormat::SteadyState;
constexpr ScanTextFormat kGSSText = ScanTextFormat::Gated;
constexpr ScanTextFormat kFRAPText = ScanTextFormat::Frap;

class TextExport : public ::testing::Test {
protected:
    void SetUp() override {
        m_old = Vb::Locale();
        Vb::NumberLocale l;
        l.Decimal = QLatin1Char(',');
        l.Thousands = QLatin1Char('.');
        l.ShortDate = QStringLiteral("dd/mm/yyyy");
        Vb::SetLocale(l);
    }
    void TearDown() override { Vb::SetLocale(m_old); }
    static QString Text(const QStringList& lines) { return QString::fromLatin1(MTextExport::FileBytes(lines)); }

    // A steady-state item of three points; R and processed data when asked.
    static void FillSteadyState(CTreeItem& item, bool withR, bool processed) {
        item.SetItemType(TreeItemType::SteadyState);
        item.SetCanComment(true);
        item.SetItemName(QStringLiteral("Spectrum 1"));
        item.SetStartDate(46095.5);   // 14/03/2026 12:00:00
        item.SetSSSelMono(1);
        item.SetSSStartWL(400);
        item.SetSSStopWL(402);
        item.SetSSIncWL(1);
        item.SetSSDwell(0.5f);
        item.SetSSCountMode(0);
        VbTable<qint32> s(0, 1, 1, 3);
        VbTable<float> r(0, 1, 1, 3), m(0, 1, 1, 3);
        for (qint32 j = 1; j <= 3; ++j) {
            s(0, j) = 399 + j;
            s(1, j) = 100 * j;
            r(0, j) = float(399 + j);
            r(1, j) = 1.25f * float(j);
            m(0, j) = float(399 + j);
            m(1, j) = 0.5f * float(j);
        }
        item.SetSSData(s);
        item.SetDataValid(true);
        if (withR) {
            item.SetRchanData(r);
            item.SetRchanDataValid(true);
        }
        if (processed) {
            item.SetMoreData(m);
            item.SetMoreDataValid(true);
            item.SetCorrectionEquation(QStringLiteral("S/R"));
            item.SetSchannelCorrectionFile(QStringLiteral("s.cor"));
            item.SetSdarkoffset(1.5f);
        }
    }

    // A gated spectrum of two points with every scan value set.
    static void FillGated(CTreeItem& item) {
        item.SetItemType(TreeItemType::GatedSteadyState);
        item.SetItemName(QStringLiteral("Gated"));
        item.SetGSSSelMono(2);
        item.SetGSSStartWL(500);
        item.SetGSSStopWL(501);
        item.SetGSSIncWL(1);
        item.SetGSSDwell(2.5f);
        item.SetGSSCountMode(1);
        item.SetGSSFreq(100.0f);
        item.SetGSSRepDuration(0.01f);
        item.SetGSSGateDuration(2.5e-6f);
        item.SetGSSGateDelay(1e-7f);
        VbTable<qint32> g(0, 1, 1, 2);
        g(0, 1) = 500; g(1, 1) = 7;
        g(0, 2) = 501; g(1, 2) = 9;
        item.SetGSSData(g);
        item.SetDataValid(true);
    }
    // A FRAP curve of two points, the laser pulsed.
    static void FillFrap(CTreeItem& item) {
        item.SetItemType(TreeItemType::FRAP);
        item.SetCanComment(true);
        item.SetItemName(QStringLiteral("Bleach"));
        item.FRAP_AcquisitionTime_s = 10.0f;
        item.FRAP_DwellTime_s = 0.1f;
        item.FRAP_LaserOnMode = QStringLiteral("Pulsed");
        item.FRAP_LaserOnRepRate_Hz = 80000000;
        item.FRAP_LaserOnTime_s = 2.5f;
        item.FRAP_MonitoringRepRate_Hz = 5000;
        VbTable<float> f(0, 1, 0, 2);
        f(0, 1) = 0.25f; f(1, 1) = 40.0f;
        f(0, 2) = 0.5f; f(1, 2) = 41.0f;
        item.SetFRAPData(f);
        item.SetDataValid(true);
    }

private:
    Vb::NumberLocale m_old;
};

} // namespace

TEST_F(TextExport, CurveTextFileLineByLine) {
    MTextExport::CurveText c;
    c.Caption = QStringLiteral("Decay 1");
    c.RealTime = 12.5f;
    c.LiveTime = 12.25f;
    c.TimeCalibration = Vb::CStr(0.0244140625f);
    c.Comment = QStringLiteral("rhodamine");
    c.Data = VbArray<float>(1, 4);
    for (qint32 i = 1; i <= 4; ++i) c.Data(i) = 0.5f * float(i);
    c.FirstChannel = 2;
    c.LastChannel = 3;
    EXPECT_EQ(Text(MTextExport::CurveTextLines(c)).toStdString(),
              "Item name: Decay 1\r\n\r\nReal time: 12,5\r\nLive time: 12,25\r\nTime calibration: 0,02441406ns/ch\r\n\r\n"
              "Comment: \r\nrhodamine\r\n\r\nChan\tData\r\n2\t1\r\n3\t1,5\r\n");
}

TEST_F(TextExport, SteadyStateWithProcessedDataGoesOutAndComesBack) {
    CTreeItem item;
    FillSteadyState(item, true, true);
    item.SetComment(QStringLiteral("quinine"));
    const QByteArray file = MTextExport::FileBytes(MTextExport::SpectrumTextLines(item, kSSText));
    EXPECT_EQ(QString::fromLatin1(file).toStdString(),
              "{KV:SS} - this is a file signature, please do not edit it\r\n"
              "Steady state measurement: Spectrum 1\r\n"
              "Measured at: 14/03/2026 12:00:00\r\n"
              "\r\n"
              "Measurement parameters:\r\n"
              "Emission 1 Scan\r\n"
              "Start: 400nm\r\nStop: 402nm\r\nIncrement: 1nm\r\nDwell time: 0,5s\r\nCount mode: Forward\r\n"
              "Corrected data: S/R\r\nS correction file path: s.cor\r\nR correction file path: \r\n"
              "S blank file path: \r\nR blank file path: \r\nS dark offset: 1,5\r\nR dark offset: 0\r\n"
              "\r\nComment: quinine\r\n"
              "\r\n{DATA} - this is a file signature, please do not edit it\r\n"
              "Wavelength (nm)\tCounts\tmicroAmps\tCorrectedData\r\n"
              "400\t100\t1,25\t0,5\r\n401\t200\t2,5\t1\r\n402\t300\t3,75\t1,5\r\n");

    const auto read = ScanTextReader::ReadSpectrumText(file, kSSText, 1600);
    ASSERT_EQ(read.Outcome, ScanTextReader::SpectrumImport::Result::Ok);
    EXPECT_TRUE(read.RchanDataValid);
    EXPECT_TRUE(read.MoreDataValid);
    CTreeItem back;
    back.SetItemType(TreeItemType::SteadyState);
    MTextExport::ApplySpectrumImport(back, read, kSSText);
    EXPECT_EQ(back.SSData(), item.SSData());
    EXPECT_EQ(back.RchanData(), item.RchanData());
    EXPECT_EQ(back.MoreData(), item.MoreData());
    EXPECT_EQ(back.SSStartWL(), 400);
    EXPECT_EQ(back.SSStopWL(), 402);
    EXPECT_EQ(back.SSIncWL(), 1);
    EXPECT_TRUE(back.DataValid());
}

TEST_F(TextExport, SteadyStateWithoutReferenceDataHasTwoColumns) {
    CTreeItem item;
    FillSteadyState(item, false, false);
    const QStringList lines = MTextExport::SpectrumTextLines(item, kSSText);
    EXPECT_EQ(lines.back(), QStringLiteral("402\t300"));
    const auto read = ScanTextReader::ReadSpectrumText(MTextExport::FileBytes(lines), kSSText, 1600);
    ASSERT_EQ(read.Outcome, ScanTextReader::SpectrumImport::Result::Ok);
    EXPECT_FALSE(read.RchanDataValid);
    EXPECT_FALSE(read.MoreDataValid);
    EXPECT_FLOAT_EQ(read.RchanData(1, 2), 0.0f);
}

TEST_F(TextExport, GatedSpectraWriteFourNamesAndTwoColumnsAndReadOnlyTwo) {
    CTreeItem item;
    item.SetItemType(TreeItemType::GatedSteadyState);
    item.SetItemName(QStringLiteral("Gated"));
    item.SetGSSSelMono(7);   // no scan line; a warning in the log
    item.SetGSSFreq(100.0f);
    VbTable<qint32> g(0, 1, 1, 2);
    g(0, 1) = 500; g(1, 1) = 7;
    g(0, 2) = 501; g(1, 2) = 9;
    item.SetGSSData(g);
    QStringList lines = MTextExport::SpectrumTextLines(item, kGSSText);
    EXPECT_EQ(lines[5], QStringLiteral("Start: 0nm"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Rep. rate: 100Hz")));
    EXPECT_EQ(lines[lines.size() - 3], QStringLiteral("Wavelength (nm)\tCounts\tmicroAmps\tCorrectedData"));
    EXPECT_EQ(lines.back(), QStringLiteral("501\t9"));
    lines << QStringLiteral("502\t1\t2");
    const auto read = ScanTextReader::ReadSpectrumText(MTextExport::FileBytes(lines), kGSSText, 1600);
    ASSERT_EQ(read.Outcome, ScanTextReader::SpectrumImport::Result::Ok);
    EXPECT_EQ(read.GSSData, g);
    EXPECT_EQ(read.SkippedLines, QStringList{QStringLiteral("502\t1\t2")});
}

TEST_F(TextExport, FrapContinuousLaserTakesThePowerBranch) {
    CTreeItem item;
    FillFrap(item);
    item.FRAP_LaserOnMode = QStringLiteral("CW");
    item.FRAP_LaserOnRepRate_Hz = 0;
    item.FRAP_LaserOnPower = 75.0f;
    item.FRAP_LaserOnTime_s = 2.0f;
    const QStringList lines = MTextExport::SpectrumTextLines(item, kFRAPText);
    EXPECT_TRUE(lines.contains(QStringLiteral("Laser power level: 75%")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Laser repetition rate: 0Hz")));
    EXPECT_EQ(lines.back(), QStringLiteral("0,5\t41"));   // times with the pattern "0.#"
    const auto read = ScanTextReader::ReadSpectrumText(MTextExport::FileBytes(lines), kFRAPText, 1600);
    ASSERT_EQ(read.Outcome, ScanTextReader::SpectrumImport::Result::Ok);
    EXPECT_EQ(read.LaserMode, QStringLiteral(" CW"));
    EXPECT_FLOAT_EQ(read.LaserPower, 75.0f);
    EXPECT_EQ(read.MonitoringRepRate, 5000);
    EXPECT_FLOAT_EQ(read.FRAPData(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(read.FRAPData(1, 2), 41.0f);
    CTreeItem back;
    back.SetItemType(TreeItemType::FRAP);
    MTextExport::ApplySpectrumImport(back, read, kFRAPText);
    // Exported again, the item still writes the power branch.
    EXPECT_EQ(back.FRAP_LaserOnMode, QStringLiteral("CW"));
}

TEST_F(TextExport, DamagedSpectrumFilesAreRefused) {
    CTreeItem item;
    FillSteadyState(item, true, false);
    const QStringList good = MTextExport::SpectrumTextLines(item, kSSText);
    using R = ScanTextReader::SpectrumImport::Result;
    QStringList noStart = good;
    noStart.removeAt(noStart.indexOf(QStringLiteral("Start: 400nm")));
    QStringList badNumber = good;
    badNumber.back() = QStringLiteral("402\tlots\t1");
    QStringList noData = good;
    noData.removeAt(noData.indexOf(QStringLiteral("{DATA} - this is a file signature, please do not edit it")));
    QStringList hugeStart = good;
    hugeStart.replace(hugeStart.indexOf(QStringLiteral("Start: 400nm")), QStringLiteral("Start: 99999nm"));
    // Each refusal with the reason that holds: only a file without its signature is told so.
    const struct { const char* name; QByteArray bytes; ScanTextFormat format; qint32 max; R outcome; const char* problem; } cases[] = {
        {"another kind's signature", MTextExport::FileBytes(good), kGSSText, 1600, R::NoSignature, ""},
        {"empty file", QByteArray(), kSSText, 1600, R::NoSignature, ""},
        {"blank lines only", QByteArray("\r\n\r\n"), kSSText, 1600, R::NoSignature, ""},
        {"white lines only", QByteArray("\r\n \r\n\t"), kSSText, 1600, R::NoSignature, ""},
        {"no Start line", MTextExport::FileBytes(noStart), kSSText, 1600, R::Unreadable, "the line \"Start:\" is missing"},
        {"no data line", MTextExport::FileBytes(noData), kSSText, 1600, R::Unreadable, "the line \"{DATA}\" is missing"},
        {"more points than the arrays hold", MTextExport::FileBytes(good), kSSText, 2, R::Unreadable, "it holds more than 2 points"},
        {"a count that is no number", MTextExport::FileBytes(badNumber), kSSText, 1600, R::Unreadable,
         "the line [402\tlots\t1] holds no point"},
        {"a start beyond its type", MTextExport::FileBytes(hugeStart), kSSText, 1600, R::Unreadable,
         "a value of its header is out of range (Overflow)"},
    };
    for (const auto& c : cases) {
        const auto read = ScanTextReader::ReadSpectrumText(c.bytes, c.format, c.max);
        EXPECT_EQ(read.Outcome, c.outcome) << c.name;
        EXPECT_EQ(read.Problem.toStdString(), c.problem) << c.name;
    }
}

TEST_F(TextExport, AHeaderWithoutPointsIsRefusedAndBlankLinesAfterThePointsAreNone) {
    using R = ScanTextReader::SpectrumImport::Result;
    CTreeItem ss, gss, frap;
    FillSteadyState(ss, true, false);
    FillGated(gss);
    FillFrap(frap);
    const struct { const char* name; const CTreeItem& item; ScanTextFormat format; qint32 points; } kinds[] = {
        {"steady state", ss, kSSText, 3}, {"gated", gss, kGSSText, 2}, {"FRAP", frap, kFRAPText, 2}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const QStringList lines = MTextExport::SpectrumTextLines(k.item, k.format);
        const QStringList header = lines.mid(0, lines.size() - k.points);
        ASSERT_TRUE(header.back().contains(QLatin1String("Counts")));
        EXPECT_EQ(ScanTextReader::ReadSpectrumText(MTextExport::FileBytes(header), k.format, 1600).Outcome, R::NoPoints);
        EXPECT_EQ(ScanTextReader::ReadSpectrumText(MTextExport::FileBytes(header + QStringList{QString(), QString()}), k.format, 1600)
                      .Outcome,
                  R::NoPoints);
        // Nothing after the data signature, not even the column names.
        EXPECT_EQ(ScanTextReader::ReadSpectrumText(MTextExport::FileBytes(header.mid(0, header.size() - 1)), k.format, 1600)
                      .Outcome,
                  R::NoPoints);
        // Blank and white lines after the points, as an editor leaves them.
        QByteArray trailing = MTextExport::FileBytes(lines) + "\r\n\r\n  \r\n\t\r\n";
        const auto read = ScanTextReader::ReadSpectrumText(trailing, k.format, 1600);
        ASSERT_EQ(read.Outcome, R::Ok);
        EXPECT_TRUE(read.SkippedLines.isEmpty());
        const auto plain = ScanTextReader::ReadSpectrumText(MTextExport::FileBytes(lines), k.format, 1600);
        EXPECT_EQ(read.SSData, plain.SSData);
        EXPECT_EQ(read.GSSData, plain.GSSData);
        EXPECT_EQ(read.FRAPData, plain.FRAPData);
        // A blank line between the points still reads the points after it.
        QStringList gap = lines;
        gap.insert(lines.size() - 1, QString());
        const auto gapped = ScanTextReader::ReadSpectrumText(MTextExport::FileBytes(gap), k.format, 1600);
        ASSERT_EQ(gapped.Outcome, R::Ok);
        EXPECT_EQ(gapped.SSData, plain.SSData);
        EXPECT_EQ(gapped.GSSData, plain.GSSData);
        EXPECT_EQ(gapped.FRAPData, plain.FRAPData);
    }
    // Gated rows of the wrong width are skipped: a file of nothing else has no points.
    QStringList wide = MTextExport::SpectrumTextLines(gss, kGSSText);
    wide[wide.size() - 1] += QStringLiteral("\t1");
    wide[wide.size() - 2] += QStringLiteral("\t1");
    EXPECT_EQ(ScanTextReader::ReadSpectrumText(MTextExport::FileBytes(wide), kGSSText, 1600).Outcome, R::NoPoints);
}

// What the header says comes back with the points: the imported item, exported again, writes
// the file it came from.
TEST_F(TextExport, AnImportedSpectrumExportedAgainWritesTheSameFile) {
    const double measured = VbDate::FromDateTime(QDateTime(QDate(2026, 12, 14), QTime(9, 41, 7))).Value;
    CTreeItem ss, corrected, gss, frap;
    FillSteadyState(ss, true, false);
    ss.SetStartDate(measured);
    ss.SetSSDwell(1.0f);
    ss.SetSSCountMode(1);
    ss.SetComment(QStringLiteral("quinine sulphate\r\n\r\nin 0,1 M H2SO4"));
    FillSteadyState(corrected, true, true);
    corrected.SetSSSelMono(2);
    corrected.SetRBlankCorrectionFile(QStringLiteral("C:\\Cal\\r blank.txt"));
    corrected.SetRdarkoffset(-0.25f);
    FillGated(gss);
    gss.SetStartDate(measured);
    FillFrap(frap);
    frap.SetStartDate(measured);
    frap.SetComment(QStringLiteral("bleached at the centre"));
    const struct { const char* name; const CTreeItem& item; ScanTextFormat format; } kinds[] = {
        {"steady state", ss, kSSText}, {"corrected steady state", corrected, kSSText}, {"gated", gss, kGSSText}, {"FRAP", frap, kFRAPText}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const QByteArray file = MTextExport::FileBytes(MTextExport::SpectrumTextLines(k.item, k.format));
        const auto read = ScanTextReader::ReadSpectrumText(file, k.format, 1600);
        ASSERT_EQ(read.Outcome, ScanTextReader::SpectrumImport::Result::Ok);
        CTreeItem back;
        back.SetItemType(k.item.ItemType());
        back.SetCanComment(true);
        back.SetItemName(k.item.ItemName());
        MTextExport::ApplySpectrumImport(back, read, k.format);
        EXPECT_EQ(QString::fromLatin1(MTextExport::FileBytes(MTextExport::SpectrumTextLines(back, k.format))).toStdString(),
                  QString::fromLatin1(file).toStdString());
        EXPECT_EQ(back.StartDate(), k.item.StartDate());
        EXPECT_EQ(back.Comment(), k.item.Comment());
    }
    EXPECT_TRUE(MTextExport::SpectrumTextLines(ss, kSSText).contains(QStringLiteral("Measured at: 14/12/2026 09:41:07")));
}

TEST_F(TextExport, AHeaderValueThatCannotBeReadLeavesTheItemsOwn) {
    CTreeItem item;
    FillSteadyState(item, false, false);
    QStringList lines = MTextExport::SpectrumTextLines(item, kSSText);
    lines.replace(lines.indexOf(QStringLiteral("Dwell time: 0,5s")), QStringLiteral("Dwell time: long"));
    lines.replace(lines.indexOf(QStringLiteral("Emission 1 Scan")), QStringLiteral("Sideways Scan"));
    lines.replace(2, QStringLiteral("Measured at: yesterday"));
    const auto read = ScanTextReader::ReadSpectrumText(MTextExport::FileBytes(lines), kSSText, 1600);
    ASSERT_EQ(read.Outcome, ScanTextReader::SpectrumImport::Result::Ok);
    CTreeItem back;
    back.SetItemType(TreeItemType::SteadyState);
    back.SetSSSelMono(2);
    back.SetSSDwell(3.0f);
    MTextExport::ApplySpectrumImport(back, read, kSSText);
    EXPECT_EQ(back.SSSelMono(), 2);
    EXPECT_FLOAT_EQ(back.SSDwell(), 3.0f);
    EXPECT_EQ(back.StartDate(), -1.0);
    EXPECT_EQ(back.SSData(), item.SSData());
}

TEST_F(TextExport, DatesReadBackInTheUsersForm) {
    const struct { const char* shortDate; QChar dateSep; QChar timeSep; double date; const char* text; } cases[] = {
        {"dd/mm/yyyy", u'/', u':', 46370.6535532407, "14/12/2026 15:41:07"},
        {"m/d/yy", u'/', u':', 46370.6535532407, "12/14/26 15:41:07"},
        {"yyyy/mm/dd", u'-', u'.', 46370.6535532407, "2026-12-14 15.41.07"},
        {"dd/mm/yyyy", u'.', u'.', 46370.0, "14.12.2026"},
        {"dd/mm/yyyy", u'/', u':', 0.25, "06:00:00"},
        {"dd/mm/yyyy", u'/', u':', -1.0, "29/12/1899"},
        {"d/m/yy", u'/', u':', 10959.0, "1/1/30"},
    };
    const Vb::NumberLocale old = Vb::Locale();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Vb::NumberLocale l = old;
        l.ShortDate = QString::fromLatin1(c.shortDate);
        l.DateSeparator = c.dateSep;
        l.TimeSeparator = c.timeSep;
        Vb::SetLocale(l);
        EXPECT_EQ(MTextExport::DateText(c.date), QString::fromLatin1(c.text));
        const std::optional<double> back = MTextExport::DateFromText(QString::fromLatin1(c.text));
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(*back, c.date, 1e-8);
    }
    Vb::SetLocale(old);
    for (const char* bad : {"", "yesterday", "31/02/2026", "14/12/2026 25:00:00", "14/12/2026 09:41:07 extra", "14/12"})
        EXPECT_FALSE(MTextExport::DateFromText(QString::fromLatin1(bad)).has_value()) << bad;
}

// The short date forms users have (as the program takes them from the system), C's with its
// month name among them: every date the program writes in one of them is read back in it, and a
// file written under one form is read under another wherever its text says which date it is.
TEST_F(TextExport, DatesComeBackUnderEveryUsersForm) {
    const QLocale::Language languages[] = {QLocale::C,        QLocale::English, QLocale::German,   QLocale::French,
                                           QLocale::Japanese, QLocale::Korean,  QLocale::Hungarian, QLocale::Chinese,
                                           QLocale::Russian,  QLocale::Dutch,   QLocale::Finnish,  QLocale::Bulgarian};
    const auto at = [](int y, int mo, int d, int h, int mi, int sec) {
        return VbDate::FromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, sec))).Value;
    };
    // Dates within 1930-2029, so that forms with a two-digit year name them too.
    const double dates[] = {at(2026, 12, 14, 23, 23, 53), at(2026, 12, 14, 0, 0, 0), at(2003, 2, 1, 4, 5, 6),
                            at(1930, 1, 1, 12, 0, 0), 0.25};
    const Vb::NumberLocale old = Vb::Locale();
    const auto formOf = [&](QLocale::Language language, QChar timeSep) {
        Vb::NumberLocale l = old;
        l.ShortDate = Vb::DatePatternFromQt(QLocale(language).dateFormat(QLocale::ShortFormat));
        l.TimeSeparator = timeSep;
        return l;
    };
    for (const QLocale::Language language : languages)
        for (const QChar timeSep : {QChar(u':'), QChar(u'.')}) {
            const Vb::NumberLocale form = formOf(language, timeSep);
            Vb::SetLocale(form);
            for (const double date : dates) {
                const QString text = MTextExport::DateText(date);
                SCOPED_TRACE((QLocale::languageToString(language) + QStringLiteral(" ") + form.ShortDate +
                              QStringLiteral(": ") + text).toStdString());
                const std::optional<double> back = MTextExport::DateFromText(text);
                ASSERT_TRUE(back.has_value());
                EXPECT_EQ(MTextExport::DateText(*back), text);
                EXPECT_NEAR(*back, date, 1e-8);
            }
        }
    // Exported under the C form (the only locale of a fresh machine), imported under another.
    Vb::SetLocale(formOf(QLocale::C, u':'));
    const double measured = at(2026, 12, 14, 23, 23, 53);
    const QString written = MTextExport::DateText(measured);
    ASSERT_TRUE(written.contains(QLatin1String("Dec"))) << written.toStdString();
    // A four-digit year first, a month name or a day past 12 says which date it is, whatever the
    // form of the reader.
    Vb::SetLocale(formOf(QLocale::Japanese, u':'));
    const QString yearFirst = MTextExport::DateText(measured);
    Vb::SetLocale(formOf(QLocale::French, u':'));
    const QString dayFirst = MTextExport::DateText(measured);
    for (const QLocale::Language reader : {QLocale::C, QLocale::English, QLocale::German, QLocale::Japanese, QLocale::Korean}) {
        Vb::SetLocale(formOf(reader, u':'));
        for (const QString& text : {written, yearFirst, dayFirst}) {
            SCOPED_TRACE((QLocale::languageToString(reader) + QStringLiteral(" reads ") + text).toStdString());
            const std::optional<double> back = MTextExport::DateFromText(text);
            ASSERT_TRUE(back.has_value());
            EXPECT_NEAR(*back, measured, 1e-8);
        }
    }
    Vb::SetLocale(old);
    for (const char* bad : {"14 Dec", "14 Foo 2026", "Dec 2026 23:23:53", "14 Dec 2026 23:23", "2026-13-14"})
        EXPECT_FALSE(MTextExport::DateFromText(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST_F(TextExport, ClipboardTexts) {
    VbArray<float> d(1, 3);
    d(1) = 1.5f; d(2) = 2.0f; d(3) = 3.0f;
    EXPECT_EQ(MTextExport::ClipboardCurve(d, 1, 3), QStringLiteral("1,5\r\n2\r\n3"));
    VbArray<float> prompt(1, 2), decay(0, 2);
    prompt(1) = 5; prompt(2) = 6;
    decay(0) = 9; decay(1) = 7; decay(2) = 8;
    EXPECT_EQ(MTextExport::ClipboardTres(prompt, true, {{QStringLiteral("Decay [500nm]"), decay}}, 2),
              QStringLiteral("Prompt\tDecay [500nm]\r\n\t9\r\n5\t7\r\n6\t8"));
    EXPECT_EQ(MTextExport::ClipboardTres(VbArray<float>(), false, {}, 1), QStringLiteral("Prompt\r\n\r\n0"));
}

TEST_F(TextExport, SliceTexts) {
    VbArray<float> a(1, 2), b(1, 2);
    a(1) = 1.4f; a(2) = 2.5f;
    b(1) = 3.6f; b(2) = 4.5f;
    EXPECT_EQ(Text(MTextExport::SliceTextLines({{QStringLiteral("S1"), a}}, false, 500, 10)).toStdString(),
              "Wavelength (nm)\tCounts\r\n500\t1\r\n510\t2\r\n");
    EXPECT_EQ(Text(MTextExport::SliceTextLines({{QStringLiteral("S1"), a}, {QStringLiteral("S2"), b}}, true, 500, 10)).toStdString(),
              "S1\r\nWavelength (nm)\tCounts\r\n500\t1\r\n510\t2\r\n\r\nS2\r\nWavelength (nm)\tCounts\r\n500\t4\r\n510\t4\r\n\r\n");
}

TEST_F(TextExport, DatesInTheDefaultText) {
    EXPECT_EQ(MTextExport::DateText(46095.5), QStringLiteral("14/03/2026 12:00:00"));
    EXPECT_EQ(MTextExport::DateText(46095.0), QStringLiteral("14/03/2026"));
    EXPECT_EQ(MTextExport::DateText(0.25), QStringLiteral("06:00:00"));
}
