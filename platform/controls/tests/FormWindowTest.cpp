// A form in a window, through a recording host: showing, damage and paint
// passes, and the window's input routed to the controls. Messages are sent
// as the host would post them, so every case is deterministic.

#include <gtest/gtest.h>

#include <string>

#include "TestControls.h"
#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/gfx/tests/PictureText.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls {
namespace {

using namespace sonolog::app;

// Writes a rectangle as Left,Top,Right,Bottom; the damage logs show Right as Left plus width, so a
// control at 10,10 sized 5x5 reads 10,10,15,15.
std::string RectText(const gfx::TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
         std::to_string(R.Bottom);
}

// A window system that writes what the forms ask of it into one log.
class TRecordingHost : public TWindowHost {
public:
  // Appends each request to a log it holds by reference, so that string must outlive the window;
  // the host's windows share its Log, while the ShowIn test passes a local one.
  class TWindow : public TFormWindow {
  public:
    explicit TWindow(std::string& Log) : FLog(Log) {}
    void SetCaption(const std::string& Caption) override { FLog += "Caption(" + Caption + ");"; }
    void SetClientSize(int Width, int Height) override {
      FLog += "Size(" + std::to_string(Width) + "x" + std::to_string(Height) + ");";
    }
    void Show() override { FLog += "Show;"; }
    void Hide() override { FLog += "Hide;"; }
    void Present(const gfx::TBitmap& Picture, const std::vector<gfx::TRect>& Damage) override {
      FLog += "Present(";
      for (const gfx::TRect& rect : Damage) FLog += RectText(rect) + " ";
      FLog += "of " + std::to_string(Picture.Width()) + "x" + std::to_string(Picture.Height()) + ");";
    }
    void SetCursor(TCursor Cursor) override { FLog += "Cursor(" + std::to_string(Cursor) + ");"; }

  private:
    std::string& FLog;
  };

