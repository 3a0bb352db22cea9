/*
 * Keeps a bitmap surface that the form's controls paint on, and shows it in a host window. Damage
 * is gathered as rectangles in two lists: FInvalid holds parts that must be painted again, and
 * FDrawn holds parts already drawn that only need presenting. Damage posts one WM_PAINT to the
 * form's own handle, and WndProc answers it by repainting and presenting. WndProc also routes
 * size, close, key and mouse messages. Mouse messages go to the captured control or the control
 * under the pointer, or they drive the drag held in FDrag through BeginDragOf, DragTo and
 * DragDone. ControlLeaving drops every pointer to a control that goes away.
 */
#include "sonolog/platform/controls/Form.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/controls/Button.h"
#include "sonolog/platform/gfx/Canvas.h"
#include "sonolog/platform/gfx/PictureFiles.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls {
namespace {

// Beyond this many separate rectangles a damage list becomes their union:
// presenting a little more is cheaper than walking a long list.
constexpr std::size_t MaxDamageRects = 8;

// The smallest rectangle that covers both; for example {0,0,10,10} and {5,5,20,8} give
// {0,0,20,10}.
gfx::TRect UnionRect(const gfx::TRect& A, const gfx::TRect& B) {
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

// Edges count as inside, so a rectangle contains itself, and Damage ignores an exact duplicate.
bool Contains(const gfx::TRect& Outer, const gfx::TRect& Inner) {
  return Outer.Left <= Inner.Left && Outer.Top <= Inner.Top && Outer.Right >= Inner.Right &&
         Outer.Bottom >= Inner.Bottom;
}

// Whether Control is Ancestor or lies inside it.
bool Within(const TControl* Control, const TControl& Ancestor) {
  // Walks up the parent chain from Control; a nullptr Control gives false, so callers may pass an
  // empty capture or focus pointer.
  for (; Control != nullptr; Control = Control->Parent()) {
    if (Control == &Ancestor) {
      return true;
    }
  }
  return false;
}

// Maps the MK_ bits to shift flags; for example MK_SHIFT | MK_LBUTTON gives ssShift | ssLeft.
TShiftState ShiftOf(app::WPARAM Keys) {
  TShiftState shift = 0;
  if (Keys & app::MK_SHIFT) shift |= ssShift;
  if (Keys & app::MK_CONTROL) shift |= ssCtrl;
  if (Keys & app::MK_ALT) shift |= ssAlt;
  if (Keys & app::MK_LBUTTON) shift |= ssLeft;
  if (Keys & app::MK_RBUTTON) shift |= ssRight;
  if (Keys & app::MK_MBUTTON) shift |= ssMiddle;
  return shift;
}

// After a release, a WParam with none of these bits means no button is still held.
constexpr app::WPARAM AnyButton = app::MK_LBUTTON | app::MK_RBUTTON | app::MK_MBUTTON;

} // namespace

// Climbs to the topmost parent and returns it only when it is a TForm; a chain that ends at any
// other control gives nullptr.
TForm* GetParentForm(const TControl* Control) {
  if (Control == nullptr) {
    return nullptr;
  }
  while (Control->Parent() != nullptr) {
    Control = Control->Parent();
  }
  return dynamic_cast<TForm*>(const_cast<TControl*>(Control));
}

// Sums Left and Top of Control and of each parent below the form; for example, a button at (10,5)
// in a panel at (20,30) on the form gives (30,35), and the form itself gives (0,0).
gfx::TPoint SurfaceOrigin(const TControl& Control) {
  gfx::TPoint origin;
  // The form's own Left and Top place its window, not its picture.
  for (const TControl* each = &Control; each->Parent() != nullptr; each = each->Parent()) {
    origin.X += each->Left();
    origin.Y += each->Top();
  }
  return origin;
}

TForm::TForm(rtl::TComponent* AOwner)
  : TWinControl(AOwner), FHandle(app::AllocateHWnd([this](app::TMessage& Message) { WndProc(Message); })) {
  SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
  // The window goes first, so that it posts nothing to a handle that is gone.
  FWindow.reset();
  app::DeallocateHWnd(FHandle);
}

// A negative size raises before the surface, the bounds or the damage lists change.
void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (AWidth < 0 || AHeight < 0) {
    throw rtl::ERangeError();
  }
  // The surface is resized first: if it cannot be, the form keeps its size.
  const bool resized = AWidth != FSurface.Width() || AHeight != FSurface.Height();
  FSurface.SetSize(AWidth, AHeight);
  if (resized) {
    // Damage of the old size may reach beyond the new one; all is damaged now.
    FInvalid.clear();
    FDrawn.clear();
  }
  // The base bounds are set even when the size is unchanged, so a move alone updates Left and Top
  // and then returns without erasing, touching the window or firing OnResize.
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!resized) {
    return;
  }
  Erase(FSurface.BoundsRect());
  // WndProc sets FSizingFromWindow, so a size that came from the window is not pushed back to it.
  if (FWindow && !FSizingFromWindow) {
    FWindow->SetClientSize(AWidth, AHeight);
  }
  // Fires only for a real size change, once the surface and window have followed.
  if (FOnResize) FOnResize(this);
}

