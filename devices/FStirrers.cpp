/*
 * Controls up to four sample stirrers through CKVHub: which positions run, their direction, their
 * speed, and whether they keep running when the program closes. User changes only set a mark per
 * setting and enable Apply and Cancel. Apply then sends just the marked settings, ramping the
 * speed one step at a time with pauses, and rereads the hub through LoadState. m_suppress is
 * shared by all handlers: it is set while the dialog changes its own controls or while Busy, and
 * it stops those changes from marking and blocks Cancel and closing. OK applies with m_closing set
 * and then closes; Capture stops the running stirrers and restarts them from speed 1.
 */
#include "FStirrers.h"
#include "CKVHub.h"
#include "ScreenshotRegistry.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDial>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

// The knob's pointer colour: red while a speed ramp or a capture is under way, green at rest.
const QColor FStirrers::PointerRed = QColor(255, 0, 0);
const QColor FStirrers::PointerGreen = QColor(0, 255, 0);

namespace {
const QString kCaption = QStringLiteral("Sample Stirrers");
}

FStirrers::FStirrers(CKVHub& hub, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_hub(hub) {
    setObjectName(QStringLiteral("FStirrers"));
    setWindowTitle(kCaption);
    // Pause calls Wait, which by default blocks the calling thread, so the window handles no
    // events during a ramp.
    Wait = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };

    m_status = new QGroupBox(QStringLiteral("Status:"), this);
    auto* statusGrid = new QGridLayout(m_status);
    statusGrid->addWidget(new QLabel(QStringLiteral("Running:"), m_status), 0, 0, 1, 2);
    // Positions are numbered 1 to 4 and stored at those indices. They fill two columns starting at
    // grid row 1: position 3 goes to row 2, column 0, from (3-1)/2 = 1 and (3-1)%2 = 0.
    for (int n = 1; n <= 4; ++n) {
        m_positions[n] = new QCheckBox(QStringLiteral("Position %1").arg(n), m_status);
        statusGrid->addWidget(m_positions[n], 1 + (n - 1) / 2, (n - 1) % 2);
        connect(m_positions[n], &QCheckBox::clicked, this, [this, n] { ClickPosition(n); });
    }
    m_all = new QCheckBox(QStringLiteral("All"), m_status);
    m_none = new QCheckBox(QStringLiteral("None"), m_status);
    statusGrid->addWidget(m_all, 3, 0);
    statusGrid->addWidget(m_none, 3, 1);
    connect(m_all, &QCheckBox::clicked, this, [this] { ClickAll(); });
    connect(m_none, &QCheckBox::clicked, this, [this] { ClickNone(); });

    m_direction = new QGroupBox(QStringLiteral("Direction:"), this);
    auto* dirLayout = new QVBoxLayout(m_direction);
    m_clockwise = new QRadioButton(QStringLiteral("Clockwise"), m_direction);
    m_counter = new QRadioButton(QStringLiteral("Counter-Clockwise"), m_direction);
    m_clockwise->setChecked(true);
    dirLayout->addWidget(m_clockwise);
    dirLayout->addWidget(m_counter);
    dirLayout->addStretch();
    // Either option marks the direction; which one is checked is read only in Apply.
    for (QRadioButton* option : {m_clockwise, m_counter})
        connect(option, &QRadioButton::clicked, this, [this] {
            if (m_suppress) return;
            m_markDir = true;
            Mark();
        });

    auto* speedFrame = new QGroupBox(QStringLiteral("Speed:"), this);
    auto* speedLayout = new QVBoxLayout(speedFrame);
    m_knob = new QDial(speedFrame);
    m_knob->setObjectName(QStringLiteral("cwkSpeed"));
    m_knob->setRange(MinSpeed, MaxSpeed);
    m_knob->setNotchesVisible(true);
    m_knob->setWrapping(false);
    m_knob->setFixedSize(90, 90);
    m_speedText = new QLabel(speedFrame);
    m_speedText->setAlignment(Qt::AlignCenter);
    speedLayout->addWidget(m_knob, 0, Qt::AlignHCenter);
    speedLayout->addWidget(m_speedText);
    // The speed text always follows the knob, but only a turn by the user marks the speed.
    connect(m_knob, &QDial::valueChanged, this, [this](int v) {
        m_speedText->setText(QString::number(v));
        if (m_suppress) return;
        m_markSpeed = true;
        Mark();
    });

    m_leave = new QCheckBox(QStringLiteral("Leave my stirrers running when I close Kestrova."), this);
    connect(m_leave, &QCheckBox::clicked, this, [this] {
        if (m_suppress) return;
        m_markLeave = true;
        Mark();
    });

    // Made in the order they stand in their row, which is the order Tab visits them.
    m_capture = new QPushButton(QStringLiteral("Ca&pture"), this);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_apply = new QPushButton(QStringLiteral("&Apply"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    // Apply and Cancel are enabled only by Mark and disabled again by Apply.
    m_apply->setEnabled(false);
    m_cancelButton->setEnabled(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { OK(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_capture, &QPushButton::clicked, this, [this] { Capture(); });

    auto* frames = new QHBoxLayout;
    frames->addWidget(m_status);
    frames->addWidget(m_direction);
    frames->addWidget(speedFrame);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_capture);
    buttons->addStretch();
    for (QPushButton* b : {m_ok, m_apply, m_cancelButton}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addWidget(m_leave);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetPointer(PointerGreen);
    m_ok->setDefault(true);
    // Runs last, once every control exists, and with m_suppress set, so loading marks nothing.
    LoadState();
}

void FStirrers::Pause(int ms) {
    // With Wait emptied this does nothing, which removes every pause from Apply and Capture.
    if (Wait) Wait(ms);
}

// Sets c on both the highlight and button roles of the knob's palette.
void FStirrers::SetPointer(const QColor& c) {
    m_pointer = c;
    QPalette pal = m_knob->palette();
    pal.setColor(QPalette::Highlight, c);
    pal.setColor(QPalette::Button, c);
    m_knob->setPalette(pal);
}

// Keeps the caller's m_suppress, so it can be called inside LoadState or a busy phase without
// clearing it. repaint draws at once, because a ramp blocks in Pause and the event loop would not
// redraw between steps.
void FStirrers::ShowSpeed(int v) {
    const bool was = m_suppress;
    m_suppress = true;
    m_knob->setValue(v);
    m_speedText->setText(QString::number(v));
    m_suppress = was;
    m_knob->repaint();
}

void FStirrers::ShowAllNone() {
    // All is ticked only when all four positions are, and None only when none is; with two ticked,
    // both are cleared.
    int ticked = 0;
    for (int n = 1; n <= 4; ++n) ticked += m_positions[n]->isChecked() ? 1 : 0;
    const bool was = m_suppress;
    m_suppress = true;
    m_all->setChecked(ticked == 4);
    m_none->setChecked(ticked == 0);
    m_suppress = was;
}

void FStirrers::LoadState() {
    const bool was = m_suppress;
    m_suppress = true;
    // A position shows ticked only if its stirrer is present and running.
    for (int n = 1; n <= 4; ++n) m_positions[n]->setChecked(m_hub.Stir_IsPresent(n) && m_hub.Stir_IsRunning(n));
    // Direction 1 is shown as clockwise, and any other value as counter-clockwise.
    if (m_hub.Stir_GetDir() == 1) m_clockwise->setChecked(true);
    else m_counter->setChecked(true);
    ShowSpeed(m_hub.Stir_GetSpeed());
    m_leave->setChecked(m_hub.IgnoreStirrersOnClose);
    ShowAllNone();
    m_suppress = was;
}

void FStirrers::Mark() {
    m_apply->setEnabled(true);
    m_cancelButton->setEnabled(true);
}

// Marks position n for Apply whatever its new state, since Apply compares nothing with the hub.
void FStirrers::ClickPosition(int n) {
    if (m_suppress) return;
    m_markPos[n] = true;
    Mark();
    ShowAllNone();
}

// Ticks and marks every position, so Apply starts all four, even those already ticked.
void FStirrers::ClickAll() {
    if (m_suppress) return;
    for (int n = 1; n <= 4; ++n) {
        m_positions[n]->setChecked(true);
        ClickPosition(n);
    }
    ShowAllNone();
}

// Clears and marks all four, so Apply stops each of them.
void FStirrers::ClickNone() {
    if (m_suppress) return;
    for (int n = 1; n <= 4; ++n) {
        m_positions[n]->setChecked(false);
        ClickPosition(n);
    }
    ShowAllNone();
}

// Opens a busy phase: a wait cursor, a progress caption, and a guard object over the status and
// direction frames, OK, Capture and the leave box, held in m_busy until Idle. If Busy is called
// again first, the guard is not rebuilt. m_suppress stays set throughout, so reject and closeEvent
// refuse to close.
void FStirrers::Busy(const QString& caption) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(caption);
    if (!m_busy) m_busy.emplace(std::initializer_list<QWidget*>{m_status, m_direction, m_ok, m_capture, m_leave});
    m_suppress = true;
}

// Ends the phase Busy began, in reverse order: the guard is released, OK becomes the default
// again, the caption is restored and one override cursor is removed.
void FStirrers::Idle() {
    m_suppress = false;
    m_busy.reset();
    m_ok->setDefault(true);
    setWindowTitle(kCaption);
    QApplication::restoreOverrideCursor();
}

void FStirrers::Apply() {
    Busy(QStringLiteral("Applying Changes..."));
    // SetE2Value(1, 1) is sent only when changes are pending; an OK with nothing marked finds
    // Apply disabled and skips it.
    if (m_apply->isEnabled()) m_hub.SetE2Value(1, 1);
    m_apply->setEnabled(false);
    m_cancelButton->setEnabled(false);

    // anyStart is true when a marked position is now ticked, meaning a stirrer is to start.
    bool anyPosition = false;
    bool anyStart = false;
    for (int n = 1; n <= 4; ++n) {
        anyPosition = anyPosition || m_markPos[n];
        anyStart = anyStart || (m_markPos[n] && m_positions[n]->isChecked());
    }
    if (anyPosition) {
        // When a position changed, the speed is handled here. target is the knob's value if the
        // speed was marked, else the hub's current speed. When ramping, the speed drops to 1
        // before any position starts or stops, then climbs one step per pause: target 4 gives 1,
        // pause, 2, pause, 3, pause, 4. m_markSpeed is then cleared so that the block below does
        // not run again.
        const int target = m_markSpeed ? m_knob->value() : m_hub.Stir_GetSpeed();
        // A starting stirrer (or a new speed) comes up from the lowest speed.
        const bool ramp = m_markSpeed || anyStart;
        if (ramp) {
            m_hub.Stir_ChangeStirSpeed(1);
            ShowSpeed(1);
            SetPointer(PointerRed);
        }
        for (int n = 1; n <= 4; ++n) {
            if (!m_markPos[n]) continue;
            if (m_positions[n]->isChecked()) m_hub.Stir_StartOne(n);
            else m_hub.Stir_StopOne(n);
            m_markPos[n] = false;
        }
        if (ramp) {
            for (int v = 2; v <= target; ++v) {
                Pause(RampStepMs);
                m_hub.Stir_ChangeStirSpeed(v);
                ShowSpeed(v);
            }
            SetPointer(PointerGreen);
        }
        m_markSpeed = false;
    }
    // Only the speed changed. A lower speed is sent at once; a higher one is climbed step by step,
    // with a pause between steps but none after the last. From 3 to 6 that sends 4, 5 and 6 with
    // two pauses.
    if (m_markSpeed) {
        const int current = m_hub.Stir_GetSpeed();
        const int wanted = m_knob->value();
        if (wanted < current) {
            m_hub.Stir_ChangeStirSpeed(wanted);
        } else if (wanted > current) {
            SetPointer(PointerRed);
            for (int v = current + 1; v <= wanted; ++v) {
                ShowSpeed(v);
                m_hub.Stir_ChangeStirSpeed(v);
                if (v != wanted) Pause(RampStepMs);
            }
            SetPointer(PointerGreen);
        }
        m_markSpeed = false;
    }
    if (m_markDir) {
        // The hub takes 1 for clockwise and 0 for counter-clockwise.
        m_hub.Stir_ChangeStirDir(m_clockwise->isChecked() ? 1 : 0);
        m_markDir = false;
    }
    if (m_markLeave) {
        m_hub.IgnoreStirrersOnClose = m_leave->isChecked();
        m_markLeave = false;
    }
    // Skipped when OK is closing the dialog.
    if (!m_closing) LoadState();
    Idle();
}

// Records the speed and which stirrers run, then stops them all, sets speed 1 and waits
// CaptureSettleMs. It restarts only the stirrers that were running, then climbs back to the
// recorded speed. With speed 3 the sequence is 1, settle, restart, pause, 2, pause, 3. No marks
// change and LoadState is not called.
void FStirrers::Capture() {
    Busy(QStringLiteral("Capturing..."));
    SetPointer(PointerRed);
    const int speed = m_hub.Stir_GetSpeed();
    std::array<bool, 5> running{};
    for (int n = 1; n <= 4; ++n) running[n] = m_hub.Stir_IsRunning(n);
    m_hub.Stir_StopAll();
    ShowSpeed(1);
    m_hub.Stir_ChangeStirSpeed(1);
    Pause(CaptureSettleMs);
    for (int n = 1; n <= 4; ++n)
        if (running[n]) m_hub.Stir_StartOne(n);
    Pause(RampStepMs);
    for (int v = 2; v <= speed; ++v) {
        ShowSpeed(v);
        m_hub.Stir_ChangeStirSpeed(v);
        if (v != speed) Pause(RampStepMs);
    }
    SetPointer(PointerGreen);
    Idle();
}

// m_closing is set before Apply, so Apply skips LoadState and closeEvent lets the close through.
// done then closes with Accepted even if nothing was marked.
void FStirrers::OK() {
    m_closing = true;
    Apply();
    done(QDialog::Accepted);
}

void FStirrers::reject() {
    if (m_suppress) return;   // Apply or Capture is running
    // Set only here, and in closeEvent for a close that does not come through OK.
    m_cancel = true;
    QDialog::reject();
}

void FStirrers::closeEvent(QCloseEvent* event) {
    // While a busy phase runs, the close box is ignored unless OK is closing. m_cancel is true for
    // any close that does not come through OK.
    if (m_suppress && !m_closing) {
        event->ignore();
        return;
    }
    m_cancel = !m_closing;
    QDialog::closeEvent(event);
}

namespace {

// A hub that is not there: every stirrer stopped, speed 0, counter-clockwise.
[[maybe_unused]] const bool kFStirrersScreenshot = ScreenshotRegistry::Register(QStringLiteral("FStirrers"), []() -> QWidget* {
    // Static so that the hub outlives this factory call while the dialog keeps its reference.
    static CKVHub hub(CKVHub::Surroundings{});
    hub.fDebugNoHub = true;
    auto* d = new FStirrers(hub);
    return d;
});

} // namespace
