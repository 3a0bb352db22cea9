/*
 * Puts a controls::TForm inside a GTK drawing area. The constructor builds the widget and its
 * draw, resize, click, motion and key hookups, then gives the form a TWindow through ShowIn. The
 * form draws through TWindow::Present, which copies the damaged rectangles of its picture into a
 * cairo image surface that Draw paints. GTK input goes the other way, as platform messages posted
 * to the form's handle, and the form handles them when the message loop dispatches them. The
 * destructor detaches the form first and disconnects every handler that points here, because the
 * widget can outlive this object.
 */
#include "sonolog/toolkits/gtk/FormArea.h"

#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/app/Messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sonolog::gtk {
namespace {

// Only the modifier and the three button flags carry over. Any other GDK state bit is dropped.
app::WPARAM Keys(GdkModifierType State) {
  app::WPARAM keys = 0;
  if (State & GDK_SHIFT_MASK) keys |= app::MK_SHIFT;
  if (State & GDK_CONTROL_MASK) keys |= app::MK_CONTROL;
  if (State & GDK_ALT_MASK) keys |= app::MK_ALT;
  if (State & GDK_BUTTON1_MASK) keys |= app::MK_LBUTTON;
  if (State & GDK_BUTTON2_MASK) keys |= app::MK_MBUTTON;
  if (State & GDK_BUTTON3_MASK) keys |= app::MK_RBUTTON;
  return keys;
}

// The first of the three messages of GDK's Button (down; up and double
// click follow), and its bit; 0 for a button the platform has none for.
app::UINT ButtonMessage(guint Button) {
  // For any other button, such as a fourth, this returns 0, and Pressed and Released then ignore
  // the event.
  switch (Button) {
  case GDK_BUTTON_PRIMARY: return app::WM_LBUTTONDOWN;
  case GDK_BUTTON_SECONDARY: return app::WM_RBUTTONDOWN;
  case GDK_BUTTON_MIDDLE: return app::WM_MBUTTONDOWN;
  default: return 0;
  }
}

// The flag that Pressed adds to the state and Released clears from it.
app::WPARAM ButtonBit(guint Button) {
  switch (Button) {
  case GDK_BUTTON_PRIMARY: return app::MK_LBUTTON;
  case GDK_BUTTON_SECONDARY: return app::MK_RBUTTON;
  case GDK_BUTTON_MIDDLE: return app::MK_MBUTTON;
  default: return 0;
  }
}

// The platform's virtual key for a GDK key, or 0 for one it has none for.
app::WORD VirtualKey(guint Key) {
  // Upper-casing gives 'a' and 'A' one code. For A–Z and 0–9 the keyval is returned as it stands.
  const guint upper = gdk_keyval_to_upper(Key);
  if ((upper >= GDK_KEY_A && upper <= GDK_KEY_Z) || (upper >= GDK_KEY_0 && upper <= GDK_KEY_9))
    return static_cast<app::WORD>(upper);
  // Function keys are taken as an offset from VK_F1, so F5 gives VK_F1 + 4.
  if (Key >= GDK_KEY_F1 && Key <= GDK_KEY_F12) return static_cast<app::WORD>(app::VK_F1 + (Key - GDK_KEY_F1));
  switch (Key) {
  case GDK_KEY_BackSpace: return app::VK_BACK;
  case GDK_KEY_Tab:
  // Shift+Tab arrives as ISO_Left_Tab, and both give VK_TAB; the shift travels in the modifiers.
  case GDK_KEY_ISO_Left_Tab: return app::VK_TAB;
  case GDK_KEY_Return:
  case GDK_KEY_KP_Enter: return app::VK_RETURN;
  case GDK_KEY_Escape: return app::VK_ESCAPE;
  case GDK_KEY_space: return app::VK_SPACE;
  case GDK_KEY_Page_Up: return app::VK_PRIOR;
  case GDK_KEY_Page_Down: return app::VK_NEXT;
  case GDK_KEY_End: return app::VK_END;
  case GDK_KEY_Home: return app::VK_HOME;
  case GDK_KEY_Left: return app::VK_LEFT;
  case GDK_KEY_Up: return app::VK_UP;
  case GDK_KEY_Right: return app::VK_RIGHT;
  case GDK_KEY_Down: return app::VK_DOWN;
  case GDK_KEY_Insert: return app::VK_INSERT;
  case GDK_KEY_Delete: return app::VK_DELETE;
  default: return 0;
  }
}

// Gives the cursor names gtk_widget_set_cursor_from_name takes. nullptr for any other cursor
// leaves the widget on its default cursor.
const char* CursorName(controls::TCursor Cursor) {
  switch (Cursor) {
  case controls::crNone: return "none";
  case controls::crCross: return "crosshair";
  case controls::crIBeam: return "text";
  case controls::crSizeNESW: return "nesw-resize";
  case controls::crSizeNS: return "ns-resize";
  case controls::crSizeNWSE: return "nwse-resize";
  case controls::crSizeWE: return "ew-resize";
  case controls::crSize: return "move";
  case controls::crHourGlass:
  case controls::crSQLWait: return "wait";
  case controls::crDrag:
  case controls::crMultiDrag: return "grabbing";
  case controls::crNoDrop:
  case controls::crNo: return "not-allowed";
  case controls::crHSplit: return "col-resize";
  case controls::crVSplit: return "row-resize";
  default: return nullptr;
  }
}

} // namespace

