// Instrument templates: the .tem file as saved, a load that brings the instrument back, files
// that are refused whole before anything moves, and saves that cannot be written.
#include "NoFileAtName.h"
#include <QElapsedTimer>
#include <functional>
#include "FFileReplace.h"
#include "KeyValueFile.h"
#include "RunGuard.h"
#include "QtPrinters.h"
#include "TemplateFixture.h"
#include "VersionInfo.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

namespace {

// The instrument of the saved template: monochromator 3 and polariser 3 not registered,
// monochromator 2 switched off, polariser 1 at a fractional angle.
const QStringList kSaved{
    QStringLiteral("This is an auto-generated Valdane Corvel Aslit instrument template file"),
    QStringLiteral("**DO NOT EDIT**"),
    QStringLiteral("Version:1"),
    QStringLiteral("CardRT:30"),
    QStringLiteral("CardPeak:10000"),
    QStringLiteral("MonoPos1:350"),
    QStringLiteral("MonoShutter1:2"),
    QStringLiteral("MonoEnabled1:True"),
    QStringLiteral("MonoPos2:600"),
    QStringLiteral("MonoShutter2:3"),
    QStringLiteral("MonoEnabled2:False"),
    QStringLiteral("MonoPos3:-1"),
    QStringLiteral("MonoShutter3:-1"),
    QStringLiteral("MonoEnabled3:False"),
    QStringLiteral("MopolPos1:45.5"),
    QStringLiteral("MopolPos2:0"),
    QStringLiteral("MopolPos3:-1"),
    QStringLiteral("TurretPos:3"),
    QStringLiteral("BVRate:500000"),
    QStringLiteral("BVDelay:12"),
    QStringLiteral("BVSyncInternal:False"),
    QStringLiteral("TACRange:2"),
    QStringLiteral("TACMul:4"),
    QStringLiteral("NsDelay:30"),
};

// What loading kSaved does to the instrument, in the order it moves.
const std::vector<std::string> kApplied{
    "SetEnabled(1,True)", "SetPosValue(1,350)", "SetShutter(1,2)",          "SetShutter(2,3)",
    "SetPosValue(4,45.5)", "SetPosValue(5,0)",  "SetPosValue(7,3)",         "SetBVRate(500000)",
    "SetBVDelay(12)",     "SetBVSyncInternal(False)", "SetTACRange(2,4)",   "SetNsDelay(30)",
};

QByteArray Bytes(const QStringList& lines) {
    QByteArray b;
    for (const QString& l : lines) b += l.toLatin1() + "\r\n";
    return b;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The line reader: only the first colon separates key and value; every other fault raises
// its own number (the load treats them all alike).
TEST(KeyValueLines, SplitAtTheFirstColonAndRaiseOnEveryOtherForm) {
    KeyValueFile file("Key:a:b\r\nEmpty:\r\nNoColon\r\nkey:x\r\nLast:1");
    EXPECT_EQ(file.ReadValue(QStringLiteral("Key")), QStringLiteral("a:b"));
    EXPECT_EQ(file.ReadValue(QStringLiteral("Empty")), QString());
    const auto raised = [&](const char* key) {
        try {
            file.ReadValue(QString::fromLatin1(key));
        } catch (const AppError& e) {
            return e.Number;
        }
        return 0;
    };
    EXPECT_EQ(raised("NoColon"), KeyValueFile::ErrNoColon);
    EXPECT_EQ(raised("Key"), KeyValueFile::ErrKeyMismatch);   // "key" is not "Key"
    EXPECT_EQ(file.ReadValue(QStringLiteral("Last")), QStringLiteral("1"));   // no line end after it
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(raised("Last"), KeyValueFile::ErrPastEnd);
}

class Templates : public TemplateTest {
protected:
    void SetUp() override {
        TemplateTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        MakeCard();
        SavedInstrument();
        trace.clear();
    }

    // The instrument as kSaved describes it.
    void SavedInstrument() {
        card->setRTPreset(30);
        card->setPeakPreset(10000);
        Register({1, 2, 4, 5, 7});
        Place({{1, DevicePos::Integer(350)}, {2, DevicePos::Integer(600)}, {4, DevicePos::Single(45.5f)},
               {5, DevicePos::Single(0.0f)}, {7, DevicePos::Integer(3)}});
        Monos(true, 2, false, 3);
        FakeKVHub& h = hub();
        h.Rate = 500000;
        h.BVDelayNs = 12;
        h.SyncInternal = false;
        h.RangeCode = 2;
        h.Mul = 4;
        h.CoaxNs = 30;
    }

    // Every value kSaved restores set to something else; monochromator 2, off in the template,
    // keeps its position.
    void MovedInstrument() {
        card->setRTPreset(7);
        card->setPeakPreset(5);
        Place({{1, DevicePos::Integer(500)}, {2, DevicePos::Integer(600)}, {4, DevicePos::Single(10.0f)},
               {5, DevicePos::Single(90.0f)}, {7, DevicePos::Integer(1)}});
        Monos(false, 1, false, 1);
        FakeKVHub& h = hub();
        h.Rate = 1000000;
        h.BVDelayNs = 0;
        h.SyncInternal = true;
        h.RangeCode = 1;
        h.Mul = 1;
        h.CoaxNs = 0;
        trace.clear();
    }

    void Place(std::initializer_list<std::pair<const qint32, DevicePos>> positions) {
        for (const auto& [df, pos] : positions) devices().D(df).Position = pos;
    }
    // Monochromators 1 and 2: under computer control, and their shutters.
    void Monos(bool enabled1, qint32 shutter1, bool enabled2, qint32 shutter2) {
        devices().D(1).Enabled = enabled1;
        devices().D(1).Shutter = shutter1;
        devices().D(2).Enabled = enabled2;
        devices().D(2).Shutter = shutter2;
    }

    QString Save(const QString& name) {
        const QString path = dir.filePath(name);
        prompt.QueueSaveFile(path);
        w.DispatchTool(QStringLiteral("SaveInstTemplate"));
        return path;
    }
    void Load(const QString& path) {
        prompt.QueueOpenFile(path);
        w.DispatchTool(QStringLiteral("LoadInstTemplate"));
    }
    // Loads the lines as a file, answering the boxes expected, and says whether the
    // instrument was left untouched.
    bool LoadLeavesInstrumentAlone(const QStringList& lines, int boxes = 0) {
        const QString path = dir.filePath(QStringLiteral("case.tem"));
        WriteFile(path, Bytes(lines));
        MovedInstrument();
        prompt.QueueOpenFile(path);
        for (int i = 0; i < boxes; ++i) prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("LoadInstTemplate"));
        EXPECT_EQ(prompt.Pending(), 0u);
        return trace.empty() && card->rtpreset() == 7 && card->PeakPreset() == 5 && w.isEnabled();
    }
    // The titles of the message boxes asked, in order, one a line.
    QString BoxTitles() const {
        QStringList titles;
        for (const auto& a : prompt.Asks())
            if (a.kind == Ui::ScriptedPrompt::Kind::MsgBox) titles << a.Title;
        return titles.join(QLatin1Char('\n'));
    }

    QTemporaryDir dir;
};

TEST_F(Templates, SaveWritesEveryKeyInOrderAndLoadingItBackSavesTheSameBytes) {
    const QString first = Save(QStringLiteral("set-up.tem"));
    EXPECT_EQ(ReadFile(first), Bytes(kSaved));
    EXPECT_TRUE(trace.empty());   // saving reads, it moves nothing

    MovedInstrument();
    Load(first);
    EXPECT_EQ(trace, kApplied);
    EXPECT_EQ(card->rtpreset(), 30);
    EXPECT_EQ(card->PeakPreset(), 10000);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(BoxTitles(), QString());

    const QString second = Save(QStringLiteral("again.tem"));
    EXPECT_EQ(ReadFile(second), ReadFile(first));
}

// The TAC range comes back through the time-range target: the range the calibration reads and
// the one stored for the next start follow it (range code 2 at multiplier code 4 is range 8,
// 500 ns), so the TCal panel and the next run's stored calibration are the loaded range's.
TEST_F(Templates, LoadingMakesTheTemplatesTACRangeTheCalibratedOne) {
    const QString path = Save(QStringLiteral("range.tem"));
    MovedInstrument();
    MGlobals::TACRangeIndex = 1;
    Load(path);
    EXPECT_EQ(MGlobals::TACRangeIndex, 8);
    EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("LastTAC"), 0).toInt(), 8);
    EXPECT_EQ(hub().RangeCode, 2);
    EXPECT_EQ(hub().Mul, 4);
}

