/*
 * Keeps the hub TDC card's trigger set-up in the DAQcard\HubB settings and works out from it which
 * trigger set-up a time range needs. The constructor builds a tab bar over three frames, of which
 * only the current tab's frame is visible. It then loads the stored values through TriggerSettings
 * and shows the Mode tab. The control handlers mark a change by enabling OK and Apply, except
 * while m_busy is set by a load or a tab switch. TabChanged moves the one threshold list between
 * the Mode and Slave frames; only ThresholdChosen writes m_modeThreshold or m_inputThreshold.
 * ApplyChanges writes every value in one settings write.
 */
#include "FSyncMode.h"
#include "CheckedSpinBox.h"
#include "NumberEntry.h"
#include "MGlobalsSettings.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "TabOrder.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Every value is read and written under this one section, keyed by the program title.
const QString kSyncSection = QStringLiteral("DAQcard\\HubB");
QString SyncSetting(const QString& key, const QVariant& defaultValue) { return MGlobals::GetSetting(VersionInfo::Title(), kSyncSection, key, defaultValue); }
void SaveSyncSetting(const QString& key, const QVariant& value) { MGlobals::SaveSetting(VersionInfo::Title(), kSyncSection, key, value); }
// ApplyChanges uses both spellings: the always-Slave and always-Start-A choices are written as
// True/False, the rate-limit and phosphorimeter flags as 1/0.
QString SyncTrueFalse(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
QString OneZero(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// The longest the master trigger pulse may run, delay and duration together (percent of the
// time range).
constexpr int kSyncMaxPulse = 100;

// Each frame's grid: the threshold list goes beside the second option.
QGridLayout* FrameGrid(QWidget* frame) { return static_cast<QGridLayout*>(frame->layout()); }

} // namespace

// The values are microseconds in ascending order. TabChanged matches a stored threshold string
// against the item data by value. The static list is built on the first call.
const QList<std::pair<QString, qint32>>& FSyncMode::Thresholds() {
    static const QList<std::pair<QString, qint32>> list{
        {QStringLiteral("160 us"), 160},       {QStringLiteral("320 us"), 320},       {QStringLiteral("650 us"), 650},
        {QStringLiteral("1.3 ms"), 1300},      {QStringLiteral("2.6 ms"), 2600},      {QStringLiteral("5.4 ms"), 5400},
        {QStringLiteral("10 ms"), 10000},      {QStringLiteral("20 ms"), 20000},      {QStringLiteral("40 ms"), 40000},
        {QStringLiteral("80 ms"), 80000},      {QStringLiteral("170 ms"), 170000},    {QStringLiteral("340 ms"), 340000},
        {QStringLiteral("680 ms"), 680000},    {QStringLiteral("1.3 s"), 1300000},    {QStringLiteral("2.6 s"), 2600000},
        {QStringLiteral("5.5 s"), 5500000},    {QStringLiteral("10 s"), 10000000},
    };
    return list;
}

FSyncMode::FSyncMode(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FSyncMode"));
    setWindowTitle(QStringLiteral("Synchronisation Mode"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);
    // Stays set until the controls hold the stored values, so the signals that LoadSettings fires
    // through the handlers connected below do not count as user changes.
    m_busy = true;

    m_tabs = new QTabBar(this);
    m_tabs->setExpanding(false);
    // The tab indices 0, 1 and 2 follow the Tab enum, which also indexes m_frames.
    for (const char* caption : {"Mode", "Slave", "Master"}) m_tabs->addTab(QString::fromLatin1(caption));

    for (QWidget*& frame : m_frames) {
        auto* f = new QFrame(this);
        f->setFrameShape(QFrame::StyledPanel);
        auto* grid = new QGridLayout(f);
        // Column 2 takes the spare width, so the option and list columns keep their natural
        // widths.
        grid->setColumnStretch(2, 1);
        frame = f;
    }
    // Created once in the Mode frame. TabChanged re-adds it, at row 1, column 1, to whichever of
    // the Mode and Slave grids is shown.
    m_threshold = new QComboBox(m_frames[TabMode]);
    m_threshold->setObjectName(QStringLiteral("cboThreshold"));
    for (const auto& [text, value] : Thresholds()) m_threshold->addItem(text, value);

    m_alwaysSlave = new QRadioButton(QStringLiteral("Always use Slave"), m_frames[TabMode]);
    m_useMaster = new QRadioButton(QStringLiteral("Use Master for time ranges above:"), m_frames[TabMode]);
    // The first option spans all three columns; the second leaves column 1 free for the threshold
    // list.
    FrameGrid(m_frames[TabMode])->addWidget(m_alwaysSlave, 0, 0, 1, 3);
    FrameGrid(m_frames[TabMode])->addWidget(m_useMaster, 1, 0);
    FrameGrid(m_frames[TabMode])->setRowStretch(2, 1);
    m_alwaysStartA = new QRadioButton(QStringLiteral("Always use Start-A"), m_frames[TabSlave]);
    m_useStartB = new QRadioButton(QStringLiteral("Use Start-B for time ranges above:"), m_frames[TabSlave]);
    FrameGrid(m_frames[TabSlave])->addWidget(m_alwaysStartA, 0, 0, 1, 3);
    FrameGrid(m_frames[TabSlave])->addWidget(m_useStartB, 1, 0);
    FrameGrid(m_frames[TabSlave])->setRowStretch(2, 1);

    QWidget* master = m_frames[TabMaster];
    const QString pulseTip = QStringLiteral("Delay+Duration subject to max of 300ms");
    m_delay = new NumberSpinBox(master);
    m_duration = new NumberSpinBox(master);
    // Both boxes run 0..kSyncMaxPulse, so either one alone can take the whole pulse; DelayChanged
    // keeps their sum within it.
    for (QSpinBox* box : {m_delay, m_duration}) {
        box->setRange(0, kSyncMaxPulse);
        box->setToolTip(pulseTip);
    }
    m_limitRateOn = new QCheckBox(QStringLiteral("Limit trigger rate to:"), master);
    m_rate = new QLineEdit(master);
    // Four characters hold up to "1000", the highest rate RateChanged leaves standing.
    m_rate->setMaxLength(4);
    m_rate->setFixedWidth(60);
    auto* g = FrameGrid(master);
    g->addWidget(new QLabel(QStringLiteral("Delay:"), master), 0, 0);
    g->addWidget(m_delay, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("% of the range"), master), 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Duration:"), master), 1, 0);
    g->addWidget(m_duration, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("% of the range"), master), 1, 2);
    g->addWidget(m_limitRateOn, 2, 0);
    g->addWidget(m_rate, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Hz"), master), 2, 2);

    m_phosphorimeter = new QCheckBox(QStringLiteral("Automatically Enable Phosphorimeter lamp if connected"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    for (QWidget* frame : m_frames) {
        // All three frames sit in the layout; TabChanged shows one at a time.
        frame->setMinimumSize(380, 110);
        layout->addWidget(frame);
    }
    layout->addSpacing(8);
    layout->addWidget(m_phosphorimeter);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // With SetFixedSize the dialog takes its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The frame being left is committed through NumberEntry::CommitFields. The blocker stops the
    // reverting setCurrentIndex from re-entering this handler.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        // A tab whose typed value is refused stays on show for its correction.
        if (tab != m_shownTab && !NumberEntry::CommitFields(m_frames[m_shownTab])) {
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(m_shownTab);
            return;
        }
        TabChanged(tab);
    });
    // Also fires when TabChanged selects a tab's threshold; ThresholdChosen ignores that through
    // m_busy.
    connect(m_threshold, &QComboBox::currentIndexChanged, this, [this](int i) { ThresholdChosen(i); });
    for (QRadioButton* option : {m_alwaysSlave, m_useMaster, m_alwaysStartA, m_useStartB})
        connect(option, &QRadioButton::toggled, this, [this] { ChangeMade(); });
    for (QCheckBox* box : {m_limitRateOn, m_phosphorimeter})
        connect(box, &QCheckBox::toggled, this, [this] { ChangeMade(); });
    // The flag tells DelayChanged which box the user moved, so that the other box is the one cut
    // back.
    connect(m_delay, &QSpinBox::valueChanged, this, [this] { DelayChanged(true); });
    connect(m_duration, &QSpinBox::valueChanged, this, [this] { DelayChanged(false); });
    connect(m_rate, &QLineEdit::textChanged, this, [this] { RateChanged(); });
    // After a successful save both buttons go grey until ChangeMade sees the next edit; a refused
    // value leaves them as they were.
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (!ApplyChanges()) return;
        m_ok->setEnabled(false);
        m_apply->setEnabled(false);
    });
    // OK closes only when the write went through, so a refused number keeps the dialog open.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (ApplyChanges()) accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Loads the stored values into the controls; a range of 0 makes it return an empty string,
    // which is not used here.
    TriggerSettings(0);
    // Cleared before TabChanged, which sets and restores m_busy itself.
    m_busy = false;
    // The Mode tab is the current one already: show it as a switch to it would.
    TabChanged(TabMode);
    // Greyed whatever the load toggled, since the user has changed nothing yet.
    m_ok->setEnabled(false);
    m_apply->setEnabled(false);
    m_ok->setDefault(true);
    // On the first control of the page shown, not on the tabs above it.
    Ui::OpenOnFirstControl(*this);
}

