// CDAQCard: creation and end, card type, presets, sizes and times.
#include "CDAQCard.h"
#include "ErrorBoundary.h"
#include "AbsentCardDriver.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "ICardDriver.h"
#include "ICardEvents.h"
#include "ICardHost.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "Prompt.h"
#include "SimCardDriver.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QTimer>

namespace {


// Reads a whole-number setting under the program's title. The stored value is turned into a number
// with Val and then into a 32-bit integer with CLng, so a value saved as text still reads as a
// number. A missing key gives the default.
qint32 ReadNumber(const QString& section, const QString& key, qint32 defaultValue) {
    return Vb::CLng(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), section, key, defaultValue)));
}

// Writes under the same title that ReadNumber reads from, so a value saved here comes back at the
// next start.
void SaveCardSetting(const QString& section, const QString& key, const QVariant& value) {
    MGlobals::SaveSetting(VersionInfo::Title(), section, key, value);
}

using MDebug::Log;

} // namespace

CDAQCard::CDAQCard(ICardHost& host, QObject* parent) : QObject(parent), m_host(host) {
    // The card's start (what its connect finds, the presets it is given) is one write of the
    // settings file.
    MGlobals::OneSettingsWrite startRecords;
    Log(QStringLiteral("CDAQCard.Class_Initialize: ..."), MDebug::Information);
    // The default -1 is not a card code, so it marks a missing Type key. The code then falls back
    // to no card (2), and the user sees the warning box.
    m_cardType = ReadNumber(QStringLiteral("DAQCard"), QStringLiteral("Type"), -1);
    if (m_cardType == -1) {
        Log(QStringLiteral("CDAQCard.Class_Initialize: no DAQ card type information found, defaulting to ") + Vb::CStr(DAQCardType::NoCard),
            MDebug::Warning);
        m_cardType = DAQCardType::NoCard;
        Ui::Prompt::Current().MsgBox(VersionInfo::Title() + QStringLiteral(" could not find any DAQ card type information."), Ui::Exclamation, VersionInfo::Title());
    }

    // A driver kind asks the registry for its driver. A null result is only logged and falls
    // through to the absent driver below. That driver's Initialise returns false, so such a start
    // ends in the fatal branch.
    if (IsDriverType(m_cardType)) {
        m_driver = CardDriverRegistry::Create(m_cardType, m_host);
        if (!m_driver) {
            Log(QStringLiteral("CDAQCard.Class_Initialize: no driver for card type ") + Vb::CStr(m_cardType) +
                    QStringLiteral(" in this build"), MDebug::Warning);
        }
    } else if (m_cardType != DAQCardType::NoCard) {
        // Any other code is fatal. The return leaves before a driver or either timer is made.
        InvalidCardType(QStringLiteral("CDAQCard.Class_Initialize: invalid card type: "));
        return;
    }
    // No card, or a driver kind the registry could not build, gets the absent driver. From here on
    // m_driver is set, so the dispatching methods call it without a null test.
    if (!m_driver) m_driver = std::make_unique<AbsentCardDriver<>>();
    // Each role pointer is set only when the driver implements that interface. The role accessors
    // also test m_cardType, so a role is reached only on its own card.
    m_pca3 = dynamic_cast<IPCA3Driver*>(m_driver.get());
    m_mca3 = dynamic_cast<IMCA3Driver*>(m_driver.get());
    m_tdc = dynamic_cast<ITDCDriver*>(m_driver.get());
    m_sim = dynamic_cast<SimCardDriver*>(m_driver.get());

    // The no-card code counts as initialised without opening anything. A driver kind counts only
    // when its driver opens.
    m_initialised = IsDriverType(m_cardType) ? m_driver->Initialise() : true;
    if (m_initialised) {
        // The poll timer exists only for a card that opened. The destructor tests it before
        // stopping a run.
        m_daqTimer = new QTimer(this);
        m_daqTimer->setObjectName(QStringLiteral("tmrDAQ"));
        m_daqTimer->setTimerType(Qt::PreciseTimer);
        // The card's ticks are entries from the window system: an event handler that fails
        // is reported there and the next tick comes as usual.
        connect(m_daqTimer, &QTimer::timeout, this,
                [this] { ErrorBoundary::Run(QStringLiteral("CDAQCard.TimerEvent"), [this] { DAQTimer_ThatTime(); }); });
        // The presets are applied only after the driver opened, because each setter forwards to
        // the driver. startRecords.End() then ends the single settings write begun at the top.
        ApplyStoredPresets();
        startRecords.End();
        Log(QStringLiteral("CDAQCard.Class_Initialize: OK"), MDebug::Information);
    } else {
        Log(QStringLiteral("CDAQCard.Class_Initialize: Failed"), MDebug::Information);
        MGlobals::FatalError(QString());
    }
    m_bgRateTimer = new QTimer(this);
    connect(m_bgRateTimer, &QTimer::timeout, this,
            [this] { ErrorBoundary::Run(QStringLiteral("CDAQCard.BGRateTimer"), [this] { BGRateTimer_ThatTime(); }); });
}

