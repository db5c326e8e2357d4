// The fields that take a typed number only when it is entered (not key by key) and the windows
// around them: a button pressed by its mnemonic, or one that takes no focus, acts on what the
// field shows, as a mouse click that takes the focus or Return does.
#include "CKVHub.h"
#include "CPolarProps.h"
#include "FDisplayChannel.h"
#include "FMCA3MCSParams.h"
#include "FMRV.h"
#include "FRatemeters.h"
#include "FTurretAdvanced.h"
#include "IQV.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestMain.h"
#include "UDeviceConfig.h"
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

FDisplayChannel::Inputs TypedFieldsSpectra() {
    FDisplayChannel::Inputs d;
    d.NbPlots = 2;
    d.PlotValid = {false, false, true};
    d.SdataIn.assign(3, {});
    d.RdataIn.assign(3, {});
    d.WLminIn = {0, 0, 300};
    d.WLmaxIn = {0, 0, 320};
    d.wlinc = {0, 0, 10};
    d.rDWELLs = {0, 0, 1};
    for (int j = 0; j <= 2; ++j) {
        d.SdataIn[2].push_back(1000.0 + j);
        d.RdataIn[2].push_back(1.0);
    }
    return d;
}

// The MRV window while the module does not answer.
QWidget* TypedFieldsMrv() {
    static CKVHub hub(CKVHub::Surroundings{});
    hub.fDebugNoHub = true;
    return new FMRV(hub);
}

// The corrections window over those spectra, on its first page or its operations page.
QWidget* TypedFieldsCorrections(bool operations) {
    static AbsentQV optics;
    FDisplayChannel::Surroundings around;
    around.QV = &optics;
    auto* w = new FDisplayChannel(TypedFieldsSpectra(), around);
    if (operations) w->NextClicked();
    return w;
}

struct TypedFieldCase {
    const char* Name;
    std::function<QWidget*()> Make;
    const char* Field;   // object name
    const char* Typed;
    double Taken;
};

void PrintTo(const TypedFieldCase& c, std::ostream* os) { *os << c.Name; }

double ValueOf(QAbstractSpinBox* field) {
    if (auto* d = qobject_cast<QDoubleSpinBox*>(field)) return d->value();
    if (auto* i = qobject_cast<QSpinBox*>(field)) return i->value();
    return std::nan("");
}

// A case's window, with the field named, on a program folder of its own.
template <class Case>
class WindowFieldTest : public ::testing::TestWithParam<Case> {
protected:
    void Open() {
        const Case& c = this->GetParam();
        window.reset(c.Make());
        field = window->template findChild<QAbstractSpinBox*>(QString::fromLatin1(c.Field));
        ASSERT_NE(field, nullptr);
    }
    bool ShowActive() {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    std::unique_ptr<QWidget> window;
    QAbstractSpinBox* field = nullptr;
};

class TypedFields : public WindowFieldTest<TypedFieldCase> {};

TEST_P(TypedFields, AButtonPressedWithoutLeavingTheFieldActsOnWhatItShows) {
    const TypedFieldCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_FALSE(field->keyboardTracking());
    // A button of the window with a mnemonic, and one that takes no focus, each reading the
    // field when pressed.
    auto* mnemonic = new QPushButton(QStringLiteral("&Jot"), window.get());
    double seen = std::nan("");
    QObject::connect(mnemonic, &QPushButton::clicked, window.get(), [&] { seen = ValueOf(field); });
    ASSERT_TRUE(ShowActive());
    ASSERT_TRUE(field->isEnabled());

    const auto type = [&] {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.Typed));
        ASSERT_NE(ValueOf(field), c.Taken);   // not taken yet
    };
    type();
    QTest::keyClick(field, Qt::Key_J, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::isnan(seen); }, 2000));
    EXPECT_DOUBLE_EQ(seen, c.Taken) << "by the mnemonic";

    window->hide();
    ASSERT_NO_FATAL_FAILURE(Open());
    auto* tool = new QToolButton(window.get());
    seen = std::nan("");
    QObject::connect(tool, &QToolButton::clicked, window.get(), [&] { seen = ValueOf(field); });
    ASSERT_TRUE(ShowActive());
    type();
    QTest::mouseClick(tool, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(seen, c.Taken) << "by a button that takes no focus";
    EXPECT_EQ(QApplication::focusWidget(), field);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TypedFields,
    ::testing::Values(
        TypedFieldCase{"MCA3MCS dwell",
                       [] {
                           auto* d = new FMCA3MCSParams(MCA3MCSSurroundings{});
                           d->SetDwellTimeIndex(100);
                           d->SetDwellUnits(QStringLiteral("us"));
                           d->SetChannels(1024);
                           d->Load();
                           return static_cast<QWidget*>(d);
                       },
                       "txtDwell", "5", 5},
        TypedFieldCase{"corrections dark offset", [] { return TypedFieldsCorrections(false); }, "SchanDO", "250", 250},
        TypedFieldCase{"ratemeters range", [] { return static_cast<QWidget*>(new FRatemeters(RatemeterSurroundings{})); }, "txtRange",
                       "30", 30},
        TypedFieldCase{"turret set-point",
                       [] {
                           static CPolarProps polariser;
                           polariser.SetAngle(0);
                           auto* w = new UDeviceConfig;
                           w->SetExPolar(&polariser);
                           return static_cast<QWidget*>(w);
                       },
                       "cwneExPolarAngle", "30", 30},
        TypedFieldCase{"turret calibration offset", [] { return static_cast<QWidget*>(new FTurretAdvanced(TurretSurroundings{})); },
                       "cwneOffset", "12.5", 12.5},
        TypedFieldCase{"MRV index", TypedFieldsMrv, "cwneIndex1", "5", 5}),
    [](const auto& info) { return TestMain::CaseName(info.param.Name); });

// A button that acts on a field's value refuses a text the field cannot take, with its range,
// instead of acting on the value the field held before.
struct RefusedFieldCase {
    const char* Name;
    std::function<QWidget*()> Make;
    const char* Field;
    const char* Typed;
    const char* Button;   // its caption
    const char* Refusal;
};

void PrintTo(const RefusedFieldCase& c, std::ostream* os) { *os << c.Name; }

class RefusedFields : public WindowFieldTest<RefusedFieldCase> {};

TEST_P(RefusedFields, TheButtonTellsTheRefusalAndActsOnNothing) {
    const RefusedFieldCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    QPushButton* button = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == QString::fromLatin1(c.Button)) button = b;
    ASSERT_NE(button, nullptr);
    window->show();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(c.Typed));
    prompt.QueueMsgBox(Ui::OK);
    button->click();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QString::fromUtf8(c.Refusal));
    EXPECT_TRUE(field->findChild<QLineEdit*>()->text().startsWith(QString::fromLatin1(c.Typed)));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RefusedFields,
    ::testing::Values(
        RefusedFieldCase{"corrections Next", [] { return TypedFieldsCorrections(false); }, "SchanDO", "abc", "&Next>>", "\"abc\" is not a number.\n\nPlease enter a value from 0 to 1000000000."},
        RefusedFieldCase{"corrections constant", [] { return TypedFieldsCorrections(true); }, "CWConstant", "1,5", "Enter constant",
                         "\"1,5\" is not a number.\n\nPlease enter a value from -1000000000 to 1000000000."},
        RefusedFieldCase{"MRV defaults", TypedFieldsMrv, "cwneIndex1", "99", "Set as default", "\"99\" is out of range.\n\nPlease enter a value from 0 to 63."}),
    [](const auto& info) { return TestMain::CaseName(info.param.Name); });

} // namespace