  // Ignores the parent handle, logs the size and caption the form asks for, and returns a new
  // window on each call.
  std::unique_ptr<TFormWindow> CreateFormWindow(HWND, int Width, int Height, const std::string& Caption) override {
    Log += "Create(" + std::to_string(Width) + "x" + std::to_string(Height) + "," + Caption + ");";
    return std::make_unique<TWindow>(Log);
  }
  std::string Log;
};

// A control that counts its paints and logs every event it receives, with
// the names of its sender, source and target.
class TSpyControl : public testing::TFillingControl {
public:
  TSpyControl(TForm& Form, const std::string& Name, gfx::TColor Color, std::string& Log)
    : TFillingControl(&Form, Color), FLog(Log) {
    SetName(Name);
    SetParent(&Form);
    // Gives "nil" for a null object, which the drag events pass when there is no target, and for
    // an object that is not a component.
    auto nameOf = [](rtl::TObject* Object) {
      auto* component = dynamic_cast<rtl::TComponent*>(Object);
      return component ? component->Name() : std::string("nil");
    };
    // me refers to the constructor's argument, but each lambda captures it by value and keeps its
    // own copy, so a temporary name is still readable after the constructor returns.
    const std::string& me = Name;
    // Coordinates arrive relative to this control, as the mouse tests trace from the form's client
    // coordinates.
    SetOnMouseDown([&Log, me](rtl::TObject*, TMouseButton B, TShiftState S, int X, int Y) {
      Log += me + ".Down(" + std::to_string(int(B)) + "," + std::to_string(S) + "," + std::to_string(X) + "," +
             std::to_string(Y) + ");";
    });
    SetOnMouseMove([&Log, me](rtl::TObject*, TShiftState S, int X, int Y) {
      Log += me + ".Move(" + std::to_string(S) + "," + std::to_string(X) + "," + std::to_string(Y) + ");";
    });
    SetOnMouseUp([&Log, me](rtl::TObject*, TMouseButton B, TShiftState S, int X, int Y) {
      Log += me + ".Up(" + std::to_string(int(B)) + "," + std::to_string(S) + "," + std::to_string(X) + "," +
             std::to_string(Y) + ");";
    });
    SetOnClick([&Log, me](rtl::TObject*) { Log += me + ".Click;"; });
    SetOnDblClick([&Log, me](rtl::TObject*) { Log += me + ".DblClick;"; });
    SetOnStartDrag([&Log, me](rtl::TObject*, rtl::TObject*&) { Log += me + ".StartDrag;"; });
    SetOnEndDrag([&Log, me, nameOf](rtl::TObject*, rtl::TObject* Target, int X, int Y) {
      Log += me + ".EndDrag(" + nameOf(Target) + "," + std::to_string(X) + "," + std::to_string(Y) + ");";
    });
    SetOnDragDrop([&Log, me, nameOf](rtl::TObject*, rtl::TObject* Source, int X, int Y) {
      Log += me + ".DragDrop(" + nameOf(Source) + "," + std::to_string(X) + "," + std::to_string(Y) + ");";
    });
    SetOnKeyDown([&Log, me](rtl::TObject*, std::uint16_t& Key, TShiftState S) {
      Log += me + ".Key(" + std::to_string(Key) + "," + std::to_string(S) + ");";
    });
  }
  // Accepts drops while Accepting; a control without OnDragOver refuses them all.
  void AcceptDrops(bool Accepting) {
    // Replaces the previous OnDragOver handler on every call, so a case can switch acceptance. The
    // state is logged as its int value, which the drag logs show as 0 on entering a control, 2
    // while moving over it, and 1 on leaving it or when the drag ends over it.
    SetOnDragOver([this, Accepting](rtl::TObject*, rtl::TObject* Source, int X, int Y, TDragState State, bool& Accept) {
      auto* component = dynamic_cast<rtl::TComponent*>(Source);
      FLog += Name() + ".DragOver(" + (component ? component->Name() : "nil") + "," + std::to_string(X) + "," +
              std::to_string(Y) + "," + std::to_string(int(State)) + ");";
      Accept = Accepting;
    });
  }
  // Counts before filling, so the damage tests can tell which controls a pass reached.
  void Paint() override {
    Paints++;
    TFillingControl::Paint();
  }
  int Paints = 0;

private:
  std::string& FLog;
};

class FormWindowTest : public ::testing::Test {
protected:
  // Drains messages queued by earlier tests before installing the host, so a stale paint cannot
  // reach this test's log; 40x30 is the size Create reports on Show.
  void SetUp() override {
    Application().ProcessMessages();
    SetWindowHost(&Host);
    Form.SetName("Form");
    Form.SetBounds(0, 0, 40, 30);
  }
  void TearDown() override {
    // Removes the host before draining, so messages this test left queued run without it.
    SetWindowHost(nullptr);
    Application().ProcessMessages();
  }
  // Packs X and Y into lParam; the mouse tests send to Handle() without showing the form first.
  void Send(UINT Msg, WPARAM Keys, int X, int Y) { SendMessageA(Form.Handle(), Msg, Keys, MakeLParam(X, Y)); }

