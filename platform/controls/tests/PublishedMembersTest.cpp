// The descriptions of TControl's published and re-publishable members.

#include "sonolog/platform/controls/Control.h"

#include <gtest/gtest.h>

#include "sonolog/platform/controls/EventProperty.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls {
namespace {

// Checks the property descriptions that TControl hands out. The published list holds the four
// place properties, with no defaults and a range check on Width. The re-publishable list's ordinal
// members carry a new control's values as their defaults. Each description is read and written
// through its GetOrd/SetOrd or GetMethod/SetMethod accessors on a live control, and the DragCursor
// description's identifier table is checked in both directions. Names flattens a list into
// "Name:TypeName" strings, so that order and types are compared in one expectation.
std::vector<std::string> Names(const rtl::TPropList& List) {
  std::vector<std::string> result;
  for (const auto& info : List) result.push_back(info.Name + ":" + info.TypeName);
  return result;
}

TEST(PublishedMembersTest, ThePlaceIsPublishedWithoutDefaults) {
  const auto& list = TControl::PublishedProperties();
  // The vectors are compared element by element, so a change in the order of the published list
  // fails here as well as a change in a name or a type.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Left:Integer", "Top:Integer", "Width:Integer", "Height:Integer"}));
  TControl control(nullptr);
  for (const auto& info : list) {
    EXPECT_FALSE(info.Default.has_value()) << info.Name;
    // Each description's setter and getter must round-trip the same value on a live control.
    info.SetOrd(control, 7);
    EXPECT_EQ(info.GetOrd(control), 7) << info.Name;
  }
  // A negative Width raises ERangeError instead of being clamped or stored.
  EXPECT_THROW(rtl::FindPropInfo(list, "Width")->SetOrd(control, -1), rtl::ERangeError);
}

TEST(PublishedMembersTest, RepublishableMembersCarryTheirTypesAndANewControlsDefaults) {
  const auto& list = TControl::RepublishableProperties();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"DragCursor:TCursor", "DragMode:TDragMode", "Visible:Boolean",
                                                   "OnDragDrop:TDragDropEvent", "OnDragOver:TDragOverEvent",
                                                   "OnEndDrag:TEndDragEvent", "OnMouseDown:TMouseEvent",
                                                   "OnMouseMove:TMouseMoveEvent", "OnMouseUp:TMouseEvent"}));
  TControl control(nullptr);
  // Only the three ordinal members have defaults; the six events are method-kind and are not
  // listed here.
  const struct {
    const char* Name;
    std::int64_t Default;
  } ordinals[] = {{"DragCursor", -12}, {"DragMode", 0}, {"Visible", 1}};
  for (const auto& ordinal : ordinals) {
    const rtl::TPropInfo* info = rtl::FindPropInfo(list, ordinal.Name);
    ASSERT_NE(info, nullptr);
    // Each default is checked twice, against the description and against what a freshly built
    // control reports, so the two cannot drift apart.
    EXPECT_EQ(info->Default, ordinal.Default) << ordinal.Name;
    EXPECT_EQ(info->GetOrd(control), ordinal.Default) << ordinal.Name;
  }
  // 40000 lies outside the range that DragCursor accepts, so SetOrd raises ERangeError instead of
  // storing it.
  EXPECT_THROW(rtl::FindPropInfo(list, "DragCursor")->SetOrd(control, 40000), rtl::ERangeError);
  // DragMode is an enumeration, and its ordinal 1 maps to the name dmAutomatic.
  EXPECT_EQ(rtl::GetEnumName(*rtl::FindPropInfo(list, "DragMode"), 1), "dmAutomatic");
}

TEST(PublishedMembersTest, DragCursorTakesThePlatformsCursorNames) {
  const rtl::TPropInfo& info = *rtl::FindPropInfo(TControl::RepublishableProperties(), "DragCursor");
  ASSERT_NE(info.Idents, nullptr);
  const struct {
    const char* Name;
    std::int64_t Value;
  } cursors[] = {{"crDefault", 0},     {"crNone", -1},     {"crArrow", -2},    {"crCross", -3},     {"crIBeam", -4},
                 {"crSizeNESW", -6},   {"crSizeNS", -7},   {"crSizeNWSE", -8}, {"crSizeWE", -9},    {"crUpArrow", -10},
                 {"crHourGlass", -11}, {"crDrag", -12},    {"crNoDrop", -13},  {"crHSplit", -14},   {"crVSplit", -15},
                 {"crMultiDrag", -16}, {"crSQLWait", -17}, {"crNo", -18},      {"crAppStart", -19}, {"crHelp", -20},
                 {"crHandPoint", -21}, {"crSizeAll", -22}};
  for (const auto& cursor : cursors) {
    // Every pair must map both ways, so each listed name is the one name written for its value.
    EXPECT_EQ(rtl::IdentToInt(*info.Idents, cursor.Name), cursor.Value) << cursor.Name;
    EXPECT_EQ(rtl::IntToIdent(*info.Idents, cursor.Value), cursor.Name) << cursor.Value;
  }
  // crSize is the older name of crSizeAll's shape: read, never written.
  EXPECT_EQ(rtl::IdentToInt(*info.Idents, "crSize"), -22);
  // The table holds one entry per listed cursor plus the read-only alias crSize, so an extra or
  // missing name changes the count.
  EXPECT_EQ(info.Idents->size(), std::size(cursors) + 1);
  // -5 (the oldest crSize) and the application's own cursors have no name.
  EXPECT_EQ(rtl::IntToIdent(*info.Idents, -5), std::nullopt);
  EXPECT_EQ(rtl::IntToIdent(*info.Idents, 1), std::nullopt);
}

TEST(PublishedMembersTest, TypedEventsTravelBoxedAndCanBeCopiedAndCleared) {
  const rtl::TPropInfo& down = *rtl::FindPropInfo(TControl::RepublishableProperties(), "OnMouseDown");
  EXPECT_EQ(down.Kind, rtl::TTypeKind::tkMethod);
  TControl from(nullptr), to(nullptr);
  // A control with no handler yields an empty TNotifyEvent, which converts to false.
  EXPECT_FALSE(down.GetMethod(from));
  int calls = 0;
  from.SetOnMouseDown([&calls](rtl::TObject*, TMouseButton, TShiftState, int X, int) { calls += X; });

  // GetMethod wraps the typed TMouseEvent in a TNotifyEvent, and SetMethod unwraps it on the other
  // control. The handler then runs with its full arguments: MouseDown with X=5 adds 5 to calls.
  const rtl::TNotifyEvent boxed = down.GetMethod(from);
  down.SetMethod(to, boxed);
  to.MouseDown(TMouseButton::mbLeft, 0, 5, 0);
  EXPECT_EQ(calls, 5);
  // The box only carries the handler: invoking it directly raises EInvalidOperation.
  EXPECT_THROW(boxed(&from), rtl::EInvalidOperation);

  // A plain TNotifyEvent that is not a box is rejected with EConvertError, and the failed set
  // leaves the earlier handler in place, as the next line checks.
  EXPECT_THROW(down.SetMethod(to, [](rtl::TObject*) {}), rtl::EConvertError);
  EXPECT_TRUE(to.OnMouseDown());
  // A box of another event type is a handler of the wrong type too.
  EXPECT_THROW(down.SetMethod(to, BoxEvent(TMouseMoveEvent([](rtl::TObject*, TShiftState, int, int) {}))),
               rtl::EConvertError);
  // An empty TNotifyEvent clears the handler.
  down.SetMethod(to, {});
  EXPECT_FALSE(to.OnMouseDown());
}

} // namespace
} // namespace sonolog::controls
