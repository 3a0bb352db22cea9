#pragma once
// Unit dbmeter: Tdbmeter, a segmented level meter.
//
// A windowless control that shows one integer, Position, as a bar of green,
// yellow and red segments. Each zone has its own number of segments, its own
// span of Position units and its own lit and unlit colours; the bar lies
// horizontally or vertically, fills from either end, has separator strips
// between its segments and a one-colour bevel on its border.
//
// Setting a property to the value it has does nothing. Setting another value
// stores it and repaints at once: the picture is composed in the meter's own
// bitmap and copied onto its canvas before the setter returns. No setter
// limits or rejects a value, except that BevelWidth is kept away from 0 and
// from widths that do not fit (setbevelwidth). Because the paint needs a
// parent to draw on, a setter of a meter without one raises the canvas's
// EInvalidOperation after it has stored the value. Construction calls no
// setter and so draws nothing.
//
// Values too large for 32-bit sums of spans, lit counts or coordinates are
// computed in 64 bits, so that they draw as their true values would.
//
// Threads: the owner thread only, like every control. A level measured on
// another thread reaches the meter through a posted message.

#include <cstdint>
#include <memory>

#include "sonolog/platform/controls/GraphicControl.h"
#include "sonolog/platform/gfx/Bitmap.h"
#include "sonolog/platform/gfx/Color.h"
#include "sonolog/platform/rtl/TypInfo.h"

namespace sonolog::meter {

enum class Tdbmeterstyle : std::uint8_t { dsVertical, dsHorizontal };
enum class tdbmeterdirection : std::uint8_t { ddRightDown, ddLeftUp };

class Tdbmeter : public controls::TGraphicControl {
public:
  explicit Tdbmeter(rtl::TComponent* AOwner);
  ~Tdbmeter() override;

  controls::TPanelBevel BevelStyle() const { return FBevelStyle; }
  void setbevelstyle(controls::TPanelBevel Value);
  std::uint8_t BevelWidth() const { return FBevelWidth; }
  // 0 is stored as 1, and so is a width above a third of Width or Height.
  void setbevelwidth(std::uint8_t Value);
  gfx::TColor GreenColor() const { return FZoneColors[0][1]; }
  void setgreencolor(gfx::TColor Value);
  int Greens() const { return FCountGreen; }
  void setgreens(int Value);
  int GreenMax() const { return FMaxGreen; }
  void setgreenmax(int Value);
  gfx::TColor GreenBack() const { return FZoneColors[0][0]; }
  void setgreenback(gfx::TColor Value);
  gfx::TColor YellowColor() const { return FZoneColors[1][1]; }
  void setyellowcolor(gfx::TColor Value);
  int Yellows() const { return FCountYellow; }
  void setyellows(int Value);
  int YellowMax() const { return FMaxYellow; }
  void setyellowmax(int Value);
  gfx::TColor YellowBack() const { return FZoneColors[1][0]; }
  void setyellowback(gfx::TColor Value);
  gfx::TColor RedColor() const { return FZoneColors[2][1]; }
  void setredcolor(gfx::TColor Value);
  int Reds() const { return FCountRed; }
  void setreds(int Value);
  int RedMax() const { return FMaxRed; }
  void setredmax(int Value);
  gfx::TColor RedBack() const { return FZoneColors[2][0]; }
  void setredback(gfx::TColor Value);
  bool ShowJustOne() const { return FShowJustOne; }
  void setshowjustone(bool Value);
  int SepWidth() const { return FSepWidth; }
  void setsepwidth(int Value);
  gfx::TColor SepColor() const { return FSepColor; }
  void setsepcolor(gfx::TColor Value);
  Tdbmeterstyle Style() const { return FStyle; }
  void setstyle(Tdbmeterstyle Value);
  tdbmeterdirection Direction() const { return FDirection; }
  void setdirection(tdbmeterdirection Value);
  int Position() const { return FPosition; }
  void setposition(int Value);

  // What the platform calls to have the meter drawn; it runs paint.
  void Paint() override;

  // Left, Top, Width and Height as every control publishes them; then the
  // meter's twenty properties in the order above, none with a storage default,
  // so all are stored; then DragCursor, DragMode, Visible, OnDragDrop,
  // OnDragOver, OnEndDrag, OnMouseDown, OnMouseMove and OnMouseUp. BevelStyle
  // is the enumeration bvNone, bvLowered, bvRaised, bvSpace (0 to 3); colours
  // take the platform's colour names and 32-bit values; other values raise
  // ERangeError.
  static const rtl::TPropList& PublishedProperties();

protected:
  // Composes the whole picture in FBitmap and copies it onto the canvas.
  void paint();
  // The number of lit segments for Position, Total being the number of
  // segments; see MeterScale.h.
  int getlpos(int Total) const;
  int kompx(int X) const { return Width() - X - 1; }
  int kompy(int Y) const { return Height() - Y - 1; }

private:
  // The plain setter: an unchanged value does nothing, another is stored and
  // painted.
  template <class T>
  void Assign(T& Field, T Value);

  controls::TPanelBevel FBevelStyle;
  std::uint8_t FBevelWidth;
  int FCountGreen;
  int FCountYellow;
  int FCountRed;
  int FMaxGreen;
  int FMaxYellow;
  int FMaxRed;
  // Rows green, yellow, red; columns unlit, lit.
  gfx::TColor FZoneColors[3][2];
  bool FShowJustOne;
  int FSepWidth;
  gfx::TColor FSepColor;
  Tdbmeterstyle FStyle;
  tdbmeterdirection FDirection;
  int FPosition;
  std::unique_ptr<gfx::TBitmap> FBitmap;
};

} // namespace sonolog::meter
