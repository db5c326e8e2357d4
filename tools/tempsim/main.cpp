// kestrova-tempsim: a simulated temperature controller on a pseudo-terminal: the 8100TW (Modbus
// RTU, the default), the cryostat's ITC, the water bath or the circulator. The first line on
// stdout is the device path the program opens as the controller's serial port (give it to
// Kestrova as KESTROVA_COM<n>=<path>); the simulator then answers until SIGTERM or SIGINT
// arrives or its stdin closes.
#include "ByteLink.h"
#include "SimProgram.h"
#include "SimTempControl.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <memory>
#include <cstdio>

namespace {

using SimProgram::Err;

// Parses the option's value as a double into out; on text that is not a number it reports the
// option's first name through Err and returns false, and main then exits with status 2.
bool Number(const QCommandLineParser& parser, const QCommandLineOption& option, double& out) {
    bool ok = false;
    out = parser.value(option).toDouble(&ok);
    if (!ok) Err(QStringLiteral("--%1 wants a number").arg(option.names().constFirst()));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-tempsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated temperature controller on a pseudo-terminal."));
    parser.addHelpOption();
    // The seed option has no default; main checks isSet and otherwise keeps
    // Sim::SimRandom::DefaultSeed.
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the reading noise."), QStringLiteral("n"));
    const QCommandLineOption start(QStringLiteral("temperature"), QStringLiteral("Starting sample temperature, degrees C."),
                                   QStringLiteral("celsius"), QStringLiteral("21"));
    const QCommandLineOption setPoint(QStringLiteral("set-point"), QStringLiteral("Starting set point, degrees C."),
                                      QStringLiteral("celsius"), QStringLiteral("20"));
    // The model's own settings are the shipped ones: a controller that settles at its target.
    const SimTempModel shipped;
    // Defaults for the time constant and the noise are read from a default-constructed
    // SimTempModel, so the help shows the model's own values and leaving the options unset
    // reproduces them exactly.
    const QCommandLineOption tau(QStringLiteral("time-constant"), QStringLiteral("Seconds to cover 63 % of a step."),
                                 QStringLiteral("seconds"), QString::number(shipped.TimeConstantS));
    const QCommandLineOption noise(QStringLiteral("noise"),
                                   QStringLiteral("Standard deviation of a reading, degrees C (above 0: a controller "
                                                  "whose readings flicker at the target)."),
                                   QStringLiteral("celsius"), QString::number(shipped.NoiseC));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Spoil replies: none, silence, crc, short, long, address, function, exception."),
                                   QStringLiteral("kind"), QStringLiteral("none"));
    // The default -1 is passed unchanged into SimTempPeerOptions::FaultReplies; the help text
    // calls it all.
    const QCommandLineOption faultCount(QStringLiteral("fault-count"),
                                        QStringLiteral("Spoil only this many replies (default: all)."), QStringLiteral("n"),
                                        QStringLiteral("-1"));
    // The kinds are the model table's: "8100tw, cryostat, bath or circulator".
    const QStringList kinds = SimTempPeers::Kinds();
    // Builds the prose list from Kinds: with four kinds the first three are joined by commas, then
    // " or " and the last, giving "a, b, c or d" for both the help and the --kind error.
    const QString kindList = kinds.mid(0, kinds.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + kinds.last();
    const QCommandLineOption kindOption(QStringLiteral("kind"), QStringLiteral("The controller: %1.").arg(kindList),
                                        QStringLiteral("kind"), QStringLiteral("8100tw"));
    const QCommandLineOption itcModel(QStringLiteral("itc-model"), QStringLiteral("The cryostat's ITC: 1 (ITC502) or 2 (ITC503)."),
                                      QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Log every frame and reply on stderr."));
    // Every option must be added before process, which itself handles --help and unknown options
    // before any value is read below.
    parser.addOptions({seed, start, setPoint, tau, noise, fault, faultCount, kindOption, itcModel, log});
    parser.process(app);

    double startC = 0, setC = 0, tauS = 0, noiseC = 0;
    // The checks stop at the first bad number; usage errors return 2, while failures to set up the
    // pseudo-terminal or signal pipe return 1.
    if (!Number(parser, start, startC) || !Number(parser, setPoint, setC) || !Number(parser, tau, tauS) ||
        !Number(parser, noise, noiseC))
        return 2;
    // Zero is accepted for both; only negative values are refused.
    if (tauS < 0 || noiseC < 0) {
        Err(QStringLiteral("--time-constant and --noise want numbers from 0"));
        return 2;
    }
    bool ok = true;
    const SimTempPeer::Fault faultKind = SimTempPeer::FaultFromName(parser.value(fault), &ok);
    if (!ok) {
        Err(QStringLiteral("--fault wants none, silence, crc, short, long, address, function or exception"));
        return 2;
    }
    // toInt accepts negative numbers, so any whole number passes here, not just -1 and counts from
    // 0.
    const int count = parser.value(faultCount).toInt(&ok);
    if (!ok) {
        Err(QStringLiteral("--fault-count wants a whole number"));
        return 2;
    }
    const QString kind = parser.value(kindOption);
    // The match is exact and case-sensitive against the Kinds list.
    if (!kinds.contains(kind)) {
        Err(QStringLiteral("--kind wants ") + kindList);
        return 2;
    }
    const int model = parser.value(itcModel).toInt(&ok);
    // The ITC model is checked whatever --kind is, so a bad value fails even when the cryostat is
    // not chosen.
    if (!ok || (model != 1 && model != 2)) {
        Err(QStringLiteral("--itc-model wants 1 or 2"));
        return 2;
    }
    quint64 seedValue = Sim::SimRandom::DefaultSeed;
    if (parser.isSet(seed)) {
        // toULongLong refuses text that is not an unsigned whole number, so a negative seed is an
        // error.
        seedValue = parser.value(seed).toULongLong(&ok);
        if (!ok) {
            Err(QStringLiteral("--seed wants a whole number"));
            return 2;
        }
    }

    // The seed goes to the constructor; the parsed settings are assigned afterwards so they
    // replace the model's own values.
    SimTempModel thermal(seedValue);
    thermal.TimeConstantS = tauS;
    thermal.NoiseC = noiseC;
    thermal.SetSetPoint(setC);
    thermal.SetTemperature(startC);

    Serial::PtyPeer line;
    if (!line.Open()) {
        Err(QStringLiteral("could not make a pseudo-terminal: ") + line.LastError());
        return 1;
    }
    // Logs both directions as space-separated hex bytes, writing "(none)" when the peer sent no
    // reply.
    const auto logFrame = [](const QByteArray& frame, const QByteArray& reply) {
        Err(QStringLiteral("in %1 out %2")
                .arg(QString::fromLatin1(frame.toHex(' ')),
                     reply.isEmpty() ? QStringLiteral("(none)") : QString::fromLatin1(reply.toHex(' '))));
    };
    SimTempPeerOptions options;
    options.Fault = faultKind;
    options.FaultReplies = count;
    options.CryostatModel = model;
    // Without --log FrameAnswered keeps its default and no frame is logged.
    if (parser.isSet(log)) options.FrameAnswered = logFrame;
    // Make yields null for a kind it cannot build; thermal and line are declared before peer, so
    // they are destroyed after it and stay valid for its whole life.
    const std::unique_ptr<QObject> peer = SimTempPeers::Make(kind, thermal, line, options);
    if (!peer) {
        Err(QStringLiteral("no simulated controller speaks ") + kind);
        return 2;
    }

    // Installed before the path is printed, so a failure here exits with status 1 before anything
    // reaches stdout.
    if (!SimProgram::InstallEndings(app)) {
        Err(QStringLiteral("could not make the signal pipe"));
        return 1;
    }
    // This is the first line on stdout, the path a client opens as the controller's serial port.
    SimProgram::PrintPath(line.SlavePath());
    if (parser.isSet(log)) Err(QStringLiteral("%1 on %2").arg(kind, line.SlavePath()));

    // The event loop runs until the installed endings stop it; the pseudo-terminal is then closed
    // and exec's code returned.
    const int rc = app.exec();
    line.Close();
    return rc;
}
