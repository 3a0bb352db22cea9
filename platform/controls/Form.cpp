#include "platform/controls/Form.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/app/MessageQueue.h"
#include "platform/controls/Button.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/PictureFiles.h"
#include "platform/rtl/Exceptions.h"

namespace controls {
namespace {

// Beyond this many separate rectangles a damage list becomes their union:
// presenting a little more is cheaper than walking a long list.
constexpr std::size_t MaxDamageRects = 8;

gfx::TRect UnionRect(const gfx::TRect& A, const gfx::TRect& B) {
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

bool Contains(const gfx::TRect& Outer, const gfx::TRect& Inner) {
  return Outer.Left <= Inner.Left && Outer.Top <= Inner.Top && Outer.Right >= Inner.Right &&
         Outer.Bottom >= Inner.Bottom;
}

// Whether Control is Ancestor or lies inside it.
bool Within(const TControl* Control, const TControl& Ancestor) {
  for (; Control != nullptr; Control = Control->Parent()) {
    if (Control == &Ancestor) {
      return true;
    }
  }
  return false;
}

TShiftState ShiftOf(app::WPARAM Keys) {
  TShiftState Shift = 0;
  if (Keys & app::MK_SHIFT) Shift |= ssShift;
  if (Keys & app::MK_CONTROL) Shift |= ssCtrl;
  if (Keys & app::MK_ALT) Shift |= ssAlt;
  if (Keys & app::MK_LBUTTON) Shift |= ssLeft;
  if (Keys & app::MK_RBUTTON) Shift |= ssRight;
  if (Keys & app::MK_MBUTTON) Shift |= ssMiddle;
  return Shift;
}

constexpr app::WPARAM AnyButton = app::MK_LBUTTON | app::MK_RBUTTON | app::MK_MBUTTON;

} // namespace

TForm* GetParentForm(const TControl* Control) {
  if (Control == nullptr) {
    return nullptr;
  }
  while (Control->Parent() != nullptr) {
    Control = Control->Parent();
  }
  return dynamic_cast<TForm*>(const_cast<TControl*>(Control));
}

gfx::TPoint SurfaceOrigin(const TControl& Control) {
  gfx::TPoint Origin;
  // The form's own Left and Top place its window, not its picture.
  for (const TControl* Each = &Control; Each->Parent() != nullptr; Each = Each->Parent()) {
    Origin.X += Each->Left();
    Origin.Y += Each->Top();
  }
  return Origin;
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
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!resized) {
    return;
  }
  Erase(FSurface.BoundsRect());
  if (FWindow && !FSizingFromWindow) {
    FWindow->SetClientSize(AWidth, AHeight);
  }
}

TSurfaceArea TForm::ClientArea() const {
  const gfx::TRect Whole = FSurface.BoundsRect();
  return {&FSurface, {0, 0}, FPaintClip ? gfx::IntersectRect(Whole, *FPaintClip) : Whole};
}

void TForm::SetColor(gfx::TColor Value) {
  if (Value == FColor) {
    return;
  }
  FColor = Value;
  Invalidate();
}

void TForm::Erase(const gfx::TRect& Rect) {
  gfx::TCanvas& Canvas = FSurface.Canvas();
  Canvas.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
  Canvas.Brush().SetColor(FColor);
  Canvas.FillRect(Rect);
}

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
  if (Value != nullptr && (GetParentForm(Value) != this || Value == this || !Value->CanFocus())) {
    throw rtl::EInvalidOperation("Cannot focus a disabled or invisible window");
  }
  // Both controls show whether they have the focus.
  TControl* Previous = FActiveControl;
  FActiveControl = Value;
  if (Previous != nullptr) {
    Previous->Invalidate();
  }
  if (Value != nullptr) {
    Value->Invalidate();
  }
}

bool TForm::IsTabStop(const TControl& Control) { return Control.TabStop() && Control.CanFocus(); }

