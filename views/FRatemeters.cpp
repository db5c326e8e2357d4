/*
 * Shows the count rates of up to six channels as bars, read-only texts and time diagrams, from the
 * counter board ("6602") or the TDC card ("TDC") named by the surroundings' Source. On the board,
 * counter 0 gives one gate pulse per integration interval from its 100 kHz timebase. Poll, every
 * 20 ms, watches whether that gate is still armed; once it is not, ReadRates reads each counter
 * and ReprogramCounters arms all of them again. On the TDC, m_updateTimer fires once per interval
 * and ReadRates asks GetRatemeter. While the window is open, the sample thermo timer is stopped.
 * Unload runs once, from close, done or the destructor, and restarts that timer if it had been
 * running.
 */
#include "FRatemeters.h"
#include "AppError.h"
#include "ErrorBoundary.h"
#include "CheckedSpinBox.h"
#include "Cp1252.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "Prompt.h"
#include "RateBar.h"
#include "ScreenshotRegistry.h"
#include "TdcRateMeters.h"
#include "Vb.h"
#include "MFile.h"
#include "TabOrder.h"
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>
#include <cmath>

using namespace MNIDAQ;

namespace {

// The board number used in every counter call of this window.
constexpr qint16 kDevice = 1;
// Integration intervals in milliseconds, indexed by m_integration (0 to 2). They match the Fast,
// Medium and Slow buttons.
constexpr std::array<qint32, 3> kIntervalMs{100, 1000, 10000};
constexpr int kPollMs = 20;
// Counter 6's input; counters 1-5 take ChannelInput(n).
constexpr quint32 kCounter6Source = 50290;

const QString kMcs = QStringLiteral("Settings\\MCS");
// The range box's upper limit: one day in seconds.
constexpr double kMaxRangeSeconds = 86400.0;

} // namespace

