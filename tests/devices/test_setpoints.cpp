// Turret-position set-points: clamping of monochromator values, refusal of polariser angles
// out of 0-360, the property-bag text they are kept as (exact round trips, missing names,
// broken texts, quotes through the registry and a registry file), and the editor control.
#include "AppError.h"
#include "CMonoProps.h"
#include "CPolarProps.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MRegistryUtil.h"
#include "PropertyBag.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include "TestMain.h"
#include "UDeviceConfig.h"
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Counts every log line so far that contains the text. Where one test makes several set calls,
// compare against a count taken before the call, as the polariser test does.
int CountLog(const QString& text) {
    int n = 0;
    for (const QString& line : TestLogLines())
        if (line.contains(text)) ++n;
    return n;
}

// Compares the stored bit patterns. This tells an exact round trip apart from EXPECT_FLOAT_EQ,
// which accepts values within four units in the last place.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SetPointTest : public ::testing::Test {
protected:
    TestHome home;
};

// ---- Clamping ------------------------------------------------------------------------------

struct ClampCase {
    // One range and one value are used for both wavelength and bandpass. The two flags say whether
    // each property should log its below-minimum or above-maximum warning, exactly once.
    const char* Name;
    float Lower, Upper, Value, Stored;
    bool MinWarning, MaxWarning;
};
// Makes gtest print a case by its name instead of its bytes.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.Name; }

class Clamping : public SetPointTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(Clamping, WavelengthAndBandpassFollowTheirRange) {
    const ClampCase& c = GetParam();
    CMonoProps mono;
    mono.SetMinMaxWavelength(c.Lower, c.Upper);
    mono.SetMinMaxBandpass(c.Lower, c.Upper);
    mono.Setwavelength(c.Value);
    mono.SetBandpass(c.Value);
    EXPECT_FLOAT_EQ(mono.wavelength(), c.Stored);
    EXPECT_FLOAT_EQ(mono.Bandpass(), c.Stored);
    EXPECT_EQ(CountLog(QStringLiteral("CMonoProps.Wavelength: rMinWavelength")), c.MinWarning ? 1 : 0);
    EXPECT_EQ(CountLog(QStringLiteral("CMonoProps.Wavelength: rMaxWavelength")), c.MaxWarning ? 1 : 0);
    EXPECT_EQ(CountLog(QStringLiteral("CMonoProps.Bandpass: rMinBandpass")), c.MinWarning ? 1 : 0);
    EXPECT_EQ(CountLog(QStringLiteral("CMonoProps.Bandpass: rMaxBandpass")), c.MaxWarning ? 1 : 0);
}

// Clamping checks the minimum first, then the maximum. For 800..200 with 100, the value is raised
// to 800, then lowered to 200, and both warnings are logged. For 500, it is raised to 800 and then
// lowered to 200 in the same way. For 0..0, 450 is lowered to 0 with only the maximum warning.
const ClampCase kClamps[] = {
    {"below the range is raised", 200, 800, 150, 200, true, false},
    {"above the range is lowered", 200, 800, 900, 800, false, true},
    {"inside the range is kept", 200, 800, 450, 450, false, false},
    {"the limits themselves are kept", 200, 800, 800, 800, false, false},
    // Minimum first, then maximum: an inverted range ends at its upper limit with both lines.
    {"an inverted range raises then lowers", 800, 200, 100, 200, true, true},
    {"an inverted range lowers a value between", 800, 200, 500, 200, true, true},
    {"a fresh object stores 0", 0, 0, 450, 0, false, true},
};

// Builds each instance's test name from the case's Name and its index.
INSTANTIATE_TEST_SUITE_P(Cases, Clamping, ::testing::ValuesIn(kClamps),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name, info.index); });

TEST_F(SetPointTest, ClampWarningsNameTheLimitAndTheValue) {
    CMonoProps mono;
    mono.SetMinMaxWavelength(200, 800);
    mono.SetMinMaxBandpass(0.5f, 16);
    mono.Setwavelength(150.5f);
    mono.SetBandpass(32);
    // The warning shows the limit and the requested value in short form: 200 and 150.5, then 16
    // and 32.
    EXPECT_EQ(CountLog(QStringLiteral(" :Warning - CMonoProps.Wavelength: rMinWavelength = 200, rNewWavelength = 150.5, setting to minimum")), 1);
    EXPECT_EQ(CountLog(QStringLiteral(" :Warning - CMonoProps.Bandpass: rMaxBandpass = 16, rNewBandpass  = 32, setting to maximum")), 1);
}