void TForm::SelectNext(TControl* Current, bool GoForward) {
  std::vector<TControl*> Stops;
  const std::function<void(const TWinControl&)> Collect = [&](const TWinControl& Container) {
    for (int I = 0; I < Container.ControlCount(); ++I) {
      TControl* Control = Container.Controls(I);
      if (IsTabStop(*Control)) Stops.push_back(Control);
      if (const auto* Inner = dynamic_cast<const TWinControl*>(Control)) Collect(*Inner);
    }
  };
  Collect(*this);
  if (Stops.empty()) {
    return;
  }
  const auto Found = std::find(Stops.begin(), Stops.end(), Current);
  std::size_t Next = 0;
  if (Found == Stops.end()) {
    Next = GoForward ? 0 : Stops.size() - 1;
  } else {
    const std::size_t At = std::size_t(Found - Stops.begin());
    Next = GoForward ? (At + 1) % Stops.size() : (At + Stops.size() - 1) % Stops.size();
  }
  SetActiveControl(Stops[Next]);
}

void TForm::DialogKey(std::uint16_t& Key, TShiftState Shift) {
  if (Key == VK_TAB) {
    Key = 0;
    SelectNext(FActiveControl, (Shift & ssShift) == 0);
    return;
  }
  if (Key != VK_RETURN && Key != VK_ESCAPE) {
    return;
  }
  // The first visible button that answers the key, depth first.
  const bool Enter = Key == VK_RETURN;
  TButton* Target = nullptr;
  const std::function<void(const TWinControl&)> Find = [&](const TWinControl& Container) {
    for (int I = 0; I < Container.ControlCount() && Target == nullptr; ++I) {
      TControl* Control = Container.Controls(I);
      if (!Control->Visible()) continue;
      if (auto* Button = dynamic_cast<TButton*>(Control);
          Button != nullptr && (Enter ? Button->Default() : Button->Cancel()))
        Target = Button;
      else if (const auto* Inner = dynamic_cast<const TWinControl*>(Control))
        Find(*Inner);
    }
  };
  Find(*this);
  if (Target != nullptr) {
    Key = 0;
    Target->Click();
  }
}

void TForm::SaveToFile(const std::string& FileName) const { gfx::SaveBitmapToFile(FSurface, FileName); }

void TForm::SetCaption(const std::string& Value) {
  FCaption = Value;
  if (FWindow) {
    FWindow->SetCaption(FCaption);
  }
}

void TForm::Show() {
  if (!FWindow) {
    TWindowHost* Host = WindowHost();
    if (Host == nullptr) {
      throw rtl::EInvalidOperation("Cannot show form '" + (Name().empty() ? ClassName() : Name()) +
                                   "': no window host is installed");
    }
    FWindow = Host->CreateFormWindow(FHandle, Width(), Height(), FCaption);
  }
  FWindow->Show();
  FShowing = true;
  // A window shown anew has none of the form's pixels yet.
  Invalidate();
}

void TForm::Hide() {
  if (FWindow) {
    FWindow->Hide();
  }
  FShowing = false;
}

void TForm::Close() {
  TCloseAction Action = TCloseAction::caHide;
  if (FOnClose) {
    FOnClose(this, Action);
  }
  if (Action != TCloseAction::caNone) {
    Hide();
  }
}

void TForm::Damage(std::vector<gfx::TRect>& List, gfx::TRect Rect) {
  Rect = gfx::IntersectRect(Rect, FSurface.BoundsRect());
  if (Rect.IsEmpty()) {
    return;
  }
  const bool Known =
      std::any_of(List.begin(), List.end(), [&Rect](const gfx::TRect& Each) { return Contains(Each, Rect); });
  if (!Known) {
    std::erase_if(List, [&Rect](const gfx::TRect& Each) { return Contains(Rect, Each); });
    List.push_back(Rect);
  }
  if (List.size() > MaxDamageRects) {
    gfx::TRect All = List.front();
    for (const gfx::TRect& Each : List) {
      All = UnionRect(All, Each);
    }
    List.assign(1, All);
  }
  // A hidden form collects damage without painting; showing it paints all.
  if (FShowing && !FPaintPosted) {
    FPaintPosted = app::PostMessageA(FHandle, app::WM_PAINT, 0, 0);
  }
}

void TForm::InvalidateControl(const TControl& Control) {
  // A control draws only inside its parents: a part outside them needs no paint.
  gfx::TRect Rect;
  if (&Control == this) {
    Rect = FSurface.BoundsRect();
  } else {
    if (!Control.Visible() || Control.Parent() == nullptr) {
      return;
    }
    const TSurfaceArea Area = Control.Parent()->ClientArea();
    const gfx::TPoint Origin = SurfaceOrigin(Control);
    Rect = gfx::IntersectRect(Area.Clip, {Origin.X, Origin.Y, Origin.X + Control.Width(), Origin.Y + Control.Height()});
  }
  if (FPaintClip) {
    // A control invalidated while it paints would otherwise paint forever.
    return;
  }
  Damage(FInvalid, Rect);
}

