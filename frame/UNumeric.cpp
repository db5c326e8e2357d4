#include "UNumeric.h"
#include "NumberEntry.h"
#include "Vb.h"
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// ---- Model ----------------------------------------------------------------------------------

QString UNumericModel::NumberWithUnits(const QString& number) const {
    return number + QLatin1Char(' ') + m_units;
}

void UNumericModel::SetUnits(const QString& units) {
    m_units = units;
    m_text = NumberWithUnits(Vb::CStr(m_spin));
}

void UNumericModel::SetMinMax(qint32 min, qint32 max) {
    m_min = min;
    m_max = max;
}

void UNumericModel::SetValue(float value) {
    // An up-down cannot hold a number outside its limits: it parks at the nearer one while
    // the value itself is still kept.
    qint32 whole = Vb::CLng(value);
    if (whole < m_min) whole = m_min;
    if (whole > m_max) whole = m_max;
    if (whole != m_spin) SpinChanged(whole);
    // A value set by the host replaces a refused text.
    if (!m_refusal.isEmpty()) {
        m_refusal.clear();
        m_text = NumberWithUnits(Vb::CStr(m_spin));
    }
    m_value = value;
}

void UNumericModel::SpinChanged(qint32 newValue) {
    m_spin = newValue;
    m_refusal.clear();
    m_text = NumberWithUnits(Vb::CStr(m_spin));
    m_value = static_cast<float>(m_spin);
    RaiseChange();
}

void UNumericModel::SpinUp() {
    if (m_spin + 1 <= m_max) SpinChanged(m_spin + 1);
}

void UNumericModel::SpinDown() {
    if (m_spin - 1 >= m_min) SpinChanged(m_spin - 1);
}

void UNumericModel::FocusIn() {
    // "12.5 nm" becomes "12.5": everything before the blank in front of the units.
    if (!m_units.isEmpty()) {
        const qsizetype at = m_text.indexOf(m_units, 0, Qt::CaseInsensitive);
        if (at >= 0) m_text = m_text.left(at > 0 ? at - 1 : 0);
    }
    m_selectAll = true;
}

void UNumericModel::KeyUp() {
    m_refusal.clear();
    SpinUp();
    m_text = NumberWithUnits(Vb::CStr(m_spin));
    RaiseChange();
}

void UNumericModel::KeyDown() {
    m_refusal.clear();
    SpinDown();
    m_text = NumberWithUnits(Vb::CStr(m_spin));
    RaiseChange();
}

void UNumericModel::KeyEnter() {
    const bool taken = Accept();
    RaiseChange();
    // A refused entry keeps the box for correction: the host does not move on.
    if (taken && OnEnterKeyPress) OnEnterKeyPress();
}

void UNumericModel::OtherKey() { RaiseChange(); }

bool UNumericModel::Accept(bool leaving) {
    NumberEntry::Limits limits;
    limits.Min = m_min;
    limits.Max = m_max;
    limits.Unit = m_units;
    const NumberEntry::Result r = NumberEntry::Check(m_text, limits);
    if (!r.Taken()) {
        m_refusal = r.Refusal;
        if (!leaving) m_selectAll = true;
        return false;
    }
    m_refusal.clear();
    const float v = static_cast<float>(*r.Value);
    m_spin = Vb::CInt(v);
    const float shown = static_cast<float>(std::nearbyint(static_cast<double>(v) * 10.0) / 10.0);
    m_text = NumberWithUnits(Vb::CStr(shown));
    m_value = v;
    return true;
}

// ---- Widget ---------------------------------------------------------------------------------