TEST_F(SetPointTest, ANewRangeLeavesTheValueAlone) {
    CMonoProps mono;
    mono.SetMinMaxWavelength(200, 800);
    mono.Setwavelength(700);
    // Narrowing the range does not re-clamp. The 700 stays above the new maximum of 600.
    mono.SetMinMaxWavelength(200, 600);
    EXPECT_FLOAT_EQ(mono.wavelength(), 700);
    EXPECT_FLOAT_EQ(mono.MaxWavelength(), 600);
}

struct AngleCase {
    float Angle;
    bool Accepted;
};

// Each case starts from a fresh polariser at 90. A refused angle keeps 90 and adds exactly one
// warning line. Both 0 and 360 are accepted, while -0.001 is refused.
TEST_F(SetPointTest, PolariserAnglesOutsideZeroTo360AreRefused) {
    const AngleCase cases[] = {{0, true}, {360, true}, {54.7f, true}, {360.5f, false}, {-1, false}, {-0.001f, false}};
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.Angle);
        CPolarProps polar;
        polar.SetAngle(90);
        const int before = CountLog(QStringLiteral("CPolarProps.Angle"));
        polar.SetAngle(c.Angle);
        EXPECT_FLOAT_EQ(polar.Angle(), c.Accepted ? c.Angle : 90);
        EXPECT_EQ(CountLog(QStringLiteral("CPolarProps.Angle")) - before, c.Accepted ? 0 : 1);
    }
    EXPECT_EQ(CountLog(QStringLiteral(" :Warning - CPolarProps.Angle: rNewAngle = 360.5, bad parameter")), 1);
}

// ---- The property bag ----------------------------------------------------------------------

// A set-point as a stored text may hold it: a wavelength outside its range, values that have
// no short decimal form.
CMonoProps Awkward() {
    // The bag is written directly, so the values bypass clamping. The wavelength 1234.56787 lies
    // above its 800.1 maximum, the bandpass maximum 1e-7 is below its 0.1 minimum, and 1/3 has no
    // short decimal form.
    XMLPropertyBag bag;
    bag.WriteProperty(QStringLiteral("rWavelength"), 1234.56787f);
    bag.WriteProperty(QStringLiteral("rMinWavelength"), 199.99f);
    bag.WriteProperty(QStringLiteral("rMaxWavelength"), 800.1f);
    bag.WriteProperty(QStringLiteral("rBandpass"), 1.0f / 3.0f);
    bag.WriteProperty(QStringLiteral("rMinBandpass"), 0.1f);
    bag.WriteProperty(QStringLiteral("rMaxBandpass"), 1e-7f);
    CMonoProps mono;
    mono.DeSerialise(bag.Contents());
    return mono;
}

TEST_F(SetPointTest, ATextGivesBackEveryValueExactly) {
    const CMonoProps source = Awkward();
    ASSERT_FLOAT_EQ(source.wavelength(), 1234.56787f);   // outside its range, kept by the restore
    CMonoProps copy;
    copy.DeSerialise(source.Serialise());
    // SameBits is used because EXPECT_FLOAT_EQ would accept a text that lost the last bits.
    EXPECT_TRUE(SameBits(copy.wavelength(), source.wavelength()));
    EXPECT_TRUE(SameBits(copy.MinWavelength(), 199.99f));
    EXPECT_TRUE(SameBits(copy.MaxWavelength(), 800.1f));
    EXPECT_TRUE(SameBits(copy.Bandpass(), source.Bandpass()));
    EXPECT_TRUE(SameBits(copy.MinBandpass(), 0.1f));
    EXPECT_TRUE(SameBits(copy.MaxBandpass(), 1e-7f));

    CPolarProps polar, polarCopy;
    polar.SetAngle(54.7356f);
    polarCopy.DeSerialise(polar.Serialise());
    EXPECT_TRUE(SameBits(polarCopy.Angle(), 54.7356f));
}

TEST_F(SetPointTest, TheBagKeepsTheNamesInOrderAndReadsAMissingNameAsZero) {
    CMonoProps mono;
    const QString text = mono.Serialise();
    QStringList order;
    // Each name's position in the default object's text must increase in the listed order.
    for (const char* name : {"rWavelength", "rMinWavelength", "rMaxWavelength", "rBandpass", "rMinBandpass", "rMaxBandpass"})
        order << QString::number(text.indexOf(QStringLiteral("\"%1\"").arg(QLatin1String(name))));
    for (int i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1].toInt(), order[i].toInt()) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));   // one line, as a registry value

    CMonoProps restored = Awkward();
    // A text holding only rMaxWavelength replaces the whole object, not just that field. Every
    // name it lacks reads as 0, so Awkward's wavelength becomes 0.
    restored.DeSerialise(QStringLiteral("<PropertyBag><Property Name=\"rMaxWavelength\" Type=\"Single\">900</Property></PropertyBag>"));
    EXPECT_FLOAT_EQ(restored.MaxWavelength(), 900);
    EXPECT_FLOAT_EQ(restored.wavelength(), 0);
    EXPECT_FLOAT_EQ(restored.MinBandpass(), 0);
}

