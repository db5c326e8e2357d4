/*
 * Runs a modal SAFE balancer window: two BalanceSlides fed by a 500 ms timer. Load runs at the
 * first show, sets the source's balancer flag, starts the card through the injected StartCard and
 * starts the timer. Each Tick reads the largest value of the source's prompt and decay data and
 * puts its change since the previous tick on the slides. StopBalancer stops the timer, stops the
 * acquisition and clears the flag. It is reached from Close, Esc, closing the window and the
 * destructor, and m_running makes it act once. A null source leaves both slides at 0.
 */
#include "FStarTrek.h"
#include "ISafeBalancerSource.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "Vb.h"
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

// A vertical slide centred on zero: a fill from the zero line up (growing) or down (shrinking)
// on a scale that widens to the next 1-2-5 step when a value does not fit.
class BalanceSlide : public QWidget {
public:
    BalanceSlide(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {
        setMinimumSize(110, 220);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    // The range only widens, never shrinks. Example: with range 100 and value 250, NextStep gives
    // 200, which is still too small, then 500, where the loop stops.
    void SetValue(double value) {
        m_value = value;
        while (std::fabs(value) > m_range) m_range = NextStep(m_range);
        update();
    }
    double Value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const QFontMetrics fm(font());
        // top and bottom leave a text line above for the caption and one below for the value.
        const int top = fm.height() + 8;
        const int bottom = height() - fm.height() - 8;
        const int trackW = 22;
        // The track is shifted 14 px right of centre to leave room for the scale labels on its
        // left.
        const int trackX = width() / 2 - trackW / 2 + 14;
        const QRectF track(trackX + 0.5, top + 0.5, trackW, bottom - top);

        p.setPen(pal.color(QPalette::WindowText));
        const int centre = static_cast<int>(track.center().x());
        // The rectangle is twice the widget width and centred on the track, so the caption is
        // centred on the track and not clipped.
        p.drawText(QRect(centre - width(), 0, 2 * width(), fm.height() + 4), Qt::AlignHCenter | Qt::AlignVCenter, m_caption);

        // Scale: +range, 0 and -range to the left of the track.
        const double mid = track.center().y();
        const double half = track.height() / 2.0;
        p.setPen(pal.color(QPalette::Mid));
        // Nine ticks from -range to +range; even k, at 0, ±half and ±range, get the longer mark.
        for (int k = -4; k <= 4; ++k) {
            // k=4 lands on the track top (+range) and k=-4 on its bottom (-range).
            const double y = mid - half * k / 4.0;
            const double len = (k % 2 == 0) ? 7 : 4;
            p.drawLine(QPointF(track.left() - 2 - len, y), QPointF(track.left() - 2, y));
        }
        p.setPen(pal.color(QPalette::WindowText));
        const int labelRight = static_cast<int>(track.left()) - 11;
        auto label = [&](double value, double y) {
            p.drawText(QRect(0, static_cast<int>(y) - fm.height() / 2, labelRight, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, Vb::CStr(value));
        };
        label(m_range, track.top());
        label(0.0, mid);
        label(-m_range, track.bottom());

        p.setPen(QPen(pal.color(QPalette::Mid), 1));
        p.setBrush(pal.color(QPalette::Base));
        p.drawRoundedRect(track, 3, 3);
        // The fill height is the share |value|/range of the half track, capped at 1. Example:
        // value -50 with range 100 gives h = half/2, drawn downward from mid. A value of 0 draws
        // no bar.
        const double h = std::min(1.0, std::fabs(m_value) / m_range) * half;
        if (h > 0.0) {
            const QColor fill = m_value >= 0 ? QColor(0x2e, 0x8b, 0x57) : QColor(0xc0, 0x50, 0x2a);
            const QRectF bar = m_value >= 0 ? QRectF(track.left() + 3, mid - h, track.width() - 6, h)
                                            : QRectF(track.left() + 3, mid, track.width() - 6, h);
            p.fillRect(bar, fill);
        }
        p.setPen(QPen(pal.color(QPalette::WindowText), 1));
        // The zero line is drawn after the fill so the bar does not cover it.
        p.drawLine(QPointF(track.left() - 2, mid), QPointF(track.right() + 2, mid));

        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QRect(centre - width(), bottom + 4, 2 * width(), fm.height() + 4), Qt::AlignHCenter | Qt::AlignVCenter,
                   Vb::CStr(static_cast<float>(m_value)));
    }

private:
    static double NextStep(double range) {
        // The decade is the power of ten at or below range; 1e-9 keeps an exact power such as 1000
        // from flooring to 100. The steps then follow 1→2→5→10 within the decade; for example,
        // 1000 gives mantissa 1, so the next range is 2000.
        const double decade = std::pow(10.0, std::floor(std::log10(range) + 1e-9));
        const double m = range / decade;
        if (m < 1.5) return 2 * decade;
        if (m < 3.5) return 5 * decade;
        return 10 * decade;
    }

    QString m_caption;
    double m_value = 0.0;
    // The starting scale is ±100 until a value exceeds it.
    double m_range = 100.0;
};

FStarTrek::FStarTrek(Surroundings surroundings, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_source(surroundings.Card), m_startCard(std::move(surroundings.StartCard)),
      m_cmdClose(new QPushButton(QStringLiteral("&Close"), this)) {
    setObjectName(QStringLiteral("FStarTrek"));
    setWindowTitle(QStringLiteral("SAFE Balancer"));
    setModal(true);

    // Banner: icon and what to do.
    auto* banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setAutoFillBackground(true);
    QPalette bannerPal = banner->palette();
    bannerPal.setColor(QPalette::Window, bannerPal.color(QPalette::Base));
    banner->setPalette(bannerPal);
    banner->setFrameShape(QFrame::StyledPanel);
    auto* icon = new QLabel(banner);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/tools/bStarTrek.svg")).pixmap(32, 32));
    icon->setFixedSize(36, 36);
    auto* text = new QLabel(QStringLiteral("The controls below show the rate-of-change for the SAFE and fluorescence "
                                           "channels.  You should adjust the SAFE iris until the values are balanced."),
                            banner);
    text->setObjectName(QStringLiteral("lblBanner"));
    text->setWordWrap(true);
    auto* bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(10, 8, 10, 8);
    bannerLayout->setSpacing(10);
    bannerLayout->addWidget(icon, 0, Qt::AlignTop);
    bannerLayout->addWidget(text, 1);

    // Index 0 is SAFE (prompt data) and index 1 is fluorescence (decay data), matching Tick.
    m_cws[0] = new BalanceSlide(QStringLiteral("SAFE"), this);
    m_cws[1] = new BalanceSlide(QStringLiteral("Fluorescence"), this);
    m_cws[0]->setObjectName(QStringLiteral("cws0"));
    m_cws[1]->setObjectName(QStringLiteral("cws1"));
    auto* slides = new QHBoxLayout;
    slides->addStretch(1);
    slides->addWidget(m_cws[0]);
    slides->addSpacing(24);
    slides->addWidget(m_cws[1]);
    slides->addStretch(1);

    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // As the default button, Enter presses Close.
    m_cmdClose->setDefault(true);
    connect(m_cmdClose, &QPushButton::clicked, this, &FStarTrek::CloseClicked);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(banner);
    layout->addLayout(slides, 1);
    layout->addLayout(buttons);
    setFixedSize(380, 400);

    // The timer is only set up here; Load starts it.
    m_timer.setInterval(TickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FStarTrek::Tick);
}

// Stops the card if the window is destroyed while still running; after Close this does nothing
// because of m_running.
FStarTrek::~FStarTrek() { StopBalancer(); }

// Load runs before the base show, and m_loaded stops a later show from starting the card again.
void FStarTrek::showEvent(QShowEvent* event) {
    Load();
    QDialog::showEvent(event);
}

void FStarTrek::Load() {
    if (m_loaded) return;
    m_loaded = true;
    m_cws[0]->SetValue(0.0);
    m_cws[1]->SetValue(0.0);
    // Makes the first tick show 0, not the full maximum measured against the zeroed m_lastMax.
    m_firstTick = true;
    // Set before the start attempt, so StopBalancer still stops the card and clears the flag even
    // if starting failed.
    m_running = true;
    if (m_source) {
        m_source->SetSAFEBalancerRunning(true);
        m_source->ResetSAFEPeakFlags();
    }
    MDebug::LogMessage(QStringLiteral("FStarTrek.Form_Load: starting DAQ card..."), MDebug::Information);
    // Short-circuits: the card is started only when there is a source and a StartCard. The result
    // is only logged, and the timer starts either way.
    const bool started = m_source && m_startCard && m_startCard();
    MDebug::LogMessage(started ? QStringLiteral("FStarTrek.Form_Load: start OK")
                               : QStringLiteral("FStarTrek.Form_Load: start failed"),
                       MDebug::Information);
    MDebug::LogMessage(QStringLiteral("FStarTrek.Form_Load: starting timer"), MDebug::Information);
    m_timer.start();
}

namespace {
// Returns 0 when the array is undimensioned or empty; otherwise it returns the maximum that
// FindMaxSingle stores. The index is discarded.
float LargestAboveZero(const VbArray<float>& data) {
    float maximum = 0.0f;
    qint32 index = 0;
    if (data.IsDimensioned() && data.Count() > 0) MGlobals::FindMaxSingle(data, maximum, index);
    return maximum;
}
} // namespace

void FStarTrek::Tick() {
    MDebug::LogMessage(QStringLiteral("FStarTrek.oTimer_Timer: *** tick!"), MDebug::Information);
    const float max1 = m_source ? LargestAboveZero(m_source->SAFEPromptData()) : 0.0f;
    const float max2 = m_source ? LargestAboveZero(m_source->SAFEDecayData()) : 0.0f;
    // Example: a maximum of 1200 on the last tick and 1350 now puts 150 on the SAFE slide.
    const float delta1 = m_firstTick ? 0.0f : max1 - m_lastMax[0];
    const float delta2 = m_firstTick ? 0.0f : max2 - m_lastMax[1];
    // Kept for the next tick's difference.
    m_lastMax[0] = max1;
    m_lastMax[1] = max2;
    m_firstTick = false;
    MDebug::LogMessage(QStringLiteral("FStarTrek.oTimer_Timer: rMax1 = ") + Vb::CStr(max1), MDebug::Information);
    MDebug::LogMessage(QStringLiteral("FStarTrek.oTimer_Timer: rDelta1 = ") + Vb::CStr(delta1), MDebug::Information);
    MDebug::LogMessage(QStringLiteral("FStarTrek.oTimer_Timer: rMax2 = ") + Vb::CStr(max2), MDebug::Information);
    MDebug::LogMessage(QStringLiteral("FStarTrek.oTimer_Timer: rDelta2 = ") + Vb::CStr(delta2), MDebug::Information);
    m_cws[0]->SetValue(delta1);
    m_cws[1]->SetValue(delta2);
    MDebug::LogMessage(QStringLiteral("FStarTrek.oTimer_Timer: *** tock!"), MDebug::Information);
}

// index must be 0 or 1.
double FStarTrek::SlideValue(int index) const { return m_cws[index]->Value(); }

void FStarTrek::StopBalancer() {
    // Makes every later call (Close, Esc, closeEvent, destructor) a no-op after the first.
    if (!m_running) return;
    m_running = false;
    // The timer stops first so that no Tick runs while the acquisition is stopping.
    m_timer.stop();
    MDebug::LogMessage(QStringLiteral("FStarTrek.cmdClose_Click: timer stopped"), MDebug::Information);
    MDebug::LogMessage(QStringLiteral("FStarTrek.cmdClose_Click: stopping acquire"), MDebug::Information);
    const bool stopped = m_source && m_source->StopAcquire(true);
    MDebug::LogMessage(stopped ? QStringLiteral("FStarTrek.cmdClose_Click: acquire stopped OK")
                               : QStringLiteral("FStarTrek.cmdClose_Click: acquire stop failed"),
                       MDebug::Information);
    // The flag is cleared even when the stop failed.
    if (m_source) m_source->SetSAFEBalancerRunning(false);
}

void FStarTrek::CloseClicked() {
    // Stops the card before accept, while the dialog is still open.
    StopBalancer();
    accept();
}

// Esc presses Close.
void FStarTrek::reject() { CloseClicked(); }

// Closing the window by its title bar must not leave the card running for the balancer.
void FStarTrek::closeEvent(QCloseEvent* event) {
    // After a Close or Esc this returns at once because m_running is already false.
    StopBalancer();
    QDialog::closeEvent(event);
}
