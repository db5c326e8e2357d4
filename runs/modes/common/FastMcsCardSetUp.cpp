/*
 * Prepares a fast multiscaler card for measurements from the stored Settings\FastMCS values.
 * GetFastMCSSettingsFromReg reads them into the public lFMCS_* fields and McsState, correcting a
 * dwell index that does not fit its unit. InitFastMCSCard then rebuilds the records through
 * FillRecords from those values and, for a real P7887 or P7888, hands them to its library;
 * ReadSimulated should come first, since it decides whether any library is called. CopyInto seeds
 * a new item from the values. ApplyToCard writes an item's dwell, range and sweeps into the same
 * records and pushes them to the P7887 or P7888.
 */
#include "FastMcsCardSetUp.h"
#include "CTreeItem.h"
#include "MDebug.h"
#include "McsRun.h"
#include "McsState.h"
#include "MGlobalsSettings.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "Vb.h"

using MDebug::Log;

namespace {
// The one settings section every read and write here uses.
const QString kFastCardSection = QStringLiteral("Settings\\FastMCS");
} // namespace

FastMcsCardSetUp::FastMcsCardSetUp(ModeWindow& context) : m_c(context) {}

void FastMcsCardSetUp::ReadSimulated() { m_simulated = McsRun::BoolSetting(kFastCardSection, QStringLiteral("Debug"), false); }

void FastMcsCardSetUp::GetFastMCSSettingsFromReg() {
    McsState& m = m_c.Mcs();
    const qint32 card = m.fastMCSmode;
    const QString p = QStringLiteral("AFMain.InitFastMCS: ");
    // An unknown card returns before anything is read, leaving the values and records as they
    // were.
    if (card < 1 || card > 3) {
        Log(p + QStringLiteral("getting previous settings, Mode unknown ") + QString::number(card), MDebug::Warning);
        return;
    }
    if (card == 2) Log(p + QStringLiteral("P7887 mode"));
    if (card == 3) Log(p + QStringLiteral("P7888 mode"));
    qint32 index = McsRun::LongSetting(kFastCardSection, QStringLiteral("DwellIndex"), 0);
    Log(p + QStringLiteral("registry dwell time: ") + QString::number(index));
    m.sMCSDwellUnits = McsRun::TextSetting(kFastCardSection, QStringLiteral("DwellUnits"), QStringLiteral("ns"));
    Log(p + QStringLiteral("registry dwell units: ") + m.sMCSDwellUnits);
    // The P7886 is never checked. On card 3, index 25 with "ns" (span up to 8) fails, so the index
    // becomes 0 and the unit "ns"; both are written back.
    if (card != 1 && !FastMcsAcquisition::DwellIndexFitsUnits(index, m.sMCSDwellUnits, card)) {
        index = 0;
        m.sMCSDwellUnits = card == 2 ? QStringLiteral("ps") : QStringLiteral("ns");
        const MGlobals::ProgramSettingWrite record;   // the program's own correction, in one write
        MGlobals::OneSettingsWrite corrected;
        McsRun::SaveSetting(kFastCardSection, QStringLiteral("DwellIndex"), 0);
        McsRun::SaveSetting(kFastCardSection, QStringLiteral("DwellUnits"), m.sMCSDwellUnits);
        corrected.End();
        // The correction is only logged here, not shown to the user.
        Log(p + QStringLiteral("mismatch between dwellindex and dwellunits, now reset to minimum"));
    }
    const qint32 range = McsRun::LongSetting(kFastCardSection, QStringLiteral("Range"), 1024);
    Log(p + QStringLiteral("registry channels: ") + QString::number(range));
    const qint32 sweeps = McsRun::LongSetting(kFastCardSection, QStringLiteral("Sweeps"), 500);
    Log(p + QStringLiteral("registry sweeps: ") + QString::number(sweeps));
    const qint32 peak = McsRun::LongSetting(kFastCardSection, QStringLiteral("PeakPreset"), 0);
    Log(p + QStringLiteral("registry peak preset: ") + QString::number(peak));
    // Sized and filled at the named offsets so the records hold the read values even before
    // InitFastMCSCard rebuilds them through FillRecords.
    m_records.Acquisition.Bytes().resize(MP788x::GenSetting::SizeFor(static_cast<MP788x::Card>(card)), '\0');
    m_records.Acquisition.SetInt32(MP788x::GenSetting::RangeOffset, range);
    m_records.Acquisition.SetInt32(MP788x::GenSetting::DwellOffset, index);
    m_records.Sweep.SetInt32(MP788x::PreSetting::SweepsOffset, sweeps);
    lFMCS_DwellIndex = index;
    sFMCS_DwellUnits = m.sMCSDwellUnits;
    // The range lives in McsState, where the X axis and CopyInto read it; the other values stay in
    // this object.
    m.lFMCS_Range = range;
    lFMCS_SweepsPreset = sweeps;
    lFMCS_PeakPreset = peak;
}

// The item holds dwell index and range as 16-bit fields. Its remaining sweeps start at the whole
// preset, as for a measurement not yet run.
void FastMcsCardSetUp::CopyInto(CTreeItem& item) const {
    item.FMCS_iDwellIndex = static_cast<qint16>(lFMCS_DwellIndex);
    item.FMCS_iRange = static_cast<qint16>(m_c.Mcs().lFMCS_Range);
    item.FMCS_lSweeps = lFMCS_SweepsPreset;
    item.FMCS_lSweepsRemaining = lFMCS_SweepsPreset;
    item.FMCS_lPeakPreset = lFMCS_PeakPreset;
}

