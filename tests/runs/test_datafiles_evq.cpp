// Saving a prompt/decay pair as a TCSPC data set from the measurement tree: the dialog and the
// replace question, the checks before the dialog, the time-calibration question of the fast
// MCS modes, the marks of the saved items and the error box.
#include "DataFilesFixture.h"
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

using Kind = Ui::ScriptedPrompt::Kind;
using DataSetDump::Dump;
using DataSetDump::Select;

namespace {

class EvqSave : public DataFilesTest {
protected:
    void SetUp() override {
        DataFilesTest::SetUp();
        hPrompt = AddItem(1, true, Curve({1, 5, 2}));
        hDecay = AddItem(2, false, Curve({0.5f, 2, 4}), QStringLiteral("My decay"));
        Item(hPrompt)->SetTCal(0.25f);
        Item(hDecay)->SetTCal(0.25f);
        Item(hDecay)->SetRealTime(10.0f);
    }
    void Save(bool withPrompt = true) {
        qint32 d = hDecay, p = withPrompt ? hPrompt : 0;
        MFile::SaveTCSPCEVQFile(w, d, p);
    }
    QString Stream(const QString& path, const char* stream) {
        const QStringList lines = Select(Dump(path), {QString::fromLatin1(stream) + QLatin1Char(' ')});
        return lines.isEmpty() ? QStringLiteral("<none>") : lines.first().section(QLatin1Char(' '), -1);
    }
    qint32 hPrompt = 0, hDecay = 0;
};

// Cancelling is scripted by queueing an empty answer for the save dialog, so the save never gets a
// file name.
TEST_F(EvqSave, CancelWritesNothing) {
    // The save dialog's request is checked before anything else, because a cancelled save must
    // still show exactly one dialog built from the decay and the folder settings.
    prompt.QueueSaveFile(std::nullopt);
    Save();
    const auto asks = Asks(Kind::SaveFile);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].Request.Title, QStringLiteral("Save EVQ file"));
    EXPECT_EQ(asks[0].Request.Filter, QStringLiteral("EVQ Files|*.evq"));
    EXPECT_EQ(asks[0].Request.DefaultExt, QStringLiteral(".evq"));
    EXPECT_EQ(asks[0].Request.Flags, 2052);
    // The decay's name is proposed, in the home folder while no data set was saved yet.
    EXPECT_EQ(asks[0].Request.FileName, QStringLiteral("My decay.evq"));
    EXPECT_EQ(asks[0].Request.InitialDir, QDir::homePath());
    EXPECT_TRUE(Logged(QStringLiteral("MFile.SaveTCSPCEVQFile: cancelled from cDlg")));
    // A cancel leaves the decay marked as needing a save. The pattern below also matches side
    // files such as the .evq.data file checked in TooManyChannelsShowsTheErrorAndKeepsTheMarks, so
    // a half-written file would also fail the test.
    EXPECT_TRUE(Item(hDecay)->NeedsSaved());
    EXPECT_TRUE(QDir(home.Path()).entryList({QStringLiteral("*.evq*")}).isEmpty());
}

// Each kind of file keeps its own folder: a data set saved in one folder brings the next data
// set's dialog there, not the measurement's.
TEST_F(EvqSave, TheNextSaveOpensWhereTheLastDataSetWent) {
    const QString folder = Path("sets");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The measurement folder ("kvm") is pointed at home first. After the data set goes to sets,
    // the second dialog must open in sets, and the "kvm" setting must still read home.
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Folders"), QStringLiteral("kvm"), home.Path());
    prompt.QueueSaveFile(folder + QStringLiteral("/a.evq"));
    Save();
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/a.evq")));
    prompt.QueueSaveFile(std::nullopt);
    Save();
    const auto asks = Asks(Kind::SaveFile);
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[1].Request.InitialDir, folder);
    EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\Folders"), QStringLiteral("kvm"), QString()),
              home.Path());
}