CDAQCard::~CDAQCard() {
    try {
        Log(QStringLiteral("CDAQCard.Class_Terminate: ..."), MDebug::Information);
        // A timer with a non-zero interval means a polled run. It is stopped with events, so its
        // counts reach the current item before the driver is released.
        if (m_daqTimer && m_daqInterval != 0) {
            Log(QStringLiteral("CDAQCard.Class_Terminate: card running, calling StopAcquire"), MDebug::Information);
            StopAcquire(true);
        }
        Log(QStringLiteral("CDAQCard.Class_Terminate: updating settings"), MDebug::Information);
        // Saving the type on every end keeps a code changed through setCardType for the next
        // start.
        SaveCardSetting(QStringLiteral("DAQCard"), QStringLiteral("Type"), m_cardType);
        Log(QStringLiteral("CDAQCard.Class_Terminate: freeing card resources"), MDebug::Information);
        // Only driver kinds release anything. The absent driver of no card is freed with the
        // object.
        if (IsDriverType(m_cardType)) {
            m_driver->Release();
        } else if (m_cardType != DAQCardType::NoCard) {
            InvalidCardType(QStringLiteral("CDAQCard.Class_Terminate: invalid card type: "));
            return;
        }
        Log(QStringLiteral("CDAQCard.Class_Terminate: OK"), MDebug::Information);
    } catch (const AppError& e) {
        Log(QStringLiteral("CDAQCard.Class_Terminate: ") + e.Description, MDebug::Warning);
    }
}

// Callers return a neutral value (0, false or empty) after calling this.
void CDAQCard::InvalidCardType(const QString& text) const {
    Log(text + Vb::CStr(m_cardType), MDebug::Critical);
    MGlobals::FatalError(QString());
}

// Each preset is read with 0 as default and passed through its setter. The driver gets it, and the
// setter's logging and saving rules apply, including writing the value back.
void CDAQCard::ApplyStoredPresets() {
    // The start-up step's writes, one write of the settings.
    const MGlobals::OneSettingsWrite oneWrite;
    setRTPreset(ReadNumber(QStringLiteral("DAQCard"), QStringLiteral("RTPreset"), 0));
    setPeakPreset(ReadNumber(QStringLiteral("DAQCard"), QStringLiteral("PeakPreset"), 0));
    setSweepsPreset(ReadNumber(QStringLiteral("DAQCard"), QStringLiteral("SweepsPreset"), 0));
}

// Only the run-time and peak presets come back; the sweeps preset is left as it is.
// ProgramSettingWrite covers the saves the two setters make.
void CDAQCard::ApplyTCSPCPresets() {
    const MGlobals::ProgramSettingWrite recovered;
    setRTPreset(ReadNumber(QStringLiteral("Settings\\TCSPC"), QStringLiteral("RTPreset"), 0));
    setPeakPreset(ReadNumber(QStringLiteral("Settings\\TCSPC"), QStringLiteral("PeakPreset"), 0));
}

