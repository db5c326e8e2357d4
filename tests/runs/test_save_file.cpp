// The Save command by measurement mode: which writer runs, or which box or log line answers.
#include "SaveFixture.h"
#include "TresDataSet.h"
#include "AFMain_Tres.h"
#include <QDir>
#include <QFileInfo>

namespace {

// Whether the TRES wizard has named the window's TRES file.
constexpr bool Named = true, Unnamed = false;

QString CannotSave(const char* what) {
    return QStringLiteral("This version of Kestrova cannot save %1 data in EVQ format.\r\n"
                          "Please export your data as text files and contact Valdane Corvel Aslit for upgrade "
                          "options (support@valdane-corvel-aslit.example)")
        .arg(QLatin1String(what));
}

} // namespace

TEST_F(SaveCommandTest, SaveFileByMode) {
    struct Case {
        qint16 mode;
        bool tresNamed;
        bool anisotropyData;   // Plot-2 and Plot-3 measured (otherwise only Plot-2)
        QString box;           // "title|text", empty: no box
        int style;
        std::string called;    // the writer reached, "" none
        QString log;           // a line the log must hold, empty: none checked
    };
    const Case cases[] = {
        {0, Named, true, QStringLiteral("Save EVQ File - Unknown type!|Save Unknown EVQ file - not implemented"), Ui::Critical, "", {}},
        {1, Named, true, {}, 0, "tcspc", QStringLiteral("AFMain.SaveFile: current mode is Lifetime")},
        {5, Named, true, {}, 0, "tcspc", QStringLiteral("AFMain.SaveFile: TSCPC saving in TurretScan mode")},
        {6, Named, true, {}, 0, "tcspc", QStringLiteral(":Information - TCSPC saving in MCS mode")},
        {10, Named, true, {}, 0, "tcspc", QStringLiteral("AFMain.SaveFile: FastMCS mode")},
        {11, Named, true, {}, 0, "tcspc", QStringLiteral("AFMain.SaveFile: current mode is TCSPC Temperature Scan")},
        {12, Named, true, {}, 0, "tcspc", QStringLiteral("AFMain.SaveFile: MCA3MCS mode")},
        {13, Named, true, {}, 0, "tcspc", QStringLiteral("AFMain.SaveFile: TSCPC saving in Microscope Single point mode")},
        {17, Named, true, {}, 0, "tcspc", QStringLiteral("AFMain.SaveFile: FASTMCS saving in Microscope Single point mode")},
        {3, Named, true, QStringLiteral("Save Steady State|") + CannotSave("steady state"), Ui::Exclamation, "", {}},
        {19, Named, true, QStringLiteral("Save Steady State|") + CannotSave("steady state"), Ui::Exclamation, "", {}},
        {9, Named, true, QStringLiteral("Save GSS|") + CannotSave("GSS"), Ui::Exclamation, "", {}},
        {4, Named, true, QStringLiteral("Save|The TRES file has been auto-saved as /data/run7.tres"), Ui::Information, "", {}},
        {4, Unnamed, true, QStringLiteral("Save|Please start the TRES wizard to choose a filename and measure the TRES data."),
         Ui::Information, "", {}},
        // (The mapping modes 14 and 18 save their scan file themselves: test_microscope_mapping.)
        {7, Named, true, {}, 0, "", QStringLiteral(":Warning - Case Else in abarMain.ToolClick/Save: CurrentMode=7")},
        {15, Named, true, {}, 0, "", QStringLiteral("Case Else in abarMain.ToolClick/Save: CurrentMode=15")},
        {16, Named, true, {}, 0, "", QStringLiteral("Case Else in abarMain.ToolClick/Save: CurrentMode=16")},
    };

    const qint32 p = AddCurve(1, true, true);
    const qint32 d = AddCurve(2, false, true);
    const qint32 third = AddCurve(3, false, true);
    auto thirdItem = keeper.ItemData(third);
    // Three valid plots would bring the wizard; the pair tests cover that. Here the TCSPC
    // route sees Plot-1 and Plot-2 only unless the anisotropy case wants Plot-3.
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.tresNamed ? " TRES file named" : " no TRES file"));
        prompt.Clear();
        ClearWritten();
        std::string called;
        thirdItem->SetDataValid(c.mode == 2 && c.anisotropyData);
        presentMode.emplace(w, c.mode);
        // The window's TRES file: its name once the wizard chose one.
        TresFileOf(w).sTRESFilename = c.tresNamed ? QStringLiteral("/data/run7.tres") : QString();

        if (!c.box.isEmpty()) prompt.QueueMsgBox(Ui::OK);
        if (c.called == "tcspc") ExpectWrite();
        w.SaveFile();
        EXPECT_EQ(prompt.Pending(), 0u);
        if (!Written().empty()) called = "tcspc";

        EXPECT_EQ(called, c.called);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(Boxes().empty()) << Boxes().front().toStdString();
        } else {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0], c.box);
            EXPECT_EQ(prompt.Asks()[0].Style, c.style);
        }
        if (c.called == "tcspc") {
            ASSERT_EQ(Written().size(), 1u);
            EXPECT_EQ(Written()[0], Pair(d, p));
        }
        if (!c.log.isEmpty()) { EXPECT_TRUE(LogText().contains(c.log)) << c.log.toStdString(); }
    }
}

// The pair route reaches the data-set writer of this build and a file appears where the user
// said.
TEST_F(SaveCommandTest, RealWriterWritesTheChosenFile) {
    AddCurve(1, true, true);
    AddCurve(2, false, true);
    const QString path = QDir(home.Path()).filePath(QStringLiteral("pair.evq"));
    prompt.QueueSaveFile(path);
    w.SaveFile();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".data")));
}
