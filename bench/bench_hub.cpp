// A hub command with a one-byte echo (CLEAR1) and TESTCMD, round trip from the program's
// serial port on a pty through the exchange helper to the simulated hub and back, the hub
// answering at once (delay scale 0). Arg 1: the port is opened and closed around every
// command, as the hub link does; arg 0: it stays open. The same against the simulator program
// (kestrova-hubsim, another process, as scripts/run.sh starts it), and through the hub link
// (CKVHub.TestCommand, opening and closing the port as it does). The aim is under 5 ms.
#include "AppError.h"
#include "ByteLink.h"
#include "CKVHub.h"
#include "CommControl.h"
#include "ICOMPortManager.h"
#include "Exchange.h"
#include "HubCommandSet.h"
#include "HubSimPath.h"
#include "SimHubModel.h"
#include "SimHubPeer.h"
#include <QCoreApplication>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

void RoundTrips(benchmark::State& state, Serial::SerialPortLink& port, quint8 opcode) {
    const bool reopen = state.range(0) != 0;
    Serial::ExchangeRequest request;
    request.Send = QByteArray(1, static_cast<char>(opcode));
    request.ExpectedLength = 1;
    request.TimeoutMs = 1500;
    qint64 failures = 0;
    for (auto _ : state) {
        if (reopen && !port.Open()) ++failures;
        const Serial::ExchangeResult r = Serial::Exchange(port, request);
        if (!r.Ok() || r.Reply.size() != 1) ++failures;
        if (reopen) port.Close();
    }
    state.counters["failures"] = double(failures);
}

void BM_HubEchoRoundTrip(benchmark::State& state, quint8 opcode) {
    SimHubModel hub;
    hub.SetDelayScale(0);
    Serial::PtyPeer device;
    if (!device.Open()) {
        state.SkipWithError("no pty");
        return;
    }
    SimHubPeer peer(hub, device);
    Serial::SerialPortLink port(device.SlavePath());
    if (!port.Open()) {
        state.SkipWithError("the pty could not be opened as a serial port");
        return;
    }
    RoundTrips(state, port, opcode);
    state.counters["answered"] = double(peer.FramesAnswered());
}

void BM_HubEchoSimulatorProgram(benchmark::State& state) {
    QProcess sim;
    sim.start(QStringLiteral(KV_HUBSIM_PATH), {QStringLiteral("--delay-scale"), QStringLiteral("0")});
    while (sim.waitForReadyRead(5000) && !sim.canReadLine()) {}
    if (!sim.canReadLine()) {
        state.SkipWithError("kestrova-hubsim did not start");
        return;
    }
    Serial::SerialPortLink port(QString::fromLocal8Bit(sim.readLine()).trimmed());
    if (!port.Open()) {
        state.SkipWithError("the simulator's pty could not be opened");
        return;
    }
    RoundTrips(state, port, HubCommandSet::CLEAR1);
    port.Close();
    sim.closeWriteChannel();
    sim.waitForFinished(5000);
}

// The hub link itself: CKVHub's TESTCMD through the serial control, the port opened and closed
// around the command by the port registry, against the simulated hub on a pty.
class OpenClosePorts : public AbsentCOMPortManager {
public:
    void OpenPort(ICommPort& port) override {
        try {
            port.SetPortOpen(true);
        } catch (const AppError&) {
        }
    }
    void ClosePort(ICommPort& port) override { port.SetPortOpen(false); }
};

void BM_HubLinkTestCommand(benchmark::State& state) {
    SimHubModel model;
    model.SetDelayScale(0);
    Serial::PtyPeer device;
    if (!device.Open()) {
        state.SkipWithError("no pty");
        return;
    }
    SimHubPeer peer(model, device);
    Serial::CommControl com;
    const QString path = device.SlavePath();
    com.SetResolver([path](qint32) { return path; });
    OpenClosePorts ports;
    CKVHub hub(CKVHub::Surroundings{&com, &ports, nullptr, nullptr});
    qint64 failures = 0;
    for (auto _ : state)
        if (hub.TestCommand() != QString(QChar(0xFF))) ++failures;
    state.counters["failures"] = double(failures);
}

BENCHMARK(BM_HubLinkTestCommand)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_HubEchoRoundTrip, CLEAR1, quint8(HubCommandSet::CLEAR1))->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HubEchoRoundTrip, TESTCMD, quint8(HubCommandSet::TESTCMD))->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubEchoSimulatorProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
