// The registry's option queries: which carrier answers which option, the guards before the
// routing, the grating and dispersion texts, the filter searches and the warnings of carriers
// that lack an option.
#include "DevicesFixture.h"

using namespace DevTest;

namespace {

// Each test starts from four registered device functions: function 1 on the hub, functions 2 and 4
// on the spectrometer connector and function 3 on the Raman link, so every query can be checked
// against each kind of carrier.
class OptionsTest : public DevicesTest {
protected:
    // The registrations run after the base SetUp, and NewLog is called last so that whatever
    // registering wrote is drained; each test's first NewLog then returns only the lines the test
    // itself caused.
    void SetUp() override {
        DevicesTest::SetUp();
        Register(1, EConnector::ConnectorHub, 1);   // hub monochromator
        Register(2, EConnector::ConnectorQV);       // spectrometer monochromator
        Register(4, EConnector::ConnectorQV);       // spectrometer polariser
        Register(3, EConnector::ConnectorRaman);    // Raman monochromator
        NewLog();
    }
};

} // namespace

// The texts add the unit to the carrier's number and turn a negative value into "Unknown":
// GratingValue -1 reads "Unknown" rather than "-1g/mm". A dispersion of 4.0 reads "4nm/mm", with
// no trailing ".0".
TEST_F(OptionsTest, GratingsAndDispersionPerCarrier) {
    EXPECT_EQ(Dev.Grating(1), 1200);
    EXPECT_EQ(Dev.Grating(2), 600);
    EXPECT_EQ(Dev.Grating(3), 1800);
    EXPECT_EQ(Dev.GratingString(1), QStringLiteral("1200g/mm"));
    EXPECT_EQ(Dev.GratingString(3), QStringLiteral("1800g/mm"));
    Hub.GratingValue = -1;
    EXPECT_EQ(Dev.GratingString(1), QStringLiteral("Unknown"));
    EXPECT_EQ(Dev.Dispersion(1), 2.5f);
    EXPECT_EQ(Dev.DispersionString(1), QStringLiteral("2.5nm/mm"));
    EXPECT_EQ(Dev.DispersionString(2), QStringLiteral("4nm/mm"));
    Optics.DispersionValue = -1.0f;
    EXPECT_EQ(Dev.DispersionString(2), QStringLiteral("Unknown"));
    // A negative carrier value gives "Unknown" without a warning, so the log is still empty here.
    EXPECT_TRUE(NewLog().isEmpty());

    // The Raman link has no dispersion; a grating cannot be chosen on the hub.
    EXPECT_EQ(Dev.Dispersion(3), 0.0f);
    // The Raman link answers 0 and "Unknown" for dispersion, and each of the two members logs its
    // own Case Else line naming connector 6.
    EXPECT_EQ(Dev.DispersionString(3), QStringLiteral("Unknown"));
    // A grating chosen on the hub reaches no hub call; its warning is logged under the name
    // "CDevices.Grating".
    Dev.SetGrating(1, 300);
    EXPECT_TRUE(Hub.Calls.isEmpty());
    EXPECT_EQ(NewLog(), (QStringList{
        W("CDevices.Dispersion: Case Else, request for a dispersion value from a non-supported device, DF = 3, Connector = 6"),
        W("CDevices.DispersionString: Case Else, request for a dispersion value from a non-supported device, DF = 3, Connector = 6"),
        W("CDevices.Grating: Case Else, request to set a grating from a non-supported device, DF = 1, Connector = 1")}));

    // The spectrometer receives the function number with the grating, while the Raman link
    // receives the grating alone, as the two recorded call lists show.
    Dev.SetGrating(2, 1200);
    Dev.SetGrating(3, 600);
    EXPECT_EQ(Optics.Calls.List, QStringList{QStringLiteral("SetGrating(2,1200)")});
    EXPECT_EQ(Raman.Calls.List, QStringList{QStringLiteral("SetGrating(600)")});
    // Turret size and contents come from the carrier: three gratings with item 1 = 600 on the
    // spectrometer, two with item 1 = 1200 on the Raman link.
    EXPECT_EQ(Dev.NumberOfGratings(2), 3);
    EXPECT_EQ(Dev.NumberOfGratings(3), 2);
    EXPECT_EQ(Dev.GratingTurretItem(2, 1), 600);
    EXPECT_EQ(Dev.GratingTurretItem(3, 1), 1200);
    // An unregistered function: "0g/mm" after the two warnings.
    EXPECT_EQ(Dev.GratingString(6), QStringLiteral("0g/mm"));
    EXPECT_EQ(NewLog(), (QStringList{
        W("CDevices.Connector: request for an invalid device, DF = 6"),
        W("CDevices.GratingString: Case Else, request for a grating from a non-supported device, DF = 6, Connector = 0")}));
}

