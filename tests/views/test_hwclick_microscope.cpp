// Microscope nodes: the stage calibration and the anchor point reset the measurement and
// replace the photo (deleting only photos in the program's own folder), the camera and the
// video switch the Raman microscope between its image and time-resolved modes.
#include "AFMain_MicroScan.h"
#include "FakeOculith.h"
#include "HwClickFixture.h"
#include "MeasurementTree.h"
#include "MicroScanDocument.h"
#include "MicroscopeMappingMode.h"
#include "ModeContext.h"
#include "Mode.h"
#include "ModeContext.h"
#include "ModeTable.h"
#include "Tool.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include <QDir>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>

namespace {

QString MakeFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("jpeg");
    return path;
}

// A microscope mode whose set-up steps are written to the calls, so the order of the node's
// steps reads in one list.
class SetUpRecordingMode final : public Mode {
public:
    SetUpRecordingMode(ModeContext& context, const ModeRow& row, CallLog& calls) : Mode(context, row), m_calls(calls) {}
    void Init(const QString&, qint16) override {}
    StartEnd Start() override { return StartEnd::Full; }
    StopEnd Stop() override { return StopEnd::Full; }
    void ItemClick(qint32, bool) override {}
    void Save() override {}
    void InitMicroscopeSingle() override { m_calls.Add(QStringLiteral("InitMicroscopeSingle")); }
    void InitMicroscopePhotoNode(const QString& photo, qint32 x, qint32 y, qint32 z) override {
        m_calls.Add(QStringLiteral("InitMicroscopePhotoNode(%1,%2,%3,%4)").arg(QFileInfo(photo).fileName()).arg(x).arg(y).arg(z));
    }

private:
    CallLog& m_calls;
};

// A mapping mode whose own set-up runs (its root in the tree) and whose photo node is written to
// the calls with the root it found, so the calls show that the set-up came first.
class RecordingMappingMode final : public MicroscopeMappingMode {
public:
    RecordingMappingMode(ModeContext& context, const ModeRow& row, CallLog& calls)
        : MicroscopeMappingMode(context, context, row), m_calls(calls) {}
    void InitMicroscopePhotoNode(const QString& photo, qint32 x, qint32 y, qint32 z) override {
        const MeasurementTree* tree = Context().Tree().TreeModel;
        const qint32 root = tree ? tree->HandleByKey(QStringLiteral("ROOT")) : 0;
        m_calls.Add(QStringLiteral("InitMicroscopePhotoNode(%1,%2,%3,%4) under %5")
                        .arg(QFileInfo(photo).fileName()).arg(x).arg(y).arg(z)
                        .arg(root ? tree->Text(root) : QStringLiteral("no root")));
    }

private:
    CallLog& m_calls;
};

