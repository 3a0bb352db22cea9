/*
 * Implements a graphic control that paints a possibly multi-line caption on its parent's surface.
 * With AutoSize on, a change of caption, AutoSize or font resizes the label to the measured text,
 * and a right-justified label keeps its right edge. Paint fills the background unless the label is
 * Transparent, then draws each line aligned, greyed when disabled. PublishedProperties builds the
 * label's property list once.
 */
#include "sonolog/platform/controls/Label.h"

#include "sonolog/platform/controls/EventProperty.h"
#include "sonolog/platform/gfx/Canvas.h"
#include "sonolog/platform/rtl/Checked.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sonolog::controls {

namespace {

// Text's lines, split at CR LF, CR or LF; a text without a break is one line.
std::vector<std::string> Lines(const std::string& Text) {
  // Starting with one empty line means an empty text gives one empty line. "a\r\nb" gives
  // {"a","b"}, "a\n" gives {"a",""}, and "\n\r" gives three empty lines.
  std::vector<std::string> result(1);
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c != '\r' && c != '\n') {
      result.back() += c;
      continue;
    }
    if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    result.emplace_back();
  }
  return result;
}

} // namespace

TLabel::TLabel(rtl::TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 65, 17); }

void TLabel::SetCaption(const std::string& Value) {
  if (Value == FCaption) {
    return;
  }
  FCaption = Value;
  // The size is adjusted before Invalidate, so the damage covers the new bounds.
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
  // Turning AutoSize on sizes the label at once; turning it off keeps the current size.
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
  gfx::TSize extent{0, 0};
  for (const std::string& line : Lines(FCaption.empty() ? std::string(" ") : FCaption)) {
    const gfx::TSize each = measure.TextExtent(line);
    extent.cx = std::max(extent.cx, each.cx);
    extent.cy = rtl::CheckedAdd(extent.cy, each.cy);
  }
  // Checked, as Left and Width may come from a form file and lie anywhere.
  const int x =
      FAlignment == TAlignment::taRightJustify ? rtl::CheckedSub(rtl::CheckedAdd(Left(), Width()), extent.cx) : Left();
  SetBounds(x, Top(), extent.cx, extent.cy);
}

void TLabel::Paint() {
  gfx::TCanvas& target = Canvas();
  // Unless Transparent, the background fill covers the whole label; the brush then turns clear so
  // text leaves the background untouched.
  if (!FTransparent) {
    target.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
    target.Brush().SetColor(FColor);
    target.FillRect({0, 0, Width(), Height()});
  }
  target.Brush().SetStyle(gfx::TBrushStyle::bsClear);
  target.Font().Assign(Font());
  // Lines below the bottom edge are skipped.
  const int lineHeight = target.TextHeight(" ");
  int y = 0;
  for (const std::string& line : Lines(FCaption)) {
    if (y >= Height()) break;
    int x = 0;
    if (FAlignment != TAlignment::taLeftJustify) {
      const int free = Width() - target.TextWidth(line);
      x = FAlignment == TAlignment::taRightJustify ? free : free / 2;
    }
    if (!Enabled()) {
      // Greyed as a disabled button's caption is (TButton::Paint).
      target.Font().SetColor(gfx::clBtnHighlight);
      target.TextOut(x + 1, y + 1, line);
      target.Font().SetColor(gfx::clBtnShadow);
    }
    target.TextOut(x, y, line);
    y += lineHeight;
  }
}

const rtl::TPropList& TLabel::PublishedProperties() {
  // Built on the first call and shared afterwards: TControl's base list comes first, then the
  // label's own properties, the font properties, the republished ones and the two events.
  static const rtl::TPropList properties = [] {
    rtl::TPropList list = TControl::PublishedProperties();
    list.push_back(rtl::EnumProperty<TLabel>("Alignment", &TLabel::Alignment, &TLabel::SetAlignment,
                                             {"taLeftJustify", "taRightJustify", "taCenter"},
                                             TAlignment::taLeftJustify));
    list.push_back(rtl::BooleanProperty<TLabel>("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, true));
    list.push_back(rtl::StringProperty<TLabel>("Caption", &TLabel::Caption, &TLabel::SetCaption));
    list.push_back(gfx::ColorProperty<TLabel>("Color", &TLabel::Color, &TLabel::SetColor, gfx::clBtnFace));
    list.push_back(rtl::BooleanProperty<TControl>("Enabled", &TControl::Enabled, &TControl::SetEnabled, true));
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

} // namespace sonolog::controls
