// The meter in a GTK 4 widget, in a window of a real X server: the widget
// shows the meter's own pixels and the meter follows the widget's size.
//
// Where no X server can be reached this skips and says why, unless
// SONOLOG_REQUIRE_X_SERVER=1 is set (as scripts/test sets it, having started
// one), in which case it fails. It runs against the server in real time,
// waiting for what it expects with a bound.

#include "toolkits/glib/MessageLoopSource.h"
#include "toolkits/gtk/MeterArea.h"

#include "platform/gfx/Bitmap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;

bool XServerRequired() {
  const char* required = std::getenv("SONOLOG_REQUIRE_X_SERVER");
  return required != nullptr && std::string_view(required) == "1";
}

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

TEST(GtkMeterTest, TheMeterAreaShowsTheMetersPixelsAndFollowsItsSize) {
  if (!gtk_init_check()) {
    if (XServerRequired()) FAIL() << "cannot reach the X server, which SONOLOG_REQUIRE_X_SERVER=1 requires";
    GTEST_SKIP() << "cannot reach an X server (scripts/x-server run CMD runs CMD beside a private one)";
  }
  GSource* loop = sonolog::glib::AttachMessageLoop(nullptr);
  GtkWidget* window = gtk_window_new();
  {
    sonolog::gtk::TMeterArea level;
    level.Meter().setposition(60);
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(level.Widget()), 200);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(level.Widget()), 40);
    gtk_window_set_child(GTK_WINDOW(window), level.Widget());
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(Until([&] { return level.Meter().Width() == 200 && level.Meter().Height() == 40; }))
        << "the meter is " << level.Meter().Width() << " x " << level.Meter().Height();
    const gfx::TBitmap& picture = level.Form().Picture();
    const auto differing = [&] {
      const std::vector<std::uint32_t> shown = Rendered(level.Widget(), 200, 40);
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

    gtk_window_set_child(GTK_WINDOW(window), nullptr);
  }
  gtk_window_destroy(GTK_WINDOW(window));
  g_source_destroy(loop);
  g_source_unref(loop);
}

} // namespace
