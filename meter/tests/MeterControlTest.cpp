// The meter as a control: its defaults, its setters and its published
// description.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "MeterFixture.h"
#include "platform/rtl/Exceptions.h"

namespace meter::testing {
namespace {

using MeterControlTest = MeterFixture;

const char* const OwnNames[] = {"BevelStyle", "BevelWidth", "GreenColor", "Greens",     "GreenMax",
                                "GreenBack",  "YellowColor", "Yellows",   "YellowMax",  "YellowBack",
                                "RedColor",   "Reds",        "RedMax",    "RedBack",    "ShowJustOne",
                                "SepWidth",   "SepColor",    "Style",     "Direction",  "Position"};

std::int64_t Get(const Tdbmeter& Meter, const char* Name) {
  return rtl::FindPropInfo(Tdbmeter::PublishedProperties(), Name)->GetOrd(Meter);
}

TEST_F(MeterControlTest, ANewMeterHasTheDefaultsAndHasNotPainted) {
  const std::int64_t Defaults[] = {1,          1,  0x0000FF00, 3, 50, 0x00808080, 0x0000FFFF, 2, 25, 0x00808080,
                                   0x000000FF, 1,  25,         0x00808080, 0,  1,  0x00C0C0C0, 1, 0, 0};
  for (std::size_t I = 0; I < std::size(OwnNames); ++I) {
    EXPECT_EQ(Get(*Meter, OwnNames[I]), Defaults[I]) << OwnNames[I];
  }
  EXPECT_EQ(Meter->Width(), 80);
  EXPECT_EQ(Meter->Height(), 17);
  EXPECT_EQ(Meter->Paints, 0);
  // Nothing drew: a meter without a parent would have raised.
  EXPECT_NO_THROW(Tdbmeter(nullptr));
}

// Every setter but setbevelwidth: an unchanged value neither stores nor
// paints; another is stored and painted once, on the form, before the setter
// returns.
TEST_F(MeterControlTest, ASetterPaintsOnceOnAChangeAndNeverWithoutOne) {
  const struct {
    const char* Name;
    std::int64_t NewValue;
  } Cases[] = {
      {"BevelStyle", 0},        {"GreenColor", 0x00123456}, {"Greens", -3},       {"GreenMax", 0},
      {"GreenBack", 0},         {"YellowColor", 0},         {"Yellows", 0},       {"YellowMax", -25},
      {"YellowBack", 0},        {"RedColor", 0x00FFFFFF},   {"Reds", INT_MAX},    {"RedMax", INT_MIN},
      {"RedBack", 0x00010203},  {"ShowJustOne", 1},         {"SepWidth", -1},     {"SepColor", 0},
      {"Style", 0},             {"Direction", 1},           {"Position", -9},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const rtl::TPropInfo* Info = rtl::FindPropInfo(Tdbmeter::PublishedProperties(), Case.Name);
    const std::int64_t Old = Info->GetOrd(*Meter);
    // A hidden meter is left out of the form's repaint, which blanks its
    // area; its setters draw all the same.
    Meter->SetVisible(false);
    Form.Repaint();
    Meter->SetVisible(true);
    const int Paints = Meter->Paints;

    Info->SetOrd(*Meter, Old);
    EXPECT_EQ(Meter->Paints, Paints);
    EXPECT_EQ(Row(8), ".80") << "an unchanged value drew";

    Info->SetOrd(*Meter, Case.NewValue);
    EXPECT_EQ(Info->GetOrd(*Meter), Case.NewValue);
    EXPECT_EQ(Meter->Paints, Paints + 1);
    EXPECT_EQ(Picture().find('.'), std::string::npos) << "the change did not draw the whole meter";
    Info->SetOrd(*Meter, Old);
  }
}

TEST_F(MeterControlTest, BevelWidthIsKeptFromZeroAndFromWidthsThatDoNotFit) {
  const struct {
    const char* Name;
    int Width, Height;
    std::uint8_t Start, Value, Stored;
    int Paints;
  } Cases[] = {
      {"zero becomes one, and paints although one was stored", 80, 17, 1, 0, 1, 1},
      {"the same width does nothing", 80, 17, 1, 1, 1, 0},
      {"a third of the height fits", 80, 17, 1, 5, 5, 1},
      {"more than a third of the height", 80, 17, 1, 6, 1, 1},
      {"the largest byte", 80, 17, 5, 255, 1, 1},
      {"more than a third of the width", 14, 40, 1, 5, 1, 1},
      {"a third of the width fits", 15, 40, 1, 5, 5, 1},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Meter->SetBounds(0, 0, 80, 17);
    Meter->setbevelwidth(0); // always a change, and always stores 1
    Meter->setbevelwidth(Case.Start);
    ASSERT_EQ(Meter->BevelWidth(), Case.Start);
    Meter->SetBounds(0, 0, Case.Width, Case.Height);
    const int Paints = Meter->Paints;
    Meter->setbevelwidth(Case.Value);
    EXPECT_EQ(Meter->BevelWidth(), Case.Stored);
    EXPECT_EQ(Meter->Paints - Paints, Case.Paints);
  }
}

TEST_F(MeterControlTest, AStoredWidthIsKeptWhenTheMeterShrinks) {
  Meter->setbevelwidth(5);
  Meter->SetHeight(6);
  EXPECT_EQ(Meter->BevelWidth(), 5);
}

TEST(MeterWithoutParentTest, ASetterStoresItsValueBeforeThePaintFails) {
  TMeterProbe Meter(nullptr);
  Meter.SetName("Level");
  try {
    Meter.setposition(42);
    FAIL() << "no error";
  } catch (const rtl::EInvalidOperation& Error) {
    EXPECT_EQ(Error.Message(), "Control 'Level' has no parent window");
  }
  EXPECT_EQ(Meter.Position(), 42);
  EXPECT_EQ(Meter.Paints, 1);
  EXPECT_NO_THROW(Meter.setposition(42));
  EXPECT_THROW(Meter.setbevelwidth(0), rtl::EInvalidOperation);
  EXPECT_EQ(Meter.BevelWidth(), 1);
}

TEST(MeterPropertiesTest, TheControlsPlaceTheTwentyAndTheRepublishedMembersInOrder) {
  std::vector<std::string> Expected{"Left:Integer", "Top:Integer", "Width:Integer", "Height:Integer"};
  const char* const OwnTypes[] = {"TPanelBevel", "Byte",    "TColor",  "Integer",  "Integer", "TColor",  "TColor",
                                  "Integer",     "Integer", "TColor",  "TColor",   "Integer", "Integer", "TColor",
                                  "Boolean",     "Integer", "TColor",  "Tdbmeterstyle", "tdbmeterdirection", "Integer"};
  for (std::size_t I = 0; I < std::size(OwnNames); ++I) Expected.push_back(std::string(OwnNames[I]) + ":" + OwnTypes[I]);
  for (const char* Name : {"DragCursor:TCursor", "DragMode:TDragMode", "Visible:Boolean", "OnDragDrop:TDragDropEvent",
                           "OnDragOver:TDragOverEvent", "OnEndDrag:TEndDragEvent", "OnMouseDown:TMouseEvent",
                           "OnMouseMove:TMouseMoveEvent", "OnMouseUp:TMouseEvent"})
    Expected.push_back(Name);

  std::vector<std::string> Actual;
  for (const auto& Info : Tdbmeter::PublishedProperties()) {
    Actual.push_back(Info.Name + ":" + Info.TypeName);
    const bool Own = std::find(std::begin(OwnNames), std::end(OwnNames), Info.Name) != std::end(OwnNames);
    if (Own) {
      EXPECT_FALSE(Info.Default.has_value()) << Info.Name << " would not always be stored";
    }
  }
  EXPECT_EQ(Actual, Expected);
  const auto& List = Tdbmeter::PublishedProperties();
  EXPECT_EQ(rtl::FindPropInfo(List, "DragCursor")->Default, -12);
  EXPECT_EQ(rtl::FindPropInfo(List, "BevelStyle")->Kind, rtl::TTypeKind::tkEnumeration);
  EXPECT_EQ(rtl::FindPropInfo(List, "BevelStyle")->EnumNames,
            (std::vector<std::string>{"bvNone", "bvLowered", "bvRaised", "bvSpace"}));
  EXPECT_EQ(rtl::FindPropInfo(List, "Style")->EnumNames, (std::vector<std::string>{"dsVertical", "dsHorizontal"}));
  EXPECT_EQ(rtl::FindPropInfo(List, "Direction")->EnumNames, (std::vector<std::string>{"ddRightDown", "ddLeftUp"}));
}

TEST(MeterPropertiesTest, ValuesOutsideAPropertysTypeAreRefusedAndChangeNothing) {
  controls::TForm Form(nullptr);
  auto* Meter = new Tdbmeter(&Form);
  Meter->SetParent(&Form);
  const struct {
    const char* Name;
    std::int64_t Value;
  } Cases[] = {{"BevelStyle", 4}, {"BevelStyle", -1}, {"BevelWidth", 256},        {"GreenColor", -0x80000001LL},
               {"SepColor", 0x100000000}, {"Position", 0x80000000}, {"Style", 2}, {"ShowJustOne", 2}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const rtl::TPropInfo* Info = rtl::FindPropInfo(Tdbmeter::PublishedProperties(), Case.Name);
    const std::int64_t Before = Info->GetOrd(*Meter);
    EXPECT_THROW(Info->SetOrd(*Meter, Case.Value), rtl::ERangeError);
    EXPECT_EQ(Info->GetOrd(*Meter), Before);
  }
  // From code the bevel look takes any byte, and paints one it does not know
  // as lowered.
  Meter->setbevelstyle(200);
  EXPECT_EQ(Meter->BevelStyle(), 200);
  EXPECT_EQ(Form.Picture().ScanLine(0)[5], 0x00808080u);
  EXPECT_EQ(Form.Picture().ScanLine(16)[5], 0x00FFFFFFu);
}

} // namespace
} // namespace meter::testing