FRatemeters::FRatemeters(RatemeterSurroundings around, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_around(std::move(around))
{
    setObjectName(QStringLiteral("FRatemeters"));
    setWindowTitle(QStringLiteral("Foreground Ratemeters"));
    // A Source that is neither string leaves both flags false, and StartRatemeters then shows "No
    // source".
    m_counterBoard = m_around.Source == QLatin1String("6602");
    m_tdc = m_around.Source == QLatin1String("TDC");
    // The stored count mode, as text, is turned into an integer. Together with the surroundings'
    // McsCountMode it decides which channels are enabled.
    m_countMode = Vb::CLng(Vb::Val(MGlobals::GetSetting(QStringLiteral("Kestrova"), kMcs, QStringLiteral("CountMode"), 0)));
    // Together with McsCountMode, this decides whether counter 6 is read (UsesCounter6).
    m_syncOutBetween = MGlobals::GetSettingBool(kMcs, QStringLiteral("SyncOutBetween"), false);

    m_tabs = new QTabWidget(this);
    auto* counters = new QWidget;
    auto* grid = new QGridLayout(counters);
    auto* diagrams = new QWidget;
    auto* dgrid = new QGridLayout(diagrams);
    // Each channel gets a row on the Counters tab and a box on the diagrams tab. The boxes go two
    // per row: channel c lands at row c / 2, column c % 2, so channel 5 is at row 2, column 1.
    for (int c = 0; c < Channels; ++c) {
        const auto i = static_cast<size_t>(c);
        m_names[i] = new QLabel(ChannelName(c), counters);
        m_bars[i] = new RateBar(counters);
        m_bars[i]->setObjectName(QStringLiteral("cwsRate%1").arg(c));
        m_text[i] = new QLineEdit(QStringLiteral("No value"), counters);
        m_text[i]->setReadOnly(true);
        m_text[i]->setAlignment(Qt::AlignRight);
        m_text[i]->setFixedWidth(110);
        grid->addWidget(m_names[i], c, 0);
        grid->addWidget(m_bars[i], c, 1);
        grid->addWidget(m_text[i], c, 2);

        auto* box = new QWidget(diagrams);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        m_plotNames[i] = new QLabel(ChannelName(c), box);
        m_plots[i] = new QCustomPlot(box);
        m_plots[i]->setObjectName(QStringLiteral("cwgChrono%1").arg(c));
        m_plots[i]->setMinimumSize(260, 120);
        m_plots[i]->addGraph();
        m_plots[i]->graph(0)->setPen(QPen(QColor(0, 90, 200), 1.5));
        m_plots[i]->xAxis->setLabel(QStringLiteral("s"));
        m_plots[i]->yAxis->setNumberFormat(QStringLiteral("f"));
        m_plots[i]->yAxis->setNumberPrecision(0);
        m_save[i] = new QPushButton(QStringLiteral("Save"), box);
        m_clear[i] = new QPushButton(QStringLiteral("Clear"), box);
        auto* row = new QHBoxLayout;
        row->addWidget(m_plotNames[i]);
        row->addStretch();
        row->addWidget(m_save[i]);
        row->addWidget(m_clear[i]);
        boxLayout->addLayout(row);
        boxLayout->addWidget(m_plots[i], 1);
        dgrid->addWidget(box, c / 2, c % 2);
        // Each lambda captures its channel number by value, so each button acts on its own
        // channel.
        connect(m_save[i], &QPushButton::clicked, this, [this, c] { SaveChronogram(c); });
        connect(m_clear[i], &QPushButton::clicked, this, [this, c] { ClearChronogram(c); });
    }
    grid->setColumnStretch(1, 1);
    m_tabs->addTab(counters, QStringLiteral("Counters"));
    m_tabs->addTab(diagrams, QStringLiteral("Time diagrams"));

    auto* integration = new QGroupBox(QStringLiteral("Integration"), this);
    auto* intLayout = new QHBoxLayout(integration);
    const char* intNames[] = {"Fast (0.1s)", "Medium (1.0s)", "Slow (10s)"};
    for (int k = 0; k < 3; ++k) {
        m_intOptions[static_cast<size_t>(k)] = new QRadioButton(QString::fromLatin1(intNames[k]), integration);
        intLayout->addWidget(m_intOptions[static_cast<size_t>(k)]);
        // Each button's index is its interval choice, passed unchanged to ChooseIntegration.
        connect(m_intOptions[static_cast<size_t>(k)], &QRadioButton::clicked, this, [this, k] { ChooseIntegration(k); });
    }
    m_intOptions[0]->setChecked(true);
    // The span of a diagram: at least one integration interval (so it holds a point), at most
    // a day. Taken on Enter or when the box is left; a text the number check refuses is not.
    auto* range = new DecimalSpinBox(this);
    range->setObjectName(QStringLiteral("txtRange"));
    range->setDecimals(1);
    range->setRange(IntegrationSeconds(), kMaxRangeSeconds);
    range->setValue(60.0);
    range->setButtonSymbols(QAbstractSpinBox::NoButtons);
    range->setKeyboardTracking(false);
    range->setFixedWidth(60);
    m_range = range;
    // With keyboard tracking off, valueChanged fires only on Enter or when the box loses focus, so
    // typing does not rescale the diagrams digit by digit.
    connect(m_range, &QDoubleSpinBox::valueChanged, this, [this](double seconds) { SetRangeSeconds(seconds); });
    m_knob = new NumberSpinBox(this);
    m_knob->setRange(0, 10000000);
    m_knob->setSingleStep(1000);
    // The knob's minimum, 0, reads "Log" and gives a logarithmic bar scale from 1 to 1e7. Any
    // other value is the full scale of a linear bar.
    m_knob->setSpecialValueText(QStringLiteral("Log"));
    m_knob->setToolTip(QStringLiteral("Bar scale: Log, or the full-scale rate of a linear scale"));
    connect(m_knob, &QSpinBox::valueChanged, this, [this](int v) { SetScale(v); });
    m_gateLed = new QLabel(this);
    m_gateLed->setFixedSize(14, 14);
    m_gateLed->setStyleSheet(QStringLiteral("background:#404040;border-radius:7px;"));
    m_gateLed->setVisible(false);
    auto* clearAll = new QPushButton(QStringLiteral("Clear All"), this);
    connect(clearAll, &QPushButton::clicked, this, &FRatemeters::ClearAll);
    m_start = new QPushButton(QStringLiteral("&Start"), this);
    m_stop = new QPushButton(QStringLiteral("Sto&p"), this);
    // Start and Stop are never shown. Only their enabled states are kept in step with running.
    m_start->hide();
    m_stop->hide();
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    connect(close, &QPushButton::clicked, this, &FRatemeters::CloseForm);

    auto* controls = new QHBoxLayout;
    controls->addWidget(integration);
    controls->addWidget(new QLabel(QStringLiteral("Range (s):"), this));
    controls->addWidget(m_range);
    controls->addWidget(new QLabel(QStringLiteral("Scale:"), this));
    controls->addWidget(m_knob);
    controls->addWidget(m_gateLed);
    controls->addStretch();
    controls->addWidget(clearAll);
    controls->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(controls);
    resize(720, 460);

    m_updateTimer = new QTimer(this);
    // Used for the TDC only. Each timeout marks one interval as over and reads the card while the
    // loop runs.
    connect(m_updateTimer, &QTimer::timeout, this, [this] {
        // One integration interval of the TDC card is over.
        m_wait = WaitNo;
        if (m_looping) ReadRates();
    });
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kPollMs);
    // Each poll runs inside an error boundary under the given name.
    connect(m_pollTimer, &QTimer::timeout, this,
            [this] { ErrorBoundary::Run(QStringLiteral("FRatemeters.tmrPoll_Timer"), [this] { Poll(); }); });

    // Loading.
    if (QTimer* thermo = m_around.SampleThermoTimer) {
        // The Tag property remembers, as "True" or "False", whether the thermo timer was running.
        // Unload uses it to decide whether to restart the timer.
        thermo->setProperty("Tag", thermo->isActive() ? QStringLiteral("True") : QStringLiteral("False"));
        thermo->stop();
    }
    for (int c = 0; c < Channels; ++c) {
        // A disabled channel greys its name, bar, text and diagram. ReadRates still fills its
        // values.
        const bool on = ChannelEnabled(c, m_around.McsCountMode, m_countMode);
        for (QWidget* w : {static_cast<QWidget*>(m_names[static_cast<size_t>(c)]), static_cast<QWidget*>(m_bars[static_cast<size_t>(c)]),
                           static_cast<QWidget*>(m_text[static_cast<size_t>(c)]), static_cast<QWidget*>(m_plots[static_cast<size_t>(c)]),
                           static_cast<QWidget*>(m_plotNames[static_cast<size_t>(c)])})
            w->setEnabled(on);
    }
    ClearAll();
    MDebug::Log(QStringLiteral("Ratemeters window loaded OK"));
    if (m_tdc) {
        // The TDC starts on the fast interval, 100 ms, which is choice 0, and the card is told the
        // same choice.
        m_updateTimer->setInterval(100);
        if (m_around.TDCSetIntegrationTime) m_around.TDCSetIntegrationTime(0);
    }
    m_integration = 0;
    SetRangeSeconds(m_range->value());
    SetAxisFormat();
    // Starts after the constructor returns. It is skipped if the window was unloaded or was
    // already started directly, as the screenshot builders do.
    QTimer::singleShot(10, this, [this] {
        if (!m_unloaded && !m_running) StartRatemeters();
    });
    // On the integration time or the range, not on the tabs nor on a counter that only shows.
    Ui::OpenOnFirstControl(*this);
}

