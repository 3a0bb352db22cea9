// Place, parenthood, the canvas of a graphic control, and the host's calls.

#include "sonolog/platform/controls/Control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestControls.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/gfx/tests/PictureText.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls {
namespace {

using testing::TFillingControl;

// Maps each colour the form's picture may hold to the character that the expected pictures below
// are written in.
const gfx::testing::TLegend Legend{{0x00F0F0F0, '.'}, {gfx::clRed, 'r'}, {gfx::clLime, 'g'}};

// One placement: rectangles are Left, Top, Right, Bottom in the parent's coordinates, with Right
// and Bottom excluded, and Picture is the 6 by 4 form row by row; {2, 1, 5, 3} on the form fills
// columns 2 to 4 of rows 1 and 2.
struct TPlaceCase {
  const char* Name;
  gfx::TRect Container; // an empty one puts the control straight on the form
  gfx::TRect Control;
  const char* Picture;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const TPlaceCase& Case, std::ostream* Out) { *Out << Case.Name; }

class GraphicControlPlace : public ::testing::TestWithParam<TPlaceCase> {};

// The container is made in every case but gets a parent only when the case names one, so an unused
// container stays off the form.
TEST_P(GraphicControlPlace, DrawsOnlyWithinItselfAndItsParents) {
  const TPlaceCase& testCase = GetParam();
  TForm form(nullptr);
  form.SetBounds(0, 0, 6, 4);
  TWinControl container(nullptr);
  TFillingControl control(nullptr, gfx::clRed);
  if (testCase.Container.IsEmpty()) {
    control.SetParent(&form);
  } else {
    container.SetParent(&form);
    // SetBounds takes a width and a height, so the case's rectangle is turned into them; {1, 1, 4,
    // 3} becomes a 3 by 2 box at (1, 1).
    container.SetBounds(testCase.Container.Left, testCase.Container.Top, testCase.Container.Width(),
                        testCase.Container.Height());
    control.SetParent(&container);
  }
  control.SetBounds(testCase.Control.Left, testCase.Control.Top, testCase.Control.Width(), testCase.Control.Height());
  // Only the control paints, so any red outside its place, or outside a parent's place, shows up
  // as a letter where the picture expects '.'.
  control.Paint();
  EXPECT_EQ(gfx::testing::PictureText(form.Picture(), Legend), testCase.Picture);
}

// Traced: PartlyOffTheForm covers columns -1 to 1 and rows 2 to 8 and is cut to columns 0 and 1 of
// rows 2 and 3; NoSize has width 0 and draws nothing; ClippedByTheContainer starts at form (2, 2)
// and is cut by the container to columns 2 and 3 of row 2.
const TPlaceCase PlaceCases[] = {
    {"OnTheForm", {}, {2, 1, 5, 3}, "......\n..rrr.\n..rrr.\n......\n"},
    {"PartlyOffTheForm", {}, {-1, 2, 2, 9}, "......\n......\nrr....\nrr....\n"},
    {"NoSize", {}, {1, 1, 1, 3}, "......\n......\n......\n......\n"},
    {"InAContainer", {1, 1, 5, 4}, {1, 0, 3, 1}, "......\n..rr..\n......\n......\n"},
    {"ClippedByTheContainer", {1, 1, 4, 3}, {1, 1, 9, 9}, "......\n......\n..rr..\n......\n"},
};

// Each case's Name becomes its test's name, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Controls, GraphicControlPlace, ::testing::ValuesIn(PlaceCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ControlTest, AGraphicControlWithoutAFormAboveHasNoCanvasAndSaysWhich) {
  TFillingControl control(nullptr, gfx::clRed);
  // Returns the message of the EInvalidOperation that Canvas raises, or "no error" if it returns.
  const auto message = [&control] {
    try {
      control.Canvas();
    } catch (const rtl::EInvalidOperation& error) {
      return error.Message();
    }
    return std::string("no error");
  };
  // Without a Name the message falls back to the class name; a TWinControl parent that is not on a
  // form still leaves no window to draw on.
  EXPECT_EQ(message(), "Control 'TFillingControl' has no parent window");
  control.SetName("Level1");
  EXPECT_EQ(message(), "Control 'Level1' has no parent window");
  TWinControl orphan(nullptr);
  control.SetParent(&orphan);
  EXPECT_EQ(message(), "Control 'Level1' has no parent window");
}

TEST(ControlTest, ANegativeSizeIsARangeErrorAndChangesNothing) {
  TControl control(nullptr);
  control.SetBounds(1, 2, 3, 4);
  // A negative size raises before anything changes: the bounds stay Left 1, Top 2, width 3, height
  // 4, that is {1, 2, 4, 6}.
  EXPECT_THROW(control.SetWidth(-1), rtl::ERangeError);
  EXPECT_THROW(control.SetHeight(-1), rtl::ERangeError);
  EXPECT_EQ(control.BoundsRect(), (gfx::TRect{1, 2, 4, 6}));
  // Negative positions are allowed and keep the size: Left -5 with width 3 gives Right -2, Top -6
  // with height 4 gives Bottom -2.
  control.SetLeft(-5);
  control.SetTop(-6);
  EXPECT_EQ(control.BoundsRect(), (gfx::TRect{-5, -6, -2, -2}));
}

