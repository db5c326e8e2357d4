#include "InstrumentTemplate.h"
#include "Cp1252.h"
#include "KeyValueFile.h"
#include "Vb.h"
#include "VersionInfo.h"

namespace {

QString Indexed(const char* word, qint32 i) { return QLatin1String(word) + QString::number(i); }

} // namespace

QStringList InstrumentTemplate::Keys() {
    QStringList keys{QStringLiteral("CardRT"), QStringLiteral("CardPeak")};
    for (qint32 i = 1; i <= 3; ++i) keys << Indexed("MonoPos", i) << Indexed("MonoShutter", i) << Indexed("MonoEnabled", i);
    for (qint32 i = 1; i <= 3; ++i) keys << Indexed("MopolPos", i);
    keys << QStringLiteral("TurretPos") << QStringLiteral("BVRate") << QStringLiteral("BVDelay")
         << QStringLiteral("BVSyncInternal") << QStringLiteral("TACRange") << QStringLiteral("TACMul")
         << QStringLiteral("NsDelay");
    return keys;
}

QString InstrumentTemplate::HeaderLine() {
    return QStringLiteral("This is an auto-generated ") + VersionInfo::CompanyName() + QStringLiteral(" instrument template file");
}

QString InstrumentTemplate::DoNotEditLine() { return QStringLiteral("**DO NOT EDIT**"); }

QByteArray InstrumentTemplate::Compose(const QStringList& values) {
    const QStringList keys = Keys();
    Q_ASSERT(values.size() == keys.size());
    const QString crlf = QStringLiteral("\r\n");
    QString text = HeaderLine() + crlf + DoNotEditLine() + crlf + QStringLiteral("Version:1") + crlf;
    for (qsizetype i = 0; i < keys.size(); ++i) text += keys.at(i) + QLatin1Char(':') + values.value(i) + crlf;
    return Cp1252::Encode(text);
}

bool InstrumentTemplate::Read(KeyValueFile& file) {
    return Read(file, [](KeyValueFile& f, const QString& key) { return f.ReadValue(key); });
}

bool InstrumentTemplate::Read(KeyValueFile& file, const ValueReader& readValue) {
    file.ReadLine();
    file.ReadLine();
    // The leading number: text without one counts as 0.
    if (Vb::Val(readValue(file, QStringLiteral("Version"))) > Version) return false;
    auto text = [&](const QString& key) { return readValue(file, key); };
    CardRT = Vb::CSng(text(QStringLiteral("CardRT")));
    CardPeak = Vb::CLng(text(QStringLiteral("CardPeak")));
    for (qint32 i = 1; i <= 3; ++i) {
        MonoPos[i] = Vb::CInt(text(Indexed("MonoPos", i)));
        MonoShutter[i] = Vb::CInt(text(Indexed("MonoShutter", i)));
        MonoEnabled[i] = Vb::CBool(text(Indexed("MonoEnabled", i)));
    }
    for (qint32 i = 1; i <= 3; ++i) MopolPos[i] = Vb::CSng(text(Indexed("MopolPos", i)));
    TurretPos = Vb::CInt(text(QStringLiteral("TurretPos")));
    BVRate = Vb::CLng(text(QStringLiteral("BVRate")));
    BVDelay = Vb::CInt(text(QStringLiteral("BVDelay")));
    BVSyncInternal = Vb::CBool(text(QStringLiteral("BVSyncInternal")));
    TACRange = Vb::CInt(text(QStringLiteral("TACRange")));
    TACMul = Vb::CInt(text(QStringLiteral("TACMul")));
    NsDelay = Vb::CInt(text(QStringLiteral("NsDelay")));
    return true;
}
