// The TRES data set: what the run's writer operations leave in the file (read back through our
// engine and listed by python3-olefile), the summary, reading the parameters back, open,
// close and re-open, refusals, the slice streams with their numbering, and the slice sums.
#include "TresDataSet.h"
#include "AppError.h"
#include "DataSetDump.h"
#include "CfbBatch.h"
#include "CfbFile.h"
#include "DiskFullFrom.h"
#include "MFile.h"
#include "MStorage.h"
#include "DocProperties.h"
#include "FilePutMeanwhile.h"
#include "ScriptedPrompt.h"
#include "Storage.h"
#include "Stream.h"
#include "TestHome.h"
#include "TestLog.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

using namespace DataSetDump;

namespace {

// Reads the set's parameters, which must be refused with `refusal` as the box words it.
void ExpectTresReadRefused(TresDataSet& set, const QString& refusal) {
    try {
        set.ReadParameters();
        ADD_FAILURE() << "the set was read";
    } catch (const AppError& e) {
        EXPECT_EQ(set.Trouble(e), refusal);
    }
}

VbArray<float> TresCurve(std::vector<float> v, qint32 lower = 1) { return VbArray<float>::FromVector(std::move(v), lower); }

// The hex of a stream's bytes as the dump prints them.
QString TresHex(const QByteArray& b) { return QString::fromLatin1(b.toHex()); }
QByteArray TresLeI16(qint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }
QByteArray TresLeI32(qint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray TresLeF32(float v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray TresText(const QString& s) {
    QByteArray b = TresLeI32(static_cast<qint32>(s.size()));
    for (QChar c : s) b += TresLeI16(static_cast<qint16>(c.unicode()));
    return b;
}

// The dump line of a path: its bytes in hex ("<missing>" when the file has no such stream).
QString TresStreamHex(const QStringList& dump, const QString& path) {
    for (const QString& l : dump)
        if (l.section(QLatin1Char(' '), 0, 0) == path) return l.section(QLatin1Char(' '), 1);
    return QStringLiteral("<missing>");
}

class TresFile : public ::testing::Test {
protected:
    QString Path(const char* name = "run.1.evq") const { return home.Path() + QLatin1Char('/') + QLatin1String(name); }

    // A scan of 400 to 440 nm by 20 nm: three decays with the prompt mode given.
    void Scan(TresDataSet& f, int promptMode, const QString& path) {
        f.fTRESPromptReqd = promptMode != 0;
        f.fTRESSinglePrompt = promptMode == 1;
        f.iTRESStart = 400;
        f.iTRESStop = 440;
        f.iTRESInc = 20;
        f.iTRESRTPresetDecay = 30;
        f.lTRESPeakPresetDecay = 70000;
        f.iTRESRTPresetPrompt = 5;
        f.lTRESPeakPresetPrompt = 1000;
        f.iTRESPromptWavelength = 380;
        f.iTRESTurretPrompt = 2;
        f.iTRESTurretDecay = 3;
        f.eTRESScanMono = 2;
        TresInformation info;
        info.TCal = 0.05f;
        info.ExMopolPos = 90.0f;
        info.ExMonoPos = qint16(350);
        ASSERT_TRUE(f.TRES_CreateFile(path, info));
        for (int i = 1; i <= 3; ++i) {
            if (promptMode == 2 || (promptMode == 1 && i == 1)) {
                ASSERT_TRUE(f.TRES_SavePromptData(TresCurve({9, 90, 9}), i, 1.5f));
            }
            ASSERT_TRUE(f.TRES_SaveDecayData(TresCurve({float(i), float(10 * i), float(i)}), i, 10.0f * i));
        }
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
};

TEST_F(TresFile, ARunWithOnePromptWritesTheLayoutInCreationOrder) {
    TresDataSet f;
    Scan(f, 1, Path());
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.sTRESFilename, Path());
    ASSERT_TRUE(f.TRES_CloseFile());

    const QStringList dump = Dump(Path());
    EXPECT_EQ(Paths(dump).join(QLatin1Char('\n')).toStdString(), Golden(R"(
        Fits/
        Decays/
        Decays/1
        Decays/2
        Decays/3
        Slices/
        Prompts/
        Prompts/1
        Version
        DecayInfo/
        DecayInfo/RT1
        DecayInfo/RT2
        DecayInfo/RT3
        PromptInfo/
        PromptInfo/RT1
        Information/
        Information/Name
        Information/TCal
        Information/IncWL
        Information/StopWL
        Information/StartWL
        Information/RTPreset
        Information/ScanMono
        Information/ExMonoPos
        Information/ExMopolPos
        Information/PeakPreset
        Information/PromptMode
        Information/DecayTurret
        Information/Em1MopolPos
        Information/Em2MopolPos
        Information/Measurement
        Information/PromptTurret
        Information/PromptRTPreset
        Information/StreamsPerSlice
        Information/PromptPeakPreset
        Information/PromptWavelength
    )").join(QLatin1Char('\n')).toStdString());

    // Values byte for byte: the name loses its folder and everything from its first dot.
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/Name")), TresHex(TresText(QStringLiteral("run"))));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/Measurement")), TresHex(TresText(QStringLiteral("TRES2"))));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Version")), TresHex(TresText(QStringLiteral("version 1.0"))));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/TCal")), TresHex(TresLeF32(0.05f)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/ScanMono")), TresHex(TresLeI32(2)));        // a Long
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/PeakPreset")), TresHex(TresLeI32(70000)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/ExMopolPos")), TresHex(TresLeF32(90.0f)));  // a Single
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/Em1MopolPos")), TresHex(TresLeI16(-1)));    // not registered
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/ExMonoPos")), TresHex(TresLeI16(350)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/PromptMode")), TresHex(TresLeI16(1)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/StreamsPerSlice")), TresHex(TresLeI16(4)));
    // Without a sample turret both turret streams hold 0.
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/PromptTurret")), TresHex(TresLeI16(0)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/DecayTurret")), TresHex(TresLeI16(0)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/ExFocusPos")), QStringLiteral("<missing>"));
    // A curve is its bounds and Singles; its real time one Single.
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Decays/2")), TresHex(TresLeI32(1) + TresLeI32(3) + TresLeF32(2) + TresLeF32(20) + TresLeF32(2)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("DecayInfo/RT3")), TresHex(TresLeF32(30.0f)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("PromptInfo/RT1")), TresHex(TresLeF32(1.5f)));

    ExpectOlefileAgrees(Path());
}

