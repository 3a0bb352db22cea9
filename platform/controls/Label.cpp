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
  gfx::TCanvas Measure;
  Measure.Font().Assign(Font());
  const gfx::TSize Extent = Measure.TextExtent(FCaption.empty() ? std::string(" ") : FCaption);
  // Checked, as Left and Width may come from a form file and lie anywhere.
  const int X =
      FAlignment == TAlignment::taRightJustify ? rtl::CheckedSub(rtl::CheckedAdd(Left(), Width()), Extent.cx) : Left();
  SetBounds(X, Top(), Extent.cx, Extent.cy);
}

void TLabel::Paint() {
  gfx::TCanvas& Target = Canvas();
  if (!FTransparent) {
    Target.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
    Target.Brush().SetColor(FColor);
    Target.FillRect({0, 0, Width(), Height()});
  }
  Target.Brush().SetStyle(gfx::TBrushStyle::bsClear);
  Target.Font().Assign(Font());
  int X = 0;
  if (FAlignment != TAlignment::taLeftJustify) {
    const int Free = Width() - Target.TextWidth(FCaption);
    X = FAlignment == TAlignment::taRightJustify ? Free : Free / 2;
  }
  Target.TextOut(X, 0, FCaption);
}

const rtl::TPropList& TLabel::PublishedProperties() {
  static const rtl::TPropList Properties = [] {
    rtl::TPropList List = TControl::PublishedProperties();
    List.push_back(rtl::EnumProperty<TLabel>("Alignment", &TLabel::Alignment, &TLabel::SetAlignment,
                                             {"taLeftJustify", "taRightJustify", "taCenter"},
                                             TAlignment::taLeftJustify));
    List.push_back(rtl::BooleanProperty<TLabel>("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, true));
    List.push_back(rtl::StringProperty<TLabel>("Caption", &TLabel::Caption, &TLabel::SetCaption));
    List.push_back(gfx::ColorProperty<TLabel>("Color", &TLabel::Color, &TLabel::SetColor, gfx::clBtnFace));
    const rtl::TPropList& Font = TControl::FontProperties();
    List.insert(List.end(), Font.begin(), Font.end());
    List.push_back(rtl::BooleanProperty<TLabel>("Transparent", &TLabel::Transparent, &TLabel::SetTransparent, false));
    const rtl::TPropList& Inherited = TControl::RepublishableProperties();
    List.insert(List.end(), Inherited.begin(), Inherited.end());
    List.push_back(rtl::EventProperty<TControl>("OnClick", &TControl::OnClick, &TControl::SetOnClick));
    List.push_back(rtl::EventProperty<TControl>("OnDblClick", &TControl::OnDblClick, &TControl::SetOnDblClick));
    return List;
  }();
  return Properties;
}

} // namespace controls
