#include "ErrorBoundary.h"
#include "AppError.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "VersionInfo.h"
#include <exception>
#include <vector>

namespace ErrorBoundary {

namespace {
// Boxes of the boundary on screen now: one error at a time is enough for the user.
int g_boundaryBoxesUp = 0;
// Entries running now, one inside the other, and the number of the outermost one.
int g_entryDepth = 0;
quint64 g_outermostEntry = 0;

// What waits for the outermost entry's end.
std::vector<std::function<void()>> g_atTheActionsEnd;

void RunWhatWaitsForTheActionsEnd() {
    while (!g_atTheActionsEnd.empty()) {
        const std::function<void()> then = std::move(g_atTheActionsEnd.front());
        g_atTheActionsEnd.erase(g_atTheActionsEnd.begin());
        try {
            then();
        } catch (...) {
            // The action is over: nothing of it is reported any more.
        }
    }
}

// Counts an entry for as long as it runs, its report included: the box of an error raised in
// an action still belongs to that action.
struct EntryRunning {
    EntryRunning() {
        if (g_entryDepth++ == 0) ++g_outermostEntry;
    }
    ~EntryRunning() {
        if (--g_entryDepth == 0) RunWhatWaitsForTheActionsEnd();
    }
    EntryRunning(const EntryRunning&) = delete;
    EntryRunning& operator=(const EntryRunning&) = delete;
};

void BoundaryReportCaught(const QString& procedure, const Caught& error, const Report& report) {
    QString line = procedure + QStringLiteral(" error: ") + error.What();
    if (!error.Source.isEmpty()) line += QStringLiteral(" (") + error.Source + QStringLiteral(")");
    if (g_boundaryBoxesUp > 0) line += QStringLiteral(", not shown: another error is on screen");
    MDebug::Log(line, MDebug::Warning);
    if (g_boundaryBoxesUp > 0 || !report) return;
    // The boxes go through the prompt seam, which does not raise; a test's scripted prompt
    // that has no answer ready raises on, so that a missing answer fails the test loudly.
    struct BoxUp {
        BoxUp() { ++g_boundaryBoxesUp; }
        ~BoxUp() { --g_boundaryBoxesUp; }
    } up;
    report(error);
}
} // namespace

QString Caught::What() const {
    if (Number == 0) return Description;
    return QString::number(Number) + QStringLiteral(", ") + Description;
}

void GeneralBox(const Caught& error) {
    Ui::Prompt::Current().MsgBox(QStringLiteral("There was an error in this command (") + error.What() + QStringLiteral(")"),
                                 Ui::Exclamation, VersionInfo::Title());
}

Outcome Run(const QString& procedure, const std::function<void()>& body, const Report& report) {
    return RunNamed([&procedure] { return procedure; }, body, report);
}

quint64 OutermostEntry() { return g_entryDepth > 0 ? g_outermostEntry : 0; }

void WhenTheActionEnds(std::function<void()> then) {
    if (!then) return;
    g_atTheActionsEnd.push_back(std::move(then));
    if (g_entryDepth == 0) RunWhatWaitsForTheActionsEnd();
}

namespace {
// What the settings could not keep of the entry's actions, where their scopes ended them: told
// as the outermost entry ends, outside every scope of it.
void TellSettingsNotKept(const std::function<QString()>& procedure, const Report& report) {
    if (g_entryDepth != 1) return;
    try {
        MGlobals::ShowSettingsNotKept();
    } catch (const AppError& e) {
        BoundaryReportCaught(procedure(), Caught{e.Number, e.Source, e.Description}, report);
    }
}
} // namespace

Outcome RunNamed(const std::function<QString()>& procedure, const std::function<void()>& body, const Report& report) {
    const EntryRunning running;
    Caught caught;
    Outcome outcome = Outcome::Done;
    try {
        body();
        TellSettingsNotKept(procedure, report);
        return Outcome::Done;
    } catch (const AppError& e) {
        caught = Caught{e.Number, e.Source, e.Description};
        outcome = Outcome::Raised;
    } catch (const std::exception& e) {
        caught.Description = QString::fromLocal8Bit(e.what());
        outcome = Outcome::Failed;
    }
    // Reported outside the handler: the box runs an event loop of its own.
    BoundaryReportCaught(procedure(), caught, report);
    TellSettingsNotKept(procedure, report);
    return outcome;
}

} // namespace ErrorBoundary
