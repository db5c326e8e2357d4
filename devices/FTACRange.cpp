/*
 * Lets the user pick the measurement time range for the DAQ card in use. Load reads the card type,
 * and type 4 shows the hub TDC layout: the laser's fast ranges when the laser is connected and
 * ready, table entries 1..10 as TCSPC ranges, entries 11..26 as phosphorescence ranges, and the
 * two light-source lists. Any other type shows the fifteen TAC ranges with their calibration. The
 * surroundings passed in supply the hub, laser, range target and callbacks; a missing hub or laser
 * is replaced by a static absent one, and a missing target by one the dialog makes itself. OK runs
 * ApplyRange, which sets the range and, for the TDC card, also the sources and the laser rate.
 */
#include "FTACRange.h"
#include "CFlatControl.h"
#include "FSyncMode.h"
#include "GreyedWhileWaiting.h"
#include "IKVHub.h"
#include "ILightSource.h"
#include "AbsentTDCDriver.h"
#include "ITavorin.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "TACTimeRange.h"
#include "TDCTimeRange.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace {

// Holds the chosen TCSPC and phosphorescence sources; FillSourceLists reads them and ApplyRange
// writes them.
const QString kSources = QStringLiteral("Settings\\Sources");

// The fast ranges of the laser, fastest first, with the laser settings each one needs.
struct FastRange {
    const char* Text;
    // A laser offers this range when its maximum rate index is at least this value.
    qint32 MinMaxRate;   // the lowest maximum rate index of a laser that offers it
    FTACRange::LaserRate Rate;
};
// Ordered fastest first with falling MinMaxRate, so FastRanges always keeps a run at the slow end
// of the array; SelectPresentRange relies on this when it counts back from the end.
constexpr std::array<FastRange, 5> kFast{{
    {"10ns (100MHz)", 18, {18, 16, 10}},
    {"13ns (80MHz)", 17, {17, 16, 13}},
    {"20ns (50MHz)", 16, {16, 16, 20}},
    {"40ns (25MHz)", 15, {15, 8, 40}},
    {"60ns (16MHz)", 13, {13, 4, 60}},
}};

// The laser settings of the time-range table's TCSPC entries 1..10 (200 ns to 100 us).
constexpr std::array<FTACRange::LaserRate, 10> kTableRates{{
    {9, 1, 200}, {8, 1, 400}, {7, 1, 800}, {6, 1, 1600}, {5, 1, 3200},
    {4, 1, 6500}, {3, 1, 13000}, {2, 1, 26000}, {2, 1, 50000}, {1, 1, 100000},
}};

// Names of TAC ranges 1..15 in order; FillTACList builds its item texts from them.
constexpr std::array<const char*, 15> kTACNames{{"50ns", "100ns", "200ns", "500ns", "1us", "2us", "5us", "10us",
                                                 "20us", "50us", "100us", "200us", "500us", "1ms", "2ms"}};


// The time-range table entry whose range is the hub's (0 when none is).
qint32 TableIndexOf(double rangeNs) {
    // Builds the table on first use. Ranges are compared for exact equality and the last match
    // wins: a hub range of 200 ns gives the entry whose Range is exactly 200.
    if (!MGlobals::TimeRangeTable.IsDimensioned()) MGlobals::BuildTimeRangeTable();
    qint32 found = 0;
    for (qint32 i = MGlobals::TimeRangeTable.LBound(); i <= MGlobals::TimeRangeTable.UBound(); ++i)
        if (MGlobals::TimeRangeTable(i).Range == rangeNs) found = i;
    return found;
}

float TCal(qint32 index) {
    const auto& t = MGlobals::TCalTable;
    // FillTACList treats 0 as "uncalibrated". 0 is also returned when the table is not dimensioned
    // or the index lies outside its bounds.
    return t.IsDimensioned() && index >= t.LBound() && index <= t.UBound() ? t(index) : 0.0f;
}

AbsentKVHub& NoRangeHub() {
    // One shared do-nothing hub that lasts for the program's run, used by every dialog given no
    // hub.
    static AbsentKVHub hub;
    return hub;
}

AbsentTavorin& NoLaser() {
    static AbsentTavorin laser;
    return laser;
}

