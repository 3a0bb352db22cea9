#pragma once
// TColor: a colour as the platform writes it, 0x00BBGGRR, red in the lowest
// byte. A top byte of 0xFF marks a system colour, whose low byte is the
// platform's colour index (clBtnFace = 0xFF00000F, from COLOR_BTNFACE = 15):
// it is kept as that value, and drawn as this desktop's RGB for the index
// (ColorToRGB). Any other top byte means nothing here: drawing ignores it.

#include <cstdint>

#include "sonolog/platform/rtl/TypInfo.h"

namespace sonolog::gfx {

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clMaroon = 0x00000080;
constexpr TColor clGreen = 0x00008000;
constexpr TColor clOlive = 0x00008080;
constexpr TColor clNavy = 0x00800000;
constexpr TColor clPurple = 0x00800080;
constexpr TColor clTeal = 0x00808000;
constexpr TColor clGray = 0x00808080;
constexpr TColor clSilver = 0x00C0C0C0;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clLime = 0x0000FF00;
constexpr TColor clYellow = 0x0000FFFF;
constexpr TColor clBlue = 0x00FF0000;
constexpr TColor clFuchsia = 0x00FF00FF;
constexpr TColor clAqua = 0x00FFFF00;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clMoneyGreen = 0x00C0DCC0;
constexpr TColor clSkyBlue = 0x00F0CAA6;
constexpr TColor clCream = 0x00F0FBFF;
constexpr TColor clMedGray = 0x00A4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

// What reading a pixel outside a canvas's surface returns; no pixel holds it.
constexpr TColor CLR_INVALID = 0xFFFFFFFF;

constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return TColor(R) | TColor(G) << 8 | TColor(B) << 16;
}
constexpr std::uint8_t GetRValue(TColor Color) { return std::uint8_t(Color); }
constexpr std::uint8_t GetGValue(TColor Color) { return std::uint8_t(Color >> 8); }
constexpr std::uint8_t GetBValue(TColor Color) { return std::uint8_t(Color >> 16); }

// The RGB that Color is drawn with, top byte 0: a system colour through this
// desktop's table (an index the platform does not define draws black, as the
// platform's look-up answers 0 for it), every other colour as its low three
// bytes. Every pixel that drawing writes passes through here.
TColor ColorToRGB(TColor Color);

// The platform's colour names: the standard colours, clNone, clDefault and
// the system colours, each with its ordinal (ColorOrdinal).
const rtl::TIdentMap& ColorIdents();

// The ordinal of Color as the platform's published properties carry it: its
// TColor is a signed 32-bit integer, so clBtnFace is -16777201.
constexpr std::int64_t ColorOrdinal(TColor Color) { return std::int32_t(Color); }

// A published TColor property: written by name where its value has one and
// otherwise in decimal, as its signed ordinal (ColorOrdinal), which is what
// the platform's reader accepts; read by name, in decimal or as $hex. Either
// reading of the 32 bits is taken (-16777201 and 4278190095 are clBtnFace);
// values outside 32 bits raise ERangeError.
template <class C>
rtl::TPropInfo ColorProperty(std::string Name, TColor (C::*Get)() const, rtl::TPropSetter<C, TColor> Set,
                             std::optional<TColor> Default = std::nullopt) {
  rtl::TPropInfo info = rtl::IntegerProperty<C>(std::move(Name), Get, Set);
  info.TypeName = "TColor";
  info.Idents = &ColorIdents();
  if (Default) {
    info.Default = ColorOrdinal(*Default);
  }
  info.GetOrd = [asUnsigned = info.GetOrd](const rtl::TObject& Object) {
    return ColorOrdinal(TColor(asUnsigned(Object)));
  };
  if (info.SetOrd) {
    info.SetOrd = [asUnsigned = info.SetOrd](rtl::TObject& Object, std::int64_t Value) {
      asUnsigned(Object, Value < 0 && Value >= INT32_MIN ? Value + (std::int64_t(1) << 32) : Value);
    };
  }
  return info;
}

} // namespace sonolog::gfx