TEST_F(TresFile, PromptModesTurretsAndFocusMounts) {
    struct Case { int mode; qint16 stored; QStringList prompts; };
    for (const Case& c : {Case{0, 0, {}}, Case{1, 1, {"Prompts/1"}}, Case{2, 2, {"Prompts/1", "Prompts/2", "Prompts/3"}}}) {
        SCOPED_TRACE(c.mode);
        TresDataSet f;
        Scan(f, c.mode, Path("modes.evq"));
        f.TRES_CloseFile();
        const QStringList dump = Dump(Path("modes.evq"));
        EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/PromptMode")), TresHex(TresLeI16(c.stored)));
        QStringList prompts;
        for (const QString& p : Paths(dump))
            if (p.startsWith(QStringLiteral("Prompts/")) && p != QStringLiteral("Prompts/")) prompts << p;
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(Select(Paths(dump), {QStringLiteral("PromptInfo/RT")}).size(), c.prompts.size());
    }

    // A registered turret and two fitted focus mounts.
    TresDataSet f;
    f.iTRESTurretPrompt = 2;
    f.iTRESTurretDecay = 3;
    TresInformation info;
    info.TurretRegistered = true;
    info.ExFocusPos = qint16(120);
    info.Em2FocusPos = qint16(-40);
    ASSERT_TRUE(f.TRES_CreateFile(Path("turret.evq"), info));
    f.TRES_CloseFile();
    const QStringList dump = Dump(Path("turret.evq"));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/PromptTurret")), TresHex(TresLeI16(2)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/DecayTurret")), TresHex(TresLeI16(3)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/ExFocusPos")), TresHex(TresLeI16(120)));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/Em1FocusPos")), QStringLiteral("<missing>"));
    EXPECT_EQ(TresStreamHex(dump, QStringLiteral("Information/Em2FocusPos")), TresHex(TresLeI16(-40)));
    ExpectOlefileAgrees(Path("turret.evq"));
}

TEST_F(TresFile, SummaryProperties) {
    TresDataSet f;
    Scan(f, 0, Path());
    f.TRES_CloseFile();
    DocProperties props;
    props.BindToFile(Path());
    EXPECT_TRUE(props.Application().endsWith(QStringLiteral(" EVQ6 Decay TRESFile for Windows")));
    EXPECT_FALSE(props.Author().isEmpty());
    EXPECT_EQ(props.LastSavedBy(), props.Author());
    EXPECT_EQ(props.Revision(), QStringLiteral("TRES2"));
}

TEST_F(TresFile, ReopenedFileGivesBackCurvesRealTimesAndParameters) {
    {
        TresDataSet f;
        Scan(f, 2, Path());
        // The run was stopped during the third step: it drops that step's curves and ends
        // the scan at the second wavelength.
        f.DestroyCurve(false, 3);
        f.DestroyCurve(true, 3);
        f.iTRESStop = 420;
        f.RewriteStopWL();
    }   // destroying the object closes the file
    TresDataSet g;
    g.sTRESFilename = Path();
    ASSERT_TRUE(g.TRES_OpenFile());
    g.ReadParameters();
    EXPECT_TRUE(g.fTRESPromptReqd);
    EXPECT_FALSE(g.fTRESSinglePrompt);   // three prompts
    EXPECT_EQ(g.iTRESStart, 400);
    EXPECT_EQ(g.iTRESStop, 420);
    EXPECT_EQ(g.iTRESInc, 20);
    EXPECT_EQ(g.iTRESRTPresetDecay, 30);
    EXPECT_EQ(g.lTRESPeakPresetDecay, 70000);
    EXPECT_EQ(g.iTRESRTPresetPrompt, 5);
    EXPECT_EQ(g.lTRESPeakPresetPrompt, 1000);
    EXPECT_EQ(g.iTRESPromptWavelength, 380);
    EXPECT_EQ(g.eTRESScanMono, 2);
    EXPECT_EQ(g.iTRESStreamsPerSlice, 4);
    EXPECT_EQ(g.DecayCount(), 2);
    EXPECT_EQ(g.PromptCount(), 2);
    EXPECT_EQ(g.WavelengthOf(2), 420);

    const VbArray<float> d = g.TRES_ReadData(2, false);
    EXPECT_EQ(d.LBound(), 1);
    ASSERT_EQ(d.UBound(), 3);
    EXPECT_EQ(d(2), 20.0f);
    EXPECT_EQ(g.TRES_ReadData(2, true)(2), 90.0f);
    EXPECT_FLOAT_EQ(g.ReadRealTime(2, false), 20.0f);
    EXPECT_FLOAT_EQ(g.ReadRealTime(2, true), 1.5f);

    // A curve or a real time the file lacks raises in the caller.
    EXPECT_THROW(g.TRES_ReadData(3, false), AppError);
    EXPECT_THROW(g.ReadRealTime(3, false), AppError);
}

TEST_F(TresFile, WriteDataReplacesACurveInPlace) {
    TresDataSet f;
    Scan(f, 1, Path());
    f.TRES_WriteData(2, TresCurve({7, 8}, 0), false);
    EXPECT_EQ(f.TRES_ReadData(2, false).LBound(), 0);
    EXPECT_EQ(f.TRES_ReadData(2, false).UBound(), 1);
    EXPECT_EQ(f.TRES_ReadData(2, false)(1), 8.0f);
    f.TRES_WriteData(1, TresCurve({3, 2, 1}), true);
    EXPECT_EQ(f.TRES_ReadData(1, true)(1), 3.0f);
    f.TRES_CloseFile();
    ExpectOlefileAgrees(Path());
}

TEST_F(TresFile, CloseKeepsTheNameSoACancelledNewReopensTheSameFile) {
    TresDataSet f;
    Scan(f, 1, Path());
    // The New command closes the file; while closed, any other opener gets it.
    ASSERT_TRUE(f.TRES_CloseFile());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.sTRESFilename, Path());
    EXPECT_FALSE(f.TRES_CloseFile());   // nothing open any more
    {
        TresDataSet other;
        other.sTRESFilename = Path();
        ASSERT_TRUE(other.TRES_OpenFile());
    }
    // The chooser was cancelled: the same file opens again, and stays exclusive while open.
    ASSERT_TRUE(f.TRES_OpenFile());
    EXPECT_EQ(f.DecayCount(), 3);
    TresDataSet second;
    second.sTRESFilename = Path();
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(second.TRES_OpenFile());
    EXPECT_FALSE(second.IsOpen());
    // A refused open names the file in its box; the open one is untouched.
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("The TRES file ") + Path() + QStringLiteral(" could not be opened: it is open in another window or program."));
    EXPECT_EQ(f.TRES_ReadData(1, false)(2), 10.0f);
}