// The form's window: the drawing area, as the form sees it.
class TFormArea::TWindow final : public controls::TFormWindow {
public:
  explicit TWindow(TFormArea& Area) : FArea(Area) {}
  // A drawing area has no caption, and showing or hiding it is left to whatever holds it, so these
  // do nothing.
  void SetCaption(const std::string&) override {}
  // Changes the size the widget asks for. The allocation that follows reaches the form as WM_SIZE
  // through Resized.
  void SetClientSize(int Width, int Height) override {
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(FArea.FWidget), Width);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(FArea.FWidget), Height);
  }
  void Show() override {}
  void Hide() override {}
  // Only the damaged rectangles are copied, but the whole widget is queued for redrawing.
  void Present(const gfx::TBitmap& Picture, const std::vector<gfx::TRect>& Damage) override {
    for (const gfx::TRect& rect : Damage) FArea.Copy(Picture, rect);
    gtk_widget_queue_draw(FArea.FWidget);
  }
  void SetCursor(controls::TCursor Cursor) override {
    gtk_widget_set_cursor_from_name(FArea.FWidget, CursorName(Cursor));
  }

private:
  TFormArea& FArea;
};

TFormArea::TFormArea(controls::TForm& Form) : FForm(Form), FWidget(gtk_drawing_area_new()) {
  // Takes ownership of the floating reference, so the widget stays alive until the destructor's
  // unref, whatever its container does.
  g_object_ref_sink(FWidget);
  gtk_widget_set_focusable(FWidget, TRUE);
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(FWidget), FForm.Width());
  gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(FWidget), FForm.Height());
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(FWidget), &TFormArea::Draw, this, nullptr);
  g_signal_connect(FWidget, "resize", G_CALLBACK(&TFormArea::Resized), this);

  GtkGesture* click = gtk_gesture_click_new();
  // Every button, not only the first.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  g_signal_connect(click, "pressed", G_CALLBACK(&TFormArea::Pressed), this);
  g_signal_connect(click, "released", G_CALLBACK(&TFormArea::Released), this);
  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "motion", G_CALLBACK(&TFormArea::Moved), this);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(&TFormArea::KeyPressed), this);
  // The widget owns the controllers once added. They are kept here only so the destructor can
  // disconnect them.
  for (GtkEventController* controller : {GTK_EVENT_CONTROLLER(click), motion, keys}) {
    gtk_widget_add_controller(FWidget, controller);
    FControllers.push_back(controller);
  }
  FForm.ShowIn(std::make_unique<TWindow>(*this));
}

TFormArea::~TFormArea() {
  // The form stops presenting into this area before its surface and handlers go away.
  FForm.ShowIn(nullptr);
  // The widget may outlive this object in its container: it no longer calls here.
  for (GtkEventController* controller : FControllers) g_signal_handlers_disconnect_by_data(controller, this);
  g_signal_handlers_disconnect_by_data(FWidget, this);
  // The draw function was registered with this as its data, so it must not be called after this
  // object is destroyed.
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(FWidget), nullptr, nullptr, nullptr);
  g_object_unref(FWidget);
  if (FSurface != nullptr) cairo_surface_destroy(FSurface);
}

