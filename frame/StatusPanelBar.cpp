#include "StatusPanelBar.h"
#include "AppError.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

// A panel's text, drawn as a plain-text label draws it. Unlike a label it asks the bar for a new
// layout only when a new text changes its size: the card's poll changes the elapsed time and
// the peak many times a second, mostly without changing their width, and each new geometry
// would lay the whole main window out again.
class StatusPanelText : public QWidget {
public:
    explicit StatusPanelText(QWidget* parent) : QWidget(parent) {}
    QString Text() const { return m_text; }
    // quietWidth: a text at most this wide, replacing one at most this wide, leaves the panel's
    // size as it is (a spring panel wider than both), so no new layout is asked for. A run
    // changes the main bar's first text at every point of a map, between two short ones.
    void SetText(const QString& text, int quietWidth = 0) {
        if (text == m_text) return;
        const QSize before = sizeHint();
        // The text shown before this one keeps its measure: texts that take turns are measured once.
        std::swap(m_previousText, m_text);
        std::swap(m_previousHint, m_hint);
        if (m_text != text) {
            m_text = text;
            m_hint = QSize();
        }
        const QSize after = sizeHint();
        const bool quiet = after.height() == before.height() && before.width() <= quietWidth && after.width() <= quietWidth;
        if (after != before && !quiet) updateGeometry();
        UpdateToolTip();
        update();
    }
    QSize sizeHint() const override {
        if (!m_hint.isValid()) {
            ensurePolished();
            const QRect r = fontMetrics().boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, m_text);
            m_hint = QSize(r.width(), r.height()) + QSize(contentsMargins().left() + contentsMargins().right(),
                                                          contentsMargins().top() + contentsMargins().bottom());
        }
        return m_hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Narrower than its text (a panel that had to give way).
    bool Cut() const { return width() < sizeHint().width(); }
    // Qt::ElideNone: a cut text is clipped at the right. Otherwise an ellipsis stands for what
    // is left out, and the tool tip holds the whole text.
    void SetElide(Qt::TextElideMode mode) {
        m_elide = mode;
        UpdateToolTip();
        update();
    }
    // The text as drawn. A shortened text first loses the blanks at its end, which only ever
    // kept the next panel at a distance.
    QString Shown() const {
        if (!Cut() || m_elide == Qt::ElideNone) return m_text;
        qsizetype n = m_text.size();
        while (n > 0 && m_text.at(n - 1) == QLatin1Char(' ')) --n;
        return fontMetrics().elidedText(m_text.left(n), m_elide, contentsRect().width());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter |
                          (layoutDirection() == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
        style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), Qt::Alignment(flags)),
                              palette(), isEnabled(), Shown(), foregroundRole());
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        UpdateToolTip();
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            m_hint = QSize();
            m_previousHint = QSize();
            updateGeometry();
        }
        QWidget::changeEvent(event);
    }

private:
    void UpdateToolTip() {
        const QString tip = Cut() && m_elide != Qt::ElideNone ? m_text : QString();
        if (toolTip() != tip) setToolTip(tip);
    }

    Qt::TextElideMode m_elide = Qt::ElideNone;

    QString m_text;
    mutable QSize m_hint;
    QString m_previousText;
    QSize m_previousHint;
};

// The bar's own spacing around each panel, in pixels.
constexpr int kStatusPanelGap = 6;

StatusPanel::StatusPanel(int index, const QString& key, QWidget* parent)
    : QFrame(parent), m_index(index), m_key(key) {
    setObjectName(key.isEmpty() ? QStringLiteral("panel%1").arg(index) : key);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 1, 3, 1);   // narrow: the information bar is short of room
    layout->setSpacing(4);
    m_iconLabel = new QLabel(this);
    m_iconLabel->hide();
    m_textLabel = new StatusPanelText(this);
    layout->addWidget(m_iconLabel);
    layout->addWidget(m_textLabel, 1);
    SetBevel(Bevel::Inset);
}

QString StatusPanel::Text() const { return m_textLabel->Text(); }

