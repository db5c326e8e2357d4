#include "CXBox.h"
#include "MDebug.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {
enum Id { IdOK = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

std::vector<int> IdsFor(qint32 buttons) {
    switch (buttons) {
    case 0: return {IdCancel}; // the single button of an OK box answers OK
    case 1: return {IdOK, IdCancel};
    case 2: return {IdAbort, IdRetry, IdIgnore};
    case 3: return {IdYes, IdNo, IdCancel};
    case 5: return {IdRetry, IdCancel};
    case 4:
    default: return {IdYes, IdNo};
    }
}

QString StandardCaption(int id) {
    switch (id) {
    case IdOK: return QStringLiteral("OK");
    case IdCancel: return QStringLiteral("Cancel");
    case IdAbort: return QStringLiteral("&Abort");
    case IdRetry: return QStringLiteral("&Retry");
    case IdIgnore: return QStringLiteral("&Ignore");
    case IdYes: return QStringLiteral("&Yes");
    case IdNo: return QStringLiteral("&No");
    }
    return QString();
}
}

CXBox::CXBox()
    : Title(VersionInfo::Title()),
      m_captions{QStringLiteral("&OK"), QStringLiteral("&Cancel"), QStringLiteral("Not initialised")} {}

QString CXBox::ButtonCaption(int index) const {
    return index >= 1 && index <= 3 ? m_captions[static_cast<size_t>(index - 1)] : QString();
}

void CXBox::SetButtonCaption(int index, const QString& caption) {
    if (index >= 1 && index <= 3) m_captions[static_cast<size_t>(index - 1)] = caption;
}

qint32 CXBox::ResultOf(int buttonId) {
    switch (buttonId) {
    case IdOK: case IdAbort: case IdYes: return 1;
    case IdRetry: case IdNo: return 2;
    case IdIgnore: return 3;
    default: return 0;
    }
}

qint32 CXBox::Show() {
    if (!hWnd) {
        MDebug::LogMessage(QStringLiteral("CXBox.Show: called with hWnd = 0!"), 1);
        return 0;
    }
    if (!hWndParent) hWndParent = hWnd;
    m_timedOut = false;
    CXBoxDialog dialog(*this, hWndParent);
    const int answer = Ui::Prompt::Current().ShowModal(dialog);
    return ResultOf(answer);
}

CXBoxDialog::CXBoxDialog(CXBox& box, QWidget* parent)
    : QDialog(parent), m_box(box), m_ids(IdsFor(box.Buttons)) {
    setWindowTitle(box.Title);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    auto* iconLabel = new QLabel(this);
    QIcon icon;
    if (!box.UserIconResourceID.isEmpty()) icon = QIcon(box.UserIconResourceID);
    if (icon.isNull()) {
        QStyle::StandardPixmap sp = QStyle::SP_MessageBoxQuestion;
        switch (box.Icon) {
        case 16: sp = QStyle::SP_MessageBoxCritical; break;
        case 48: sp = QStyle::SP_MessageBoxWarning; break;
        case 64: sp = QStyle::SP_MessageBoxInformation; break;
        default: break;
        }
        icon = style()->standardIcon(sp);
    }
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    iconLabel->setPixmap(icon.pixmap(iconSize, iconSize));
    iconLabel->setAlignment(Qt::AlignTop);

    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->addWidget(iconLabel);
    top->addSpacing(12);
    top->addWidget(m_text, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const int defaultIndex = box.DefaultButton == 512 ? 2 : box.DefaultButton == 256 ? 1 : 0;
    for (size_t i = 0; i < m_ids.size(); ++i) {
        const int id = m_ids[i];
        auto* b = new QPushButton(CaptionOf(id), this);
        b->setObjectName(QStringLiteral("button%1").arg(id));
        connect(b, &QPushButton::clicked, this, [this, id] { Press(id); });
        if (static_cast<int>(i) == defaultIndex) { b->setDefault(true); b->setFocus(); }
        row->addWidget(b);
        m_buttons.push_back(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    UpdateText();
    m_timer.setInterval(std::max(1, box.TimerInterval));
    connect(&m_timer, &QTimer::timeout, this, &CXBoxDialog::Tick);
}

QString CXBoxDialog::CaptionOf(int id) const {
    switch (id) {
    case IdOK: case IdYes: case IdAbort: return m_box.ButtonCaption(1);
    case IdNo: case IdRetry: return m_box.ButtonCaption(2);
    case IdIgnore: return m_box.ButtonCaption(3);
    default:
        // Cancel keeps the system's caption. The single button of an OK box carries the Cancel
        // id (so that Escape and closing answer it) but the system captions it OK.
        return StandardCaption(m_box.Buttons == 0 ? int(IdOK) : id);
    }
}

QString CXBoxDialog::Text() const { return m_text->text(); }

void CXBoxDialog::UpdateText() {
    QString text = m_box.Prompt;
    if (m_box.TimedClose)
        text.replace(QStringLiteral("$TIME$"),
                     Vb::Format(static_cast<double>(m_box.TimerDuration) - m_box.TimerInitialCount, QStringLiteral("0")));
    m_text->setText(text);
}

int CXBoxDialog::ControlToPress() const {
    int id = 0;
    const qint32 b = m_box.Buttons, d = m_box.TimerDefaultButton;
    if (b == 0) id = d == 0 ? IdCancel : 0;
    else if (b == 4) id = d == 0 ? IdYes : d == 256 ? IdNo : 0;
    else id = d == 0 ? IdAbort : d == 256 ? IdRetry : d == 512 ? IdIgnore : 0;
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end() ? id : 0;
}

void CXBoxDialog::Tick() {
    m_box.TimerInitialCount += static_cast<float>(m_box.TimerInterval) / 1000.f;
    UpdateText();
    // Ticks of a fraction of a second need not land exactly on the duration: stop when it is
    // reached or passed, so the countdown always ends.
    if (m_box.TimerInitialCount + 1e-4f >= static_cast<float>(m_box.TimerDuration)) {
        m_timer.stop();
        m_box.m_timedOut = true;
        if (const int id = ControlToPress()) Press(id);
    }
}

void CXBoxDialog::Press(int controlId) {
    m_timer.stop();
    // An OK box's single button answers OK.
    done(m_box.Buttons == 0 && controlId == IdCancel ? IdOK : controlId);
}

void CXBoxDialog::reject() {
    // Closing the window answers Cancel where the box has one (OK in an OK box); boxes without
    // Cancel cannot be closed that way.
    if (std::find(m_ids.begin(), m_ids.end(), int(IdCancel)) != m_ids.end()) Press(IdCancel);
}

void CXBoxDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_box.ParentCentered && parentWidget()) {
        const QRect p = parentWidget()->window()->frameGeometry();
        adjustSize();
        move(qRound(p.left() + p.width() / 2.0 - width() / 2.0), qRound(p.top() + p.height() / 2.0 - height() / 2.0));
    }
    if (m_box.TimedClose) {
        UpdateText();
        m_timer.start();
    }
}
