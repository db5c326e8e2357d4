/*
 * Holds what the prompt, decay and G-factor pages share: a subclass constructor makes its preset
 * boxes with PresetBox, lays them out with Build and fills them with LoadBox, and Build adds the
 * optics boxes and fills them from the devices and the settings. Start commits the fields, lets
 * the subclass store its presets through StorePresets, then stores every optics box into the
 * step's column of the position table and into the settings, all in one settings write, and
 * accepts. Every setting lives in the Settings\Ani section, and the optics keys carry the page's
 * prefix.
 */
#include "FAniStepWizard.h"
#include "CheckedSpinBox.h"
#include "IDevices.h"
#include "MGlobalsSettings.h"
#include "NumberEntry.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

namespace {

const QString kAniSection = QStringLiteral("Settings\\Ani");

// Enter in a presets box moves the focus on, as the step's own order says.
class AniEnterMovesOn : public QObject {
public:
    AniEnterMovesOn(QWidget* next, QObject* parent) : QObject(parent), m_next(next) {}
    // Return and Enter move the focus to m_next and are consumed, so they never reach the dialog,
    // whose default button is Start.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_next->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_next;
};

} // namespace

FAniStepWizard::FAniStepWizard(AniWizardValues& values, IDevices& devices, AniWizardValues::Step step,
                               const QString& keyPrefix, const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_values(values), m_devices(devices), m_step(step), m_prefix(keyPrefix) {
    setWindowTitle(caption);
}

void FAniStepWizard::LoadBox(QSpinBox* box, const QString& key, qint32 defaultValue) {
    // A stored value outside the qint32 range, such as 5000000000, is replaced by the default; one
    // inside it is still clamped by setValue to the box's range.
    const double v = Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), kAniSection, key, defaultValue));
    box->setValue(v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max() ? Vb::CLng(v) : defaultValue);
    // The value recorded is the one the box shows after clamping.
    m_shown.Shown(kAniSection, key, box->value());
}

void FAniStepWizard::SaveLong(const QString& key, qint32 value) const { m_shown.Save(kAniSection, key, value); }

QSpinBox* FAniStepWizard::PresetBox(const char* name, qint32 min, qint32 max, const QString& suffix) {
    auto* box = new NumberSpinBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, max);
    box->setSuffix(suffix);
    box->setMinimumWidth(120);
    return box;
}