FRatemeters::~FRatemeters() { Unload(); }

// Returns an empty string for a channel outside 0 to Channels - 1.
QString FRatemeters::ChannelName(int channel) {
    static const char* names[] = {"Starts", "Stops", "Hits", "Aux. 1", "Aux. 2", "Aux. 3"};
    return channel >= 0 && channel < Channels ? QString::fromLatin1(names[channel]) : QString();
}

// Gives -1 for Aux. 3 and for channels out of range. ReadRates skips those, and their rate stays
// 0.
int FRatemeters::TdcMeterOf(int channel) {
    // The window's order: Starts, Stops, Hits, Aux. 1, Aux. 2; the card has no third auxiliary.
    static constexpr int meters[] = {TdcRateMeter::Sync, TdcRateMeter::Stop, TdcRateMeter::Hits,
                                     TdcRateMeter::StartB, TdcRateMeter::Aux, -1};
    return channel >= 0 && channel < Channels ? meters[channel] : -1;
}

// Outside MCS count mode, every channel is on. In MCS count mode, only Starts and Stops can be on,
// and Stops only when countMode is not 1. For example, countMode 1 leaves channel 0 alone.
bool FRatemeters::ChannelEnabled(int channel, bool mcsCountMode, qint32 countMode) {
    if (!mcsCountMode) return true;
    if (channel >= 2) return false;
    return channel == 0 || countMode != 1;
}