// The maximum travel is a DevicePos whose kind depends on the carrier: Integer for the
// spectrometer, Single for the Raman link, and an empty DevicePos where there is none.
TEST_F(OptionsTest, GratingTravelIsAnIntegerOnTheSpectrometerAndASingleOnTheRamanLink) {
    EXPECT_EQ(Dev.CurrentGratingMinPos(2), 200.0f);
    EXPECT_EQ(Dev.CurrentGratingMaxPos(2), DevicePos::Integer(1000));   // 1000.5 to even
    EXPECT_EQ(Dev.CurrentGratingMinPos(3), 150.0f);
    EXPECT_EQ(Dev.CurrentGratingMaxPos(3), DevicePos::Single(850.5f));
    // The hub has no grating travel: the minimum reads 0, the maximum is empty, and each member
    // logs a "not available" line.
    EXPECT_EQ(Dev.CurrentGratingMinPos(1), 0.0f);
    EXPECT_TRUE(Dev.CurrentGratingMaxPos(1).IsEmpty());
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.CurrentGratingMinPos: not available for this type of connector."),
                                     W("CDevices.CurrentGratingMaxPos: not available for this type of connector.")}));
}

// HasSlits gates every slit member: for function 4 each query answers 0 and SetSlitSize records no
// call, so the spectrometer's call list holds only the write for function 2.
TEST_F(OptionsTest, OnlyMonochromatorsHaveSlits) {
    EXPECT_TRUE(Dev.HasSlits(2));
    EXPECT_EQ(Dev.SlitMin(2), 0.1);
    EXPECT_EQ(Dev.SlitMax(2), 5.0);
    EXPECT_EQ(Dev.SlitSize(2), 1.5);
    // The spectrometer receives the function number with the size; 2.0 is recorded as
    // "SetSlitSize(2,2)".
    Dev.SetSlitSize(2, 2.0);
    // The spectrometer's polariser: no slits, so nothing is read or written.
    EXPECT_FALSE(Dev.HasSlits(4));
    EXPECT_EQ(Dev.SlitMin(4), 0.0);
    EXPECT_EQ(Dev.SlitMax(4), 0.0);
    EXPECT_EQ(Dev.SlitSize(4), 0.0);
    Dev.SetSlitSize(4, 2.0);
    EXPECT_EQ(Optics.Calls.List, QStringList{QStringLiteral("SetSlitSize(2,2)")});
    // The Raman link's slits, when it has them.
    EXPECT_EQ(Dev.SlitSize(3), 50.0);
    Dev.SetSlitSize(3, 75.0);
    // With SlitsFitted cleared, the Raman link reads 0 and drops the write of 80, so only the
    // earlier 75 reaches the Raman stub.
    Raman.SlitsFitted = false;
    EXPECT_EQ(Dev.SlitSize(3), 0.0);
    Dev.SetSlitSize(3, 80.0);
    EXPECT_EQ(Raman.Calls.List, QStringList{QStringLiteral("SetSlitSize(75)")});
    // The hub has none, and says nothing about it.
    EXPECT_FALSE(Dev.HasSlits(1));
    EXPECT_EQ(Dev.SlitSize(1), 0.0);
    // None of the slit paths above warn, the hub's included.
    EXPECT_TRUE(NewLog().isEmpty());
    // The Raman link lists four discrete slits with item 1 = 50. The spectrometer answers a count
    // of 0 silently, but its DiscreteSlitValue logs a warning.
    EXPECT_EQ(Dev.NumberOfDiscreteSlits(3), 4);
    EXPECT_EQ(Dev.DiscreteSlitValue(3, 1), 50.0);
    EXPECT_EQ(Dev.NumberOfDiscreteSlits(2), 0);
    EXPECT_EQ(Dev.DiscreteSlitValue(2, 1), 0.0);
    EXPECT_EQ(NewLog(), QStringList{W("CDevices.DiscreteSlitValue: not available for this type of connector.")});
}