void FAniStepWizard::Build(const QString& instruction, const std::vector<std::pair<QString, QSpinBox*>>& presets) {
    auto* presetFrame = new QGroupBox(QStringLiteral("Presets:"), this);
    auto* presetGrid = new QGridLayout(presetFrame);
    auto* info = new QLabel(instruction, presetFrame);
    info->setWordWrap(true);
    presetGrid->addWidget(info, 0, 0, 1, 2);
    int row = 1;
    // Each preset takes one row under the instruction, in the order given, which is also the order
    // Enter follows.
    for (const auto& [label, box] : presets) {
        presetGrid->addWidget(new QLabel(label, presetFrame), row, 0);
        presetGrid->addWidget(box, row, 1);
        ++row;
    }

    auto* optics = new QGroupBox(QStringLiteral("Optics Positions:"), this);
    auto* grid = new QGridLayout(optics);
    grid->addWidget(new QLabel(QStringLiteral("Current:"), optics), 0, 2);
    const char* monoNames[3] = {"Excitation Mono:", "Emission 1 Mono:", "Emission 2 Mono:"};
    for (int i = 0; i < 3; ++i) {
        lblMono[i] = new QLabel(QString::fromLatin1(monoNames[i]), optics);
        lblMono[i]->setObjectName(QStringLiteral("lblMono%1").arg(i));
        auto* box = new NumberSpinBox(optics);
        box->setObjectName(QStringLiteral("cwMono%1").arg(i));
        box->setRange(0, 32767);
        box->setSuffix(QStringLiteral(" nm"));
        cwMono[i] = box;
        lblCurrent[i] = new QLabel(QStringLiteral("0 nm"), optics);
        lblCurrent[i]->setObjectName(QStringLiteral("lblCurrent%1").arg(i));
        // The optics widgets start disabled; LoadOptics enables only those whose device passes its
        // checks.
        for (QWidget* w : {static_cast<QWidget*>(lblMono[i]), static_cast<QWidget*>(cwMono[i]), static_cast<QWidget*>(lblCurrent[i])})
            w->setEnabled(false);
        grid->addWidget(lblMono[i], i + 1, 0);
        grid->addWidget(cwMono[i], i + 1, 1);
        grid->addWidget(lblCurrent[i], i + 1, 2);
    }
    lblTurret = new QLabel(QStringLiteral("Turret:"), optics);
    auto* turret = new NumberSpinBox(optics);
    turret->setObjectName(QStringLiteral("cwTurret"));
    turret->setRange(0, 32767);
    cwTurret = turret;
    lblCurTurret = new QLabel(QStringLiteral("Position 1"), optics);
    lblCurTurret->setObjectName(QStringLiteral("lblCurTurret"));
    for (QWidget* w : {static_cast<QWidget*>(lblTurret), static_cast<QWidget*>(cwTurret), static_cast<QWidget*>(lblCurTurret)})
        w->setEnabled(false);
    grid->addWidget(lblTurret, 4, 0);
    grid->addWidget(cwTurret, 4, 1);
    grid->addWidget(lblCurTurret, 4, 2);
    cmdUseCurrent = new QPushButton(QStringLiteral("Use Current"), optics);
    cmdUseCurrent->setObjectName(QStringLiteral("cmdButton2"));
    grid->addWidget(cmdUseCurrent, 5, 2);

    cmdStart = new QPushButton(QStringLiteral("&Start"), this);
    cmdStart->setObjectName(QStringLiteral("cmdButton1"));
    cmdStart->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdButton0"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(presetFrame);
    layout->addWidget(optics);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Enter moves from one preset box to the next, and from the last to Start.
    for (size_t i = 0; i < presets.size(); ++i) {
        // With two presets, Enter in the first box moves to the second, and Enter in the second
        // moves the focus to Start.
        QWidget* next = i + 1 < presets.size() ? static_cast<QWidget*>(presets[i + 1].second) : cmdStart;
        // Each filter's parent is its box, so Qt deletes it with the box.
        presets[i].second->installEventFilter(new AniEnterMovesOn(next, presets[i].second));
    }
    connect(cmdStart, &QPushButton::clicked, this, [this] { StartClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, &FAniStepWizard::CancelWizard);
    connect(cmdUseCurrent, &QPushButton::clicked, this, &FAniStepWizard::UseCurrent);
    // LoadOptics runs last, once the optics boxes exist.
    LoadOptics();
}

void FAniStepWizard::LoadOptics() {
    for (qint32 df = 1; df <= 3; ++df) {
        const int i = df - 1;
        const QString key = m_prefix + QStringLiteral("MonoPos%1").arg(df);
        // A mono box is offered only when its device is both valid and enabled.
        if (!(m_devices.Valid(df) && m_devices.Enabled(df))) {
            // Start stores the box as it stands, also for a device it does not offer.
            m_shown.Shown(kAniSection, key, cwMono[i]->value());
            continue;
        }
        lblMono[i]->setEnabled(true);
        cwMono[i]->setEnabled(true);
        // The range is set before LoadBox, so a stored position outside the device's limits is
        // clamped into them.
        cwMono[i]->setRange(static_cast<int>(m_devices.MinPos(df, false)), static_cast<int>(m_devices.MaxPos(df)));
        LoadBox(cwMono[i], key, 0);
        lblCurrent[i]->setEnabled(true);
        // The label reads like "500nm"; UseCurrent reads the number back from it.
        lblCurrent[i]->setText(Vb::CStr(m_devices.Pos(df)) + QStringLiteral("nm"));
    }
    const QString turretKey = m_prefix + QStringLiteral("TurretPos");
    // The turret boxes follow device 7's validity alone, with 1 as the first-time position.
    if (m_devices.Valid(7)) {
        lblTurret->setEnabled(true);
        cwTurret->setEnabled(true);
        LoadBox(cwTurret, turretKey, 1);
        lblCurTurret->setEnabled(true);
        lblCurTurret->setText(QStringLiteral("Position ") + Vb::CStr(m_devices.Pos(7)));
    } else {
        m_shown.Shown(kAniSection, turretKey, cwTurret->value());
    }
}

void FAniStepWizard::UseCurrent() {
    // Each mono box takes the number Vb::Val reads from its Current label; a device left disabled
    // still shows "0 nm".
    for (int i = 0; i < 3; ++i) cwMono[i]->setValue(Vb::CInt(Vb::Val(lblCurrent[i]->text())));
    const QString t = lblCurTurret->text();
    // The turret number comes from the label's last character: "Position 1" gives 1, and an empty
    // label gives 0.
    cwTurret->setValue(t.isEmpty() ? 0 : Vb::CInt(Vb::Val(t.right(1))));
}

bool FAniStepWizard::StartClick() {
    // A field that does not commit keeps the dialog open and stores nothing.
    if (!NumberEntry::CommitFields(this)) return false;
    // Start's saves are one write of the settings.
    MGlobals::OneSettingsWrite write;
    // The subclass's presets are stored first, inside the same settings write as the optics.
    StorePresets();
    const int step = static_cast<int>(m_step);
    // With prefix "Decay", device 2 goes to aiAniDevicePositions(2, 2), that is Positions[1][1],
    // and to the key "DecayMonoPos2".
    for (int df = 1; df <= 3; ++df) {
        // Every box is stored, also those of devices left disabled.
        const qint16 v = static_cast<qint16>(cwMono[df - 1]->value());
        m_values.aiAniDevicePositions(df, step) = v;
        SaveLong(m_prefix + QStringLiteral("MonoPos%1").arg(df), v);
    }
    const qint16 turret = static_cast<qint16>(cwTurret->value());
    // The turret takes row 4 of the step's column.
    m_values.aiAniDevicePositions(4, step) = turret;
    SaveLong(m_prefix + QStringLiteral("TurretPos"), turret);
    write.End();
    // m_cancel is cleared only on this path, after every value is stored.
    m_cancel = false;
    accept();
    return true;
}

void FAniStepWizard::CancelWizard() { reject(); }

void FAniStepWizard::reject() {
    // The Cancel button, Escape and the window's close box.
    m_cancel = true;
    QDialog::reject();
}
