// The TAC calibration commands on a window: reading the calibration file with its recovery
// choices, writing it back, opening it in the user's editor, and calibrating the present range
// from a marker comb (a synthetic one, and one the simulated hub TDC card counts).
#include "NoFileAtName.h"
#include <QElapsedTimer>
#include <functional>
#include "TestLog.h"
#include "AppError.h"
#include "CXBox.h"
#include "CalFileEditor.h"
#include "FAutoCalibrate.h"
#include "FileRefusal.h"
#include "IFrameHost.h"
#include "ITdcServer.h"
#include "MFit22.h"
#include "MGlobalsSettings.h"
#include "NullTDCDriver.h"
#include "RecordingLauncher.h"
#include "RunFixture.h"
#include "SimTdcServer.h"
#include "TimeCalFile.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTest>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

namespace {

QString Setting(const char* key) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QString::fromLatin1(key), QString());
}
void SetSetting(const char* key, const QVariant& value) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QString::fromLatin1(key), value);
}

// Fifteen value lines 1..15 scaled, as a calibration file.
QByteArray CalBytes(float scale, int lines = 15, const QByteArray& divider = QByteArray()) {
    QByteArray b;
    for (int i = 1; i <= lines; ++i) b += TimeCalFile::RangeName(i).toLatin1() + ";" + QByteArray::number(double(i * scale)) + "\r\n";
    if (!divider.isEmpty()) b += divider + "\r\n";
    return b;
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class CalibrationTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        m_base = MGlobals::BaseTCalTable;
        m_divider = MGlobals::BiasedAmpDivider;
        MGlobals::BaseTCalTable = VbArray<float>(1, 15);
        MGlobals::TCalTable = VbArray<float>(1, 15);
        MGlobals::BiasedAmpDivider = 0.0f;
    }
    void TearDown() override {
        CalFileEditor::Install({});
        MGlobals::BaseTCalTable = m_base;
        MGlobals::BiasedAmpDivider = m_divider;
        RunTest::TearDown();
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = home.Path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    void ExpectTables(float scale) {
        for (int i = 1; i <= 15; ++i) {
            EXPECT_FLOAT_EQ(MGlobals::BaseTCalTable(i), i * scale) << i;
            EXPECT_FLOAT_EQ(MGlobals::TCalTable(i), i * scale) << i;
        }
    }
    bool TCalAllZero() {
        for (int i = 1; i <= 15; ++i)
            if (MGlobals::TCalTable(i) != 0.0f) return false;
        return true;
    }
    // A curve item of the given data, current and holding valid data (the same item again on
    // later calls).
    void CurrentCurve(const VbArray<float>& data) {
        if (m_curveItem == 0) m_curveItem = AddCurrent(1, false, data.UBound());
        Item(m_curveItem)->SetData(data);
        Item(m_curveItem)->SetDataValid(true);
    }
    // Markers 3 channels wide every `every` channels, 1000 counts high on a floor of 2.
    static VbArray<float> Comb(int channels, int every) {
        VbArray<float> c(1, channels);
        for (int j = 1; j <= channels; ++j) c(j) = 2.0f;
        for (int m = every / 2; m + 1 < channels; m += every)
            for (int k = -1; k <= 1; ++k) c(m + k) = 1000.0f;
        return c;
    }

    VbArray<float> m_base;
    float m_divider = 0.0f;
    qint32 m_curveItem = 0;
};

} // namespace

// ---- Reading

TEST_F(CalibrationTest, AFileIsReadIntoBothTablesWithItsDividerAndRemembered) {
    const QString path = Write("tac.cal", CalBytes(0.5f, 15, "8"));
    SetSetting("Uncal", "True");
    MGlobals::TCalTable = VbArray<float>(1, 3);   // a table of other bounds is made whole
    QString p = path;
    w.ReadCalFile(p, false);
    EXPECT_TRUE(prompt.Asks().empty());
    ExpectTables(0.5f);
    EXPECT_EQ(MGlobals::BiasedAmpDivider, 8.0f);
    EXPECT_EQ(Setting("CalFile"), path);
    EXPECT_EQ(Setting("Uncal"), "False");

    // A file without a divider line leaves the divider as it was.
    const QString second = Write("second.cal", CalBytes(2.0f));
    p = second;
    w.ReadCalFile(p, false);
    ExpectTables(2.0f);
    EXPECT_EQ(MGlobals::BiasedAmpDivider, 8.0f);
}

TEST_F(CalibrationTest, AMissingOrUnnamedFileAsksForAnotherAndACancelLeavesTheTAC) {
    struct Case {
        QString path;
        QString warning;
    } cases[] = {
        {home.Path() + "/gone.cal", "Time calibration file: " + home.Path() + "/gone.cal not found.\r\n\r\nPlease choose another calibration file."},
        {QString(), "No time calibration file found.\r\n\r\nPlease choose a calibration file."},
        {home.Path() + "/pipe.cal", "Time calibration file: " + home.Path() + "/pipe.cal is a named pipe, not a file.\r\n\r\nPlease choose another calibration file."},
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.Path() + "/pipe.cal").constData(), 0600), 0);
    for (const Case& c : cases) {
        prompt.Clear();
        MGlobals::BaseTCalTable(3) = 7.0f;
        prompt.QueueMsgBox(Ui::OK);
        prompt.QueueOpenFile(std::nullopt);
        prompt.QueueMsgBox(Ui::OK);
        QString p = c.path;
        w.ReadCalFile(p, false);
        ASSERT_EQ(prompt.Asks().size(), 3u);
        EXPECT_EQ(prompt.Asks()[0].Text, c.warning);
        EXPECT_EQ(prompt.Asks()[0].Title, "Calibrating...");
        EXPECT_EQ(prompt.Asks()[1].Request.Title, "Choose Calibration File");
        EXPECT_EQ(prompt.Asks()[1].Request.Filter, "Calibration Files (*.cal)|*.cal");
        EXPECT_EQ(prompt.Asks()[2].Text, "TAC will remain uncalibrated until a valid calibration file is chosen.");
        EXPECT_EQ(MGlobals::BaseTCalTable(3), 7.0f);
        EXPECT_EQ(Setting("CalFile"), QString());
    }
}

