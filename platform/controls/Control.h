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
// Drag, mouse and keys. DragCursor, DragMode and the events only store what
// they are given. The form under a control (TForm) turns its window's input
// into calls of DragDrop, DragOver, DoStartDrag, DoEndDrag, MouseDown,
// MouseMove, MouseUp, DblClick and KeyDown, with coordinates in the control's
// own pixels; each calls its event with the control as sender, and only when
// a handler is assigned. The mouse and key entry points are virtual, so that
// a control may act on input before (or instead of) its events; an override
// calls the inherited one to keep the events and the clicks. Descendants
// publish these members again by taking them from RepublishableProperties().
//
// Clicks. As on the platform, a click is made by the control, not by the
// form or the host: a left-button MouseDown followed by a left-button MouseUp
// inside the control calls Click, before the OnMouseUp event; a release
// outside makes none. So a host reports only presses, moves and releases, and
// never calls Click itself. On a double click the form calls DblClick and
// then MouseDown with ssDouble in Shift; its release clicks again, as a push
// button does. Click and DblClick call OnClick and OnDblClick; code may call
// Click to click a control.
//
// Keys and focus. The form hands each key press to the control with the
// keyboard focus (its ActiveControl); a control that uses a key sets Key to
// 0. A control that can take the focus says so by CanFocus (none can by
// default); SetFocus on one that cannot raises EInvalidOperation.
//
// Font. Every control has a font (default: the platform's Tahoma 8); a change
// to it calls FontChanged, so that a control that shows text can react.
//
// Damage. Invalidate marks the control's pixels as needing a repaint. The
// form repaints every damaged part once per turn of the message loop, however
// often it was marked, and presents only those parts. Moving, resizing,
// showing or hiding a control invalidates the pixels it leaves and those it
// takes. Without a form above, Invalidate does nothing.

#include <cstdint>
#include <string>

#include "sonolog/platform/controls/ControlTypes.h"
#include "sonolog/platform/gfx/Font.h"
#include "sonolog/platform/gfx/Types.h"
#include "sonolog/platform/rtl/Component.h"
#include "sonolog/platform/rtl/TypInfo.h"

namespace sonolog::controls {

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
  void SetVisible(bool Value);
  // A disabled control takes no mouse input (the form gets what it would
  // have: TWinControl::ControlAtPos passes it by), cannot take the focus and
  // gives it up when it has it, and may paint itself greyed.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);

  void Invalidate();

  // Starts dragging this control, as a press with dmAutomatic does: at once,
  // or once the pointer has moved Threshold pixels (-1: 5) with the button
  // held. Only while a mouse button is held on this control's form; otherwise
  // it does nothing. EndDrag ends a drag of this control, dropping it on the
  // target under the pointer when Drop is true and that target accepts.
  void BeginDrag(bool Immediate, int Threshold = -1);
  void EndDrag(bool Drop);
  bool Dragging() const;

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
  const TStartDragEvent& OnStartDrag() const { return FOnStartDrag; }
  void SetOnStartDrag(TStartDragEvent Value) { FOnStartDrag = std::move(Value); }
  // Not among the republishable members: a control publishes them itself
  // when it has click or key events to offer.
  const rtl::TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(rtl::TNotifyEvent Value) { FOnClick = std::move(Value); }
  const rtl::TNotifyEvent& OnDblClick() const { return FOnDblClick; }
  void SetOnDblClick(rtl::TNotifyEvent Value) { FOnDblClick = std::move(Value); }
  const TKeyEvent& OnKeyDown() const { return FOnKeyDown; }
  void SetOnKeyDown(TKeyEvent Value) { FOnKeyDown = std::move(Value); }

  gfx::TFont& Font() { return FFont; }
  const gfx::TFont& Font() const { return FFont; }

  // Called by the form.
  void DragDrop(rtl::TObject* Source, int X, int Y);
  // Whether the control accepts Source here: a control without OnDragOver
  // refuses every drop.
  bool DragOver(rtl::TObject* Source, int X, int Y, TDragState State);
  // Returns the drag object a handler chose, or nullptr.
  rtl::TObject* DoStartDrag();
  void DoEndDrag(rtl::TObject* Target, int X, int Y);
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void Click();
  virtual void DblClick();
  // Key is a virtual-key code (VK_RETURN); the default uses no key but calls
  // OnKeyDown.
  virtual void KeyDown(std::uint16_t& Key, TShiftState Shift);

  virtual bool CanFocus() const { return false; }
  // Whether the control has the keyboard focus of its form.
  bool Focused() const;
  void SetFocus();
  // Whether Tab stops at the control; only a control that can take the focus
  // is stopped at.
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }

  // Left, Top, Width, Height, in this order, without defaults.
  static const rtl::TPropList& PublishedProperties();
  // DragCursor (default -12), DragMode (default 0), Visible (default true),
  // OnDragDrop, OnDragOver, OnEndDrag, OnMouseDown, OnMouseMove, OnMouseUp.
  static const rtl::TPropList& RepublishableProperties();

  // Font.Color, Font.Size, Font.Height, Font.Name and Font.Style as form
  // files write them, for descendants that publish their font. Font.Size comes before
  // Font.Height, so that a file holding both reads back the exact height.
  static const rtl::TPropList& FontProperties();

protected:
  virtual void FontChanged() { Invalidate(); }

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
  bool FEnabled = true;
  TCursor FDragCursor = crDrag;
  TDragMode FDragMode = TDragMode::dmManual;
  TDragDropEvent FOnDragDrop;
  TDragOverEvent FOnDragOver;
  TEndDragEvent FOnEndDrag;
  TMouseEvent FOnMouseDown;
  TMouseMoveEvent FOnMouseMove;
  TMouseEvent FOnMouseUp;
  TStartDragEvent FOnStartDrag;
  rtl::TNotifyEvent FOnClick;
  rtl::TNotifyEvent FOnDblClick;
  TKeyEvent FOnKeyDown;
  gfx::TFont FFont;
  bool FTabStop = false;
  // A left press began on this control; its release inside clicks it.
  bool FClicking = false;
};

} // namespace sonolog::controls
