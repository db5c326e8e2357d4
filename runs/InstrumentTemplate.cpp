#include "InstrumentTemplate.h"
#include "CKVHub.h"
#include "Cp1252.h"
#include "KeyValueFile.h"
#include "Vb.h"
#include "VersionInfo.h"

namespace {

QString Indexed(const char* word, qint32 i) { return QLatin1String(word) + QString::number(i); }

bool IsShutter(qint32 v) { return v == InstrumentTemplate::NotRegistered || (v >= 1 && v <= 3); }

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

QString InstrumentTemplate::Problem() const {
    // The real-time preset is set as a whole number: it must fit one.
    if (!(CardRT >= 0.0f && CardRT < 2147483648.0f)) return QStringLiteral("CardRT %1 is not a preset").arg(CardRT);
    if (CardPeak < 0) return QStringLiteral("CardPeak %1 is not a preset").arg(CardPeak);
    for (qint32 i = 1; i <= 3; ++i)
        if (!IsShutter(MonoShutter[i])) return QStringLiteral("MonoShutter%1 %2 is not a shutter mode").arg(i).arg(MonoShutter[i]);
    if (TurretPos != NotRegistered && (TurretPos < 1 || TurretPos > 4))
        return QStringLiteral("TurretPos %1 is not a turret position").arg(TurretPos);
    if (CKVHub::BVRateCode(BVRate) < 0) return QStringLiteral("BVRate %1 is not a rate of the LED source").arg(BVRate);
    if (BVDelay < 0 || BVDelay > 255) return QStringLiteral("BVDelay %1 is outside 0-255").arg(BVDelay);
    const bool noRange = TACRange == 0 && TACMul == 0;
    const bool rangeCode = TACRange == 1 || TACRange == 2 || TACRange == 4;
    if (!noRange && (!rangeCode || CKVHub::TACMulFactor(TACMul) == 0))
        return QStringLiteral("TACRange %1 with TACMul %2 is not a TAC range").arg(TACRange).arg(TACMul);
    if (NsDelay < 0 || NsDelay > 95) return QStringLiteral("NsDelay %1 is outside 0-95").arg(NsDelay);
    return {};
}
