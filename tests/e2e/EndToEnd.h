#pragma once
// The end-to-end fixture: one real main window, made from a shipped configuration as a user
// starts the program (every instrument object the program's own, the serial peers the
// configuration names answered in-process by the simulated hub and temperature controller),
// then driven through the command dispatcher and the scripted prompt, mode after mode, on the
// program's fake clock. The mode rows (EndToEndModes.cpp) say how each mode is driven; the
// configurations (test_every_mode.cpp) say which modes their chooser offers.
#include "../app/MainWindowFixture.h"
#include "Clock.h"
#include "SimHubModel.h"
#include "SimHubPeer.h"
#include "SimTempControl.h"
#include <QTimer>
#include <QDialog>
#include <functional>
#include <stdexcept>
#include <string>
#include <memory>
#include <optional>
#include <vector>

class EndToEnd;

// The dialog the script expects; another one fails the test with the name of the one shown.
template <class D>
D& DialogAs(QDialog& d) {
    if (auto* p = dynamic_cast<D*>(&d)) return *p;
    throw std::runtime_error(std::string("the program showed ") + d.metaObject()->className() + " (" +
                             d.windowTitle().toStdString() + ")");
}

// One measurement mode as the end-to-end program drives it.
struct EndToEndMode {
    QString Caption;   // what the chooser offers
    qint16 Mode;       // the mode the caption builds
    // Queues the answers to the dialogs the mode's set-up shows after the chooser (empty: none).
    std::function<void(EndToEnd&)> SetUp;
    // From the chosen mode (its set-up done) to the end of its run: the preset reached, the
    // scan complete or the Stop pressed. The data to save are then in the tree.
    std::function<void(EndToEnd&)> Run;
    // Saves what the run measured as the user does in this mode; the file's path (empty: the
    // mode saves nothing itself).
    std::function<QString(EndToEnd&)> Save;
    // The mode's own loader of what it saved (empty: none): reads the file back into the window.
    std::function<void(EndToEnd&, const QString& file)> Load;
};

// Every mode the program runs end to end, in mode order.
const std::vector<EndToEndMode>& EndToEndModes();
const EndToEndMode* FindEndToEndMode(const QString& caption);

class EndToEnd;
// The anisotropy G-factor decays started from their folder: three cycles of HH and HV, 3 s each.
void StartGFactorCycles(EndToEnd& t);
// The anisotropy decays started from their folder: VH and VV, a second each, until a peak
// difference the sample never reaches (the simulated sample does not rotate).
void StartDecayCycles(EndToEnd& t);

class EndToEnd : public MainWindowTest {
public:
    using MainWindowTest::home;
    using MainWindowTest::host;
    using MainWindowTest::LightTheSample;
    using MainWindowTest::prompt;
    using MainWindowTest::window;

    void SetUp() override;
    void TearDown() override;

    // Loads the configuration file (resources/Config) and starts the window with the program's
    // own objects; the chooser that ends the load is cancelled and what it offered is kept.
    void Launch(const QString& file, const std::function<void()>& beforeLoad = {});
    // The New command with the caption chosen; setUp queues the answers to the dialogs the
    // mode shows while it is built.
    void ChooseMode(const QString& caption, const std::function<void(EndToEnd&)>& setUp = {});
    // Save through the Save command into the test's folder; the file's path.
    QString SaveAs(const QString& name);

    // Runs the event loop (the pump advancing the clock) until the condition holds; false when
    // it did not hold within the simulated time.
    bool RunUntil(const std::function<bool()>& done, qint64 simulatedMs = 120000);
    // Simulated time passes while the program waits (its timers and card polls run).
    void Pass(qint64 simulatedMs);
    // What the user does once simulated time has passed, from the event loop as a click comes
    // (also while a run waits inside its own loop).
    void After(qint64 simulatedMs, std::function<void()> action);

    // The measurement tree's node of a key, and a click on it.
    qint32 Node(const QString& key) const;
    void Click(const QString& key);
    // The curve items that hold data.
    int ItemsWithData() const;
    // The curves of the measurement tree that hold data but not a single count.
    int ItemsWithoutCounts() const;
    // The most counts one curve of the measurement holds, wherever its mode keeps it: a curve
    // of the tree, a spectrum's channels (steady state, gated), the FRAP curve, the MRV scan's
    // counts (or its histograms' widths), a decay of the TRES file, a microscope scan's
    // intensity map.
    double MostCounts() const;
    // The number of message boxes asked so far; the texts asked since a count.
    QStringList BoxesSince(size_t count) const;

    // The log's level-0 lines; its lines that hold a text.
    QStringList CriticalLines() const;
    QStringList LogLinesWith(const QString& text) const;
    // The panels of the information bar above the graph whose text is cut (as "RT: Sweep: 5000
    // of 5000  " when only "Sweep: 5000 o" fits): a scientist reads every figure there whole.
    QStringList CutInfoBarTexts() const;
    // The same with the window made `width` pixels wide, and every panel judged: a figure shown
    // whole; a lifetime estimate whole or, where the bar cannot hold it, shortened around an
    // ellipsis with its figure still shown and its whole text in the tool tip; no panel outside
    // the bar. The window gets its size and state back after.
    QStringList InfoBarFaultsAtWidth(int width);

    // The data file a mode's run wrote itself (TRES, Sequential TCSPC), read back like a saved one.
    QString runFile;
    // What the chooser offered at the last New (or at the load).
    QStringList offered;
    FakeClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0))};
    // Simulated milliseconds for each real one while the event loop runs; a row whose run takes
    // long in simulated time raises it for that run.
    qint64 simulatedMsPerTick = 20;
    // Real time a serial reply may take to come through before the simulated clock runs on.
    static constexpr qint64 kReplyAllowanceMs = 10000;
    // Real milliseconds each request to the temperature controller takes to reach it (set
    // before Launch): a line the system is slow to pass bytes on, as on a loaded machine.
    int tempRequestDelayMs = 0;

private:
    void ServeSerialPeers();

    QTimer m_pump;
    qint64 m_dueNs = 0;
    qint64 m_rateFromNs = 0;   // when the rate timer's present fake-clock interval began
    std::function<void()> m_due;
    // The configuration's serial peers, answered in-process.
    std::unique_ptr<Serial::PtyPeer> m_tempLine, m_hubLine;
    std::unique_ptr<SimTempModel> m_tempModel;
    std::unique_ptr<QObject> m_tempPeer;
    // Between the line and the controller when its requests are delayed.
    std::unique_ptr<Serial::LoopbackLink> m_tempRelayNear, m_tempRelayFar;
    std::unique_ptr<SimHubModel> m_hubModel;
    std::unique_ptr<SimHubPeer> m_hubPeer;
    QList<QByteArray> m_aliases;
};