void TFormArea::Copy(const gfx::TBitmap& Picture, const gfx::TRect& Rect) {
  // A new picture size replaces the surface, and its pixels start undefined. Only the rectangles
  // copied after that hold the picture.
  if (FSurface == nullptr || cairo_image_surface_get_width(FSurface) != Picture.Width() ||
      cairo_image_surface_get_height(FSurface) != Picture.Height()) {
    if (FSurface != nullptr) cairo_surface_destroy(FSurface);
    FSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Picture.Width(), Picture.Height());
  }
  // Cairo requires a flush before its pixels are written directly and mark_dirty after, so they
  // are not overwritten by, or hidden from, cairo's own drawing.
  cairo_surface_flush(FSurface);
  unsigned char* data = cairo_image_surface_get_data(FSurface);
  const int stride = cairo_image_surface_get_stride(FSurface);
  // The rectangle is clamped to the picture: Left -5 and Right 700 on a 640-wide picture copy x
  // from 0 to 639.
  const int right = std::min(Rect.Right, Picture.Width());
  const int bottom = std::min(Rect.Bottom, Picture.Height());
  for (int y = std::max(Rect.Top, 0); y < bottom; ++y) {
    const gfx::TColor* from = Picture.ScanLine(y);
    auto* to = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = std::max(Rect.Left, 0); x < right; ++x) {
      const gfx::TColor pixel = from[x];
      // Moves the TColor's low byte into bits 16–23 and its bits 16–23 into the low byte, so
      // 0x0000FF becomes 0xFF0000. The top byte is dropped.
      to[x] = ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
    }
  }
  cairo_surface_mark_dirty(FSurface);
}

void TFormArea::Draw(GtkDrawingArea*, cairo_t* Cairo, int, int, gpointer Self) {
  auto* self = static_cast<TFormArea*>(Self);
  // Before the first Present there is no surface, and the area is left unpainted.
  if (self->FSurface == nullptr) return;
  cairo_set_source_surface(Cairo, self->FSurface, 0, 0);
  cairo_paint(Cairo);
}

void TFormArea::Resized(GtkDrawingArea*, int Width, int Height, gpointer Self) {
  auto* self = static_cast<TFormArea*>(Self);
  // As a window resized by the user: the form follows when the message is dispatched.
  app::PostMessageA(self->FForm.Handle(), app::WM_SIZE, 0, app::MakeLParam(Width, Height));
}

void TFormArea::PostMouse(unsigned Message, GtkEventController* Controller, double X, double Y) {
  const GdkModifierType state = gtk_event_controller_get_current_event_state(Controller);
  // Coordinates are truncated to whole pixels, and the buttons and modifiers come from the event's
  // current state.
  app::PostMessageA(FForm.Handle(), Message, Keys(state), app::MakeLParam(static_cast<int>(X), static_cast<int>(Y)));
}

void TFormArea::Pressed(GtkGestureClick* Gesture, int Presses, double X, double Y, gpointer Self) {
  auto* self = static_cast<TFormArea*>(Self);
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(Gesture));
  const app::UINT first = ButtonMessage(button);
  if (first == 0) return;
  // Focus goes to the area so that the key controller receives the keys that follow.
  gtk_widget_grab_focus(self->FWidget);
  // GDK's state is from before the press: the button itself is added.
  const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(Gesture));
  // GTK counts successive clicks, so the second gives an even count and first + 2, the double
  // click; the third gives a plain down again.
  app::PostMessageA(self->FForm.Handle(), Presses % 2 == 0 ? first + 2 : first, Keys(state) | ButtonBit(button),
                    app::MakeLParam(static_cast<int>(X), static_cast<int>(Y)));
}

void TFormArea::Released(GtkGestureClick* Gesture, int, double X, double Y, gpointer Self) {
  auto* self = static_cast<TFormArea*>(Self);
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(Gesture));
  const app::UINT first = ButtonMessage(button);
  if (first == 0) return;
  const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(Gesture));
  // GDK's state still includes the button being released, so its bit is cleared.
  app::PostMessageA(self->FForm.Handle(), first + 1, Keys(state) & ~ButtonBit(button),
                    app::MakeLParam(static_cast<int>(X), static_cast<int>(Y)));
}

void TFormArea::Moved(GtkEventControllerMotion* Motion, double X, double Y, gpointer Self) {
  static_cast<TFormArea*>(Self)->PostMouse(app::WM_MOUSEMOVE, GTK_EVENT_CONTROLLER(Motion), X, Y);
}

gboolean TFormArea::KeyPressed(GtkEventControllerKey*, guint KeyValue, guint, GdkModifierType State, gpointer Self) {
  const app::WORD key = VirtualKey(KeyValue);
  // Returning FALSE for an unmapped key lets GTK pass it on to other handlers.
  if (key == 0) return FALSE;
  app::PostMessageA(static_cast<TFormArea*>(Self)->FForm.Handle(), app::WM_KEYDOWN, key,
                    static_cast<app::LPARAM>(Keys(State) & (app::MK_SHIFT | app::MK_CONTROL | app::MK_ALT)));
  return TRUE;
}

} // namespace sonolog::gtk
