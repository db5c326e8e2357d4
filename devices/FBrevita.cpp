/*
 * Builds the Brevita settings dialog by hand, fills it from the hub in Load, and sends every edit
 * back through the hub. Rate, sync and delay edits only set a changed flag and enable Apply.
 * Apply, which OK also uses, sends just the flagged values, greys the dialog while it does so, and
 * refreshes the hardware tree. The output button and the password button act on the hub at once,
 * and both go through the password box, which is cleared after each use. m_loading keeps the
 * handlers quiet while Load puts the hub's values into the controls.
 */
#include "FBrevita.h"
#include "CheckedSpinBox.h"
#include "NumberEntry.h"
#include "IKVHub.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kPowerTitle = QStringLiteral("Brevita Password");
const QString kChangeTitle = QStringLiteral("Change Password");
} // namespace

const QList<std::pair<QString, qint32>>& FBrevita::Rates() {
    // Built once on the first call and kept for the life of the program; each entry's Hz value is
    // its item data, which Load's findData and Apply's currentData read back.
    static const QList<std::pair<QString, qint32>> rates{
        {QStringLiteral("1 MHz"), 1000000}, {QStringLiteral("500 KHz"), 500000}, {QStringLiteral("250 KHz"), 250000},
        {QStringLiteral("100 KHz"), 100000}, {QStringLiteral("50 KHz"), 50000},  {QStringLiteral("25 KHz"), 25000},
        {QStringLiteral("10 KHz"), 10000},
    };
    return rates;
}