// The hub TDC card's ranges for a window made without the program's target (tests and
// screenshots, which hand it a hub alone): the chosen range goes to the hub as the card's
// target sends it, and with no card to ask, the present range is the table entry of the hub's
// range in ns.
class HubWithoutCardRange : public ITimeRangeTarget {
public:
    // Range changes go through a TDCTimeRange built on the hub and an absent card; reads come from
    // the hub itself.
    explicit HubWithoutCardRange(IKVHub& hub) : m_hub(hub), m_send(hub, NoCard()) {}
    void SetTimeRange(qint32 index) override { m_send.SetTimeRange(index); }
    double TimeRangeNs() override { return m_hub.GetTACRange(); }
    double NsPerChannel() override { return 0.0; }
    // 0 when no table entry has the hub's range; SelectPresentRange then selects nothing from it.
    qint32 TimeRangeIndex() override { return TableIndexOf(m_hub.GetTACRange()); }
    QString TimeRangeText() override { return m_hub.GetTACRangeStr(); }

private:
    static AbsentTDCDriver& NoCard() {
        static AbsentTDCDriver card;
        return card;
    }
    IKVHub& m_hub;
    TDCTimeRange m_send;
};

} // namespace

// Builds the controls of both layouts; Load decides which of them are shown.
FTACRange::FTACRange(TACRangeSurroundings around, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_around(std::move(around))
{
    setObjectName(QStringLiteral("FTACRange"));
    setWindowTitle(QStringLiteral("Time Range"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);

    m_rangeFrame = new QGroupBox(QStringLiteral("Measurement Range"), this);
    m_tacList = new QComboBox(this);
    m_tacList->setObjectName(QStringLiteral("cboTACRange"));
    m_tacList->setMinimumWidth(220);
    m_tacLabel = new QLabel(QStringLiteral("TAC Range:"), this);
    m_tdcList = new QComboBox(m_rangeFrame);
    m_tdcList->setObjectName(QStringLiteral("cboTDCRange"));
    m_tdcList->setMinimumWidth(200);
    m_tcspcLabel = new QLabel(QStringLiteral("TCSPC Source:"), m_rangeFrame);
    m_tcspcSource = new QComboBox(m_rangeFrame);
    m_tcspcSource->setObjectName(QStringLiteral("cboTCSPCSource"));
    m_phosLabel = new QLabel(QStringLiteral("Phosphorescence Source:"), m_rangeFrame);
    m_phosSource = new QComboBox(m_rangeFrame);
    m_phosSource->setObjectName(QStringLiteral("cboPhosSource"));
    auto* frameLayout = new QGridLayout(m_rangeFrame);
    frameLayout->addWidget(new QLabel(QStringLiteral("Time Range:"), m_rangeFrame), 0, 0);
    frameLayout->addWidget(m_tdcList, 0, 1);
    frameLayout->addWidget(m_tcspcLabel, 1, 0);
    frameLayout->addWidget(m_tcspcSource, 1, 1);
    frameLayout->addWidget(m_phosLabel, 2, 0);
    frameLayout->addWidget(m_phosSource, 2, 1);

    // Made in the order they stand in their row, which is the order Tab visits them.
    m_syncButton = new QPushButton(QStringLiteral("Synchronisation..."), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_syncButton->setToolTip(QStringLiteral("Trigger mode and input of the TDC card for the longer time ranges"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_syncButton);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    auto* tacRow = new QHBoxLayout;
    tacRow->addWidget(m_tacLabel);
    tacRow->addWidget(m_tacList, 1);
    layout->addLayout(tacRow);
    layout->addWidget(m_rangeFrame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, [this] { ApplyRange(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_syncButton, &QPushButton::clicked, this, [this] { ShowSyncMode(); });
    // activated fires only on a user choice, not on the setCurrentIndex calls in FillSourceLists
    // or SourceChosen. The last argument tells the custom source window which list asked: 0 for
    // TCSPC, 1 for phosphorescence.
    connect(m_tcspcSource, &QComboBox::activated, this, [this] { SourceChosen(m_tcspcSource, m_tcspcText, 0); });
    connect(m_phosSource, &QComboBox::activated, this, [this] { SourceChosen(m_phosSource, m_phosText, 1); });
    // Runs last, once every control exists.
    Load();
}

FTACRange::~FTACRange() = default;

IKVHub& FTACRange::Hub() const { return m_around.Hub ? *m_around.Hub : NoRangeHub(); }
ITavorin& FTACRange::Laser() const { return m_around.Laser ? *m_around.Laser : NoLaser(); }

// For example, index 17 gives the 13, 20, 40 and 60 ns entries; 13 gives only 60 ns; 18 gives all
// five.
QStringList FTACRange::FastRanges(qint32 maxRateIndex) {
    QStringList out;
    // A laser up to rate index 12 or past 18 is not one of the heads with fast ranges.
    if (maxRateIndex < 13 || maxRateIndex > 18) return out;
    for (const FastRange& f : kFast)
        if (maxRateIndex >= f.MinMaxRate) out << QString::fromLatin1(f.Text);
    return out;
}

// A fast entry is found by its exact list text. Otherwise a table index of 3, say, takes the third
// row of kTableRates.
FTACRange::LaserRate FTACRange::RateFor(const QString& listText, qint32 index) {
    for (const FastRange& f : kFast)
        if (listText == QLatin1String(f.Text)) return f.Rate;
    if (index >= 1 && index <= static_cast<qint32>(kTableRates.size())) return kTableRates[static_cast<size_t>(index - 1)];
    // The phosphorescence ranges (and a range the table does not know) run the laser slowest.
    return {0, 1, 0};
}

std::pair<qint32, qint32> FTACRange::TACCodes(qint32 index) { return TACTimeRange::Codes(index); }

// The dialog's own target is made once, on the first call, according to m_tdc at that moment, so
// Load must set m_tdc before anything calls this.
ITimeRangeTarget& FTACRange::Target() {
    if (m_around.Target) return *m_around.Target;
    if (!m_ownTarget) {
        if (m_tdc) m_ownTarget = std::make_unique<HubWithoutCardRange>(Hub());
        else m_ownTarget = std::make_unique<TACTimeRange>(Hub());
    }
    return *m_ownTarget;
}

void FTACRange::Load() {
    // Without a CardType callback, the global card type decides.
    m_tdc = (m_around.CardType ? m_around.CardType() : MGlobals::GetDAQCardType()) == 4;
    // Filled for the TDC card too, where it stays hidden.
    FillTACList();
    if (m_tdc) {
        // When set, the phosphorescence entries are left out of the range list and the
        // phosphorescence source and its label are greyed.
        m_typeBiPresent = MGlobals::GetSettingBool(QStringLiteral("DAQCard\\HubB"), QStringLiteral("TypeBiPresent"), false);
        m_tacList->hide();
        m_tacLabel->hide();
        FillTDCList();
        m_rangeFrame->show();
        m_syncButton->show();
        m_phosSource->setEnabled(!m_typeBiPresent);
        m_phosLabel->setEnabled(!m_typeBiPresent);
        FillSourceLists();
    } else {
        m_rangeFrame->hide();
        m_syncButton->hide();
        m_tacList->show();
        m_tacLabel->show();
    }
    // Runs after the lists are filled, since it selects by list position.
    SelectPresentRange();
    auto* flat = new CFlatControl(this);
    flat->Attach(m_tacList);
}

void FTACRange::FillTDCList() {
    if (!MGlobals::TimeRangeTable.IsDimensioned()) MGlobals::BuildTimeRangeTable();
    m_tdcList->clear();
    QStringList fast;
    ITavorin& laser = Laser();
    // Fast entries are offered only when the laser is connected and reports "Ready" or "On".
    // m_fastEntries records how many stand first in the list; every later position calculation
    // uses it as the offset.
    if (laser.fConnected()) {
        const QString status = laser.Status();
        if (status == QLatin1String("Ready") || status == QLatin1String("On")) fast = FastRanges(laser.maxrate());
    }
    m_fastEntries = static_cast<qint32>(fast.size());
    m_tdcList->addItems(fast);
    for (qint32 i = 1; i <= 10; ++i) m_tdcList->addItem(MGlobals::TimeRangeTable(i).Name + QStringLiteral(" (TCSPC)"));
    if (!m_typeBiPresent)
        for (qint32 i = 11; i <= 26; ++i) m_tdcList->addItem(MGlobals::TimeRangeTable(i).Name + QStringLiteral(" (Phos.)"));
}

void FTACRange::FillTACList() {
    m_tacList->clear();
    for (qint32 i = 1; i <= 15; ++i) {
        const float tcal = TCal(i);
        const QString cal = tcal == 0.0f ? QStringLiteral("uncalibrated") : Vb::CStr(tcal) + QStringLiteral("ns/ch");
        // The item data is the table index i, which SelectPresentRange finds with findData and
        // ApplyRange reads with currentData.
        m_tacList->addItem(QString::fromLatin1(kTACNames[static_cast<size_t>(i - 1)]) + QStringLiteral("    (") + cal + QLatin1Char(')'), i);
    }
}

void FTACRange::FillSourceLists() {
    m_tcspcSource->clear();
    m_tcspcSource->addItems({QStringLiteral("LED"), QStringLiteral("SolvaneCF"), QStringLiteral("Custom"), QStringLiteral("Edit Custom...")});
    m_phosSource->clear();
    m_phosSource->addItems({QStringLiteral("Chromivo"), QStringLiteral("SolvaneXF"), QStringLiteral("PhosLamp"), QStringLiteral("Custom"),
                            QStringLiteral("Edit Custom...")});
    QString tcspc = MGlobals::GetSetting(VersionInfo::Title(), kSources, QStringLiteral("TCSPC_Source"), QStringLiteral("Brevita"));
    // The LED source is stored under its product name.
    if (tcspc == QLatin1String("Brevita")) tcspc = QStringLiteral("LED");
    const QString phos = MGlobals::GetSetting(VersionInfo::Title(), kSources, QStringLiteral("PHOS_Source"), QStringLiteral("Chromivo"));
    // If findText does not find the stored name it returns -1, and the list then shows no entry.
    m_tcspcSource->setCurrentIndex(m_tcspcSource->findText(tcspc));
    m_phosSource->setCurrentIndex(m_phosSource->findText(phos));
    // SourceChosen puts a list back on these texts after "Edit Custom...".
    m_tcspcText = m_tcspcSource->currentText();
    m_phosText = m_phosSource->currentText();
}

void FTACRange::SelectPresentRange() {
    try {
        if (m_tdc) {
            const qint32 entry = Target().TimeRangeIndex();
            // For example, with four fast entries, table entry 1 sits at position 4.
            const qint32 position = entry - 1 + m_fastEntries;
            if (entry >= 1 && position < m_tdcList->count()) m_tdcList->setCurrentIndex(position);
            // The laser's effective range overrides the table position when it matches a fast
            // entry. For example, effective range 13 is kFast[1], so back is 4; with four fast
            // entries position 0, "13ns (80MHz)", is selected. When there are fewer fast entries
            // than back, the selection is left as it was.
            const qint32 effective = Laser().EffectiveRange();
            if (effective > 0) {
                // The fast entries sit just above the first table entry, slowest last.
                qint32 back = 0;
                for (qint32 k = 0; k < static_cast<qint32>(kFast.size()); ++k)
                    if (kFast[static_cast<size_t>(k)].Rate.EffectiveRange == effective) back = static_cast<qint32>(kFast.size()) - k;
                if (back > 0 && m_fastEntries - back >= 0) m_tdcList->setCurrentIndex(m_fastEntries - back);
            }
        } else {
            // The TAC list is searched by item data, so an index the list lacks leaves the current
            // entry.
            const qint32 present = m_tacList->findData(Target().TimeRangeIndex());
            if (present >= 0) m_tacList->setCurrentIndex(present);
        }
    } catch (const std::exception& e) {
        // The dialog opens on whatever entry it had; nothing the user needs to hear.
        MDebug::LogMessage(QStringLiteral("FTACRange.Form_Load: ") + QString::fromLocal8Bit(e.what()), MDebug::Debug);
    }
}

void FTACRange::ShowSyncMode() {
    // The trigger set-up belongs with the card's ranges: the window is reached from here.
    FSyncMode sync(this);
    // Shown modally with a local FSyncMode, so any change it saved is already in the settings when
    // this returns.
    Ui::Prompt::Current().ShowModal(sync);
}

void FTACRange::SourceChosen(QComboBox* list, QString& remembered, qint32 mode) {
    // Choosing "Edit Custom..." opens the custom source window for this list and then puts the
    // list back on the remembered entry, so the edit item is never left selected or saved.
    if (list->currentText() == QLatin1String("Edit Custom...")) {
        if (m_around.ShowLightSourceForm) m_around.ShowLightSourceForm(mode);
        else MDebug::LogMessage(QStringLiteral("FTACRange: the custom source window is not available in this build"), MDebug::Debug);
        list->setCurrentIndex(list->findText(remembered));
    }
    remembered = list->currentText();
}

void FTACRange::ApplyRange() {
    // Greyed while the hub and the laser take the range; a device error gives the window back,
    // usable and closable, to choose again or cancel.
    const GreyedWhileWaiting waiting({m_tacList, m_tdcList, m_ok, m_cancel});
    if (m_tdc) {
        // Every fast entry is the card's 200 ns range; the laser's rate makes it shorter.
        const qint32 index = std::max(1, m_tdcList->currentIndex() - m_fastEntries + 1);
        // Must come before SetRateForTimerange, which reads the target's new index.
        Target().SetTimeRange(index);
        QString phos = m_phosSource->currentText();
        // The phosphorescence source is initialised only when a light source was supplied.
        if (m_around.LightSource) m_around.LightSource->Initialise(phos);
        const QString tcspc = m_tcspcSource->currentText();
        {
            // The two sources are one write of the settings.
            MGlobals::OneSettingsWrite sources;
            // The LED choice is stored back under its product name, the reverse of the mapping in
            // FillSourceLists.
            MGlobals::SaveSetting(VersionInfo::Title(), kSources, QStringLiteral("TCSPC_Source"),
                                  tcspc == QLatin1String("LED") ? QStringLiteral("Brevita") : tcspc);
            MGlobals::SaveSetting(VersionInfo::Title(), kSources, QStringLiteral("PHOS_Source"), phos);
            sources.End();
        }
        SetRateForTimerange(1);
    } else if (const qint32 index = m_tacList->currentData().toInt(); index != Target().TimeRangeIndex()) {
        Target().SetTimeRange(index);
        // Both panel callbacks are optional and are skipped when not supplied.
        if (m_around.SetTCalPanel) m_around.SetTCalPanel(QStringLiteral("TCal: ") + Vb::CStr(TCal(index)) + QStringLiteral("ns/ch"));
        if (m_around.UpdateInfoBar) m_around.UpdateInfoBar();
    }
    accept();
}

void FTACRange::SetRateForTimerange(qint32) {
    if (!m_tdc) return;
    // The text decides first, so a fast choice gets that entry's laser rate even though the card
    // is on table index 1.
    const LaserRate rate = RateFor(m_tdcList->currentText(), Target().TimeRangeIndex());
    ITavorin& laser = Laser();
    laser.SetRepetitionRate(rate.RateIndex);
    laser.SetClockDiv(rate.ClockDiv);
    laser.SetEffectiveRange(rate.EffectiveRange);
}

namespace {
// A hub TDC card with a laser whose head runs up to 80 MHz, set to 13 ns.
class RangeShotLaser : public AbsentTavorin {
public:
    // Reports a connected head with maximum rate index 17 running at effective range 13, so the
    // screenshot list opens on "13ns (80MHz)".
    bool fConnected() const override { return true; }
    QString Status() override { return QStringLiteral("Ready"); }
    qint32 maxrate() const override { return 17; }
    qint32 EffectiveRange() const override { return 13; }
};
class RangeShotHub : public AbsentKVHub {
public:
    double GetTACRange() override { return 200.0; }
    QString GetTACRangeStr() override { return QStringLiteral("200ns"); }
};

[[maybe_unused]] const bool kFTACRangeScreenshot = ScreenshotRegistry::Register(QStringLiteral("FTACRange"), []() -> QWidget* {
    static RangeShotLaser laser;
    static RangeShotHub hub;
    MGlobals::BuildTimeRangeTable();
    // Card type 4 with no target: the dialog makes its own HubWithoutCardRange over this hub.
    return new FTACRange({&hub, &laser, nullptr, {}, {}, {}, [] { return 4; }});
});
// The hub's own TAC at 2 us, one range calibrated.
class ScreenshotTACHub : public AbsentKVHub {
public:
    QString GetTACRangeStr() override { return QStringLiteral("2us"); }
    qint32 tacrange() const override { return 4; }
    qint16 TACMul() const override { return 2; }
};
[[maybe_unused]] const bool kFTACRangeScreenshotTAC = ScreenshotRegistry::Register(QStringLiteral("FTACRange.TAC"), []() -> QWidget* {
    static ScreenshotTACHub hub;
    // Only entry 6, "5us", is given a calibration here; card type 1 shows the TAC list.
    MGlobals::TCalTable.ReDim(1, 15);
    MGlobals::TCalTable(6) = 0.5f;
    return new FTACRange({&hub, nullptr, nullptr, {}, {}, {}, [] { return 1; }});
});
} // namespace