UNumeric::UNumeric(QWidget* parent)
    : QWidget(parent), m_txtValue(new QLineEdit(this)), m_up(new QToolButton(this)),
      m_down(new QToolButton(this)) {
    setObjectName(QStringLiteral("UNumeric"));
    m_txtValue->setObjectName(QStringLiteral("txtValue"));
    QFont bold = m_txtValue->font();
    bold.setBold(true);
    m_txtValue->setFont(bold);
    m_txtValue->setMinimumWidth(72);
    m_txtValue->installEventFilter(this);

    // The up-down: two stacked arrow buttons the height of the text box.
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(17);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    m_up->setObjectName(QStringLiteral("spinUp"));
    m_down->setObjectName(QStringLiteral("spinDown"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);

    auto* spin = new QVBoxLayout;
    spin->setContentsMargins(0, 0, 0, 0);
    spin->setSpacing(0);
    spin->addWidget(m_up);
    spin->addWidget(m_down);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    row->addWidget(m_txtValue, 1);
    row->addLayout(spin);
    setFixedHeight(m_txtValue->sizeHint().height());

    m_model.OnChange = [this] { emit ChangeEvent(); };
    m_model.OnEnterKeyPress = [this] { emit EnterKeyPressEvent(); };
    connect(m_txtValue, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_model.SetText(t);
        m_typed = true;
    });
    connect(m_up, &QToolButton::clicked, this, [this] { m_model.SpinUp(); m_typed = false; SyncText(); });
    connect(m_down, &QToolButton::clicked, this, [this] { m_model.SpinDown(); m_typed = false; SyncText(); });
    SyncText();
}

void UNumeric::SyncText() {
    if (m_txtValue->text() != m_model.Text()) m_txtValue->setText(m_model.Text());
    // A refused text is drawn in red until it is corrected or replaced.
    QPalette palette = this->palette();
    if (!m_model.Refusal().isEmpty()) palette.setColor(QPalette::Text, Qt::red);
    m_txtValue->setPalette(palette);
    if (m_model.SelectAllRequested()) {
        m_model.ClearSelectAllRequest();
        m_txtValue->selectAll();
        // A mouse click that gave the focus places the cursor after this; select again once
        // the click is through.
        QTimer::singleShot(0, m_txtValue, [box = m_txtValue] { if (box->hasFocus()) box->selectAll(); });
    }
}

void UNumeric::SetUnits(const QString& units) { m_model.SetUnits(units); SyncText(); }
void UNumeric::SetMinMax(qint32 min, qint32 max) { m_model.SetMinMax(min, max); }
void UNumeric::SetValue(float value) {
    m_model.SetValue(value);
    m_typed = false;
    SyncText();
}

void UNumeric::ShowRefusal() {
    NumberEntry::Refuse(m_model.Refusal(), window()->windowTitle());
    m_txtValue->setFocus(Qt::OtherFocusReason);
    m_txtValue->selectAll();
}

bool UNumeric::CommitTyped() {
    if (!m_typed && m_model.Refusal().isEmpty()) return true;
    m_model.SetText(m_txtValue->text());
    const bool taken = m_model.Accept(!m_txtValue->hasFocus());
    SyncText();
    if (taken) {
        m_typed = false;
        return true;
    }
    NumberEntry::Reveal(this);
    ShowRefusal();
    return false;
}

void UNumeric::TakeAsLeaving() {
    // As the focus-out below, for a text typed since the model last took or set one.
    if (!m_typed) return;
    m_model.SetText(m_txtValue->text());
    if (m_model.Accept(true)) m_typed = false;
    SyncText();
}

void UNumeric::SetEnabled(bool enabled) {
    m_model.SetEnabled(enabled);
    m_txtValue->setEnabled(enabled);
    m_up->setEnabled(enabled);
    m_down->setEnabled(enabled);
}

bool UNumeric::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_txtValue) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        m_model.SetText(m_txtValue->text());
        m_model.FocusIn();
        SyncText();
        break;
    case QEvent::FocusOut:
        m_model.SetText(m_txtValue->text());
        if (m_model.Accept(true)) m_typed = false;
        SyncText();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        m_model.SetText(m_txtValue->text());
        switch (key->key()) {
        case Qt::Key_Up: m_model.KeyUp(); m_typed = false; SyncText(); return true;
        case Qt::Key_Down: m_model.KeyDown(); m_typed = false; SyncText(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_model.KeyEnter();
            SyncText();
            if (m_model.Refusal().isEmpty()) m_typed = false;
            else ShowRefusal();
            return true;
        default: m_model.OtherKey(); break;   // the key then reaches the text box
        }
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