TEST_F(TresFile, OpenRefusesOtherFilesAndMissingOnes) {
    // A compound file of another measurement: refused with the box, the name forgotten.
    {
        TresDataSet f;
        Scan(f, 0, Path("other.evq"));
    }
    {
        const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(Path("other.evq"));
        ASSERT_TRUE(root);
        const auto inf = root->OpenStorage(QStringLiteral("Information"));
        inf->DestroyElement(QStringLiteral("Measurement"));
        inf->CreateStream(QStringLiteral("Measurement"))->WriteData(QStringLiteral("General TCSPC"));
    }
    TresDataSet g;
    g.sTRESFilename = Path("other.evq");
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(g.TRES_OpenFile());
    EXPECT_FALSE(g.IsOpen());
    EXPECT_TRUE(g.sTRESFilename.isEmpty());
    EXPECT_EQ(prompt.LastAsk().Text, Path("other.evq") + QStringLiteral(" is not a valid TRES file."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open TRES File"));

    // A missing file and a file that is no compound file: logged with the error, a box naming
    // the file and saying what is wrong with it, the name kept.
    QFile junk(Path("junk.evq"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a compound file at all");
    junk.close();
    LogSince log;
    for (const auto& [name, trouble] : {std::pair{"missing.evq", "it does not exist"}, std::pair{"junk.evq", "it is not a TRES file"}}) {
        SCOPED_TRACE(name);
        TresDataSet h;
        h.sTRESFilename = Path(name);
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_FALSE(h.TRES_OpenFile());
        EXPECT_FALSE(h.IsOpen());
        EXPECT_EQ(h.sTRESFilename, Path(name));
        EXPECT_TRUE(log.Take().join(QLatin1Char('\n')).contains(QStringLiteral("AFMain.TRES_OpenFile: failed to re-open TRES file ") + Path(name)));
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The TRES file ") + Path(name) + QStringLiteral(" could not be opened: ") +
                                             QLatin1String(trouble) + QStringLiteral("."));
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open TRES File"));
    }
    EXPECT_EQ(prompt.Asks().size(), 3u);

    // Reading from a closed set raises instead of crashing.
    EXPECT_THROW(g.TRES_ReadData(1, false), AppError);
}

TEST_F(TresFile, CreationThatCannotDeleteTheOldFileReportsAndLeavesNothingOpen) {
    // A folder stands where the file should go: it cannot be deleted.
    ASSERT_TRUE(QDir(home.Path()).mkpath(QStringLiteral("blocked.evq/inner")));
    TresDataSet f;
    prompt.QueueMsgBox(Ui::OK);
    LogSince log;
    EXPECT_FALSE(f.TRES_CreateFile(Path("blocked.evq"), TresInformation{}));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("TRES Measurement"));
    EXPECT_EQ(prompt.LastAsk().Style & 0x70, Ui::Critical);
    // The box names the file and says why in the user's words; the number is in the log.
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("The TRES file ") + Path("blocked.evq") + QStringLiteral(" could not be created: it is a folder, not a file."));
    EXPECT_TRUE(log.Take().join(QLatin1Char('\n')).contains(QStringLiteral("TRES_CreateFile: Error: 70, ")));
    // The run acquires nothing into it: a save is reported, not written anywhere.
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(f.TRES_SaveDecayData(TresCurve({1}), 1, 1.0f));
    EXPECT_TRUE(QFileInfo(Path("blocked.evq")).isDir());
}

// A file put at the temporary name while an earlier scan's leftover was being kept, whether it
// opens as a compound file or not: the box names it as what stands in the way, and the file put
// there and the one at the path stay as they are.
TEST_F(TresFile, AFilePutAtTheTemporaryNameMeanwhileIsNamedAsWhatStandsInTheWay) {
    {
        QFile earlier(Path());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier scan");
    }
    const QString temp = Path() + QStringLiteral(".data");
    ForEachFilePutMeanwhile(temp, [&](PuttingPrompt& putting, const QByteArray& put) {
        TresDataSet f;
        EXPECT_FALSE(f.TRES_CreateFile(Path(), TresInformation{}));
        EXPECT_FALSE(f.IsOpen());
        ASSERT_EQ(putting.MsgBoxTexts().size(), 2);
        EXPECT_EQ(putting.MsgBoxTexts()[1], QStringLiteral("The TRES file ") + Path() + QStringLiteral(" could not be created: a file named ") +
                                                temp + QStringLiteral(" was put where the file must be written."));
        EXPECT_EQ(putting.LastAsk().Title, QStringLiteral("TRES Measurement"));
        EXPECT_EQ(PutFileBytes(temp), put);
        EXPECT_EQ(PutFileBytes(Path()), QByteArray("an earlier scan"));
    });
}

// A set that cannot be made in the folder chosen says why as the system gave it, not its number.
TEST_F(TresFile, CreationInAFolderThatIsNotThereSaysSo) {
    TresDataSet f;
    prompt.QueueMsgBox(Ui::OK);
    const QString path = Path("gone/set.evq");
    EXPECT_FALSE(f.TRES_CreateFile(path, TresInformation{}));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The TRES file ") + path + QStringLiteral(" could not be created: its folder does not exist."));
}

TEST_F(TresFile, CreationReplacesAnEarlierFile) {
    TresDataSet f;
    Scan(f, 2, Path());
    f.TRES_CloseFile();
    TresDataSet g;
    Scan(g, 0, Path());
    EXPECT_EQ(g.PromptCount(), 0);
    g.TRES_CloseFile();
    EXPECT_TRUE(Select(Paths(Dump(Path())), {QStringLiteral("Prompts/1")}).isEmpty());
}

// A scan's new file is built beside the one it was chosen over: that file stays whole until
// the new one is put in place, and a discarded scan leaves it as it was.
TEST_F(TresFile, AnEarlierFileStaysUntilTheNewOneIsPutInPlace) {
    const QByteArray earlier("an earlier measurement");
    const auto bytesAtPath = [this] {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto writeEarlier = [&] {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    };
    const QString temp = Path() + QStringLiteral(".data");

    writeEarlier();
    {
        TresDataSet f;
        ASSERT_TRUE(f.TRES_CreateFile(Path(), TresInformation{}));
        EXPECT_EQ(f.sTRESFilename, Path());
        ASSERT_TRUE(f.TRES_SaveDecayData(TresCurve({1, 2, 3}), 1, 1.0f));
        EXPECT_EQ(bytesAtPath(), earlier);
        EXPECT_TRUE(QFileInfo::exists(temp));
        // Nothing measured after all: the new file goes, the earlier one is as it was.
        f.TRES_DiscardFile();
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(bytesAtPath(), earlier);
        EXPECT_FALSE(QFileInfo::exists(temp));
    }
    EXPECT_EQ(bytesAtPath(), earlier);

    TresDataSet f;
    ASSERT_TRUE(f.TRES_CreateFile(Path(), TresInformation{}));
    ASSERT_TRUE(f.TRES_SaveDecayData(TresCurve({1, 2, 3}), 1, 1.0f));
    EXPECT_EQ(bytesAtPath(), earlier);
    // The scan ended with its measurement: the new file replaces the earlier one and stays open.
    ASSERT_TRUE(f.TRES_PutInPlace());
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.sTRESFilename, Path());
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(f.TRES_ReadData(1, false)(3), 3.0f);
    f.TRES_CloseFile();
    ExpectOlefileAgrees(Path());

    // A file still under its temporary name when it is closed is put in place as well.
    {
        TresDataSet g;
        ASSERT_TRUE(g.TRES_CreateFile(Path(), TresInformation{}));
        ASSERT_TRUE(g.TRES_SaveDecayData(TresCurve({7}), 1, 1.0f));
        ASSERT_TRUE(g.TRES_CloseFile());
    }
    EXPECT_FALSE(QFileInfo::exists(temp));
    TresDataSet h;
    h.sTRESFilename = Path();
    ASSERT_TRUE(h.TRES_OpenFile());
    EXPECT_EQ(h.TRES_ReadData(1, false)(1), 7.0f);
}

TEST_F(TresFile, ACurveThatCannotBeWrittenIsReportedAndStopsTheSave) {
    TresDataSet f;
    Scan(f, 0, Path());
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(f.TRES_SaveDecayData(VbArray<float>(), 4, 12.0f));   // never dimensioned
    // Decay 4 of a scan from 400 nm by 20 nm, named as the tree names it, in the file the
    // user chose, with the reason.
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("Decay [460nm] could not be saved in the TRES file ") + Path() +
                                                 QStringLiteral(" (")))
        << prompt.LastAsk().Text.toStdString();
    EXPECT_FALSE(prompt.LastAsk().Text.contains(QStringLiteral("MFile.")));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Saving Decay Data"));
    EXPECT_FALSE(f.stgTRESDecayInfo->OpenStream(QStringLiteral("RT4")));   // nothing further written

    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(f.TRES_SavePromptData(VbArray<float>(), 1, 1.0f));
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("Prompt [1] could not be saved in the TRES file ") + Path() +
                                                 QStringLiteral(" (")))
        << prompt.LastAsk().Text.toStdString();
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Saving Prompt Data"));

    // Saving into a closed set is the same report, not a crash.
    f.TRES_CloseFile();
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(f.TRES_SaveDecayData(TresCurve({1}), 5, 1.0f));
}

