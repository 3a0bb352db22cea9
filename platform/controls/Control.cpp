/*
 * Implements TControl's place, parent link, visibility, enabling, focus and input entry points,
 * plus the property lists that form files use. Every visible change goes through Invalidate, which
 * asks the parent form found by GetParentForm to mark the control's pixels. Focus and drag are
 * kept by the form, not the control: Focused and Dragging ask it through ActiveControl and
 * DragSource. A control tells the form through ControlLeaving before it changes parent or is
 * destroyed. MouseDown and MouseUp together turn a left press and release inside the control into
 * Click.
 */
#include "sonolog/platform/controls/Control.h"

#include <algorithm>

#include "sonolog/platform/controls/EventProperty.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/controls/WinControl.h"
#include "sonolog/platform/gfx/Color.h"
#include "sonolog/platform/rtl/Checked.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls {

TControl::TControl(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {
  // The callback holds this, which is sound because FFont is a member and goes with the control;
  // FontChanged is virtual, so later font changes reach a descendant's override.
  FFont.SetOnChange([this] { FontChanged(); });
}

TControl::~TControl() {
  // The form forgets a control that goes, so that its capture, focus and drag
  // never point at freed memory. A destructor cannot fail: should repainting
  // the place the control leaves fail, the control still goes.
  try {
    // A form being destroyed may find itself as its parent form, and it has nothing to tell
    // itself.
    if (TForm* form = GetParentForm(this); form != nullptr && form != this) {
      form->ControlLeaving(this);
    }
  } catch (...) {
  }
  // Without this, the parent's FControls would keep a pointer to freed memory.
  RemoveFromParent();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Checked before anything changes, so a failed call leaves the old bounds and marks nothing.
  if (AWidth < 0 || AHeight < 0) {
    throw rtl::ERangeError();
  }
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) {
    return;
  }
  // The old rectangle is marked here and the new one below. For example, moving Left from 0 to 20
  // with Width 10 marks 0..10 and then 20..30.
  Invalidate();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Invalidate();
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) {
    return;
  }
  // Marked while visible, so that both the pixels shown and those uncovered count.
  FVisible = true;
  Invalidate();
  FVisible = Value;
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) {
    return;
  }
  FEnabled = Value;
  // Focused implies a form, so GetParentForm cannot be null here; the form ends up with no active
  // control.
  if (!FEnabled && Focused()) {
    GetParentForm(this)->SetActiveControl(nullptr);
  }
  Invalidate();
}

void TControl::Invalidate() {
  if (TForm* form = GetParentForm(this)) {
    form->InvalidateControl(*this);
  }
}

void TControl::BeginDrag(bool Immediate, int Threshold) {
  if (TForm* form = GetParentForm(this)) {
    form->BeginDragOf(*this, Immediate, Threshold);
  }
}

void TControl::EndDrag(bool Drop) {
  // Only the current drag source can end the drag; EndDrag on any other control does nothing.
  if (TForm* form = GetParentForm(this); form != nullptr && form->DragSource() == this) {
    form->EndDragOf(Drop);
  }
}

bool TControl::Dragging() const {
  const TForm* form = GetParentForm(this);
  return form != nullptr && form->DragSource() == this;
}

rtl::TComponent* TControl::GetParentComponent() const { return FParent; }

// dynamic_cast yields nullptr for an enclosing object that is no TWinControl, so the control is
// left without a parent.
void TControl::SetParentComponent(rtl::TComponent* Value) { SetParent(dynamic_cast<TWinControl*>(Value)); }

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) {
    return;
  }
  // The walk starts at AParent itself, so passing this is caught too. It runs before any change,
  // so the throw leaves the tree as it was.
  for (const TControl* ancestor = AParent; ancestor != nullptr; ancestor = ancestor->FParent) {
    if (ancestor == this) {
      throw rtl::EInvalidOperation("A control cannot be its own parent or ancestor");
    }
  }
  // A control that leaves its form takes no focus, capture or drag with it.
  TForm* oldForm = GetParentForm(this);
  if (oldForm != nullptr && oldForm != this) {
    oldForm->ControlLeaving(this);
  }
  RemoveFromParent();
  FParent = AParent;
  if (FParent != nullptr) {
    FParent->FControls.push_back(this);
  }
  Invalidate();
}

void TControl::RemoveFromParent() noexcept {
  if (FParent != nullptr) {
    auto& siblings = FParent->FControls;
    // Erase-remove drops every occurrence of this. Erasing pointers does not throw, which keeps
    // the noexcept promise.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    FParent = nullptr;
  }
}

void TControl::DragDrop(rtl::TObject* Source, int X, int Y) {
  if (FOnDragDrop) {
    FOnDragDrop(this, Source, X, Y);
  }
}

bool TControl::DragOver(rtl::TObject* Source, int X, int Y, TDragState State) {
  if (!FOnDragOver) {
    return false;
  }
  // Starts true, so a handler that leaves it alone accepts the drop.
  bool accept = true;
  FOnDragOver(this, Source, X, Y, State, accept);
  return accept;
}

