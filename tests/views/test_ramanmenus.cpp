// The Raman optics menus: filled afresh from the device at every opening with the present
// choice checked, and a choice sets the device. Opened from their hardware-tree nodes.
#include "HwClickFixture.h"

namespace {

constexpr qint32 kDF = 2;

// Captions in menu order, so one list comparison checks both the contents and the order.
QStringList Captions(const AFMain::RamanMenu& m) {
    QStringList out;
    for (const auto& i : m.Items) out << i.Caption;
    return out;
}
// The index (from 1) of every checked item.
std::vector<int> Checked(const AFMain::RamanMenu& m) {
    // An empty result means nothing is checked; a result with more than one index would show a
    // duplicated check.
    std::vector<int> out;
    for (size_t i = 0; i < m.Items.size(); ++i)
        if (m.Items[i].Checked) out.push_back(static_cast<int>(i + 1));
    return out;
}

class RamanMenuTest : public HwClickTest {
protected:
    // Each device list is given a present value that is not its first entry, so a check on item 1
    // by default would fail the tests. The filter 1.0, grating 1200, slit 0.2, hole 100 and
    // emission 520 each sit at item 2, and ActiveEdge 2 sits at item 3.
    void SetUp() override {
        HwClickTest::SetUp();
        FakeDevices::Device& d = devices.Register(kDF, EConnector::ConnectorRaman);
        d.Filters = {0.0, 1.0, 2.5};
        d.FilterNames = {"Open", "OD 1", "OD 2.5"};
        d.Filter = 1.0;
        d.Gratings = {600, 1200, 1800};
        d.Grating = 1200;
        d.DiscreteSlits = {0.1, 0.2, 0.5};
        d.Slit = static_cast<double>(0.2f);   // the device keeps single precision
        d.DiscreteHoles = {50.0, 100.0};
        d.HoleSize = 100.0;
        d.EdgeFilters = {0.0, 0.0, 0.0};
        // ActiveEdge counts from 0: the tests expect the third edge item checked, and choosing
        // item 1 sends index 0.
        d.ActiveEdge = 2;
        d.Emission = {450.0, 520.0};
        d.EmissionNames = {"BP450", "BP520"};
        d.EmissionValue = 520.0;
        // The edge filter captions come from these names, not from the device's EdgeFilters
        // values, which are all zero here.
        celvista.EdgeNames = {"LP405", "LP488", "LP532"};
    }
};

} // namespace

// Populating twice must replace the items, not append to them, so the second opening still has
// three captions. Every item's Tag is the device number as text, "2".
TEST_F(RamanMenuTest, SecondOpeningShowsEachChoiceOnceWithOneCheck) {
    // Type 1 shows the filter names; the next test shows that Type 0 on the Raman connector shows
    // the values instead.
    celvista.Type = 1;
    w.PopulateFilterMenu(kDF);
    w.PopulateFilterMenu(kDF);
    EXPECT_EQ(Captions(w.popFilterList), QStringList({"Open", "OD 1", "OD 2.5"}));
    EXPECT_EQ(Checked(w.popFilterList), std::vector<int>({2}));
    for (const auto& i : w.popFilterList.Items) EXPECT_EQ(i.Tag, QStringLiteral("2"));

    // The device changes after the menu was filled; the next filling reads it again, so the check
    // moves to 2.5, item 3.
    devices.D(kDF).Filter = 2.5;
    w.PopulateFilterMenu(kDF);
    EXPECT_EQ(Checked(w.popFilterList), std::vector<int>({3}));
}

TEST_F(RamanMenuTest, NdWheelOnTheRamanConnectorShowsValuesUnlessMicroscopeType) {
    // With Type 0 the captions are the Filters values as short numbers, "0", "1" and "2.5", not
    // the names.
    celvista.Type = 0;
    w.PopulateFilterMenu(kDF);
    EXPECT_EQ(Captions(w.popFilterList), QStringList({"0", "1", "2.5"}));
    // Another connector shows names whatever the Raman type.
    devices.D(kDF).Connector = EConnector::ConnectorQV;
    w.PopulateFilterMenu(kDF);
    EXPECT_EQ(Captions(w.popFilterList), QStringList({"Open", "OD 1", "OD 2.5"}));
}

TEST_F(RamanMenuTest, EachMenuChecksItsDevicesPresentChoice) {
    w.PopulateGratingMenu(kDF);
    EXPECT_EQ(Captions(w.popGratingList), QStringList({"600", "1200", "1800"}));
    EXPECT_EQ(Checked(w.popGratingList), std::vector<int>({2}));
    // A grating that is not on the turret: nothing checked.
    devices.D(kDF).Grating = 300;
    w.PopulateGratingMenu(kDF);
    EXPECT_TRUE(Checked(w.popGratingList).empty());

    // Slit sizes compare as single-precision numbers.
    w.PopulateSlitMenu(kDF);
    EXPECT_EQ(Captions(w.popSlitList), QStringList({"0.1", "0.2", "0.5"}));
    EXPECT_EQ(Checked(w.popSlitList), std::vector<int>({2}));

    w.PopulateHoleMenu(kDF);
    EXPECT_EQ(Checked(w.popHoleList), std::vector<int>({2}));

    w.PopulateEdgeFilterMenu(kDF);
    EXPECT_EQ(Captions(w.popEdgeFilterList), QStringList({"LP405", "LP488", "LP532"}));
    EXPECT_EQ(Checked(w.popEdgeFilterList), std::vector<int>({3}));

    w.PopulateEmissionFilterMenu(kDF);
    EXPECT_EQ(Captions(w.popEmissionFilterList), QStringList({"BP450", "BP520"}));
    EXPECT_EQ(Checked(w.popEmissionFilterList), std::vector<int>({2}));
}

