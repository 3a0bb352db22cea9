#pragma once
// TLabel: one line of text on a form.
//
// Paint fills the label with Color unless it is Transparent, then writes the
// caption in its font from the top, each line at the left edge, the right
// edge or the centre (Alignment). Line breaks in the caption (CR, LF or CR LF)
// start new lines, one font height apart, as the platform's DrawText does.
// A disabled label (Enabled false) writes its caption greyed.
//
// AutoSize (on for a new label) makes the label as large as its caption's
// text extent (its widest line, by its lines' heights) whenever the caption,
// the font or AutoSize itself changes; an empty caption sizes it to one
// space, as on the platform. Its top-left
// corner stays where it is, except for a right-justified label, which keeps
// its right edge. A new label is 65 x 17 until its caption is set; the label
// needs a font only once it measures or draws.

#include <string>

#include "sonolog/platform/controls/GraphicControl.h"
#include "sonolog/platform/gfx/Color.h"

namespace sonolog::controls {

class TLabel : public TGraphicControl {
public:
  explicit TLabel(rtl::TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  gfx::TColor Color() const { return FColor; }
  void SetColor(gfx::TColor Value);

  void Paint() override;

  // Left, Top, Width, Height, Alignment, AutoSize, Caption, Color, Enabled, the font,
  // Transparent, then TControl's re-publishable members, OnClick and
  // OnDblClick.
  static const rtl::TPropList& PublishedProperties();

protected:
  void FontChanged() override;

private:
  void AdjustBounds();

  std::string FCaption;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FAutoSize = true;
  bool FTransparent = false;
  gfx::TColor FColor = gfx::clBtnFace;
};

} // namespace sonolog::controls
