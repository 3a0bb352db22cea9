// The meter as a control: its defaults, its setters and its published
// description.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "MeterFixture.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::meter::testing {
namespace {

using MeterControlTest = MeterFixture;

// The twenty properties the meter declares itself, in published order; the defaults table below
// and the type table in the properties test are read by the same index, so a change of order here
// has to be made in both.
const char* const OwnNames[] = {"BevelStyle", "BevelWidth",  "GreenColor", "Greens",    "GreenMax",
                                "GreenBack",  "YellowColor", "Yellows",    "YellowMax", "YellowBack",
                                "RedColor",   "Reds",        "RedMax",     "RedBack",   "ShowJustOne",
                                "SepWidth",   "SepColor",    "Style",      "Direction", "Position"};

// Reads a property's ordinal value by name through the published table, the same route the setter
// test uses to write, so every check in this file goes through the property table rather than the
// named getters.
std::int64_t Get(const Tdbmeter& Meter, const char* Name) {
  return rtl::FindPropInfo(Tdbmeter::PublishedProperties(), Name)->GetOrd(Meter);
}

TEST_F(MeterControlTest, ANewMeterHasTheDefaultsAndHasNotPainted) {
  // One default per entry of OwnNames, in the same order: BevelStyle 1 is the second enum name
  // (bvLowered), Style 1 is dsHorizontal and Direction 0 is ddRightDown, and the three spans 50,
  // 25 and 25 add up to a full scale of 100; the colours are the ones the legend reads as G, K, Y,
  // R and S.
  const std::int64_t defaults[] = {1,          1, 0x0000FF00, 3,          50, 0x00808080, 0x0000FFFF, 2, 25, 0x00808080,
                                   0x000000FF, 1, 25,         0x00808080, 0,  1,          0x00C0C0C0, 1, 0,  0};
  for (std::size_t i = 0; i < std::size(OwnNames); ++i) {
    EXPECT_EQ(Get(*Meter, OwnNames[i]), defaults[i]) << OwnNames[i];
  }
  // The default size is 80 by 17, the size the fixture's form is given, so the picture tests read
  // the whole meter from the form.
  EXPECT_EQ(Meter->Width(), 80);
  EXPECT_EQ(Meter->Height(), 17);
  // Zero paints shows that neither construction nor SetParent drew.
  EXPECT_EQ(Meter->Paints, 0);
  // Nothing drew: a meter without a parent would have raised.
  EXPECT_NO_THROW(Tdbmeter(nullptr));
}

// Every setter but setbevelwidth: an unchanged value neither stores nor
// paints; another is stored and painted once, on the form, before the setter
// returns.
TEST_F(MeterControlTest, ASetterPaintsOnceOnAChangeAndNeverWithoutOne) {
  // Each new value differs from the default and many make no sense for a meter (negative segment
  // counts, INT_MIN and INT_MAX, a negative separator width); the check at 190 shows that the
  // setters store them exactly as given.
  const struct {
    const char* Name;
    std::int64_t NewValue;
  } cases[] = {
      {"BevelStyle", 0},
      {"GreenColor", 0x00123456},
      {"Greens", -3},
      {"GreenMax", 0},
      {"GreenBack", 0},
      {"YellowColor", 0},
      {"Yellows", 0},
      {"YellowMax", -25},
      {"YellowBack", 0},
      {"RedColor", 0x00FFFFFF},
      {"Reds", INT_MAX},
      {"RedMax", INT_MIN},
      {"RedBack", 0x00010203},
      {"ShowJustOne", 1},
      {"SepWidth", -1},
      {"SepColor", 0},
      {"Style", 0},
      {"Direction", 1},
      {"Position", -9},
  };
  // Each case is checked from the defaults, because the end of the loop writes back the old value.
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    const rtl::TPropInfo* info = rtl::FindPropInfo(Tdbmeter::PublishedProperties(), testCase.Name);
    const std::int64_t old = info->GetOrd(*Meter);
    // A hidden meter is left out of the form's repaint, which blanks its
    // area; its setters draw all the same.
    Meter->SetVisible(false);
    // A repaint with the meter hidden leaves its whole area in the form colour '.', so any pixel
    // the setter later draws shows up as another letter.
    Form.Repaint();
    Meter->SetVisible(true);
    // The count is taken after the visibility toggle and the repaint, so only the setter's own
    // paints are compared.
    const int paints = Meter->Paints;

    // Writing back the value already stored must be a no-op: the paint count stays the same and
    // row 8 is still eighty form pixels.
    info->SetOrd(*Meter, old);
    EXPECT_EQ(Meter->Paints, paints);
    EXPECT_EQ(Row(8), ".80") << "an unchanged value drew";

    // A real change is read back unchanged, paints exactly once and, before the setter returns,
    // covers every pixel of the meter.
    info->SetOrd(*Meter, testCase.NewValue);
    EXPECT_EQ(info->GetOrd(*Meter), testCase.NewValue);
    EXPECT_EQ(Meter->Paints, paints + 1);
    EXPECT_EQ(Picture().find('.'), std::string::npos) << "the change did not draw the whole meter";
    // Restoring the old value paints again, but the next case blanks the area before it counts
    // anything.
    info->SetOrd(*Meter, old);
  }
}