// Both tests are needed: m_tdc follows the driver's interfaces, while m_cardType follows the
// configuration.
ITDCCardRole* CDAQCard::TDCCard() const { return m_cardType == DAQCardType::TDC ? m_tdc : nullptr; }

std::shared_ptr<CTreeItem> CDAQCard::CurrentItem() { return ItemOf(m_host.CurrentItemHandle()); }

// Handle 0 means no current item, so the keeper is not asked.
std::shared_ptr<CTreeItem> CDAQCard::ItemOf(qint32 handle) {
    return handle == 0 ? nullptr : m_host.TreeItemStore().ItemData(handle);
}

// ---- Card type and mode ---------------------------------------------------------------------

qint32 CDAQCard::cardType() const { return MGlobals::GetDAQCardType(); }

// Changes the dispatch code and the stored setting, but not the driver. The driver made in the
// constructor stays until the object is made again.
void CDAQCard::setCardType(qint32 uCard) {
    m_cardType = uCard;
    SaveCardSetting(QStringLiteral("DAQCard"), QStringLiteral("Type"), uCard);
}

void CDAQCard::setDAQCardMode(qint32 emode) {
    // The optional starts empty, so the first call always logs. Repeats of the same mode stay
    // silent; for example, a map setting mode 3 at every point logs it once. Only the MCA-3
    // receives the mode; other cards just log their type.
    const bool logged = m_loggedMode != emode;
    m_loggedMode = emode;
    if (logged) Log(QStringLiteral("CDAQCard.DAQCardMode (Let) emode= ") + Vb::CStr(emode), MDebug::Information);
    if (m_cardType == DAQCardType::MCA3 && m_mca3)
        m_mca3->SetCardMode(emode);
    else if (logged)
        Log(QStringLiteral("CDAQCard.DAQCardMode (Let): card type: ") + Vb::CStr(m_cardType), MDebug::Information);
    if (logged) Log(QStringLiteral("CDAQCard.DAQCardMode (Let): OK"), MDebug::Information);
}

// Only an MCA-3 or simulated card that opened can support MCS, and then only when the MCA-3 role
// reports type code 32. A simulated driver without that role reads 0 and so answers false.
bool CDAQCard::MCSSupported() const {
    if (m_cardType == DAQCardType::MCA3 || m_cardType == DAQCardType::Simulated) {
        if (!m_initialised) {
            Log(QStringLiteral("CDAQCard.MCSSupported: fInit = False, DAQCard object not yet valid"), MDebug::Warning);
            return false;
        }
        // The simulated card reads the MCA-3 module's model code, which is 0 without that card.
        const qint32 typeCode = m_mca3 ? m_mca3->TypeCode() : 0;
        if (typeCode == 32) {
            Log(QStringLiteral("CDAQCard.MCSSupported: DAQ1 is an MCA3-FADC, MCS mode is supported"), MDebug::Information);
            return true;
        }
        Log(QStringLiteral("CDAQCard.MCSSupported: DAQ1 is an MCA3 card, but not a -FADC, so MCS is not supported"), MDebug::Information);
        return false;
    }
    Log(QStringLiteral("CDAQCard.MCSSupported: current DAQ1 card is not MCA3-based, MCS not supported."), MDebug::Information);
    return false;
}

// Overwrites the running flag without touching the driver or the timers. The message box is
// skipped when KVHub\MRV\DebugNoMsgBox is set.
void CDAQCard::setIsRunning(bool fNewValue) {
    const QString text = QStringLiteral("CDAQCard.IsRunning: this is a debug function and should not be called.");
    Log(text, MDebug::Warning);
    if (!MGlobals::GetSettingBool(QStringLiteral("KVHub\\MRV"), QStringLiteral("DebugNoMsgBox"), false))
        Ui::Prompt::Current().MsgBox(text, Ui::Information, QStringLiteral("DEBUG"));
    m_isRunning = fNewValue;
}

void CDAQCard::DEBUGTriggerPeakPreset() {
    auto* trump = m_cardType == DAQCardType::Trump ? dynamic_cast<ITrumpDriver*>(m_driver.get()) : nullptr;
    if (!trump) return;
    trump->DEBUGTriggerPeakPreset();
    m_isRunning = false;
}

