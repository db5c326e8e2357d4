// The phosphorescence light source's presets and stored values, and the custom source window:
// the field rules, what OK stores in each mode (mode 0 only the trigger), and that the values
// come back through the settings.
#include "CLightSource.h"
#include "FLightSource.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

class LightSourceTest : public ::testing::Test {
protected:
    // Writes a value under Settings\Sources, the section CLightSource reads its custom values
    // from.
    void Save(const char* key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Sources"), QLatin1String(key), v);
    }
    QString Stored(const char* key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Sources"), QLatin1String(key), QStringLiteral("<none>"));
    }
    TestHome home;
};

TEST_F(LightSourceTest, PresetsBySource) {
    // The cases below read these custom values. Only Custom uses the maxrate, but delay 12 and
    // duration 7 come back for every source.
    Save("PHOS_CustomMaxrate", 450);
    Save("PHOS_CustomDelay", 12);
    Save("PHOS_CustomDuration", 7);
    struct Case {
        const char* source;
        const char* trigger;
        bool rateEdit, delayEdit, durationEdit, rateVisible, master;
        qint32 maxrate;
    };
    // Each row gives the source and stored trigger, then the expected edit flags for rate, delay
    // and duration, rate visibility, master mode and maxrate. Custom with a Source trigger loses
    // every edit and master mode, while Custom with Nexaport can edit all three.
    const Case cases[] = {
        {"Chromivo", "Nexaport", false, true, true, false, true, 0},
        {"SolvaneXF", "Nexaport", false, true, false, true, true, 300},
        {"PhosLamp", "Source (StartA)", false, true, false, true, true, 30},
        {"Custom", "Nexaport", true, true, true, true, true, 450},
        {"Custom", "Source (StartA)", false, false, false, true, false, 450},
        {"Custom", "Source (StartB)", false, false, false, true, false, 450},
    };
    for (const Case& c : cases) {
        // The trigger is stored before Initialise, which reads it.
        Save("PHOS_CustomTrigger", QLatin1String(c.trigger));
        CLightSource ls;
        ls.Initialise(QLatin1String(c.source));
        const std::string at = std::string(c.source) + " / " + c.trigger;
        EXPECT_EQ(ls.Source(), QLatin1String(c.source)) << at;
        // Initialise also stores the name as PHOS_Source.
        EXPECT_EQ(Stored("PHOS_Source"), QLatin1String(c.source)) << at;
        EXPECT_EQ(ls.TriggerCon(), QLatin1String(c.trigger)) << at;
        EXPECT_EQ(ls.RateEdit(), c.rateEdit) << at;
        EXPECT_EQ(ls.DelayEdit(), c.delayEdit) << at;
        EXPECT_EQ(ls.DurationEdit(), c.durationEdit) << at;
        EXPECT_EQ(ls.RateVisible(), c.rateVisible) << at;
        EXPECT_EQ(ls.Mastermode(), c.master) << at;
        EXPECT_EQ(ls.maxrate(), c.maxrate) << at;
        EXPECT_EQ(ls.Delay(), 12) << at;
        EXPECT_EQ(ls.Duration(), 7) << at;
    }
}

TEST_F(LightSourceTest, AnEmptyOrUnknownNameKeepsThePresetItHad) {
    // Before Initialise the source reads "invalid".
    CLightSource fresh;
    EXPECT_EQ(fresh.Source(), QStringLiteral("invalid"));
    // With nothing stored, an empty name leaves the source empty, the delay not editable, the
    // default duration 2 and the trigger Nexaport.
    fresh.Initialise(QString());
    EXPECT_EQ(fresh.Source(), QString());
    EXPECT_FALSE(fresh.DelayEdit());
    EXPECT_EQ(fresh.Duration(), 2) << "the stored default duration";
    EXPECT_EQ(fresh.TriggerCon(), QStringLiteral("Nexaport"));

    CLightSource ls;
    ls.Initialise(QStringLiteral("PhosLamp"));
    // An unknown name is taken as the source, but the PhosLamp preset stays: maxrate 30 and an
    // editable delay.
    ls.Initialise(QStringLiteral("Lamp-9"));
    EXPECT_EQ(ls.Source(), QStringLiteral("Lamp-9"));
    EXPECT_EQ(ls.maxrate(), 30);
    EXPECT_TRUE(ls.DelayEdit());
    // An empty name takes the stored one.
    CLightSource later;
    // The empty name is replaced by "Lamp-9", which the Initialise above stored.
    later.Initialise(QString());
    EXPECT_EQ(later.Source(), QStringLiteral("Lamp-9"));
}

TEST_F(LightSourceTest, WindowFieldRules) {
    CLightSource ls;
    ls.Initialise(QStringLiteral("Custom"));
    FLightSource d(&ls, FLightSource::Phosphorescence);
    // Delay and duration together are held to 100 at most. A duration of 50 after a delay of 70
    // lowers the delay to 50, and a delay of 80 then lowers the duration to 20.
    d.DelayField()->setValue(70);
    d.DurationField()->setValue(50);
    EXPECT_EQ(d.DelayField()->value(), 50);
    d.DelayField()->setValue(80);
    EXPECT_EQ(d.DurationField()->value(), 20);
    // Each pair is a typed rate and the text the field keeps. Values above 1000 become 1000;
    // negatives, letters and empty text become 0.
    const std::pair<const char*, const char*> rates[] = {{"2500", "1000"}, {"-3", "0"}, {"abc", "0"}, {"", "0"}, {"250", "250"}, {"1000", "1000"}};
    for (const auto& [typed, kept] : rates) {
        d.RateField()->setText(QLatin1String(typed));
        EXPECT_EQ(d.RateField()->text(), QLatin1String(kept)) << typed;
    }
}

