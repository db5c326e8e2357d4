// The TRES scan against the recording context and a real data-set file: the tree it starts
// from, a whole scan and the file it leaves (read by the program and by python3-olefile), Stop
// and Cancel at every step that matters (before the first decay is saved the measurement is
// invalid, afterwards the completed wavelengths stay and the stop wavelength is lowered), the
// sample boxes with and without the sample turret, a file that cannot be created, a card that
// does not start, and a card still running when the wait ends on Stop.
#include "../documents/DataSetDump.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FInstructions.h"
#include "FTRESWizard.h"
#include "FFileReplace.h"
#include "FakeDevices.h"
#include "FakeModeContext.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "ModeRig.h"
#include "ModeTable.h"
#include "RunGuard.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TresDataSet.h"
#include "TresScanMode.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QSpinBox>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The context whose document makes the run's nodes on the test's tree (folders PROMPTS and
// DECAYS under ROOT, "Prompt [n]" and "Decay [<nm>nm]" with items of plot index n), and whose
// card stop records whether the item it fills is still in the tree.
class TresContext : public FakeModeContext {
public:
    std::vector<bool> ItemThereAtStop;
    bool StopDAQCard() override {
        const MeasurementTreeState& t = TreeStateValue;
        ItemThereAtStop.push_back(t.TreeModel && t.hCurrentItem && t.TreeModel->Exists(t.hCurrentItem));
        return FakeModeContext::StopDAQCard();
    }
    qint32 TRES_AddPromptItem(qint32 n) override {
        FakeModeContext::TRES_AddPromptItem(n);
        const qint32 h = AddCurve(QStringLiteral("PROMPTS"), QStringLiteral("PROMPT%1").arg(n), QStringLiteral("Prompt [%1]").arg(n), true, n);
        TreeStateValue.TreeModel->SetSelected(h);
        return h;
    }
    qint32 TRES_AddDecayItem(qint32 n, qint16 wavelength) override {
        FakeModeContext::TRES_AddDecayItem(n, wavelength);
        return AddCurve(QStringLiteral("DECAYS"), QStringLiteral("DECAY%1").arg(n), QStringLiteral("Decay [%1nm]").arg(wavelength), false, n);
    }

private:
    qint32 AddCurve(const QString& folderKey, const QString& key, const QString& text, bool prompt, qint32 n) {
        MeasurementTree& tree = *TreeStateValue.TreeModel;
        qint32 folder = tree.HandleByKey(folderKey);
        if (!folder) folder = tree.Add(tree.HandleByKey(QStringLiteral("ROOT")), MeasurementTree::Child, folderKey, folderKey);
        const qint32 h = tree.Add(folder, MeasurementTree::Child, key, text, QStringLiteral("CROSS"));
        auto item = std::make_shared<CTreeItem>();
        if (prompt) item->AsPrompt();
        else item->AsDecay();
        item->SetUseDiskStore(false);
        item->SetPlotIndex(static_cast<qint16>(n));
        TreeStateValue.TreeItemStore->SetItemData(h, item);
        return h;
    }
};

struct TresWizardChoice {
    bool Prompt = false;
    bool Single = true;
    int Start = 400, Stop = 450, Inc = 10;
};

class TresScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ui::Prompt::Install(&prompt);
        // The reset empties the tree, as the window's does.
        rig.Context.OnMeasurementInit = [this] { rig.Tree.Clear(); };
        rig.Objects.Answer.Devices = &devices;
        devices.Register(1, 1, DevicePos::Integer(375)).Max = 800;
        FakeDevices::Device& em = devices.Register(2, 1, DevicePos::Integer(500));
        em.Min = 250;
        em.Max = 900;
        devices.MaxMono = 900;
        // The instructions are not shown again.
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"),
                              QStringLiteral("True"));
        // Every acquisition: the item takes a curve that names its step, the card stops at
        // its preset (unless the test does something else first).
        rig.Context.WhileRunning = [this] {
            ++acquisitions;
            const qint32 h = rig.Context.TreeStateValue.hCurrentItem;
            acquired << rig.Tree.Text(h);
            if (DuringAcquisition && DuringAcquisition(acquisitions)) return;
            if (auto item = rig.Keeper.ItemData(h)) {
                VbArray<float> curve(1, 8);
                for (qint32 k = 1; k <= 8; ++k) curve(k) = static_cast<float>(acquisitions * 100 + k);
                item->SetData(curve);
                item->SetRealTime(static_cast<float>(acquisitions));
            }
            rig.Context.CardRunningValue = false;
        };
    }
    void TearDown() override {
        Ui::Prompt::Install(nullptr);
    }
    QString File() const { return QDir(home.Path()).filePath(QStringLiteral("tres.evq")); }
    TresDataSet& Data() { return rig.Context.TresFileValue; }

    // The mode set up, then "Click here to begin" with the wizard answered as given. With
    // replace, a file already at the path is kept and the replace question answered Yes.
    void Begin(const TresWizardChoice& c, const QString& file = QString(), bool replace = false) {
        // A file of an earlier scan would bring the replace question.
        if (!replace) QFile::remove(File());
        mode.Init(QStringLiteral("TRES"), 0);
        prompt.QueueModal([c](QDialog& d) {
            auto& w = dynamic_cast<FTRESWizard&>(d);
            w.chkPromptReqd->setChecked(c.Prompt);
            w.PromptReqdClick();
            if (c.Prompt) {
                w.optPromptMode[c.Single ? 0 : 1]->click();
                w.chkRTPresetPrompt->setChecked(true);
                w.cwRTPresetPrompt->setValue(2);
            }
            w.NextClick();
            w.cwStart->setValue(c.Start);
            w.cwStop->setValue(c.Stop);
            w.cwInc->setValue(c.Inc);
            w.chkRTPresetDecay->setChecked(true);
            w.cwRTPresetDecay->setValue(3);
            w.NextClick();
            w.ChooseFileClick();
            w.StartScanClick();
            return w.Cancel() ? int(QDialog::Rejected) : int(QDialog::Accepted);
        });
        prompt.QueueSaveFile(file.isEmpty() ? File() : file);
        if (replace)
            prompt.QueueModal([](QDialog& d) {
                dynamic_cast<FFileReplace&>(d).ButtonClick(0);   // Yes
                return int(QDialog::Accepted);
            });
    }
    void Click() { mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("WIZARD")), false); }
    QStringList Texts(const QString& folder) const {
        QStringList out;
        const qint32 f = rig.Tree.HandleByKey(folder);
        for (qint32 h = f ? rig.Tree.FirstChild(f) : 0; h; h = rig.Tree.NextSibling(h)) out << rig.Tree.Text(h);
        return out;
    }
    QStringList MsgBoxTexts() const { return prompt.MsgBoxTexts(); }
    // The streams of a storage of the file as olefile lists them (path below the storage).
    QStringList OlefileStreams(const QString& storage) const {
        QStringList out;
        for (const QString& line : DataSetDump::OlefileDump(File()))
            if (line.startsWith(storage + QLatin1Char('/')) && !line.endsWith(QLatin1Char('/')))
                out << line.section(QLatin1Char(' '), 0, 0).mid(storage.size() + 1);
        return out;
    }
    QByteArray OlefileBytes(const QString& path) const {
        for (const QString& line : DataSetDump::OlefileDump(File()))
            if (line.section(QLatin1Char(' '), 0, 0) == path) return QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1());
        return {};
    }
    bool OlefilePresent() const { return !DataSetDump::PythonWithOlefile().isEmpty(); }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeDevices devices;
    ModeRigOf<TresContext> rig;
    TresScanMode mode{rig.Context, rig.Context, ModeTable::RowOf(MGlobals::EMode::TRES)};
    int acquisitions = 0;
    QStringList acquired;
    // Runs inside an acquisition (its number from 1); True: the test handled the card itself.
    std::function<bool(int)> DuringAcquisition;
};

} // namespace