TEST_F(EvqSave, NewFileHoldsThePairAndClearsTheMarks) {
    prompt.QueueSaveFile(Path("run.evq"));
    Save();
    // The decay is stored with weights but the prompt is not: Prompts/1 has Data and no Weights
    // stream.
    const QStringList paths = DataSetDump::Paths(Dump(Path("run.evq")));
    EXPECT_TRUE(paths.contains(QStringLiteral("Decays/1/Weights")));
    EXPECT_TRUE(paths.contains(QStringLiteral("Prompts/1/Data")));
    EXPECT_FALSE(paths.contains(QStringLiteral("Prompts/1/Weights")));
    // The name without its folder, the node's caption, the decay's data and time.
    EXPECT_EQ(Stream(Path("run.evq"), "Information/Name"), QStringLiteral("07000000720075006e002e00650076007100"));
    EXPECT_EQ(Stream(Path("run.evq"), "Decays/1/Name"), QStringLiteral("080000004d007900200064006500630061007900"));
    EXPECT_EQ(Stream(Path("run.evq"), "Decays/1/Data"), QStringLiteral("01000000030000000000003f0000004000008040"));
    EXPECT_EQ(Stream(Path("run.evq"), "Information/TCal"), QStringLiteral("0000803e"));
    EXPECT_EQ(Stream(Path("run.evq"), "Information/HubType"), QStringLiteral("03000000540041004300"));
    // Both items of the pair lose their need-to-save mark and their tree overlay once the file is
    // written.
    for (qint32 h : {hDecay, hPrompt}) {
        EXPECT_FALSE(Item(h)->NeedsSaved());
        EXPECT_EQ(tree.Overlay(h), MTVOverlay::None);
    }
    EXPECT_TRUE(Logged(QStringLiteral("MFile.SaveTCSPCEVQFile: filename = ") + Path("run.evq")));
    // The steps in the order they happen; the file is closed before it is put in place.
    const QStringList lines = LogLines();
    // This is the index of the previous step's log line. Each step must be found at a larger index
    // than the one before it, so the log order is checked and not only that the lines are there.
    // find_if takes the first line ending with the step's text.
    qint64 last = -1;
    for (const char* step : {"creating decay info", "saving decay info", "decay info saved", "writing info streams",
                             "file closed", "OK"}) {
        const QString text = QStringLiteral("MFile.SaveTCSPCEVQFile: ") + QLatin1String(step);
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.endsWith(text); });
        ASSERT_NE(at, lines.end()) << step;
        EXPECT_GT(at - lines.begin(), last) << step;
        last = at - lines.begin();
    }
    // A successful save shows no message box.
    EXPECT_TRUE(Asks(Kind::MsgBox).empty());
    DataSetDump::ExpectOlefileAgrees(Path("run.evq"));
}

// With no prompt handle, the Prompts/ storage is still written but holds no Prompts/1/. The prompt
// keeps its mark and its NeedsSaved overlay.
TEST_F(EvqSave, DecayOnlyLeavesThePromptAlone) {
    prompt.QueueSaveFile(Path("d.evq"));
    Save(false);
    const QStringList paths = DataSetDump::Paths(Dump(Path("d.evq")));
    EXPECT_TRUE(paths.contains(QStringLiteral("Prompts/")));
    EXPECT_FALSE(paths.contains(QStringLiteral("Prompts/1/")));
    EXPECT_FALSE(Item(hDecay)->NeedsSaved());
    EXPECT_TRUE(Item(hPrompt)->NeedsSaved());
    EXPECT_EQ(tree.Overlay(hPrompt), MTVOverlay::NeedsSaved);
}