TEST_F(CalibrationTest, ChoosingAtOnceAsksOnlyForTheFile) {
    prompt.QueueOpenFile(std::nullopt);
    QString p;
    w.ReadCalFile(p, true);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.Asks()[0].kind, Ui::ScriptedPrompt::Kind::OpenFile);

    const QString chosen = Write("chosen.cal", CalBytes(3.0f));
    prompt.QueueOpenFile(chosen);
    w.ReadCalFile(p, true);
    EXPECT_EQ(p, chosen);
    ExpectTables(3.0f);
    EXPECT_EQ(Setting("CalFile"), chosen);
}

TEST_F(CalibrationTest, AFileThatCannotBeReadOffersRetryChooseOrContinue) {
    const QString good = Write("good.cal", CalBytes(1.5f));
    const QString shortFile = Write("short.cal", CalBytes(1.0f, 14));
    QStringList captions, yesNo;
    QString text;

    // Retry after the file was put right reads it.
    prompt.QueueModal([&](QDialog& d) {
        auto& box = static_cast<CXBoxDialog&>(d);
        for (int id : box.ButtonIds()) captions << box.CaptionOf(id);
        text = box.Text();
        Write("short.cal", CalBytes(1.5f));
        return int(Ui::Abort);   // the first button
    });
    QString p = shortFile;
    w.ReadCalFile(p, false);
    EXPECT_EQ(captions, (QStringList{"&Retry", "Ch&oose", "&Continue"}));
    EXPECT_EQ(text, "There was an error reading the calibration file " + shortFile + "  [62, Input past end of file]\r\n\r\n"
                    "Do you want to retry this file, choose another or continue (the TAC will be uncalibrated)?");
    EXPECT_EQ(prompt.LastAsk().Title, "Load Time Calibration File");
    ExpectTables(1.5f);
    EXPECT_EQ(Setting("CalFile"), shortFile);

    // Choose reads another file.
    Write("short.cal", CalBytes(1.0f, 14));
    prompt.QueueModal(int(Ui::Retry));   // the second button
    prompt.QueueOpenFile(good);
    p = shortFile;
    w.ReadCalFile(p, false);
    EXPECT_EQ(p, good);
    ExpectTables(1.5f);
    EXPECT_EQ(Setting("CalFile"), good);

    // Continue, then No: uncalibrated now, and nothing is loaded at the next start.
    prompt.QueueModal(int(Ui::Ignore));   // the third button
    prompt.QueueModal([&](QDialog& d) {
        auto& box = static_cast<CXBoxDialog&>(d);
        for (int id : box.ButtonIds()) yesNo << box.CaptionOf(id);
        text = box.Text();
        return int(Ui::No);
    });
    p = shortFile;
    w.ReadCalFile(p, false);
    EXPECT_EQ(yesNo, (QStringList{"&Yes", "&No"}));
    EXPECT_EQ(text, "Do you want Kestrova to attempt to load the current time calibation file at startup in future?");
    EXPECT_TRUE(TCalAllZero());
    EXPECT_FLOAT_EQ(MGlobals::BaseTCalTable(15), 15 * 1.5f);   // the last good file's base stays
    EXPECT_EQ(Setting("Uncal"), "True");
    EXPECT_EQ(Setting("CalFile"), good);
}

// The recovery box names the file and gives the read's error number and description, as the
// log does; a file refused before it is read is said in words, without the program's own number.
TEST_F(CalibrationTest, TheRecoveryBoxGivesTheErrorsNumberAndDescription) {
    struct Case { QString name; QByteArray bytes; QString error; QString why; std::function<bool(const QByteArray&)> make; };
    std::vector<Case> cases{
        {"short.cal", CalBytes(1.0f, 14), QStringLiteral("62, Input past end of file"), QStringLiteral("  [62, Input past end of file]"), nullptr},
        {"word.cal", CalBytes(1.0f).replace("5us;7", "5us;seven"), QStringLiteral("13, Type mismatch"),
         QStringLiteral("  [13, Type mismatch]"), nullptr},
        {"huge.cal", QByteArray(TimeCalFile::MaxFileBytes + 1, '1'),
         QString::number(FileRefusal::ErrTooLarge) + QStringLiteral(", the file is too large"),
         QStringLiteral(": it is larger than the 64 KB a calibration file may have."), nullptr},
    };
    // What is no file is named at once, never waited on nor read without end.
    for (const NoFileAtName& n : EveryNoFileAtName()) {
        const QString words = QStringLiteral("it is ") + QString::fromLatin1(n.Kind) + QStringLiteral(", not a file");
        cases.push_back({NoFileName(n, ".cal"), {},
                         QStringLiteral("70, ") + words, QStringLiteral(": ") + words + QStringLiteral("."), n.Make});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = c.make ? home.Path() + QLatin1Char('/') + c.name : Write(c.name, c.bytes);
        if (c.make) ASSERT_TRUE(c.make(QFile::encodeName(path)));
        const PipeRelease release(QFile::encodeName(path));
        QString text;
        // What is no file is chosen in the dialog (at the start it is said to be no file first).
        if (c.make) prompt.QueueOpenFile(path);
        prompt.QueueModal([&](QDialog& d) {
            text = static_cast<CXBoxDialog&>(d).Text();
            return int(Ui::Ignore);   // Continue
        });
        prompt.QueueModal(int(Ui::Yes));
        LogSince log;
        log.Take();
        QString p = path;
        QElapsedTimer took;
        took.start();
        w.ReadCalFile(p, bool(c.make));
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(text, "There was an error reading the calibration file " + path + c.why +
                            "\r\n\r\nDo you want to retry this file, choose another or continue (the TAC will be uncalibrated)?");
        const QString lines = log.Take().join('\n');
        EXPECT_TRUE(lines.contains(QStringLiteral("AFMain.ReadCalFile: Error ") + c.error)) << lines.toStdString();
    }
}