bool FRatemeters::IsChannelEnabled(int channel) const { return m_bars[static_cast<size_t>(channel)]->isEnabled(); }

// Counter 6 is read unless MCS count mode and SyncOutBetween are both set.
bool FRatemeters::UsesCounter6() const { return !(m_around.McsCountMode && m_syncOutBetween); }

// For example, m_integration 1 gives 1000 / 1000.0 = 1.0 s.
double FRatemeters::IntegrationSeconds() const { return kIntervalMs[static_cast<size_t>(m_integration)] / 1000.0; }
qint32 FRatemeters::IntegrationMs() const { return kIntervalMs[static_cast<size_t>(m_integration)]; }

// Marks the window as running, resets the texts and bars, and starts the loop for whichever source
// is configured.
void FRatemeters::StartRatemeters() {
    MDebug::Log(QStringLiteral("Foreground ratemeters started"));
    m_running = true;
    for (int c = 0; c < Channels; ++c) {
        m_text[static_cast<size_t>(c)]->setText(QStringLiteral("Wait..."));
        m_bars[static_cast<size_t>(c)]->SetValue(0);
    }
    m_wait = WaitNo;
    m_start->setEnabled(false);
    m_stop->setEnabled(true);
    m_looping = true;
    m_gateLed->setVisible(m_around.Source != QLatin1String("TDC"));
    // Here running and looping stay true but no timer is started, so no reading ever follows.
    if (!m_counterBoard && !m_tdc) {
        // Nothing counts rates in this configuration: nothing to wait for.
        for (QLineEdit* t : m_text) t->setText(QStringLiteral("No source"));
        MDebug::Log(QStringLiteral("FRatemeters.StartRatemeters: no rate source configured"), MDebug::Warning);
        return;
    }
    // The first reading arms the counters; what it counted belongs to no full interval.
    ReadRates();
    // Clearing here drops the point that first reading added to each diagram and history.
    ClearAll();
    if (m_counterBoard) m_pollTimer->start();
    if (m_tdc) {
        m_wait = WaitYes;
        m_updateTimer->start();
    }
}

// While counter 0 is still armed, the gate is open and only the indicator is updated. Once it is
// no longer armed, or the watch call fails, the counts are read and the counters re-armed.
void FRatemeters::Poll() {
    if (!m_looping || !m_counterBoard) return;
    quint32 armed = ArmedNo;
    const qint16 status = GPCTR_Watch(kDevice, Counter0, WatchArmed, armed);
    m_gateLed->setStyleSheet(armed == ArmedYes && status == 0 ? QStringLiteral("background:#20d020;border-radius:7px;")
                                                              : QStringLiteral("background:#404040;border-radius:7px;"));
    if (armed == ArmedYes && status == 0) return;
    ReadRates();
}

