// The configurator's window: start-up, page switching, every page's values loaded and written,
// values the pages cannot show left alone, typed values checked, presets, failures reported.
#include "ConfiguratorFixture.h"
#include "FExtendedFilters.h"
#include "MConfigGlobals.h"
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include "Hive.h"
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// One expected value: the text Stored must return for the section and key, with <absent> where the
// key must not have been written.
struct Expected {
    const char* section;
    const char* key;
    const char* text;
};

// What OK writes from an empty registry: the loaders' defaults, every page.
const Expected kDefaultsWritten[] = {
    {"KVHub\\Motor", "DeviceExistsAt1", "False"}, {"KVHub\\Motor", "MonoEnabled1", "False"},
    {"KVHub\\Motor", "DeviceNameAt1", ""}, {"KVHub\\Motor", "GratingFor1", "0"}, {"KVHub\\Motor", "DispersionFor3", "0"},
    {"Settings\\Quorvane", "Present", "False"}, {"Settings\\Quorvane", "Debug", "False"}, {"Settings", "TessilonReady", "False"},
    {"KVHub\\Motor", "DeviceExistsAt4", "False"}, {"KVHub\\Motor", "DeviceNameAt6", ""}, {"KVHub\\Motor", "Addr5", "0"},
    {"KVHub", "Present", "False"}, {"KVHub", "Debug", "False"}, {"KVHub\\Motor", "Present", "False"},
    {"KVHub\\TAC", "Present", "False"}, {"KVHub\\BiasedAmp", "Present", "False"}, {"KVHub\\Brevita", "Present", "False"},
    {"Settings", "SampleThermoPresent", "False"}, {"KVHub", "Port", "1"}, {"Settings", "TACCalDiscriminator", "0.1"},
    {"DAQCard", "Type", "99"}, {"Settings", "6602Present", "False"}, {"Settings", "P7888Present", "False"},
    {"DAQCard\\HubB", "TypeBiPresent", "<absent>"}, {"KVHub\\TAC", "Range", "<absent>"}, {"KVHub\\TAC", "TACRange", "<absent>"},
    {"KVHub\\Focus", "Present1", "False"}, {"KVHub\\Focus", "Addr1", "78"}, {"KVHub\\Focus", "Addr4", "78"},
    {"KVHub\\Motor", "StirrerPresent4", "False"}, {"KVHub\\Motor", "DeviceExistsAt7", "False"}, {"KVHub\\Motor", "DeviceNameAt7", ""},
    {"Settings", "TempPresent", "False"}, {"Settings\\TempControl", "Debug", "False"}, {"Settings\\TempControl", "Type", "1"},
    {"Settings\\TempControl\\Eurotherm", "Port", "1"}, {"Settings\\TempControl\\Cryostat", "Model", "<absent>"},
    {"Settings\\Microscope", "MicroscopePresent", "False"}, {"Settings\\Microscope", "ControllerType", "Marzhauser"},
    {"Settings\\Microscope", "Port", "0"}, {"Settings\\Microscope", "BaudRate", "9600"},
    {"Settings\\Microscope\\Stage", "xBacklash", "0"}, {"Settings\\Microscope\\Stage", "zBacklash", "0"},
    {"Settings\\Raman", "Present", "False"}, {"Settings\\Raman", "RamanType", "<absent>"},
    {"Settings\\Raman", "ExtendedEdgeFilters", "False"}, {"Settings\\Raman", "ExtendedEmissionFilters", "False"},
};

} // namespace

// The window opens on page 0 of ten; the list row and the page agree, and the large picture is the
// page's own.
TEST_F(ConfiguratorTest, StartsOnTheMonochromatorsPageWithItsPicture) {
    auto w = Open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kestrova Configurator"));
    ASSERT_EQ(w->lstComponents->count(), 10);
    EXPECT_EQ(w->lstComponents->item(9)->text(), QStringLiteral("Utilities"));
    EXPECT_EQ(w->lstComponents->currentRow(), 0);
    EXPECT_EQ(w->CurrentPage(), 0);
    EXPECT_FALSE(w->fraMonos->isHidden());
    EXPECT_FALSE(w->btnMonoAdvanced->isHidden());
    EXPECT_TRUE(w->fraRQMonos->isHidden());
    EXPECT_EQ(w->btnMonoAdvanced->text(), QStringLiteral("RQ Monos >>"));
    // QPixmap has no equality operator, so the pictures are compared as QImage.
    EXPECT_EQ(w->picMain->pixmap().toImage(), w->pic[0]->pixmap().toImage());
    EXPECT_EQ(w->fraMonos->title(), QStringLiteral("QTM Monochromators"));

    // Choosing row 3 switches the page through the list, hiding page 0's frame and its advanced
    // button.
    w->lstComponents->setCurrentRow(3);
    EXPECT_EQ(w->CurrentPage(), 3);
    EXPECT_TRUE(w->fraMonos->isHidden());
    EXPECT_TRUE(w->btnMonoAdvanced->isHidden());
    EXPECT_FALSE(w->fraDAQCards->isHidden());
    EXPECT_EQ(w->picMain->pixmap().toImage(), w->pic[3]->pixmap().toImage());
    // Out of range: nothing shown, nothing hidden.
    w->ShowPage(10);
    w->ShowPage(-1);
    EXPECT_EQ(w->CurrentPage(), 3);
    EXPECT_FALSE(w->fraDAQCards->isHidden());
    EXPECT_TRUE(prompt.Asks().empty());
}