// A file that gives the range in use no time per channel (all zeros, as a file never
// calibrated is, or that one line 0 or less) is refused in one box naming it and why, and the
// calibration, the divider and the settings stay as they were; zeros on lines of other ranges
// do not stop a file whose range in use is calibrated.
TEST_F(CalibrationTest, AFileWithoutATimeForTheRangeInUseIsRefusedAndTheCalibrationKept) {
    const QString good = Write("good.cal", CalBytes(1.5f, 15, "4"));
    const QString kept = "The calibration stays as it was: ";
    const QString uncalibrated = "TAC will remain uncalibrated until a valid calibration file is chosen.";
    struct Case {
        const char* name;
        bool calibratedBefore;
        const char* lastTac;   // the TAC range last chosen
        double hubRangeNs;     // the range the hub's TAC has now; 0: not told yet
        QByteArray bytes;
        QString refusal;       // empty: the file is taken
    };
    QByteArray zeros = CalBytes(0.0f, 15, "2");
    QByteArray third = CalBytes(1.0f);
    third.replace("200ns;3", "200ns;0");
    QByteArray others = CalBytes(0.0f);
    others.replace("200ns;0", "200ns;0.25");
    QByteArray negative = CalBytes(1.0f);
    negative.replace("50ns;1", "50ns;-0.5");
    const Case cases[] = {
        {"zeros at start-up", false, "1", 0.0, zeros, "(50ns) is 0 ns per channel"},
        {"zeros over a calibration", true, "1", 0.0, zeros, "(50ns) is 0 ns per channel"},
        {"0 on the range last chosen", true, "3", 0.0, third, "(200ns) is 0 ns per channel"},
        {"0 on the hub's present range", true, "1", 200.0, third, "(200ns) is 0 ns per channel"},
        {"below 0", true, "1", 0.0, negative, "(50ns) is -0.5 ns per channel"},
        {"0 on the ranges not in use", true, "3", 0.0, others, QString()},
        {"0 on the range last chosen, the hub's elsewhere", true, "1", 200.0, others, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        MGlobals::BaseTCalTable = VbArray<float>(1, 15);
        MGlobals::TCalTable = VbArray<float>(1, 15);
        MGlobals::BiasedAmpDivider = 0.0f;
        SetSetting("CalFile", QString());
        SetSetting("LastTAC", QString::fromLatin1(c.lastTac));
        instruments.Hub.RangeNs = 0.0;
        if (c.calibratedBefore) {
            QString p = good;
            w.ReadCalFile(p, false);
            ASSERT_TRUE(prompt.Asks().empty());
        }
        SetSetting("Uncal", "True");
        instruments.Hub.RangeNs = c.hubRangeNs;
        const QString path = Write("zeros.cal", c.bytes);
        if (!c.refusal.isEmpty()) prompt.QueueMsgBox(Ui::OK);
        QString p = path;
        w.ReadCalFile(p, false);
        EXPECT_EQ(prompt.Pending(), 0u);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(prompt.Asks().empty());
            EXPECT_FLOAT_EQ(MGlobals::TCalTable(3), 0.25f);
            EXPECT_EQ(Setting("CalFile"), path);
            continue;
        }
        ASSERT_EQ(prompt.Asks().size(), 1u);
        const QString range = QString::fromLatin1(c.lastTac) == "3" || c.hubRangeNs > 0 ? "3" : "1";
        const float before = c.calibratedBefore ? 1.5f * range.toFloat() : 0.0f;
        EXPECT_EQ(prompt.LastAsk().Text,
                  "The calibration file " + path + " was not loaded: its time calibration for the present time range " + c.refusal +
                      ", and a time calibration must be more than 0 (with 0 the ns scale disappears altogether).\r\n\r\n" +
                      (c.calibratedBefore ? kept + Vb::CStr(before) + " ns per channel." : uncalibrated));
        EXPECT_EQ(prompt.LastAsk().Title, "Load Time Calibration File");
        EXPECT_EQ(prompt.LastAsk().Style & 0x70, Ui::Exclamation);
        if (c.calibratedBefore) {
            ExpectTables(1.5f);
            EXPECT_EQ(MGlobals::BiasedAmpDivider, 4.0f);
            EXPECT_EQ(Setting("CalFile"), good);
        } else {
            EXPECT_TRUE(TCalAllZero());
            EXPECT_EQ(MGlobals::BiasedAmpDivider, 0.0f);
            EXPECT_EQ(Setting("CalFile"), QString());
        }
        EXPECT_EQ(Setting("Uncal"), "True");
    }
}

TEST_F(CalibrationTest, ContinueWithYesOrClosingTheBoxLeavesTheStartUpAlone) {
    const QString bad = Write("bad.cal", CalBytes(1.0f).replace("5us;7", "5us;seven"));
    SetSetting("Uncal", "False");
    struct Case {
        const char* name;
        std::vector<int> answers;
    } cases[] = {{"Continue, Yes", {Ui::Ignore, Ui::Yes}}, {"closed", {Ui::Cancel}}};
    for (const Case& c : cases) {
        MGlobals::TCalTable(2) = 1.0f;
        for (int a : c.answers) prompt.QueueModal(a);
        QString p = bad;
        w.ReadCalFile(p, false);
        EXPECT_EQ(prompt.Pending(), 0u) << c.name;
        EXPECT_TRUE(TCalAllZero()) << c.name;
        EXPECT_EQ(Setting("Uncal"), "False") << c.name;
    }
    EXPECT_EQ(prompt.Asks()[0].Title, "Load Time Calibration File");
}