TEST_F(TresFile, SliceStreamsAndTheirNumbering) {
    TresDataSet f;
    Scan(f, 0, Path());
    EXPECT_EQ(f.NextSliceNumber(), 1);
    for (qint32 k = 1; k <= 3; ++k) {
        ASSERT_EQ(f.NextSliceNumber(), k);
        f.WriteSlice(k, TresCurve({1, 2, float(k)}), qint16(100 * k), qint16(100 * k + 59), TresDataSet::SliceName(k, 100 * k, 100 * k + 59));
    }
    EXPECT_EQ(f.SliceElementCount(), 12);
    EXPECT_EQ(f.NextSliceNumber(), 4);
    EXPECT_EQ(f.ReadSliceText(QStringLiteral("Name2")), QStringLiteral("Slice 2 [200 - 259]"));
    EXPECT_EQ(f.ReadSliceInteger(QStringLiteral("Stop3")), 359);
    EXPECT_EQ(f.ReadSliceValues(3)(3), 3.0f);
    // The shortest names come first: the data streams "1", "2", "3".
    EXPECT_EQ(f.SliceElementNames().mid(0, 3), (QStringList{"1", "2", "3"}));

    // A slice deleted from the tree frees its number for the next one.
    for (const char* s : {"2", "Start2", "Stop2", "Name2"}) f.DestroySliceStream(QLatin1String(s));
    EXPECT_EQ(f.NextSliceNumber(), 2);

    // Files of three streams per slice have no names: the first number is free again.
    f.iTRESStreamsPerSlice = 3;
    for (const char* s : {"Name1", "Name3"}) f.DestroySliceStream(QLatin1String(s));
    EXPECT_EQ(f.NextSliceNumber(), 1);

    f.DeleteAllSlices();
    EXPECT_EQ(f.SliceElementCount(), 0);
    f.iTRESStreamsPerSlice = 4;
    EXPECT_EQ(f.NextSliceNumber(), 1);
    f.WriteSlice(1, TresCurve({5, 6, 7}), 10, 20, TresDataSet::SliceName(1, 10, 20));
    f.TRES_CloseFile();
    EXPECT_EQ(Select(Paths(Dump(Path())), {QStringLiteral("Slices/")}),
              (QStringList{"Slices/", "Slices/1", "Slices/Name1", "Slices/Stop1", "Slices/Start1"}));
    ExpectOlefileAgrees(Path());
}