// The file holds numbers as the user's settings write them: with a decimal comma a polariser
// angle is written and read back with it.
TEST_F(Templates, AnglesFollowTheUsersDecimalSign) {
    const Vb::NumberLocale saved = Vb::Locale();
    Vb::NumberLocale comma = saved;
    comma.Decimal = QLatin1Char(',');
    comma.Thousands = QLatin1Char('.');
    Vb::SetLocale(comma);
    const QString path = Save(QStringLiteral("comma.tem"));
    MovedInstrument();
    Load(path);
    Vb::SetLocale(saved);
    EXPECT_TRUE(ReadFile(path).contains("\r\nMopolPos1:45,5\r\n"));
    EXPECT_EQ(trace.size(), kApplied.size());
    EXPECT_EQ(devices().D(4).Position, DevicePos::Single(45.5f));
}

TEST_F(Templates, CorruptFilesAreRefusedWholeBeforeAnythingMoves) {
    using Edit = std::function<void(QStringList&)>;
    const auto set = [](int line, const char* text) { return Edit([=](QStringList& l) { l[line] = QString::fromLatin1(text); }); };
    struct Case {
        const char* name;
        Edit edit;
        const char* title;
    };
    const QString corrupt = QStringLiteral("Load Instrument Template");
    const Case cases[] = {
        {"two monochromators swapped",
         [](QStringList& l) {
             for (int i = 0; i < 3; ++i) l.swapItemsAt(5 + i, 8 + i);
         },
         "Load Instrument Template"},
        {"digit before the key", set(5, "1MonoPos:350"), "Load Instrument Template"},
        {"key in another case", set(3, "cardrt:30"), "Load Instrument Template"},
        {"colon in a value", set(3, "CardRT:30:5"), "Load Instrument Template"},
        {"line without a colon", set(18, "BVRate 500000"), "Load Instrument Template"},
        {"value that is no number", set(18, "BVRate:fast"), "Load Instrument Template"},
        {"position beyond 16 bits", set(5, "MonoPos1:40000"), "Load Instrument Template"},
        {"early end of file", [](QStringList& l) { l.erase(l.end() - 3, l.end()); }, "Load Instrument Template"},
        {"header only", [](QStringList& l) { l = l.mid(0, 2); }, "Load Instrument Template"},
        {"empty file", [](QStringList& l) { l.clear(); }, "Load Instrument Template"},
        {"LED rate not one the source has", set(18, "BVRate:123456"), "Load Instrument Template"},
        {"LED delay past 255", set(19, "BVDelay:256"), "Load Instrument Template"},
        {"TAC range code 3", set(21, "TACRange:3"), "Load Instrument Template"},
        {"TAC multiplier 3", set(22, "TACMul:3"), "Load Instrument Template"},
        {"TAC range without a multiplier", set(22, "TACMul:0"), "Load Instrument Template"},
        {"shutter mode 4", set(6, "MonoShutter1:4"), "Load Instrument Template"},
        {"turret position 5", set(17, "TurretPos:5"), "Load Instrument Template"},
        {"turret position 0", set(17, "TurretPos:0"), "Load Instrument Template"},
        {"negative peak preset", set(4, "CardPeak:-1"), "Load Instrument Template"},
        // The last line: everything before it was fine and still nothing moves.
        {"coaxial delay past 95", set(23, "NsDelay:96"), "Load Instrument Template"},
        {"version 1.5", set(2, "Version:1.5"), "Wrong Version"},
        // A newer version is refused before the rest is read, however it looks.
        {"version 2 with a body of another form", [](QStringList& l) { l = l.mid(0, 2) << QStringLiteral("Version:2") << QStringLiteral("Whatever"); },
         "Wrong Version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = kSaved;
        c.edit(lines);
        prompt.Clear();
        EXPECT_TRUE(LoadLeavesInstrumentAlone(lines, 1));
        EXPECT_EQ(BoxTitles(), QString::fromLatin1(c.title)) << prompt.LastAsk().Text.toStdString();
        if (QString::fromLatin1(c.title) == corrupt) {
            EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("case.tem\r\n\r\nFile is corrupt and cannot be loaded.")));
        }
    }
}