TEST_F(EvqSave, ExistingFileKeptOnNoAndReplacedOnYes) {
    WriteText(Path("run.evq"), "old");
    prompt.QueueSaveFile(Path("run.evq"));
    // QueueReplace(1) answers the replace question so that the old bytes stay and the log says
    // permission was denied. QueueReplace(0) lets the file be rewritten as a data set.
    QueueReplace(1);
    Save();
    EXPECT_EQ(ReadAll(Path("run.evq")), QByteArray("old"));
    EXPECT_TRUE(Item(hDecay)->NeedsSaved());
    EXPECT_TRUE(Logged(QStringLiteral("MFile.SaveTCSPCEVQFile: ...overwrite permission denied")));

    prompt.QueueSaveFile(Path("run.evq"));
    QueueReplace(0);
    Save();
    EXPECT_NE(DataSetDump::Paths(Dump(Path("run.evq"))).indexOf(QStringLiteral("Decays/1/")), -1);
    EXPECT_FALSE(Item(hDecay)->NeedsSaved());
    EXPECT_TRUE(Logged(QStringLiteral("MFile.SaveTCSPCEVQFile: ...overwrite permission granted")));
}

// With the prompt at 0.5 and the decay at 0.25, modes 1, 5, 6, 10, 12 and 13 refuse before any
// save dialog. Modes 17 and 11 skip this check and go on to a dialog that is cancelled.
TEST_F(EvqSave, DifferentTimeRangesAreRefusedInTheirModes) {
    Item(hPrompt)->SetTCal(0.5f);
    for (qint16 mode : {1, 5, 6, 10, 12, 13, 17, 11}) {
        // Clearing the prompt each pass means Asks() only counts what this mode showed. emplace
        // replaces the mode left by the previous pass.
        prompt.Clear();
        presentMode.emplace(w, mode);
        const bool refused = mode != 17 && mode != 11;
        if (refused) prompt.QueueMsgBox(Ui::OK);
        else prompt.QueueSaveFile(std::nullopt);
        Save();
        const auto boxes = Asks(Kind::MsgBox);
        if (refused) {
            ASSERT_EQ(boxes.size(), 1u) << mode;
            EXPECT_EQ(boxes[0].Text, QStringLiteral("Selected Prompt and Decay have different time ranges")) << mode;
            EXPECT_TRUE(Asks(Kind::SaveFile).empty()) << mode;
        } else {
            EXPECT_TRUE(boxes.empty()) << mode;
        }
    }
}

// Each mode compares a different channel-count field: 6 compares MCS_lChannels, 10 and 17 compare
// FMCS_iRange, and 12 compares MCA3MCS_iRange.
TEST_F(EvqSave, ChannelRangeMismatchIsRefused) {
    struct Case { qint16 mode; std::function<void(CTreeItem&)> differ; };
    const std::vector<Case> cases = {
        {6, [](CTreeItem& i) { i.MCS_lChannels = 2048; }},
        {10, [](CTreeItem& i) { i.FMCS_iRange = 2048; }},
        {17, [](CTreeItem& i) { i.FMCS_iRange = 2048; }},
        {12, [](CTreeItem& i) { i.MCA3MCS_iRange = 2048; }},
    };
    for (const Case& c : cases) {
        prompt.Clear();
        presentMode.emplace(w, c.mode);
        // All three fields are reset to 1024 on both items each pass. That way only the one field
        // the case changes differs, and a change from an earlier case cannot carry over.
        Item(hPrompt)->MCS_lChannels = Item(hPrompt)->FMCS_iRange = Item(hPrompt)->MCA3MCS_iRange = 1024;
        Item(hDecay)->MCS_lChannels = Item(hDecay)->FMCS_iRange = Item(hDecay)->MCA3MCS_iRange = 1024;
        c.differ(*Item(hPrompt));
        prompt.QueueMsgBox(Ui::OK);
        Save();
        const auto boxes = Asks(Kind::MsgBox);
        ASSERT_EQ(boxes.size(), 1u) << c.mode;
        EXPECT_EQ(boxes[0].Title, QStringLiteral("Save...")) << c.mode;
        // Only the bits under 0x70 are compared, so other flags in Style do not affect the test.
        EXPECT_EQ(boxes[0].Style & 0x70, Ui::Exclamation) << c.mode;
        EXPECT_EQ(boxes[0].Text, QStringLiteral("The channel range of the selected data items does not match, please only "
                                                "select data that use the same channels per sweep."))
            << c.mode;
        EXPECT_TRUE(Asks(Kind::SaveFile).empty()) << c.mode;
    }
}