// Turns counts into rates per second. For example, 2500 counts in a 0.1 s interval gives 25000.
// Counter n fills channel n - 1; without counter 6, channel 5 stays 0. On the TDC, the Starts rate
// is multiplied by the laser clock division when that is positive. The texts change only when
// m_valid is set, so the first reading after a start is not shown as text. Bars, diagrams and
// history take every reading.
void FRatemeters::ReadRates() {
    const double t = IntegrationSeconds();
    std::array<double, Channels> rates{};
    if (m_counterBoard) {
        const int last = UsesCounter6() ? 6 : 5;
        for (int n = 1; n <= last; ++n) {
            quint32 count = 0;
            GPCTR_Watch(kDevice, ChannelCounter(n), WatchCount, count);
            rates[static_cast<size_t>(n - 1)] = count / t;
        }
    } else if (m_tdc && m_around.GetRatemeter) {
        for (int c = 0; c < Channels; ++c) {
            const int meter = TdcMeterOf(c);
            if (meter < 0) continue;
            double r = m_around.GetRatemeter(static_cast<qint16>(meter));
            if (c == 0 && m_around.LaserClockDiv) {
                const qint32 div = m_around.LaserClockDiv();
                if (div > 0) r *= div;
            }
            rates[static_cast<size_t>(c)] = r;
        }
    }
    for (int c = 0; c < Channels; ++c) {
        const auto i = static_cast<size_t>(c);
        if (m_valid) m_text[i]->setText(Vb::Format(rates[i], QStringLiteral("#,##0")));
        m_bars[i]->SetValue(rates[i]);
        QCPGraph* g = m_plots[i]->graph(0);
        // The x value is the point's index times the interval. Points older than the last
        // m_diagramLength are dropped. For example, a 60 s range at 1 s keeps 60 points: after 100
        // readings, x below 40 is removed.
        g->addData(double(m_points[i]) * t, rates[i]);
        ++m_points[i];
        if (m_diagramLength > 0) g->data()->removeBefore(double(m_points[i] - m_diagramLength) * t);
        m_plots[i]->rescaleAxes();
        m_plots[i]->replot(QCustomPlot::rpQueuedReplot);
        // The history kept for Save has its own cap, HistoryLength, independent of the diagram's
        // range.
        AddToHistory(c, rates[i]);
    }
    SetAxisFormat();
    if (m_counterBoard) ReprogramCounters();
    m_valid = true;
    if (m_tdc) m_wait = WaitYes;
}

void FRatemeters::AddToHistory(int channel, double rate) {
    std::deque<double>& h = m_history[static_cast<size_t>(channel)];
    if (static_cast<int>(h.size()) >= HistoryLength) h.pop_front();
    h.push_back(rate);
}

// Each step is applied to all the channel counters before the next step starts. Each counter
// counts its source, gated by counter 0's output, from 0. Counter 0 is then set up as a single
// pulse from the 100 kHz timebase. Its second count is the interval in ticks and its first count a
// tenth of that. For example, 1.0 s gives 100000 and 10000.
void FRatemeters::ReprogramCounters() {
    const int last = UsesCounter6() ? 6 : 5;
    const auto source = [](int n) { return n == 6 ? kCounter6Source : ChannelInput(n); };
    for (int n = 1; n <= last; ++n) GPCTR_Control(kDevice, ChannelCounter(n), ActionReset);
    for (int n = 1; n <= last; ++n) GPCTR_Set_Application(kDevice, ChannelCounter(n), AppGatedEventCount);
    for (int n = 1; n <= last; ++n) GPCTR_Change_Parameter(kDevice, ChannelCounter(n), ParamGate, GateCounter0Output);
    for (int n = 1; n <= last; ++n) GPCTR_Change_Parameter(kDevice, ChannelCounter(n), ParamSource, source(n));
    for (int n = 1; n <= last; ++n) GPCTR_Change_Parameter(kDevice, ChannelCounter(n), ParamInitialCount, 0);
    for (int n = 1; n <= last; ++n) GPCTR_Control(kDevice, ChannelCounter(n), ActionProgram);
    const quint32 c = static_cast<quint32>(Vb::CLng(100000.0 * IntegrationSeconds()));
    GPCTR_Control(kDevice, Counter0, ActionReset);
    GPCTR_Set_Application(kDevice, Counter0, AppSinglePulse);
    Select_Signal(kDevice, GateLine0, SignalCounter0Output, 15900);
    GPCTR_Change_Parameter(kDevice, Counter0, ParamSource, SourceTimebase100kHz);
    GPCTR_Change_Parameter(kDevice, Counter0, ParamFirstCount, static_cast<quint32>(Vb::CLng(double(c) / 10.0)));
    GPCTR_Change_Parameter(kDevice, Counter0, ParamSecondCount, c);
    GPCTR_Control(kDevice, Counter0, ActionProgram);
}