// During a paint pass the clip shrinks to the rectangle being repainted, so controls painting then
// change only that part; the surface is the form's client, hence origin (0,0).
TSurfaceArea TForm::ClientArea() const {
  const gfx::TRect whole = FSurface.BoundsRect();
  return {&FSurface, {0, 0}, FPaintClip ? gfx::IntersectRect(whole, *FPaintClip) : whole};
}

void TForm::SetColor(gfx::TColor Value) {
  if (Value == FColor) {
    return;
  }
  FColor = Value;
  Invalidate();
}

// The brush is set to solid each time, so FillRect covers every pixel whatever brush style the
// last drawer left.
void TForm::Erase(const gfx::TRect& Rect) {
  gfx::TCanvas& canvas = FSurface.Canvas();
  canvas.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
  canvas.Brush().SetColor(FColor);
  canvas.FillRect(Rect);
}

// Paints everything at once, so any pending invalid rectangles are dropped; the whole surface
// still goes into FDrawn because the window only shows it at the next WM_PAINT.
void TForm::Repaint() {
  FInvalid.clear();
  Erase(FSurface.BoundsRect());
  PaintControls();
  SurfaceDrawn(FSurface.BoundsRect());
}

void TForm::SetActiveControl(TControl* Value) {
  if (Value == FActiveControl) {
    return;
  }
  // Accepts only a control whose topmost parent is this form, that is not the form itself and that
  // can take the focus.
  if (Value != nullptr && (GetParentForm(Value) != this || Value == this || !Value->CanFocus())) {
    throw rtl::EInvalidOperation("Cannot focus a disabled or invisible window");
  }
  // Both controls show whether they have the focus.
  TControl* previous = FActiveControl;
  FActiveControl = Value;
  if (previous != nullptr) {
    previous->Invalidate();
  }
  if (Value != nullptr) {
    Value->Invalidate();
  }
}

// A control needs both TabStop and CanFocus to be a stop.
bool TForm::IsTabStop(const TControl& Control) { return Control.TabStop() && Control.CanFocus(); }

// Stops are gathered in Controls order, depth first, with a container before its children. With
// three stops and Current at index 2, forward gives (2+1)%3 = 0; backward from index 0 gives
// (0+3-1)%3 = 2. A Current that is not a stop, nullptr included, starts at the first or last stop.
void TForm::SelectNext(TControl* Current, bool GoForward) {
  std::vector<TControl*> stops;
  const std::function<void(const TWinControl&)> collect = [&](const TWinControl& Container) {
    for (int i = 0; i < Container.ControlCount(); ++i) {
      TControl* control = Container.Controls(i);
      if (IsTabStop(*control)) stops.push_back(control);
      if (const auto* inner = dynamic_cast<const TWinControl*>(control)) collect(*inner);
    }
  };
  collect(*this);
  if (stops.empty()) {
    return;
  }
  const auto found = std::find(stops.begin(), stops.end(), Current);
  std::size_t next = 0;
  if (found == stops.end()) {
    next = GoForward ? 0 : stops.size() - 1;
  } else {
    const std::size_t at = std::size_t(found - stops.begin());
    next = GoForward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
  }
  SetActiveControl(stops[next]);
}

