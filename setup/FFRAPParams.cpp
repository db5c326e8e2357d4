#include "FFRAPParams.h"
#include "ITavorin.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "TabOrder.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using MDebug::Log;

const QString kFrapParamsSection = QStringLiteral("Settings\\FRAP");

QString FrapParamsSetting(const char* key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), kFrapParamsSection, QString::fromLatin1(key), def);
}


} // namespace

FFRAPParams::FFRAPParams(ITavorin& laser, QWidget* parent) : QDialog(parent), m_laser(laser) {
    setWindowTitle(QStringLiteral("FRAP parameters"));
    setObjectName(QStringLiteral("FFRAPParams"));

    auto* bleach = new QGroupBox(QStringLiteral("Bleaching parameters"), this);
    optLaserMode[0] = new QRadioButton(QStringLiteral("CW"), bleach);
    optLaserMode[1] = new QRadioButton(QStringLiteral("Pulsed"), bleach);
    optLaserMode[0]->setChecked(true);
    m_lblPower = new QLabel(QStringLiteral("Power level:"), bleach);
    cboLaserPower = new QComboBox(bleach);
    m_lblRate = new QLabel(QStringLiteral("Repetition Rate:"), bleach);
    cboRate = new QComboBox(bleach);
    cwLaserOnDuration = new DecimalSpinBox(bleach);
    cwLaserOnDuration->setDecimals(6);
    cwLaserOnDuration->setRange(0.0, 3600.0);
    cwLaserOnDuration->setSuffix(QStringLiteral(" s"));
    auto* modes = new QHBoxLayout;
    modes->addWidget(optLaserMode[0]);
    modes->addWidget(optLaserMode[1]);
    modes->addStretch();
    auto* b = new QGridLayout(bleach);
    b->addLayout(modes, 0, 0, 1, 2);
    b->addWidget(m_lblPower, 1, 0);
    b->addWidget(cboLaserPower, 1, 1);
    b->addWidget(m_lblRate, 2, 0);
    b->addWidget(cboRate, 2, 1);
    b->addWidget(new QLabel(QStringLiteral("Bleach duration:"), bleach), 3, 0);
    b->addWidget(cwLaserOnDuration, 3, 1);

    auto* acquisition = new QGroupBox(QStringLiteral("Data acquisition"), this);
    cboRate2 = new QComboBox(acquisition);
    cboDwell = new QComboBox(acquisition);
    cboDwell->addItems({QStringLiteral("0.1s"), QStringLiteral("1.0s"), QStringLiteral("10s")});
    cwTimeRange = new DecimalSpinBox(acquisition);
    cwTimeRange->setDecimals(1);
    cwTimeRange->setRange(0.1, 100000.0);
    cwTimeRange->setSuffix(QStringLiteral(" s"));
    auto* a = new QGridLayout(acquisition);
    a->addWidget(new QLabel(QStringLiteral("Monitoring repetition rate:"), acquisition), 0, 0);
    a->addWidget(cboRate2, 0, 1);
    a->addWidget(new QLabel(QStringLiteral("Time resolution:"), acquisition), 1, 0);
    a->addWidget(cboDwell, 1, 1);
    a->addWidget(new QLabel(QStringLiteral("Time range:"), acquisition), 2, 0);
    a->addWidget(cwTimeRange, 2, 1);

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bleach);
    layout->addWidget(acquisition);
    layout->addWidget(new QLabel(QStringLiteral("Note: bleaching will start at 10% of the total time range"), this));
    layout->addLayout(buttons);

    connect(optLaserMode[0], &QRadioButton::toggled, this, [this] { ShowLaserMode(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Apply()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    Load();
    // On the chosen laser mode, its focus shown.
    Ui::OpenOnFirstControl(*this);
}

double FFRAPParams::DwellOf(int index) {
    switch (index) {
    case 0: return 0.1;
    case 1: return 1.0;
    case 2: return 10.0;
    default: return 0.0;
    }
}

int FFRAPParams::DwellIndexOf(const QString& stored) {
    if (stored == QLatin1String("0.1")) return 0;
    if (stored == QLatin1String("1")) return 1;
    if (stored == QLatin1String("10")) return 2;
    return -1;
}

void FFRAPParams::Load() {
    Log(QStringLiteral("FFRAPParams.Form_Load: ..."));
    m_cancel = false;
    for (const qint32 percent : ITavorin::CWPowerLevelPercent) cboLaserPower->addItem(QString::number(percent) + QLatin1Char('%'));
    ShowLaserMode();
    const qint32 maxrate = m_laser.maxrate();
    if (maxrate == 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("No head connected"));
        cboDwell->setCurrentIndex(-1);
        return;
    }
    Log(QStringLiteral("FFRAPParams.Form_Load: maxrate is ") + QString::number(maxrate));
    for (qint32 r = 1; r <= maxrate; ++r) {
        const QString text = m_laser.RepetitionRateStr(r);
        cboRate->addItem(text);
        cboRate2->addItem(text);
    }
    const int present = m_laser.RepetitionRateIndex() - 1;
    cboRate->setCurrentIndex(present);
    cboRate2->setCurrentIndex(present);

    cwLaserOnDuration->setValue(Vb::Val(FrapParamsSetting("LaserOnTime", 1)));
    const bool pulsed = FrapParamsSetting("LaserOnMode", QStringLiteral("CW")) == QLatin1String("Pulsed");
    optLaserMode[pulsed ? 1 : 0]->setChecked(true);
    ShowLaserMode();
    // A saved position in the list selects it. Without one (first use, or a head with fewer
    // rates) the laser's present rate stays selected: a run given no rate would set the laser
    // to index 0, its external trigger, and bleach or monitor without pulses.
    const auto selectSaved = [](QComboBox* list, qint32 position) {
        if (position >= 0 && position < list->count()) list->setCurrentIndex(position);
    };
    selectSaved(cboRate, Vb::CLng(Vb::Val(FrapParamsSetting("LaserOnRepRate", 0))) - 1);
    selectSaved(cboRate2, Vb::CLng(Vb::Val(FrapParamsSetting("MonitoringRepRate", 0))) - 1);
    const qint32 power = Vb::CLng(Vb::Val(FrapParamsSetting("LaserOnPower", 0)));
    if (power >= 0 && power < cboLaserPower->count()) {
        cboLaserPower->setCurrentIndex(power);
    } else {
        // A level the laser does not have: the list shows its first, which OK then keeps.
        Log(QStringLiteral("FFRAPParams.Form_Load: LaserOnPower ") + QString::number(power) +
                QStringLiteral(" is not one of the laser's power levels, the first (") + cboLaserPower->itemText(0) +
                QStringLiteral(") is selected"),
            MDebug::Warning);
        cboLaserPower->setCurrentIndex(0);
    }
    cwTimeRange->setValue(Vb::Val(FrapParamsSetting("AcquisitionTime", 10)));
    cboDwell->setCurrentIndex(DwellIndexOf(FrapParamsSetting("DwellTime", QStringLiteral("0.1"))));
    m_loaded = true;
    // What the window opens on, the laser's present rate included, is what OK saves unless the
    // user changes it.
    for (const auto& [key, value] : SettingValues(false)) m_opened.Shown(kFrapParamsSection, QString::fromLatin1(key), value);
    Log(QStringLiteral("FFRAPParams.Form_Load: OK"));
}

void FFRAPParams::ShowLaserMode() {
    const bool cw = optLaserMode[0]->isChecked();
    m_lblPower->setVisible(cw);
    cboLaserPower->setVisible(cw);
    m_lblRate->setVisible(!cw);
    cboRate->setVisible(!cw);
}

bool FFRAPParams::Apply() {
    Log(QStringLiteral("FFRAPParams.Apply: ..."));
    // Without a laser head there is nothing to bleach with and no rate to monitor at: the
    // values would be saved without the laser's answers.
    if (!m_loaded) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("No head connected"), Ui::Exclamation, QStringLiteral("Error"));
        return false;
    }
    const double dwell = DwellOf(cboDwell->currentIndex());
    if (dwell > 0.0 && dwell >= cwTimeRange->value()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The acquisition time must be longer than the time resolution"),
                                     Ui::OKOnly, QStringLiteral("Error"));
        return false;
    }
    // OK's saves are one write of the settings; what the user left as the window showed it is
    // the program's record (held without a box where the settings may not be written).
    MGlobals::OneSettingsWrite write;
    const auto values = SettingValues(true);
    for (const auto& [key, value] : values) {
        const QString name = QString::fromLatin1(key);
        if (name.endsWith(QLatin1String("_Hz"))) {
            // A rate in Hz is the laser's answer for the rate chosen: as the window showed it
            // exactly where the rate is.
            const QString rate = name.chopped(3);
            for (const auto& [other, chosen] : values)
                if (rate == QLatin1String(other) && m_opened.Unchanged(kFrapParamsSection, rate, chosen)) m_opened.Shown(kFrapParamsSection, name, value);
        }
        m_opened.Save(kFrapParamsSection, name, value);
    }
    write.End();
    Log(QStringLiteral("FFRAPParams.Apply: OK"));
    return true;
}

