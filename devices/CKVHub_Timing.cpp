// The hub's timing side: the TAC range (or the hub TDC card's time range), the coaxial delay
// and the time expander on bus port 74.
#include "CDAQCard.h"
#include "ITDCCardRole.h"
#include "CKVHub.h"
#include "CKVHubSettings.h"
#include "HubCommandSet.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include <QThread>

using namespace HubSettings;

namespace {

QString Binary(quint8 v) { return QStringLiteral("%1").arg(v, 8, 2, QLatin1Char('0')); }

constexpr quint8 kExpanderPort = 74;   // "P5"
constexpr qint32 kMaxNsDelay = 95;

} // namespace

qint32 CKVHub::TACMulFactor(qint32 code) {
    switch (code) {
    case 1: return 1;
    case 2: return 10;
    case 4: return 100;
    case 8: return 1000;
    case 16: return 10000;
    default: return 0;
    }
}

QString CKVHub::TACRangeText(double ns) {
    const auto plain = [](double v) { return QString::number(v, 'g', 12); };
    if (ns < 1000.0) return plain(ns) + QStringLiteral("ns");
    if (ns < 1000000.0) return plain(ns / 1000.0) + QStringLiteral("us");
    if (ns < 1000000000.0) return plain(ns / 1000000.0) + QStringLiteral("ms");
    return plain(ns / 1000000000.0) + QStringLiteral("s");
}

QString CKVHub::GetTACRangeStr() { return TACRangeText(m_tacRangeNs); }

ITDCCardRole* CKVHub::TimingCard() const { return m_links.Card ? m_links.Card->TDCCard() : nullptr; }

void CKVHub::SetTACRange(qint32 range, double mul) {
    if (ITDCCardRole* tdc = TimingCard()) {
        // The hub TDC card is the timing board: the range (its table index) goes to the card.
        tdc->SetTimeRange(static_cast<qint16>(range));
        // The hub reports the range the card now has: a saved span that is not the index's
        // (the defaults of a first start) must not make the two disagree.
        const auto& table = MGlobals::TimeRangeTable;
        if (!table.IsDimensioned()) MGlobals::BuildTimeRangeTable();
        if (range >= table.LBound() && range <= table.UBound() && table(range).Range != mul) {
            MDebug::Log(QStringLiteral("CKVHub.SetTACRange: range %1 of the TDC card is %2 ns, not %3 ns")
                            .arg(range).arg(table(range).Range).arg(mul), MDebug::Warning);
            mul = table(range).Range;
        }
        m_tacRangeNs = mul;
        Save(TAC, QStringLiteral("TACRange"), mul);
        Save(TAC, QStringLiteral("Range"), range);
        return;
    }
    const qint32 mulCode = static_cast<qint32>(mul);
    const qint32 factor = mulCode == mul ? TACMulFactor(mulCode) : 0;
    if (factor == 0 || range < 1 || range > 255) {
        // Refused before anything is sent: a half-made change would leave the TAC at 50 ns.
        MDebug::Log(QStringLiteral("CKVHub.SetTACRange: TAC range Mul out-of-range in SetTACRange: %1").arg(mul), MDebug::Critical);
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("The TAC range (range code %1, multiplier code %2) is not one the TAC has; the range was not changed.")
                .arg(range)
                .arg(mul),
            Ui::Exclamation, QStringLiteral("Kestrova Hub"));
        return;
    }
    struct Step {
        quint8 Opcode;
        qint32 Value;
        QString Label;
        QString Kind;
        const char* Echo;
    };
    const Step steps[] = {
        {HubCommandSet::TACRANGE, 1, QStringLiteral("50ns"), QStringLiteral("Range"), "/"},
        {HubCommandSet::TACMUL, 1, QStringLiteral("50ns"), QStringLiteral("Mul"), "0"},
        {HubCommandSet::TACRANGE, range, QString::number(range), QStringLiteral("Range"), "/"},
        {HubCommandSet::TACMUL, mulCode, QString::number(mulCode), QStringLiteral("Mul"), "0"},
    };
    {
        // A clear must not come between the four commands, nor while a box of theirs is up.
        const ClearTimerHold hold(*this);
        for (int i = 0; i < 4; ++i) {
            const Step& s = steps[i];
            // The TAC settles at its shortest range before it takes the new one.
            if (i == 2) QThread::msleep(500);
            sRet = Send(s.Opcode, HubCommandSet::Bytes({s.Value}), 1, HubCommandSet::TimeoutTAC);
            if (fDebugNoHub || sRet == QLatin1String(s.Echo)) continue;
            if (sRet == Collision) {
                // The first line has two spaces before its dash, as the log has always shown it.
                MDebug::Log(QStringLiteral("CKVHub.Sub.SetTACRange: PORT COLLISION%1- %2 - %3")
                                .arg(i == 0 ? QStringLiteral("  ") : QStringLiteral(" "), s.Label, s.Kind),
                            MDebug::Warning);
                if (MessageBoxesOn())
                    Ui::Prompt::Current().MsgBox(CollisionShortText(), Ui::Exclamation, QStringLiteral("Communications Collision"));
                return;
            }
            MDebug::Log(QStringLiteral("CKVHub.Sub.SetTACRange: COMMS MISMATCH - %1 - %2 - %3").arg(s.Label, s.Kind, Codes(sRet)),
                        MDebug::Critical);
            // The first step's mismatch is always shown: the hub may not have the TAC at all.
            if (i == 0 || MessageBoxesOn())
                Ui::Prompt::Current().MsgBox(QStringLiteral("Communications mismatch."), Ui::Exclamation, QStringLiteral("Kestrova Hub"));
            if (NotTaken(QStringLiteral("SetTACRange"), QStringLiteral("TAC range not set"))) return;
        }
    }
    if (m_biasedAmpOn) SetBiasedAmpOn(true);
    m_tacRangeNs = static_cast<double>(range) * 50.0 * factor;
    m_tacRangeCode = range;
    m_tacMulCode = mulCode;
    Save(TAC, QStringLiteral("TACRange"), m_tacRangeNs);
    Save(TAC, QStringLiteral("Range"), range);
    Save(TAC, QStringLiteral("Mul"), mulCode);
    const QString text = GetTACRangeStr();
    MsgPrint(QStringLiteral("TAC range set to ") + text, true);
    if (!fInitialising) ShowStatus();
    MDebug::Log(QStringLiteral("CKVHub.SetTACRange: TAC range set to ") + text);
    if (fHubWasReset) ResetHub();
}

