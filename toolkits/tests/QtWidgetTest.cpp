// The meter in a Qt widget, on Qt's offscreen platform: the widget shows the
// meter's own pixels, the meter follows the widget's size, and the widget's
// mouse reaches the meter's events.

#include "sonolog/toolkits/qt/MeterWidget.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/gfx/Bitmap.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace sonolog::qt {
namespace {

class QtWidgetTest : public ::testing::Test {
protected:
  QtWidgetTest() { app::Application().ProcessMessages(); }
};

// The picture's 0x00BBGGRR as Qt's 0xAARRGGBB, opaque.
QRgb AsQt(gfx::TColor Color) { return qRgb(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF); }

TEST_F(QtWidgetTest, TheMeterWidgetShowsTheMetersPixelsFollowsItsSizeAndHandsOverTheMouse) {
  sonolog::qt::TMeterWidget widget;
  widget.Meter().setposition(60);
  widget.resize(200, 40);
  widget.show();
  app::Application().ProcessMessages();
  EXPECT_EQ(widget.Meter().Width(), 200);
  EXPECT_EQ(widget.Meter().Height(), 40);

  const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const gfx::TBitmap& picture = widget.Form().Picture();
  ASSERT_EQ(shot.width(), picture.Width());
  ASSERT_EQ(shot.height(), picture.Height());
  int differing = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) differing += shot.pixel(x, y) != AsQt(picture.ScanLine(y)[x]);
  EXPECT_EQ(differing, 0) << "the widget shows other pixels than the meter painted";

  std::string mouse;
  widget.Meter().SetOnMouseDown([&](rtl::TObject*, controls::TMouseButton Button, controls::TShiftState, int X, int Y) {
    mouse += (Button == controls::TMouseButton::mbLeft ? "left " : "other ") + std::to_string(X) + "," +
             std::to_string(Y) + ";";
  });
  widget.Meter().SetOnClick([&](rtl::TObject*) { mouse += "click;"; });
  const QPointF at(50, 10);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QApplication::sendEvent(&widget, &release);
  app::Application().ProcessMessages();
  EXPECT_EQ(mouse, "left 50,10;click;");

  widget.resize(120, 300);
  app::Application().ProcessMessages();
  EXPECT_EQ(widget.Meter().Width(), 120);
  EXPECT_EQ(widget.Meter().Height(), 300);
}

} // namespace
} // namespace sonolog::qt

// One QApplication for the program, made before the tests and gone before
// the program's statics, on the platform that needs no display.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