  // Declared before Form, so the host and its Log are destroyed after the form and the window that
  // writes into that log.
  TRecordingHost Host;
  TForm Form{nullptr};
  std::string Log;
};

// With no host installed, Show throws before creating anything, so the form stays hidden.
TEST(FormWindowWithoutHost, ShowRaisesAndNamesTheForm) {
  TForm form(nullptr);
  form.SetName("MainForm");
  try {
    form.Show();
    FAIL() << "Show without a window host returned";
  } catch (const rtl::EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Cannot show form 'MainForm': no window host is installed");
  }
  EXPECT_FALSE(form.Showing());
}

TEST_F(FormWindowTest, ShowMakesOneWindowAndCaptionSizeHideAndCloseReachIt) {
  Form.SetCaption("Levels");
  Form.Show();
  Form.SetCaption("Meter");
  Form.SetBounds(5, 5, 50, 20);
  Form.SetBounds(9, 9, 50, 20); // a move only: the picture keeps its size
  Form.Hide();
  Form.Show();
  // Create takes the caption and size current at Show. The second SetBounds only moves the form,
  // so no Size follows. The second Show reuses the window instead of creating another.
  EXPECT_EQ(Host.Log, "Create(40x30,Levels);Show;Caption(Meter);Size(50x20);Hide;Show;");
  Host.Log.clear();
  // caNone from OnClose keeps the form showing; with the handler cleared, WM_CLOSE hides it and
  // the host sees only Hide.
  Form.SetOnClose([](rtl::TObject*, TCloseAction& Action) { Action = TCloseAction::caNone; });
  Form.Close();
  EXPECT_TRUE(Form.Showing());
  Form.SetOnClose({});
  SendMessageA(Form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(Form.Showing());
  EXPECT_EQ(Host.Log, "Hide;");
}

// A window of another toolkit, handed to the form without a host: the form
// shows and presents in it as in a host's, and gives it up on request.
TEST_F(FormWindowTest, ShowInTakesAWindowMadeByTheCallerWithoutAHost) {
  // Without a host, ShowIn's window is the only one in play, and the first loop turn presents the
  // whole 40x30 picture.
  SetWindowHost(nullptr);
  std::string log;
  Form.ShowIn(std::make_unique<TRecordingHost::TWindow>(log));
  EXPECT_TRUE(Form.Showing());
  Application().ProcessMessages();
  EXPECT_EQ(log, "Show;Present(0,0,40,30 of 40x30);");
  log.clear();
  Form.SetBounds(0, 0, 50, 20);
  EXPECT_EQ(log, "Size(50x20);");
  // Passing null hides the form and leaves it with no window.
  Form.ShowIn(nullptr);
  EXPECT_FALSE(Form.Showing());
  EXPECT_EQ(Form.Window(), nullptr);
}

TEST_F(FormWindowTest, DamageIsPaintedOnceALoopTurnOnlyWhereItIsAndPresentedTogether) {
  auto* red = new TSpyControl(Form, "Red", gfx::clRed, Log);
  auto* lime = new TSpyControl(Form, "Lime", gfx::clLime, Log);
  auto* far = new TSpyControl(Form, "Far", gfx::clLime, Log);
  red->SetBounds(0, 0, 4, 3);
  lime->SetBounds(10, 10, 5, 5);
  far->SetBounds(30, 20, 5, 5);
  Form.Show();
  Application().ProcessMessages();
  EXPECT_EQ(red->Paints, 1);
  EXPECT_EQ(far->Paints, 1);
  Host.Log.clear();

  // Four invalidations, red's repeated, queue a single paint message. That pass repaints only red
  // and lime and presents both rectangles in one call, while far keeps its single paint.
  red->Invalidate();
  red->Invalidate();
  lime->Invalidate();
  red->Invalidate();
  EXPECT_TRUE(Form.PaintPending());
  EXPECT_TRUE(Form.NeedsRepaint());
  EXPECT_EQ(QueuedMessageCount(), 1u);
  Application().ProcessMessages();
  EXPECT_EQ(red->Paints, 2);
  EXPECT_EQ(lime->Paints, 2);
  EXPECT_EQ(far->Paints, 1);
  EXPECT_EQ(Host.Log, "Present(0,0,4,3 10,10,15,15 of 40x30);");
  EXPECT_FALSE(Form.PaintPending());
  EXPECT_FALSE(Form.NeedsRepaint());
}

TEST_F(FormWindowTest, ARepaintIsClippedToTheDamageSoAnOverlappingNeighbourKeepsItsPixels) {
  auto* red = new TSpyControl(Form, "Red", gfx::clRed, Log);
  auto* lime = new TSpyControl(Form, "Lime", gfx::clLime, Log);
  Form.SetBounds(0, 0, 6, 2);
  Form.SetColor(gfx::clWhite);
  red->SetBounds(0, 0, 4, 2);
  lime->SetBounds(2, 0, 3, 1);
  Form.Show();
  Application().ProcessMessages();
  // Lime, added later, covers red at columns 2-3 of row 0 and adds column 4. Hiding lime damages
  // only those three pixels: red repaints 2-3 and the white form shows at 4.
  const gfx::testing::TLegend legend{{gfx::clWhite, '.'}, {gfx::clRed, 'r'}, {gfx::clLime, 'g'}};
  EXPECT_EQ(gfx::testing::PictureText(Form.Picture(), legend), "rrggg.\nrrrr..\n");
  lime->SetVisible(false);
  Application().ProcessMessages();
  // Red, under the uncovered pixels, paints them again; nothing else changes.
  EXPECT_EQ(gfx::testing::PictureText(Form.Picture(), legend), "rrrr..\nrrrr..\n");
}

TEST_F(FormWindowTest, PixelsAControlDrawsByItselfArePresentedWithoutARepaint) {
  auto* red = new TSpyControl(Form, "Red", gfx::clRed, Log);
  red->SetBounds(3, 4, 5, 6);
  Form.Show();
  Application().ProcessMessages();
  Host.Log.clear();
  // Drawing on the control's canvas gets its rectangle 3,4,8,10 presented on the next turn without
  // calling Paint.
  red->Canvas().SetPixels(0, 0, gfx::clBlue);
  Application().ProcessMessages();
  EXPECT_EQ(red->Paints, 1);
  EXPECT_EQ(Host.Log, "Present(3,4,8,10 of 40x30);");
}

TEST_F(FormWindowTest, AWindowResizedByTheUserResizesTheFormWhichRepaintsAll) {
  auto* red = new TSpyControl(Form, "Red", gfx::clRed, Log);
  red->SetBounds(0, 0, 4, 3);
  Form.Show();
  Application().ProcessMessages();
  Host.Log.clear();
  // WM_SIZE resizes the form and its picture before returning; the paint waits for the next loop
  // turn and covers the whole 60x50.
  SendMessageA(Form.Handle(), WM_SIZE, 0, MakeLParam(60, 50));
  EXPECT_EQ(Form.Width(), 60);
  EXPECT_EQ(Form.Picture().Height(), 50);
  Application().ProcessMessages();
  EXPECT_EQ(red->Paints, 2);
  // The window has its size already: it is not asked again.
  EXPECT_EQ(Host.Log, "Present(0,0,60,50 of 60x50);");
}

TEST_F(FormWindowTest, MouseMessagesReachTheControlUnderThePointerInThePlatformsOrder) {
  new TSpyControl(Form, "A", gfx::clRed, Log);
  auto* b = new TSpyControl(Form, "B", gfx::clLime, Log);
  Form.Controls(0)->SetBounds(10, 10, 10, 10);
  // A spans 10-19 on both axes and B spans 15-24; B, added later, takes the overlap. Each logged
  // position is relative to the control, so 12,13 reaches A as 2,3.
  b->SetBounds(15, 15, 10, 10); // above A where they overlap
  struct TCase {
    const char* Name;
    std::vector<std::tuple<UINT, WPARAM, int, int>> Messages;
    std::string Expected;
  };
  // In the third case A keeps the mouse while its button is held: 30,2 reaches it as 20,-8, and
  // the release at -5,2 gives no Click. In the last case the held right button keeps A for the
  // middle press at 30,30, which lies outside both controls.
  const TCase cases[] = {
      {"click",
       {{WM_MOUSEMOVE, 0, 12, 13}, {WM_LBUTTONDOWN, MK_LBUTTON, 12, 13}, {WM_LBUTTONUP, 0, 13, 13}},
       "A.Move(0,2,3);A.Down(0,8,2,3);A.Click;A.Up(0,0,3,3);"},
      {"the upper control wins where two overlap",
       {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 16, 16}, {WM_LBUTTONUP, MK_SHIFT, 16, 16}},
       "B.Down(0,9,1,1);B.Click;B.Up(0,1,1,1);"},
      {"the pressed control keeps the mouse and no click comes outside it",
       {{WM_LBUTTONDOWN, MK_LBUTTON, 11, 11},
        {WM_MOUSEMOVE, MK_LBUTTON, 30, 2},
        {WM_LBUTTONUP, 0, -5, 2},
        {WM_MOUSEMOVE, 0, 16, 16}},
       "A.Down(0,8,1,1);A.Move(8,20,-8);A.Up(0,0,-15,-8);B.Move(0,1,1);"},
      {"double click",
       {{WM_LBUTTONDOWN, MK_LBUTTON, 11, 11},
        {WM_LBUTTONUP, 0, 11, 11},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, 11, 11},
        {WM_LBUTTONUP, 0, 11, 11}},
       "A.Down(0,8,1,1);A.Click;A.Up(0,0,1,1);A.DblClick;A.Down(0,72,1,1);A.Click;A.Up(0,0,1,1);"},
      {"right and middle buttons click nothing",
       {{WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 11, 11},
        {WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, 30, 30},
        {WM_RBUTTONUP, MK_MBUTTON, 30, 30},
        {WM_MBUTTONUP, 0, 30, 30}},
       "A.Down(1,20,1,1);A.Down(2,48,20,20);A.Up(1,32,20,20);A.Up(2,0,20,20);"},
  };
  // Cases run in order on one form; each ends with every button released, so the next starts with
  // no control holding the mouse.
  for (const TCase& each : cases) {
    Log.clear();
    for (const auto& [Msg, Keys, X, Y] : each.Messages) Send(Msg, Keys, X, Y);
    EXPECT_EQ(Log, each.Expected) << each.Name;
  }
}

