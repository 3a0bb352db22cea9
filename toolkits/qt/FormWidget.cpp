/*
 * Paints the form's last presented picture in this widget and turns Qt's resize, mouse and key
 * events into window messages for the form. The constructor installs a TWindow as the form's
 * window. The form calls its Present with its picture and damaged rectangles, which keeps the
 * picture pointer and asks Qt to repaint those rectangles. paintEvent then draws straight from the
 * picture's memory. Input is posted, not sent, to the form's handle, so the form acts on it only
 * when the components' message loop dispatches it. The destructor detaches the window, and the
 * form presents nowhere afterwards.
 */
#include "sonolog/toolkits/qt/FormWidget.h"

#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/app/Messages.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace sonolog::qt {
namespace {

// Shift, Control and Alt become MK_ flags for a message's WPARAM; any other modifier is dropped.
app::WPARAM ModifierKeys(Qt::KeyboardModifiers Modifiers) {
  app::WPARAM keys = 0;
  if (Modifiers & Qt::ShiftModifier) keys |= app::MK_SHIFT;
  if (Modifiers & Qt::ControlModifier) keys |= app::MK_CONTROL;
  if (Modifiers & Qt::AltModifier) keys |= app::MK_ALT;
  return keys;
}

// Buttons held during the event, as MK_ flags; on a release Qt no longer lists the button just
// released.
app::WPARAM ButtonBits(Qt::MouseButtons Buttons) {
  app::WPARAM bits = 0;
  if (Buttons & Qt::LeftButton) bits |= app::MK_LBUTTON;
  if (Buttons & Qt::RightButton) bits |= app::MK_RBUTTON;
  if (Buttons & Qt::MiddleButton) bits |= app::MK_MBUTTON;
  return bits;
}

// The first of the three messages of Button (down; up and double click follow).
app::UINT ButtonMessage(Qt::MouseButton Button) {
  // Any other button gives 0, which the press, release and double-click handlers take as "post
  // nothing".
  switch (Button) {
  case Qt::LeftButton: return app::WM_LBUTTONDOWN;
  case Qt::RightButton: return app::WM_RBUTTONDOWN;
  case Qt::MiddleButton: return app::WM_MBUTTONDOWN;
  default: return 0;
  }
}

// The platform's virtual key for a Qt key, or 0 for one it has none for.
app::WORD VirtualKey(int Key) {
  // Letters and digits pass through with their Qt code unchanged as the virtual key.
  if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
    return static_cast<app::WORD>(Key);
  // The F keys are consecutive on both sides: Key_F5 gives VK_F1 + 4.
  if (Key >= Qt::Key_F1 && Key <= Qt::Key_F12) return static_cast<app::WORD>(app::VK_F1 + (Key - Qt::Key_F1));
  switch (Key) {
  case Qt::Key_Backspace: return app::VK_BACK;
  case Qt::Key_Tab:
  // Backtab, Qt's Shift+Tab, is reported as a plain Tab; the Shift comes in the modifiers.
  case Qt::Key_Backtab: return app::VK_TAB;
  case Qt::Key_Return:
  case Qt::Key_Enter: return app::VK_RETURN;
  case Qt::Key_Escape: return app::VK_ESCAPE;
  case Qt::Key_Space: return app::VK_SPACE;
  case Qt::Key_PageUp: return app::VK_PRIOR;
  case Qt::Key_PageDown: return app::VK_NEXT;
  case Qt::Key_End: return app::VK_END;
  case Qt::Key_Home: return app::VK_HOME;
  case Qt::Key_Left: return app::VK_LEFT;
  case Qt::Key_Up: return app::VK_UP;
  case Qt::Key_Right: return app::VK_RIGHT;
  case Qt::Key_Down: return app::VK_DOWN;
  case Qt::Key_Insert: return app::VK_INSERT;
  case Qt::Key_Delete: return app::VK_DELETE;
  default: return 0;
  }
}

// Any cursor not listed here falls back to Qt's arrow.
Qt::CursorShape CursorShape(controls::TCursor Cursor) {
  switch (Cursor) {
  case controls::crNone: return Qt::BlankCursor;
  case controls::crCross: return Qt::CrossCursor;
  case controls::crIBeam: return Qt::IBeamCursor;
  case controls::crSizeNESW: return Qt::SizeBDiagCursor;
  case controls::crSizeNS: return Qt::SizeVerCursor;
  case controls::crSizeNWSE: return Qt::SizeFDiagCursor;
  case controls::crSizeWE: return Qt::SizeHorCursor;
  case controls::crSize: return Qt::SizeAllCursor;
  case controls::crUpArrow: return Qt::UpArrowCursor;
  case controls::crHourGlass:
  case controls::crSQLWait: return Qt::WaitCursor;
  case controls::crDrag:
  case controls::crMultiDrag: return Qt::DragMoveCursor;
  case controls::crNoDrop:
  case controls::crNo: return Qt::ForbiddenCursor;
  case controls::crHSplit: return Qt::SplitHCursor;
  case controls::crVSplit: return Qt::SplitVCursor;
  default: return Qt::ArrowCursor;
  }
}

} // namespace