FSyncMode::~FSyncMode() = default;

// QKeySequence::Cancel is the Escape key. Accepting it here keeps QDialog from calling reject,
// while Enter still reaches the default OK button.
void FSyncMode::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Scans every top-level widget, so any number of open instances are closed, and having none open
// does nothing.
void FSyncMode::UnloadLoaded() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<FSyncMode*>(w)) dialog->close();
}

void FSyncMode::ChangeMade() {
    if (m_busy) return;
    m_ok->setEnabled(true);
    m_apply->setEnabled(true);
}

// Setting the current tab again emits no currentChanged, so TabChanged is called directly to show
// that tab the same way.
void FSyncMode::SelectTab(Tab tab) {
    if (m_tabs->currentIndex() == tab) TabChanged(tab);
    else m_tabs->setCurrentIndex(tab);
}

void FSyncMode::TabChanged(int tab) {
    const bool wasBusy = m_busy;
    m_busy = true;
    // The Master tab has no threshold, so the list stays where it was and is hidden with its
    // frame.
    if (tab == TabMode || tab == TabSlave) {
        FrameGrid(m_frames[tab])->addWidget(m_threshold, 1, 1);
        // Tab reaches the list after the choice it belongs to, beside it.
        QWidget::setTabOrder(tab == TabMode ? m_useMaster : m_useStartB, m_threshold);
        // The stored threshold is text in us. A value that is not in the list, such as the default
        // "100", selects entry 0, "160 us". The stored text is not changed, because
        // ThresholdChosen ignores the selection while m_busy is set.
        const qint32 wanted = Vb::CLng(Vb::Val(tab == TabMode ? m_modeThreshold : m_inputThreshold));
        int select = 0;
        for (int i = 0; i < m_threshold->count(); ++i)
            if (m_threshold->itemData(i).toInt() == wanted) select = i;
        m_threshold->setCurrentIndex(select);
        m_threshold->show();
    }
    // Only the frame of the given tab stays visible. An index outside 0..2 hides all three and
    // leaves m_shownTab as it was.
    for (int i = 0; i < 3; ++i) m_frames[i]->setVisible(i == tab);
    if (tab >= TabMode && tab <= TabMaster) m_shownTab = tab;
    // Restored rather than cleared, so a switch made during a load keeps the load's protection.
    m_busy = wasBusy;
}