TEST_F(Templates, VersionsUpToOneAreRead) {
    for (const char* version : {"Version:1", "Version:0", "Version:", "Version:0.9"}) {
        SCOPED_TRACE(version);
        QStringList lines = kSaved;
        lines[2] = QString::fromLatin1(version);
        EXPECT_FALSE(LoadLeavesInstrumentAlone(lines));
        EXPECT_EQ(trace, kApplied);
    }
}

TEST_F(Templates, RealTimePresetIsRoundedHalvesToEven) {
    for (const auto& [text, preset] : std::vector<std::pair<const char*, qint32>>{{"CardRT:2.5", 2}, {"CardRT:3.5", 4}, {"CardRT:7.2", 7}}) {
        SCOPED_TRACE(text);
        QStringList lines = kSaved;
        lines[3] = QString::fromLatin1(text);
        LoadLeavesInstrumentAlone(lines);
        EXPECT_EQ(card->rtpreset(), preset);
    }
}

TEST_F(Templates, ASwitchedOffMonochromatorOnlyGetsItsShutter) {
    QStringList lines = kSaved;
    lines[7] = QStringLiteral("MonoEnabled1:False");
    LoadLeavesInstrumentAlone(lines);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "SetPosValue(1,350)"), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "SetEnabled(1,True)"), 0);
    EXPECT_EQ(trace.front(), "SetShutter(1,2)");
    EXPECT_FALSE(devices().Enabled(1));
}