// ---- Presets --------------------------------------------------------------------------------

void CDAQCard::setRTPreset(qint32 lRT) {
    // No card is ignored silently, and an unknown code is fatal. The two write scopes last for the
    // whole setter, so the driver's write and both saves below fall under them.
    if (m_cardType == DAQCardType::NoCard) return;
    if (!IsDriverType(m_cardType)) {
        InvalidCardType(QStringLiteral("DAQCard.RTPreset [Let]: Invalid card type: "));
        return;
    }
    // A preset a run sets for its points is the card's own record; one the user types is theirs.
    const MGlobals::StateSettingWrite state;
    // The driver's record and the card's, in one write of the settings.
    const MGlobals::OneSettingsWrite oneWrite;
    m_driver->SetRunTimePreset(lRT);
    // Logged only on a change, so a preset of 10 set at every point of a map is logged once.
    if (m_loggedRTPreset != lRT) Log(QStringLiteral("CDAQCard.RTPreset: preset set to ") + Vb::CStr(lRT), MDebug::Information);
    m_loggedRTPreset = lRT;
    SaveCardSetting(QStringLiteral("DAQCard"), QStringLiteral("RTPreset"), lRT);
    // The TCSPC copy is saved only while the host's mode keeps presets for its lifetime. That copy
    // is where ApplyTCSPCPresets reads them back from.
    if (m_host.ModeFacts().PresetsKeptForLifetime) SaveCardSetting(QStringLiteral("Settings\\TCSPC"), QStringLiteral("RTPreset"), lRT);
}

qint32 CDAQCard::rtpreset() {
    if (m_cardType == DAQCardType::NoCard) return 0;
    if (IsDriverType(m_cardType)) return m_driver->RunTimePreset();
    InvalidCardType(QStringLiteral("DAQCard.RTPreset [Get]: Invalid card type: "));
    return 0;
}

void CDAQCard::setPeakPreset(qint32 lPeakPreset) {
    if (m_cardType == DAQCardType::NoCard) return;
    if (!IsDriverType(m_cardType)) {
        InvalidCardType(QStringLiteral("DAQCard.PeakPreset [Let]: Invalid card type: "));
        return;
    }
    // A preset a run sets for its points is the card's own record; one the user types is theirs.
    const MGlobals::StateSettingWrite state;
    // The same order as the run-time preset (driver, then saves), but without the single-write
    // scope.
    m_driver->SetPeakPreset(lPeakPreset);
    SaveCardSetting(QStringLiteral("DAQCard"), QStringLiteral("PeakPreset"), lPeakPreset);
    if (m_host.ModeFacts().PresetsKeptForLifetime) SaveCardSetting(QStringLiteral("Settings\\TCSPC"), QStringLiteral("PeakPreset"), lPeakPreset);
    if (m_loggedPeakPreset != lPeakPreset)
        Log(QStringLiteral("CDAQCard.PeakPreset: preset set to ") + Vb::CStr(lPeakPreset), MDebug::Information);
    m_loggedPeakPreset = lPeakPreset;
}

qint32 CDAQCard::PeakPreset() {
    if (m_cardType == DAQCardType::NoCard) return 0;
    if (IsDriverType(m_cardType)) return m_driver->PeakPreset();
    InvalidCardType(QStringLiteral("DAQCard.PeakPreset [Get]: Invalid card type: "));
    return 0;
}