// The advanced flag, not the frame's visibility, decides what the button does and what its caption
// says.
TEST_F(ConfiguratorTest, AdvancedFrameFollowsItsFlagAcrossPageChanges) {
    auto w = Open();
    w->btnMonoAdvanced_Click();
    EXPECT_FALSE(w->fraRQMonos->isHidden());
    EXPECT_EQ(w->btnMonoAdvanced->text(), QStringLiteral("RQ Monos <<"));
    w->lstComponents->setCurrentRow(2);
    w->lstComponents->setCurrentRow(0);
    EXPECT_TRUE(w->fraRQMonos->isHidden());   // hidden by the page change, flag still set
    EXPECT_EQ(w->btnMonoAdvanced->text(), QStringLiteral("RQ Monos <<"));
    // With the flag still set, this click clears it even though the frame is already hidden.
    w->btnMonoAdvanced_Click();
    EXPECT_TRUE(w->fraRQMonos->isHidden());
    EXPECT_EQ(w->btnMonoAdvanced->text(), QStringLiteral("RQ Monos >>"));
    // The next click sets the flag again and shows the frame on the current page.
    w->btnMonoAdvanced_Click();
    EXPECT_FALSE(w->fraRQMonos->isHidden());
}

TEST_F(ConfiguratorTest, EmptyRegistryShowsTheDefaultsAndOKWritesThemAll) {
    auto w = Open();
    EXPECT_FALSE(w->chkMonoPresent[0]->isChecked());
    EXPECT_TRUE(w->chkHubEnabled->isChecked());           // the inverted boxes
    EXPECT_TRUE(w->chkQuorvaneEnabled->isChecked());
    EXPECT_TRUE(w->chkTempControlEnabled->isChecked());
    // Each field shows the loader's default, grating 0, polariser address 0, hub port 1,
    // discriminator 0.1, matching what OK writes below.
    EXPECT_EQ(w->txtMonoGrating[1]->text(), QStringLiteral("0"));
    EXPECT_EQ(w->cboMopolAddr[2]->currentText(), QStringLiteral("0"));
    EXPECT_EQ(w->cboHubPort->currentText(), QStringLiteral("1"));
    EXPECT_EQ(w->txtTACCalDiscriminator->text(), QStringLiteral("0.1"));
    EXPECT_EQ(w->cboDAQCardType->currentText(), QStringLiteral("Dummy"));
    // The Bi option stays hidden while the card list shows its default entry.
    EXPECT_TRUE(w->chkBiOption->isHidden());
    EXPECT_EQ(w->cboFocusMountAddress[0]->currentText(), QStringLiteral("78"));
    EXPECT_EQ(w->cboTempControllerType->currentText(), QStringLiteral("Eurotherm"));
    EXPECT_EQ(w->cboTempControllerPort->currentText(), QStringLiteral("1"));
    EXPECT_TRUE(w->optMicroStage[0]->isChecked());
    EXPECT_EQ(w->cboMicroscopeStagePort->currentText(), QStringLiteral("PCI card"));
    EXPECT_EQ(w->cboMicroscopeStageBaudRate->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(w->CWyBacklash->text(), QStringLiteral("0"));
    // The edge filter button is off because its box starts unticked.
    EXPECT_FALSE(w->cmdExtendedEdgeFilters->isEnabled());
    // No value was held, so the held label is hidden.
    EXPECT_TRUE(w->lblHeld->isHidden());

    // OK from the defaults writes every page's values; keys tied to an unselected option, such as
    // the Bi option, the cryostat model and the Raman type, stay <absent>.
    ASSERT_TRUE(w->btnOK_Click());
    for (const Expected& e : kDefaultsWritten)
        EXPECT_EQ(Stored(QString::fromLatin1(e.section), QString::fromLatin1(e.key)), QString::fromLatin1(e.text)) << e.section << "\\" << e.key;
    // Nothing was refused or failed, so no box was raised.
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(ConfiguratorTest, CancelWritesNothing) {
    auto w = Open();
    // The click changes a value, so Cancel has something it could have written.
    w->chkHubPresent->click();
    w->btnCancel_Click();
    EXPECT_FALSE(w->isVisible());
    QStringList sections;
    // Listing the application's key under the machine tree fails, so neither loading nor Cancel
    // created any section.
    EXPECT_NE(Raw().SubKeyNames(Reg::HKEY_LOCAL_MACHINE, MachinePath(QStringLiteral("Kestrova"), QString()), &sections), Reg::ERROR_SUCCESS);
    EXPECT_EQ(Stored(QStringLiteral("KVHub"), QStringLiteral("Present")), QStringLiteral("<absent>"));
}

TEST_F(ConfiguratorTest, StoredValuesAreShownAndWrittenBackUnchanged) {
    const Expected stored[] = {
        {"KVHub\\Motor", "DeviceExistsAt2", "True"}, {"KVHub\\Motor", "MonoEnabled2", "1"},
        {"KVHub\\Motor", "DeviceNameAt2", "EM-1 \"blue\""}, {"KVHub\\Motor", "GratingFor2", "1200"},
        {"KVHub\\Motor", "DispersionFor2", "3.3"}, {"KVHub\\Motor", "Addr6", "66"},
        {"KVHub", "Debug", "True"}, {"KVHub", "Port", "7"}, {"Settings", "TACCalDiscriminator", "0.25"},
        {"DAQCard", "Type", "1"}, {"KVHub\\Focus", "Addr2", "74"}, {"Settings\\TempControl", "Type", "3"},
        {"Settings\\TempControl\\Waterbath", "Port", "4"}, {"Settings\\Microscope", "ControllerType", "Prior"},
        {"Settings\\Microscope", "Port", "3"}, {"Settings\\Microscope", "BaudRate", "115200"},
        {"Settings\\Microscope\\Stage", "xBacklash", "1.5"}, {"Settings\\Raman", "Present", "True"},
        {"Settings\\Raman", "RamanType", "1"}, {"Settings\\Raman", "ExtendedEdgeFilters", "True"},
    };
    // Texts are stored as UTF-8, and the device name keeps its embedded quotes through the round
    // trip.
    for (const Expected& e : stored) Store(QString::fromLatin1(e.section), QString::fromLatin1(e.key), QString::fromUtf8(e.text));
    auto w = Open();
    // MonoEnabled2's "1" reads as ticked through the numeric rule for booleans.
    EXPECT_TRUE(w->chkMonoPresent[1]->isChecked());
    EXPECT_TRUE(w->chkMonoEnable[1]->isChecked());
    EXPECT_EQ(w->txtMonoName[1]->text(), QStringLiteral("EM-1 \"blue\""));
    EXPECT_EQ(w->cboMopolAddr[2]->currentText(), QStringLiteral("66"));
    // Debug True unticks the inverted hub box.
    EXPECT_FALSE(w->chkHubEnabled->isChecked());
    // Port 7 selects entry 6.
    EXPECT_EQ(w->cboHubPort->currentIndex(), 6);
    EXPECT_EQ(w->cboDAQCardType->currentText(), QStringLiteral("Trump PCI"));
    EXPECT_EQ(w->cboFocusMountAddress[1]->currentText(), QStringLiteral("74"));
    // Type 3 selects the water bath row, and its port comes from the Waterbath section although
    // the row names WaterBath, so section names match without regard to case.
    EXPECT_EQ(w->cboTempControllerType->currentText(), QStringLiteral("Waterbath"));
    EXPECT_EQ(w->cboTempControllerPort->currentText(), QStringLiteral("4"));
    EXPECT_TRUE(w->optMicroStage[1]->isChecked());
    EXPECT_EQ(w->cboMicroscopeStagePort->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(w->cboMicroscopeStageBaudRate->currentText(), QStringLiteral("115200"));
    // Present True with RamanType 1 ticks only chkNewVessoryn.
    EXPECT_TRUE(w->chkNewVessoryn->isChecked());
    EXPECT_FALSE(w->chkCelvista->isChecked());
    // Only the edge filter button is on, following ExtendedEdgeFilters True.
    EXPECT_TRUE(w->cmdExtendedEdgeFilters->isEnabled());
    EXPECT_FALSE(w->cmdExtendedEmissionFilters->isEnabled());

    ASSERT_TRUE(w->btnOK_Click());
    // MonoEnabled2 is the one key whose text changes: its "1" was read as true, and booleans are
    // written as True or False.
    for (const Expected& e : stored)
        EXPECT_EQ(Stored(QString::fromLatin1(e.section), QString::fromLatin1(e.key)),
                  QString::fromLatin1(e.key) == QLatin1String("MonoEnabled2") ? QStringLiteral("True") : QString::fromUtf8(e.text))
            << e.section << "\\" << e.key;
}

TEST_F(ConfiguratorTest, ValuesThePagesCannotShowAreLeftAsTheyAre) {
    const Expected stored[] = {
        {"KVHub\\Motor", "DeviceExistsAt1", "yes"}, {"KVHub", "Debug", "maybe"}, {"KVHub\\Motor", "Addr4", "65"},
        {"KVHub\\Motor", "GratingFor1", "12.5"}, {"Settings", "TACCalDiscriminator", "0,1"},
        {"KVHub", "Port", "33"}, {"DAQCard", "Type", "7"}, {"KVHub\\Focus", "Addr3", "0"},
        {"Settings\\TempControl", "Type", "2"}, {"Settings\\TempControl\\Cryostat", "Model", "3"},
        {"Settings\\TempControl\\Cryostat", "Port", "5"},
        {"Settings\\Microscope", "ControllerType", "Newport"}, {"Settings\\Microscope", "Port", "COM2"},
        {"Settings\\Microscope", "BaudRate", "fast"}, {"Settings\\Microscope\\Stage", "yBacklash", "abc"},
        {"Settings\\Raman", "Present", "True"}, {"Settings\\Raman", "RamanType", "5"},
    };
    // Each stored text is one its page cannot select: an unknown word, an address or code with no
    // entry, an unlisted row, or a number in a form the reader refuses.
    for (const Expected& e : stored) Store(QString::fromLatin1(e.section), QString::fromLatin1(e.key), QString::fromLatin1(e.text));
    auto w = Open();
    // Shown as unknown: greyed boxes, no entry chosen, or the stored text in a typed list.
    EXPECT_EQ(w->chkMonoPresent[0]->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(w->chkHubEnabled->checkState(), Qt::PartiallyChecked);
    // Addr4 belongs to cboMopolAddr[0], as Addr6 does to cboMopolAddr[2] in the test above; 65 has
    // no entry.
    EXPECT_EQ(w->cboMopolAddr[0]->currentIndex(), -1);
    EXPECT_EQ(w->cboDAQCardType->currentIndex(), -1);
    EXPECT_TRUE(w->chkBiOption->isHidden());
    // Typed lists show the stored text as it is, 33 for the hub port and 0 for a focus address.
    EXPECT_EQ(w->cboHubPort->currentText(), QStringLiteral("33"));
    EXPECT_EQ(w->cboFocusMountAddress[2]->currentText(), QStringLiteral("0"));
    // Type 2 with model 3 selects no row, yet the port section is still the cryostat's.
    EXPECT_EQ(w->cboTempControllerType->currentIndex(), -1);
    EXPECT_EQ(w->cboTempControllerPort->currentText(), QStringLiteral("5"));   // from the cryostat's section
    // Neither controller button is checked for the unknown controller name.
    EXPECT_FALSE(w->optMicroStage[0]->isChecked());
    EXPECT_FALSE(w->optMicroStage[1]->isChecked());
    // The unreadable "abc" stays in the backlash field as typed text.
    EXPECT_EQ(w->CWyBacklash->text(), QStringLiteral("abc"));
    // Every widget showing a value it could not select is held, txtTACCalDiscriminator included:
    // its stored "0,1" is held, while a stored backlash "2,5" is read as 2.5 in a later test.
    for (QWidget* held : std::initializer_list<QWidget*>{w->chkMonoPresent[0], w->chkHubEnabled, w->cboMopolAddr[0], w->txtMonoGrating[0],
                                                         w->txtTACCalDiscriminator, w->cboHubPort, w->cboDAQCardType,
                                                         w->cboFocusMountAddress[2], w->cboTempControllerType, w->optMicroStage[0],
                                                         w->cboMicroscopeStagePort, w->cboMicroscopeStageBaudRate, w->CWyBacklash,
                                                         w->chkCelvista})
        EXPECT_TRUE(w->IsHeld(held)) << held->objectName().toStdString();
    // The cryostat's stored port 5 is a valid port, so that field is shown normally and not held.
    EXPECT_FALSE(w->IsHeld(w->cboTempControllerPort));
    // With values held, the held label is shown.
    EXPECT_FALSE(w->lblHeld->isHidden());

    // OK writes every held value back with its stored text.
    ASSERT_TRUE(w->btnOK_Click());
    for (const Expected& e : stored)
        EXPECT_EQ(Stored(QString::fromLatin1(e.section), QString::fromLatin1(e.key)), QString::fromLatin1(e.text)) << e.section << "\\" << e.key;
    // The cryostat's port was shown and stays in its own section; no other section got one.
    EXPECT_EQ(Stored(QStringLiteral("Settings\\TempControl\\Eurotherm"), QStringLiteral("Port")), QStringLiteral("<absent>"));
    // Keys that were never stored still receive the page defaults alongside the held ones.
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman"), QStringLiteral("ExtendedEdgeFilters")), QStringLiteral("False"));
}

TEST_F(ConfiguratorTest, EditingAValueThePageCouldNotShowWritesTheEdit) {
    Store(QStringLiteral("DAQCard"), QStringLiteral("Type"), QStringLiteral("7"));
    Store(QStringLiteral("KVHub"), QStringLiteral("Debug"), QStringLiteral("maybe"));
    Store(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), QStringLiteral("2"));
    Store(QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Model"), QStringLiteral("3"));
    Store(QStringLiteral("Settings\\Raman"), QStringLiteral("Present"), QStringLiteral("True"));
    Store(QStringLiteral("Settings\\Raman"), QStringLiteral("RamanType"), QStringLiteral("5"));
    auto w = Open();
    // Choosing entry 4 in the held card list releases it and shows the Bi option.
    Choose(w->cboDAQCardType, 4);
    EXPECT_FALSE(w->chkBiOption->isHidden());
    w->chkHubEnabled->click();                 // greyed -> ticked: enabled, Debug False
    Choose(w->cboTempControllerType, 1);       // ITC502
    w->chkCelvista->click();
    // After the click on chkCelvista the other kind box must not be held either, so OK writes the
    // kind from both boxes.
    ASSERT_FALSE(w->IsHeld(w->chkNewVessoryn));
    ASSERT_TRUE(w->btnOK_Click());
    // Choosing entry 4 also writes the TAC keys and the Bi option's unticked False.
    EXPECT_EQ(Stored(QStringLiteral("DAQCard"), QStringLiteral("Type")), QStringLiteral("4"));
    EXPECT_EQ(Stored(QStringLiteral("KVHub\\TAC"), QStringLiteral("Range")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("KVHub\\TAC"), QStringLiteral("TACRange")), QStringLiteral("200"));
    EXPECT_EQ(Stored(QStringLiteral("DAQCard\\HubB"), QStringLiteral("TypeBiPresent")), QStringLiteral("False"));
    EXPECT_EQ(Stored(QStringLiteral("KVHub"), QStringLiteral("Debug")), QStringLiteral("False"));
    // Row 1 has Type 2, the same as the stored one, so Type keeps its text while Model becomes 1.
    EXPECT_EQ(Stored(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type")), QStringLiteral("2"));
    EXPECT_EQ(Stored(QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Model")), QStringLiteral("1"));
    // The port field's 1 goes to the cryostat section, the section row 1 names.
    EXPECT_EQ(Stored(QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Port")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman"), QStringLiteral("Present")), QStringLiteral("True"));
    // Ticking chkCelvista alone writes type 0 and keeps Present True.
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman"), QStringLiteral("RamanType")), QStringLiteral("0"));
}

TEST_F(ConfiguratorTest, TypedValuesAreCheckedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(AFConfigurator&)> type;
        const char* refusal;
        int page;
    };
    // Each case types one refused value and names the page holding its field: hub port on page 2,
    // focus on 4, temperature port on 7, backlash and baud rate on 8, grating on 0.
    const Case cases[] = {
        {"hub port", [](AFConfigurator& w) { Type(w.cboHubPort, QStringLiteral("abc")); },
         "The hub port must be a port number from 1 to 32.", 2},
        {"focus address", [](AFConfigurator& w) { Type(w.cboFocusMountAddress[1], QStringLiteral("73")); },
         "A focus mount address must be 72, 74, 76 or 78.", 4},
        {"temperature port", [](AFConfigurator& w) { Type(w.cboTempControllerPort, QStringLiteral("11")); },
         "The temperature controller's port must be a port number from 1 to 10.", 7},
        {"backlash", [](AFConfigurator& w) { Type(w.CWzBacklash, QStringLiteral("1.2.3")); }, "A stage backlash must be a number.", 8},
        {"grating", [](AFConfigurator& w) { Type(w.txtMonoGrating[2], QStringLiteral("x")); },
         "A monochromator's grating must be a whole number.", 0},
        {"baud rate", [](AFConfigurator& w) { Type(w.cboMicroscopeStageBaudRate, QStringLiteral("-5")); },
         "The stage baud rate must be a whole number above 0.", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // prompt is shared by all cases, so it is cleared to count this case's box alone.
        prompt.Clear();
        auto w = Open();
        // Starting from the Utilities page, which holds none of these fields, makes the switch to
        // the refused field's page observable.
        w->lstComponents->setCurrentRow(9);
        c.type(*w);
        prompt.QueueMsgBox(Ui::OK);
        // OK returns false and the window stays open.
        EXPECT_FALSE(w->btnOK_Click());
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(prompt.LastAsk().Text, QString::fromUtf8(c.refusal));
        EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("KVConfigurator"));
        EXPECT_EQ(w->CurrentPage(), c.page);          // the page with the refused field is shown
        // With an empty registry OK would write DAQCard Type as 99, so its absence shows the
        // refusal came before any write.
        EXPECT_EQ(Stored(QStringLiteral("DAQCard"), QStringLiteral("Type")), QStringLiteral("<absent>"));
    }
}

TEST_F(ConfiguratorTest, ValidTypedValuesAreWrittenAsTyped) {
    auto w = Open();
    // The leading space is trimmed: " 12" is written as "12".
    Type(w->cboHubPort, QStringLiteral(" 12"));
    Type(w->cboFocusMountAddress[0], QStringLiteral("74"));
    Type(w->cboTempControllerPort, QStringLiteral("9"));
    // COM5 is written as the number 5.
    Type(w->cboMicroscopeStagePort, QStringLiteral("COM5"));
    Type(w->cboMicroscopeStageBaudRate, QStringLiteral("19200"));
    // Comma decimals are written with a point: "0,75" becomes "0.75" and "2,5" becomes "2.5".
    Type(w->CWxBacklash, QStringLiteral("0,75"));
    Type(w->txtMonoDispersion[0], QStringLiteral("2,5"));
    ASSERT_TRUE(w->btnOK_Click());
    EXPECT_EQ(Stored(QStringLiteral("KVHub"), QStringLiteral("Port")), QStringLiteral("12"));
    EXPECT_EQ(Stored(QStringLiteral("KVHub\\Focus"), QStringLiteral("Addr1")), QStringLiteral("74"));
    // The temperature port went to the section of row 0, the row selected by default.
    EXPECT_EQ(Stored(QStringLiteral("Settings\\TempControl\\Eurotherm"), QStringLiteral("Port")), QStringLiteral("9"));
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Microscope"), QStringLiteral("Port")), QStringLiteral("5"));
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Microscope"), QStringLiteral("BaudRate")), QStringLiteral("19200"));
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Microscope\\Stage"), QStringLiteral("xBacklash")), QStringLiteral("0.75"));
    EXPECT_EQ(Stored(QStringLiteral("KVHub\\Motor"), QStringLiteral("DispersionFor1")), QStringLiteral("2.5"));
}

TEST_F(ConfiguratorTest, StoredMappingsOfThePages) {
    // Focus addresses round halves to even; a backlash with a comma reads as its number.
    Store(QStringLiteral("KVHub\\Focus"), QStringLiteral("Addr1"), QStringLiteral("73"));
    Store(QStringLiteral("KVHub\\Focus"), QStringLiteral("Addr2"), QStringLiteral("75"));
    Store(QStringLiteral("KVHub\\Focus"), QStringLiteral("Addr3"), QStringLiteral("77"));
    Store(QStringLiteral("Settings\\Microscope\\Stage"), QStringLiteral("zBacklash"), QStringLiteral("2,5"));
    // Present False with RamanType 1 ticks neither kind box.
    Store(QStringLiteral("Settings\\Raman"), QStringLiteral("Present"), QStringLiteral("False"));
    Store(QStringLiteral("Settings\\Raman"), QStringLiteral("RamanType"), QStringLiteral("1"));
    auto w = Open();
    // 73 gives 72, 75 gives 76 and 77 gives 76, each half rounding to the even index.
    EXPECT_EQ(w->cboFocusMountAddress[0]->currentText(), QStringLiteral("72"));
    EXPECT_EQ(w->cboFocusMountAddress[1]->currentText(), QStringLiteral("76"));
    EXPECT_EQ(w->cboFocusMountAddress[2]->currentText(), QStringLiteral("76"));
    EXPECT_EQ(w->CWzBacklash->text(), QStringLiteral("2.5"));
    EXPECT_FALSE(w->chkCelvista->isChecked());
    EXPECT_FALSE(w->chkNewVessoryn->isChecked());
    ASSERT_TRUE(w->btnOK_Click());
    // OK writes the addresses as shown, so the stored 73 and 75 become 72 and 76.
    EXPECT_EQ(Stored(QStringLiteral("KVHub\\Focus"), QStringLiteral("Addr1")), QStringLiteral("72"));
    EXPECT_EQ(Stored(QStringLiteral("KVHub\\Focus"), QStringLiteral("Addr2")), QStringLiteral("76"));
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Microscope\\Stage"), QStringLiteral("zBacklash")), QStringLiteral("2.5"));
    // With neither box ticked, OK leaves both the False and the stored type 1 in place.
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman"), QStringLiteral("Present")), QStringLiteral("False"));
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman"), QStringLiteral("RamanType")), QStringLiteral("1"));

    // Both kinds ticked: the Celvista's "0" is written last.
    auto again = Open();
    again->chkCelvista->click();
    again->chkNewVessoryn->click();
    ASSERT_TRUE(again->btnOK_Click());
    // With a box ticked, Present becomes True.
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman"), QStringLiteral("Present")), QStringLiteral("True"));
    EXPECT_EQ(Stored(QStringLiteral("Settings\\Raman"), QStringLiteral("RamanType")), QStringLiteral("0"));
}

TEST_F(ConfiguratorTest, ExcitationArmPresetsWriteAtOnceAndReloadThePages) {
    auto w = Open();
    // An unsaved edit, so the test can see that the preset's reload discards it.
    w->txtMonoName[0]->setText(QStringLiteral("unsaved"));
    // The preset writes to the store at once, without OK.
    w->UseExc2Arm_Click();
    EXPECT_EQ(Stored(QStringLiteral("KVHub\\Motor"), QStringLiteral("ChannelFor4")), QStringLiteral("6"));
    // This preset leaves ChannelFor1 unwritten and marks device 1 as not existing.
    EXPECT_EQ(Stored(QStringLiteral("KVHub\\Motor"), QStringLiteral("ChannelFor1")), QStringLiteral("<absent>"));
    EXPECT_EQ(Stored(QStringLiteral("KVHub\\Motor"), QStringLiteral("DeviceExistsAt1")), QStringLiteral("False"));
    EXPECT_EQ(Stored(QStringLiteral("KVHub\\Focus"), QStringLiteral("Addr1")), QStringLiteral("72"));
    EXPECT_EQ(w->txtMonoName[0]->text(), QString());      // reloaded: the edit is gone
    EXPECT_EQ(w->cboFocusMountAddress[0]->currentText(), QStringLiteral("72"));

    // The other preset writes over the same keys, ChannelFor4 going from 6 to 4 and Addr1 from 72
    // to 78.
    w->UseExc1Arm_Click();
    const Expected preset[] = {
        {"KVHub\\Motor", "ChannelFor1", "1"}, {"KVHub\\Motor", "ChannelFor4", "4"}, {"KVHub\\Motor", "DeviceExistsAt1", "True"},
        {"KVHub\\Motor", "DeviceExistsAt4", "True"}, {"KVHub\\Motor", "DeviceExistsAt6", "False"},
        {"KVHub\\Focus", "Addr1", "78"}, {"KVHub\\Focus", "Addr3", "0"}, {"KVHub\\Focus", "Addr4", "0"},
    };
    for (const Expected& e : preset)
        EXPECT_EQ(Stored(QString::fromLatin1(e.section), QString::fromLatin1(e.key)), QString::fromLatin1(e.text)) << e.key;
    // The reload shows DeviceExistsAt1 True as a ticked box.
    EXPECT_TRUE(w->chkMonoPresent[0]->isChecked());
    // OK keeps the preset, the addresses "0" included (the lists cannot show them).
    ASSERT_TRUE(w->btnOK_Click());
    // OK afterwards writes the same values again: no change and no box.
    for (const Expected& e : preset)
        EXPECT_EQ(Stored(QString::fromLatin1(e.section), QString::fromLatin1(e.key)), QString::fromLatin1(e.text)) << e.key;
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(ConfiguratorTest, LegacyValuesAreCopiedWhenThePagesLoad) {
    StoreLegacy(QStringLiteral("KVHub"), QStringLiteral("Port"), QStringLiteral("9"));
    auto w = Open();
    // The per-user value is shown, and the load has already copied it into the machine tree.
    EXPECT_EQ(w->cboHubPort->currentText(), QStringLiteral("9"));
    EXPECT_EQ(Stored(QStringLiteral("KVHub"), QStringLiteral("Port")), QStringLiteral("9"));
    w->btnCancel_Click();
    // Cancel does not undo the copy, since it was made while loading, not by OK.
    EXPECT_EQ(Stored(QStringLiteral("KVHub"), QStringLiteral("Port")), QStringLiteral("9"));
}

// A settings file the user may not write refuses every value the same way: each box says so
// once, naming the file and what is wrong with it, rather than listing the values in the
// registry's own words; the window stays open with what the user chose.
TEST_F(ConfiguratorTest, ASettingsFileThatRefusesWritesIsNamedWithItsReasonAndTheWindowStaysOpen) {
    // The per-user value gives the load something to copy.
    StoreLegacy(QStringLiteral("KVHub"), QStringLiteral("Port"), QStringLiteral("9"));
    // The stored value makes the hive file exist before its permissions are narrowed.
    Store(QStringLiteral("Settings"), QStringLiteral("Seen"), QStringLiteral("1"));
    const QString hive = Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(QFile::setPermissions(hive, QFileDevice::ReadOwner));
    // Every failure box in this test ends with this same reason naming the hive file.
    const QString why = QStringLiteral(": the settings file ") + hive +
                        QStringLiteral(" is read-only.\r\n\r\nThe settings there are as they were before.");
    // The legacy value's copy fails while the pages load.
    prompt.QueueMsgBox(Ui::OK);
    auto w = Open();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("None of the settings read from the earlier per-user tree could be copied") + why);
    // The value is shown anyway, taken from the per-user tree.
    EXPECT_EQ(w->cboHubPort->currentText(), QStringLiteral("9"));

    // Shown, so isVisible below tells whether OK closed the window.
    w->show();
    prompt.QueueMsgBox(Ui::OK);
    // OK returns false, a Critical box gives the same reason, and the window stays open with its
    // values.
    EXPECT_FALSE(w->btnOK_Click());
    ASSERT_EQ(prompt.Asks().size(), 2u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The settings could not be written") + why);
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Critical);
    EXPECT_TRUE(w->isVisible());

    // Writable again: OK writes and closes.
    ASSERT_TRUE(QFile::setPermissions(hive, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // With write permission back, the same window's OK succeeds, closes it, and writes the port 9
    // that the load could not copy.
    EXPECT_TRUE(w->btnOK_Click());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("KVHub"), QStringLiteral("Port")), QStringLiteral("9"));
}

// Where not one value could be written, the box says none was, not "some" or "not completely":
// the excitation arm preset and the copy of the earlier tree's values by the extended filters.
TEST_F(ConfiguratorTest, AWriteThatTookNoValueSaysNoneWasWritten) {
    // As above, the stored value makes the hive file exist.
    Store(QStringLiteral("Settings"), QStringLiteral("Seen"), QStringLiteral("1"));
    auto w = Open();
    // Stored in the per-user tree after the window opened, so the window's own load had nothing to
    // copy.
    StoreLegacy(QStringLiteral("Settings\\Raman\\EdgeFilters"), QStringLiteral("Names"), QStringLiteral("a,b"));
    const QString hive = Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(QFile::setPermissions(hive, QFileDevice::ReadOwner));
    // Cleared so the preset's box is the first one recorded.
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);   // the preset
    prompt.QueueMsgBox(Ui::OK);   // the pages loaded again after it
    w->UseExc1Arm_Click();
    // The reload after the preset may raise a second box, so only the first is checked.
    ASSERT_GE(prompt.Asks().size(), 1u);
    // The box says the preset was not written and names the hive file.
    EXPECT_TRUE(prompt.Asks().front().Text.startsWith(QStringLiteral("The excitation arm preset was not written: the settings file ") + hive))
        << prompt.Asks().front().Text.toStdString();

    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);
    // The dialog loads with the window as parent; its Load tries to copy the per-user filter names
    // and fails.
    FExtendedFilters filters(w.get());
    filters.FilterType = QStringLiteral("Edge");
    filters.Load();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    // The copy took no value, so the box says none could be copied.
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("None of the settings read from the earlier per-user tree could be copied:\r\n\r\n")))
        << prompt.LastAsk().Text.toStdString();
    // The per-user names are still shown.
    EXPECT_EQ(filters.ExtendedFilterNames->text(), QStringLiteral("a,b"));
    ASSERT_TRUE(QFile::setPermissions(hive, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// A settings folder the user may not write refuses the file's replacement: the box names the
// file the settings could not be written to, and why.
TEST_F(ConfiguratorTest, AFolderThatRefusesWritesNamesTheSettingsFile) {
    // The stored value makes the hive file exist.
    Store(QStringLiteral("Settings"), QStringLiteral("Seen"), QStringLiteral("1"));
    const QString hive = Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    auto w = Open();
    // The edit gives OK a change to write.
    w->show();
    w->txtMonoName[0]->setText(QStringLiteral("Excitation"));
    // The folder keeps read and search rights, so the hive can still be read, but no file can be
    // created in it, which replacing the settings file needs.
    ASSERT_TRUE(QFile::setPermissions(AppPaths::RegistryRoot(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    prompt.QueueMsgBox(Ui::OK);
    const bool closed = w->btnOK_Click();
    // Rights are restored before any assertion, as a failed ASSERT would return before reaching a
    // later restore.
    QFile::setPermissions(AppPaths::RegistryRoot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(closed);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    // The box names the file and the folder, not a registry key, and ends with the shared
    // reassurance.
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The settings could not be written to the settings file ") + hive +
                                         QStringLiteral(": you may not write in the settings folder ") + AppPaths::RegistryRoot() +
                                         QStringLiteral(".\r\n\r\nThe settings there are as they were before."));
    EXPECT_FALSE(prompt.LastAsk().Text.contains(QStringLiteral("HKEY_")));
}

// OK is one write of the settings file, whatever the pages change; another program that keeps
// the file locked through it leaves the file as it was, none of the changes written, and the box
// says so.
TEST_F(ConfiguratorTest, OKIsOneWriteOfTheSettingsAllOrNone) {
    {
        auto first = Open();   // every value stored once, so only the changes below are written
        // The first OK writes everything once.
        ASSERT_TRUE(first->btnOK_Click());
    }
    const QString hive = Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    // Path of the Motor section in the machine tree, where the device names go.
    const QString motor = MachinePath(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\Motor"));
    // Reads a raw value through a Registry of its own on the same root, apart from the window's.
    const auto stored = [&](const char* key) {
        Reg::Registry fresh(AppPaths::RegistryRoot());
        QByteArray data;
        fresh.QueryValue(Reg::HKEY_LOCAL_MACHINE, motor, QLatin1String(key), nullptr, &data);
        return data;
    };
    int writes = 0;
    // The hook runs before each replacement of the hive file, so writes counts replacements.
    Reg::Hive::SetBeforeReplace([&writes] { ++writes; });
    {
        auto w = Open();
        // Three changed names across two fields on page 0 and the turret field.
        w->txtMonoName[0]->setText(QStringLiteral("Excitation"));
        w->txtMonoName[2]->setText(QStringLiteral("Emission"));
        w->txtTurretName->setText(QStringLiteral("Turret A"));
        EXPECT_TRUE(w->btnOK_Click());
    }
    // Three changed names cost one replacement of the file.
    EXPECT_EQ(writes, 1);
    // Stored text includes its terminating null: "Excitation" has 10 characters, so 11 bytes;
    // "Emission" and "Turret A" have 8, so 9.
    EXPECT_EQ(stored("DeviceNameAt1"), QByteArray("Excitation", 11));
    EXPECT_EQ(stored("DeviceNameAt3"), QByteArray("Emission", 9));
    EXPECT_EQ(stored("DeviceNameAt7"), QByteArray("Turret A", 9));

    auto w = Open();
    w->show();
    w->txtMonoName[0]->setText(QStringLiteral("Second"));
    w->txtTurretName->setText(QStringLiteral("Turret B"));
    // The file's bytes before the failing OK, to compare afterwards.
    QFile file(hive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // The other program holds the hive's byte all through the OK.
    const QByteArray lockPath = QFile::encodeName(hive + QStringLiteral(".lock"));
    const int holder = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 1;
    fl.l_len = 1;
    // An open-file-description lock conflicts even with locks taken through other descriptions in
    // this same process, unlike a process-owned record lock, so the window's write meets it as
    // another program's; F_OFD_SETLK fails at once rather than waiting.
    ASSERT_TRUE(holder >= 0 && ::fcntl(holder, F_OFD_SETLK, &fl) == 0);
    // The writer waits 300 ms for the lock, which the box reports as 0.3 seconds.
    Reg::LockWait::SetPatience(std::chrono::milliseconds(300));
    // writes is reset so the count below covers only this OK.
    writes = 0;
    prompt.QueueMsgBox(Ui::OK);
    const bool closed = w->btnOK_Click();
    ::close(holder);
    // Patience goes back to 5000 ms and the hook is removed, so nothing after this test runs with
    // them.
    Reg::LockWait::SetPatience(std::chrono::milliseconds(5000));
    Reg::Hive::SetBeforeReplace(nullptr);

    EXPECT_FALSE(closed);
    // No replacement was even attempted.
    EXPECT_EQ(writes, 0);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    const QString box = prompt.LastAsk().Text;
    EXPECT_TRUE(box.startsWith(QStringLiteral("The settings could not be written: the settings file "))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral(" was kept locked by another program (which one is not known) for 0.3 seconds at ")))
        << box.toStdString();
    EXPECT_TRUE(box.endsWith(QStringLiteral(".\r\n\r\nThe settings there are as they were before."))) << box.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is byte for byte as before, and the name from the earlier OK is still there, not
    // "Second".
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(stored("DeviceNameAt1"), QByteArray("Excitation", 11));
}

TEST_F(ConfiguratorTest, ExtendedFilterButtonsFollowTheirBoxes) {
    auto w = Open();
    // Ticking the emission box enables only its own button.
    w->chkExtendedEmissionFilters->click();
    EXPECT_TRUE(w->cmdExtendedEmissionFilters->isEnabled());
    EXPECT_FALSE(w->cmdExtendedEdgeFilters->isEnabled());
    w->chkExtendedEmissionFilters->click();
    EXPECT_FALSE(w->cmdExtendedEmissionFilters->isEnabled());

    // Names the dialog must load before it is shown.
    Store(QStringLiteral("Settings\\Raman\\EmissionFilters"), QStringLiteral("Names"), QStringLiteral("A/B"));
    // The queued handler receives the dialog when it is shown modally, checks its type and loaded
    // names, and answers Rejected.
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FExtendedFilters&>(d);
        EXPECT_EQ(f.FilterType, QStringLiteral("Emission"));
        EXPECT_EQ(f.ExtendedFilterNames->text(), QStringLiteral("A/B"));
        return int(QDialog::Rejected);
    });
    // The slot is called directly, so the button being disabled again does not stop the dialog.
    w->cmdExtendedEmissionFilters_Click();
    // The recorded ask names the dialog's class.
    EXPECT_EQ(prompt.LastAsk().DialogClass, QStringLiteral("FExtendedFilters"));
}

// Each filter-list button leaves room around its caption (the longer one sets the column).
TEST_F(ConfiguratorTest, ExtendedFilterButtonsHaveRoomAroundTheirCaptions) {
    // Shown on page 8 so the buttons have laid-out widths.
    auto w = Open();
    w->show();
    w->lstComponents->setCurrentRow(8);
    // Each button must be wider than its caption by at least two M widths: with a 10 px M and a
    // 120 px caption, at least 140 px.
    for (QPushButton* b : {w->cmdExtendedEdgeFilters, w->cmdExtendedEmissionFilters}) {
        const int text = b->fontMetrics().horizontalAdvance(b->text());
        EXPECT_GE(b->width() - text, 2 * b->fontMetrics().horizontalAdvance(QLatin1Char('M'))) << b->text().toStdString();
    }
}

TEST_F(ConfiguratorTest, TheFatalPathShowsItsBoxAndClosesWithoutSaving) {
    auto w = Open();
    w->show();
    // A change that must not be saved.
    w->chkHubPresent->click();
    prompt.QueueMsgBox(Ui::OK);
    // With a text, the box shows it followed by the fixed fatal sentence after a blank line.
    MConfigGlobals::FatalError(QStringLiteral("There is a critical problem with your configuration."), true);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fatal Error"));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Critical);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("There is a critical problem with your configuration.\r\n\r\nThis error is fatal, "
                                                    "KVConfigurator cannot continue, please contact Valdane Corvel Aslit QTM support."));
    // The window closes and the change is not written.
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("KVHub"), QStringLiteral("Present")), QStringLiteral("<absent>"));

    prompt.QueueMsgBox(Ui::OK);
    // With an empty text and false, the box shows only the generic fatal sentence.
    MConfigGlobals::FatalError(QString(), false);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("KVConfigurator has encountered a fatal error and cannot continue, please contact "
                                                    "Valdane Corvel Aslit QTM support."));
}

TEST_F(ConfiguratorTest, TheMainProgramReadsWhatThePagesWrote) {
    auto w = Open();
    w->chkHubPresent->click();
    w->chkHubEnabled->click();                        // unticked: the hub's Debug switch on
    Type(w->cboHubPort, QStringLiteral("5"));
    // Entry 4 shows the Bi option so it can be clicked, and the click ticks it.
    Choose(w->cboDAQCardType, 4);
    w->chkBiOption->click();
    Choose(w->cboTempControllerType, 1);              // ITC502
    Type(w->cboTempControllerPort, QStringLiteral("3"));
    // Ticking the presence box writes TempPresent True, read below.
    w->chkTempControlPresent->click();
    Type(w->CWxBacklash, QStringLiteral("0,5"));
    Type(w->txtTACCalDiscriminator, QStringLiteral("0.2"));
    ASSERT_TRUE(w->btnOK_Click());

    // As the main program's settings store reads them.
    EXPECT_EQ(::MGlobals::GetDAQCardType(), 4);
    // Each getter gets a fallback unlike the expected value, so a pass shows the key was actually
    // read and not defaulted.
    EXPECT_TRUE(::MGlobals::GetSettingBool(QStringLiteral("KVHub"), QStringLiteral("Present"), false));
    EXPECT_TRUE(::MGlobals::GetSettingBool(QStringLiteral("KVHub"), QStringLiteral("Debug"), false));
    EXPECT_TRUE(::MGlobals::GetSettingBool(QStringLiteral("DAQCard\\HubB"), QStringLiteral("TypeBiPresent"), false));
    EXPECT_TRUE(::MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("TempPresent"), false));
    EXPECT_FALSE(::MGlobals::GetSettingBool(QStringLiteral("Settings\\TempControl"), QStringLiteral("Debug"), true));
    const QString app = QStringLiteral("Kestrova");
    EXPECT_EQ(::MGlobals::GetSettingNumber(app, QStringLiteral("KVHub"), QStringLiteral("Port"), 0), 5.0);
    // The row picked writes Type 2 and Model 1, and the port 3 lands in the cryostat section.
    EXPECT_EQ(::MGlobals::GetSettingNumber(app, QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), 0), 2.0);
    EXPECT_EQ(::MGlobals::GetSettingNumber(app, QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Model"), 0), 1.0);
    EXPECT_EQ(::MGlobals::GetSettingNumber(app, QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Port"), 0), 3.0);
    // The typed "0,5" was written as "0.5", which the main program reads as 0.5.
    EXPECT_EQ(::MGlobals::GetSettingNumber(app, QStringLiteral("Settings\\Microscope\\Stage"), QStringLiteral("xBacklash"), 0), 0.5);
    EXPECT_EQ(::MGlobals::GetSettingNumber(app, QStringLiteral("Settings"), QStringLiteral("TACCalDiscriminator"), 0), 0.2);
    // TACRange 200 was written by choosing card entry 4.
    EXPECT_EQ(::MGlobals::GetSettingNumber(app, QStringLiteral("KVHub\\TAC"), QStringLiteral("TACRange"), 0), 200.0);
}