// The pinhole is gated by HoleFitted just as the slits are: once it is cleared, the size reads 0
// and the write of 500 is dropped.
TEST_F(OptionsTest, ThePinholeIsTheRamanLinksAlone) {
    EXPECT_TRUE(Dev.HasHole(3));
    EXPECT_EQ(Dev.HoleMin(3), 20.0);
    EXPECT_EQ(Dev.HoleMax(3), 1000.0);
    EXPECT_EQ(Dev.HoleSize(3), 300.0);
    Dev.SetHoleSize(3, 400.0);
    EXPECT_EQ(Dev.NumberOfDiscreteHoles(3), 5);
    // The discrete list is indexed from 0 here: index 2 of the five sizes is 300.
    EXPECT_EQ(Dev.DiscreteHoleValue(3, 2), 300.0);
    Raman.HoleFitted = false;
    EXPECT_EQ(Dev.HoleSize(3), 0.0);
    Dev.SetHoleSize(3, 500.0);
    EXPECT_EQ(Raman.Calls.List, QStringList{QStringLiteral("SetHoleSize(400)")});
    EXPECT_TRUE(NewLog().isEmpty());

    // On the spectrometer, HasHole and the discrete count stay silent. Min, max, the size get and
    // the size set each log a Case Else line naming connector 5, and DiscreteHoleValue logs the
    // "not available" form.
    EXPECT_FALSE(Dev.HasHole(2));
    EXPECT_EQ(Dev.NumberOfDiscreteHoles(2), 0);
    EXPECT_TRUE(NewLog().isEmpty());
    EXPECT_EQ(Dev.HoleMin(2), 0.0);
    EXPECT_EQ(Dev.HoleMax(2), 0.0);
    EXPECT_EQ(Dev.HoleSize(2), 0.0);
    Dev.SetHoleSize(2, 1.0);
    EXPECT_EQ(Dev.DiscreteHoleValue(2, 0), 0.0);
    EXPECT_EQ(NewLog(), (QStringList{
        W("CDevices.HoleMin: Case Else, request for min hole from a non-supported device, DF = 2, Connector = 5"),
        W("CDevices.HoleMax: Case Else, request for max hole from a non-supported device, DF = 2, Connector = 5"),
        W("CDevices.HoleSize: Case Else, request for hole size from a non-supported device, DF = 2, Connector = 5"),
        W("CDevices.HoleSize: Case Else, request to set hole size from a non-supported device, DF = 2, Connector = 5"),
        W("CDevices.DiscreteHoleValue: not available for this type of connector.")}));
}