void CDAQCard::setSweepsPreset(qint32 lSweeps) {
    const MGlobals::StateSettingWrite state;   // as the run-time preset's
    // PCA3 and Trump keep no sweeps count in their driver, so for them the value lives only in
    // m_sweepsPreset and the setting. Unlike the other presets, every call logs.
    switch (m_cardType) {
    case DAQCardType::NoCard:
        return;
    case DAQCardType::PCA3:
    case DAQCardType::Trump:
        break;
    case DAQCardType::MCA3:
    case DAQCardType::TDC:
    case DAQCardType::Simulated:
        m_driver->SetSweepsPreset(lSweeps);
        break;
    default:
        InvalidCardType(QStringLiteral("DAQCard.SweepsPreset [Let]: Invalid card type: "));
        return;
    }
    Log(QStringLiteral("CDAQCard.SweepsPreset: preset set to ") + Vb::CStr(lSweeps), MDebug::Information);
    m_sweepsPreset = lSweeps;
    SaveCardSetting(QStringLiteral("DAQCard"), QStringLiteral("SweepsPreset"), lSweeps);
    if (m_host.ModeFacts().PresetsKeptForLifetime) SaveCardSetting(QStringLiteral("Settings\\TCSPC"), QStringLiteral("SweepsPreset"), lSweeps);
}

qint32 CDAQCard::SweepsPreset() {
    // The same split as the setter: PCA3 and Trump read the field, and the counting cards read
    // their driver.
    switch (m_cardType) {
    case DAQCardType::PCA3:
    case DAQCardType::Trump:
        return m_sweepsPreset;
    case DAQCardType::NoCard:
        return 0;
    case DAQCardType::MCA3:
    case DAQCardType::TDC:
    case DAQCardType::Simulated:
        return m_driver->SweepsPreset();
    default:
        InvalidCardType(QStringLiteral("DAQCard.SweepsPreset [Get]: Invalid card type: "));
        return 0;
    }
}

// ---- Sizes ----------------------------------------------------------------------------------

qint16 CDAQCard::DataSize() {
    // No card answers 2. A zero from any driver, such as the absent one, becomes 1024 with a
    // warning, so only the invalid-code branch returns 0.
    qint16 size = 0;
    if (IsDriverType(m_cardType)) {
        size = m_driver->DataSize();
    } else if (m_cardType == DAQCardType::NoCard) {
        size = 2;
    } else {
        InvalidCardType(QStringLiteral("DAQCard.DataSize [Get]: Invalid card type: "));
        return 0;
    }
    if (size == 0) {
        Log(QStringLiteral("CDAQCard.[Get]DataSize: failed to get DataSize for card type: ") + Vb::CStr(m_cardType) +
                QStringLiteral(", defaulted to 1024 chans"), MDebug::Warning);
        size = 1024;
    }
    return size;
}

qint16 CDAQCard::ADCSize() {
    if (IsDriverType(m_cardType)) return m_driver->ADCSize();
    // No card answers 8192. Unlike DataSize, a driver's 0 is passed on unchanged.
    if (m_cardType == DAQCardType::NoCard) return 8192;
    InvalidCardType(QStringLiteral("DAQCard.[Get]ADCSize: invalid card type: "));
    return 0;
}

void CDAQCard::setADCSize(qint16 iNewADCSize) {
    switch (m_cardType) {
    case DAQCardType::PCA3:
        // The size is saved before the driver is set, under the PCA3's own section that
        // ADCSizeFromRegistry reads.
        SaveCardSetting(QStringLiteral("DAQCard\\PCA3"), QStringLiteral("ADC"), iNewADCSize);
        m_driver->SetADCSize(iNewADCSize);
        break;
    case DAQCardType::Trump: {
        // Re-opening the card forgets its presets: read them first and write them back after.
        const qint32 rt = rtpreset();
        const qint32 peak = PeakPreset();
        // A size of -1 is replaced by the card's maximum channel count, so that count is saved and
        // set rather than -1.
        if (iNewADCSize == -1) {
            Log(QStringLiteral("CDAQCard.ADCSize: ADC SIZE PASSED AS -1"), MDebug::Critical);
            iNewADCSize = MaxChans();
        }
        SaveCardSetting(QStringLiteral("DAQCard\\TrumpPCI"), QStringLiteral("ADC"), iNewADCSize);
        m_driver->SetADCSize(iNewADCSize);
        // The card is opened again at the new size. The presets read above then go back through
        // the setters, which also save them.
        m_driver->Initialise();
        setRTPreset(rt);
        setPeakPreset(peak);
        break;
    }
    case DAQCardType::MCA3:
    case DAQCardType::TDC:
    case DAQCardType::Simulated:
        m_driver->SetADCSize(iNewADCSize);
        break;
    case DAQCardType::NoCard:
        break;
    default:
        InvalidCardType(QStringLiteral("DAQCard.[Get]ADCSize: invalid card type: "));
    }
}

