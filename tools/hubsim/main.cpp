// kestrova-hubsim: the simulated instrument hub on a pseudo-terminal. The first line on
// stdout is the device path the program opens as the hub's serial port (give it to Kestrova
// as KESTROVA_COM<n>=<path>); the simulator then answers until SIGTERM or SIGINT arrives or
// its stdin closes, so a script that started it through a pipe cannot leave it behind.
#include "ByteLink.h"
#include "SimProgram.h"
#include "SimHubModel.h"
#include "SimHubPeer.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

namespace {

// Writes each byte as its unsigned decimal value, joined by commas, e.g. bytes 0x02 and 0xFF give
// "2,255". The cast to quint8 keeps bytes above 127 from printing as negative numbers. An empty
// array gives an empty string, which is why the log below substitutes "(none)" itself.
QString Codes(const QByteArray& bytes) {
    QStringList out;
    for (char c : bytes) out << QString::number(static_cast<quint8>(c));
    return out.join(QLatin1Char(','));
}

using SimProgram::Err;

} // namespace

// Every option is checked before any pseudo-terminal exists. Bad usage returns 2, and a failure to
// make the pseudo-terminal or the signal pipe returns 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-hubsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated instrument hub on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the simulated noise."), QStringLiteral("n"));
    const QCommandLineOption firmware(QStringLiteral("firmware"), QStringLiteral("Firmware version as two digits, e.g. 2.1."),
                                      QStringLiteral("m.n"), QStringLiteral("2.1"));
    const QCommandLineOption temperature(QStringLiteral("temperature"), QStringLiteral("Sample temperature in degrees C."),
                                         QStringLiteral("celsius"), QStringLiteral("22.5"));
    const QCommandLineOption jitter(QStringLiteral("temperature-jitter"),
                                    QStringLiteral("Each temperature reading moves by up to this much (seeded)."),
                                    QStringLiteral("celsius"), QStringLiteral("0"));
    const QCommandLineOption scale(QStringLiteral("delay-scale"),
                                   QStringLiteral("Pace of the replies: 1 as the real hub, 0 at once."),
                                   QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Log every frame and reply on stderr."));
    const QCommandLineOption mrv(QStringLiteral("mrv"), QStringLiteral("An MRV-04 detector module is attached."));
    const QCommandLineOption mr03(QStringLiteral("mr03"), QStringLiteral("An MR03 detector module is attached."));
    parser.addOptions({seed, firmware, temperature, jitter, scale, log, mrv, mr03});
    parser.process(app);

    const QString version = parser.value(firmware);
    // Exactly one digit, a point and one digit: "2.1" passes while "2.10" and "12.1" fail. This
    // guarantees that at(0) and at(2) exist when they are read further down.
    static const QRegularExpression versionForm(QStringLiteral("^[0-9]\\.[0-9]$"));
    if (!versionForm.match(version).hasMatch()) {
        Err(QStringLiteral("--firmware wants a digit, a point and a digit (2.1)"));
        return 2;
    }
    bool ok = true;
    const double celsius = parser.value(temperature).toDouble(&ok);
    if (!ok) {
        Err(QStringLiteral("--temperature wants a number"));
        return 2;
    }
    const double spread = parser.value(jitter).toDouble(&ok);
    if (!ok || spread < 0) {
        Err(QStringLiteral("--temperature-jitter wants a number from 0"));
        return 2;
    }
    const double pace = parser.value(scale).toDouble(&ok);
    if (!ok || pace < 0) {
        Err(QStringLiteral("--delay-scale wants a number from 0"));
        return 2;
    }
    // The default seed is kept unless --seed is given, so only a seed that was actually passed can
    // fail to parse.
    quint64 seedValue = Sim::SimRandom::DefaultSeed;
    if (parser.isSet(seed)) {
        seedValue = parser.value(seed).toULongLong(&ok);
        if (!ok) {
            Err(QStringLiteral("--seed wants a whole number"));
            return 2;
        }
    }

    SimHubModel model(seedValue);
    // The two digit characters go to the model as Latin-1 characters, e.g. '2' and '1' for "2.1".
    model.SetFirmwareVersion(version.at(0).toLatin1(), version.at(2).toLatin1());
    model.SetSampleTemperature(celsius);
    model.SetTemperatureJitter(spread);
    model.SetDelayScale(pace);
    model.SetDetectorModulePresent(parser.isSet(mrv), parser.isSet(mr03));

    Serial::PtyPeer line;
    if (!line.Open()) {
        Err(QStringLiteral("could not make a pseudo-terminal: ") + line.LastError());
        return 1;
    }
    SimHubPeer peer(model, line);
    // Notes from the peer always reach stderr; the per-frame log below is connected only with
    // --log.
    QObject::connect(&peer, &SimHubPeer::Noted, &app, [](const QString& text) { Err(text); });
    if (parser.isSet(log)) {
        QObject::connect(&peer, &SimHubPeer::FrameAnswered, &app, [](const QByteArray& frame, const QByteArray& reply) {
            Err(QStringLiteral("in %1 out %2").arg(Codes(frame), reply.isEmpty() ? QStringLiteral("(none)") : Codes(reply)));
        });
    }

    // The endings are installed before the path is printed. A starter that reads the path and then
    // sends SIGTERM therefore gets a clean quit through the event loop, not the default
    // termination.
    if (!SimProgram::InstallEndings(app)) {
        Err(QStringLiteral("could not make the signal pipe"));
        return 1;
    }
    // This is the first line on stdout, and PrintPath flushes it at once so a reader on a pipe
    // sees it without waiting.
    SimProgram::PrintPath(line.SlavePath());
    if (parser.isSet(log))
        Err(QStringLiteral("hub firmware %1 on %2").arg(model.FirmwareVersion(), line.SlavePath()));

    const int rc = app.exec();
    // exec returns once a signal or the end of stdin has quit the loop; the pseudo-terminal is
    // closed before the exit code is returned.
    line.Close();
    return rc;
}