// The registry indexes the spectrometer wheel from 0, but the carrier numbers its positions from
// 1: item 0 asks FilterDescription(2,1), and the value of item 2 moves the wheel to position 3.
TEST_F(OptionsTest, SpectrometerFilterWheelCountsItsPositionsFromOne) {
    const auto described = [this] { return Optics.Asks.Of(QStringLiteral("FilterDescription")); };
    EXPECT_TRUE(Dev.HasFilters(2));
    EXPECT_EQ(Dev.NumberOfFilters(2), 3);
    Optics.Asks.Clear();
    // The expected value is a float 0.3 widened to double, so the item's value has passed through
    // single precision.
    EXPECT_EQ(Dev.FilterWheelItem(2, 0), static_cast<double>(0.3f));
    EXPECT_EQ(described(), QStringList{QStringLiteral("FilterDescription(2,1)")});
    EXPECT_EQ(Dev.FilterWheelItemName(2, 0), QStringLiteral("0.3"));
    // The empty place of the wheel reads 0 without asking for a description.
    Optics.WheelPos = 0;
    Optics.Asks.Clear();
    EXPECT_EQ(Dev.FilterValue(2), 0.0);
    EXPECT_TRUE(described().isEmpty());
    Optics.WheelPos = 2;
    EXPECT_EQ(Dev.FilterValue(2), 1.0);

    // Choosing by value: the first position that carries it.
    Optics.Calls.Clear();
    // Passing back a value read from the registry ensures the search meets an exact match.
    Dev.SetFilterValue(2, Dev.FilterWheelItem(2, 2));
    EXPECT_EQ(Optics.Calls.List.last(), QStringLiteral("SetFilterPosition(2,3)"));
    // A value no position carries moves nothing, and the search ends at the last position.
    Optics.Calls.Clear();
    Optics.Asks.Clear();
    // The value 7 matches no position: positions 1 to 3 are each described in turn, nothing is
    // moved, and one warning names the value.
    Dev.SetFilterValue(2, 7.0);
    EXPECT_EQ(described(), (QStringList{QStringLiteral("FilterDescription(2,1)"), QStringLiteral("FilterDescription(2,2)"),
                                        QStringLiteral("FilterDescription(2,3)")}));
    EXPECT_TRUE(Optics.Calls.IsEmpty());
    EXPECT_EQ(NewLog(), QStringList{W("CDevices.FilterValue: no filter position carries the value 7, DF = 2, nothing moved")});

    // Without a wheel the members answer 0 and nothing is chosen.
    Optics.Wheel = false;
    Optics.Calls.Clear();
    Optics.Asks.Clear();
    EXPECT_EQ(Dev.NumberOfFilters(2), 0);
    EXPECT_EQ(Dev.FilterWheelItem(2, 0), 0.0);
    EXPECT_EQ(Dev.FilterWheelItemName(2, 0), QString());
    Dev.SetFilterValue(2, 1.0);
    EXPECT_TRUE(described().isEmpty());
    EXPECT_TRUE(Optics.Calls.IsEmpty());
    EXPECT_TRUE(NewLog().isEmpty());
}

// The Raman wheel is addressed by index: FilterValue reads 1.0, and setting the value 1.0 is sent
// as SetFilterIndex(1).
TEST_F(OptionsTest, RamanFilterWheelAndTheCarriersWithoutOne) {
    EXPECT_TRUE(Dev.HasFilters(3));
    EXPECT_EQ(Dev.NumberOfFilters(3), 3);
    EXPECT_EQ(Dev.FilterWheelItem(3, 2), 3.0);
    EXPECT_EQ(Dev.FilterWheelItemName(3, 1), QStringLiteral("ND 1"));
    EXPECT_EQ(Dev.FilterValue(3), 1.0);
    Dev.SetFilterValue(3, 1.0);
    EXPECT_EQ(Raman.Calls.List, QStringList{QStringLiteral("SetFilterIndex(1)")});
    EXPECT_TRUE(NewLog().isEmpty());

    // On the hub, HasFilters and NumberOfFilters stay silent, while item, name, get and set each
    // log a Case Else line with connector 1; the get and the set both log under
    // "CDevices.FilterValue".
    EXPECT_FALSE(Dev.HasFilters(1));
    EXPECT_EQ(Dev.NumberOfFilters(1), 0);
    EXPECT_TRUE(NewLog().isEmpty());
    EXPECT_EQ(Dev.FilterWheelItem(1, 0), 0.0);
    EXPECT_EQ(Dev.FilterWheelItemName(1, 0), QString());
    EXPECT_EQ(Dev.FilterValue(1), 0.0);
    Dev.SetFilterValue(1, 1.0);
    EXPECT_EQ(NewLog(), (QStringList{
        W("CDevices.FilterWheelItem: Case Else, request for a filter wheel item from a non-supported device, DF = 1, Connector = 1"),
        W("CDevices.FilterWheelItemName: Case Else, request for a filter wheel item from a non-supported device, DF = 1, Connector = 1"),
        W("CDevices.FilterValue: Case Else, request for a filter from a non-supported device, DF = 1, Connector = 1"),
        W("CDevices.FilterValue: Case Else, request to set filter from a non-supported device, DF = 1, Connector = 1")}));
}

