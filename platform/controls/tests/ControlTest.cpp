// Place, parenthood, the canvas of a graphic control, and the host's calls.

#include "platform/controls/Control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestControls.h"
#include "platform/controls/Form.h"
#include "platform/gfx/tests/PictureText.h"
#include "platform/rtl/Exceptions.h"

namespace controls {
namespace {

using testing::TFillingControl;

const gfx::testing::TLegend Legend{{0x00F0F0F0, '.'}, {gfx::clRed, 'r'}, {gfx::clLime, 'g'}};

struct TPlaceCase {
  const char* Name;
  gfx::TRect Container; // an empty one puts the control straight on the form
  gfx::TRect Control;
  const char* Picture;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const TPlaceCase& Case, std::ostream* Out) { *Out << Case.Name; }


class GraphicControlPlace : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(GraphicControlPlace, DrawsOnlyWithinItselfAndItsParents) {
  const TPlaceCase& Case = GetParam();
  TForm Form(nullptr);
  Form.SetBounds(0, 0, 6, 4);
  TWinControl Container(nullptr);
  TFillingControl Control(nullptr, gfx::clRed);
  if (Case.Container.IsEmpty()) {
    Control.SetParent(&Form);
  } else {
    Container.SetParent(&Form);
    Container.SetBounds(Case.Container.Left, Case.Container.Top, Case.Container.Width(), Case.Container.Height());
    Control.SetParent(&Container);
  }
  Control.SetBounds(Case.Control.Left, Case.Control.Top, Case.Control.Width(), Case.Control.Height());
  Control.Paint();
  EXPECT_EQ(gfx::testing::PictureText(Form.Picture(), Legend), Case.Picture);
}

const TPlaceCase PlaceCases[] = {
    {"OnTheForm", {}, {2, 1, 5, 3}, "......\n..rrr.\n..rrr.\n......\n"},
    {"PartlyOffTheForm", {}, {-1, 2, 2, 9}, "......\n......\nrr....\nrr....\n"},
    {"NoSize", {}, {1, 1, 1, 3}, "......\n......\n......\n......\n"},
    {"InAContainer", {1, 1, 5, 4}, {1, 0, 3, 1}, "......\n..rr..\n......\n......\n"},
    {"ClippedByTheContainer", {1, 1, 4, 3}, {1, 1, 9, 9}, "......\n......\n..rr..\n......\n"},
};

INSTANTIATE_TEST_SUITE_P(Controls, GraphicControlPlace, ::testing::ValuesIn(PlaceCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ControlTest, AGraphicControlWithoutAFormAboveHasNoCanvasAndSaysWhich) {
  TFillingControl Control(nullptr, gfx::clRed);
  const auto Message = [&Control] {
    try {
      Control.Canvas();
    } catch (const rtl::EInvalidOperation& Error) {
      return Error.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(Message(), "Control 'TFillingControl' has no parent window");
  Control.SetName("Level1");
  EXPECT_EQ(Message(), "Control 'Level1' has no parent window");
  TWinControl Orphan(nullptr);
  Control.SetParent(&Orphan);
  EXPECT_EQ(Message(), "Control 'Level1' has no parent window");
}

TEST(ControlTest, ANegativeSizeIsARangeErrorAndChangesNothing) {
  TControl Control(nullptr);
  Control.SetBounds(1, 2, 3, 4);
  EXPECT_THROW(Control.SetWidth(-1), rtl::ERangeError);
  EXPECT_THROW(Control.SetHeight(-1), rtl::ERangeError);
  EXPECT_EQ(Control.BoundsRect(), (gfx::TRect{1, 2, 4, 6}));
  Control.SetLeft(-5);
  Control.SetTop(-6);
  EXPECT_EQ(Control.BoundsRect(), (gfx::TRect{-5, -6, -2, -2}));
}

TEST(ControlTest, ParentsListTheirControlsAndForgetThemBothWays) {
  TWinControl First(nullptr), Second(nullptr);
  auto* A = new TControl(nullptr);
  TControl B(nullptr);
  A->SetParent(&First);
  B.SetParent(&First);
  B.SetParent(&Second);
  ASSERT_EQ(First.ControlCount(), 1);
  EXPECT_EQ(First.Controls(0), A);
  EXPECT_EQ(Second.Controls(0), &B);
  EXPECT_THROW(First.Controls(1), rtl::ERangeError);
  delete A;
  EXPECT_EQ(First.ControlCount(), 0);
  {
    TWinControl Short(nullptr);
    B.SetParent(&Short);
  }
  EXPECT_EQ(B.Parent(), nullptr);
  EXPECT_EQ(Second.ControlCount(), 0);
}

TEST(ControlTest, AControlCannotBecomeItsOwnAncestor) {
  TWinControl Outer(nullptr), Inner(nullptr);
  Inner.SetParent(&Outer);
  EXPECT_THROW(Outer.SetParent(&Inner), rtl::EInvalidOperation);
  EXPECT_THROW(Outer.SetParent(&Outer), rtl::EInvalidOperation);
  EXPECT_EQ(Outer.Parent(), nullptr);
  EXPECT_EQ(Inner.Parent(), &Outer);
}

TEST(ControlTest, HostCallsFireTheirEventsWithTheControlAsSender) {
  TControl Control(nullptr);
  rtl::TObject Other;
  // Nothing assigned: the calls do nothing, and no drop is accepted.
  Control.DragDrop(&Other, 1, 2);
  Control.MouseMove(ssShift, 1, 2);
  EXPECT_FALSE(Control.DragOver(&Other, 1, 2, TDragState::dsDragMove));

  std::string Events;
  const auto Sender = [&](rtl::TObject* S) { return std::string(S == &Control ? "" : "wrong sender "); };
  Control.SetOnDragDrop([&](rtl::TObject* S, rtl::TObject* Source, int X, int Y) {
    Events += Sender(S) + std::string("Drop(") + (Source == &Other ? "other" : "?") + "," + std::to_string(X) +
              "," + std::to_string(Y) + ");";
  });
  Control.SetOnDragOver([&](rtl::TObject* S, rtl::TObject*, int X, int, TDragState State, bool& Accept) {
    Events += Sender(S) + std::string("Over(") + std::to_string(int(State)) + "," + (Accept ? "yes" : "no") + ");";
    Accept = X < 10;
  });
  Control.SetOnEndDrag([&](rtl::TObject* S, rtl::TObject* Target, int X, int Y) {
    Events += Sender(S) + std::string("End(") + (Target == nullptr ? "none" : "?") + "," + std::to_string(X) + "," +
              std::to_string(Y) + ");";
  });
  Control.SetOnMouseDown([&](rtl::TObject* S, TMouseButton Button, TShiftState Shift, int X, int Y) {
    Events += Sender(S) + "Down(" + std::to_string(int(Button)) + "," + std::to_string(Shift) + "," +
              std::to_string(X) + "," + std::to_string(Y) + ");";
  });
  Control.SetOnMouseMove([&](rtl::TObject* S, TShiftState Shift, int X, int Y) {
    Events += Sender(S) + "Move(" + std::to_string(Shift) + "," + std::to_string(X) + "," + std::to_string(Y) + ");";
  });
  Control.SetOnMouseUp([&](rtl::TObject* S, TMouseButton Button, TShiftState, int X, int Y) {
    Events += Sender(S) + "Up(" + std::to_string(int(Button)) + "," + std::to_string(X) + "," + std::to_string(Y) +
              ");";
  });

  Control.DragDrop(&Other, 3, 4);
  EXPECT_TRUE(Control.DragOver(&Other, 9, 0, TDragState::dsDragEnter));
  EXPECT_FALSE(Control.DragOver(&Other, 10, 0, TDragState::dsDragMove));
  Control.DoEndDrag(nullptr, -1, -2);
  Control.MouseDown(TMouseButton::mbRight, ssCtrl | ssRight, 5, 6);
  Control.MouseMove(ssLeft, 7, 8);
  Control.MouseUp(TMouseButton::mbMiddle, 0, 9, 10);
  EXPECT_EQ(Events, "Drop(other,3,4);Over(0,yes);Over(2,yes);End(none,-1,-2);Down(1,20,5,6);Move(8,7,8);"
                    "Up(2,9,10);");
}

// The control makes its clicks from the presses and releases the host reports.
TEST(ControlTest, ALeftPressAndAReleaseInsideClickBeforeOnMouseUp) {
  const struct {
    const char* Name;
    std::function<void(TControl&)> Act;
    const char* Events;
  } Cases[] = {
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
       [](TControl& C) { C.MouseDown(TMouseButton::mbRight, ssRight, 2, 2), C.MouseUp(TMouseButton::mbRight, 0, 2, 2); },
       "Down;Up;"},
      {"release without a press", [](TControl& C) { C.MouseUp(TMouseButton::mbLeft, 0, 2, 2); }, "Up;"},
      {"a second release",
       [](TControl& C) {
         C.MouseDown(TMouseButton::mbLeft, ssLeft, 2, 2), C.MouseUp(TMouseButton::mbLeft, 0, 2, 2);
         C.MouseUp(TMouseButton::mbLeft, 0, 2, 2);
       },
       "Down;Click;Up;Up;"},
      {"double click",
       [](TControl& C) {
         C.MouseDown(TMouseButton::mbLeft, ssLeft, 2, 2), C.MouseUp(TMouseButton::mbLeft, 0, 2, 2);
         C.DblClick(), C.MouseDown(TMouseButton::mbLeft, ssLeft | ssDouble, 2, 2);
         C.MouseUp(TMouseButton::mbLeft, 0, 2, 2);
       },
       "Down;Click;Up;DblClick;Down;Click;Up;"},
  };
  for (const auto& Case : Cases) {
    TControl Control(nullptr);
    Control.SetBounds(50, 50, 10, 5);
    std::string Events;
    Control.SetOnMouseDown([&](rtl::TObject*, TMouseButton, TShiftState, int, int) { Events += "Down;"; });
    Control.SetOnMouseUp([&](rtl::TObject*, TMouseButton, TShiftState, int, int) { Events += "Up;"; });
    Control.SetOnClick([&](rtl::TObject* Sender) { Events += Sender == &Control ? "Click;" : "wrong sender;"; });
    Control.SetOnDblClick([&](rtl::TObject*) { Events += "DblClick;"; });
    Case.Act(Control);
    EXPECT_EQ(Events, Case.Events) << Case.Name;
  }
}

TEST(ControlTest, AClickHandlerMayReplaceItself) {
  TControl Control(nullptr);
  std::string Events;
  Control.SetOnClick([&](rtl::TObject*) {
    const std::string Word = "first;";
    Control.SetOnClick([&](rtl::TObject*) { Events += "second;"; });
    Events += Word;
  });
  Control.Click();
  Control.Click();
  EXPECT_EQ(Events, "first;second;");
  // Without a handler a click does nothing, and no key is used.
  Control.SetOnClick({});
  Control.Click();
  std::uint16_t Key = VK_RETURN;
  Control.KeyDown(Key, 0);
  EXPECT_EQ(Key, VK_RETURN);
  EXPECT_FALSE(Control.CanFocus());
}

} // namespace
} // namespace controls