TEST_F(TresScanTest, TheModeStartsWithItsWizardNodeAndTheStartToolOff) {
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"), QStringLiteral("False"));
    prompt.QueueModal([this](QDialog& d) {
        auto& instructions = dynamic_cast<FInstructions&>(d);
        EXPECT_EQ(instructions.windowTitle(), QStringLiteral("Instructions"));
        EXPECT_TRUE(instructions.Instructions().startsWith(QStringLiteral("TRES mode allows the acquisition of none, single or multiple prompts.")));
        EXPECT_TRUE(instructions.Instructions().contains(QStringLiteral("\n\nSlices can be taken through the data")));
        prompt.QueueMsgBox(Ui::OK);   // where to undo it
        instructions.DoNotShowClicked(true);
        return int(QDialog::Accepted);
    });
    mode.Init(QStringLiteral("TRES"), 0);
    EXPECT_EQ(mode.Number(), MGlobals::EMode::TRES);
    const qint32 root = rig.Tree.HandleByKey(QStringLiteral("ROOT"));
    const qint32 wizard = rig.Tree.HandleByKey(QStringLiteral("WIZARD"));
    EXPECT_EQ(rig.Tree.Text(root), QStringLiteral("TRES Measurement"));
    EXPECT_TRUE(rig.Tree.Bold(root));
    EXPECT_EQ(rig.Tree.Parent(wizard), root);
    EXPECT_EQ(rig.Tree.Text(wizard), QStringLiteral("Click here to begin"));
    EXPECT_EQ(rig.Tree.Image(wizard), QStringLiteral("START"));
    EXPECT_EQ(rig.Tree.ForeColor(wizard), 0x0000C0u);
    EXPECT_EQ(rig.Tree.Selected(), root);
    EXPECT_TRUE(rig.Context.TRESSetModeValue);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("InitHardwareTree")));
    // The 3-D view every scan and Open shows is made ahead, once the mode is up.
    EXPECT_EQ(rig.Context.Trace.filter(QStringLiteral("PrepareTRES3D")).size(), 1);
    EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"), QString()),
              QStringLiteral("True"));
    // Start does nothing here; Stop asks the scan to stop.
    EXPECT_EQ(mode.Start(), Mode::StartEnd::BarOnly);
    EXPECT_FALSE(rig.Context.Trace.contains(QStringLiteral("StartDAQCard")));
    EXPECT_EQ(mode.Stop(), Mode::StopEnd::BarOnly);
    EXPECT_TRUE(mode.StopRequested());
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Status Stopping TRES... raised HIREDLED")));
    // Another node's click goes to the document's item view.
    mode.ItemClick(root, false);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("HandleTRESClick %1 0").arg(root)));
}

TEST_F(TresScanTest, AWholeScanWritesEveryDecayIntoTheFile) {
    KV_REQUIRE_TOOL(OlefilePresent(), "python3-olefile");
    Begin({});
    prompt.QueueMsgBox(Ui::OK);   // "Please insert the fluorescence sample."
    prompt.QueueMsgBox(Ui::OK);   // "TRES measurement compete."
    Click();

    EXPECT_EQ(MsgBoxTexts(), (QStringList{QStringLiteral("Please insert the fluorescence sample."),
                                          QStringLiteral("TRES measurement compete.")}));
    EXPECT_EQ(Texts(QStringLiteral("DECAYS")),
              (QStringList{"Decay [400nm]", "Decay [410nm]", "Decay [420nm]", "Decay [430nm]", "Decay [440nm]", "Decay [450nm]"}));
    EXPECT_EQ(rig.Tree.HandleByKey(QStringLiteral("WIZARD")), 0);
    EXPECT_EQ(rig.Tree.HandleByKey(QStringLiteral("PROMPTS")), 0);
    // The monochromator went to each wavelength in turn.
    const QStringList moves = devices.Calls.Of(QStringLiteral("SetPos"));
    ASSERT_EQ(moves.size(), 6);
    EXPECT_EQ(moves.first(), QStringLiteral("SetPos(2,400)"));
    EXPECT_EQ(moves.last(), QStringLiteral("SetPos(2,450)"));
    // The 3-D view shown over the graph's range, each decay added, the tree rebuilt.
    EXPECT_EQ(rig.Context.Trace.filter(QStringLiteral("TRES3DInit 400 450 10")).size(), 1);
    ASSERT_EQ(rig.Context.Tres3DDecays.size(), 6u);
    EXPECT_EQ(rig.Context.Tres3DDecays[2](1), 301.0f);   // read back from the file
    EXPECT_EQ(rig.Context.Trace.filter(QStringLiteral("TRES3DPlotData -1")).size(), 6);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("TRES_BuildTreeSetMode")));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Band tbTRES 1")));
    EXPECT_FALSE(mode.ScanRunning());
    EXPECT_FALSE(RunGuard::IsActive());
    EXPECT_TRUE(Data().IsOpen());   // kept for the display commands

    // Read back by the program.
    EXPECT_EQ(Data().DecayCount(), 6);
    EXPECT_EQ(Data().PromptCount(), 0);
    EXPECT_EQ(Data().TRES_ReadData(6, false)(8), 608.0f);
    EXPECT_EQ(Data().ReadRealTime(4, false), 4.0f);
    // And by olefile: six curves and six real times, nothing else.
    Data().TRES_CloseFile();
    EXPECT_EQ(OlefileStreams(QStringLiteral("Decays")), (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(OlefileStreams(QStringLiteral("DecayInfo")), (QStringList{"RT1", "RT2", "RT3", "RT4", "RT5", "RT6"}));
    EXPECT_TRUE(OlefileStreams(QStringLiteral("Prompts")).isEmpty());
    const QByteArray decay1 = OlefileBytes(QStringLiteral("Decays/1"));
    ASSERT_EQ(decay1.size(), 8 + 8 * 4);   // bounds, then eight Singles
    qint32 lower = 0, upper = 0;
    float first = 0;
    std::memcpy(&lower, decay1.constData(), 4);
    std::memcpy(&upper, decay1.constData() + 4, 4);
    std::memcpy(&first, decay1.constData() + 8, 4);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 8);
    EXPECT_EQ(first, 101.0f);
    const QByteArray stop = OlefileBytes(QStringLiteral("Information/StopWL"));
    ASSERT_EQ(stop.size(), 2);
    EXPECT_EQ(static_cast<qint16>(static_cast<quint8>(stop[0]) | (static_cast<quint8>(stop[1]) << 8)), 450);
}