void CKVHub::SetNsDelay(qint32 value) {
    if (value < 0 || value > kMaxNsDelay) {
        // The board has 0-95 ns; a code past it would read as the hub's reset flag.
        MDebug::Log(QStringLiteral("CKVHub.[Let].NsDelay: %1ns is outside 0-%2ns, not sent").arg(value).arg(kMaxNsDelay),
                    MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The coaxial delay must be between 0 and %1 ns.").arg(kMaxNsDelay),
                                     Ui::Exclamation, QStringLiteral("Kestrova Hub"));
        return;
    }
    const qint32 code = NsDelayCode(value);
    sRet = Send(HubCommandSet::NSDELAY, HubCommandSet::Bytes({code}), 1, HubCommandSet::TimeoutDefault);
    if (CheckEcho(QStringLiteral("[Let].NsDelay"), QString(QChar(code))) == Echo::Collision) return;
    if (NotTaken(QStringLiteral("[Let].NsDelay"), QStringLiteral("delays not set to %1ns").arg(value))) return;
    MsgPrint(QStringLiteral("Delays set to %1ns").arg(value), true);
    m_nsDelay = value;
    if (!fInitialising) ShowStatus();
    Save(Delay, QStringLiteral("Value"), value);
    MDebug::Log(QStringLiteral("CKVHub.[Let].NsDelay: delays set to %1ns").arg(value));
    if (fHubWasReset) ResetHub();
}

bool CKVHub::BiasedAmpPresent() const { return GetBool(BiasedAmp, QStringLiteral("Present"), false); }

void CKVHub::SetBiasedAmpOn(bool on) {
    if (!m_hubValid) {
        MDebug::Log(QStringLiteral("CKVHub.BiasedAmpOn: hub not valid"));
        return;
    }
    MDebug::Log(QStringLiteral("CKVHub.BiasedAmpOn: reading port P5 (%1, %2)").arg(kExpanderPort).arg(Binary(kExpanderPort)));
    quint8 port = PortRead(kExpanderPort);
    MDebug::Log(QStringLiteral("CKVHub.BiasedAmpOn: Read P5, bPort = %1, %2").arg(port).arg(Binary(port)));
    if (on) {
        MDebug::Log(QStringLiteral("CKVHub.BiasedAmpOn: switching on, setting bit 1"));
        port |= 0x02;
        MDebug::Log(QStringLiteral("CKVHub.BiasedAmpOn: set bit 1, bPort = %1, %2").arg(port).arg(Binary(port)));
    } else {
        MDebug::Log(QStringLiteral("CKVHub.BiasedAmpOn: switching off, resetting bit 1"));
        port &= static_cast<quint8>(~0x02);
        MDebug::Log(QStringLiteral("CKVHub.BiasedAmpOn: reset bit 1, bPort = %1, %2").arg(port).arg(Binary(port)));
    }
    MDebug::Log(QStringLiteral("CKVHub.BiasedAmpOn: writing port P5"));
    if (!PortWrite(kExpanderPort, port)) MDebug::Log(QStringLiteral("CKVHub.BiasedAmpOn: PortWrite P5 failed"), MDebug::Critical);
    MDebug::Log(QStringLiteral("CKVHub.BiasedAmpOn: Done"));
    m_biasedAmpOn = on;
}

void CKVHub::ShowStatus() {
    sStatusMsg = StatusMessage(GetTACRangeStr(), m_nsDelay, m_bvPowerOn);
    DisplayStatusMessage();
}