TEST_F(SetPointTest, ABrokenTextRaisesAndLeavesTheObjectAsItWas) {
    const QString valid = Awkward().Serialise();
    // The broken texts are: empty, a bare number, half a valid text, a wrong root element, a
    // non-numeric value, a wrong element name, and a second bag appended after a valid one.
    const QString broken[] = {
        QString(),
        QStringLiteral("450"),
        valid.left(valid.size() / 2),
        QStringLiteral("<Other><Property Name=\"rAngle\">1</Property></Other>"),
        QStringLiteral("<PropertyBag><Property Name=\"rAngle\">ninety</Property></PropertyBag>"),
        QStringLiteral("<PropertyBag><Value Name=\"rAngle\">1</Value></PropertyBag>"),
        valid + QStringLiteral("<PropertyBag/>"),
    };
    for (const QString& text : broken) {
        SCOPED_TRACE(text.toStdString());
        CPolarProps polar;
        polar.SetAngle(45);
        EXPECT_THROW(polar.DeSerialise(text), AppError);
        EXPECT_FLOAT_EQ(polar.Angle(), 45);
        CMonoProps mono = Awkward();
        try {
            mono.DeSerialise(text);
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.Number, XMLPropertyBag::ErrBadContents);
        }
        // The wavelength is unchanged after every broken text, so no field of the object is
        // changed before the whole text has been accepted.
        EXPECT_FLOAT_EQ(mono.wavelength(), 1234.56787f);
    }
}

TEST_F(SetPointTest, ATextWithQuotesSurvivesTheRegistry) {
    const CMonoProps source = Awkward();
    const QString text = source.Serialise();
    ASSERT_TRUE(text.contains(QLatin1Char('"')));
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\TurretScan"), QStringLiteral("ExMono1"), text);
    const QString back = MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\TurretScan"), QStringLiteral("ExMono1"), QString());
    EXPECT_EQ(back, text);
    CMonoProps copy;
    copy.DeSerialise(back);
    EXPECT_TRUE(SameBits(copy.wavelength(), source.wavelength()));
}