TEST_F(Templates, BoardsTheInstrumentLacksAreReadButNotSet) {
    hub().Brevita = hub().TAC = hub().Delays = false;
    LoadLeavesInstrumentAlone(kSaved);
    const std::vector<std::string> devicesOnly(kApplied.begin(), kApplied.begin() + 7);
    EXPECT_EQ(trace, devicesOnly);

    // A template saved before any TAC range was set loads too, leaving the TAC as it is.
    hub().Brevita = hub().TAC = hub().Delays = true;
    QStringList lines = kSaved;
    lines[21] = QStringLiteral("TACRange:0");
    lines[22] = QStringLiteral("TACMul:0");
    LoadLeavesInstrumentAlone(lines);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "SetTACRange(2,4)"), 0);
    EXPECT_EQ(trace.back(), "SetNsDelay(30)");
}

// The TAC codes mean nothing to the hub's TDC card, which has its own time ranges.
TEST_F(Templates, TheTDCCardKeepsItsTimeRange) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard"), QStringLiteral("Type"), DAQCardType::TDC);
    LoadLeavesInstrumentAlone(kSaved);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "SetTACRange(2,4)"), 0);
    EXPECT_EQ(trace.size(), kApplied.size() - 1);
}

TEST_F(Templates, ADeviceThatFailsStopsTheLoadAndKeepsWhatWasSet) {
    devices().D(4).Stuck = true;
    LoadLeavesInstrumentAlone(kSaved, 1);
    const std::vector<std::string> beforePolariser(kApplied.begin(), kApplied.begin() + 4);
    EXPECT_EQ(trace, beforePolariser);
    EXPECT_EQ(card->rtpreset(), 30);
    EXPECT_EQ(BoxTitles(), QStringLiteral("Load Instrument Template")) << prompt.LastAsk().Text.toStdString();
    // The file was sound: the box says a device failed, in the device's words, not that the file is corrupt.
    EXPECT_TRUE(prompt.LastAsk().Text.endsWith(
        QStringLiteral("case.tem\r\n\r\nThe template was read, but a device failed while the instrument was set to it: device 4 did "
                       "not move. What was set before it stays as it is.")))
        << prompt.LastAsk().Text.toStdString();
    EXPECT_TRUE(w.isEnabled());
}

