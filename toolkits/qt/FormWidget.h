#pragma once
// A form of the components inside a Qt widget, in place of a window of a
// window host: the widget shows the form's picture (a QImage over the
// picture's own pixels, no conversion), resizes the form when a layout or
// the user resizes it, and hands its mouse and key events to the form as a
// host's window would (controls/WindowHost.h), so that the form's controls
// get their clicks, MouseDown, MouseMove and drags. The components' message
// loop must run in Qt's (TMessageLoopNotifier): the form paints when its
// WM_PAINT is dispatched.
//
//   controls::TForm form(nullptr);
//   ... controls on the form ...
//   sonolog::qt::TFormWidget widget(form);   // form outlives widget
//   layout->addWidget(&widget);

#include "sonolog/platform/controls/Form.h"

#include <QWidget>

namespace sonolog::qt {

class TFormWidget : public QWidget {
public:
  // Shows Form in the new widget, at the form's size; Form must outlive it.
  explicit TFormWidget(controls::TForm& Form, QWidget* Parent = nullptr);
  // Takes the form out of the widget: it shows nowhere then.
  ~TFormWidget() override;
  TFormWidget(const TFormWidget&) = delete;
  TFormWidget& operator=(const TFormWidget&) = delete;

  controls::TForm& Form() const { return FForm; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

private:
  class TWindow;
  void PostMouse(unsigned Message, const QMouseEvent& Event);

  controls::TForm& FForm;
  // The picture the form presented last: the form's own surface.
  const gfx::TBitmap* FPicture = nullptr;
};

} // namespace sonolog::qt