TEST_F(LightSourceTest, PhosphorescenceOKStoresAllFourAndTheyComeBack) {
    CLightSource ls;
    ls.Initialise(QStringLiteral("Custom"));
    FLightSource d(&ls, FLightSource::Phosphorescence);
    EXPECT_EQ(d.TriggerList()->currentText(), QStringLiteral("Nexaport"));
    EXPECT_TRUE(d.DelayField()->isEnabled());
    d.DelayField()->setValue(15);
    d.DurationField()->setValue(25);
    // A leading space is accepted, and 600 comes back.
    d.RateField()->setText(QStringLiteral(" 600"));
    d.ApplyOK();
    EXPECT_FALSE(d.Cancelled());

    // A new source reads back the values that OK stored.
    CLightSource back;
    back.Initialise(QStringLiteral("Custom"));
    EXPECT_EQ(back.Delay(), 15);
    EXPECT_EQ(back.Duration(), 25);
    EXPECT_EQ(back.maxrate(), 600);
    EXPECT_EQ(back.TriggerCon(), QStringLiteral("Nexaport"));
    EXPECT_TRUE(back.RateEdit());

    // Triggered from outside: the fields are not editable and the source is no longer master.
    FLightSource again(&back, FLightSource::Phosphorescence);
    QComboBox* list = again.TriggerList();
    list->setCurrentIndex(list->findText(QStringLiteral("Source (StartB)")));
    // setCurrentIndex alone does not emit activated, which Qt sends only on a user's choice. It is
    // emitted here so the form reacts to the new trigger.
    emit list->activated(list->currentIndex());
    EXPECT_FALSE(again.DelayField()->isEnabled());
    EXPECT_FALSE(again.RateField()->isEnabled());
    // OK now stores the StartB trigger, so the next Custom source is not master and cannot edit
    // its delay.
    again.ApplyOK();
    CLightSource slave;
    slave.Initialise(QStringLiteral("Custom"));
    EXPECT_FALSE(slave.Mastermode());
    EXPECT_FALSE(slave.DelayEdit());
}

TEST_F(LightSourceTest, TCSPCModeOKStoresOnlyTheTrigger) {
    Save("PHOS_CustomDelay", 12);
    Save("PHOS_CustomDuration", 30);
    Save("PHOS_CustomMaxrate", 200);
    CLightSource ls;
    ls.Initialise(QStringLiteral("Custom"));
    FLightSource d(&ls, FLightSource::TCSPC);
    // In TCSPC mode the trigger list holds only "Source (StartA)".
    EXPECT_EQ(d.TriggerList()->count(), 1);
    EXPECT_EQ(d.TriggerList()->currentText(), QStringLiteral("Source (StartA)"));
    EXPECT_FALSE(d.DelayField()->isEnabled());
    // The delay field stays 0 rather than taking the stored 12.
    EXPECT_EQ(d.DelayField()->value(), 0) << "not filled from the source";
    d.ApplyOK();
    EXPECT_EQ(Stored("PHOS_CustomTrigger"), QStringLiteral("Source (StartA)"));
    // The stored delay, duration and maxrate are left as they were.
    EXPECT_EQ(Stored("PHOS_CustomDelay"), QStringLiteral("12"));
    EXPECT_EQ(Stored("PHOS_CustomDuration"), QStringLiteral("30"));
    EXPECT_EQ(Stored("PHOS_CustomMaxrate"), QStringLiteral("200"));
}

TEST_F(LightSourceTest, FixedTriggerModeAndCancel) {
    Save("PHOS_CustomTrigger", QStringLiteral("Source (StartA)"));
    CLightSource ls;
    ls.Initialise(QStringLiteral("Custom"));
    {
        // The inner scope destroys this form before ShowForm opens another.
        FLightSource d(&ls, FLightSource::FixedTrigger);
        // In fixed-trigger mode the list is disabled but still shows the stored trigger.
        EXPECT_FALSE(d.TriggerList()->isEnabled());
        EXPECT_EQ(d.TriggerList()->currentText(), QStringLiteral("Source (StartA)"));
        EXPECT_FALSE(d.DelayField()->isEnabled());
    }
    Ui::ScriptedPrompt prompt;
    // The queued function runs in place of the dialog's own loop: it changes the delay, then
    // rejects the form.
    prompt.QueueModal([](QDialog& dialog) {
        auto& form = static_cast<FLightSource&>(dialog);
        form.DelayField()->setValue(40);
        form.reject();
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(FLightSource::ShowForm(FLightSource::Phosphorescence, &ls));
    // The prompt's last ask carries the form's text, "Custom Source".
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Custom Source"));
    // Rejecting stores nothing, so the delay set before the reject never reaches the settings.
    EXPECT_EQ(Stored("PHOS_CustomDelay"), QStringLiteral("<none>"));
}

} // namespace