void FRatemeters::StopRatemeters() {
    MDebug::Log(QStringLiteral("Foreground ratemeters stopped"));
    m_looping = false;
    m_pollTimer->stop();
    m_updateTimer->stop();
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
    m_valid = false;
    m_gateLed->setVisible(false);
    for (int c = 0; c < Channels; ++c) {
        m_text[static_cast<size_t>(c)]->setText(QStringLiteral("Stopped"));
        m_bars[static_cast<size_t>(c)]->SetValue(0);
    }
    if (m_counterBoard) {
        const int last = UsesCounter6() ? 6 : 5;
        // Starts at 0, so the gate counter is reset as well as the channel counters.
        for (int n = 0; n <= last; ++n) GPCTR_Control(kDevice, CounterCode(n), ActionReset);
    }
    m_running = false;
}

// A choice outside 0 to 2 is ignored. The range box's minimum rises to the new interval with its
// signal blocked. A shorter stored range is raised to match: for example, 5 s becomes 10 s when
// Slow is chosen.
void FRatemeters::ChooseIntegration(int choice) {
    if (choice < 0 || choice > 2) return;
    m_integration = choice;
    {
        // A range shorter than the new interval holds no point: it becomes one interval.
        const QSignalBlocker block(m_range);
        m_range->setMinimum(IntegrationSeconds());
        if (m_rangeSeconds < IntegrationSeconds()) m_rangeSeconds = IntegrationSeconds();
    }
    m_intOptions[static_cast<size_t>(choice)]->setChecked(true);
    if (m_counterBoard && m_looping) {
        SetRangeSeconds(m_rangeSeconds);
        for (int n = 0; n <= (UsesCounter6() ? 6 : 5); ++n) GPCTR_Control(kDevice, CounterCode(n), ActionReset);
        for (int c = 0; c < Channels; ++c) m_text[static_cast<size_t>(c)]->setText(QStringLiteral("Wait..."));
        m_valid = false;
        // Re-arm at once for the new gate; the reading it makes is not shown.
        ReadRates();
        // ReadRates sets m_valid again, so it is cleared after the call to keep the next reading's
        // text hidden too.
        m_valid = false;
    }
    if (m_tdc) {
        m_updateTimer->setInterval(IntegrationMs());
        // Calling start on an active timer begins the new interval from now.
        if (m_updateTimer->isActive()) m_updateTimer->start();
        if (m_around.TDCSetIntegrationTime) m_around.TDCSetIntegrationTime(choice);
        SetRangeSeconds(m_rangeSeconds);
    }
    SetAxisFormat();
    // The diagrams and histories of the old interval are dropped, so the x axis and the saved
    // values never mix intervals.
    ClearAll();
}

// The box is set with its signal blocked, so this does not call itself. The diagram length is the
// range divided by the interval, rounded by CLng. For example, 60 s at 0.1 s gives 600 points. A
// result of 0 or less keeps the previous length.
void FRatemeters::SetRangeSeconds(double seconds) {
    m_rangeSeconds = seconds;
    if (m_range->value() != seconds) {
        const QSignalBlocker block(m_range);
        m_range->setValue(seconds);
    }
    const qint32 points = Vb::CLng(seconds / IntegrationSeconds());
    if (points > 0) m_diagramLength = points;
}

void FRatemeters::SetAxisFormat() {
    // Seconds along the diagrams: more decimals for the fast interval and for short spans.
    for (QCustomPlot* p : m_plots) {
        const bool shortSpan = p->xAxis->range().upper < 10.0;
        // For example, Fast on a span under 10 s shows 2 decimals, and Slow on a longer span shows
        // 0.
        const int decimals = m_integration == 0 ? (shortSpan ? 2 : 1) : (shortSpan ? 1 : 0);
        p->xAxis->setNumberFormat(QStringLiteral("f"));
        p->xAxis->setNumberPrecision(decimals);
    }
}

void FRatemeters::SetScale(int knob) {
    for (RateBar* b : m_bars) {
        if (knob == 0) b->SetLogScale(1.0, 1e7);
        else b->SetLinearScale(0.0, knob);
    }
}

