#pragma once
// TColor: a colour as the platform writes it, 0x00BBGGRR, red in the lowest
// byte. This platform has no system or palette colours, so the top byte means
// nothing: drawing ignores it and every pixel holds it as 0.

#include <cstdint>

namespace gfx {

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clGray = 0x00808080;
constexpr TColor clSilver = 0x00C0C0C0;
constexpr TColor clLime = 0x0000FF00;
constexpr TColor clYellow = 0x0000FFFF;
constexpr TColor clRed = 0x000000FF;

// What reading a pixel outside a canvas's surface returns; no pixel holds it.
constexpr TColor CLR_INVALID = 0xFFFFFFFF;

constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return TColor(R) | TColor(G) << 8 | TColor(B) << 16;
}
constexpr std::uint8_t GetRValue(TColor Color) { return std::uint8_t(Color); }
constexpr std::uint8_t GetGValue(TColor Color) { return std::uint8_t(Color >> 8); }
constexpr std::uint8_t GetBValue(TColor Color) { return std::uint8_t(Color >> 16); }

// The colour a pixel receives.
constexpr TColor PixelColor(TColor Color) { return Color & 0x00FFFFFF; }

} // namespace gfx