// ---- Writing

TEST_F(CalibrationTest, WritingReplacesTheNamedFileOrAsksForANewOne) {
    for (int i = 1; i <= 15; ++i) MGlobals::BaseTCalTable(i) = i * 0.25f;
    // No file yet: the save dialog; a cancel writes nothing.
    prompt.QueueSaveFile(std::nullopt);
    EXPECT_FALSE(w.WriteCalFile());
    EXPECT_EQ(prompt.LastAsk().Request.Title, "Save new .cal file");
    EXPECT_EQ(prompt.LastAsk().Request.DefaultExt, ".cal");
    EXPECT_TRUE(prompt.LastAsk().Request.Flags & Ui::OverwritePrompt);
    EXPECT_EQ(Setting("CalFile"), QString());

    const QString path = home.Path() + "/new.cal";
    prompt.QueueSaveFile(path);
    ASSERT_TRUE(w.WriteCalFile());
    EXPECT_EQ(Setting("CalFile"), path);
    EXPECT_EQ(FileBytes(path), TimeCalFile::Compose(MGlobals::BaseTCalTable, 0.0f));

    // The named file is replaced without a question, the divider line added.
    prompt.Clear();
    MGlobals::BiasedAmpDivider = 4.0f;
    MGlobals::BaseTCalTable(1) = 9.0f;
    ASSERT_TRUE(w.WriteCalFile());
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_EQ(FileBytes(path), TimeCalFile::Compose(MGlobals::BaseTCalTable, 4.0f));
    EXPECT_TRUE(FileBytes(path).startsWith("50ns;9\r\n"));
    EXPECT_TRUE(FileBytes(path).endsWith("2ms;3.75\r\n4\r\n"));
}

TEST_F(CalibrationTest, AFileThatCannotBeReplacedIsReportedAndTheWriteCancelled) {
    // The name is taken by a folder: nothing can replace it.
    const QString path = home.Path() + "/taken.cal";
    ASSERT_TRUE(QDir().mkpath(path));
    SetSetting("CalFile", path);
    prompt.QueueMsgBox(Ui::OK);
    bool written = true;
    EXPECT_NO_THROW(written = w.WriteCalFile());
    EXPECT_FALSE(written);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith("There was an error writing the calibration file " + path));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// ---- The editor

// No editor named: the desktop's program opens the file (an address of the local file, no
// shell, no process of our own), the user says when the edit is saved, and the file is read.
TEST_F(CalibrationTest, WithoutAnEditorSetTheDesktopOpensTheFileAndItIsReadAfterTheEdit) {
    const QString path = Write("my tac; rm -rf x.cal", CalBytes(1.0f));
    SetSetting("CalFile", path);
    SetSetting("LastTAC", 3);
    int runs = 0;
    CalFileEditor::Install([&](const QString&, const QStringList&) { return ++runs, 0; });
    RecordingLauncher launcher;
    bool enabledWhileEditing = true;
    launcher.onOpen = [&](const QUrl&) {
        enabledWhileEditing = w.isEnabled();
        Write("my tac; rm -rf x.cal", CalBytes(4.0f));   // the user's edit
    };
    prompt.QueueMsgBox(Ui::OK);   // saved
    w.EditCalFile();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(launcher.programs.isEmpty());
    ASSERT_EQ(launcher.urls.size(), 1);
    EXPECT_TRUE(launcher.urls[0].isLocalFile());
    EXPECT_EQ(launcher.urls[0].toLocalFile(), path);
    EXPECT_FALSE(enabledWhileEditing);
    EXPECT_TRUE(w.isEnabled());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Title, "Edit Calibration File");
    EXPECT_TRUE(prompt.LastAsk().Text.endsWith("Save it there, then click OK to read it again."));
    ExpectTables(4.0f);
    EXPECT_EQ(MGlobals::TACRangeIndex, 3);
}

TEST_F(CalibrationTest, WithoutAnEditorOrAProgramForTheFileNothingIsRead) {
    // The desktop has no program for the file: said so, and the tables stay.
    const QString path = Write("tac.cal", CalBytes(1.0f));
    SetSetting("CalFile", path);
    MGlobals::BaseTCalTable(2) = 7.0f;
    RecordingLauncher launcher;
    launcher.openOk = false;
    prompt.QueueMsgBox(Ui::OK);
    w.EditCalFile();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.contains("could not be opened"));
    EXPECT_EQ(MGlobals::BaseTCalTable(2), 7.0f);
    EXPECT_TRUE(w.isEnabled());

    // No file either: nothing to open, so a file is asked for and read.
    prompt.Clear();
    launcher.urls.clear();
    SetSetting("CalFile", QString());
    const QString chosen = Write("picked.cal", CalBytes(2.5f));
    prompt.QueueOpenFile(chosen);
    w.EditCalFile();
    EXPECT_TRUE(launcher.urls.isEmpty());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.Asks()[0].Request.Title, "Select new calibration file");
    ExpectTables(2.5f);
}