TEST(ControlTest, ParentsListTheirControlsAndForgetThemBothWays) {
  TWinControl first(nullptr), second(nullptr);
  auto* a = new TControl(nullptr);
  TControl b(nullptr);
  a->SetParent(&first);
  b.SetParent(&first);
  // Setting a new parent takes b out of first's list, so first ends with a alone.
  b.SetParent(&second);
  ASSERT_EQ(first.ControlCount(), 1);
  EXPECT_EQ(first.Controls(0), a);
  EXPECT_EQ(second.Controls(0), &b);
  EXPECT_THROW(first.Controls(1), rtl::ERangeError);
  delete a;
  EXPECT_EQ(first.ControlCount(), 0);
  {
    // shortParent is destroyed at the closing brace, which must clear b's Parent so that b is not
    // left pointing at it.
    TWinControl shortParent(nullptr);
    b.SetParent(&shortParent);
  }
  EXPECT_EQ(b.Parent(), nullptr);
  EXPECT_EQ(second.ControlCount(), 0);
}

TEST(ControlTest, AControlCannotBecomeItsOwnAncestor) {
  TWinControl outer(nullptr), inner(nullptr);
  inner.SetParent(&outer);
  // Both the cycle and a control as its own parent raise, and leave the two parents as they were.
  EXPECT_THROW(outer.SetParent(&inner), rtl::EInvalidOperation);
  EXPECT_THROW(outer.SetParent(&outer), rtl::EInvalidOperation);
  EXPECT_EQ(outer.Parent(), nullptr);
  EXPECT_EQ(inner.Parent(), &outer);
}

TEST(ControlTest, HostCallsFireTheirEventsWithTheControlAsSender) {
  TControl control(nullptr);
  rtl::TObject other;
  // Nothing assigned: the calls do nothing, and no drop is accepted.
  control.DragDrop(&other, 1, 2);
  control.MouseMove(ssShift, 1, 2);
  EXPECT_FALSE(control.DragOver(&other, 1, 2, TDragState::dsDragMove));

  std::string events;
  // A right sender adds nothing, so the expected string stays short and any wrong sender shows up
  // in it.
  const auto sender = [&](rtl::TObject* S) { return std::string(S == &control ? "" : "wrong sender "); };
  control.SetOnDragDrop([&](rtl::TObject* S, rtl::TObject* Source, int X, int Y) {
    events += sender(S) + std::string("Drop(") + (Source == &other ? "other" : "?") + "," + std::to_string(X) + "," +
              std::to_string(Y) + ");";
  });
  // The log shows that Accept arrives true; the handler then accepts only X below 10, so X 9 is
  // accepted and X 10 is not.
  control.SetOnDragOver([&](rtl::TObject* S, rtl::TObject*, int X, int, TDragState State, bool& Accept) {
    events += sender(S) + std::string("Over(") + std::to_string(int(State)) + "," + (Accept ? "yes" : "no") + ");";
    Accept = X < 10;
  });
  control.SetOnEndDrag([&](rtl::TObject* S, rtl::TObject* Target, int X, int Y) {
    events += sender(S) + std::string("End(") + (Target == nullptr ? "none" : "?") + "," + std::to_string(X) + "," +
              std::to_string(Y) + ");";
  });
  control.SetOnMouseDown([&](rtl::TObject* S, TMouseButton Button, TShiftState Shift, int X, int Y) {
    events += sender(S) + "Down(" + std::to_string(int(Button)) + "," + std::to_string(Shift) + "," +
              std::to_string(X) + "," + std::to_string(Y) + ");";
  });
  control.SetOnMouseMove([&](rtl::TObject* S, TShiftState Shift, int X, int Y) {
    events += sender(S) + "Move(" + std::to_string(Shift) + "," + std::to_string(X) + "," + std::to_string(Y) + ");";
  });
  control.SetOnMouseUp([&](rtl::TObject* S, TMouseButton Button, TShiftState, int X, int Y) {
    events +=
        sender(S) + "Up(" + std::to_string(int(Button)) + "," + std::to_string(X) + "," + std::to_string(Y) + ");";
  });

  control.DragDrop(&other, 3, 4);
  EXPECT_TRUE(control.DragOver(&other, 9, 0, TDragState::dsDragEnter));
  EXPECT_FALSE(control.DragOver(&other, 10, 0, TDragState::dsDragMove));
  control.DoEndDrag(nullptr, -1, -2);
  control.MouseDown(TMouseButton::mbRight, ssCtrl | ssRight, 5, 6);
  control.MouseMove(ssLeft, 7, 8);
  control.MouseUp(TMouseButton::mbMiddle, 0, 9, 10);
  // Numbers are the enums and shift states as int, as the handlers print them.
  EXPECT_EQ(events, "Drop(other,3,4);Over(0,yes);Over(2,yes);End(none,-1,-2);Down(1,20,5,6);Move(8,7,8);"
                    "Up(2,9,10);");
}