// Stop (or Cancel in a sample box) at each step that matters: what is kept in the tree and in
// the file, and how the scan ends.
TEST_F(TresScanTest, StopBeforeTheFirstSavedDecayInvalidatesAndAfterItTruncates) {
    struct Case {
        const char* what;
        TresWizardChoice choice;
        int stopDuring;              // the acquisition (from 1) during which Stop is pressed
        bool invalid;
        int decaysKept, promptsKept;
        qint16 stopWL;               // in memory and in the file (stopped early)
    };
    const Case cases[] = {
        {"single prompt, during the prompt", {true, true}, 1, true, 0, 0, 0},
        {"no prompt, during decay 1", {}, 1, true, 0, 0, 0},
        {"no prompt, during decay 4", {}, 4, false, 3, 0, 420},
        {"single prompt, during decay 2", {true, true}, 3, false, 1, 1, 400},
        {"multiple prompts, during prompt 1", {true, false}, 1, true, 0, 0, 0},
        {"multiple prompts, during decay 1", {true, false}, 2, true, 0, 0, 0},
        {"multiple prompts, during prompt 3", {true, false}, 5, false, 2, 2, 410},
        {"multiple prompts, during decay 4", {true, false}, 8, false, 3, 3, 420},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.Clear();
        rig.Tree.Clear();
        rig.Context.Trace.clear();
        Data().TRES_CloseFile();
        acquisitions = 0;
        DuringAcquisition = [&](int n) {
            if (n != c.stopDuring) return false;
            mode.Stop();
            return true;   // the card runs on: the wait ends on Stop
        };
        rig.Context.ItemThereAtStop.clear();
        Begin(c.choice);
        const int boxes = c.choice.Prompt ? 2 : 1;   // the scatter and the sample box, each once at most
        for (int i = 0; i < boxes + 8; ++i) prompt.QueueMsgBox(Ui::OK);
        Click();

        ASSERT_FALSE(rig.Context.ItemThereAtStop.empty());
        EXPECT_TRUE(rig.Context.ItemThereAtStop.front()) << "the card stops before the step's items go";
        EXPECT_FALSE(rig.Context.CardRunningValue);
        EXPECT_FALSE(mode.ScanRunning());
        EXPECT_FALSE(RunGuard::IsActive());
        const QStringList boxesShown = MsgBoxTexts();
        if (c.invalid) {
            EXPECT_TRUE(boxesShown.contains(QStringLiteral("TRES measurement stopped.")));
            EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("UnloadTRES3D")));
            EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("MeasurementInit")));
            EXPECT_FALSE(Data().IsOpen());
            EXPECT_NE(rig.Tree.HandleByKey(QStringLiteral("WIZARD")), 0);
            EXPECT_FALSE(rig.Context.Trace.contains(QStringLiteral("TRES_BuildTreeSetMode")));
            continue;
        }
        EXPECT_EQ(boxesShown.last(), QStringLiteral("TRES measurement stopped early, acquired data retained.\r\n"
                                                     "The scan stop wavelength has been adjusted."));
        EXPECT_EQ(Data().iTRESStop, c.stopWL);
        EXPECT_EQ(Data().DecayCount(), c.decaysKept);
        EXPECT_EQ(Data().PromptCount(), c.promptsKept);
        EXPECT_EQ(Texts(QStringLiteral("DECAYS")).size(), c.decaysKept);
        EXPECT_EQ(Texts(QStringLiteral("PROMPTS")).size(), c.promptsKept);
        EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("TRES_BuildTreeSetMode")));
        // The file says so too, when it is read again.
        Data().TRES_CloseFile();
        ASSERT_TRUE(Data().TRES_OpenFile());
        Data().ReadParameters();
        EXPECT_EQ(Data().iTRESStop, c.stopWL);
    }
}