void FastMcsCardSetUp::InitFastMCSStatusAndRate() {
    ModeWindow& c = m_c;
    c.SetStatusPanel(QStringLiteral("TCAL"), QString(), QString(), false, false);
    McsRun::ResetAlpha(c);
    Log(QStringLiteral("AFMain.InitFastMCSStatusAndRate: status bar done"));
    c.StopRateMeters();
    // Clears RATE1 to RATE6 and hides them.
    for (int i = 1; i <= 6; ++i) c.SetRatePanel(QStringLiteral("RATE") + QString::number(i), QString(), false);
    c.SetRatemeterChannels(QString());
    c.ShowRateBar(false);
    // The X axis spans the channel count read from the settings.
    McsRun::SetXRange(c, c.Mcs().lFMCS_Range);
    c.UpdateInfoBar();
    Log(QStringLiteral("AFMain.InitFastMCSStatusAndRate: info bar done"));
    c.UpdateStatusBar(QString());
}

void FastMcsCardSetUp::InitFastMCSCard() {
    const qint32 card = m_c.Mcs().fastMCSmode;
    if (card < 1 || card > 3) {
        Log(QStringLiteral("AFMain.InitFastMCSCard: card initialisation for an unknown mode ") + QString::number(card),
            MDebug::Warning);
        return;
    }
    const auto model = static_cast<MP788x::Card>(card);
    // The records start from the default records. For a real P7887 or P7888 the card's current
    // settings are read in first, so FillRecords overwrites only its own fields.
    FastMcsAcquisition::Records from;
    // Bytes the program does not write stay as the card holds them (the P7886's records stay
    // with the program: its library is not called here).
    if (!m_simulated && card != 1) {
        MP788x::Library(model).GetSettings(MP788x::DeviceOf(model), &from.Acquisition, &from.Sweep, &from.Inputs);
    }
    // With the defaults, Start 8 plus Stop 1 gives 9. Stop is read as a number, and the sum goes
    // through Vb::CLng. Of the cards, only the P7886's input record uses the sum.
    const qint32 startPlusStop = Vb::CLng(McsRun::LongSetting(kFastCardSection, QStringLiteral("Start"), 8) +
                                          McsRun::NumberSetting(kFastCardSection, QStringLiteral("Stop"), 1));
    m_records = FastMcsAcquisition::FillRecords(card, m_c.Mcs().lFMCS_Range, lFMCS_DwellIndex, lFMCS_SweepsPreset,
                                                startPlusStop, from);
    // The P7886 and simulation keep the filled records in the program; no library is called.
    if (card == 1 || m_simulated) return;
    const QString name = card == 2 ? QStringLiteral("P87") : QStringLiteral("P88");
    Log(card == 2 ? QStringLiteral("AFMain.InitFastMCSCard: calling SetP87") : QStringLiteral("AFMain.InitFastMCS: calling SetP88"));
    // The library fills in the board's serial number.
    const qint32 status = MP788x::Library(model).SetCard(MP788x::DeviceOf(model), &m_records.Board, &m_records.Acquisition,
                                                         &m_records.Sweep, &m_records.Inputs, &m_records.Last);
    if (status == 0) {
        MP788x::Record board(36);
        board.Bytes() = m_records.Board;
        // The serial is the 32-bit field at offset 8 of the 36-byte board record the library
        // returned.
        Log(QStringLiteral("AFMain.InitFastMCSCard: Board serial # = ") + QString::number(board.Int32(8)) + QStringLiteral(", Set") +
            name + QStringLiteral(" lRet = 0"));
    } else {
        // Field 28 of the acquisition record, which FillRecords set to 1, goes back to 0 when the
        // card refuses the records.
        m_records.Acquisition.SetInt32(28, 0);
        Log(QStringLiteral("AFMain.InitFastMCSCard: Set") + name + QStringLiteral(" returned ") + QString::number(status) +
                QStringLiteral(", no P78") + name.right(2) + QStringLiteral(" found"),
            MDebug::Warning);
        // name.right(2) turns "P87" into "87", so the message names the P7887 or P7888.
        Ui::Prompt::Current().MsgBox(QStringLiteral("Could not initialise the P78") + name.right(2) +
                                         QStringLiteral(" card, please check that the card is properly installed."),
                                     Ui::Exclamation, QStringLiteral("Fast MCS"));
    }
    // Logged on success and on failure alike.
    Log(QStringLiteral("AFMain.InitFastMCSCard: P78") + name.right(2) + QStringLiteral(" card initialisation done"));
}

void FastMcsCardSetUp::ApplyToCard(const CTreeItem& item) {
    Log(QStringLiteral("AFMain.HandleFastMCSClick: applying values to the card"));
    const qint32 card = m_c.Mcs().fastMCSmode;
    // An unknown code is logged without a warning level, and the records stay unchanged.
    if (card < 1 || card > 3) {
        Log(QStringLiteral("AFMain.HandleFastMCSClick: fastMCSmode unknown") + QString::number(card));
        return;
    }
    // Written into the records even on the P7886, where they stay in the program for its own
    // set-up.
    m_records.Acquisition.SetInt32(MP788x::GenSetting::DwellOffset, item.FMCS_iDwellIndex);
    m_records.Acquisition.SetInt32(MP788x::GenSetting::RangeOffset, item.FMCS_iRange);
    m_records.Sweep.SetInt32(MP788x::PreSetting::SweepsOffset, item.FMCS_lSweeps);
    // The P7886's records stay with the program; the other cards take them at once.
    if (card != 1) {
        const auto model = static_cast<MP788x::Card>(card);
        MP788x::Library(model).SetSettings(MP788x::DeviceOf(model), &m_records.Acquisition, &m_records.Sweep, &m_records.Inputs);
    }
}
