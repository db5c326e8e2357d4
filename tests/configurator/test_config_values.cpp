// The mapping between the configurator's list entries and the stored texts, as tables.
#include "ConfigValues.h"
#include <gtest/gtest.h>

using namespace ConfigValues;

namespace {

// One table row: a stored text and the list entry it should select, or nullopt where no entry may
// be selected.
struct IndexCase {
    const char* stored;
    std::optional<int> index;
};

} // namespace

// Codes 0 to 4 select the entry of the same number and 99 selects entry 5; the reader trims spaces
// and takes "4.0" as 4, but a fractional, negative, empty or unlisted code selects nothing.
TEST(ConfigValues, CardTypeCodesAndEntries) {
    const IndexCase cases[] = {
        {"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"99", 5}, {" 4 ", 4}, {"4.0", 4},
        // Codes the list has no entry for are not shown (the main program refuses them too).
        {"5", std::nullopt}, {"98", std::nullopt}, {"-1", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"3.5", std::nullopt},
    };
    for (const IndexCase& c : cases) EXPECT_EQ(CardTypeIndex(QString::fromLatin1(c.stored)), c.index) << c.stored;
    // CardTypeText turns each of the six entries back into the code that selects it, so writing
    // and reading round-trip.
    const char* const written[] = {"0", "1", "2", "3", "4", "99"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(CardTypeText(i), QString::fromLatin1(written[i]));
    EXPECT_EQ(CardTypeEntries().at(5), QStringLiteral("Dummy"));
    EXPECT_EQ(CardTypeEntries().at(CardTypeHubTDC), QStringLiteral("Nexaport-B"));
}

// A stored port n selects entry n - 1 for n from 1 to 32, so "5" gives 4; 0, 33 and text with
// letters select nothing.
TEST(ConfigValues, HubPortIsTheEntryIndexPlusOne) {
    const IndexCase cases[] = {{"1", 0}, {"5", 4}, {"32", 31}, {"0", std::nullopt}, {"33", std::nullopt}, {"COM3", std::nullopt}, {"", std::nullopt}};
    for (const IndexCase& c : cases) EXPECT_EQ(HubPortIndex(QString::fromLatin1(c.stored)), c.index) << c.stored;
    EXPECT_EQ(HubPortText(0), QStringLiteral("1"));
    EXPECT_EQ(HubPortText(31), QStringLiteral("32"));
    EXPECT_EQ(HubPortEntries().size(), 32);
    // A typed port is trimmed before it is written; a refused one has no Text and a non-empty
    // Refusal.
    EXPECT_EQ(HubPortTyped(QStringLiteral(" 7 ")).Text, QStringLiteral("7"));
    EXPECT_FALSE(HubPortTyped(QStringLiteral("33")).Text);
    EXPECT_FALSE(HubPortTyped(QStringLiteral("x")).Text);
    EXPECT_FALSE(HubPortTyped(QStringLiteral("x")).Refusal.isEmpty());
}

// The four entries are 72, 74, 76 and 78; a stored address in that range picks the entry nearest
// (v - 72) / 2 with halves going to the even index: 73 gives 0.5 and entry 0, 75 gives 1.5 and
// entry 2, 77 gives 2.5 and entry 2.
TEST(ConfigValues, FocusAddressRoundsHalvesToEven) {
    const IndexCase cases[] = {
        {"72", 0}, {"73", 0}, {"74", 1}, {"75", 2}, {"76", 2}, {"77", 2}, {"78", 3},
        {"70", std::nullopt}, {"79", std::nullopt}, {"0", std::nullopt}, {"x", std::nullopt},
    };
    for (const IndexCase& c : cases) EXPECT_EQ(FocusAddressIndex(QString::fromLatin1(c.stored)), c.index) << c.stored;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(FocusAddressText(i), QString::number(72 + 2 * i));
    EXPECT_EQ(FocusAddressTyped(QStringLiteral("76")).Text, QStringLiteral("76"));
    // Typing is stricter than reading: only an exact entry is accepted, so 73 is refused though a
    // stored 73 shows as 72.
    for (const char* bad : {"73", "80", "", "seventy"}) EXPECT_FALSE(FocusAddressTyped(QString::fromLatin1(bad)).Text) << bad;
}

TEST(ConfigValues, TemperatureControllerRows) {
    // One list row as the test expects it: entry text, stored Type and Model, and the section that
    // holds its port.
    struct Row {
        int index;
        const char* entry;
        const char* type;
        const char* model;
        const char* section;
    };
    const Row rows[] = {
        {0, "Eurotherm", "1", "", "Settings\\TempControl\\Eurotherm"},
        {1, "ITC502", "2", "1", "Settings\\TempControl\\Cryostat"},
        {2, "ITC503", "2", "2", "Settings\\TempControl\\Cryostat"},
        {3, "Waterbath", "3", "", "Settings\\TempControl\\WaterBath"},
        {4, "ThermoArctic", "4", "", "Settings\\TempControl\\ThermoArctic"},
    };
    for (const Row& r : rows) {
        const TempRow& row = TempControllerRow(r.index);
        EXPECT_EQ(row.Entry, QString::fromLatin1(r.entry));
        EXPECT_EQ(row.Type, QString::fromLatin1(r.type));
        EXPECT_EQ(row.Model, QString::fromLatin1(r.model));
        EXPECT_EQ(row.Section, QString::fromLatin1(r.section));
        // Rows without a model get "7" as their model, which must not matter; only the two rows
        // sharing Type 2 are told apart by Model.
        EXPECT_EQ(TempControllerIndex(row.Type, row.Model.isEmpty() ? QStringLiteral("7") : row.Model), r.index) << r.entry;
        // The port section depends on Type alone, which is why both Type 2 rows share one.
        EXPECT_EQ(TempPortSection(row.Type), row.Section);
    }
    EXPECT_EQ(TempControllerEntries().size(), TempControllerCount);
    // A cryostat of another model, and types outside 1 to 4, are not shown.
    EXPECT_EQ(TempControllerIndex(QStringLiteral("2"), QStringLiteral("3")), std::nullopt);
    EXPECT_EQ(TempPortSection(QStringLiteral("2")), QStringLiteral("Settings\\TempControl\\Cryostat"));
    for (const char* t : {"0", "5", "x"}) {
        EXPECT_EQ(TempControllerIndex(QString::fromLatin1(t), QStringLiteral("1")), std::nullopt) << t;
        EXPECT_TRUE(TempPortSection(QString::fromLatin1(t)).isEmpty()) << t;
    }
    // Temperature ports run from 1 to 10 and select entry port - 1.
    EXPECT_EQ(TempPortIndex(QStringLiteral("10")), 9);
    EXPECT_EQ(TempPortIndex(QStringLiteral("11")), std::nullopt);
    EXPECT_FALSE(TempPortTyped(QStringLiteral("0")).Text);
}

TEST(ConfigValues, StagePortBaudRateAndController) {
    // Stage ports 0 to 20 select the entry of the same number, entry 3 reading COM3.
    EXPECT_EQ(StagePortIndex(QStringLiteral("0")), 0);
    EXPECT_EQ(StagePortIndex(QStringLiteral("20")), 20);
    EXPECT_EQ(StagePortIndex(QStringLiteral("21")), std::nullopt);
    EXPECT_EQ(StagePortEntries().at(3), QStringLiteral("COM3"));
    // Typed stage ports accept an entry's text in any case or a bare number, and are written as
    // the number alone: "com20" becomes "20".
    const std::pair<const char*, const char*> typed[] = {{"PCI card", "0"}, {"pci card", "0"}, {"COM7", "7"}, {"com20", "20"}, {"5", "5"}};
    for (const auto& [in, out] : typed) EXPECT_EQ(StagePortTyped(QString::fromLatin1(in)).Text, QString::fromLatin1(out)) << in;
    for (const char* bad : {"COM21", "USB", "-1", ""}) EXPECT_FALSE(StagePortTyped(QString::fromLatin1(bad)).Text) << bad;

    // Any whole stored baud rate is shown as it is, 0 included, but a typed one must be above 0,
    // so a stored 0 can be shown yet not typed again.
    EXPECT_EQ(BaudRateShown(QStringLiteral("19200")), QStringLiteral("19200"));
    EXPECT_EQ(BaudRateShown(QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(BaudRateShown(QStringLiteral("fast")), std::nullopt);
    EXPECT_EQ(BaudRateTyped(QStringLiteral("115200")).Text, QStringLiteral("115200"));
    EXPECT_FALSE(BaudRateTyped(QStringLiteral("0")).Text);

    // Controller names match with case: "prior" selects nothing.
    EXPECT_EQ(StageControllerIndex(QStringLiteral("Marzhauser")), 0);
    EXPECT_EQ(StageControllerIndex(QStringLiteral("Prior")), 1);
    EXPECT_EQ(StageControllerIndex(QStringLiteral("prior")), std::nullopt);
    EXPECT_EQ(StageControllerText(1), QStringLiteral("Prior"));
    EXPECT_EQ(StageControllerText(0), QStringLiteral("Marzhauser"));
}

TEST(ConfigValues, BacklashIsWrittenWithAPointAndReadWithEitherSeparator) {
    // Either decimal separator is read and the point is written: "1,5" and ",5" become "1.5" and
    // "0.5"; grouping, exponents and units are refused.
    const std::pair<const char*, const char*> cases[] = {{"1.5", "1.5"}, {"1,5", "1.5"}, {" 2 ", "2"}, {"-0.25", "-0.25"}, {",5", "0.5"}, {"0", "0"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(BacklashTyped(QString::fromLatin1(in)).Text, QString::fromLatin1(out)) << in;
    for (const char* bad : {"", "1.000,5", "abc", "1e3", "1.5mm"}) EXPECT_FALSE(BacklashTyped(QString::fromLatin1(bad)).Text) << bad;
}

TEST(ConfigValues, BooleansAndRamanKind) {
    // Words are matched without regard to case and numbers count as true unless zero, so "-2" is
    // true; other words and empty text are unknown.
    EXPECT_EQ(Bool(QStringLiteral("TRUE")), true);
    EXPECT_EQ(Bool(QStringLiteral("false")), false);
    EXPECT_EQ(Bool(QStringLiteral("1")), true);
    EXPECT_EQ(Bool(QStringLiteral("0")), false);
    EXPECT_EQ(Bool(QStringLiteral("-2")), true);
    EXPECT_EQ(Bool(QStringLiteral("yes")), std::nullopt);
    EXPECT_EQ(Bool(QString()), std::nullopt);

    struct Case {
        const char* present;
        const char* type;
        std::optional<std::pair<bool, bool>> shown;   // Celvista, New Vessoryn
    };
    // Present True selects the first flag for type 0 and the second for type 1; Present False
    // ticks neither whatever the type; an unknown type with Present True, or an unreadable
    // Present, is unknown.
    const Case cases[] = {
        {"True", "0", std::pair{true, false}}, {"True", "1", std::pair{false, true}},
        {"False", "1", std::pair{false, false}}, {"False", "7", std::pair{false, false}},
        {"True", "2", std::nullopt}, {"maybe", "0", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<RamanKind> kind = RamanKindShown(QString::fromLatin1(c.present), QString::fromLatin1(c.type));
        ASSERT_EQ(kind.has_value(), c.shown.has_value()) << c.present << " " << c.type;
        if (kind) {
            EXPECT_EQ(kind->Celvista, c.shown->first) << c.present << " " << c.type;
            EXPECT_EQ(kind->NewVessoryn, c.shown->second) << c.present << " " << c.type;
        }
    }
}

TEST(ConfigValues, PolariserAddressesAndTypedNumbers) {
    // Addresses 0, 64, 66 and 68 select entries 0 to 3; the odd 65 between them selects nothing.
    const IndexCase cases[] = {{"0", 0}, {"64", 1}, {"66", 2}, {"68", 3}, {"65", std::nullopt}, {"x", std::nullopt}};
    for (const IndexCase& c : cases) EXPECT_EQ(PolariserAddressIndex(QString::fromLatin1(c.stored)), c.index) << c.stored;
    EXPECT_EQ(GratingTyped(QStringLiteral("1200")).Text, QStringLiteral("1200"));
    EXPECT_FALSE(GratingTyped(QStringLiteral("12.5")).Text);
    // DecimalTyped trims, reads the comma as a point, and builds its refusal from the name it is
    // given.
    EXPECT_EQ(DecimalTyped(QStringLiteral(" 0,25 "), QStringLiteral("X")).Text, QStringLiteral("0.25"));
    EXPECT_EQ(DecimalTyped(QStringLiteral("abc"), QStringLiteral("The discriminator")).Refusal,
              QStringLiteral("The discriminator must be a number."));
}