void FSyncMode::ThresholdChosen(int index) {
    // Selecting the tab's own threshold while switching tabs is no choice.
    if (m_busy || index < 0) return;
    // The item data is stored as text: choosing "1.3 ms" stores "1300".
    const QString value = QString::number(m_threshold->itemData(index).toInt());
    // The tab on show decides which threshold the list edits; any tab but Mode means the Slave
    // threshold.
    if (m_tabs->currentIndex() == TabMode) m_modeThreshold = value;
    else m_inputThreshold = value;
    ChangeMade();
}

void FSyncMode::DelayChanged(bool delayWasChanged) {
    // The pulse must end within the period: the other value gives way.
    if (m_delay->value() + m_duration->value() > kSyncMaxPulse) {
        if (delayWasChanged) m_duration->setValue(kSyncMaxPulse - m_delay->value());
        else m_delay->setValue(kSyncMaxPulse - m_duration->value());
    }
    ChangeMade();
}

void FSyncMode::RateChanged() {
    // A text whose Val is 0 or less, other than "0" itself, becomes "0"; one above 1000 becomes
    // "1000". Each setText fires textChanged again, and the new text is then in range, so the
    // rewriting stops after one round.
    const double v = Vb::Val(m_rate->text());
    if (v <= 0 && m_rate->text() != QLatin1String("0")) m_rate->setText(QStringLiteral("0"));
    else if (v > 1000) m_rate->setText(QStringLiteral("1000"));
    ChangeMade();
}

