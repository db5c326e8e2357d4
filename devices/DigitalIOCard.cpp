/*
 * Drives the PCI-7200 card through whichever driver library table it was given. Card7200 repeats
 * the older library's initial call, and CardDask registers the card once for a handle. Both end
 * the program with a box when the library is missing or the card is refused. Line writes and reads
 * go straight to the table's routine and are skipped when that routine is empty. MakeCard picks
 * the route, and ErrorText turns a library code into the text that is logged.
 */
#include "DigitalIOCard.h"
#include "FSplash.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <array>

namespace DigitalIO {

namespace {

using MDebug::Log;
using Vb::CStr;

// Indexed by the low byte of an error code; the 41 names cover codes 0-40, and any higher byte
// falls to the unknown-number text.
constexpr std::array<const char*, 41> kErrorNames = {
    "ERR_NoError",                "ERR_BoardNoInit",          "ERR_InvalidBoardNumber",   "ERR_InitializedBoardNumber",
    "ERR_BaseAddressError",       "ERR_BaseAddressConflict",  "ERR_DuplicateBoardSetting", "ERR_DuplicateIrqSetting",
    "ERR_PortError",              "ERR_ChannelError",         "ERR_InvalidADChannel",     "ERR_InvalidDAChannel",
    "ERR_InvalidDIChannel",       "ERR_InvalidDOChannel",     "ERR_InvalidDIOChannel",    "ERR_InvalidIRQChannel",
    "ERR_InvalidDMAChannel",      "ERR_InvalidChangeValue",   "ERR_InvalidTimerValue",    "ERR_InvalidTimerMode",
    "ERR_InvalidCounterValue",    "ERR_InvalidCounterMode",   "ERR_InvalidADMode",        "ERR_InvalidMode",
    "ERR_NotOutputPort",          "ERR_NotInputPort",         "ERR_AD_DMANotSet",         "ERR_AD_INTNotSet",
    "ERR_AD_AcquireTimeOut",      "ERR_AD_InvalidGain",       "ERR_INTNotSet",            "ERR_TotalErrorCount",
    "ERR_PCIBiosNotExist",        "ERR_PCIIrqNotExist",       "ERR_PCICardNotExist",      "ERR_NotDWordAlign",
    "ERR_DMATransferNotAllowed",  "ERR_NotHalfReady",         "ERR_InvalidDIOMode",       "ERR_InvalidDIOCnt",
    "ERR_SmallerDMAMemAllocated",
};

// A box before the program ends: the splash makes way for it.
void StartupBox(const QString& text) {
    FSplash::HideForMessage();
    Ui::Prompt::Current().MsgBox(text, Ui::OKOnly | Ui::Critical, VersionInfo::Title());
}

} // namespace

// Both tables come back with every routine empty, so Loaded() is false for each.
Library7200 SystemLibrary7200() { return {}; }
LibraryDask SystemLibraryDask() { return {}; }

QString ErrorText(qint32 code) {
    // Only the low byte counts: a code of -1 gives byte 255 and "PCI-7200 Card Error: [255]
    // Unknown Error Number [255]", while 3 gives "[3] ERR_InitializedBoardNumber".
    const qint32 byte = code & 0xFF;
    const QString name = byte < static_cast<qint32>(kErrorNames.size())
                             ? QString::fromLatin1(kErrorNames[static_cast<size_t>(byte)])
                             : QStringLiteral("Unknown Error Number [") + CStr(byte) + QStringLiteral("]");
    return QStringLiteral("PCI-7200 Card Error: [") + CStr(byte) + QStringLiteral("] ") + name;
}

// ---------------------------------------------------------------- the older card library

qint32 Card7200::pInitCard() {
    // An empty initial routine means the library is missing, and -1 tells InitCard to stop
    // retrying.
    if (!m_lib.Loaded()) return -1;
    const qint16 result = m_lib.W_7200_Initial(0);
    if (result == 0) {
        Log(QStringLiteral("M7200Control.pInitCard: PCI-7200 card init'd OK"), MDebug::Information);
        // Set only here and never cleared, so Open skips InitCard once an attempt has succeeded.
        m_initialised = true;
        return 1;
    }
    Log(QStringLiteral("M7200Control.pInitCard: ") + ErrorText(result), MDebug::Critical);
    return 0;
}

bool Card7200::InitCard() {
    qint32 last = 0;
    // Stops early on success or on a missing library; otherwise each of the five attempts is a
    // fresh initial call, so five refusals leave m_initialised false and last at 0.
    for (qint32 i = 1; i <= kAttempts; ++i) {
        last = pInitCard();
        if (m_initialised || last == -1) break;
    }
    if (last == -1) {
        StartupBox(QStringLiteral("A required DLL file, 7200.DLL, was not found.\n\n") + VersionInfo::Title() +
                   QStringLiteral(" will terminate"));
        Log(QStringLiteral("M7200Control.InitCard: 7200.DLL missing, ending"), MDebug::Critical);
        MGlobals::FatalEnd();
    }
    if (!m_initialised) {
        FSplash::Unload();
        Ui::Prompt::Current().MsgBox(QStringLiteral("Failed to initialise the PCI-7200 card after ") + CStr(kAttempts) +
                                         QStringLiteral(" attempts.\n\nPlease check that the card is installed properly."),
                                     Ui::OKOnly | Ui::Critical, VersionInfo::Title());
        Log(QStringLiteral("M7200Control.InitCard: failed to initialise the PCI-7200 card after ") + CStr(kAttempts) +
                QStringLiteral(" attempts."),
            MDebug::Critical);
        MGlobals::FatalEnd();
    }
    return true;
}

void Card7200::TermCard() {
    // With the library missing there is nothing to close, and nothing is logged.
    if (!m_lib.W_7200_Exit) return;
    const qint16 result = m_lib.W_7200_Exit(0);
    if (result == 0) Log(QStringLiteral("M7200Control.TermCard: PCI-7200 card term'd OK"), MDebug::Information);
    else Log(QStringLiteral("M7200Control.TermCard: ") + ErrorText(result), MDebug::Warning);
}

void Card7200::WriteLine(quint8 line, quint8 value) {
    // The return value is not looked at; with the routine empty the write is dropped.
    if (m_lib.W_7200_DO_Channel) m_lib.W_7200_DO_Channel(line, value);
}

quint8 Card7200::ReadLine(quint8 line) {
    // Starts at 0, so a missing read routine reads as 0.
    qint16 value = 0;
    if (m_lib.W_7200_DI_Channel) m_lib.W_7200_DI_Channel(line, value);
    return static_cast<quint8>(value);
}

// ---------------------------------------------------------------- the DASK library

void CardDask::InitCard() {
    if (!m_lib.Loaded()) {
        StartupBox(QStringLiteral("A required DLL file, Pci-Dask.dll, was not found.\n\n") + VersionInfo::Title() +
                   QStringLiteral(" will terminate"));
        Log(QStringLiteral("M7200_DASK.InitCard: Pci-Dask.dll missing, ending"), MDebug::Critical);
        MGlobals::FatalEnd();
    }
    // Card type 5, card number 0; the result is kept as the handle only when it lies in 0-31, and
    // any other value is logged as the error code.
    const qint16 handle = m_lib.Register_Card(kCardType, 0);
    if (handle >= 0 && handle <= 31) {
        m_handle = handle;
        return;
    }
    Log(QStringLiteral("M7200_DASK.InitCard: Register_Card failed with error code ") + CStr(handle), MDebug::Critical);
    FSplash::HideForMessage();
    MGlobals::FatalError(VersionInfo::Title() +
                         QStringLiteral(" cannot initialise the PCI-7200 card (for the 8100KB controller).\n\n"
                                        "Please check that the card drivers are installed correctly."));
}

void CardDask::ReleaseCard() {
    // Released only when a handle was registered; m_handle stays -1 until InitCard succeeds.
    if (m_lib.Release_Card && m_handle >= 0) m_lib.Release_Card(static_cast<quint16>(m_handle));
}

void CardDask::WriteLine(quint8 line, quint8 value) {
    if (m_lib.DO_WriteLine) m_lib.DO_WriteLine(static_cast<quint16>(m_handle), 0, line, value);
}

quint8 CardDask::ReadLine(quint8 line) {
    quint16 value = 0;
    if (m_lib.DI_ReadLine) m_lib.DI_ReadLine(static_cast<quint16>(m_handle), 0, line, value);
    return static_cast<quint8>(value);
}

// A true useDask takes the DASK table and drops the other one; either way the card stays unopened
// until Open is called.
std::unique_ptr<CardLines> MakeCard(bool useDask, Library7200 lib7200, LibraryDask libDask) {
    if (useDask) return std::make_unique<CardDask>(std::move(libDask));
    return std::make_unique<Card7200>(std::move(lib7200));
}

} // namespace DigitalIO
