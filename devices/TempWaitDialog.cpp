/*
 * A base dialog for waits. The constructor makes a timer whose ticks run the subclass's Tick
 * inside ErrorBoundary, and the timer starts only when the window is shown. Finish, reject and the
 * close box all set the finished flag and stop the timer. Cancel tells whether the wait ended
 * early.
 */
#include "TempWaitDialog.h"
#include "ErrorBoundary.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

TempWaitDialog::TempWaitDialog(const QString& name, int tickMs, ITempControl& control,
                               std::function<void(const QString&)> showReading, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_control(control), m_showReading(std::move(showReading)) {
    setObjectName(name);
    setWindowTitle(QStringLiteral("Please wait..."));
    m_timer = new QTimer(this);
    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this,
            [this, name] { ErrorBoundary::Run(name + QStringLiteral(".Timer1_Timer"), [this] { Tick(); }); });
}

QHBoxLayout* TempWaitDialog::CancelRow(const QString& caption) {
    auto* cancel = new QPushButton(caption, this);
    connect(cancel, &QPushButton::clicked, this, [this] { CancelWait(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    return buttons;
}

void TempWaitDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shown runs before the timer starts; a wait that has already finished is shown without
    // starting the timer.
    Shown();
    if (!m_finished) m_timer->start();
}

void TempWaitDialog::CancelWait() { Finish(true); }

void TempWaitDialog::Finish(bool cancel) {
    m_cancel = cancel;
    m_finished = true;
    m_timer->stop();
    // done is called only when the window is visible, so a Finish before the window is shown only
    // records the outcome.
    if (isVisible()) done(cancel ? QDialog::Rejected : QDialog::Accepted);
}

void TempWaitDialog::reject() {
    // The first Esc or reject cancels through Finish, which closes the window itself; once the
    // wait is finished, the base reject runs.
    if (!m_finished) Finish(true);
    else QDialog::reject();
}

void TempWaitDialog::closeEvent(QCloseEvent* event) {
    // Closing with the close box counts as a cancel; the flags and the timer are handled here
    // because Finish is not called on this path.
    if (!m_finished) {
        m_cancel = true;
        m_finished = true;
        m_timer->stop();
    }
    QDialog::closeEvent(event);
}