// The width rule does not depend on the text: the text asks for a new layout itself, when its
// size changes the panel's (the card's poll sets its panels on every 1 ms tick).
void StatusPanel::SetText(const QString& text) { m_textLabel->SetText(text, QuietTextWidth()); }

int StatusPanel::QuietTextWidth() const {
    // Only a spring panel that lets its text be cut is as wide as its least width whatever a
    // shorter text: its text's own width is then what that width leaves beside the icon.
    if (m_autoSize != AutoSize::Spring || m_keepText) return 0;
    const QMargins m = layout()->contentsMargins();
    int beside = m.left() + m.right() + 2 * frameWidth();
    if (!m_iconLabel->isHidden()) beside += m_iconLabel->width() + layout()->spacing();
    return std::max(0, m_minWidth - beside);
}

void StatusPanel::SetVisible(bool visible) {
    m_visible = visible;
    setVisible(visible);
}

void StatusPanel::SetBevel(Bevel bevel) {
    m_bevel = bevel;
    switch (bevel) {
    case Bevel::None: setFrameStyle(QFrame::NoFrame); break;
    case Bevel::Inset: setFrameStyle(QFrame::StyledPanel | QFrame::Sunken); break;
    case Bevel::Raised: setFrameStyle(QFrame::StyledPanel | QFrame::Raised); break;
    }
}

void StatusPanel::SetIcon(const QIcon& icon) {
    if (icon.cacheKey() == m_icon.cacheKey() && icon.isNull() == m_icon.isNull()) return;
    const bool wasShown = !m_iconLabel->isHidden();
    m_icon = icon;
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    if (icon.isNull()) {
        m_iconLabel->clear();
        m_iconLabel->hide();
    } else {
        // Of a fixed size, the picture takes no new layout when another replaces it (a run
        // turns the main bar's light red and green at every point of a map).
        m_iconLabel->setFixedSize(size, size);
        m_iconLabel->setPixmap(icon.pixmap(size, size));
        m_iconLabel->show();
    }
    if (wasShown != !m_iconLabel->isHidden()) UpdateWidth();
}

void StatusPanel::SetMinWidth(int pixels) {
    m_minWidth = pixels;
    UpdateWidth();
}

void StatusPanel::SetAutoSize(AutoSize autoSize) {
    m_autoSize = autoSize;
    m_textLabel->SetElide(KeepsTextWhole() ? Qt::ElideMiddle : Qt::ElideNone);
    UpdateWidth();
}

void StatusPanel::UpdateWidth() {
    switch (m_autoSize) {
    case AutoSize::None:
        setFixedWidth(m_minWidth);
        break;
    case AutoSize::Spring:
    case AutoSize::Contents:
        // A panel that keeps its text has no fixed minimum: its least width is its text's
        // (minimumSizeHint), so a narrow bar takes the room from the wide starting widths,
        // never from the text.
        setMinimumWidth(KeepsTextWhole() ? 0 : m_minWidth);
        setMaximumWidth(QWIDGETSIZE_MAX);
        break;
    }
    updateGeometry();
}

void StatusPanel::SetKeepsTextWhole(bool keep) {
    m_keepText = keep;
    // Given way after all, the text keeps its end (a figure) and leaves out its middle.
    m_textLabel->SetElide(KeepsTextWhole() ? Qt::ElideMiddle : Qt::ElideNone);
    UpdateWidth();
}

int StatusPanel::WholeTextWidth() const { return QFrame::minimumSizeHint().width(); }

QString StatusPanel::ShownText() const { return m_textLabel->Shown(); }
QString StatusPanel::TextToolTip() const { return m_textLabel->toolTip(); }

QSize StatusPanel::sizeHint() const {
    QSize s = QFrame::sizeHint();
    if (m_autoSize != AutoSize::None) s.setWidth(std::max(s.width(), m_minWidth));
    return s;
}

QSize StatusPanel::minimumSizeHint() const {
    QSize s = QFrame::minimumSizeHint();
    if (m_autoSize == AutoSize::Spring && m_keepText)
        if (const auto* bar = qobject_cast<const StatusPanelBar*>(parentWidget()))
            s.setWidth(std::min(s.width(), std::max(bar->RoomFor(this), m_minWidth)));
    return s;
}