// The counts of prompts, decays and slice streams follow every write, replacement and removal
// (checked against a listing of the storage after each step), survive a close and re-open, and
// answering them lists nothing: a set of thousands of decays asks for them once per decay.
TEST_F(TresFile, CountsFollowEveryWriteWithoutListingTheStorages) {
    TresDataSet f;
    Scan(f, 2, Path());
    const auto listed = [&] {
        return std::array<qint32, 3>{f.stgTRESPrompts->Elements().Count(), f.stgTRESDecays->Elements().Count(),
                                     f.stgTRESSlices->Elements().Count()};
    };
    const auto counted = [&] { return std::array<qint32, 3>{f.HeldPrompts(), f.DecayCount(), f.SliceElementCount()}; };
    struct Step {
        const char* what;
        std::function<void()> run;
        std::array<qint32, 3> expected;
    };
    const Step steps[] = {
        {"after the scan", [] {}, {3, 3, 0}},
        {"a fourth decay", [&] { f.TRES_SaveDecayData(TresCurve({1, 2, 3}), 4, 1.0f); }, {3, 4, 0}},
        {"decay 2 saved again", [&] { f.TRES_SaveDecayData(TresCurve({4, 5, 6}), 2, 1.0f); }, {3, 4, 0}},
        {"decay 3 turned round", [&] { f.TRES_WriteData(3, TresCurve({3, 2, 1}), false); }, {3, 4, 0}},
        {"prompt 3 dropped by the run", [&] { f.DestroyCurve(true, 3); }, {2, 4, 0}},
        {"a prompt not there dropped", [&] { f.DestroyCurve(true, 9); }, {2, 4, 0}},
        {"decay 4 dropped", [&] { f.DestroyCurve(false, 4); }, {2, 3, 0}},
        {"two slices", [&] {
             f.WriteSlice(1, TresCurve({1, 2, 3}), 10, 20, TresDataSet::SliceName(1, 10, 20));
             f.WriteSlice(2, TresCurve({1, 2, 3}), 30, 40, TresDataSet::SliceName(2, 30, 40));
         }, {2, 3, 8}},
        {"slice 1 written again", [&] { f.WriteSlice(1, TresCurve({3, 2, 1}), 10, 25, TresDataSet::SliceName(1, 10, 25)); }, {2, 3, 8}},
        {"slice 2 renamed", [&] { f.WriteSliceText(QStringLiteral("Name2"), QStringLiteral("mine")); }, {2, 3, 8}},
        {"slice 2's name removed twice", [&] {
             f.DestroySliceStream(QStringLiteral("Name2"));
             f.DestroySliceStream(QStringLiteral("Name2"));
         }, {2, 3, 7}},
        {"every slice deleted", [&] { f.DeleteAllSlices(); }, {2, 3, 0}},
        {"closed and opened again", [&] {
             f.TRES_CloseFile();
             ASSERT_TRUE(f.TRES_OpenFile());
         }, {2, 3, 0}},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(counted(), step.expected) << step.what;
        EXPECT_EQ(listed(), step.expected) << step.what;
    }

    const quint64 before = Storage::ListingsMade();
    qint64 total = 0;
    // Prompts 1 and 2 held, with a place for the third beside decay 3.
    for (int i = 0; i < 1000; ++i) total += f.HeldPrompts() + f.PromptCount() + f.DecayCount() + f.SliceElementCount();
    EXPECT_EQ(total, 8000);
    EXPECT_EQ(Storage::ListingsMade(), before);

    f.TRES_CloseFile();
    EXPECT_EQ(counted(), (std::array<qint32, 3>{0, 0, 0}));
}

// The curves are the elements named by their number: anything else in Decays is passed over,
// and a decay gone from the middle is a damaged decay of the set, not its end.
TEST_F(TresFile, CurvesAreCountedByNumberAndDamagedOnesAreFoundOnce) {
    {
        TresDataSet f;
        Scan(f, 2, Path());
        f.stgTRESDecays->CreateStream(QStringLiteral("Notes"))->WriteData(QStringLiteral("x"));
        f.stgTRESDecays->CreateStream(QStringLiteral("07"))->WriteData(QStringLiteral("x"));
        f.stgTRESDecays->CreateStorage(QStringLiteral("9"));
        f.stgTRESDecays->DestroyElement(QStringLiteral("2"));
        f.stgTRESDecays->OpenStream(QStringLiteral("3"))->SetSize(6);
        f.stgTRESPromptInfo->DestroyElement(QStringLiteral("RT1"));
    }
    TresDataSet g;
    g.sTRESFilename = Path();
    ASSERT_TRUE(g.TRES_OpenFile());
    g.ReadParameters();
    EXPECT_EQ(g.DecayCount(), 3);
    EXPECT_EQ(g.PromptCount(), 3);
    const TresDataSet::CurveCheck found = g.CheckCurves();
    // Said in the user's words; the numbers are logged.
    // A decay the file lacks is named as missing, one that does not read as damaged.
    EXPECT_EQ(found.Missing, QStringList{QStringLiteral("Decay [420nm]")});
    EXPECT_EQ(found.Unreadable, QStringList{QStringLiteral("Decay [440nm]: it is damaged")});
    // Prompt 1 lost only its real time: its curve is whole, so it is no damaged curve.
    EXPECT_EQ(found.WithoutRealTime, QStringList{QStringLiteral("Prompt [1]")});
    for (const auto& [n, prompt, damaged] : {std::tuple{1, true, false}, std::tuple{2, true, false}, std::tuple{1, false, false},
                                             std::tuple{2, false, true}, std::tuple{3, false, true}})
        EXPECT_EQ(g.IsDamaged(n, prompt), damaged) << (prompt ? "prompt " : "decay ") << n;
    EXPECT_TRUE(g.LacksRealTime(1, true));
    EXPECT_FALSE(g.LacksRealTime(2, true));
    EXPECT_FALSE(g.LacksRealTime(2, false));

    // A decay written anew is whole again; dropping the last one counts down to the one before.
    g.TRES_WriteData(2, TresCurve({2, 20, 2}), false);
    EXPECT_FALSE(g.IsDamaged(2, false));
    g.DestroyCurve(false, 3);
    EXPECT_EQ(g.DecayCount(), 2);
}