// The control makes its clicks from the presses and releases the host reports.
TEST(ControlTest, ALeftPressAndAReleaseInsideClickBeforeOnMouseUp) {
  // Each case runs on a new 10 by 5 control, so a release counts as inside only for X 0 to 9 and Y
  // 0 to 4; X 10 and Y -1 are just outside.
  const struct {
    const char* Name;
    std::function<void(TControl&)> Act;
    const char* Events;
  } cases[] = {
      {"press and release inside",
       [](TControl& C) { C.MouseDown(TMouseButton::mbLeft, ssLeft, 2, 2), C.MouseUp(TMouseButton::mbLeft, 0, 9, 4); },
       "Down;Click;Up;"},
      {"release outside",
       [](TControl& C) { C.MouseDown(TMouseButton::mbLeft, ssLeft, 2, 2), C.MouseUp(TMouseButton::mbLeft, 0, 10, 4); },
       "Down;Up;"},
      {"release above",
       [](TControl& C) { C.MouseDown(TMouseButton::mbLeft, ssLeft, 2, 2), C.MouseUp(TMouseButton::mbLeft, 0, 2, -1); },
       "Down;Up;"},
      {"right button",
       [](TControl& C) {
         // The comma operator runs the press before the release.
         C.MouseDown(TMouseButton::mbRight, ssRight, 2, 2), C.MouseUp(TMouseButton::mbRight, 0, 2, 2);
       },
       "Down;Up;"},
      {"release without a press", [](TControl& C) { C.MouseUp(TMouseButton::mbLeft, 0, 2, 2); }, "Up;"},
      {"a second release",
       [](TControl& C) {
         C.MouseDown(TMouseButton::mbLeft, ssLeft, 2, 2), C.MouseUp(TMouseButton::mbLeft, 0, 2, 2);
         // The first release ends the press, so the second one clicks nothing.
         C.MouseUp(TMouseButton::mbLeft, 0, 2, 2);
       },
       "Down;Click;Up;Up;"},
      {"double click",
       [](TControl& C) {
         C.MouseDown(TMouseButton::mbLeft, ssLeft, 2, 2), C.MouseUp(TMouseButton::mbLeft, 0, 2, 2);
         // DblClick is called directly between the clicks; the second press with ssDouble still
         // clicks on its release.
         C.DblClick(), C.MouseDown(TMouseButton::mbLeft, ssLeft | ssDouble, 2, 2);
         C.MouseUp(TMouseButton::mbLeft, 0, 2, 2);
       },
       "Down;Click;Up;DblClick;Down;Click;Up;"},
  };
  for (const auto& c : cases) {
    TControl control(nullptr);
    control.SetBounds(50, 50, 10, 5);
    std::string events;
    control.SetOnMouseDown([&](rtl::TObject*, TMouseButton, TShiftState, int, int) { events += "Down;"; });
    control.SetOnMouseUp([&](rtl::TObject*, TMouseButton, TShiftState, int, int) { events += "Up;"; });
    control.SetOnClick([&](rtl::TObject* Sender) { events += Sender == &control ? "Click;" : "wrong sender;"; });
    control.SetOnDblClick([&](rtl::TObject*) { events += "DblClick;"; });
    c.Act(control);
    EXPECT_EQ(events, c.Events) << c.Name;
  }
}

TEST(ControlTest, AClickHandlerMayReplaceItself) {
  TControl control(nullptr);
  std::string events;
  // The handler reaches events through its capture after SetOnClick has replaced it, so this
  // relies on Click keeping the running handler alive until it returns.
  control.SetOnClick([&](rtl::TObject*) {
    const std::string word = "first;";
    control.SetOnClick([&](rtl::TObject*) { events += "second;"; });
    events += word;
  });
  control.Click();
  control.Click();
  EXPECT_EQ(events, "first;second;");
  // Without a handler a click does nothing, and no key is used.
  control.SetOnClick({});
  control.Click();
  std::uint16_t key = VK_RETURN;
  // A plain control leaves the key unchanged, which means unused, and without a form it cannot
  // take the focus.
  control.KeyDown(key, 0);
  EXPECT_EQ(key, VK_RETURN);
  EXPECT_FALSE(control.CanFocus());
}

} // namespace
} // namespace sonolog::controls