TEST_F(CalibrationTest, TheEditorGetsThePathAsItsOneArgumentAndTheFileIsReadAgain) {
    const QString path = Write("my tac; rm -rf x.cal", CalBytes(1.0f));
    SetSetting("CalFile", path);
    SetSetting("TextEditor", "/opt/edit me/editor");
    QString program;
    QStringList arguments;
    bool enabledWhileEditing = true;
    CalFileEditor::Install([&](const QString& prog, const QStringList& args) {
        program = prog;
        arguments = args;
        enabledWhileEditing = w.isEnabled();
        Write("my tac; rm -rf x.cal", CalBytes(4.0f));   // the user's edit
        return 0;
    });
    SetSetting("LastTAC", 3);
    w.EditCalFile();
    EXPECT_EQ(program, "/opt/edit me/editor");
    EXPECT_EQ(arguments, QStringList{path});
    EXPECT_FALSE(enabledWhileEditing);
    EXPECT_TRUE(w.isEnabled());
    ExpectTables(4.0f);
    EXPECT_EQ(MGlobals::TACRangeIndex, 3);
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(CalibrationTest, WithoutAFileTheEditorOpensEmptyAndANewFileIsAskedFor) {
    SetSetting("CalFile", home.Path() + "/nowhere/tac.cal");
    SetSetting("TextEditor", "editor");
    QStringList arguments{"unset"};
    CalFileEditor::Install([&](const QString&, const QStringList& args) { return arguments = args, 0; });
    const QString chosen = Write("picked.cal", CalBytes(2.5f));
    prompt.QueueOpenFile(chosen);
    w.EditCalFile();
    EXPECT_TRUE(arguments.isEmpty());
    EXPECT_EQ(prompt.Asks()[0].Request.Title, "Select new calibration file");
    ExpectTables(2.5f);

    // An editor that does not start is reported and nothing is asked after it.
    prompt.Clear();
    SetSetting("CalFile", QString());
    CalFileEditor::Install([](const QString&, const QStringList&) { return -1; });
    prompt.QueueMsgBox(Ui::OK);
    w.EditCalFile();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.contains("could not be started"));
    EXPECT_TRUE(w.isEnabled());
}

// ---- Calibration from a marker comb

TEST_F(CalibrationTest, AnItemWithoutDataStopsAtOnce) {
    AddCurrent(1);   // zero counts, data not valid
    prompt.QueueMsgBox(Ui::OK);
    w.AutoCalibrate();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, "Current selection contains no data.");
    EXPECT_EQ(prompt.LastAsk().Title, "Calibrate");
}

TEST_F(CalibrationTest, OKStoresTheFittedRangeWritesTheFileAndReadsItBack) {
    CurrentCurve(Comb(4096, 200));
    instruments.Hub.RangeNs = 100.0;   // the TAC's range 2
    QStringList listing;
    prompt.QueueInput(QStringLiteral("10"));
    prompt.QueueModal([&](QDialog& d) {
        auto& f = static_cast<FAutoCalibrate&>(d);
        for (int i = 0; i < f.List()->count(); ++i) listing << f.List()->item(i)->text();
        EXPECT_TRUE(f.OKButton()->isEnabled());
        f.OKClick();
        return d.result();
    });
    const QString path = home.Path() + "/auto.cal";
    prompt.QueueSaveFile(path);
    w.AutoCalibrate();
    EXPECT_EQ(prompt.Asks()[0].Text, "Please enter the time calibration between points (in nanoseconds)?");
    EXPECT_TRUE(listing.contains("Calibration filename = Internal data"));
    EXPECT_TRUE(listing.contains("Calibration          =  .05 ns/ch"));
    EXPECT_FLOAT_EQ(MGlobals::BaseTCalTable(2), 0.05f);
    EXPECT_FLOAT_EQ(MGlobals::TCalTable(2), 0.05f);
    EXPECT_EQ(Setting("CalFile"), path);
    EXPECT_TRUE(FileBytes(path).startsWith("50ns;0\r\n100ns;0.05\r\n"));
}

TEST_F(CalibrationTest, CancelOrAFailedFitStoresNothing) {
    instruments.Hub.RangeNs = 100.0;   // the TAC's range 2
    MGlobals::BaseTCalTable(2) = 0.3f;
    const QString path = Write("kept.cal", CalBytes(0.1f));
    SetSetting("CalFile", path);
    struct Case {
        const char* name;
        VbArray<float> curve;
        bool fits;
    } cases[] = {
        {"cancelled", Comb(4096, 200), true},
        {"no markers", VbArray<float>(1, 4096), false},
        {"too few markers", Comb(600, 250), false},
    };
    for (const Case& c : cases) {
        CurrentCurve(c.curve);
        bool okEnabled = !c.fits;
        prompt.QueueInput(QStringLiteral("10"));
        prompt.QueueModal([&](QDialog& d) {
            auto& f = static_cast<FAutoCalibrate&>(d);
            okEnabled = f.OKButton()->isEnabled();
            // A failed fit's OK is off; pressed anyway (a key), it still keeps nothing.
            if (c.fits) f.CancelClick(); else f.OKClick();
            return d.result();
        });
        w.AutoCalibrate();
        EXPECT_EQ(okEnabled, c.fits) << c.name;
        EXPECT_EQ(prompt.Pending(), 0u) << c.name;   // no save dialog
        EXPECT_EQ(MGlobals::BaseTCalTable(2), 0.3f) << c.name;
        EXPECT_EQ(FileBytes(path), CalBytes(0.1f)) << c.name;
    }
}