qint16 CDAQCard::ADCSizeFromRegistry() {
    // Every read defaults to 1024 and ends as a 16-bit integer through Val and CInt.
    auto read = [](const QString& section, const QString& key) {
        return Vb::CInt(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), section, key, 1024)));
    };
    switch (m_cardType) {
    case DAQCardType::PCA3:
        return read(QStringLiteral("DAQCard\\PCA3"), QStringLiteral("ADC"));
    case DAQCardType::Trump:
        return read(QStringLiteral("DAQCard\\TrumpPCI"), QStringLiteral("ADC"));
    case DAQCardType::MCA3:
        // The host's mode picks the MCA-3 section: the MCA3MCS or FastMCS range when the mode asks
        // for it. The Card case leaves the switch for the card's own DAQCard\MCA3 Range.
        switch (m_host.ModeFacts().RangeSetting) {
        case CardModeFacts::Mca3Range::Mca3Mcs: return read(QStringLiteral("Settings\\MCA3MCS"), QStringLiteral("Range"));
        case CardModeFacts::Mca3Range::FastMcs: return read(QStringLiteral("Settings\\FastMCS"), QStringLiteral("Range"));
        case CardModeFacts::Mca3Range::Card: break;
        }
        return read(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("Range"));
    case DAQCardType::NoCard:
    case DAQCardType::TDC:
    case DAQCardType::Simulated:
        // These cards keep no stored size and answer 1024.
        return 1024;
    default:
        InvalidCardType(QStringLiteral("DAQCard.[Get]ADCSizeFromRegistry: invalid card type: "));
        return 0;
    }
}

qint16 CDAQCard::MaxChans() {
    if (IsDriverType(m_cardType)) return m_driver->MaxChans();
    if (m_cardType == DAQCardType::NoCard) return 0;
    InvalidCardType(QStringLiteral("DAQCard.[Get]MaxChans: invalid card type: "));
    return 0;
}

// ---- Times ----------------------------------------------------------------------------------

// The written time is where the next run's time goes on from (the item's earlier time), on
// every card: the drivers keep it as their time offset.
void CDAQCard::setRuntime(float seconds) {
    // The driver gets the time first. The ProgramSettingWrite is made only after the invalid-code
    // return, so it covers just the save. For example, 12.5 is saved as RT 12.5.
    if (m_cardType == DAQCardType::NoCard) return;
    if (IsDriverType(m_cardType)) {
        m_driver->SetRunTime(seconds);
    } else {
        InvalidCardType(QStringLiteral("DAQCard.RunTime [Let]: Invalid card type: "));
        return;
    }
    // The card's own record of where its next run goes on from, not a change the user made.
    const MGlobals::ProgramSettingWrite record;
    SaveCardSetting(QStringLiteral("DAQCard"), QStringLiteral("RT"), seconds);
}

float CDAQCard::runtime() {
    if (m_cardType == DAQCardType::NoCard) return 0.0f;
    if (IsDriverType(m_cardType)) return m_driver->RunTime();
    InvalidCardType(QStringLiteral("DAQCard.RunTime [Get]: Invalid card type: "));
    return 0.0f;
}

// PCA3, Trump and the simulated card format their own text. For the MCA-3 and TDC it is built here
// with one decimal: 12.34 s gives "12.3s elapsed  ", with two trailing spaces.
QString CDAQCard::RunTimeStr() {
    switch (m_cardType) {
    case DAQCardType::PCA3:
    case DAQCardType::Trump:
    case DAQCardType::Simulated:
        return m_driver->RunTimeStr();
    case DAQCardType::MCA3:
    case DAQCardType::TDC:
        return Vb::Format(m_driver->RunTime(), QStringLiteral("0.0")) + QStringLiteral("s elapsed  ");
    case DAQCardType::NoCard:
        return QString();
    default:
        InvalidCardType(QStringLiteral("DAQCard.RunTimeStr [Get]: Invalid card type: "));
        return QString();
    }
}

