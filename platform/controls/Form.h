#pragma once
// TForm: a top-level container that owns the surface its controls draw on,
// and shows it in a window of the installed window host (WindowHost.h).
//
// The surface is a bitmap of the form's Width x Height (a new form is 320 x
// 240); it is filled with the form's Color when the form is made and whenever
// it is resized. Repaint makes the whole picture again, as the platform does
// when a window needs drawing: the surface is filled with Color and every
// visible control paints. Controls that draw by themselves between two
// repaints leave their pixels on the surface. A new form's Color is
// clBtnFace, as on the platform, which draws as 0x00F0F0F0 here. Left and Top place the form on
// the screen and do not move its picture.
//
// Window. Show makes the form's window (the first time) and shows it; without
// a host it raises EInvalidOperation, and a host that cannot reach its window
// system raises its own exception: nothing is shown then. Hide hides it;
// Close asks OnClose (Action arrives caHide) and hides the form unless the
// handler answers caNone. Resizing the form resizes its window, and a window
// resized by the user resizes the form, whose picture is then made again.
//
// Paint. Damage (TControl::Invalidate, and pixels that controls draw by
// themselves) is collected in rectangles; while the form is shown, the first
// damage posts one WM_PAINT to Handle(), and its dispatch repaints the
// invalidated rectangles (erasing them and painting the controls that meet
// them, clipped to them) and presents every damaged rectangle at once. So a
// loop turn repaints each damaged part once, however often it was marked.
//
// Input. The window's mouse and key messages arrive at Handle() and go to the
// control under the pointer (the last arrived where controls overlap, the
// form where none is), or to the one that holds the mouse while a button is
// down: the pressed control keeps it until every button is up, and sees
// coordinates outside itself meanwhile. The platform's order: a press gives
// MouseDown; a release gives MouseUp, which clicks the control first when the
// left button went down and up on it (TControl); a second press in quick
// succession gives DblClick, then MouseDown with ssDouble.
//
// Drag. A left press on a control whose DragMode is dmAutomatic starts a drag
// instead of MouseDown (BeginDrag starts one by hand): OnStartDrag on the
// source; OnDragOver with dsDragEnter, dsDragMove and dsDragLeave on the
// controls the pointer meets, the source itself included; at the release,
// over a target that accepted the last OnDragOver: dsDragLeave, OnDragDrop on
// the target and OnEndDrag(target, X, Y) on the source, X and Y in the
// target's pixels; elsewhere, on Escape or on a right press: dsDragLeave to
// the last target and OnEndDrag(nullptr, 0, 0). Meanwhile the pointer shows
// the source's DragCursor over a target that accepts and crNoDrop elsewhere,
// and the default cursor once the drag ends.
//
// Focus and keys. ActiveControl is the control on the form with the keyboard
// focus, or none. A key goes to the form's KeyDown, which gives it to the
// form's own OnKeyDown first when KeyPreview is set (a Key set to 0 stops
// there), then to ActiveControl, or to the form's OnKeyDown when no control
// is active. Escape during a drag cancels the drag and goes nowhere else. A
// key left unused works as in the platform's dialogs: Tab and Shift+Tab move
// the focus to the next or previous control that can take it and has TabStop
// (in the order the controls arrived, depth first, wrapping round), Enter
// clicks the visible, enabled Default button, Escape the visible, enabled
// Cancel button. A
// control that leaves the form, or is destroyed, gives up the focus.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sonolog/platform/app/Messages.h"
#include "sonolog/platform/controls/WinControl.h"
#include "sonolog/platform/controls/WindowHost.h"
#include "sonolog/platform/gfx/Bitmap.h"
#include "sonolog/platform/gfx/Color.h"

namespace sonolog::controls {

class TForm : public TWinControl {
public:
  explicit TForm(rtl::TComponent* AOwner);
  ~TForm() override;

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  TSurfaceArea ClientArea() const override;

  gfx::TColor Color() const { return FColor; }
  void SetColor(gfx::TColor Value);