void TForm::DialogKey(std::uint16_t& Key, TShiftState Shift) {
  // Tab is consumed even when there is no stop to move to; Shift picks the direction.
  if (Key == VK_TAB) {
    Key = 0;
    SelectNext(FActiveControl, (Shift & ssShift) == 0);
    return;
  }
  if (Key != VK_RETURN && Key != VK_ESCAPE) {
    return;
  }
  // The first visible button that answers the key, depth first.
  const bool enter = Key == VK_RETURN;
  TButton* target = nullptr;
  const std::function<void(const TWinControl&)> findIn = [&](const TWinControl& Container) {
    // The loop ends at the first match. An invisible or disabled control is skipped together with
    // its children, and a TButton is never searched inside.
    for (int i = 0; i < Container.ControlCount() && target == nullptr; ++i) {
      TControl* control = Container.Controls(i);
      if (!control->Visible() || !control->Enabled()) continue;
      if (auto* button = dynamic_cast<TButton*>(control);
          button != nullptr && (enter ? button->Default() : button->Cancel()))
        target = button;
      else if (const auto* inner = dynamic_cast<const TWinControl*>(control))
        findIn(*inner);
    }
  };
  findIn(*this);
  // Key becomes 0 only when a button took it, so the caller can tell whether the key was used.
  if (target != nullptr) {
    Key = 0;
    target->Click();
  }
}

void TForm::SaveToFile(const std::string& FileName) const { gfx::SaveBitmapToFile(FSurface, FileName); }

// The caption is kept even without a window; Show hands it to the window when it creates one.
void TForm::SetCaption(const std::string& Value) {
  FCaption = Value;
  if (FWindow) {
    FWindow->SetCaption(FCaption);
  }
}

void TForm::Show() {
  if (!FWindow) {
    TWindowHost* host = WindowHost();
    if (host == nullptr) {
      throw rtl::EInvalidOperation("Cannot show form '" + (Name().empty() ? ClassName() : Name()) +
                                   "': no window host is installed");
    }
    // The window is created once, at the form's current size; a later Show reuses it. FShowing is
    // set only after the window's Show returns, so a host that throws leaves the form hidden.
    FWindow = host->CreateFormWindow(FHandle, Width(), Height(), FCaption);
  }
  FWindow->Show();
  FShowing = true;
  // A window shown anew has none of the form's pixels yet.
  Invalidate();
}

// FShowing is cleared before anything else, so a nullptr Window, or a Window whose Show throws,
// leaves the form hidden. The assignment destroys the previous window.
void TForm::ShowIn(std::unique_ptr<TFormWindow> Window) {
  FWindow = std::move(Window);
  FShowing = false;
  if (!FWindow) return;
  FWindow->Show();
  FShowing = true;
  Invalidate();
}

// With FShowing false, Damage stops posting WM_PAINT, but rectangles still collect.
void TForm::Hide() {
  if (FWindow) {
    FWindow->Hide();
  }
  FShowing = false;
}

void TForm::Close() {
  // The form is never destroyed here: every action except caNone only hides it.
  TCloseAction action = TCloseAction::caHide;
  if (FOnClose) {
    FOnClose(this, action);
  }
  if (action != TCloseAction::caNone) {
    Hide();
  }
}

// A rectangle is first clipped to the surface, and an empty one is dropped. One that lies inside a
// listed rectangle is ignored; otherwise it replaces every listed rectangle it contains. For
// example, with {0,0,10,10} listed, {2,2,5,5} changes nothing and {0,0,20,20} replaces it. A ninth
// separate rectangle turns the list into one union.
void TForm::Damage(std::vector<gfx::TRect>& List, gfx::TRect Rect) {
  Rect = gfx::IntersectRect(Rect, FSurface.BoundsRect());
  if (Rect.IsEmpty()) {
    return;
  }
  const bool known =
      std::any_of(List.begin(), List.end(), [&Rect](const gfx::TRect& Each) { return Contains(Each, Rect); });
  if (!known) {
    std::erase_if(List, [&Rect](const gfx::TRect& Each) { return Contains(Rect, Each); });
    List.push_back(Rect);
  }
  if (List.size() > MaxDamageRects) {
    gfx::TRect all = List.front();
    for (const gfx::TRect& each : List) {
      all = UnionRect(all, each);
    }
    List.assign(1, all);
  }
  // A hidden form collects damage without painting; showing it paints all.
  if (FShowing && !FPaintPosted) {
    // FPaintPosted stays set until PaintDamage runs, so only one WM_PAINT waits at a time; a
    // failed post leaves it false, and the next damage tries again.
    FPaintPosted = app::PostMessageA(FHandle, app::WM_PAINT, 0, 0);
  }
}