TEST_F(CalibrationTest, TheButtonsEscapeOnReleaseAndClosingSetCancel) {
    FAutoCalibrate f;
    EXPECT_TRUE(f.OKButton()->isDefault());
    EXPECT_EQ(f.List()->font().family(), "Courier New");
    QTest::mouseClick(f.OKButton(), Qt::LeftButton);
    EXPECT_FALSE(f.Cancel());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    QTest::mouseClick(f.CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(f.Cancel());
    f.OKClick();
    EXPECT_FALSE(f.Cancel());
    QTest::keyPress(f.List(), Qt::Key_Escape);
    EXPECT_FALSE(f.Cancel());   // not yet: Escape acts when let go
    QTest::keyRelease(f.List(), Qt::Key_Escape);
    EXPECT_TRUE(f.Cancel());
    f.OKClick();
    f.reject();   // the window's close
    EXPECT_TRUE(f.Cancel());
}

// The simulated hub TDC card counting a marker comb in its 200 ns range (as the configuration
// with the marker comb starts): the program's calibration finds the channel width the card
// counts with there, and keeps it on the file's 200ns line.
TEST_F(CalibrationTest, TheSimulatedCardsCombCalibratesItsRange) {
    const auto sim = [](const char* key, const QVariant& value) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), QString::fromLatin1(key), value);
    };
    // The card's shortest range as the card reports it; range 1 is twice as wide.
    const float oldBase = MGlobals::TDCBaseTCal;
    const VbArray<MGlobals::TimeRangeEntry> oldTable = MGlobals::TimeRangeTable;
    MGlobals::TDCBaseTCal = 0.0244140625f;
    MGlobals::BuildTimeRangeTable();
    struct Restore {
        VbArray<MGlobals::TimeRangeEntry> table;
        float base;
        ~Restore() {
            MGlobals::TDCBaseTCal = base;
            MGlobals::TimeRangeTable = table;
        }
    } restore{oldTable, oldBase};
    const qint16 index = 1;
    const double width = MGlobals::TimeRangeTable(index).NsPerChannel;
    const double range = width * SimTdcServer::Channels;
    ASSERT_EQ(range, 200.0);
    const double period = range / 8.0;
    sim("CombPeriodNs", period);
    sim("IrfPositionNs", period / 2.0);
    sim("IrfFwhmNs", width * 6.0);
    sim("DetectionFraction", 0.05);

    std::unique_ptr<ITdcServer> server = TdcServerFactory::Create();
    server->SelectTimeRange(index);
    server->ClearHistogram();
    VbArray<float> curve(1, SimTdcServer::Channels);
    for (int i = 0; i < 20; ++i) {   // 2 s
        clock.AdvanceMs(100);
        const std::vector<qint32> block = server->ReadHistogramBlock();
        for (size_t k = 0; k < block.size() && k < size_t(SimTdcServer::Channels); ++k) curve(qint32(k) + 1) += float(block[k]);
    }
    CurrentCurve(curve);
    // The card takes the range; the TAC range last chosen is another one.
    NullTDCDriver card;
    card.Range = index;
    instruments.TakeRangeOnTDCCard(card);
    MGlobals::TACRangeIndex = 1;
    SetSetting("LastTAC", 1);
    prompt.QueueInput(Vb::CStr(period));
    prompt.QueueModal([](QDialog& d) {
        static_cast<FAutoCalibrate&>(d).OKClick();
        return d.result();
    });
    const QString path = home.Path() + "/comb.cal";
    prompt.QueueSaveFile(path);
    w.AutoCalibrate();
    EXPECT_EQ(MFit22::iNumMarkers, 8);
    EXPECT_NEAR(MGlobals::TCalTable(3) / width, 1.0, 0.002) << MGlobals::TCalTable(3) << " ns/ch against " << width;
    EXPECT_FLOAT_EQ(MGlobals::BaseTCalTable(3), MGlobals::TCalTable(3));
    EXPECT_TRUE(FileBytes(path).startsWith("50ns;0\r\n100ns;0\r\n200ns;" + Vb::CStr(MGlobals::BaseTCalTable(3)).toLatin1() + "\r\n"))
        << FileBytes(path).constData();
}

namespace {
// A card of the given size behind a serial hub with a time expander, switched on or off.
class CalCardHost : public IFrameHost {
public:
    CalCardHost(qint32 adcSize, bool expanderOn) : m_adcSize(adcSize), m_expanderOn(expanderOn) {}
    qint32 CardADCSize() const override { return m_adcSize; }
    qint32 CardType() const override { return 99; }
    bool HubPresent() const override { return true; }
    bool BiasedAmpPresent() const override { return true; }
    bool BiasedAmpOn() const override { return m_expanderOn; }
    void SetStatusPanelText(const QString& key, const QString& text) override { panels[key] = text; }
    void RefreshStatusBar() override {}
    qint32 TreeItemType(qint32) const override { return -1; }
    qint32 NextSibling(qint32) const override { return 0; }
    qint32 PreviousSibling(qint32) const override { return 0; }
    qint32 CurrentItem() const override { return 0; }
    QHash<QString, QString> panels;
    qint32 m_adcSize;
    bool m_expanderOn;
};
} // namespace

// The fit measures the channels as the card counts them, through the time expander when it is
// on; the file keeps the base (8192 channels, expander off), and reading the file back in the
// same state gives the fitted width again.
TEST_F(CalibrationTest, TheFittedWidthComesBackThroughTheFileInEveryCardAndExpanderState) {
    struct Case {
        qint32 adcSize;
        bool expanderOn;
        const char* base;   // the value line 4 of the file holds for a fit of 0.05 ns/ch
    } cases[] = {
        {8192, false, "0.05"},
        {8192, true, "0.2"},
        {4096, false, "0.025"},
        {4096, true, "0.1"},
    };
    struct Restore {
        IFrameHost* old = MGlobals::FrameHost();
        ~Restore() { MGlobals::SetFrameHost(old); }
    } restore;
    CurrentCurve(Comb(4096, 200));
    instruments.Hub.RangeNs = 500.0;   // the TAC's range 4, as last chosen
    MGlobals::TACRangeIndex = 4;
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.adcSize) + (c.expanderOn ? " expander on" : " expander off");
        CalCardHost frame(c.adcSize, c.expanderOn);
        MGlobals::SetFrameHost(&frame);
        MGlobals::BiasedAmpDivider = 4.0f;
        const QString path = home.Path() + "/cal" + QString::number(c.adcSize) + (c.expanderOn ? "on" : "off") + ".cal";
        SetSetting("CalFile", QString());
        prompt.QueueInput(QStringLiteral("10"));
        prompt.QueueModal([](QDialog& d) {
            static_cast<FAutoCalibrate&>(d).OKClick();
            return d.result();
        });
        prompt.QueueSaveFile(path);
        w.AutoCalibrate();
        ASSERT_EQ(prompt.Pending(), 0u) << name;
        EXPECT_TRUE(FileBytes(path).contains(QByteArray("\r\n500ns;") + c.base + "\r\n")) << name << ": " << FileBytes(path).constData();
        EXPECT_TRUE(FileBytes(path).endsWith("\r\n4\r\n")) << name;
        EXPECT_FLOAT_EQ(MGlobals::TCalTable(4), 0.05f) << name;
        EXPECT_EQ(frame.panels.value("TCAL"), "TCal: 0.05ns/ch") << name;

        // A later start reads the file afresh, the divider from its last line.
        MGlobals::BaseTCalTable = VbArray<float>(1, 15);
        MGlobals::TCalTable = VbArray<float>(1, 15);
        MGlobals::BiasedAmpDivider = 0.0f;
        QString p = path;
        w.ReadCalFile(p, false);
        EXPECT_FLOAT_EQ(MGlobals::TCalTable(4), 0.05f) << name;
        EXPECT_EQ(MGlobals::BiasedAmpDivider, 4.0f) << name;
        // The other expander state sees channels the divider wider or narrower.
        frame.m_expanderOn = !c.expanderOn;
        MGlobals::UpdateTCal();
        EXPECT_FLOAT_EQ(MGlobals::TCalTable(4), c.expanderOn ? 0.2f : 0.0125f) << name;
    }
}