TEST_F(SetPointTest, ATextWithQuotesSurvivesARegistryFile) {
    CPolarProps source;
    source.SetAngle(54.7356f);
    QString escaped = source.Serialise();
    // Backslashes are doubled before the quotes are escaped. In the other order, the backslash
    // added before each quote would itself be doubled, and the file would read back with a stray
    // backslash.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    const QString file = home.Path() + QStringLiteral("/setpoints.reg");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\TurretScan]\r\n");
    f.write(("\"ExPolar1\"=\"" + escaped + "\"\r\n").toLatin1());
    f.close();
    // LoadV5RegFile must undo the .reg escaping, so that GetSetting returns the serialised text
    // exactly.
    ASSERT_TRUE(MRegistryUtil::LoadV5RegFile(file));
    CPolarProps copy;
    copy.DeSerialise(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\TurretScan"), QStringLiteral("ExPolar1"), QString()));
    EXPECT_TRUE(SameBits(copy.Angle(), 54.7356f));
}

// ---- The editor control --------------------------------------------------------------------

class DeviceConfigTest : public SetPointTest {
protected:
    // The emission monochromator copies the excitation one: range 200..800, bandpass 1..16, at 450
    // and 4. The polarisers get 10 and 20, so a value written to the wrong object shows.
    void SetUp() override {
        ex.SetMinMaxWavelength(200, 800);
        ex.SetMinMaxBandpass(1, 16);
        ex.Setwavelength(450);
        ex.SetBandpass(4);
        em = ex;
        exPol.SetAngle(10);
        emPol.SetAngle(20);
    }
    // Selecting all first makes the typed text replace the shown value instead of adding to it.
    // Return commits it.
    static void Enter(QDoubleSpinBox* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    CMonoProps ex, em;
    CPolarProps exPol, emPol;
    UDeviceConfig config;
};

TEST_F(DeviceConfigTest, GivingAnObjectShowsItWithoutWritingBack) {
    // A restored set-point may lie outside its range; the field cannot show it, the object keeps it.
    XMLPropertyBag bag;
    bag.SaveObject(ex);
    bag.WriteProperty(QStringLiteral("rWavelength"), 900);
    ex.DeSerialise(bag.Contents());
    config.SetExMono(&ex);
    config.SetExPolar(&exPol);
    QDoubleSpinBox* wl = config.Edit(UDeviceConfig::ExMonoWL);
    EXPECT_DOUBLE_EQ(wl->minimum(), 200);
    EXPECT_DOUBLE_EQ(wl->maximum(), 800);
    // The field clamps its display to its 800 maximum. Giving the object does not write that 800
    // back, so the object keeps 900.
    EXPECT_DOUBLE_EQ(wl->value(), 800);
    EXPECT_FLOAT_EQ(ex.wavelength(), 900);
    EXPECT_DOUBLE_EQ(config.Edit(UDeviceConfig::ExMonoBP)->maximum(), 16);
    EXPECT_DOUBLE_EQ(config.Edit(UDeviceConfig::ExPolarAngle)->maximum(), 360);
    EXPECT_DOUBLE_EQ(config.Edit(UDeviceConfig::ExPolarAngle)->value(), 10);
}

TEST_F(DeviceConfigTest, EnteredValuesGoToTheirOwnObject) {
    config.SetExMono(&ex);
    config.SetEmMono(&em);
    config.SetExPolar(&exPol);
    config.SetEmPolar(&emPol);
    config.show();
    Enter(config.Edit(UDeviceConfig::EmMonoWL), QStringLiteral("520"));
    Enter(config.Edit(UDeviceConfig::ExMonoBP), QStringLiteral("8"));
    Enter(config.Edit(UDeviceConfig::EmPolarAngle), QStringLiteral("54.7"));
    // Each entry changes only its own object and property. The other monochromator and polariser
    // keep their SetUp values.
    EXPECT_FLOAT_EQ(em.wavelength(), 520);
    EXPECT_FLOAT_EQ(ex.wavelength(), 450);
    EXPECT_FLOAT_EQ(ex.Bandpass(), 8);
    EXPECT_FLOAT_EQ(em.Bandpass(), 4);
    EXPECT_FLOAT_EQ(emPol.Angle(), 54.7f);
    EXPECT_FLOAT_EQ(exPol.Angle(), 10);
}

TEST_F(DeviceConfigTest, EnabledKeepsWhatWasGivenAndWhatIsMissing) {
    config.SetExMono(&ex);
    config.SetEmMono(&em);
    config.SetEmPolar(&emPol);   // no excitation polariser
    config.SetControlEnabled(UDeviceConfig::EmMonoBP, false);
    config.SetControlEnabled(UDeviceConfig::ExPolarAngle, true);
    // SetEnabled(true) leaves off any control disabled through SetControlEnabled. It also leaves
    // off the controls with no object, even where SetControlEnabled asked for true, as for the
    // excitation polariser here.
    config.SetEnabled(true);
    EXPECT_TRUE(config.Enabled());
    EXPECT_TRUE(config.Label(UDeviceConfig::ExMonoWL)->isEnabled());
    EXPECT_TRUE(config.Edit(UDeviceConfig::EmMonoWL)->isEnabled());
    EXPECT_FALSE(config.Label(UDeviceConfig::EmMonoBP)->isEnabled());
    EXPECT_FALSE(config.Edit(UDeviceConfig::EmMonoBP)->isEnabled());
    EXPECT_FALSE(config.Label(UDeviceConfig::ExPolarAngle)->isEnabled());
    EXPECT_FALSE(config.Edit(UDeviceConfig::ExPolarAngle)->isEnabled());
    EXPECT_TRUE(config.Edit(UDeviceConfig::EmPolarAngle)->isEnabled());

    config.SetEnabled(false);
    // There are six controls, enumerated 0 to 5. All of them go off, and the per-control flags are
    // remembered for the next SetEnabled(true).
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(config.Edit(static_cast<UDeviceConfig::EControl>(i))->isEnabled());
    config.SetControlEnabled(UDeviceConfig::EmMonoBP, true);
    config.SetEnabled(true);
    EXPECT_TRUE(config.Edit(UDeviceConfig::EmMonoBP)->isEnabled());
}

TEST_F(DeviceConfigTest, AnUnknownFieldPairIsFatal) {
    struct Ended {};
    Ui::ScriptedPrompt prompt;
    prompt.QueueMsgBox(Ui::OK);
    // The hook throws Ended instead of ending the process, so the test can observe the fatal path.
    // Resetting the hook afterwards keeps later tests from ending the same way.
    MGlobals::SetProcessEndHook([](int) { throw Ended{}; });
    // Control number 6 is past the last control. It logs a Critical "Case Else" line and ends the
    // process after the queued box.
    EXPECT_THROW(config.SetControlEnabled(6, true), Ended);
    MGlobals::SetProcessEndHook(nullptr);
    EXPECT_EQ(CountLog(QStringLiteral(" :Critical - UDeviceConfig.ControlEnabled: Case Else, eCtl = 6")), 1);
}

TEST_F(DeviceConfigTest, TheControlKeepsItsSize) {
    config.resize(400, 400);
    // Whatever resize asks for, the control keeps its fixed width and height.
    EXPECT_EQ(config.size(), QSize(UDeviceConfig::FixedWidth, UDeviceConfig::FixedHeight));
}

} // namespace