// From the cases, a width is kept only when three times it fits in both the width and the height
// (5 fits 17 since 15 <= 17, 6 does not since 18 > 17; 5 fits a width of 15 but not of 14);
// otherwise 1 is stored, and that is still counted as a change that paints.
TEST_F(MeterControlTest, BevelWidthIsKeptFromZeroAndFromWidthsThatDoNotFit) {
  const struct {
    const char* Name;
    int Width, Height;
    // Bytes, because BevelWidth is published as a Byte; 255 is its largest value.
    std::uint8_t Start, Value, Stored;
    int Paints;
  } cases[] = {
      {"zero becomes one, and paints although one was stored", 80, 17, 1, 0, 1, 1},
      {"the same width does nothing", 80, 17, 1, 1, 1, 0},
      {"a third of the height fits", 80, 17, 1, 5, 5, 1},
      {"more than a third of the height", 80, 17, 1, 6, 1, 1},
      {"the largest byte", 80, 17, 5, 255, 1, 1},
      {"more than a third of the width", 14, 40, 1, 5, 1, 1},
      {"a third of the width fits", 15, 40, 1, 5, 5, 1},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    // Every case starts at 80 by 17 with a width of 1, set through 0, so the Start value is
    // checked against the same size each time.
    Meter->SetBounds(0, 0, 80, 17);
    Meter->setbevelwidth(0); // always a change, and always stores 1
    Meter->setbevelwidth(testCase.Start);
    // Stops the case if its own starting width was refused, since the expected stored value
    // depends on it.
    ASSERT_EQ(Meter->BevelWidth(), testCase.Start);
    // The resize happens after Start is stored, so only the new value is checked against the new
    // size.
    Meter->SetBounds(0, 0, testCase.Width, testCase.Height);
    const int paints = Meter->Paints;
    Meter->setbevelwidth(testCase.Value);
    EXPECT_EQ(Meter->BevelWidth(), testCase.Stored);
    EXPECT_EQ(Meter->Paints - paints, testCase.Paints);
  }
}

// A resize does not check the stored width again: 5 stays although a height of 6 fits only 2; the
// picture case BevelWidthFallsBackToOneWhenTheMeterShrinks shows how such a width is painted.
TEST_F(MeterControlTest, AStoredWidthIsKeptWhenTheMeterShrinks) {
  Meter->setbevelwidth(5);
  Meter->SetHeight(6);
  EXPECT_EQ(Meter->BevelWidth(), 5);
}

// Without a parent the paint raises EInvalidOperation with the control's name, but the value is
// stored and Paint entered first; a repeated equal value returns before painting and so raises
// nothing.
TEST(MeterWithoutParentTest, ASetterStoresItsValueBeforeThePaintFails) {
  TMeterProbe meter(nullptr);
  meter.SetName("Level");
  try {
    meter.setposition(42);
    FAIL() << "no error";
  } catch (const rtl::EInvalidOperation& error) {
    EXPECT_EQ(error.Message(), "Control 'Level' has no parent window");
  }
  EXPECT_EQ(meter.Position(), 42);
  EXPECT_EQ(meter.Paints, 1);
  EXPECT_NO_THROW(meter.setposition(42));
  // setbevelwidth(0) raises as well, and the 1 it turns 0 into has already been stored.
  EXPECT_THROW(meter.setbevelwidth(0), rtl::EInvalidOperation);
  EXPECT_EQ(meter.BevelWidth(), 1);
}