void TForm::InvalidateControl(const TControl& Control) {
  // A control draws only inside its parents: a part outside them needs no paint.
  gfx::TRect rect;
  // The form damages its whole surface. A control damages its own rectangle on the surface, cut to
  // its parent's clip; a hidden or parentless control damages nothing.
  if (&Control == this) {
    rect = FSurface.BoundsRect();
  } else {
    if (!Control.Visible() || Control.Parent() == nullptr) {
      return;
    }
    const TSurfaceArea area = Control.Parent()->ClientArea();
    const gfx::TPoint origin = SurfaceOrigin(Control);
    rect = gfx::IntersectRect(area.Clip, {origin.X, origin.Y, origin.X + Control.Width(), origin.Y + Control.Height()});
  }
  if (FPaintClip) {
    // A control invalidated while it paints would otherwise paint forever.
    return;
  }
  Damage(FInvalid, rect);
}

// Pixels drawn outside a paint pass only need presenting, so they go to FDrawn and never cause a
// repaint.
void TForm::SurfaceDrawn(const gfx::TRect& Rect) {
  if (FPaintClip) {
    return; // the pass presents its rectangle anyway
  }
  Damage(FDrawn, Rect);
}

void TForm::PaintDamage() {
  // The flag is cleared and both lists are moved out and cleared before painting. Damage raised by
  // handlers during or after the pass therefore lands in fresh lists and posts a new WM_PAINT.
  // Clearing makes the moved-from vectors certainly empty.
  FPaintPosted = false;
  std::vector<gfx::TRect> invalid = std::move(FInvalid);
  std::vector<gfx::TRect> present = std::move(FDrawn);
  FInvalid.clear();
  FDrawn.clear();
  for (const gfx::TRect& rect : invalid) {
    FPaintClip = rect;
    // If a paint throws, the clip is reset so later invalidations are not swallowed. The
    // rectangles not yet painted are dropped with the local list.
    try {
      Erase(rect);
      PaintControls(rect);
    } catch (...) {
      FPaintClip.reset();
      throw;
    }
    FPaintClip.reset();
  }
  // Repainted and drawn rectangles are presented together in one call, overlaps included.
  present.insert(present.end(), invalid.begin(), invalid.end());
  // A hidden or windowless form presents nothing, but its lists were cleared anyway; Show
  // invalidates everything again.
  if (FWindow && FShowing && !present.empty()) {
    FWindow->Present(FSurface, present);
  }
}

void TForm::WndProc(app::TMessage& Message) {
  switch (Message.Msg) {
  case app::WM_PAINT: PaintDamage(); return;
  case app::WM_SIZE: {
    // Only the low 16 bits of each coordinate are used as the new width and height.
    const int newWidth = app::GetXLParam(Message.LParam) & 0xFFFF;
    const int newHeight = app::GetYLParam(Message.LParam) & 0xFFFF;
    FSizingFromWindow = true;
    // The flag is reset on a throw as well, so later SetBounds calls still reach the window.
    try {
      SetBounds(Left(), Top(), newWidth, newHeight);
    } catch (...) {
      FSizingFromWindow = false;
      throw;
    }
    FSizingFromWindow = false;
    return;
  }
  case app::WM_CLOSE: Close(); return;
  case app::WM_KEYDOWN: {
    std::uint16_t key = static_cast<std::uint16_t>(Message.WParam);
    // Escape during a drag cancels it and goes to no control or dialog key.
    if (FDrag.Source != nullptr && key == app::VK_ESCAPE) {
      DragDone(false);
      return;
    }
    // The shift state is read from LParam using the same MK_ bits as mouse messages.
    KeyDown(key, ShiftOf(static_cast<app::WPARAM>(Message.LParam)));
    return;
  }
  case app::WM_MOUSEMOVE:
  case app::WM_LBUTTONDOWN:
  case app::WM_LBUTTONUP:
  case app::WM_LBUTTONDBLCLK:
  case app::WM_RBUTTONDOWN:
  case app::WM_RBUTTONUP:
  case app::WM_RBUTTONDBLCLK:
  case app::WM_MBUTTONDOWN:
  case app::WM_MBUTTONUP:
  case app::WM_MBUTTONDBLCLK: MouseMessage(Message); return;
  default: return;
  }
}