void FSyncMode::LoadSettings() {
    // Saves and restores m_busy the same way TabChanged does, so it can run during the constructor
    // or from TriggerSettings.
    const bool wasBusy = m_busy;
    m_busy = true;
    // A missing key takes its default: always Slave, always Start-A, thresholds "100", delay and
    // duration 0, no rate limit, rate "1000", phosphorimeter off.
    const bool alwaysSlave = MGlobals::GetSettingBool(kSyncSection, QStringLiteral("TrigModeAlwaysSlave"), true);
    m_alwaysSlave->setChecked(alwaysSlave);
    m_useMaster->setChecked(!alwaysSlave);
    m_modeThreshold = SyncSetting(QStringLiteral("TrigModeRange"), QStringLiteral("100"));
    const bool alwaysA = MGlobals::GetSettingBool(kSyncSection, QStringLiteral("TrigInpAlwaysA"), true);
    m_alwaysStartA->setChecked(alwaysA);
    m_useStartB->setChecked(!alwaysA);
    m_inputThreshold = SyncSetting(QStringLiteral("TrigInpRange"), QStringLiteral("100"));
    // Both at once, so the stored pair is not clipped against the other's old value.
    m_delay->blockSignals(true);
    m_duration->blockSignals(true);
    m_delay->setValue(Vb::CLng(Vb::Val(SyncSetting(QStringLiteral("TrigDelayTime"), 0))));
    m_duration->setValue(Vb::CLng(Vb::Val(SyncSetting(QStringLiteral("TrigDurationTime"), 0))));
    m_delay->blockSignals(false);
    m_duration->blockSignals(false);
    m_limitRateOn->setChecked(MGlobals::GetSettingBool(kSyncSection, QStringLiteral("TrigLimitRateOn"), false));
    m_rate->setText(SyncSetting(QStringLiteral("TrigLimitRate"), QStringLiteral("1000")));
    // Written as "1" or "0"; any nonzero number reads as on.
    m_phosphorimeter->setChecked(Vb::CLng(Vb::Val(SyncSetting(QStringLiteral("EnablePhosphorimeter"), 0))) != 0);
    m_busy = wasBusy;
}

bool FSyncMode::ApplyChanges() {
    // Every number field in the dialog is committed first; if any of them refuses its text,
    // nothing is written.
    if (!NumberEntry::CommitFields(this)) return false;
    // The dialog's values are one write of the settings.
    MGlobals::OneSettingsWrite applied;
    SaveSyncSetting(QStringLiteral("TrigModeAlwaysSlave"), SyncTrueFalse(m_alwaysSlave->isChecked()));
    SaveSyncSetting(QStringLiteral("TrigModeRange"), m_modeThreshold);
    SaveSyncSetting(QStringLiteral("TrigInpAlwaysA"), SyncTrueFalse(m_alwaysStartA->isChecked()));
    SaveSyncSetting(QStringLiteral("TrigInpRange"), m_inputThreshold);
    SaveSyncSetting(QStringLiteral("TrigDelayTime"), QString::number(m_delay->value()));
    SaveSyncSetting(QStringLiteral("TrigDurationTime"), QString::number(m_duration->value()));
    SaveSyncSetting(QStringLiteral("TrigLimitRateOn"), OneZero(m_limitRateOn->isChecked()));
    // Saved exactly as the text stands, already held within 0..1000 by RateChanged.
    SaveSyncSetting(QStringLiteral("TrigLimitRate"), m_rate->text());
    SaveSyncSetting(QStringLiteral("EnablePhosphorimeter"), OneZero(m_phosphorimeter->isChecked()));
    applied.End();
    return true;
}

// Reloads from the settings on every call and resets the controls to them, so the result follows
// stored values, not unsaved edits. For example, 500000 ns is 500 us: with Use Master checked and
// a mode threshold of "320" the result is "Master". The Master test comes first, so Start-B is
// weighed only when it fails.
QString FSyncMode::TriggerSettings(double rangeNs) {
    LoadSettings();
    if (rangeNs <= 0) return QString();
    const double rangeUs = rangeNs / 1000.0;
    if (m_useMaster->isChecked() && Vb::Val(m_modeThreshold) <= rangeUs) return QStringLiteral("Master");
    if (m_useStartB->isChecked() && Vb::Val(m_inputThreshold) <= rangeUs) return QStringLiteral("Slave/Start-B");
    return QStringLiteral("Slave/Start-A");
}

namespace {
// Registers two builders with ScreenshotRegistry: the default dialog on the Mode tab, and one
// switched to the Master tab through SelectTab.
[[maybe_unused]] const bool kFSyncModeScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FSyncMode"), []() -> QWidget* { return new FSyncMode; });
[[maybe_unused]] const bool kFSyncModeScreenshotMaster = ScreenshotRegistry::Register(QStringLiteral("FSyncMode.Master"), []() -> QWidget* {
    auto* d = new FSyncMode;
    d->SelectTab(FSyncMode::TabMaster);
    return d;
});
} // namespace