  const gfx::TBitmap& Picture() const { return FSurface; }
  void Repaint();
  // Writes the picture as it stands, as gfx::SaveBitmapToFile does.
  void SaveToFile(const std::string& FileName) const;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  void Show();
  // Shows the form in Window, made by the caller instead of the installed
  // host: a widget of another toolkit that keeps WindowHost.h's contract for
  // a window (it presents the picture and posts the input to Handle()). The
  // form owns Window from then on and removes the window it had before;
  // nullptr removes it and hides the form.
  void ShowIn(std::unique_ptr<TFormWindow> Window);
  void Hide();
  void Close();
  // Whether the form's window is shown.
  bool Showing() const { return FShowing; }
  const TCloseEvent& OnClose() const { return FOnClose; }
  void SetOnClose(TCloseEvent Value) { FOnClose = std::move(Value); }
  // Fires after the form's size changed, by SetBounds or by the window (a
  // person dragging its edge), so that a handler can lay its controls out.
  const rtl::TNotifyEvent& OnResize() const { return FOnResize; }
  void SetOnResize(rtl::TNotifyEvent Value) { FOnResize = std::move(Value); }

  // The control that receives keys. Raises EInvalidOperation for a control
  // that is not on this form, for the form itself, or for a control that
  // cannot take the focus; nullptr takes the focus from every control.
  TControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TControl* Value);
  // Moves the focus to the next (or previous) control that Tab stops at,
  // starting after (or before) Current; nothing when there is none.
  void SelectNext(TControl* Current, bool GoForward);
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }

  // The window that receives this form's messages (input from its window,
  // WM_PAINT); the form lives as long as it.
  app::HWND Handle() const { return FHandle; }
  // The host's window, or nullptr before the first Show; for hosts' tests.
  TFormWindow* Window() const { return FWindow.get(); }
  // Whether damage waits for its WM_PAINT.
  bool PaintPending() const { return FPaintPosted; }
  // Whether a control was invalidated since the last paint (a paint pass or
  // Repaint).
  bool NeedsRepaint() const { return !FInvalid.empty(); }

  // Called by the controls on the form. A control leaving the form takes
  // the focus, the mouse capture and its drag with it.
  void InvalidateControl(const TControl& Control);
  void SurfaceDrawn(const gfx::TRect& Rect);
  void ControlLeaving(TControl* Control);
  void BeginDragOf(TControl& Source, bool Immediate, int Threshold);
  void EndDragOf(bool Drop);
  TControl* DragSource() const { return FDrag.Source; }

private:
  struct TDrag {
    TControl* Source = nullptr;
    rtl::TObject* Object = nullptr;
    TControl* Target = nullptr;
    gfx::TPoint TargetPos;
    bool Started = false;
    bool Accepted = false;
    gfx::TPoint Start;
    int Threshold = 5;
  };

  void Erase(const gfx::TRect& Rect);
  void WndProc(app::TMessage& Message);
  void Damage(std::vector<gfx::TRect>& List, gfx::TRect Rect);
  void PaintDamage();
  void MouseMessage(app::TMessage& Message);
  void DragTo(gfx::TPoint SurfacePoint);
  void DragDone(bool Drop);
  void ShowCursor(TCursor Cursor);
  // The cursor of the drag as its target stands.
  void DragCursorNow();
  // Whether Tab may stop at Control.
  static bool IsTabStop(const TControl& Control);
  // Tab, Enter and Escape that no one used.
  void DialogKey(std::uint16_t& Key, TShiftState Shift);

  // Mutable because ClientArea, a query, hands out the surface to draw on.
  mutable gfx::TBitmap FSurface;
  gfx::TColor FColor = gfx::clBtnFace;
  std::string FCaption;
  app::HWND FHandle{};
  std::unique_ptr<TFormWindow> FWindow;
  bool FShowing = false;
  bool FSizingFromWindow = false;
  TCloseEvent FOnClose;
  rtl::TNotifyEvent FOnResize;
  TControl* FActiveControl = nullptr;
  bool FKeyPreview = false;

  std::vector<gfx::TRect> FInvalid;
  std::vector<gfx::TRect> FDrawn;
  bool FPaintPosted = false;
  // While a paint pass runs, controls draw only inside the damaged rectangle.
  std::optional<gfx::TRect> FPaintClip;

  TControl* FCapture = nullptr;
  gfx::TPoint FMousePos;
  TDrag FDrag;
  TCursor FCursor = crDefault;
};

// The form under Control, or Control itself when it is a form; nullptr when
// its parents reach no form.
TForm* GetParentForm(const TControl* Control);

// Where Control's client (0, 0) lies on its form's surface.
gfx::TPoint SurfaceOrigin(const TControl& Control);

} // namespace sonolog::controls
