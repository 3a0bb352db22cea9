// The descriptions of TControl's published and re-publishable members.

#include "platform/controls/Control.h"

#include <gtest/gtest.h>

#include "platform/controls/EventProperty.h"
#include "platform/rtl/Exceptions.h"

namespace controls {
namespace {

std::vector<std::string> Names(const rtl::TPropList& List) {
  std::vector<std::string> Result;
  for (const auto& Info : List) Result.push_back(Info.Name + ":" + Info.TypeName);
  return Result;
}

TEST(PublishedMembersTest, ThePlaceIsPublishedWithoutDefaults) {
  const auto& List = TControl::PublishedProperties();
  EXPECT_EQ(Names(List), (std::vector<std::string>{"Left:Integer", "Top:Integer", "Width:Integer", "Height:Integer"}));
  TControl Control(nullptr);
  for (const auto& Info : List) {
    EXPECT_FALSE(Info.Default.has_value()) << Info.Name;
    Info.SetOrd(Control, 7);
    EXPECT_EQ(Info.GetOrd(Control), 7) << Info.Name;
  }
  EXPECT_THROW(rtl::FindPropInfo(List, "Width")->SetOrd(Control, -1), rtl::ERangeError);
}

TEST(PublishedMembersTest, RepublishableMembersCarryTheirTypesAndANewControlsDefaults) {
  const auto& List = TControl::RepublishableProperties();
  EXPECT_EQ(Names(List), (std::vector<std::string>{
                             "DragCursor:TCursor", "DragMode:TDragMode", "Visible:Boolean",
                             "OnDragDrop:TDragDropEvent", "OnDragOver:TDragOverEvent", "OnEndDrag:TEndDragEvent",
                             "OnMouseDown:TMouseEvent", "OnMouseMove:TMouseMoveEvent", "OnMouseUp:TMouseEvent"}));
  TControl Control(nullptr);
  const struct {
    const char* Name;
    std::int64_t Default;
  } Ordinals[] = {{"DragCursor", -12}, {"DragMode", 0}, {"Visible", 1}};
  for (const auto& Ordinal : Ordinals) {
    const rtl::TPropInfo* Info = rtl::FindPropInfo(List, Ordinal.Name);
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(Info->Default, Ordinal.Default) << Ordinal.Name;
    EXPECT_EQ(Info->GetOrd(Control), Ordinal.Default) << Ordinal.Name;
  }
  EXPECT_THROW(rtl::FindPropInfo(List, "DragCursor")->SetOrd(Control, 40000), rtl::ERangeError);
  EXPECT_EQ(rtl::GetEnumName(*rtl::FindPropInfo(List, "DragMode"), 1), "dmAutomatic");
}

TEST(PublishedMembersTest, DragCursorTakesThePlatformsCursorNames) {
  const rtl::TPropInfo& Info = *rtl::FindPropInfo(TControl::RepublishableProperties(), "DragCursor");
  ASSERT_NE(Info.Idents, nullptr);
  const struct {
    const char* Name;
    std::int64_t Value;
  } Cursors[] = {{"crDefault", 0},     {"crNone", -1},       {"crArrow", -2},       {"crCross", -3},
                 {"crIBeam", -4},      {"crSizeNESW", -6},   {"crSizeNS", -7},      {"crSizeNWSE", -8},
                 {"crSizeWE", -9},     {"crUpArrow", -10},   {"crHourGlass", -11},  {"crDrag", -12},
                 {"crNoDrop", -13},    {"crHSplit", -14},    {"crVSplit", -15},     {"crMultiDrag", -16},
                 {"crSQLWait", -17},   {"crNo", -18},        {"crAppStart", -19},   {"crHelp", -20},
                 {"crHandPoint", -21}, {"crSizeAll", -22}};
  for (const auto& Cursor : Cursors) {
    EXPECT_EQ(rtl::IdentToInt(*Info.Idents, Cursor.Name), Cursor.Value) << Cursor.Name;
    EXPECT_EQ(rtl::IntToIdent(*Info.Idents, Cursor.Value), Cursor.Name) << Cursor.Value;
  }
  // crSize is the older name of crSizeAll's shape: read, never written.
  EXPECT_EQ(rtl::IdentToInt(*Info.Idents, "crSize"), -22);
  EXPECT_EQ(Info.Idents->size(), std::size(Cursors) + 1);
  // -5 (the oldest crSize) and the application's own cursors have no name.
  EXPECT_EQ(rtl::IntToIdent(*Info.Idents, -5), std::nullopt);
  EXPECT_EQ(rtl::IntToIdent(*Info.Idents, 1), std::nullopt);
}

TEST(PublishedMembersTest, TypedEventsTravelBoxedAndCanBeCopiedAndCleared) {
  const rtl::TPropInfo& Down = *rtl::FindPropInfo(TControl::RepublishableProperties(), "OnMouseDown");
  EXPECT_EQ(Down.Kind, rtl::TTypeKind::tkMethod);
  TControl From(nullptr), To(nullptr);
  EXPECT_FALSE(Down.GetMethod(From));
  int Calls = 0;
  From.SetOnMouseDown([&Calls](rtl::TObject*, TMouseButton, TShiftState, int X, int) { Calls += X; });

  const rtl::TNotifyEvent Boxed = Down.GetMethod(From);
  Down.SetMethod(To, Boxed);
  To.MouseDown(TMouseButton::mbLeft, 0, 5, 0);
  EXPECT_EQ(Calls, 5);
  EXPECT_THROW(Boxed(&From), rtl::EInvalidOperation);

  EXPECT_THROW(Down.SetMethod(To, [](rtl::TObject*) {}), rtl::EConvertError);
  EXPECT_TRUE(To.OnMouseDown());
  // A box of another event type is a handler of the wrong type too.
  EXPECT_THROW(Down.SetMethod(To, BoxEvent(TMouseMoveEvent([](rtl::TObject*, TShiftState, int, int) {}))),
               rtl::EConvertError);
  Down.SetMethod(To, {});
  EXPECT_FALSE(To.OnMouseDown());
}

} // namespace
} // namespace controls