void TForm::SurfaceDrawn(const gfx::TRect& Rect) {
  if (FPaintClip) {
    return; // the pass presents its rectangle anyway
  }
  Damage(FDrawn, Rect);
}

void TForm::PaintDamage() {
  FPaintPosted = false;
  std::vector<gfx::TRect> Invalid = std::move(FInvalid);
  std::vector<gfx::TRect> Present = std::move(FDrawn);
  FInvalid.clear();
  FDrawn.clear();
  for (const gfx::TRect& Rect : Invalid) {
    FPaintClip = Rect;
    try {
      Erase(Rect);
      PaintControls(Rect);
    } catch (...) {
      FPaintClip.reset();
      throw;
    }
    FPaintClip.reset();
  }
  Present.insert(Present.end(), Invalid.begin(), Invalid.end());
  if (FWindow && FShowing && !Present.empty()) {
    FWindow->Present(FSurface, Present);
  }
}

void TForm::WndProc(app::TMessage& Message) {
  switch (Message.Msg) {
  case app::WM_PAINT: PaintDamage(); return;
  case app::WM_SIZE: {
    const int NewWidth = app::GetXLParam(Message.LParam) & 0xFFFF;
    const int NewHeight = app::GetYLParam(Message.LParam) & 0xFFFF;
    FSizingFromWindow = true;
    try {
      SetBounds(Left(), Top(), NewWidth, NewHeight);
    } catch (...) {
      FSizingFromWindow = false;
      throw;
    }
    FSizingFromWindow = false;
    return;
  }
  case app::WM_CLOSE: Close(); return;
  case app::WM_KEYDOWN: {
    std::uint16_t Key = static_cast<std::uint16_t>(Message.WParam);
    if (FDrag.Source != nullptr && Key == app::VK_ESCAPE) {
      DragDone(false);
      return;
    }
    KeyDown(Key, ShiftOf(static_cast<app::WPARAM>(Message.LParam)));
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
  const gfx::TPoint Point{app::GetXLParam(Message.LParam), app::GetYLParam(Message.LParam)};
  FMousePos = Point;
  TShiftState Shift = ShiftOf(Message.WParam);
  const app::UINT Msg = Message.Msg;

  if (FDrag.Source != nullptr) {
    if (Msg == app::WM_MOUSEMOVE) {
      if (!FDrag.Started) {
        if (std::abs(Point.X - FDrag.Start.X) < FDrag.Threshold &&
            std::abs(Point.Y - FDrag.Start.Y) < FDrag.Threshold) {
          return;
        }
        FDrag.Started = true;
        FDrag.Object = FDrag.Source->DoStartDrag();
        if (FDrag.Object == nullptr) {
          FDrag.Object = FDrag.Source;
        }
      }
      DragTo(Point);
      return;
    }
    if (Msg == app::WM_LBUTTONUP) {
      FCapture = nullptr;
      DragDone(FDrag.Started);
      return;
    }
    if (Msg == app::WM_RBUTTONDOWN) {
      DragDone(false);
      return;
    }
    return;
  }

  TControl* Target = FCapture != nullptr ? FCapture : ControlAtPos(Point);
  const gfx::TPoint Origin = SurfaceOrigin(*Target);
  const int X = Point.X - Origin.X;
  const int Y = Point.Y - Origin.Y;

  if (Msg == app::WM_MOUSEMOVE) {
    Target->MouseMove(Shift, X, Y);
    return;
  }
  const bool Left = Msg == app::WM_LBUTTONDOWN || Msg == app::WM_LBUTTONUP || Msg == app::WM_LBUTTONDBLCLK;
  const bool Right = Msg == app::WM_RBUTTONDOWN || Msg == app::WM_RBUTTONUP || Msg == app::WM_RBUTTONDBLCLK;
  const TMouseButton Button = Left ? TMouseButton::mbLeft : Right ? TMouseButton::mbRight : TMouseButton::mbMiddle;
  const bool Down = Msg == app::WM_LBUTTONDOWN || Msg == app::WM_RBUTTONDOWN || Msg == app::WM_MBUTTONDOWN;
  const bool Double = Msg == app::WM_LBUTTONDBLCLK || Msg == app::WM_RBUTTONDBLCLK || Msg == app::WM_MBUTTONDBLCLK;

  if (Down || Double) {
    FCapture = Target;
    if (Left && !Double && Target->DragMode() == TDragMode::dmAutomatic) {
      BeginDragOf(*Target, true, -1);
      return;
    }
    if (Double) {
      Shift |= ssDouble;
      if (Left) {
        Target->DblClick();
      }
    }
    Target->MouseDown(Button, Shift, X, Y);
    return;
  }

  // A release.
  if ((Message.WParam & AnyButton) == 0) {
    FCapture = nullptr;
  }
  Target->MouseUp(Button, Shift, X, Y);
}

void TForm::KeyDown(std::uint16_t& Key, TShiftState Shift) {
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
  FDrag.Threshold = Threshold < 0 ? 5 : Threshold;
  if (!Immediate) {
    return;
  }
  FDrag.Started = true;
  rtl::TObject* Object = Source.DoStartDrag();
  // The handler may have ended the drag, or taken the source away.
  if (FDrag.Source != &Source) {
    return;
  }
  FDrag.Object = Object != nullptr ? Object : &Source;
  DragTo(FMousePos);
}

void TForm::EndDragOf(bool Drop) { DragDone(Drop && FDrag.Started); }

void TForm::ShowCursor(TCursor Cursor) {
  if (Cursor == FCursor) {
    return;
  }
  FCursor = Cursor;
  if (FWindow) {
    FWindow->SetCursor(Cursor);
  }
}

void TForm::DragTo(gfx::TPoint SurfacePoint) {
  TControl* Target = ControlAtPos(SurfacePoint);
  const gfx::TPoint Origin = SurfaceOrigin(*Target);
  const gfx::TPoint Local{SurfacePoint.X - Origin.X, SurfacePoint.Y - Origin.Y};
  rtl::TObject* Object = FDrag.Object;
  if (Target != FDrag.Target) {
    if (TControl* Old = FDrag.Target) {
      FDrag.Target = nullptr;
      FDrag.Accepted = false;
      Old->DragOver(Object, FDrag.TargetPos.X, FDrag.TargetPos.Y, TDragState::dsDragLeave);
    }
    if (FDrag.Source == nullptr) {
      return;
    }
    FDrag.Target = Target;
    FDrag.TargetPos = Local;
    const bool Accepted = Target->DragOver(Object, Local.X, Local.Y, TDragState::dsDragEnter);
    if (FDrag.Target == Target) {
      FDrag.Accepted = Accepted;
    }
    DragCursorNow();
    return;
  }
  FDrag.TargetPos = Local;
  const bool Accepted = Target->DragOver(Object, Local.X, Local.Y, TDragState::dsDragMove);
  if (FDrag.Target == Target) {
    FDrag.Accepted = Accepted;
  }
  DragCursorNow();
}

void TForm::DragCursorNow() {
  if (FDrag.Source != nullptr) {
    ShowCursor(FDrag.Accepted ? FDrag.Source->DragCursor() : crNoDrop);
  }
}

void TForm::DragDone(bool Drop) {
  // The state is taken first: a handler that starts another drag or ends
  // this one again finds none running.
  const TDrag Drag = FDrag;
  FDrag = TDrag{};
  ShowCursor(crDefault);
  if (Drag.Source == nullptr || !Drag.Started) {
    return;
  }
  const bool Accepted = Drop && Drag.Target != nullptr && Drag.Accepted;
  if (Drag.Target != nullptr) {
    Drag.Target->DragOver(Drag.Object, Drag.TargetPos.X, Drag.TargetPos.Y, TDragState::dsDragLeave);
  }
  if (Accepted) {
    Drag.Target->DragDrop(Drag.Object, Drag.TargetPos.X, Drag.TargetPos.Y);
    Drag.Source->DoEndDrag(Drag.Target, Drag.TargetPos.X, Drag.TargetPos.Y);
    return;
  }
  Drag.Source->DoEndDrag(nullptr, 0, 0);
}

void TForm::ControlLeaving(TControl* Control) {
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
  InvalidateControl(*Control);
}

} // namespace controls
