#include "platform/controls/Label.h"

#include "platform/controls/EventProperty.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Checked.h"

namespace controls {

TLabel::TLabel(rtl::TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 65, 17); }

void TLabel::SetCaption(const std::string& Value) {
  if (Value == FCaption) {
    return;
  }
  FCaption = Value;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) {
    return;
  }
  FAlignment = Value;
  Invalidate();
}

void TLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) {
    return;
  }
  FAutoSize = Value;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetTransparent(bool Value) {
  if (Value == FTransparent) {
    return;
  }
  FTransparent = Value;
  Invalidate();
}

void TLabel::SetColor(gfx::TColor Value) {
  if (Value == FColor) {
    return;
  }
  FColor = Value;
  Invalidate();
}

void TLabel::FontChanged() {
  AdjustBounds();
  TGraphicControl::FontChanged();
}

void TLabel::AdjustBounds() {
  if (!FAutoSize) {
    return;
  }
  // Measuring needs no surface, so a label sizes itself before it has a
  // parent, as a form file's reader makes it.
  gfx::TCanvas measure;
  measure.Font().Assign(Font());
  const gfx::TSize extent = measure.TextExtent(FCaption.empty() ? std::string(" ") : FCaption);
  // Checked, as Left and Width may come from a form file and lie anywhere.
  const int x =
      FAlignment == TAlignment::taRightJustify ? rtl::CheckedSub(rtl::CheckedAdd(Left(), Width()), extent.cx) : Left();
  SetBounds(x, Top(), extent.cx, extent.cy);
}

void TLabel::Paint() {
  gfx::TCanvas& target = Canvas();
  if (!FTransparent) {
    target.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
    target.Brush().SetColor(FColor);
    target.FillRect({0, 0, Width(), Height()});
  }
  target.Brush().SetStyle(gfx::TBrushStyle::bsClear);
  target.Font().Assign(Font());
  int x = 0;
  if (FAlignment != TAlignment::taLeftJustify) {
    const int free = Width() - target.TextWidth(FCaption);
    x = FAlignment == TAlignment::taRightJustify ? free : free / 2;
  }
  target.TextOut(x, 0, FCaption);
}

const rtl::TPropList& TLabel::PublishedProperties() {
  static const rtl::TPropList properties = [] {
    rtl::TPropList list = TControl::PublishedProperties();
    list.push_back(rtl::EnumProperty<TLabel>("Alignment", &TLabel::Alignment, &TLabel::SetAlignment,
                                             {"taLeftJustify", "taRightJustify", "taCenter"},
                                             TAlignment::taLeftJustify));
    list.push_back(rtl::BooleanProperty<TLabel>("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, true));
    list.push_back(rtl::StringProperty<TLabel>("Caption", &TLabel::Caption, &TLabel::SetCaption));
    list.push_back(gfx::ColorProperty<TLabel>("Color", &TLabel::Color, &TLabel::SetColor, gfx::clBtnFace));
    const rtl::TPropList& font = TControl::FontProperties();
    list.insert(list.end(), font.begin(), font.end());
    list.push_back(rtl::BooleanProperty<TLabel>("Transparent", &TLabel::Transparent, &TLabel::SetTransparent, false));
    const rtl::TPropList& inherited = TControl::RepublishableProperties();
    list.insert(list.end(), inherited.begin(), inherited.end());
    list.push_back(rtl::EventProperty<TControl>("OnClick", &TControl::OnClick, &TControl::SetOnClick));
    list.push_back(rtl::EventProperty<TControl>("OnDblClick", &TControl::OnDblClick, &TControl::SetOnDblClick));
    return list;
  }();
  return properties;
}

} // namespace controls