TEST_F(FormWindowTest, ADisabledControlPassesTheMouseToWhatLiesUnderIt) {
  auto* a = new TSpyControl(Form, "A", gfx::clRed, Log);
  auto* b = new TSpyControl(Form, "B", gfx::clLime, Log);
  a->SetBounds(10, 10, 10, 10);
  b->SetBounds(15, 15, 10, 10);
  b->SetEnabled(false);
  // With B disabled, the press at 16,16 goes to A beneath it, arriving as 6,6 in A's coordinates.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 16, 16);
  Send(WM_LBUTTONUP, 0, 16, 16);
  EXPECT_EQ(Log, "A.Down(0,8,6,6);A.Click;A.Up(0,0,6,6);");
  b->SetEnabled(true);
  Log.clear();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 16, 16);
  Send(WM_LBUTTONUP, 0, 16, 16);
  EXPECT_EQ(Log, "B.Down(0,8,1,1);B.Click;B.Up(0,0,1,1);");
}

TEST_F(FormWindowTest, MouseOverNoControlReachesTheFormItself) {
  std::string seen;
  Form.SetOnMouseDown([&seen](rtl::TObject* Sender, TMouseButton, TShiftState, int X, int Y) {
    seen = dynamic_cast<rtl::TComponent*>(Sender)->Name() + "@" + std::to_string(X) + "," + std::to_string(Y);
  });
  // No control covers 3,4, so the form's own handler gets the press, with the form as Sender and
  // the coordinates unchanged.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 3, 4);
  Send(WM_LBUTTONUP, 0, 3, 4);
  EXPECT_EQ(seen, "Form@3,4");
}