class MicroscopeClick : public HwClickTest {
protected:
    void SetUp() override {
        HwClickTest::SetUp();
        HardwareTreeModel& t = w.HardwareTree();
        t.Add(QStringLiteral("ROOT"), QStringLiteral("MICROSCOPE"), QStringLiteral("Microscope"));
        for (const char* k : {"ANCHOR", "CALIBRATION", "CAMERA", "OBJECTIVE", "VIDEO"})
            t.Add(QStringLiteral("MICROSCOPE"), QString::fromLatin1(k), QString::fromLatin1(k));
        inst.Answer.MicroscopeLibrary = &microscope;
        // The measurement tree the mapping modes' set-up builds its root in.
        w.TreeModel = &mtree;
        w.TreeItemStore = &keeper;
        microscope.Calls.Forward = [this](const QString& c) { calls.Add(c); };
        microscope.sp2().SetSelecting(true);   // a point selection was running
        celvista.Type = 1;
        // The measurement reset erases the card (EraseCard in the calls) and redraws the graph.
        w.cwgGraph = &graph;
        MakeCard(DAQCardType::TDC);
    }
    void TearDown() override {
        if (w.MicroScanDocumentObject) WindowMicroScan(w).File.MicroScan_CloseFile();
        w.MicroScanDocumentObject.reset();
        w.TreeModel = nullptr;
        w.TreeItemStore = nullptr;
        HwClickTest::TearDown();
    }
    // The window's scan file, open as a mapping run leaves it.
    MicroScanFile& OpenScanFile() {
        MicroScanFile& file = WindowMicroScan(w).File;
        MicroScan::Creation creation;
        creation.Measured = MicroScan::Kind::FastMcs;
        file.MicroScan_CreateFile(QDir(home.Path()).filePath(QStringLiteral("map.evq")), creation);
        EXPECT_TRUE(file.IsOpen());
        return file;
    }
    // The calls of the microscope and of the modes' set-up, without the instrument's others.
    QStringList MicroscopeSteps() const {
        QStringList out;
        for (const QString& c : calls.List)
            if (c.startsWith(QLatin1String("UnloadVideoForm")) || c.startsWith(QLatin1String("SetMicroscopeMode")) ||
                c.startsWith(QLatin1String("SelectAnchor")) || c.startsWith(QLatin1String("InitMicroscope")))
                out << c;
        return out;
    }
    FakeOculith microscope;
    // The microscope modes record their set-up steps; the mapping modes run their own set-up.
    ModeTable::ScopedFactory::Factory recording = [this](ModeContext& context, const ModeRow& row) -> std::unique_ptr<Mode> {
        return std::make_unique<SetUpRecordingMode>(context, row, calls);
    };
    ModeTable::ScopedFactory::Factory recordingMap = [this](ModeContext& context, const ModeRow& row) -> std::unique_ptr<Mode> {
        return std::make_unique<RecordingMappingMode>(context, row, calls);
    };
    ModeTable::ScopedFactory point{13, recording}, map{14, recordingMap}, fastMap{18, recordingMap};
};

} // namespace

TEST_F(MicroscopeClick, CalibrationResetsTheModeAndDeletesTheOwnPhoto) {
    presentMode.emplace(w, 13);
    const QString photo = MakeFile(QDir(AppPaths::ProgramFolder()).filePath(QStringLiteral("photo1.jpg")));
    w.sCurrentPhotoFile = photo;
    microscope.CalibrationAnswer = true;
    prompt.QueueMsgBox(Ui::Yes);
    Click("CALIBRATION");
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Calibration warning !"));
    EXPECT_FALSE(microscope.sp2().Selecting());   // the point selection let go
    EXPECT_EQ(calls.List, QStringList({"UnloadVideoForm", "SetMicroscopeMode(0)", "StageCalibration",
                                       "EraseCard", "InitMicroscopeSingle", "InitMicroscopePhotoNode(,0,0,0)",
                                       "SetMicroscopeMode(1)"}));
    // The reset leaves no mode behind; the calibration gives the microscope mode back.
    EXPECT_EQ(PresentMode(w), 13);
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_TRUE(w.sCurrentPhotoFile.isEmpty());
}

TEST_F(MicroscopeClick, PhotoOutsideTheProgramsFolderIsNeverDeleted) {
    presentMode.emplace(w, 14);
    QTemporaryDir elsewhere;
    const QString photo = MakeFile(elsewhere.filePath(QStringLiteral("user.jpg")));
    // Also not through a path that climbs out of the folder.
    const QDir own(AppPaths::ProgramFolder());
    const QString sneaky = own.path() + QLatin1Char('/') + own.relativeFilePath(photo);
    ASSERT_TRUE(sneaky.contains(QStringLiteral("/../")));
    microscope.CalibrationAnswer = true;
    for (const QString& path : {photo, sneaky}) {
        w.sCurrentPhotoFile = path;
        prompt.QueueMsgBox(Ui::Yes);
        Click("CALIBRATION");
        EXPECT_TRUE(w.sCurrentPhotoFile.isEmpty());
    }
    EXPECT_TRUE(QFile::exists(photo));
    // The mapping mode's own set-up ran: its root alone.
    const qint32 root = w.TreeModel->HandleByKey(QStringLiteral("ROOT"));
    ASSERT_NE(root, 0);
    EXPECT_TRUE(w.TreeModel->Text(root) == QStringLiteral("Microscope multi point") ||
                w.TreeModel->Text(root) == QStringLiteral("Microscope FLIM"))
        << w.TreeModel->Text(root).toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("is outside the program's folder and is not deleted")));
}