// In mode 6 the calibration comes from the dwell time and its units. A dwell of 2 with units "s"
// gives the 2e9 noted below. The same four bytes sit at hex offset 24, which is bytes 12 to 15, of
// the decay's RDM stream.
TEST_F(EvqSave, McsDwellInSecondsGivesTheCalibration) {
    presentMode.emplace(w, 6);
    for (qint32 h : {hDecay, hPrompt}) {
        Item(h)->MCS_iDwellTime = 2;
        Item(h)->MCS_sDwellUnits = QStringLiteral("s");
        Item(h)->MCS_lChannels = 1024;
    }
    prompt.QueueSaveFile(Path("m.evq"));
    Save();
    EXPECT_EQ(Stream(Path("m.evq"), "Information/TCal"), QStringLiteral("286bee4e"));   // 2e9
    EXPECT_EQ(Stream(Path("m.evq"), "Decays/1/RDM").mid(24, 8), QStringLiteral("286bee4e"));
    // The units are written in the same count-then-UTF-16LE form that the stored lambda builds
    // further down.
    EXPECT_EQ(Stream(Path("m.evq"), "PromptMCSParams/DwellUnits"), QStringLiteral("010000007300"));
}

// The temperature scan measures TCSPC decays: the file keeps the decay's own calibration.
TEST_F(EvqSave, TemperatureScanKeepsTheDecaysCalibration) {
    presentMode.emplace(w, MGlobals::EMode::TempScan);
    prompt.QueueSaveFile(Path("t.evq"));
    Save();
    EXPECT_EQ(Stream(Path("t.evq"), "Information/TCal"), QStringLiteral("0000803e"));   // 0.25
}

// The time-calibration question of the fast MCS modes: which answer keeps which value.
TEST_F(EvqSave, TimeCalibrationMismatchAsksWhichToKeep) {
    w.fastMCSmode = 2;   // the P7887: 0.25 ns per channel at dwell index 0, doubling with each index
    // answer is the result the scripted modal hands back as the pressed button. tcal is the
    // expected Information/TCal stream. text is checked only where it is given.
    struct Case { qint16 mode; int answer; const char* tcal; const char* text; };
    // Fast MCS: dwell index 2 (prompt, 1 ns/ch) and 3 (decay, 2 ns/ch). MCA-3: 25 x index.
    const std::vector<Case> cases = {
        {10, 6, "0000803f", "The prompt data has a time calibration of 1 ns/ch\n\nThe decay data has a time calibration of 2 ns/ch\n\nWhich do you wish to keep?"},
        {10, 7, "00000040", nullptr},
        {17, 6, "0000803f", nullptr},
        {17, 0, "00000040", nullptr},
        {12, 6, "0000c842", "The prompt data has a time calibration of 50 ns/ch\n\nThe decay data has a time calibration of 100 ns/ch\n\nWhich do you wish to keep?"},
        {12, 7, "0000c842", nullptr},
    };
    // The old file is removed each pass so that no replace question is queued ahead of the modal.
    for (const Case& c : cases) {
        prompt.Clear();
        presentMode.emplace(w, c.mode);
        Item(hPrompt)->FMCS_iDwellIndex = 2;
        Item(hDecay)->FMCS_iDwellIndex = 3;
        // MCA-3 calibrations are 25 times the dwell index. Indexes 2 and 4 give the 50 and 100
        // ns/ch quoted in the mode-12 text.
        Item(hPrompt)->MCA3MCS_lDwellIndex = 2;
        Item(hDecay)->MCA3MCS_lDwellIndex = 4;
        // The prompt's own calibration is set back equal to the decay's. Otherwise modes 10 and 12
        // would refuse on different time ranges before the mismatch dialog could appear.
        Item(hPrompt)->SetTCal(0.25f);
        prompt.QueueSaveFile(Path("f.evq"));
        if (QFileInfo::exists(Path("f.evq"))) QFile::remove(Path("f.evq"));
        QString title, text, captions;
        int defaultButton = -1;
        // The lambda records the dialog's title, text and button captions, then returns the case's
        // answer as the modal result. Prompt.Clear at the top of the pass keeps earlier answers
        // out of the queue.
        prompt.QueueModal([&, answer = c.answer](QDialog& d) {
            auto& box = dynamic_cast<CXBoxDialog&>(d);
            title = d.windowTitle();
            text = box.Text();
            for (int id : box.ButtonIds()) captions += box.CaptionOf(id) + QLatin1Char('|');
            defaultButton = answer;
            return answer;
        });
        Save();
        EXPECT_EQ(title, QStringLiteral("Time calibration mismatch")) << c.mode;
        EXPECT_EQ(captions, QStringLiteral("Prompt|Decay|")) << c.mode;
        if (c.text) {
            EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.mode;
        }
        // In mode 12 the kept value is the MCA-3's own: prompt 50, decay 100 ns/ch.
        const QString expected = c.mode == 12 ? (c.answer == 6 ? QStringLiteral("00004842") : QStringLiteral("0000c842"))
                                              : QString::fromLatin1(c.tcal);
        EXPECT_EQ(Stream(Path("f.evq"), "Information/TCal"), expected) << c.mode << " " << c.answer;
    }
}

