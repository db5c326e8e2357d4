// Every shipped configuration, started as a user starts it: a command that the bar greys
// because it cannot run says why, in its tip, in the status bar under the pointer and in the box
// a program call gets, and no command is greyed whose procedure exists and whose instrument the
// configuration has.
#include "ScopedMode.h"
#include "EndToEnd.h"
#include "MGlobalsTables.h"
#include "SimPca3TrumpCards.h"
#include "StatusPanelBar.h"
#include "TestMain.h"
#include "Tool.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include <QAction>
#include <QDir>
#include <iostream>
#include <map>
#include <optional>

namespace {

QStringList GreyedShippedConfigurations() {
    return QDir(TestMain::SourceDir() + QStringLiteral("/resources/Config"))
        .entryList({QStringLiteral("*.reg")}, QDir::Files, QDir::Name);
}

QString GreyedSetting(const char* section, const char* key) {
    return MGlobals::GetSetting(VersionInfo::Title(), QString::fromLatin1(section), QString::fromLatin1(key), QString()).trimmed();
}

// What each command lacks, by the configuration's own words, and the sentence it then shows.
struct GreyedCase {
    const char* key;
    // True when the configuration lacks what the command needs (or the command has none).
    std::function<bool(const AFMain&)> lacking;
    const char* reason;
};

const GreyedCase kGreyedCases[] = {
    {"ConnectTavorin",
     [](const AFMain&) { return GreyedSetting("Settings\\Tavorin", "Driver").compare(QLatin1String("Simulated"), Qt::CaseInsensitive) != 0; },
     "Connect Tavorin needs the laser driver, which this instrument does not have."},
    {"bHubTest", [](const AFMain&) { return GreyedSetting("KVHub", "Present").compare(QLatin1String("True"), Qt::CaseInsensitive) != 0; },
     "Hub Test Command needs the hub, which this instrument does not have."},
    {"bStarTrek", [](const AFMain&) { return GreyedSetting("DAQCard", "Type") != QLatin1String("0"); },
     "SAFE Balancer needs the PCA3 card, which this instrument does not have."},
    {"bPeakMatch", [](const AFMain&) { return GreyedSetting("DAQCard", "Type") != QLatin1String("0"); },
     "SAFE Peak Match needs the PCA3 card, which this instrument does not have."},
    {"SaveAs", [](const AFMain&) { return true; },
     "Save As is not needed: each Save that writes a file asks for its name, unless the run's wizard already did."},
    {"Reset", [](const AFMain&) { return true; }, "Reset is not part of this program; New Measurement starts a fresh measurement."},
    // Greyed by the measurement, not the instrument: outside Lifetime mode.
    {"SaveMeasurement", [](const AFMain& w) { return PresentMode(w) != MGlobals::EMode::TCSPC; },
     "Save Measurement needs a Lifetime measurement, whose prompts and decays the measurement file holds."},
    // Greyed by the measurement: outside the modes that open files of their own.
    {"Open", [](const AFMain& w) { return !PresentRow(w).OpenFile; },
     "Open needs a TRES or microscope scan measurement, whose files it opens; Load Measurement opens a saved measurement."},
    // An instrument with no card of any kind to count with, before any measurement: nothing
    // could start.
    {"Start",
     [](const AFMain& w) {
         for (const char* key : {"6602Present", "P7886Present", "P7887Present", "P7888Present"})
             if (GreyedSetting("Settings", key).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return false;
         return GreyedSetting("DAQCard", "Type") == QLatin1String("2") && PresentMode(w) == MGlobals::EMode::Unknown;
     },
     "Start needs an acquisition card, which this instrument does not have."},
    {"Temp", [](const AFMain&) { return true; },
     "Temperature Controller has no window: its settings are in Advanced Settings, where \"Update temperature reading "
     "every:\" shows its temperature in the status bar."},
};

class GreyedCommands : public EndToEnd, public ::testing::WithParamInterface<QString> {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        cards.emplace();
    }
    void TearDown() override {
        EndToEnd::TearDown();
        cards.reset();
    }
    std::optional<SimPca3TrumpCards> cards;
};

TEST_P(GreyedCommands, SayWhyAndOnlyWhatTheInstrumentLacksIsGreyed) {
    Launch(GetParam());
    if (HasFatalFailure()) return;
    ToolBarBinding& bar = *window->abarBinding;
    StatusPanel* panel1 = window->sbarMain->Panel(1);
    ASSERT_NE(panel1, nullptr);

    // Every greyed-as-unavailable command of the bar, with its tip and its status text.
    std::map<QString, QString> greyed;
    for (const QString& key : window->abarMain->ToolKeys()) {
        Tool* tool = window->abarMain->FindTool(key);
        if (!tool || tool->ToolKind() != Tool::Kind::Button) continue;
        QAction* action = bar.Action(tool);
        ASSERT_NE(action, nullptr) << key.toStdString();
        const QString reason = bar.ReasonOf(tool);
        if (reason.isEmpty()) continue;
        SCOPED_TRACE(key.toStdString());
        greyed[key] = reason;
        EXPECT_FALSE(action->isEnabled());
        EXPECT_TRUE(action->toolTip().endsWith(reason)) << action->toolTip().toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("not available in this version"))) << reason.toStdString();
        EXPECT_TRUE(reason.endsWith(QLatin1Char('.'))) << reason.toStdString();
        window->abarMain_MouseEnter(tool);
        EXPECT_EQ(panel1->Text(), reason);
        window->abarMain_MouseExit();
    }
    QStringList listed;
    for (const auto& [key, reason] : greyed) listed << key;
    std::cout << GetParam().toStdString() << " greys: " << listed.join(QStringLiteral(", ")).toStdString() << "\n";

    // Exactly what the configuration lacks is greyed, each with its own reason.
    std::map<QString, QString> expected;
    for (const GreyedCase& c : kGreyedCases)
        if (c.lacking(*window)) expected[QString::fromLatin1(c.key)] = QString::fromUtf8(c.reason);
    EXPECT_EQ(greyed, expected);

    // A program call of a greyed command shows the same reason and does nothing more.
    if (!greyed.empty()) {
        const auto& [key, reason] = *greyed.begin();
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        window->DispatchTool(key);
        ASSERT_EQ(prompt.Asks().size(), 1u) << key.toStdString();
        EXPECT_EQ(prompt.LastAsk().Text, reason);
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedConfigurations, GreyedCommands, ::testing::ValuesIn(GreyedShippedConfigurations()),
                         [](const auto& info) { return QString(info.param).remove(QStringLiteral(".reg")).toStdString(); });

} // namespace