std::vector<std::pair<const char*, QVariant>> FFRAPParams::SettingValues(bool inHz) const {
    std::vector<std::pair<const char*, QVariant>> v = {
        {"LaserOnTime", Vb::CStr(cwLaserOnDuration->value())},
        {"LaserOnMode", optLaserMode[0]->isChecked() ? QStringLiteral("CW") : QStringLiteral("Pulsed")},
    };
    const bool connected = inHz && m_laser.fConnected();
    if (cboRate->currentIndex() >= 0) {
        v.push_back({"LaserOnRepRate", cboRate->currentIndex() + 1});
        if (connected) v.push_back({"LaserOnRepRate_Hz", m_laser.RepetitionRateInHz(cboRate->currentIndex() + 1)});
    }
    if (cboRate2->currentIndex() >= 0) {
        v.push_back({"MonitoringRepRate", cboRate2->currentIndex() + 1});
        if (connected) v.push_back({"MonitoringRepRate_Hz", m_laser.RepetitionRateInHz(cboRate2->currentIndex() + 1)});
    }
    // The laser takes its power level by index; the run records the per cent it stands for.
    v.push_back({"LaserOnPower", cboLaserPower->currentIndex()});
    v.push_back({"AcquisitionTime", Vb::CStr(cwTimeRange->value())});
    const char* dwell[3] = {"0.1", "1", "10"};
    if (cboDwell->currentIndex() >= 0 && cboDwell->currentIndex() <= 2)
        v.push_back({"DwellTime", QString::fromLatin1(dwell[cboDwell->currentIndex()])});
    return v;
}

void FFRAPParams::reject() {
    m_cancel = true;
    QDialog::reject();
}