TEST_F(EvqSave, SameDwellIndexAsksNothing) {
    // With equal dwell indexes no modal is shown, and the decay's DwellTime stream holds the same
    // value as Information/TCal.
    w.fastMCSmode = 2;   // the P7887: 2 ns per channel at dwell index 3
    presentMode.emplace(w, 10);
    Item(hPrompt)->FMCS_iDwellIndex = Item(hDecay)->FMCS_iDwellIndex = 3;
    Item(hPrompt)->FMCS_iRange = Item(hDecay)->FMCS_iRange = 1024;
    prompt.QueueSaveFile(Path("f.evq"));
    Save();
    EXPECT_TRUE(Asks(Kind::ShowModal).empty());
    EXPECT_EQ(Stream(Path("f.evq"), "Information/TCal"), QStringLiteral("00000040"));
    EXPECT_EQ(Stream(Path("f.evq"), "DeacyFastMCSParams/DwellTime"), QStringLiteral("00000040"));
}

// A data set says what measured it: the fast MCS modes name themselves and the card in use;
// the lifetimes timed by the hub stay "General TCSPC" on its TAC.
TEST_F(EvqSave, TheFileNamesTheModeAndTheHardwareThatMeasuredIt) {
    struct Case {
        qint16 mode;
        // fastCard is written to w.fastMCSmode. When it is 0, the hub type falls back to "TAC"
        // even in mode 10.
        qint32 fastCard;   // fastMCSmode: 0 none, 1 P7886, 2 P7887, 3 P7888
        const char* measurement;
        const char* hubType;
    };
    const Case cases[] = {
        {10, 1, "Fast MCS", "P7886"},
        {10, 2, "Fast MCS", "P7887"},
        {17, 3, "Fast MCS Single point", "P7888"},
        {10, 0, "Fast MCS", "TAC"},   // no card known: the hub's answer
        {1, 1, "General TCSPC", "TAC"},
        {6, 1, "General TCSPC", "TAC"},
        {12, 1, "General TCSPC", "TAC"},
    };
    // A stream's String as the file holds it: the character count, then UTF-16LE.
    const auto stored = [](const char* text) {
        const QString t = QString::fromLatin1(text);
        QByteArray b(4, '\0');
        qToLittleEndian<qint32>(static_cast<qint32>(t.size()), b.data());
        for (QChar ch : t) {
            b.append(static_cast<char>(ch.unicode() & 0xff));
            b.append(static_cast<char>(ch.unicode() >> 8));
        }
        return QString::fromLatin1(b.toHex());
    };
    for (const Case& c : cases) {
        presentMode.emplace(w, c.mode);
        w.fastMCSmode = c.fastCard;
        // Each case writes the same file name, so it is removed first to avoid a replace question.
        // Save(false) stores the decay alone.
        if (QFileInfo::exists(Path("o.evq"))) QFile::remove(Path("o.evq"));
        prompt.QueueSaveFile(Path("o.evq"));
        Save(false);
        EXPECT_EQ(Stream(Path("o.evq"), "Information/Measurement"), stored(c.measurement)) << c.mode << " " << c.fastCard;
        EXPECT_EQ(Stream(Path("o.evq"), "Information/HubType"), stored(c.hubType)) << c.mode << " " << c.fastCard;
    }
    // Only the file from the last case is given the extra olefile check.
    DataSetDump::ExpectOlefileAgrees(Path("o.evq"));
}