rtl::TObject* TControl::DoStartDrag() {
  // Left nullptr when no handler sets it; the form then uses the control itself as the source.
  rtl::TObject* dragObject = nullptr;
  if (FOnStartDrag) {
    FOnStartDrag(this, dragObject);
  }
  return dragObject;
}

void TControl::DoEndDrag(rtl::TObject* Target, int X, int Y) {
  if (FOnEndDrag) {
    FOnEndDrag(this, Target, X, Y);
  }
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == TMouseButton::mbLeft) {
    // Only a left press starts a click; right and middle presses still reach OnMouseDown.
    FClicking = true;
  }
  if (FOnMouseDown) {
    FOnMouseDown(this, Button, Shift, X, Y);
  }
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (FOnMouseMove) {
    FOnMouseMove(this, Shift, X, Y);
  }
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // FClicking is cleared on every left release, inside or out, so a later release without a new
  // press makes no click.
  if (Button == TMouseButton::mbLeft && FClicking) {
    FClicking = false;
    // The bounds are half-open in the control's own pixels: with Width 75, X 74 clicks and X 75
    // does not.
    if (X >= 0 && X < FWidth && Y >= 0 && Y < FHeight) {
      Click();
    }
  }
  if (FOnMouseUp) {
    FOnMouseUp(this, Button, Shift, X, Y);
  }
}

// The handlers are copied before the call, so that one that replaces itself
// does not destroy the function it runs in.
void TControl::Click() {
  if (FOnClick) {
    const rtl::TNotifyEvent handler = FOnClick;
    handler(this);
  }
}

void TControl::DblClick() {
  if (FOnDblClick) {
    const rtl::TNotifyEvent handler = FOnDblClick;
    handler(this);
  }
}

void TControl::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  if (FOnKeyDown) {
    const TKeyEvent handler = FOnKeyDown;
    handler(this, Key, Shift);
  }
}

bool TControl::Focused() const {
  const TForm* form = GetParentForm(this);
  return form != nullptr && form->ActiveControl() == this;
}

void TControl::SetFocus() {
  TForm* form = GetParentForm(this);
  // TControl's own CanFocus returns false, so this throws for every control that does not override
  // it.
  if (form == nullptr || !CanFocus()) {
    throw rtl::EInvalidOperation("Cannot focus a disabled or invisible window");
  }
  form->SetActiveControl(this);
}

const rtl::TIdentMap& CursorIdents() {
  // The platform's own list and order.
  static const rtl::TIdentMap map{
      {crDefault, "crDefault"},
      {crArrow, "crArrow"},
      {crCross, "crCross"},
      {crIBeam, "crIBeam"},
      {crSizeNESW, "crSizeNESW"},
      {crSizeNS, "crSizeNS"},
      {crSizeNWSE, "crSizeNWSE"},
      {crSizeWE, "crSizeWE"},
      {crUpArrow, "crUpArrow"},
      {crHourGlass, "crHourGlass"},
      {crDrag, "crDrag"},
      {crNoDrop, "crNoDrop"},
      {crHSplit, "crHSplit"},
      {crVSplit, "crVSplit"},
      {crMultiDrag, "crMultiDrag"},
      {crSQLWait, "crSQLWait"},
      {crNo, "crNo"},
      {crAppStart, "crAppStart"},
      {crHelp, "crHelp"},
      {crHandPoint, "crHandPoint"},
      {crSizeAll, "crSizeAll"},
      {crNone, "crNone"},
      {crSize, "crSize"},
  };
  return map;
}

const rtl::TPropList& TControl::PublishedProperties() {
  // Built on the first call and shared afterwards. The list carries no defaults, so form files
  // always write the bounds.
  static const rtl::TPropList properties{
      rtl::IntegerProperty<TControl>("Left", &TControl::Left, &TControl::SetLeft),
      rtl::IntegerProperty<TControl>("Top", &TControl::Top, &TControl::SetTop),
      rtl::IntegerProperty<TControl>("Width", &TControl::Width, &TControl::SetWidth),
      rtl::IntegerProperty<TControl>("Height", &TControl::Height, &TControl::SetHeight),
  };
  return properties;
}