// Writes the channel's history, at most HistoryLength of its latest rates. Each rate is rounded by
// CLng and written on its own CRLF line in CP1252. A write failure is only logged, with no message
// to the user.
void FRatemeters::SaveChronogram(int channel) {
    Ui::FileRequest request;
    request.Title = QStringLiteral("Choose filename to save to");
    request.Filter = QStringLiteral("Text Files (*.txt)|*.txt");
    request.Flags = Ui::OverwritePrompt | Ui::PathMustExist | Ui::HideReadOnly;
    const std::optional<QString> path = Ui::Prompt::Current().SaveFile(request);
    if (!path || path->isEmpty()) return;
    QByteArray text;
    for (double r : m_history[static_cast<size_t>(channel)]) text += Cp1252::Encode(QString::number(Vb::CLng(r))) + "\r\n";
    try {
        MFile::WriteFileReplacing(*path, text);
    } catch (const AppError& e) {
        MDebug::Log(QStringLiteral("FRatemeters.SaveChronogramToFile: error : sFilename is ") + *path + QStringLiteral(": ") +
                        e.Description,
                    MDebug::Warning);
    }
}

void FRatemeters::ClearChronogram(int channel) {
    const auto i = static_cast<size_t>(channel);
    m_plots[i]->graph(0)->data()->clear();
    m_plots[i]->replot(QCustomPlot::rpQueuedReplot);
    // Resetting the point count puts the next reading back at x = 0.
    m_points[i] = 0;
    m_history[i].clear();
}

void FRatemeters::ClearAll() {
    for (int c = 0; c < Channels; ++c) ClearChronogram(c);
}

void FRatemeters::CloseForm() {
    if (m_running) StopRatemeters();
    m_wait = WaitNo;
    MDebug::Log(QStringLiteral("Ratemeter window unloaded"));
    // accept goes through done, which unloads the window.
    accept();
}

// The m_unloaded flag makes this run only once, however many of the destructor, closeEvent and
// done call it. The thermo timer is restarted only if Tag recorded it as running, and the Tag is
// then cleared.
void FRatemeters::Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    if (m_running) StopRatemeters();
    m_wait = WaitNo;
    if (QTimer* thermo = m_around.SampleThermoTimer) {
        if (thermo->property("Tag").toString() == QLatin1String("True")) thermo->start();
        thermo->setProperty("Tag", QVariant());
    }
}

void FRatemeters::closeEvent(QCloseEvent* e) {
    Unload();
    QDialog::closeEvent(e);
}

void FRatemeters::done(int r) {
    Unload();
    QDialog::done(r);
}

namespace {
[[maybe_unused]] const bool kFRatemetersScreenshot = ScreenshotRegistry::Register(QStringLiteral("FRatemeters"), []() -> QWidget* {
    RatemeterSurroundings around;
    around.Source = QStringLiteral("TDC");
    // A fixed rate for each meter: 1000000 / (m + 1), so meter 0 reads 1000000 and meter 1 reads
    // 500000.
    around.GetRatemeter = [](qint16 m) { return qint32(1000000 / (m + 1)); };
    auto* w = new FRatemeters(around);
    w->StartRatemeters();
    for (int i = 0; i < 40; ++i) w->ReadRates();
    return w;
});
[[maybe_unused]] const bool kFRatemetersScreenshotDiagrams = ScreenshotRegistry::Register(QStringLiteral("FRatemeters.Diagrams"), []() -> QWidget* {
    RatemeterSurroundings around;
    around.Source = QStringLiteral("TDC");
    // The phase is shared by every call and advanced on each one, so successive readings trace a
    // sine.
    auto phase = std::make_shared<int>(0);
    around.GetRatemeter = [phase](qint16 m) {
        return qint32(20000.0 * (m + 1) * (1.2 + std::sin((*phase)++ * 0.05)));
    };
    auto* w = new FRatemeters(around);
    w->StartRatemeters();
    for (int i = 0; i < 300; ++i) w->ReadRates();
    w->Tabs()->setCurrentIndex(1);
    return w;
});
} // namespace