TEST_F(MicroscopeClick, CalibrationAnsweredNoOrNotCompletedResetsNothing) {
    presentMode.emplace(w, 13);
    microscope.CalibrationAnswer = false;
    prompt.QueueMsgBox(Ui::No);
    Click("CALIBRATION");
    EXPECT_TRUE(calls.List.isEmpty());
    prompt.QueueMsgBox(Ui::Yes);
    Click("CALIBRATION");
    EXPECT_FALSE(calls.List.contains(QStringLiteral("EraseCard")));
    EXPECT_EQ(calls.List.last(), QStringLiteral("SetMicroscopeMode(1)"));
}

TEST_F(MicroscopeClick, NewAnchorReplacesThePhotoAndClosesTheScanFile) {
    presentMode.emplace(w, 18);
    const QString oldPhoto = MakeFile(QDir(AppPaths::ProgramFolder()).filePath(QStringLiteral("old.jpg")));
    const QString newPhoto = MakeFile(QDir(AppPaths::ProgramFolder()).filePath(QStringLiteral("new.jpg")));
    w.sCurrentPhotoFile = oldPhoto;
    microscope.AnchorPhoto = newPhoto;
    microscope.AnchorX = 12.5;
    microscope.AnchorY = -3.0;
    MicroScanFile& file = OpenScanFile();
    prompt.QueueMsgBox(Ui::Yes);
    Click("ANCHOR");
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Anchor warning !"));
    // The mapping set-up runs before the photo node, which finds its root.
    EXPECT_EQ(MicroscopeSteps(), QStringList({"UnloadVideoForm", "SetMicroscopeMode(0)", "SelectAnchor",
                                              "InitMicroscopePhotoNode(new.jpg,0,0,0) under Microscope Scanning FAST MCS",
                                              "SetMicroscopeMode(1)"}));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(w.sCurrentPhotoFile, newPhoto);
    EXPECT_DOUBLE_EQ(w.xAnchor, 12.5);
    EXPECT_FALSE(QFile::exists(oldPhoto));
    EXPECT_TRUE(QFile::exists(newPhoto));
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.AnchorClick: anchor has been selected: xAnchor= 12.5 and yAnchor= -3")));
}

TEST_F(MicroscopeClick, AnchorNotChosenKeepsTheOldPhoto) {
    const QString oldPhoto = MakeFile(QDir(AppPaths::ProgramFolder()).filePath(QStringLiteral("old.jpg")));
    w.sCurrentPhotoFile = oldPhoto;
    // The library fills the photo before the user cancels.
    microscope.AnchorPhoto = QStringLiteral("half-written.jpg");
    microscope.AnchorChosen = false;
    presentMode.emplace(w, 18);
    MicroScanFile& file = OpenScanFile();
    prompt.QueueMsgBox(Ui::Yes);
    Click("ANCHOR");
    EXPECT_EQ(w.sCurrentPhotoFile, oldPhoto);
    EXPECT_TRUE(QFile::exists(oldPhoto));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_FALSE(MicroscopeSteps().join(QLatin1Char(' ')).contains(QLatin1String("InitMicroscopePhotoNode")));
}