void TForm::MouseMessage(app::TMessage& Message) {
  const gfx::TPoint point{app::GetXLParam(Message.LParam), app::GetYLParam(Message.LParam)};
  // The position is recorded on every mouse message, so BeginDragOf starts from the latest pointer
  // position.
  FMousePos = point;
  TShiftState shift = ShiftOf(Message.WParam);
  const app::UINT msg = Message.Msg;

  // While a drag exists, only a move, a left release and a right press matter; every other mouse
  // message is swallowed.
  if (FDrag.Source != nullptr) {
    if (msg == app::WM_MOUSEMOVE) {
      if (!FDrag.Started) {
        // The drag waits until either axis moves at least Threshold; with Threshold 5 and a start
        // at (100,100), (104,96) waits and (105,100) starts.
        if (std::abs(point.X - FDrag.Start.X) < FDrag.Threshold &&
            std::abs(point.Y - FDrag.Start.Y) < FDrag.Threshold) {
          return;
        }
        FDrag.Started = true;
        FDrag.Object = FDrag.Source->DoStartDrag();
        if (FDrag.Object == nullptr) {
          FDrag.Object = FDrag.Source;
        }
      }
      DragTo(point);
      return;
    }
    // A release before the threshold was passed ends the drag silently, since DragDone skips
    // unstarted drags.
    if (msg == app::WM_LBUTTONUP) {
      FCapture = nullptr;
      DragDone(FDrag.Started);
      return;
    }
    if (msg == app::WM_RBUTTONDOWN) {
      DragDone(false);
      return;
    }
    return;
  }

  // The capturing control gets every message even when the pointer is off it, so x and y may be
  // negative or beyond its size.
  TControl* target = FCapture != nullptr ? FCapture : ControlAtPos(point);
  const gfx::TPoint origin = SurfaceOrigin(*target);
  const int x = point.X - origin.X;
  const int y = point.Y - origin.Y;

  if (msg == app::WM_MOUSEMOVE) {
    target->MouseMove(shift, x, y);
    return;
  }
  const bool left = msg == app::WM_LBUTTONDOWN || msg == app::WM_LBUTTONUP || msg == app::WM_LBUTTONDBLCLK;
  const bool right = msg == app::WM_RBUTTONDOWN || msg == app::WM_RBUTTONUP || msg == app::WM_RBUTTONDBLCLK;
  // A message that is neither left nor right is taken as middle.
  const TMouseButton button = left ? TMouseButton::mbLeft : right ? TMouseButton::mbRight : TMouseButton::mbMiddle;
  const bool down = msg == app::WM_LBUTTONDOWN || msg == app::WM_RBUTTONDOWN || msg == app::WM_MBUTTONDOWN;
  const bool doubleClick = msg == app::WM_LBUTTONDBLCLK || msg == app::WM_RBUTTONDBLCLK || msg == app::WM_MBUTTONDBLCLK;

  if (down || doubleClick) {
    FCapture = target;
    // An automatic drag replaces MouseDown, and only for a single left press; a double click never
    // starts one.
    if (left && !doubleClick && target->DragMode() == TDragMode::dmAutomatic) {
      BeginDragOf(*target, true, -1);
      return;
    }
    // A left double click gives DblClick, then MouseDown with ssDouble; a right or middle double
    // click gives only MouseDown with ssDouble.
    if (doubleClick) {
      shift |= ssDouble;
      if (left) {
        target->DblClick();
      }
    }
    target->MouseDown(button, shift, x, y);
    return;
  }

  // A release.
  if ((Message.WParam & AnyButton) == 0) {
    FCapture = nullptr;
  }
  target->MouseUp(button, shift, x, y);
}

void TForm::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  // With KeyPreview, the form's own handler runs first, and a Key set to 0 stops the key there.
  if (FKeyPreview) {
    TControl::KeyDown(Key, Shift);
    if (Key == 0) {
      return;
    }
  }
  if (FActiveControl != nullptr) {
    FActiveControl->KeyDown(Key, Shift);
  } else if (!FKeyPreview) {
    TControl::KeyDown(Key, Shift);
  }
  // What no one used works as in the platform's dialogs.
  DialogKey(Key, Shift);
}

void TForm::BeginDragOf(TControl& Source, bool Immediate, int Threshold) {
  // A drag follows a held button: without one nothing would ever end it.
  if (FDrag.Source != nullptr || FCapture == nullptr) {
    return;
  }
  FDrag = TDrag{};
  FDrag.Source = &Source;
  FDrag.Start = FMousePos;
  // A negative Threshold gives 5. A drag that is not immediate waits for MouseMessage to see the
  // pointer pass the threshold.
  FDrag.Threshold = Threshold < 0 ? 5 : Threshold;
  if (!Immediate) {
    return;
  }
  FDrag.Started = true;
  rtl::TObject* object = Source.DoStartDrag();
  // The handler may have ended the drag, or taken the source away.
  if (FDrag.Source != &Source) {
    return;
  }
  FDrag.Object = object != nullptr ? object : &Source;
  DragTo(FMousePos);
}