// The published order is the four inherited bounds, the twenty own properties in OwnNames order,
// then the republished drag, visibility and mouse members.
TEST(MeterPropertiesTest, TheControlsPlaceTheTwentyAndTheRepublishedMembersInOrder) {
  std::vector<std::string> expected{"Left:Integer", "Top:Integer", "Width:Integer", "Height:Integer"};
  const char* const ownTypes[] = {
      "TPanelBevel", "Byte",    "TColor", "Integer",       "Integer",           "TColor",  "TColor",
      "Integer",     "Integer", "TColor", "TColor",        "Integer",           "Integer", "TColor",
      "Boolean",     "Integer", "TColor", "Tdbmeterstyle", "tdbmeterdirection", "Integer"};
  for (std::size_t i = 0; i < std::size(OwnNames); ++i)
    expected.push_back(std::string(OwnNames[i]) + ":" + ownTypes[i]);
  for (const char* name : {"DragCursor:TCursor", "DragMode:TDragMode", "Visible:Boolean", "OnDragDrop:TDragDropEvent",
                           "OnDragOver:TDragOverEvent", "OnEndDrag:TEndDragEvent", "OnMouseDown:TMouseEvent",
                           "OnMouseMove:TMouseMoveEvent", "OnMouseUp:TMouseEvent"})
    expected.push_back(name);

  std::vector<std::string> actual;
  for (const auto& info : Tdbmeter::PublishedProperties()) {
    actual.push_back(info.Name + ":" + info.TypeName);
    const bool own = std::find(std::begin(OwnNames), std::end(OwnNames), info.Name) != std::end(OwnNames);
    if (own) {
      // None of the twenty own properties carries a default value.
      EXPECT_FALSE(info.Default.has_value()) << info.Name << " would not always be stored";
    }
  }
  EXPECT_EQ(actual, expected);
  const auto& list = Tdbmeter::PublishedProperties();
  EXPECT_EQ(rtl::FindPropInfo(list, "DragCursor")->Default, -12);
  EXPECT_EQ(rtl::FindPropInfo(list, "BevelStyle")->Kind, rtl::TTypeKind::tkEnumeration);
  EXPECT_EQ(rtl::FindPropInfo(list, "BevelStyle")->EnumNames,
            (std::vector<std::string>{"bvNone", "bvLowered", "bvRaised", "bvSpace"}));
  EXPECT_EQ(rtl::FindPropInfo(list, "Style")->EnumNames, (std::vector<std::string>{"dsVertical", "dsHorizontal"}));
  EXPECT_EQ(rtl::FindPropInfo(list, "Direction")->EnumNames, (std::vector<std::string>{"ddRightDown", "ddLeftUp"}));
}

// Writing through the property table refuses ordinals outside a property's type: the four and two
// enum names of BevelStyle and Style, a Byte, a Boolean and the 32-bit range of colours and
// Position. Each refusal is an ERangeError that leaves the stored value as it was.
TEST(MeterPropertiesTest, ValuesOutsideAPropertysTypeAreRefusedAndChangeNothing) {
  controls::TForm form(nullptr);
  auto* meter = new Tdbmeter(&form);
  meter->SetParent(&form);
  const struct {
    const char* Name;
    std::int64_t Value;
  } cases[] = {{"BevelStyle", 4},         {"BevelStyle", -1},       {"BevelWidth", 256}, {"GreenColor", -0x80000001LL},
               {"SepColor", 0x100000000}, {"Position", 0x80000000}, {"Style", 2},        {"ShowJustOne", 2}};
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    const rtl::TPropInfo* info = rtl::FindPropInfo(Tdbmeter::PublishedProperties(), testCase.Name);
    const std::int64_t before = info->GetOrd(*meter);
    EXPECT_THROW(info->SetOrd(*meter, testCase.Value), rtl::ERangeError);
    EXPECT_EQ(info->GetOrd(*meter), before);
  }
  // From code the bevel look takes any byte, and paints one it does not know
  // as lowered.
  meter->setbevelstyle(200);
  EXPECT_EQ(meter->BevelStyle(), 200);
  EXPECT_EQ(form.Picture().ScanLine(0)[5], 0x00808080u);
  EXPECT_EQ(form.Picture().ScanLine(16)[5], 0x00FFFFFFu);
}

} // namespace
} // namespace sonolog::meter::testing