// A TRES scan does not look at the outcome of each decay's write, so a set it leaves may lack
// any decay below its last. Such a set opens with the decays it holds, each at its own
// wavelength, cut short when its last decay falls before the stop, however many are missing;
// only a set that holds no decay is refused.
TEST_F(TresFile, ASetWithMissingDecaysOpensWithThoseItHoldsHoweverManyAreMissing) {
    struct Case {
        const char* Name;
        qint16 Stop;                  // the scan from 400 nm by 1 nm
        std::vector<qint32> Decays;   // the decays the file holds
        const char* Refused;          // the box's words; null: the set opens
        qint16 ReadStop;              // iTRESStop as read
        qint16 Planned;               // PlannedStop()
        QStringList Missing;
    };
    const auto range = [](qint32 from, qint32 to) {
        std::vector<qint32> v;
        for (qint32 n = from; n <= to; ++n) v.push_back(n);
        return v;
    };
    std::vector<qint32> far = range(1, 34);
    far.push_back(500);
    std::vector<qint32> firstAndLast100{1, 100}, firstAndLast101{1, 101};
    std::vector<qint32> firstAndLast102{1, 102};
    std::vector<qint32> holed200 = range(1, 99);
    holed200.push_back(200);
    const Case cases[] = {
        {"decays 1, 2, 3 and 10 of 10", 409, {1, 2, 3, 10}, nullptr, 409, 0,
         {QStringLiteral("Decay [403nm]"), QStringLiteral("Decay [404nm]"), QStringLiteral("Decay [405nm]"),
          QStringLiteral("Decay [406nm]"), QStringLiteral("Decay [407nm]"), QStringLiteral("Decay [408nm]")}},
        {"decays 1, 2, 3 of 10", 409, {1, 2, 3}, nullptr, 402, 409, {}},
        {"decays 1, 2 and 4 of 10", 409, {1, 2, 4}, nullptr, 403, 409, {QStringLiteral("Decay [402nm]")}},
        {"the first and last of 100: 98 missing", 499, firstAndLast100, nullptr, 499, 0, {}},
        {"the first and last of 101: 99 missing", 500, firstAndLast101, nullptr, 500, 0, {}},
        {"the first and last of 102: 100 missing", 501, firstAndLast102, nullptr, 501, 0, {}},
        {"decays 1 to 99 and 200 of 200: 100 missing", 599, holed200, nullptr, 599, 0,
         {QStringLiteral("Decay [499nm]"), QStringLiteral("Decay [500nm]"), QStringLiteral("Decay [501nm]"),
          QStringLiteral("Decay [502nm]"), QStringLiteral("Decay [503nm]"), QStringLiteral("Decay [504nm]"),
          QStringLiteral("Decay [505nm]"), QStringLiteral("Decay [506nm]"), QStringLiteral("Decay [507nm]"),
          QStringLiteral("Decay [508nm]")}},
        {"34 decays and one numbered 500 of 500: 465 missing", 899, far, nullptr, 899, 0, {}},
        {"no decay of 10", 409, {}, "it is damaged: it holds no decay", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Path());
        {
            TresDataSet f;
            f.iTRESStart = 400;
            f.iTRESStop = c.Stop;
            f.iTRESInc = 1;
            ASSERT_TRUE(f.TRES_CreateFile(Path(), TresInformation{}));
            for (const qint32 n : c.Decays) ASSERT_TRUE(f.TRES_SaveDecayData(TresCurve({1, float(n), 1}), n, 1.0f));
        }
        TresDataSet g;
        g.sTRESFilename = Path();
        ASSERT_TRUE(g.TRES_OpenFile());
        if (c.Refused) {
            ExpectTresReadRefused(g, QString::fromLatin1(c.Refused));
            continue;
        }
        ASSERT_NO_THROW(g.ReadParameters());
        EXPECT_EQ(g.iTRESStop, c.ReadStop);
        EXPECT_EQ(g.PlannedStop(), c.Planned);
        EXPECT_EQ(g.HeldDecays(), static_cast<qint32>(c.Decays.size()));
        EXPECT_EQ(g.DecayCount(), c.Decays.back());
        const TresDataSet::CurveCheck found = g.CheckCurves();
        EXPECT_EQ(found.Missing.size(), c.Decays.back() - static_cast<qint32>(c.Decays.size()));
        if (!c.Missing.isEmpty()) {
            EXPECT_EQ(found.Missing.mid(0, c.Missing.size()), c.Missing);   // the first ones, in order
        }
        EXPECT_TRUE(found.Unreadable.isEmpty());
        // Every decay held reads at its own number; a missing one is passed over by the views.
        for (const qint32 n : c.Decays) {
            EXPECT_FALSE(g.IsDamaged(n, false)) << n;
            EXPECT_EQ(g.ReadCurve(n, false)(2), float(n)) << n;
        }
        const bool holds3 = std::find(c.Decays.begin(), c.Decays.end(), 3) != c.Decays.end();
        if (c.Decays.back() > 3) {
            EXPECT_EQ(g.IsDamaged(3, false), !holds3);
        }
    }
}

// A set the run wrote, 200 decays from 300 to 499 nm, with decays added or renamed past its
// stop by the compound-file engine: it is refused, and the refusal counts the decays the file
// holds (not its highest number) and names those past the stop.
TEST_F(TresFile, ADecayPastTheStopIsRefusedSayingHowManyItHoldsAndWhichLiesPast) {
    const QString written = Path("written.evq");
    {
        TresDataSet f;
        f.iTRESStart = 300;
        f.iTRESStop = 499;
        f.iTRESInc = 1;
        ASSERT_TRUE(f.TRES_CreateFile(written, TresInformation{}));
        for (qint32 n = 1; n <= 200; ++n) ASSERT_TRUE(f.TRES_SaveDecayData(TresCurve({1, float(n), 1}), n, 1.0f));
        ASSERT_TRUE(f.TRES_CloseFile());
    }
    struct Change {
        const char16_t* From;
        const char16_t* To;
        bool Copy;
    };
    const struct {
        const char* Name;
        std::vector<Change> Changes;
        const char* Trouble;   // after "it is damaged: its scan from 300 to 499 nm by 1 nm has 200 decays, but it holds "
    } cases[] = {
        {"decay 200 copied as 205", {{u"200", u"205", true}}, "201 and decay 205 lies past its stop"},
        {"decay 200 renamed 205", {{u"200", u"205", false}}, "200 and decay 205 lies past its stop"},
        {"decay 200 copied as 201, 202 and 230",
         {{u"200", u"201", true}, {u"200", u"202", true}, {u"200", u"230", true}},
         "203 and 3 of them lie past its stop, decay 201 the first and decay 230 the last"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Path());
        ASSERT_TRUE(QFile::copy(written, Path()));
        {
            Cfb::File file;
            ASSERT_TRUE(Cfb::File::Open(QFile::encodeName(Path()).toStdString(), false, file).Ok());
            Cfb::Storage root = file.Root(), decays;
            ASSERT_TRUE(root.OpenStorage(u"Decays", decays).Ok());
            for (const Change& ch : c.Changes) ASSERT_TRUE(decays.MoveElementTo(ch.From, decays, ch.To, ch.Copy).Ok());
            decays = Cfb::Storage();
            root = Cfb::Storage();
            ASSERT_TRUE(file.Close().Ok());
        }
        TresDataSet g;
        g.sTRESFilename = Path();
        ASSERT_TRUE(g.TRES_OpenFile());
        ExpectTresReadRefused(g, QStringLiteral("it is damaged: its scan from 300 to 499 nm by 1 nm has 200 decays, but it holds ") +
                                     QLatin1String(c.Trouble));
    }
}