TEST_F(EvqSave, TooManyChannelsShowsTheErrorAndKeepsTheMarks) {
    // A decay of 40000 channels makes the save fail after the replace question was answered.
    VbArray<float> big(1, 40000);
    Item(hDecay)->SetData(big);
    WriteText(Path("run.evq"), "old");
    prompt.QueueSaveFile(Path("run.evq"));
    QueueReplace(0);
    prompt.QueueMsgBox(Ui::OK);
    Save();
    const auto boxes = Asks(Kind::MsgBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, QStringLiteral("Save Error"));
    // The error box starts with code 6. The old file must survive unchanged, no run.evq.data may
    // be left behind, and the decay keeps both its mark and its overlay.
    EXPECT_TRUE(boxes[0].Text.startsWith(QStringLiteral("There was an error saving this file (6, "))) << boxes[0].Text.toStdString();
    EXPECT_EQ(ReadAll(Path("run.evq")), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(Path("run.evq.data")));
    EXPECT_TRUE(Item(hDecay)->NeedsSaved());
    EXPECT_EQ(tree.Overlay(hDecay), MTVOverlay::NeedsSaved);
}

TEST_F(EvqSave, MicroscopeModeStoresPhotosAndPositions) {
    presentMode.emplace(w, 13);
    WriteText(Path("photo.bmp"), "BMxy");
    // The photo node is added under the root and given a NoData item that points at a small bitmap
    // file and is named "Cells". In mode 13 it is saved under the storage "Pictures/ 1", with the
    // space as the file spells it.
    const qint32 photo = tree.Add(Root(), MeasurementTree::Child, QStringLiteral("Photo-1"), QStringLiteral("Photo"), QStringLiteral("PHOTO"));
    auto p = std::make_shared<CTreeItem>();
    p->SetItemType(TreeItemType::NoData);
    p->SetMicroPhotoFile(Path("photo.bmp"));
    p->SetItemName(QStringLiteral("Cells"));
    keeper.SetItemData(photo, p);
    Item(hDecay)->SetMicroscopeX(7);
    // The CameraWidth setting is written as a Single, shown with the 640 comment below. The
    // prompt's MicroscopeX was never set and is stored as zero.
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("CameraWidth"), 640);
    prompt.QueueSaveFile(Path("m.evq"));
    Save();
    EXPECT_EQ(Stream(Path("m.evq"), "Pictures/ 1/BitmapBytes"), QStringLiteral("0000000003000000424d7879"));
    EXPECT_EQ(Stream(Path("m.evq"), "Pictures/ 1/Name"), QStringLiteral("0500000043006500") + QStringLiteral("6c006c007300"));
    EXPECT_EQ(Stream(Path("m.evq"), "Pictures/ 1/CameraWidth"), QStringLiteral("00002044"));   // 640
    EXPECT_EQ(Stream(Path("m.evq"), "Decays/1/MicroscopeX"), QStringLiteral("0700"));
    EXPECT_EQ(Stream(Path("m.evq"), "Prompts/1/MicroscopeX"), QStringLiteral("0000"));
    // Only one picture storage is written for the one photo node.
    EXPECT_TRUE(Select(Dump(Path("m.evq")), {QStringLiteral("Pictures/ 2")}).isEmpty());
}