// Src spans x 0-9 and Dst spans x 20-29; Src drags automatically and refuses drops on itself,
// though its OnDragOver still logs.
class FormDragTest : public FormWindowTest {
protected:
  void SetUp() override {
    FormWindowTest::SetUp();
    Source = new TSpyControl(Form, "Src", gfx::clRed, Log);
    Target = new TSpyControl(Form, "Dst", gfx::clLime, Log);
    Source->SetBounds(0, 0, 10, 10);
    Target->SetBounds(20, 0, 10, 10);
    Source->SetDragMode(TDragMode::dmAutomatic);
    Source->AcceptDrops(false);
  }
  TSpyControl* Source = nullptr;
  TSpyControl* Target = nullptr;
};

TEST_F(FormDragTest, AnAutomaticDragDropsOnATargetThatAcceptsInThePlatformsOrder) {
  Target->AcceptDrops(true);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 2, 3);
  EXPECT_TRUE(Source->Dragging());
  Send(WM_MOUSEMOVE, MK_LBUTTON, 4, 3);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 22, 5);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 24, 6);
  Send(WM_LBUTTONUP, 0, 24, 6);
  // The automatic drag starts on the press, and the source is dragged over first. The move to 22,5
  // leaves Src at its last point 4,3 and enters Dst at 2,5. The release ends the drag over Dst
  // before the drop and EndDrag, which report Dst's coordinates.
  EXPECT_EQ(Log, "Src.StartDrag;Src.DragOver(Src,2,3,0);Src.DragOver(Src,4,3,2);"
                 "Src.DragOver(Src,4,3,1);Dst.DragOver(Src,2,5,0);Dst.DragOver(Src,4,6,2);"
                 "Dst.DragOver(Src,4,6,1);Dst.DragDrop(Src,4,6);Src.EndDrag(Dst,4,6);");
  EXPECT_FALSE(Source->Dragging());
}

TEST_F(FormDragTest, ThePointerShowsTheDragCursorOnlyOverATargetThatAccepts) {
  Target->AcceptDrops(true);
  Source->SetDragCursor(crHandPoint);
  Form.Show();
  Host.Log.clear();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 2, 3);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 3, 3);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 22, 5);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 23, 5);
  Send(WM_LBUTTONUP, 0, 23, 5);
  // The host is asked for a cursor only on a change: once over the refusing source, once on
  // entering the accepting Dst (the move to 23,5 asks nothing), and once when the drag ends.
  EXPECT_EQ(Host.Log, "Cursor(-13);Cursor(-21);Cursor(0);");
}

