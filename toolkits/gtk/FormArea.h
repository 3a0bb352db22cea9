#pragma once
// A form of the components inside a GTK 4 widget, in place of a window of a
// window host: a GtkDrawingArea that shows the form's picture through a
// cairo image surface, resizes the form when GTK gives it another size, and
// hands its mouse and key events to the form as a host's window would
// (controls/WindowHost.h). The components' message loop must run in GLib's
// (sonolog::glib::AttachMessageLoop): the form paints when its WM_PAINT is
// dispatched.
//
//   controls::TForm form(nullptr);
//   sonolog::gtk::TFormArea area(form);            // form outlives area
//   gtk_box_append(GTK_BOX(box), area.Widget());
//
// The widget lives as long as this object or its container holds it; once
// this object is gone it shows nothing and hands nothing on.

#include "sonolog/platform/controls/Form.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <vector>

namespace sonolog::gtk {

class TFormArea {
public:
  explicit TFormArea(controls::TForm& Form);
  ~TFormArea();
  TFormArea(const TFormArea&) = delete;
  TFormArea& operator=(const TFormArea&) = delete;

  GtkWidget* Widget() const { return FWidget; }
  controls::TForm& Form() const { return FForm; }

private:
  class TWindow;
  static void Draw(GtkDrawingArea* Area, cairo_t* Cairo, int Width, int Height, gpointer Self);
  static void Resized(GtkDrawingArea* Area, int Width, int Height, gpointer Self);
  static void Pressed(GtkGestureClick* Gesture, int Presses, double X, double Y, gpointer Self);
  static void Released(GtkGestureClick* Gesture, int Presses, double X, double Y, gpointer Self);
  static void Moved(GtkEventControllerMotion* Motion, double X, double Y, gpointer Self);
  static gboolean KeyPressed(GtkEventControllerKey* Keys, guint KeyValue, guint KeyCode, GdkModifierType State,
                             gpointer Self);
  // Copies Rect of Picture into the surface, each 0x00BBGGRR pixel as
  // cairo's 0x00RRGGBB.
  void Copy(const gfx::TBitmap& Picture, const gfx::TRect& Rect);
  void PostMouse(unsigned Message, GtkEventController* Controller, double X, double Y);

  controls::TForm& FForm;
  GtkWidget* FWidget;
  std::vector<GtkEventController*> FControllers;
  cairo_surface_t* FSurface = nullptr;
};

} // namespace sonolog::gtk
