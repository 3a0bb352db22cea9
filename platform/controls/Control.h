#pragma once
// TControl: a component with a place on its parent, a visibility, and the drag
// and mouse members that the host drives.
//
// Place. Left, Top, Width and Height are pixels in the parent's client area.
// A negative Width or Height raises ERangeError and changes nothing. Changing
// them draws nothing: pictures are made when the host asks (TForm::Repaint)
// or when a control draws by itself.
//
// Parent. A control lies on at most one parent, a TWinControl, which lists its
// controls in the order they arrived. Parenthood is not ownership: the owner
// (TComponent) destroys a control; a control being destroyed leaves its
// parent, and a parent being destroyed leaves its controls without one.
// Making a control its own parent or its own ancestor raises
// EInvalidOperation and changes nothing.
//
// Drag and mouse. DragCursor, DragMode and the six events only store what they
// are given. The host reports drags and mouse actions by calling DragDrop,
// DragOver, DoEndDrag, MouseDown, MouseMove and MouseUp, with coordinates in
// the control's own pixels; each calls its event with the control as sender,
// and only when a handler is assigned. Descendants publish these members again
// by taking them from RepublishableProperties().

#include <string>

#include "platform/controls/ControlTypes.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/TypInfo.h"

namespace controls {

class TWinControl;

class TControl : public rtl::TComponent {
public:
  explicit TControl(rtl::TComponent* AOwner);
  ~TControl() override;

  int Left() const { return FLeft; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  int Top() const { return FTop; }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  int Width() const { return FWidth; }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  int Height() const { return FHeight; }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Every change of place and size comes through here, so descendants that
  // depend on their size override it.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  gfx::TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* AParent);

  // A control nests in form files inside its parent; an enclosing object that
  // is no TWinControl cannot hold it and leaves it without a parent.
  rtl::TComponent* GetParentComponent() const override;
  void SetParentComponent(rtl::TComponent* Value) override;

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }

  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }

  const TDragDropEvent& OnDragDrop() const { return FOnDragDrop; }
  void SetOnDragDrop(TDragDropEvent Value) { FOnDragDrop = std::move(Value); }
  const TDragOverEvent& OnDragOver() const { return FOnDragOver; }
  void SetOnDragOver(TDragOverEvent Value) { FOnDragOver = std::move(Value); }
  const TEndDragEvent& OnEndDrag() const { return FOnEndDrag; }
  void SetOnEndDrag(TEndDragEvent Value) { FOnEndDrag = std::move(Value); }
  const TMouseEvent& OnMouseDown() const { return FOnMouseDown; }
  void SetOnMouseDown(TMouseEvent Value) { FOnMouseDown = std::move(Value); }
  const TMouseMoveEvent& OnMouseMove() const { return FOnMouseMove; }
  void SetOnMouseMove(TMouseMoveEvent Value) { FOnMouseMove = std::move(Value); }
  const TMouseEvent& OnMouseUp() const { return FOnMouseUp; }
  void SetOnMouseUp(TMouseEvent Value) { FOnMouseUp = std::move(Value); }

  // Called by the host.
  void DragDrop(rtl::TObject* Source, int X, int Y);
  // Whether the control accepts Source here: a control without OnDragOver
  // refuses every drop.
  bool DragOver(rtl::TObject* Source, int X, int Y, TDragState State);
  void DoEndDrag(rtl::TObject* Target, int X, int Y);
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void MouseMove(TShiftState Shift, int X, int Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

  // Left, Top, Width, Height, in this order, without defaults.
  static const rtl::TPropList& PublishedProperties();
  // DragCursor (default -12), DragMode (default 0), Visible (default true),
  // OnDragDrop, OnDragOver, OnEndDrag, OnMouseDown, OnMouseMove, OnMouseUp.
  static const rtl::TPropList& RepublishableProperties();

private:
  friend class TWinControl;

  // Leaves the parent's list of controls; the one part of SetParent that a
  // destructor needs, and one that cannot throw.
  void RemoveFromParent() noexcept;

  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  TWinControl* FParent = nullptr;
  bool FVisible = true;
  TCursor FDragCursor = crDrag;
  TDragMode FDragMode = TDragMode::dmManual;
  TDragDropEvent FOnDragDrop;
  TDragOverEvent FOnDragOver;
  TEndDragEvent FOnEndDrag;
  TMouseEvent FOnMouseDown;
  TMouseMoveEvent FOnMouseMove;
  TMouseEvent FOnMouseUp;
};

} // namespace controls