TEST_F(FormDragTest, ARefusedOrCancelledDragEndsWithoutATarget) {
  struct TCase {
    const char* Name;
    bool Accepting;
    UINT EndMsg;
    std::string Expected;
  };
  // Each ending leaves Dst with state 1 and reports no target at 0,0 to the source.
  const TCase cases[] = {
      {"refused", false, WM_LBUTTONUP, "Dst.DragOver(Src,2,5,1);Src.EndDrag(nil,0,0);"},
      {"escape", true, WM_KEYDOWN, "Dst.DragOver(Src,2,5,1);Src.EndDrag(nil,0,0);"},
      {"right button", true, WM_RBUTTONDOWN, "Dst.DragOver(Src,2,5,1);Src.EndDrag(nil,0,0);"},
  };
  for (const TCase& each : cases) {
    Target->AcceptDrops(each.Accepting);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 2, 3);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 22, 5);
    Log.clear();
    if (each.EndMsg == WM_KEYDOWN) {
      SendMessageA(Form.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    } else {
      Send(each.EndMsg, MK_LBUTTON | MK_RBUTTON, 22, 5);
    }
    EXPECT_EQ(Log, each.Expected) << each.Name;
    EXPECT_FALSE(Source->Dragging()) << each.Name;
    // Releases the left button still held after escape or the right button, so the next case
    // starts a new press.
    Send(WM_LBUTTONUP, 0, 22, 5);
  }
}

TEST_F(FormDragTest, AManualDragStartsPastTheThresholdAndNoClickFollows) {
  Source->SetDragMode(TDragMode::dmManual);
  Source->SetOnMouseDown([this](rtl::TObject*, TMouseButton, TShiftState, int, int) {
    Log += "Src.Down;";
    Source->BeginDrag(false, 4);
  });
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 2, 2);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 5, 5);
  // From 2,2, the move to 5,5 is 3 pixels on each axis and starts nothing. The move to 6,2 is 4
  // pixels on one axis and starts the drag, and the release then logs no Click.
  EXPECT_EQ(Log, "Src.Down;");
  Send(WM_MOUSEMOVE, MK_LBUTTON, 6, 2);
  Send(WM_LBUTTONUP, 0, 6, 2);
  EXPECT_EQ(Log, "Src.Down;Src.StartDrag;Src.DragOver(Src,6,2,0);Src.DragOver(Src,6,2,1);Src.EndDrag(nil,0,0);");
}

TEST_F(FormDragTest, ATargetDestroyedDuringTheDragIsNeverCalledAgain) {
  Target->AcceptDrops(true);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 2, 3);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 22, 5);
  // The form owns Target, yet deleting it directly mid-drag must leave the drag with no target and
  // make no further calls into it.
  delete Target;
  Log.clear();
  Send(WM_LBUTTONUP, 0, 22, 5);
  EXPECT_EQ(Log, "Src.EndDrag(nil,0,0);");
}

// A container that can take the keyboard focus, as only such a control may
// be the form's ActiveControl.
class TFocusableBox : public TWinControl {
public:
  using TWinControl::TWinControl;
  bool CanFocus() const override { return true; }
};

TEST_F(FormWindowTest, KeysGoToThePreviewingFormThenToTheActiveControl) {
  auto* box = new TFocusableBox(&Form);
  box->SetName("Box");
  box->SetParent(&Form);
  box->SetOnKeyDown([this](rtl::TObject*, std::uint16_t& Key, TShiftState S) {
    Log += "Box.Key(" + std::to_string(Key) + "," + std::to_string(S) + ");";
  });
  bool consume = false;
  Form.SetOnKeyDown([this, &consume](rtl::TObject*, std::uint16_t& Key, TShiftState) {
    Log += "Form.Key(" + std::to_string(Key) + ");";
    if (consume) Key = 0;
  });
  auto press = [this] { SendMessageA(Form.Handle(), WM_KEYDOWN, 'A', static_cast<LPARAM>(MK_SHIFT | MK_ALT)); };
  press();
  Form.SetActiveControl(box);
  press();
  Form.SetKeyPreview(true);
  press();
  consume = true;
  press();
  // First press: with no active control, the form gets the key. With Box active and no preview,
  // only Box gets it. With KeyPreview the form sees it first, and setting Key to 0 there keeps it
  // from Box.
  EXPECT_EQ(Log, "Form.Key(65);Box.Key(65,3);Form.Key(65);Box.Key(65,3);Form.Key(65);");
  TForm other(nullptr);
  // Box is parented to Form, so another form refuses it as its active control; deleting Box clears
  // Form's ActiveControl.
  EXPECT_THROW(other.SetActiveControl(box), rtl::EInvalidOperation);
  delete box;
  EXPECT_EQ(Form.ActiveControl(), nullptr);
}

} // namespace
} // namespace sonolog::controls