TEST_F(MicroscopeClick, CameraAndVideoSwitchTheMicroscopeMode) {
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("CameraName"),
                          QStringLiteral("CamX"));
    Click("CAMERA");
    EXPECT_FALSE(microscope.sp2().Selecting());
    EXPECT_EQ(calls.List, QStringList({"UnloadVideoForm", "SetMicroscopeMode(0)", "CameraWindow",
                                       "SetMicroscopeMode(1)"}));
    EXPECT_EQ(Text("CAMERA"), QStringLiteral("Camera: CamX"));

    calls.Clear();
    Click("VIDEO");
    EXPECT_EQ(calls.List, QStringList({"SetMicroscopeMode(0)", "ShowVideo(True)"}));
    // A Raman system without the microscope: no mode switch.
    celvista.Type = 0;
    calls.Clear();
    Click("VIDEO");
    EXPECT_EQ(calls.List, QStringList({"ShowVideo(True)"}));
}

TEST_F(MicroscopeClick, ObjectiveCaptionComesFromTheSettings) {
    microscope.OnCommand = [](const QString& c) {
        if (c == QLatin1String("SelectObjective"))
            MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("Objective"), 40);
    };
    Click("OBJECTIVE");
    EXPECT_FALSE(microscope.sp2().Selecting());
    EXPECT_EQ(calls.List, QStringList({"SelectObjective"}));
    EXPECT_EQ(Text("OBJECTIVE"), QStringLiteral("Objective: 40"));
}

TEST_F(MicroscopeClick, AnObjectiveWindowLeftWithoutAChoiceNamesTheLibrarysObjective) {
    Click("OBJECTIVE");
    EXPECT_EQ(calls.List, QStringList({"SelectObjective"}));
    EXPECT_EQ(Text("OBJECTIVE"), QStringLiteral("Objective: 10"));
}

TEST_F(MicroscopeClick, MicroscopeFreesTheTreeAndTheBarTheSelectionDisabled) {
    // The point selection disabled the measurement tree and the bar as a whole.
    ASSERT_NE(w.tvMain, nullptr);
    ASSERT_NE(w.abarBinding, nullptr);
    QToolBar* standard = w.abarBinding->ToolBar(QStringLiteral("tbStandard"));
    ASSERT_NE(standard, nullptr);
    Tool* start = w.abarMain->FindTool(QStringLiteral("Start"));
    ASSERT_NE(start, nullptr);
    start->SetEnabled(false);   // a tool's own state is not the bar's
    microscope.CalibrationAnswer = false;
    w.HardwareTree().Add(QStringLiteral("MICROSCOPE"), QStringLiteral("STAGE CONTROL"), QStringLiteral("Stage control"));
    for (const char* key : {"OBJECTIVE", "STAGE CONTROL", "CAMERA", "CALIBRATION"}) {
        w.tvMain->setEnabled(false);
        w.menuBar()->setEnabled(false);
        standard->setEnabled(false);
        if (QLatin1String(key) == QLatin1String("CALIBRATION")) prompt.QueueMsgBox(Ui::Yes);
        Click(key);
        EXPECT_TRUE(w.tvMain->isEnabled()) << key;
        EXPECT_TRUE(w.menuBar()->isEnabled()) << key;
        EXPECT_TRUE(standard->isEnabled()) << key;
        EXPECT_FALSE(start->Enabled()) << key;
    }
    EXPECT_FALSE(LogText().contains(QStringLiteral("AFMain.EnableMenuBar")));
}

TEST_F(MicroscopeClick, MicroscopeModeChoiceShowsInTheModeNode) {
    HardwareTreeModel& t = w.HardwareTree();
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("FILTER"), QStringLiteral("ND Filter: 1"), QStringLiteral("FILTER_WHEEL"));
    t.SetTag(QStringLiteral("FILTER"), 23);
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("CELVISTA MIVANTIS VISU"), QStringLiteral("Microscope mode: Image"));
    celvista.Mode = 0;
    MenuAnswerer menus(2);   // "Time resolved"
    w.show();
    Click("CELVISTA MIVANTIS VISU");
    EXPECT_EQ(celvista.Mode, 1);
    EXPECT_EQ(Text("CELVISTA MIVANTIS VISU"), QStringLiteral("Microscope mode: Time resolved"));
}