TEST_F(EvqSave, PhotosRecordTheObjectiveInUse) {
    struct PhotoObjectiveCase {
        const char* stored;   // the user's choice; none: the microscope's own default objective
        const char* single;
    };
    // The order of the cases matters. The first case relies on no Objective setting being stored
    // yet, and the second case's "40" stays stored after it.
    const PhotoObjectiveCase cases[] = {{nullptr, "00002041"}, {"40", "00002042"}};   // 10 and 40 as Singles
    presentMode.emplace(w, 13);
    const qint32 photo = tree.Add(Root(), MeasurementTree::Child, QStringLiteral("Photo-1"), QStringLiteral("Photo"), QStringLiteral("PHOTO"));
    auto p = std::make_shared<CTreeItem>();
    p->SetItemType(TreeItemType::NoData);
    keeper.SetItemData(photo, p);
    int n = 0;
    for (const PhotoObjectiveCase& c : cases) {
        if (c.stored)
            MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("Objective"),
                                  QString::fromLatin1(c.stored));
        // Each case saves to its own file, o1.evq and then o2.evq, so no replace question comes
        // up.
        const QString file = home.Path() + QStringLiteral("/o%1.evq").arg(++n);
        prompt.QueueSaveFile(file);
        Save();
        EXPECT_EQ(Stream(file, "Pictures/ 1/Objective"), QString::fromLatin1(c.single)) << n;
    }
}
}

namespace {

TEST_F(EvqSave, FastMcsSinglePointHoldsParametersAndPictures) {
    // Both items use dwell index 1, which gives the 0.5 ns noted at the DwellTime check. Only the
    // decay gets a SweepsComplete of 4, while both items are given Sweeps of 9.
    w.fastMCSmode = 2;   // the P7887: 0.5 ns per channel at dwell index 1
    presentMode.emplace(w, 17);
    for (qint32 h : {hDecay, hPrompt}) {
        Item(h)->FMCS_iDwellIndex = 1;
        Item(h)->FMCS_iRange = 256;
        Item(h)->FMCS_lSweeps = 9;
    }
    Item(hDecay)->MCS_lSweepsComplete = 4;
    prompt.QueueSaveFile(Path("s.evq"));
    Save();
    const QStringList dump = Dump(Path("s.evq"));
    // The pattern keeps only top-level storages, meaning paths with one name and a trailing slash.
    // They are compared in the order the dump lists them, with the fast MCS storages spelled as
    // the file writes them.
    const QStringList storages = DataSetDump::Paths(dump).filter(QRegularExpression(QStringLiteral("^[^/]+/$")));
    EXPECT_EQ(storages, QStringList({QStringLiteral("Fits/"), QStringLiteral("Decays/"), QStringLiteral("Prompts/"),
                                     QStringLiteral("Pictures/"), QStringLiteral("Information/"),
                                     QStringLiteral("DeacyFastMCSParams/"), QStringLiteral("PromptFastMCSParams/")}));
    EXPECT_EQ(Stream(Path("s.evq"), "DeacyFastMCSParams/DwellTime"), QStringLiteral("0000003f"));   // 0.5 ns as a Single
    EXPECT_EQ(Stream(Path("s.evq"), "DeacyFastMCSParams/SweepsComplete"), QStringLiteral("04000000"));
    EXPECT_EQ(Stream(Path("s.evq"), "PromptFastMCSParams/Sweeps"), QStringLiteral("09000000"));
    EXPECT_EQ(Stream(Path("s.evq"), "Decays/1/MicroscopePinhole"), QStringLiteral("0000000000000000"));
}

}