// A set the run wrote, nine decays from 400 to 440 nm with a prompt per wavelength, with its
// prompts altered by the compound-file engine. The prompts are counted as the file holds them:
// one missing anywhere, the last included, opens as a missing decay does, named among the
// missing curves; one numbered past the decays is refused as a decay past the stop is, with the
// number the file holds.
TEST_F(TresFile, PromptsAreCountedAsHeldAndAMissingOneOpensAsAMissingDecayDoes) {
    const QString written = Path("prompts.evq");
    {
        TresDataSet f;
        f.fTRESPromptReqd = true;
        f.iTRESStart = 400;
        f.iTRESStop = 440;
        f.iTRESInc = 5;
        ASSERT_TRUE(f.TRES_CreateFile(written, TresInformation{}));
        for (qint32 n = 1; n <= 9; ++n) {
            ASSERT_TRUE(f.TRES_SavePromptData(TresCurve({9, float(90 + n), 9}), n, 1.5f));
            ASSERT_TRUE(f.TRES_SaveDecayData(TresCurve({1, float(n), 1}), n, 1.0f));
        }
        ASSERT_TRUE(f.TRES_CloseFile());
    }
    struct Change {
        const char16_t* In;   // the storage
        const char16_t* From;
        const char16_t* To;   // null: removed
        bool Copy;
    };
    const struct {
        const char* Name;
        std::vector<Change> Changes;
        const char* Refused;   // the trouble; null: the set opens
        qint32 Held, Places;
        QStringList Missing;
    } cases[] = {
        {"prompt 9 copied as 12", {{u"Prompts", u"9", u"12", true}},
         "it is damaged: its scan from 400 to 440 nm by 5 nm has 9 decays, but it holds 10 prompts and prompt 12 lies past its stop", 10, 0, {}},
        {"prompt 9 renamed 12", {{u"Prompts", u"9", u"12", false}},
         "it is damaged: its scan from 400 to 440 nm by 5 nm has 9 decays, but it holds 9 prompts and prompt 12 lies past its stop", 9, 0, {}},
        {"prompt 9 copied as 10 and 30", {{u"Prompts", u"9", u"10", true}, {u"Prompts", u"9", u"30", true}},
         "it is damaged: its scan from 400 to 440 nm by 5 nm has 9 decays, but it holds 11 prompts and 2 of them lie past its stop, "
         "prompt 10 the first and prompt 30 the last", 11, 0, {}},
        {"prompt 9 removed", {{u"Prompts", u"9", nullptr, false}}, nullptr, 8, 9, {QStringLiteral("Prompt [9]")}},
        {"prompt 5 removed", {{u"Prompts", u"5", nullptr, false}}, nullptr, 8, 9, {QStringLiteral("Prompt [5]")}},
        {"prompt 1 removed", {{u"Prompts", u"1", nullptr, false}}, nullptr, 8, 9, {QStringLiteral("Prompt [1]")}},
        {"prompts 2 and 9 removed", {{u"Prompts", u"2", nullptr, false}, {u"Prompts", u"9", nullptr, false}}, nullptr, 7, 9,
         {QStringLiteral("Prompt [2]"), QStringLiteral("Prompt [9]")}},
        // Cut short: the prompt of the wavelength whose decay was not saved is the set's; one
        // past it is not.
        {"decay 9 removed", {{u"Decays", u"9", nullptr, false}}, nullptr, 9, 9, {}},
        {"decays 8 and 9 removed", {{u"Decays", u"8", nullptr, false}, {u"Decays", u"9", nullptr, false}},
         "it is damaged: its scan from 400 to 440 nm by 5 nm was cut short at 435 nm, but it holds 9 prompts and prompt 9 lies past "
         "that wavelength", 9, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Path());
        ASSERT_TRUE(QFile::copy(written, Path()));
        {
            Cfb::File file;
            ASSERT_TRUE(Cfb::File::Open(QFile::encodeName(Path()).toStdString(), false, file).Ok());
            Cfb::Storage root = file.Root();
            for (const Change& ch : c.Changes) {
                Cfb::Storage curves;
                ASSERT_TRUE(root.OpenStorage(ch.In, curves).Ok());
                ASSERT_TRUE((ch.To ? curves.MoveElementTo(ch.From, curves, ch.To, ch.Copy) : curves.DestroyElement(ch.From)).Ok());
            }
            root = Cfb::Storage();
            ASSERT_TRUE(file.Close().Ok());
        }
        TresDataSet g;
        g.sTRESFilename = Path();
        ASSERT_TRUE(g.TRES_OpenFile());
        EXPECT_EQ(g.HeldPrompts(), c.Held);
        if (c.Refused) {
            ExpectTresReadRefused(g, QString::fromLatin1(c.Refused));
            continue;
        }
        ASSERT_NO_THROW(g.ReadParameters());
        EXPECT_TRUE(g.fTRESPromptReqd);
        EXPECT_FALSE(g.fTRESSinglePrompt);
        EXPECT_EQ(g.PromptCount(), c.Places);
        const qint32 decays = c.Changes[0].In == std::u16string(u"Decays") ? 8 : 9;
        EXPECT_EQ(g.DecayCount(), decays);
        EXPECT_EQ(g.PlannedStop(), decays == 9 ? 0 : 440);
        const TresDataSet::CurveCheck found = g.CheckCurves();
        EXPECT_EQ(found.Missing, c.Missing);
        EXPECT_TRUE(found.Unreadable.isEmpty());
        // Every prompt held reads at its own number, and every decay is whole.
        for (qint32 n = 1; n <= 9; ++n) {
            const bool missing = c.Missing.contains(QStringLiteral("Prompt [%1]").arg(n));
            EXPECT_EQ(g.IsDamaged(n, true), missing) << n;
            if (!missing) EXPECT_EQ(g.ReadCurve(n, true)(2), float(90 + n)) << n;
            if (n <= decays) EXPECT_FALSE(g.IsDamaged(n, false)) << n;
        }
    }
}