FBrevita::FBrevita(BrevitaSurroundings around, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_around(std::move(around)) {
    setObjectName(QStringLiteral("FBrevita"));
    setWindowTitle(QStringLiteral("Brevita Settings"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);

    m_rate = new QComboBox(this);
    m_rate->setObjectName(QStringLiteral("cboRate"));
    for (const auto& [text, hz] : Rates()) m_rate->addItem(text, hz);
    m_delay = new NumberSpinBox(this);
    m_delay->setObjectName(QStringLiteral("txtDelay"));
    // The spin box holds the delay within 0-200 ns, the range the hint beside it names.
    m_delay->setRange(0, 200);
    m_delay->setSuffix(QStringLiteral(" ns"));
    auto* syncBox = new QWidget(this);
    m_internal = new QRadioButton(QStringLiteral("Internal"), syncBox);
    m_external = new QRadioButton(QStringLiteral("External"), syncBox);
    auto* syncGroup = new QButtonGroup(this);
    // Ids 0 and 1 stand for internal and external; only the internal option's isChecked is read
    // back.
    syncGroup->addButton(m_internal, 0);
    syncGroup->addButton(m_external, 1);
    auto* syncRow = new QHBoxLayout(syncBox);
    syncRow->setContentsMargins(0, 0, 0, 0);
    syncRow->addWidget(m_internal);
    syncRow->addWidget(m_external);
    syncRow->addStretch();
    m_output = new QPushButton(QStringLiteral("Off"), this);
    m_output->setObjectName(QStringLiteral("tglOutput"));
    m_output->setCheckable(true);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    // The filter moves the default button while the password box has the focus; see eventFilter.
    m_password->installEventFilter(this);
    m_passwordButton = new QPushButton(QStringLiteral("Assign"), this);

    auto* grid = new QGridLayout;
    int row = 0;
    const auto hint = [this](const char* text) {
        // A hint, drawn dimmed; not a disabled control, so Apply's enabling leaves it as it is.
        auto* l = new QLabel(QLatin1String(text), this);
        l->setForegroundRole(QPalette::PlaceholderText);
        return l;
    };
    grid->addWidget(new QLabel(QStringLiteral("Repetition Rate:"), this), row, 0);
    grid->addWidget(m_rate, row, 1);
    grid->addWidget(hint("Value (10KHz - 1MHz):"), row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Sync Delay:"), this), row, 0);
    grid->addWidget(m_delay, row, 1);
    grid->addWidget(hint("Value (0 - 200ns):"), row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Sync Mode:"), this), row, 0);
    grid->addWidget(syncBox, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Output:"), this), row, 0);
    grid->addWidget(m_output, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Password:"), this), row, 0);
    grid->addWidget(m_password, row, 1);
    grid->addWidget(m_passwordButton, row++, 2);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_apply = new QPushButton(QStringLiteral("&Apply"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // activated fires only on a user's choice, so Load's setCurrentIndex does not trip it.
    connect(m_rate, qOverload<int>(&QComboBox::activated), this, [this] {
        if (m_loading) return;
        m_rateChanged = true;
        m_apply->setEnabled(true);
        m_ok->setDefault(true);
    });
    // buttonClicked comes only from user clicks, so Load checking a radio button marks nothing.
    connect(syncGroup, &QButtonGroup::buttonClicked, this, [this] {
        if (m_loading) return;
        m_syncChanged = true;
        m_apply->setEnabled(true);
    });
    // Also while loading: the field taking the hub's value counts as a change.
    connect(m_delay, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
        // When the hub's delay differs from the field's starting value, Load fires this and leaves
        // m_delayChanged set, so the next Apply sends that delay back even though Load then greys
        // Apply.
        m_delayChanged = true;
        m_apply->setEnabled(true);
        m_ok->setDefault(true);
    });
    connect(m_output, &QPushButton::clicked, this, [this](bool checked) { OutputSwitched(checked); });
    connect(m_passwordButton, &QPushButton::clicked, this, &FBrevita::ChangePassword);
    connect(m_ok, &QPushButton::clicked, this, &FBrevita::OK);
    connect(m_apply, &QPushButton::clicked, this, &FBrevita::Apply);
    // Cancel goes through the overridden reject, so m_cancel is set just as it is for Esc and the
    // close box.
    connect(m_cancelButton, &QPushButton::clicked, this, &FBrevita::reject);

    // Load comes after every connection, so the delay field's change reaches its handler.
    Load();
}

FBrevita::~FBrevita() = default;

IKVHub& FBrevita::Hub() const {
    // Without a hub, the dialog works on one shared AbsentKVHub: it reads that class's values and
    // sends to it.
    static AbsentKVHub absent;
    return m_around.Hub ? *m_around.Hub : absent;
}

void FBrevita::Load() {
    // Set before any control is filled, so the rate, sync and output handlers ignore what Load
    // does.
    m_loading = true;
    IKVHub& hub = Hub();
    m_delay->setValue(hub.BVDelay());
    (hub.BVSyncInternal() ? m_internal : m_external)->setChecked(true);
    ShowOutput(hub.BVPowerOn());
    // A hub rate that is not in the list gives index -1 and an empty selection, and Apply then
    // sends no rate.
    m_rate->setCurrentIndex(m_rate->findData(hub.BVRate()));
    ShowPasswordSet(hub.HasBVPassword());
    // Apply starts greyed whatever flags the loading left, since nothing has been edited yet.
    m_cancel = false;
    m_apply->setEnabled(false);
    m_loading = false;
    // The focus goes where the caller asked once the dialog is up.
    QTimer::singleShot(1, this, [this] {
        switch (m_focusOn) {
        case FocusPassword: m_password->setFocus(); break;
        case FocusDelay: m_delay->setFocus(); break;
        // FocusRate and any unknown value both land on the rate list.
        default: m_rate->setFocus(); break;
        }
    });
}

void FBrevita::ShowOutput(bool on) {
    // The output button's signals are held while its state is set from code.
    const QSignalBlocker block(m_output);
    m_output->setChecked(on);
    m_output->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
}

void FBrevita::ShowPasswordSet(bool set) {
    // The box is enabled only while a password exists; without one, users cannot type in it, and
    // OutputSwitched takes its empty text as the matching password.
    m_password->setEnabled(set);
    m_passwordButton->setText(set ? QStringLiteral("Change") : QStringLiteral("Assign"));
}

void FBrevita::ClearPassword() { m_password->clear(); }

void FBrevita::RefreshTree() {
    if (m_around.UpdateHardwareTree) m_around.UpdateHardwareTree();
}

bool FBrevita::eventFilter(QObject* watched, QEvent* event) {
    // Typing the password and pressing Enter switches the output.
    if (watched == m_password && event->type() == QEvent::FocusIn) {
        m_ok->setDefault(false);
        m_output->setDefault(true);
    }
    // Anywhere else, and once the output is switched, Return presses OK again.
    if (watched == m_password && event->type() == QEvent::FocusOut) m_ok->setDefault(true);
    return QDialog::eventFilter(watched, event);
}

void FBrevita::SetAllEnabled(bool enabled) {
    // findChildren is recursive, so every control is switched, the labels and buttons included.
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(enabled);
}

bool FBrevita::Apply() {
    // A refused typed number stops here, before anything is greyed or sent, with every changed
    // flag kept.
    if (!NumberEntry::CommitFields(this)) return false;
    SetAllEnabled(false);
    IKVHub& hub = Hub();
    // Each value is sent only when it is flagged, and each flag is cleared whether or not it was
    // sent.
    if (m_rateChanged && m_rate->currentIndex() >= 0) hub.SetBVRate(m_rate->currentData().toInt());
    m_rateChanged = false;
    if (m_syncChanged) hub.SetBVSyncInternal(m_internal->isChecked());
    m_syncChanged = false;
    if (m_delayChanged) hub.SetBVDelay(m_delay->value());
    m_delayChanged = false;
    RefreshTree();
    // Everything comes back, the password box whatever it was before.
    SetAllEnabled(true);
    m_apply->setEnabled(false);
    return true;
}

void FBrevita::OK() {
    // A failed Apply leaves the dialog open and m_cancel untouched.
    if (!Apply()) return;
    m_cancel = false;
    accept();
}

void FBrevita::reject() {
    // Set before the base reject, so a caller that reads Cancel after the dialog closes sees it.
    m_cancel = true;
    QDialog::reject();
}

void FBrevita::OutputSwitched(bool on) {
    // Ignored while Load fills the dialog.
    if (m_loading) return;
    IKVHub& hub = Hub();
    Ui::Prompt& prompt = Ui::Prompt::Current();
    if (on) {
        const QString typed = m_password->text();
        // Without a password an empty box is the password.
        const bool matches = hub.HasBVPassword() ? !typed.isEmpty() && hub.CheckBVPassword(typed) : typed.isEmpty();
        if (!matches) {
            // The click has already checked the button, so it is turned back off and relabelled.
            ShowOutput(false);
            // Wrong text gets a critical box; an empty box while a password is set gets the
            // information box asking for one.
            if (!typed.isEmpty()) prompt.MsgBox(QStringLiteral("Incorrect password"), Ui::Critical, kPowerTitle);
            else prompt.MsgBox(QStringLiteral("A password is required to turn on the Brevita power"), Ui::Information, kPowerTitle);
            // The box is cleared on every path, so a typed password never stays in it.
            ClearPassword();
            m_password->setFocus();
        } else {
            ClearPassword();
            hub.SetBVPowerOn(true);
            ShowOutput(true);
            m_ok->setDefault(true);
        }
    } else {
        // Switching off needs no password.
        ClearPassword();
        hub.SetBVPowerOn(false);
        ShowOutput(false);
        m_ok->setDefault(true);
    }
    RefreshTree();
}

void FBrevita::ChangePassword() {
    IKVHub& hub = Hub();
    Ui::Prompt& prompt = Ui::Prompt::Current();
    // Used for every give-up: it shows the not-changed box and empties the password box.
    const auto notChanged = [&] {
        prompt.MsgBox(QStringLiteral("Password NOT changed"), Ui::Information, kChangeTitle);
        ClearPassword();
    };
    const bool protectedNow = hub.HasBVPassword();
    if (protectedNow) {
        // The present password: the box's text, or asked for.
        QString current = m_password->text();
        // A cancelled input box gives no value and is treated like an empty answer.
        if (current.isEmpty()) current = prompt.InputBox(QStringLiteral("Please enter the current Brevita password:"), kChangeTitle).value_or(QString());
        if (current.isEmpty()) {
            notChanged();
            return;
        }
        if (!hub.CheckBVPassword(current)) {
            prompt.MsgBox(QStringLiteral("Invalid Password"), Ui::Critical, kChangeTitle);
            return;
        }
    }
    QString fresh;
    // Loops only when the new password equals the current one; every other path breaks out or
    // returns.
    for (;;) {
        const QString answer = prompt.InputBox(QStringLiteral("Please enter new password:"), kChangeTitle).value_or(QString());
        // An empty first answer is taken as a wish to remove the password and goes to the disable
        // question below.
        if (!answer.isEmpty()) {
            if (protectedNow && hub.CheckBVPassword(answer)) {
                prompt.MsgBox(QStringLiteral("New password is the same as current password.\r\n\r\nYou must enter a different password."),
                              Ui::Information, kChangeTitle);
                continue;
            }
            const QString again =
                prompt.InputBox(QStringLiteral("Please enter new password again to verify:"), kChangeTitle).value_or(QString());
            if (again.isEmpty()) {
                notChanged();
                return;
            }
            if (again != answer) {
                prompt.MsgBox(QStringLiteral("Passwords do not match, please try again"), Ui::Exclamation, kChangeTitle);
                ClearPassword();
                return;
            }
            prompt.MsgBox(QStringLiteral("Password has been changed"), Ui::Information, kChangeTitle);
            ShowPasswordSet(true);
            fresh = answer;
            break;
        }
        // DefaultButton2 makes No the default, so Enter keeps the password.
        const int disable = prompt.MsgBox(QStringLiteral("Do you wish to disable the Brevita power password?"),
                                          Ui::YesNo + Ui::Question + Ui::DefaultButton2, kPowerTitle);
        if (disable != Ui::Yes) {
            notChanged();
            return;
        }
        prompt.MsgBox(QStringLiteral("Password has been disabled"), Ui::Information, kChangeTitle);
        ShowPasswordSet(false);
        break;
    }
    // On the disable path fresh is still empty, so the hub is given an empty text; a new password
    // reaches here only after its two entries matched.
    hub.SetBVPassword(fresh);
    ClearPassword();
}

namespace {
// A hub with the LED source at 500 kHz, 20 ns, internal sync, output off, password set.
class BrevitaShotHub : public AbsentKVHub {
public:
    bool BrevitaPresent() const override { return true; }
    qint32 BVRate() const override { return 500000; }
    qint32 BVDelay() const override { return 20; }
    bool BVSyncInternal() const override { return true; }
    bool HasBVPassword() const override { return true; }
};

// Registered at static start-up; the hub is a function-local static, so it outlives every dialog
// the factory makes.
[[maybe_unused]] const bool kFBrevitaScreenshot = ScreenshotRegistry::Register(QStringLiteral("FBrevita"), []() -> QWidget* {
    static BrevitaShotHub hub;
    BrevitaSurroundings around;
    around.Hub = &hub;
    return new FBrevita(around);
});
} // namespace
