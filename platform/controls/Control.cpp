#include "platform/controls/Control.h"

#include <algorithm>

#include "platform/controls/EventProperty.h"
#include "platform/controls/WinControl.h"
#include "platform/rtl/Exceptions.h"

namespace controls {

TControl::TControl(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

TControl::~TControl() { RemoveFromParent(); }

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (AWidth < 0 || AHeight < 0) {
    throw rtl::ERangeError();
  }
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
}

rtl::TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(rtl::TComponent* Value) { SetParent(dynamic_cast<TWinControl*>(Value)); }

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) {
    return;
  }
  for (const TControl* ancestor = AParent; ancestor != nullptr; ancestor = ancestor->FParent) {
    if (ancestor == this) {
      throw rtl::EInvalidOperation("A control cannot be its own parent or ancestor");
    }
  }
  RemoveFromParent();
  FParent = AParent;
  if (FParent != nullptr) {
    FParent->FControls.push_back(this);
  }
}

void TControl::RemoveFromParent() noexcept {
  if (FParent != nullptr) {
    auto& siblings = FParent->FControls;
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
  bool accept = true;
  FOnDragOver(this, Source, X, Y, State, accept);
  return accept;
}

void TControl::DoEndDrag(rtl::TObject* Target, int X, int Y) {
  if (FOnEndDrag) {
    FOnEndDrag(this, Target, X, Y);
  }
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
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
  if (FOnMouseUp) {
    FOnMouseUp(this, Button, Shift, X, Y);
  }
}

const rtl::TIdentMap& CursorIdents() {
  // The platform's own list and order.
  static const rtl::TIdentMap map{
      {crDefault, "crDefault"},     {crArrow, "crArrow"},         {crCross, "crCross"},
      {crIBeam, "crIBeam"},         {crSizeNESW, "crSizeNESW"},   {crSizeNS, "crSizeNS"},
      {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},       {crUpArrow, "crUpArrow"},
      {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},           {crNoDrop, "crNoDrop"},
      {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},       {crMultiDrag, "crMultiDrag"},
      {crSQLWait, "crSQLWait"},     {crNo, "crNo"},               {crAppStart, "crAppStart"},
      {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"}, {crSizeAll, "crSizeAll"},
      {crNone, "crNone"},           {crSize, "crSize"},
  };
  return map;
}

const rtl::TPropList& TControl::PublishedProperties() {
  static const rtl::TPropList properties{
      rtl::IntegerProperty<TControl>("Left", &TControl::Left, &TControl::SetLeft),
      rtl::IntegerProperty<TControl>("Top", &TControl::Top, &TControl::SetTop),
      rtl::IntegerProperty<TControl>("Width", &TControl::Width, &TControl::SetWidth),
      rtl::IntegerProperty<TControl>("Height", &TControl::Height, &TControl::SetHeight),
  };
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
        TypedEventProperty<TControl>("OnMouseDown", "TMouseEvent", &TControl::OnMouseDown,
                                     &TControl::SetOnMouseDown),
        TypedEventProperty<TControl>("OnMouseMove", "TMouseMoveEvent", &TControl::OnMouseMove,
                                     &TControl::SetOnMouseMove),
        TypedEventProperty<TControl>("OnMouseUp", "TMouseEvent", &TControl::OnMouseUp, &TControl::SetOnMouseUp),
    };
  }();
  return properties;
}

} // namespace controls