bool StatusPanel::TextShownWhole() const {
    if (!isVisible()) return true;
    // Not clipped by the bar or anything around it (a bar wider than its window is cut off
    // at the window's edge), and the text has its width inside the panel.
    const bool inside = visibleRegion().boundingRect() == rect();
    return inside && m_textLabel->width() >= m_textLabel->sizeHint().width();
}

void StatusPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked(this);
    QFrame::mouseReleaseEvent(event);
}

StatusPanelBar::StatusPanelBar(const QString& name, QWidget* parent) : QStatusBar(parent) {
    setObjectName(name);
    setSizeGripEnabled(false);
}

StatusPanel* StatusPanelBar::AddPanel(const QString& key, const QString& text, const QString& toolTip, bool visible,
                                      StatusPanel::AutoSize autoSize, int minWidth) {
    auto* panel = new StatusPanel(Count() + 1, key, this);
    panel->SetText(text);
    panel->SetToolTip(toolTip);
    panel->SetAutoSize(autoSize);
    panel->SetMinWidth(minWidth);
    addWidget(panel, autoSize == StatusPanel::AutoSize::Spring ? 1 : 0);
    panel->SetVisible(visible);
    connect(panel, &StatusPanel::Clicked, this, &StatusPanelBar::PanelClick);
    m_panels.append(panel);
    return panel;
}

int StatusPanelBar::RoomFor(const StatusPanel* panel) const {
    int used = 0, shown = 0;
    for (const StatusPanel* p : m_panels) {
        if (!p->isVisibleTo(this)) continue;
        ++shown;
        if (p == panel) continue;
        // Not the other's own least width, which would ask for this one's in turn.
        const bool keepingSpring = p->Sizing() == StatusPanel::AutoSize::Spring && p->KeepsTextWhole();
        used += keepingSpring ? p->WholeTextWidth() : p->minimumSizeHint().width();
    }
    // Before and between the panels the bar keeps a few pixels of its own.
    const int gaps = shown * kStatusPanelGap;
    const int frame = width() - contentsRect().width();
    return std::max(0, (m_widest ? m_widest() - frame : contentsRect().width()) - used - gaps);
}

QSize StatusPanelBar::minimumSizeHint() const {
    QSize s = QStatusBar::minimumSizeHint();
    if (m_widest) s.setWidth(std::max(0, std::min(s.width(), m_widest())));
    return s;
}

void StatusPanelBar::WidestChanged() {
    for (StatusPanel* p : m_panels)
        if (p->Sizing() == StatusPanel::AutoSize::Spring && p->KeepsTextWhole()) p->updateGeometry();
    updateGeometry();
}

void StatusPanelBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    // What a text-keeping spring panel may ask for follows the bar's width.
    if (!m_widest) WidestChanged();
}

StatusPanel* StatusPanelBar::Panel(const QString& key) const {
    if (key.isEmpty()) return nullptr;
    for (StatusPanel* p : m_panels)
        if (p->Key() == key) return p;
    return nullptr;
}

StatusPanel* StatusPanelBar::Panel(int index) const {
    if (index < 1 || index > m_panels.size()) return nullptr;
    return m_panels.at(index - 1);
}

StatusPanel& StatusPanelBar::Panels(const QString& key) const {
    StatusPanel* p = Panel(key);
    if (!p) throw AppError(VbErr::ElementNotFound, objectName(), QStringLiteral("Element not found (%1)").arg(key));
    return *p;
}

StatusPanel& StatusPanelBar::Panels(int index) const {
    StatusPanel* p = Panel(index);
    if (!p) throw AppError(VbErr::ElementNotFound, objectName(), QStringLiteral("Element not found (%1)").arg(index));
    return *p;
}

bool StatusPanelBar::AnyPanelVisible() const {
    for (StatusPanel* p : m_panels)
        if (p->Visible()) return true;
    return false;
}