// The form's window: this widget, as the form sees it.
class TFormWidget::TWindow final : public controls::TFormWindow {
public:
  explicit TWindow(TFormWidget& Widget) : FWidget(Widget) {}
  void SetCaption(const std::string& Caption) override { FWidget.setWindowTitle(QString::fromStdString(Caption)); }
  void SetClientSize(int Width, int Height) override { FWidget.resize(Width, Height); }
  void Show() override {}
  void Hide() override {}
  // Only the pointer is kept, so paintEvent reads whatever the picture holds when Qt gets round to
  // repainting.
  void Present(const gfx::TBitmap& Picture, const std::vector<gfx::TRect>& Damage) override {
    FWidget.FPicture = &Picture;
    for (const gfx::TRect& rect : Damage) FWidget.update(rect.Left, rect.Top, rect.Width(), rect.Height());
  }
  void SetCursor(controls::TCursor Cursor) override { FWidget.setCursor(CursorShape(Cursor)); }

private:
  TFormWidget& FWidget;
};

TFormWidget::TFormWidget(controls::TForm& Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {
  // Tracking makes Qt deliver moves with no button held, which the form needs for MouseMove;
  // StrongFocus lets clicks and Tab bring key events.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Every pixel is the form's: Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The widget starts at the form's size, so the WM_SIZE that this resize posts carries the form's
  // own size.
  resize(FForm.Width(), FForm.Height());
  FForm.ShowIn(std::make_unique<TWindow>(*this));
}

// After this the form's Present can no longer reach a widget that is being destroyed.
TFormWidget::~TFormWidget() { FForm.ShowIn(nullptr); }

QSize TFormWidget::sizeHint() const { return {FForm.Width(), FForm.Height()}; }

void TFormWidget::paintEvent(QPaintEvent* Event) {
  QPainter painter(this);
  const gfx::TBitmap* picture = FPicture;
  // Before the first Present, or with an empty picture, the exposed area is filled with the
  // palette's window colour.
  if (picture == nullptr || picture->Width() == 0 || picture->Height() == 0) {
    painter.fillRect(Event->rect(), palette().window());
    return;
  }
  // The picture's pixels are 0x00BBGGRR: in memory R, G, B and a byte left
  // unused, which is Qt's RGBX8888, so the image is the picture itself.
  const QImage image(reinterpret_cast<const uchar*>(picture->ScanLine(0)), picture->Width(), picture->Height(),
                     static_cast<qsizetype>(picture->Width()) * 4, QImage::Format_RGBX8888);
  // Picture and widget share their origin, so the same rectangle serves as both source and target.
  painter.drawImage(Event->rect(), image, Event->rect());
}

void TFormWidget::resizeEvent(QResizeEvent* Event) {
  // As a window resized by the user: the form follows when the message is dispatched.
  app::PostMessageA(FForm.Handle(), app::WM_SIZE, 0, app::MakeLParam(Event->size().width(), Event->size().height()));
}

void TFormWidget::PostMouse(unsigned Message, const QMouseEvent& Event) {
  // Qt gives fractional positions, and toPoint rounds them to the nearest pixel.
  const QPoint at = Event.position().toPoint();
  app::PostMessageA(FForm.Handle(), Message, ButtonBits(Event.buttons()) | ModifierKeys(Event.modifiers()),
                    app::MakeLParam(at.x(), at.y()));
}

void TFormWidget::mousePressEvent(QMouseEvent* Event) {
  if (const app::UINT first = ButtonMessage(Event->button())) PostMouse(first, *Event);
}

void TFormWidget::mouseReleaseEvent(QMouseEvent* Event) {
  // The up message is the down message plus one, for example WM_LBUTTONDOWN + 1 for the left
  // button.
  if (const app::UINT first = ButtonMessage(Event->button())) PostMouse(first + 1, *Event);
}

void TFormWidget::mouseDoubleClickEvent(QMouseEvent* Event) {
  // Plus two gives the button's double-click message.
  if (const app::UINT first = ButtonMessage(Event->button())) PostMouse(first + 2, *Event);
}

void TFormWidget::mouseMoveEvent(QMouseEvent* Event) { PostMouse(app::WM_MOUSEMOVE, *Event); }

void TFormWidget::keyPressEvent(QKeyEvent* Event) {
  const app::WORD key = VirtualKey(Event->key());
  // Keys without a virtual key go to QWidget's default handling rather than being swallowed.
  if (key == 0) {
    QWidget::keyPressEvent(Event);
    return;
  }
  // The LPARAM carries the modifier flags instead of a repeat count or scan code.
  app::PostMessageA(FForm.Handle(), app::WM_KEYDOWN, key, static_cast<app::LPARAM>(ModifierKeys(Event->modifiers())));
}

} // namespace sonolog::qt