// A scan chosen over an earlier file replaces it only once it holds a measurement: stopped
// before its first decay was saved, it leaves the earlier file as it was; a whole scan then
// replaces it.
TEST_F(TresScanTest, TheEarlierFileStaysUntilTheScanHasAMeasurement) {
    const QByteArray earlier("an earlier measurement");
    const auto bytesAtPath = [this] {
        QFile f(File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    DuringAcquisition = [&](int n) {
        if (n != 1) return false;
        mode.Stop();
        return true;
    };
    Begin({}, QString(), true);
    for (int i = 0; i < 4; ++i) prompt.QueueMsgBox(Ui::OK);
    Click();
    ASSERT_TRUE(MsgBoxTexts().contains(QStringLiteral("TRES measurement stopped.")));
    EXPECT_EQ(bytesAtPath(), earlier);
    EXPECT_FALSE(QFileInfo::exists(File() + QStringLiteral(".data")));
    EXPECT_FALSE(Data().IsOpen());

    prompt.Clear();
    rig.Tree.Clear();
    rig.Context.Trace.clear();
    acquisitions = 0;
    DuringAcquisition = nullptr;
    Begin({}, QString(), true);
    prompt.QueueMsgBox(Ui::OK);   // "Please insert the fluorescence sample."
    prompt.QueueMsgBox(Ui::OK);   // "TRES measurement compete."
    Click();
    ASSERT_EQ(MsgBoxTexts().last(), QStringLiteral("TRES measurement compete."));
    EXPECT_TRUE(Data().IsOpen());
    EXPECT_EQ(Data().sTRESFilename, File());
    EXPECT_EQ(Data().DecayCount(), 6);
    EXPECT_FALSE(QFileInfo::exists(File() + QStringLiteral(".data")));
    Data().TRES_CloseFile();
    EXPECT_NE(bytesAtPath(), earlier);
    TresDataSet again;
    again.sTRESFilename = File();
    ASSERT_TRUE(again.TRES_OpenFile());
    EXPECT_EQ(again.TRES_ReadData(6, false)(8), 608.0f);
}

TEST_F(TresScanTest, CancelInASampleBoxCountsAsStop) {
    // Without a turret: Cancel when asked for the sample before decay 1.
    Begin({});
    prompt.QueueMsgBox(Ui::Cancel);
    prompt.QueueMsgBox(Ui::OK);   // "TRES measurement stopped."
    Click();
    EXPECT_EQ(acquisitions, 0);
    EXPECT_EQ(MsgBoxTexts().last(), QStringLiteral("TRES measurement stopped."));
    EXPECT_EQ(prompt.Asks()[prompt.Asks().size() - 2].Title, QStringLiteral("Acquire Decay"));
    EXPECT_NE(rig.Tree.HandleByKey(QStringLiteral("WIZARD")), 0);
}

// With the sample turret no box is asked: it moves to the scatterer before every prompt and
// to the sample before every decay. Without it the scatter box comes before every prompt and
// the sample box before the first decay and each that follows a prompt.
TEST_F(TresScanTest, TheTurretReplacesTheSampleBoxes) {
    Begin({true, false, 400, 420, 10});
    prompt.QueueMsgBox(Ui::OK);   // the end
    devices.Register(7, 1, DevicePos::Integer(1));
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TRES"), QStringLiteral("PromptPos"), QStringLiteral("3"));
    Click();
    EXPECT_EQ(MsgBoxTexts(), QStringList{QStringLiteral("TRES measurement compete.")});
    const QStringList turret = devices.Calls.Of(QStringLiteral("SetPos")).filter(QStringLiteral("SetPos(7,"));
    // Three prompts at the scatterer, three decays at the sample.
    EXPECT_EQ(turret, (QStringList{"SetPos(7,3)", "SetPos(7,2)", "SetPos(7,3)", "SetPos(7,2)", "SetPos(7,3)", "SetPos(7,2)"}));
    EXPECT_EQ(acquired, (QStringList{"Prompt [1]", "Decay [400nm]", "Prompt [2]", "Decay [410nm]", "Prompt [3]", "Decay [420nm]"}));
    EXPECT_EQ(Data().PromptCount(), 3);

    devices.Devices.erase(7);
    prompt.Clear();
    rig.Tree.Clear();
    Data().TRES_CloseFile();
    acquired.clear();
    Begin({true, false, 400, 410, 10});
    for (int i = 0; i < 5; ++i) prompt.QueueMsgBox(Ui::OK);
    Click();
    EXPECT_EQ(MsgBoxTexts(), (QStringList{"Please insert the scatter solution.", "Please insert the fluorescence sample.",
                                          "Please insert the scatter solution.", "Please insert the fluorescence sample.",
                                          "TRES measurement compete."}));
}

// The file that cannot be made: the scan acquires nothing and "Click here to begin" stays.
TEST_F(TresScanTest, AFileThatCannotBeCreatedAbandonsTheScanBeforeAcquiring) {
    Begin({}, QDir(home.Path()).filePath(QStringLiteral("no such folder/tres.evq")));
    prompt.QueueMsgBox(Ui::OK);   // the file routine's own box
    Click();
    EXPECT_EQ(acquisitions, 0);
    EXPECT_FALSE(rig.Context.Trace.contains(QStringLiteral("StartDAQCard")));
    EXPECT_NE(rig.Tree.HandleByKey(QStringLiteral("WIZARD")), 0);
    EXPECT_EQ(rig.Tree.HandleByKey(QStringLiteral("DECAYS")), 0);
    EXPECT_FALSE(rig.Context.Trace.contains(QStringLiteral("MeasurementInit")));
    EXPECT_FALSE(mode.ScanRunning());
    EXPECT_FALSE(RunGuard::IsActive());
}

// A card that does not start stops the scan with a message; the step's empty item is never
// saved as a decay.
TEST_F(TresScanTest, ACardThatDoesNotStartStopsTheScanWithoutAnEmptyDecay) {
    Begin({});
    prompt.QueueMsgBox(Ui::OK);   // the sample box
    prompt.QueueMsgBox(Ui::OK);   // the card's message
    prompt.QueueMsgBox(Ui::OK);   // stopped early
    DuringAcquisition = [this](int n) {
        if (n == 2) rig.Context.StartAnswer = false;   // the next start is refused
        return false;
    };
    Click();
    EXPECT_TRUE(MsgBoxTexts().contains(QStringLiteral("The acquisition card did not start; the TRES scan stops.")));
    EXPECT_EQ(Data().DecayCount(), 2);
    EXPECT_EQ(Data().iTRESStop, 410);
    EXPECT_EQ(Texts(QStringLiteral("DECAYS")), (QStringList{"Decay [400nm]", "Decay [410nm]"}));
}

TEST_F(TresScanTest, TheWavelengthsStopBelowAStopThatIsNoMultipleOfTheStep) {
    EXPECT_EQ(TresScanMode::Wavelengths(400, 450, 10), (std::vector<qint16>{400, 410, 420, 430, 440, 450}));
    EXPECT_EQ(TresScanMode::Wavelengths(400, 497, 5).size(), 20u);
    EXPECT_EQ(TresScanMode::Wavelengths(400, 497, 5).back(), 495);
    EXPECT_TRUE(TresScanMode::Wavelengths(400, 450, 0).empty());
}
