// The meter in a GTK 4 widget, in a window of a real X server: the widget
// shows the meter's own pixels, the meter follows the widget's size, and a
// real click (XTest) on the widget reaches the meter's events.
//
// Where no X server can be reached this skips and says why, unless
// SONOLOG_REQUIRE_X_SERVER=1 is set (as scripts/test sets it, having started
// one), in which case it fails. It runs against the server in real time,
// waiting for what it expects with a bound.

#include "sonolog/toolkits/glib/MessageLoopSource.h"
#include "sonolog/toolkits/gtk/MeterArea.h"

#include "sonolog/platform/gfx/Bitmap.h"
#include "sonolog/testkit/Servers.h"

#include <gtest/gtest.h>

// After GoogleTest's headers: Xlib defines macros (None) that they use as names.
#include <gdk/x11/gdkx.h>

#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace sonolog::gtk {
namespace {

using namespace std::chrono_literals;

// Iterates GLib's default context until Done, for at most 10 s, waiting in
// the context's own wait (woken at least every 10 ms to look at Done).
bool Until(const std::function<bool()>& Done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  const guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!Done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return Done();
}

// The area's pixels as GTK renders them, 0x00RRGGBB each, row by row.
std::vector<std::uint32_t> Rendered(GtkWidget* Widget, int Width, int Height) {
  GdkPaintable* paintable = gtk_widget_paintable_new(Widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, Width, Height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Width) * Height);
  if (node != nullptr) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
    cairo_t* cairo = cairo_create(surface);
    gsk_render_node_draw(node, cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        pixels[static_cast<std::size_t>(y) * Width + x] =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x] & 0xFFFFFF;
    cairo_surface_destroy(surface);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
  return pixels;
}

// A window of its own with a meter area of 200 x 40 in it, shown, and the
// components' loop in GLib's; skips (or fails, where an X server is
// required) without a display.
class GtkMeterAreaTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!gtk_init_check()) SONOLOG_WITHOUT_SERVER(X, "gtk_init_check failed");
    Loop = sonolog::glib::AttachMessageLoop(nullptr);
    Window = gtk_window_new();
    Level = std::make_unique<TMeterArea>();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(Level->Widget()), 200);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(Level->Widget()), 40);
    gtk_window_set_child(GTK_WINDOW(Window), Level->Widget());
    gtk_window_present(GTK_WINDOW(Window));
    ASSERT_TRUE(Until([&] { return Level->Meter().Width() == 200 && Level->Meter().Height() == 40; }))
        << "the meter is " << Level->Meter().Width() << " x " << Level->Meter().Height();
  }
  void TearDown() override {
    if (Window == nullptr) return;
    gtk_window_set_child(GTK_WINDOW(Window), nullptr);
    Level.reset();
    gtk_window_destroy(GTK_WINDOW(Window));
    g_source_destroy(Loop);
    g_source_unref(Loop);
  }

  GSource* Loop = nullptr;
  GtkWidget* Window = nullptr;
  std::unique_ptr<TMeterArea> Level;
};

TEST_F(GtkMeterAreaTest, TheAreaShowsTheMetersPixelsAndTheMeterFollowsItsSize) {
  // The fixture waited for the meter to take the area's size, 200 x 40.
  Level->Meter().setposition(60);
  const gfx::TBitmap& picture = Level->Form().Picture();
  const auto differing = [&] {
    const std::vector<std::uint32_t> shown = Rendered(Level->Widget(), 200, 40);
    int count = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) {
        const gfx::TColor pixel = picture.ScanLine(y)[x];
        const std::uint32_t expected = ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
        count += shown[static_cast<std::size_t>(y) * 200 + x] != expected;
      }
    return count;
  };
  // The picture reaches the area once the form's paint is dispatched.
  Until([&] { return differing() == 0; });
  EXPECT_EQ(differing(), 0) << "the area shows other pixels than the meter painted";
}

TEST_F(GtkMeterAreaTest, ARealClickOnTheAreaReachesTheMetersMouseEvents) {
  std::string mouse;
  Level->Meter().SetOnMouseDown([&](rtl::TObject*, controls::TMouseButton Button, controls::TShiftState, int X, int Y) {
    std::ostringstream seen;
    seen << (Button == controls::TMouseButton::mbLeft ? "left " : "other ") << X << "," << Y << ";";
    mouse += seen.str();
  });
  Level->Meter().SetOnClick([&](rtl::TObject*) { mouse += "click;"; });

  // The point (50, 10) of the area on the screen: the area's place in the
  // window, the window's in its surface (a frame GTK may draw itself), the
  // surface's on the screen.
  const graphene_point_t inArea{50, 10};
  graphene_point_t inWindow{};
  ASSERT_TRUE(gtk_widget_compute_point(Level->Widget(), Window, &inArea, &inWindow));
  double surfaceX = 0;
  double surfaceY = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(Window), &surfaceX, &surfaceY);
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(Window));
  const ::Window surface = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(Window)));
  int screenX = 0;
  int screenY = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, surface, DefaultRootWindow(display), static_cast<int>(surfaceX + inWindow.x),
                        static_cast<int>(surfaceY + inWindow.y), &screenX, &screenY, &child);
  XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);

  EXPECT_TRUE(Until([&] { return mouse == "left 50,10;click;"; })) << "the meter saw: " << mouse;
}

} // namespace
} // namespace sonolog::gtk