const rtl::TPropList& TControl::FontProperties() {
  // The lambda runs once, during initialisation of the function-local static.
  static const rtl::TPropList properties = [] {
    // Each accessor resolves the object as a TControl, passing the property name along with it to
    // rtl::detail::As.
    const auto font = [](rtl::TObject& Object, const std::string& Name) -> gfx::TFont& {
      return rtl::detail::As<TControl>(Object, Name).Font();
    };
    const auto constFont = [](const rtl::TObject& Object, const std::string& Name) -> const gfx::TFont& {
      return rtl::detail::As<TControl>(Object, Name).Font();
    };
    // A TColor, as gfx::ColorProperty describes one: written by name or as
    // its signed ordinal, either reading of the 32 bits taken.
    rtl::TPropInfo color = rtl::detail::Describe("Font.Color", "TColor", rtl::TTypeKind::tkInteger);
    color.Idents = &gfx::ColorIdents();
    color.Default = gfx::ColorOrdinal(gfx::clWindowText);
    color.GetOrd = [constFont](const rtl::TObject& Object) {
      return gfx::ColorOrdinal(constFont(Object, "Font.Color").Color());
    };
    color.SetOrd = [font](rtl::TObject& Object, std::int64_t Value) {
      // Negative 32-bit values are moved into the unsigned range, so -1 becomes 4294967295. Values
      // below INT32_MIN are passed on unchanged to RangeChecked.
      const std::int64_t unsignedValue = Value < 0 && Value >= INT32_MIN ? Value + (std::int64_t(1) << 32) : Value;
      font(Object, "Font.Color").SetColor(rtl::RangeChecked<gfx::TColor>(unsignedValue));
    };
    // Builds an integer property from a TFont getter and setter pair. Name is captured as a
    // pointer, which is sound for the string literals passed below.
    const auto pixels = [constFont, font](const char* Name, int (gfx::TFont::*Get)() const,
                                          void (gfx::TFont::*Set)(int), int Default) {
      rtl::TPropInfo info = rtl::detail::Describe(Name, "Integer", rtl::TTypeKind::tkInteger);
      info.Default = Default;
      info.GetOrd = [constFont, Name, Get](const rtl::TObject& Object) -> std::int64_t {
        return (constFont(Object, Name).*Get)();
      };
      info.SetOrd = [font, Name, Set](rtl::TObject& Object, std::int64_t Value) {
        (font(Object, Name).*Set)(rtl::RangeChecked<int>(Value));
      };
      return info;
    };
    rtl::TPropInfo name = rtl::detail::Describe("Font.Name", "TFontName", rtl::TTypeKind::tkString);
    name.GetStr = [constFont](const rtl::TObject& Object) { return constFont(Object, "Font.Name").Name(); };
    name.SetStr = [font](rtl::TObject& Object, const std::string& Value) { font(Object, "Font.Name").SetName(Value); };
    rtl::TPropInfo style = rtl::detail::Describe("Font.Style", "TFontStyles", rtl::TTypeKind::tkSet);
    style.EnumNames = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
    style.Default = 0;
    style.GetOrd = [constFont](const rtl::TObject& Object) -> std::int64_t {
      return constFont(Object, "Font.Style").Style();
    };
    style.SetOrd = [font](rtl::TObject& Object, std::int64_t Value) {
      constexpr std::int64_t all = gfx::fsBold | gfx::fsItalic | gfx::fsUnderline | gfx::fsStrikeOut;
      // A negative value, or one with any bit outside the four styles, raises ERangeError before
      // the font is touched.
      if (Value < 0 || (Value & ~all) != 0) throw rtl::ERangeError();
      font(Object, "Font.Style").SetStyle(static_cast<gfx::TFontStyles>(Value));
    };
    return rtl::TPropList{
        color,
        pixels("Font.Size", &gfx::TFont::Size, &gfx::TFont::SetSize, gfx::TFont().Size()),
        pixels("Font.Height", &gfx::TFont::Height, &gfx::TFont::SetHeight, gfx::DefaultFontHeight),
        name,
        style,
    };
  }();
  return properties;
}

const rtl::TPropList& TControl::RepublishableProperties() {
  static const rtl::TPropList properties = [] {
    rtl::TPropInfo dragCursor =
        rtl::IntegerProperty<TControl>("DragCursor", &TControl::DragCursor, &TControl::SetDragCursor, crDrag);
    dragCursor.TypeName = "TCursor";
    dragCursor.Idents = &CursorIdents();
    return rtl::TPropList{
        dragCursor,
        rtl::EnumProperty<TControl>("DragMode", &TControl::DragMode, &TControl::SetDragMode,
                                    {"dmManual", "dmAutomatic"}, TDragMode::dmManual),
        rtl::BooleanProperty<TControl>("Visible", &TControl::Visible, &TControl::SetVisible, true),
        TypedEventProperty<TControl>("OnDragDrop", "TDragDropEvent", &TControl::OnDragDrop, &TControl::SetOnDragDrop),
        TypedEventProperty<TControl>("OnDragOver", "TDragOverEvent", &TControl::OnDragOver, &TControl::SetOnDragOver),
        TypedEventProperty<TControl>("OnEndDrag", "TEndDragEvent", &TControl::OnEndDrag, &TControl::SetOnEndDrag),
        TypedEventProperty<TControl>("OnMouseDown", "TMouseEvent", &TControl::OnMouseDown, &TControl::SetOnMouseDown),
        TypedEventProperty<TControl>("OnMouseMove", "TMouseMoveEvent", &TControl::OnMouseMove,
                                     &TControl::SetOnMouseMove),
        TypedEventProperty<TControl>("OnMouseUp", "TMouseEvent", &TControl::OnMouseUp, &TControl::SetOnMouseUp),
    };
  }();
  return properties;
}

} // namespace sonolog::controls