// The same order as the run time: driver first, then the save as LT, marked as the program's
// record.
void CDAQCard::setLiveTime(float seconds) {
    if (m_cardType == DAQCardType::NoCard) return;
    if (IsDriverType(m_cardType)) {
        m_driver->SetLiveTime(seconds);
    } else {
        InvalidCardType(QStringLiteral("DAQCard.LiveTime [Let]: Invalid card type: "));
        return;
    }
    // The card's own record of where its next run goes on from, not a change the user made.
    const MGlobals::ProgramSettingWrite record;
    SaveCardSetting(QStringLiteral("DAQCard"), QStringLiteral("LT"), seconds);
}

float CDAQCard::LiveTime() {
    if (m_cardType == DAQCardType::NoCard) return 0.0f;
    if (IsDriverType(m_cardType)) return m_driver->LiveTime();
    InvalidCardType(QStringLiteral("DAQCard.LiveTime [Get]: Invalid card type: "));
    return 0.0f;
}

// ---- Trump discriminators --------------------------------------------------------------------

void CDAQCard::SetTrumpLLD(qint32 channel) {
    // The cast is tried only on the Trump code. Any other card, or a Trump driver without the
    // interface, ignores the call.
    if (auto* trump = m_cardType == DAQCardType::Trump ? dynamic_cast<ITrumpDriver*>(m_driver.get()) : nullptr) trump->SetLLD(channel);
}

void CDAQCard::SetTrumpULD(qint32 channel) {
    if (auto* trump = m_cardType == DAQCardType::Trump ? dynamic_cast<ITrumpDriver*>(m_driver.get()) : nullptr) trump->SetULD(channel);
}

// False on every card but a Trump whose driver has the interface.
bool CDAQCard::IsTrumpPCI() const {
    const auto* trump = m_cardType == DAQCardType::Trump ? dynamic_cast<const ITrumpDriver*>(m_driver.get()) : nullptr;
    return trump && trump->IsTrumpPCI();
}

qint32 CDAQCard::TrumpLLD() {
    auto* trump = m_cardType == DAQCardType::Trump ? dynamic_cast<ITrumpDriver*>(m_driver.get()) : nullptr;
    return trump ? trump->LLD() : 0;
}

qint32 CDAQCard::TrumpULD() {
    auto* trump = m_cardType == DAQCardType::Trump ? dynamic_cast<ITrumpDriver*>(m_driver.get()) : nullptr;
    return trump ? trump->ULD() : 0;
}

// Opens the PCA3 again through its role. A failed open ends the program, as a failed start does;
// other cards return at once.
void CDAQCard::PCA3Init() {
    if (m_cardType != DAQCardType::PCA3 || !m_pca3) return;
    if (!m_pca3->Initialise()) MGlobals::FatalError(QString());
}

void CDAQCard::PCA3SAFEInit(bool eraseFirst) {
    // Only the PCA3 role splits the card into SAFE halves; other cards ignore the request.
    if (m_cardType == DAQCardType::PCA3 && m_pca3) m_pca3->SAFE_Init(eraseFirst);
}

// ---- Data -----------------------------------------------------------------------------------

VbArray<float> CDAQCard::Data() {
    // Unlike the other getters, no card and unknown codes both give an empty array without taking
    // the fatal path.
    if (IsDriverType(m_cardType)) return m_driver->Data();
    return {};
}

void CDAQCard::ResetMaxFlag() {
    // No card is silent, and an unknown code is fatal, as in the preset getters.
    if (IsDriverType(m_cardType))
        m_driver->ResetMaxFlag();
    else if (m_cardType != DAQCardType::NoCard)
        InvalidCardType(QStringLiteral("DAQCard.ResetMaxFlag: Invalid card type: "));
}