TEST_F(RamanMenuTest, ChoicesSetTheDevice) {
    w.PopulateGratingMenu(kDF);
    w.gratingsubroot_Click(3);
    w.PopulateSlitMenu(kDF);
    w.slitsubroot_Click(1);
    w.PopulateHoleMenu(kDF);
    w.holesubroot_Click(1);
    w.PopulateEdgeFilterMenu(kDF);
    w.edgefiltersubroot_Click(1);
    w.PopulateEmissionFilterMenu(kDF);
    w.emissionfiltersubroot_Click(1);
    w.PopulateFilterMenu(kDF);
    w.filtersubroot_Click(3);
    // An index outside the menu does nothing.
    w.gratingsubroot_Click(4);
    EXPECT_EQ(calls.List, QStringList({"SetGrating(2,1800)", "SetSlitSize(2,0.1)", "SetHoleSize(2,50)",
                                       "SetActiveEdgeFilterIndex(2,0)", "SetEmissionFilterValue(2,450)",
                                       "SetFilterIndex(2)"}));
}

// The mode menu has two fixed entries. Mode 1 checks item 2, and Mode -1 checks none. Its items
// carry no device tag.
TEST_F(RamanMenuTest, MicroscopeModeMenu) {
    celvista.Mode = 1;
    w.PopulateMicroscopeModeMenu();
    EXPECT_EQ(Captions(w.popMicroscopeModeList), QStringList({"Image", "Time resolved"}));
    EXPECT_EQ(Checked(w.popMicroscopeModeList), std::vector<int>({2}));
    EXPECT_TRUE(w.popMicroscopeModeList.Items[0].Tag.isEmpty());
    celvista.Mode = -1;
    w.PopulateMicroscopeModeMenu();
    EXPECT_TRUE(Checked(w.popMicroscopeModeList).empty());

    // Each click sends its index minus one; index 3 lies beyond the two entries and is dropped.
    w.microscopemodesubroot_Click(2);
    w.microscopemodesubroot_Click(1);
    w.microscopemodesubroot_Click(3);
    EXPECT_EQ(calls.List, QStringList({"SetMicroscopeMode(1)", "SetMicroscopeMode(0)"}));
}

TEST_F(RamanMenuTest, NodeClickPopsTheMenuUpOnlyWithTwoChoicesOrMore) {
    // The node's tag "2" names the device whose grating menu opens.
    HardwareTreeModel& t = w.HardwareTree();
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("GRATING"), QStringLiteral("Grating: 1200"), QStringLiteral("GRATING"));
    t.SetTag(QStringLiteral("GRATING"), QStringLiteral("2"));
    // The answerer picks entry 1 at each opening and records the title and check marks it saw.
    MenuAnswerer menus(1);
    Click("GRATING");
    ASSERT_EQ(menus.openings.size(), 1u);
    EXPECT_EQ(menus.openings[0].title, w.popGratingList.Caption);
    // The device's grating 1200 carries the check.
    EXPECT_EQ(menus.openings[0].checked, QList<bool>({false, true, false}));
    EXPECT_EQ(calls.List, QStringList({"SetGrating(2,600)"}));

    // One grating only: no menu.
    devices.D(kDF).Gratings = {600};
    // With a single grating the click opens no menu, so the openings count stays at 1.
    Click("GRATING");
    EXPECT_EQ(menus.openings.size(), 1u);

    // The microscope mode node.
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("CELVISTA MIVANTIS VISU"), QStringLiteral("Mode"));
    Click("CELVISTA MIVANTIS VISU");
    EXPECT_EQ(menus.openings.back().title, w.popMicroscopeModeList.Caption);
    EXPECT_EQ(calls.List.last(), QStringLiteral("SetMicroscopeMode(0)"));
}

TEST_F(RamanMenuTest, MenuClosedWithoutAChoiceSetsNothing) {
    HardwareTreeModel& t = w.HardwareTree();
    t.Add(QStringLiteral("MOTOR"), QStringLiteral("EDGE_FILTER"), QStringLiteral("Edge filter: LP532"));
    t.SetTag(QStringLiteral("EDGE_FILTER"), 2);
    // Answer 0 closes the menu without a choice. SetTag takes the integer 2 here rather than the
    // string.
    MenuAnswerer menus(0);
    Click("EDGE_FILTER");
    EXPECT_EQ(menus.openings.size(), 1u);
    EXPECT_TRUE(calls.List.isEmpty());
}