// A template file that cannot be read says why in the user's words, and nothing moves: a file
// past the reader's bound names the bound, and what is no file (a named pipe, a device, a
// socket, a folder) is named at once, never waited on.
TEST_F(Templates, AFileThatCannotBeReadSaysWhy) {
    const QString large = dir.filePath(QStringLiteral("large.tem"));
    WriteFile(large, QByteArray(KeyValueFile::MaxFileBytes + 1, 'x'));
    struct Case {
        QString path;
        QString why;
        std::function<bool(const QByteArray&)> make;
    };
    std::vector<Case> cases{
        {dir.filePath(QStringLiteral("gone.tem")), QStringLiteral("it does not exist"), nullptr},
        {large, QStringLiteral("it is larger than the 64 KB an instrument template file may have"), nullptr},
    };
    for (const NoFileAtName& c : EveryNoFileAtName())
        cases.push_back({dir.filePath(NoFileName(c, ".tem")),
                         QStringLiteral("it is ") + QString::fromLatin1(c.Kind) + QStringLiteral(", not a file"), c.Make});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        if (c.make) ASSERT_TRUE(c.make(QFile::encodeName(c.path)));
        const PipeRelease release(QFile::encodeName(c.path));
        prompt.Clear();
        MovedInstrument();
        prompt.QueueOpenFile(c.path);
        prompt.QueueMsgBox(Ui::OK);
        QElapsedTimer took;
        took.start();
        w.DispatchTool(QStringLiteral("LoadInstTemplate"));
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Error loading instrument template file ") + c.path +
                                             QStringLiteral("\r\n\r\nIt could not be read: ") + c.why +
                                             QStringLiteral(". The instrument is unchanged."));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Load Instrument Template"));
        EXPECT_TRUE(trace.empty());
    }
}

// While the devices move, the window takes no input and other device actions are refused.
TEST_F(Templates, TheInstrumentMovesWithTheWindowDisabledAndTheRunGuardHeld) {
    std::vector<std::pair<bool, bool>> seen;   // window enabled, run guard held
    devices().OnCommand = [&](const QString& call) {
        if (CallLog::MemberOf(call) == QLatin1String("SetPosValue")) seen.emplace_back(w.isEnabled(), RunGuard::IsActive());
    };
    LoadLeavesInstrumentAlone(kSaved);
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [enabled, guarded] : seen) {
        EXPECT_FALSE(enabled);
        EXPECT_TRUE(guarded);
    }
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(RunGuard::IsActive());
}

TEST_F(Templates, LoadIsRefusedWhileAnotherOperationRuns) {
    const QString path = dir.filePath(QStringLiteral("set-up.tem"));
    WriteFile(path, Bytes(kSaved));
    MovedInstrument();
    {
        std::optional<RunGuard> run = RunGuard::TryAcquire();
        ASSERT_TRUE(run);
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("LoadInstTemplate"));
    }
    EXPECT_TRUE(trace.empty());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Load Instrument Template"));
    EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(Templates, SaveAsksBeforeReplacingAndReportsWhatCannotBeWritten) {
    // Cancelled: nothing written, nothing more asked.
    prompt.QueueSaveFile(std::nullopt);
    w.DispatchTool(QStringLiteral("SaveInstTemplate"));
    EXPECT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Request.Flags, 2052);
    EXPECT_EQ(prompt.LastAsk().Request.Title, QStringLiteral("Save Instrument Template"));

    // An existing file stays unless the user agrees to replace it.
    const QString path = dir.filePath(QStringLiteral("old.tem"));
    WriteFile(path, "old");
    prompt.QueueSaveFile(path);
    prompt.QueueModal(int(QDialog::Rejected));
    w.DispatchTool(QStringLiteral("SaveInstTemplate"));
    EXPECT_EQ(ReadFile(path), QByteArray("old"));
    prompt.QueueSaveFile(path);
    prompt.QueueModal([](QDialog& d) {
        static_cast<FFileReplace&>(d).ButtonClick(0);
        return int(QDialog::Accepted);
    });
    w.DispatchTool(QStringLiteral("SaveInstTemplate"));
    EXPECT_EQ(ReadFile(path), Bytes(kSaved));

    // A file that cannot be created or put in place: the error box, and the program goes on.
    QDir(dir.path()).mkdir(QStringLiteral("folder.tem"));
    for (const QString& target : {dir.filePath(QStringLiteral("missing/set-up.tem")), dir.filePath(QStringLiteral("folder.tem"))}) {
        SCOPED_TRACE(target.toStdString());
        prompt.Clear();
        prompt.QueueSaveFile(target);
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("SaveInstTemplate"));
        EXPECT_EQ(BoxTitles(), QStringLiteral("Save Error"));
    }
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.tem"))).isDir());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

} // namespace