// A drop counts only when the drag had started.
void TForm::EndDragOf(bool Drop) { DragDone(Drop && FDrag.Started); }

void TForm::ShowCursor(TCursor Cursor) {
  // The cursor is cached, and the window is told only of a change.
  if (Cursor == FCursor) {
    return;
  }
  FCursor = Cursor;
  if (FWindow) {
    FWindow->SetCursor(Cursor);
  }
}

// On a change of target, the old target gets dsDragLeave with its last position. Target and
// Accepted are cleared before that call, so the handler sees no target. If a handler ended the
// drag, no new target is entered. An answer is stored only when the target is unchanged after its
// handler returns.
void TForm::DragTo(gfx::TPoint SurfacePoint) {
  TControl* target = ControlAtPos(SurfacePoint);
  const gfx::TPoint origin = SurfaceOrigin(*target);
  const gfx::TPoint local{SurfacePoint.X - origin.X, SurfacePoint.Y - origin.Y};
  rtl::TObject* object = FDrag.Object;
  if (target != FDrag.Target) {
    if (TControl* old = FDrag.Target) {
      FDrag.Target = nullptr;
      FDrag.Accepted = false;
      old->DragOver(object, FDrag.TargetPos.X, FDrag.TargetPos.Y, TDragState::dsDragLeave);
    }
    if (FDrag.Source == nullptr) {
      return;
    }
    FDrag.Target = target;
    FDrag.TargetPos = local;
    const bool accepted = target->DragOver(object, local.X, local.Y, TDragState::dsDragEnter);
    if (FDrag.Target == target) {
      FDrag.Accepted = accepted;
    }
    DragCursorNow();
    return;
  }
  FDrag.TargetPos = local;
  const bool accepted = target->DragOver(object, local.X, local.Y, TDragState::dsDragMove);
  if (FDrag.Target == target) {
    FDrag.Accepted = accepted;
  }
  DragCursorNow();
}

void TForm::DragCursorNow() {
  if (FDrag.Source != nullptr) {
    // The source's DragCursor is used only while the current target's last answer accepted the
    // drag.
    ShowCursor(FDrag.Accepted ? FDrag.Source->DragCursor() : crNoDrop);
  }
}

void TForm::DragDone(bool Drop) {
  // The state is taken first: a handler that starts another drag or ends
  // this one again finds none running.
  const TDrag drag = FDrag;
  FDrag = TDrag{};
  // The cursor returns to default even when no drag was running.
  ShowCursor(crDefault);
  if (drag.Source == nullptr || !drag.Started) {
    return;
  }
  // A drop needs Drop, a target and an accepting last answer. The target always gets dsDragLeave
  // first, then DragDrop, and then the source gets OnEndDrag in target coordinates; otherwise it
  // gets OnEndDrag(nullptr, 0, 0).
  const bool accepted = Drop && drag.Target != nullptr && drag.Accepted;
  if (drag.Target != nullptr) {
    drag.Target->DragOver(drag.Object, drag.TargetPos.X, drag.TargetPos.Y, TDragState::dsDragLeave);
  }
  if (accepted) {
    drag.Target->DragDrop(drag.Object, drag.TargetPos.X, drag.TargetPos.Y);
    drag.Source->DoEndDrag(drag.Target, drag.TargetPos.X, drag.TargetPos.Y);
    return;
  }
  drag.Source->DoEndDrag(nullptr, 0, 0);
}

void TForm::ControlLeaving(TControl* Control) {
  // Within matches the control or any descendant, so a panel that leaves also releases capture or
  // focus held by a child. Focus is cleared directly, with no Invalidate on the control that
  // leaves.
  if (Within(FCapture, *Control)) FCapture = nullptr;
  if (Within(FActiveControl, *Control)) FActiveControl = nullptr;
  // A drag whose source or target goes away ends without a drop, and without
  // calling the control that leaves.
  if (Within(FDrag.Source, *Control)) {
    FDrag = TDrag{};
    ShowCursor(crDefault);
  } else if (Within(FDrag.Target, *Control)) {
    FDrag.Target = nullptr;
    FDrag.Accepted = false;
  }
  // This still runs while Control has its parent, so the area it covered is repainted.
  InvalidateControl(*Control);
}

} // namespace sonolog::controls