TEST_F(TresFile, AFileWithoutStreamsPerSliceReadsThreeStreamsPerSlice) {
    {
        TresDataSet f;
        Scan(f, 1, Path());
        f.stgTRESRoot->OpenStorage(QStringLiteral("Information"))->DestroyElement(QStringLiteral("StreamsPerSlice"));
    }
    TresDataSet g;
    g.sTRESFilename = Path();
    ASSERT_TRUE(g.TRES_OpenFile());
    g.ReadParameters();
    EXPECT_EQ(g.iTRESStreamsPerSlice, 3);
    EXPECT_TRUE(g.fTRESSinglePrompt);
}

TEST(TresSliceSum, RoundsTheRunningSumAfterEachAddition) {
    struct Case { std::vector<float> values; qint32 first, last, sum; };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 1, 3, 0},      // each 0.5 rounds to the even 0; the plain sum 1.5 would give 2
        {{1.5f, 1.5f}, 1, 2, 4},            // 2, then 3.5 to 4; the plain sum is 3
        {{2.5f, 7.0f, 1.0f}, 1, 1, 2},      // one element
        {{1, 2, 3, 4, 5}, 2, 4, 9},         // a range inside the curve
        {{1, 2, 3}, 3, 2, 0},               // an empty range
    };
    for (const Case& c : cases) EXPECT_EQ(TresDataSet::SliceSum(TresCurve(c.values), c.first, c.last), c.sum);

    try {
        TresDataSet::SliceSum(TresCurve({1, 2, 3}), 2, 4);
        ADD_FAILURE() << "a range past the curve was summed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, VbErr::SubscriptOutOfRange);
    }
    try {
        TresDataSet::SliceSum(TresCurve({2e9f, 2e9f}), 1, 2);
        ADD_FAILURE() << "a sum beyond 32 bits was kept";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, VbErr::Overflow);
    }
}

TEST(TresNames, SliceNameAndInformationName) {
    EXPECT_EQ(TresDataSet::SliceName(1, 200, 259), QStringLiteral("Slice 1 [200 - 259]"));
    EXPECT_EQ(MFile::BareName(QStringLiteral("/data/run.1.evq")), QStringLiteral("run"));
    EXPECT_EQ(MFile::BareName(QStringLiteral("C:\\data\\scan.evq")), QStringLiteral("scan"));
}

} // namespace

// A scan whose close reports a fault of its own lacks its last writes: it never replaces the
// file it was chosen over, which stays byte for byte; it is kept beside it under a name the
// Open dialog lists, one box says so and names that command, and the set opens from there. A
// close that reports only the curve the run was told was not saved met no fault of its own:
// the set, whole up to that curve, takes its name.
TEST_F(TresFile, AScanWhoseCloseFailsNeverReplacesTheEarlierFile) {
    const QByteArray earlier("an earlier TRES set");
    const QString temp = Path() + QStringLiteral(".data");
    const QString kept = Path("run.1 (kept 1).evq");
    const auto bytesAt = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    struct Case {
        const char* Name;
        bool CloseFails;     // the close's own writes are refused
        bool CurveRefused;   // a curve's save is refused first and boxed
    } cases[] = {
        {"the close's own writes refused", true, false},
        {"only a told curve refused", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        prompt.Clear();
        QFile::remove(kept);
        {
            QFile f(Path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(earlier);
        }
        TresDataSet f;
        Scan(f, 0, Path());
        std::optional<DiskFullFrom> full;
        full.emplace(QFileInfo(temp).size());
        ASSERT_TRUE(full->Set());
        if (c.CurveRefused) {
            prompt.QueueMsgBox(Ui::OK);
            EXPECT_FALSE(f.TRES_SaveDecayData(TresCurve(std::vector<float>(20000, 5.0f)), 4, 1.0f));
        }
        std::optional<Cfb::Batch> open;
        if (c.CloseFails) {
            // A unit still open when the scan's file goes to its place: the close writes it and
            // finds no room (no write before the close failed, so none was told).
            open.emplace(*f.stgTRESRoot->PlatformStorage()->File);
            ASSERT_GT(f.stgTRESRoot->CreateStream(QStringLiteral("Pending"))->WriteData(QVariant(QString(20000, QLatin1Char('p')))), 0);
            prompt.QueueMsgBox(Ui::OK);
        }
        EXPECT_TRUE(f.TRES_PutInPlace());
        full.reset();
        open.reset();
        EXPECT_FALSE(QFileInfo::exists(temp));
        if (c.CloseFails) {
            EXPECT_EQ(bytesAt(Path()), earlier);
            ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
            EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("TRES Measurement"));
            EXPECT_TRUE(prompt.MsgBoxTexts()[0].startsWith(QStringLiteral("The TRES measurement could not be saved as ") + Path() +
                                                           QStringLiteral(": its last writes did not reach the disk (")))
                << prompt.MsgBoxTexts()[0].toStdString();
            EXPECT_TRUE(prompt.MsgBoxTexts()[0].endsWith(
                QStringLiteral("The file that was there stays as it was; the scan written is kept as ") + kept +
                QStringLiteral(", where File > Open finds it.")))
                << prompt.MsgBoxTexts()[0].toStdString();
            EXPECT_EQ(f.sTRESFilename, kept);
        } else {
            EXPECT_EQ(prompt.MsgBoxTexts().size(), 1);   // the curve's own box alone
            EXPECT_FALSE(QFileInfo::exists(kept));
            EXPECT_EQ(f.sTRESFilename, Path());
        }
        // Open again from where it lies, with the three decays it held before the fault.
        ASSERT_TRUE(f.IsOpen());
        EXPECT_EQ(f.DecayCount(), 3);
        EXPECT_EQ(f.TRES_ReadData(3, false)(2), 30.0f);
        f.TRES_CloseFile();
    }
}