// The calibration goes on the line of the range the markers were counted in, as the hub's TAC
// has it, whatever range the time-range window chose last (a template, or the hub's own start,
// sets the TAC without it): every range, the time expander on and off.
TEST_F(CalibrationTest, ACalibrationIsStoredOnTheLineOfTheRangeItWasMeasuredIn) {
    struct Restore {
        IFrameHost* old = MGlobals::FrameHost();
        ~Restore() { MGlobals::SetFrameHost(old); }
    } restore;
    CurrentCurve(Comb(4096, 200));   // 0.05 ns/ch at 10 ns between markers
    const double spans[15] = {50, 100, 200, 500, 1e3, 2e3, 5e3, 1e4, 2e4, 5e4, 1e5, 2e5, 5e5, 1e6, 2e6};
    for (const bool expanderOn : {false, true}) {
        CalCardHost frame(4096, expanderOn);
        MGlobals::SetFrameHost(&frame);
        for (int line = 1; line <= 15; ++line) {
            const std::string name = std::to_string(line) + (expanderOn ? " expander on" : " expander off");
            MGlobals::BaseTCalTable = VbArray<float>(1, 15);
            MGlobals::BiasedAmpDivider = 4.0f;
            instruments.Hub.RangeNs = spans[line - 1];
            const qint16 chosen = static_cast<qint16>(line % 15 + 1);
            MGlobals::TACRangeIndex = chosen;
            SetSetting("LastTAC", chosen);
            const QString path = home.Path() + "/range" + QString::number(line) + (expanderOn ? "on" : "off") + ".cal";
            SetSetting("CalFile", QString());
            prompt.QueueInput(QStringLiteral("10"));
            prompt.QueueModal([](QDialog& d) {
                static_cast<FAutoCalibrate&>(d).OKClick();
                return d.result();
            });
            prompt.QueueSaveFile(path);
            w.AutoCalibrate();
            ASSERT_EQ(prompt.Pending(), 0u) << name;
            // 8192 channels with the expander off: half the width, the divider undone when on.
            const QByteArray base = expanderOn ? "0.1" : "0.025";
            const QList<QByteArray> lines = FileBytes(path).split('\n');
            ASSERT_GE(lines.size(), 15) << name;
            for (int n = 1; n <= 15; ++n)
                EXPECT_EQ(lines[n - 1], TimeCalFile::RangeName(n).toLatin1() + ";" + (n == line ? base : QByteArray("0")) + "\r")
                    << name << ", line " << n;
            EXPECT_FLOAT_EQ(MGlobals::TCalTable(line), 0.05f) << name;
        }
    }
}

// The hub TDC card's ranges (Measurement Range: 200ns ...): those with a line of the file
// keep their calibration there; the others have no line, and Calibrate says so before it asks
// for anything.
TEST_F(CalibrationTest, TheHubTDCCardsRangeFindsItsLineOrIsRefused) {
    NullTDCDriver card;
    instruments.TakeRangeOnTDCCard(card);
    CurrentCurve(Comb(4096, 200));
    MGlobals::TACRangeIndex = 1;
    SetSetting("LastTAC", 1);
    const QString path = Write("tdc.cal", CalBytes(0.0f));
    struct Case {
        qint16 index;   // of the time-range table
        int line;       // 0: none
    } cases[] = {{0, 2}, {1, 3}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0},
                 {9, 10}, {10, 11}, {11, 0}, {18, 0}, {26, 0}};
    for (const Case& c : cases) {
        prompt.Clear();
        card.Range = c.index;
        instruments.Hub.RangeStr = MGlobals::TimeRangeTable(c.index).Name;
        MGlobals::BaseTCalTable = VbArray<float>(1, 15);
        Write("tdc.cal", CalBytes(0.0f));
        SetSetting("CalFile", path);
        if (c.line == 0) {
            prompt.QueueMsgBox(Ui::OK);
        } else {
            prompt.QueueInput(QStringLiteral("10"));
            prompt.QueueModal([](QDialog& d) {
                static_cast<FAutoCalibrate&>(d).OKClick();
                return d.result();
            });
        }
        w.AutoCalibrate();
        EXPECT_EQ(prompt.Pending(), 0u) << c.index;
        const QList<QByteArray> lines = FileBytes(path).split('\n');
        for (int n = 1; n <= 15; ++n)
            EXPECT_EQ(lines.value(n - 1), TimeCalFile::RangeName(n).toLatin1() + ";" + (n == c.line ? "0.05" : "0") + "\r")
                << c.index << ", line " << n;
        if (c.line == 0) {
            ASSERT_EQ(prompt.Asks().size(), 1u) << c.index;
            EXPECT_EQ(prompt.LastAsk().Text,
                      "The calibration file has no line for the present time range (" + MGlobals::TimeRangeTable(c.index).Name +
                          ").\r\n\r\nPlease measure the markers in one of the ranges 50ns, 100ns, 200ns, 500ns, 1us, 2us, 5us, "
                          "10us, 20us, 50us, 100us, 200us, 500us, 1ms or 2ms.")
                << c.index;
            EXPECT_EQ(prompt.LastAsk().Title, "Calibrate");
        }
    }
}