// Only the Raman link has edge filters: two of them, the active one at index 1, and item 1 = 533.
// The spectrometer answers 0 everywhere; the get and the set of the active index both log under
// "ActiveEdgeFilter", so that line appears twice.
TEST_F(OptionsTest, EdgeFiltersOnlyOnTheRamanLink) {
    EXPECT_EQ(Dev.NumberOfEdgeFilters(3), 2);
    EXPECT_EQ(Dev.ActiveEdgeFilterIndex(3), 1);
    EXPECT_EQ(Dev.EdgeFilterValue(3, 1), 533.0);
    Dev.SetActiveEdgeFilterIndex(3, 0);
    EXPECT_EQ(Raman.Calls.List, QStringList{QStringLiteral("SetActiveEdgeFilterIndex(0)")});
    EXPECT_TRUE(NewLog().isEmpty());
    EXPECT_EQ(Dev.NumberOfEdgeFilters(2), 0);
    EXPECT_EQ(Dev.ActiveEdgeFilterIndex(2), 0);
    Dev.SetActiveEdgeFilterIndex(2, 1);
    EXPECT_EQ(Dev.EdgeFilterValue(2, 0), 0.0);
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.NumberOfEdgeFilters: not available for this type of connector."),
                                     W("CDevices.ActiveEdgeFilter: not available for this type of connector."),
                                     W("CDevices.ActiveEdgeFilter: not available for this type of connector."),
                                     W("CDevices.EdgeFilterValue: not available for this type of connector.")}));
}

// With a single emission filter the value reads 0 and a set is dropped, yet the item list still
// answers 550 named "Em 0". With two filters the value reads 550 and the set of 600 is passed on.
// With none, item and name are 0 and empty.
TEST_F(OptionsTest, ASingleEmissionFilterCanBeReadButNotChanged) {
    EXPECT_EQ(Dev.NumberOfEmissionFilters(3), 1);
    EXPECT_EQ(Dev.EmissionFilterValue(3), 0.0);
    Dev.SetEmissionFilterValue(3, 550.0);
    EXPECT_TRUE(Raman.Calls.IsEmpty());
    EXPECT_EQ(Dev.EmissionFilterItem(3, 0), 550.0);
    EXPECT_EQ(Dev.EmissionFilterItemName(3, 0), QStringLiteral("Em 0"));

    Raman.Emissions = 2;
    Raman.EmissionValues = {550.0, 600.0};
    EXPECT_EQ(Dev.EmissionFilterValue(3), 550.0);
    Dev.SetEmissionFilterValue(3, 600.0);
    EXPECT_EQ(Raman.Calls.List, QStringList{QStringLiteral("SetEmissionFilterValue(600)")});

    Raman.Emissions = 0;
    Raman.EmissionValues.clear();
    EXPECT_EQ(Dev.EmissionFilterItem(3, 0), 0.0);
    EXPECT_EQ(Dev.EmissionFilterItemName(3, 0), QString());
    EXPECT_TRUE(NewLog().isEmpty());

    // Elsewhere the count's warning is the only one: the value members stop at the count.
    EXPECT_EQ(Dev.EmissionFilterValue(2), 0.0);
    EXPECT_EQ(NewLog(), QStringList{W("CDevices.NbOfEmissionFilters: Case Else, request for nb of filters from a non-supported device, DF = 2, Connector = 5")});
}

// The spectrometer has mirror 0 at position 2 but no mirror 1, and a set passes function, mirror
// and position. On the Raman link the get answers 0, and the get and set log Case Else lines
// tagged [get] and [let].
TEST_F(OptionsTest, SwitchingMirrorsOnlyOnTheSpectrometer) {
    EXPECT_TRUE(Dev.HasMirror(2, 0));
    EXPECT_FALSE(Dev.HasMirror(2, 1));
    EXPECT_EQ(Dev.MirrorPosition(2, 0), 2);
    Dev.SetMirrorPosition(2, 0, 3);
    EXPECT_EQ(Optics.Calls.List, QStringList{QStringLiteral("SetMirrorPosition(2,0,3)")});
    EXPECT_TRUE(NewLog().isEmpty());
    EXPECT_FALSE(Dev.HasMirror(3, 0));
    EXPECT_EQ(Dev.MirrorPosition(3, 0), 0);
    Dev.SetMirrorPosition(3, 0, 2);
    EXPECT_EQ(NewLog(), (QStringList{
        W("CDevices.MirrorPosition [get]: Case Else, request for Mirror position from a non-supported device, DF = 3, Connector = 6"),
        W("CDevices.MirrorPosition [let]: Case Else, set mirror position for a non-supported device, DF = 3, Connector = 6")}));
}