// Without a hub and without the hub TDC card (a multiscaler alone) there is no range to choose
// and no table to fill: Calibrate says so instead of asking for the markers in another range.
// A hub whose TAC has no range yet is asked for one.
TEST_F(CalibrationTest, WithoutAHubOrTheHubTDCCardThereIsNoRangeToCalibrate) {
    CurrentCurve(Comb(4096, 200));
    const QString path = Write("none.cal", CalBytes(0.1f));
    SetSetting("CalFile", path);
    struct Case {
        bool hub;
        const char* text;
    } cases[] = {
        {false, "This instrument has no time range to calibrate: Calibrate measures the time per channel of the hub's "
                "TAC or of the hub TDC card from a curve of markers, and there is neither here."},
        {true, "The calibration file has no line for the present time range (none).\r\n\r\nPlease measure the markers in "
               "one of the ranges 50ns, 100ns, 200ns, 500ns, 1us, 2us, 5us, 10us, 20us, 50us, 100us, 200us, 500us, 1ms or "
               "2ms."},
    };
    for (const Case& c : cases) {
        prompt.Clear();
        instruments.Hub.Present = c.hub;
        instruments.Hub.RangeNs = 0.0;
        prompt.QueueMsgBox(Ui::OK);
        w.AutoCalibrate();
        EXPECT_EQ(prompt.Pending(), 0u) << c.hub;
        ASSERT_EQ(prompt.Asks().size(), 1u) << c.hub;
        EXPECT_EQ(prompt.LastAsk().Text, QString::fromLatin1(c.text)) << c.hub;
        EXPECT_EQ(prompt.LastAsk().Title, "Calibrate");
        EXPECT_EQ(FileBytes(path), CalBytes(0.1f)) << c.hub;
    }
}

// A time between markers that is no number, not above 0 or longer than the time range is
// refused with the reason and asked for again with the text kept; nothing is fitted for it.
TEST_F(CalibrationTest, AMarkerSpacingOutsideTheRangeIsRefusedAndAskedAgain) {
    instruments.Hub.RangeNs = 200.0;
    CurrentCurve(Comb(4096, 200));
    const QString path = Write("kept.cal", CalBytes(0.1f));
    SetSetting("CalFile", path);
    const QString outside = "The time between markers must be more than 0 ns and no more than the time range (200 ns).";
    struct Case {
        const char* typed;
        QString message;
    } cases[] = {{"0", outside}, {"-1", outside}, {"1e9", outside}, {"200.5", outside}, {"abc", "abc is not a time in nanoseconds."}};
    for (const Case& c : cases) {
        prompt.Clear();
        prompt.QueueInput(QString::fromLatin1(c.typed));
        prompt.QueueMsgBox(Ui::OK);
        prompt.QueueInput(std::nullopt);   // then cancelled
        w.AutoCalibrate();
        EXPECT_EQ(prompt.Pending(), 0u) << c.typed;   // no fit, no file
        ASSERT_EQ(prompt.Asks().size(), 3u) << c.typed;
        EXPECT_EQ(prompt.Asks()[1].Text, c.message) << c.typed;
        EXPECT_EQ(prompt.Asks()[1].Title, "Calibrate") << c.typed;
        EXPECT_EQ(prompt.Asks()[2].DefaultText, QString::fromLatin1(c.typed)) << c.typed;
        EXPECT_EQ(FileBytes(path), CalBytes(0.1f)) << c.typed;
    }

    // Put right, the run goes on: the whole range is the longest time between markers.
    prompt.Clear();
    prompt.QueueInput(QStringLiteral("1e9"));
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("200"));
    bool shown = false;
    prompt.QueueModal([&](QDialog& d) {
        shown = true;
        static_cast<FAutoCalibrate&>(d).CancelClick();
        return d.result();
    });
    w.AutoCalibrate();
    EXPECT_TRUE(shown);
    EXPECT_EQ(MFit22::rMarkerSpacing, 200.0f);
}

// A new user's calibration dialogs open in the program's Config folder, where the calibration
// files of the shipped configurations are; once a file was taken from another folder, that one.
TEST_F(CalibrationTest, TheCalibrationDialogsOpenInTheConfigFolder) {
    const QString config = home.Path() + "/Config";
    ASSERT_TRUE(QDir().mkpath(config));
    // Choose Calibration File, the save dialog of a first calibration, and Select new
    // calibration file after an edit without a file.
    prompt.QueueOpenFile(std::nullopt);
    QString p;
    w.ReadCalFile(p, true);
    prompt.QueueSaveFile(std::nullopt);
    w.WriteCalFile();
    SetSetting("TextEditor", "editor");
    CalFileEditor::Install([](const QString&, const QStringList&) { return 0; });
    prompt.QueueOpenFile(std::nullopt);
    w.EditCalFile();
    ASSERT_EQ(prompt.Asks().size(), 3u);
    for (const auto& ask : prompt.Asks()) EXPECT_EQ(QDir(ask.Request.InitialDir), QDir(config)) << ask.Request.Title.toStdString();

    const QString mine = home.Path() + "/mine";
    ASSERT_TRUE(QDir().mkpath(mine));
    const QString chosen = Write("mine/tac.cal", CalBytes(1.0f));
    prompt.QueueOpenFile(chosen);
    w.ReadCalFile(p, true);
    prompt.Clear();
    prompt.QueueOpenFile(std::nullopt);
    w.ReadCalFile(p, true);
    EXPECT_EQ(QDir(prompt.LastAsk().Request.InitialDir), QDir(mine));
}
