/*
 * Checks how colours become drawn RGB values, names and property ordinals. ColorToRGB is expected
 * to look up system colours in a fixed table and to keep only the low 24 bits of any other value.
 * ColorIdents is checked to map every name to a distinct value and back again. ColorProperty is
 * expected to carry a TColor as a signed 32-bit ordinal while also taking the unsigned reading.
 */
#include "sonolog/platform/gfx/Color.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sonolog::gfx {
namespace {

// Out-of-range system indexes such as 25, 31 and 0x0001000F are expected to draw black, a plain
// colour with top byte 0x02 loses that byte, and clNone draws white.
TEST(ColorTest, ColorToRGBLooksUpSystemColoursAndDropsAnyOtherTopByte) {
  const struct {
    TColor Color;
    TColor Drawn;
  } cases[] = {
      {clBtnFace, 0x00F0F0F0},
      {clWindow, clWhite},
      {clWindowText, clBlack},
      {clHighlight, RGB(0, 120, 215)},
      {clScrollBar, RGB(200, 200, 200)},
      {clMenuBar, RGB(240, 240, 240)},
      {clInfoBk, RGB(255, 255, 225)},
      {clSystemColor | 25, clBlack},
      {clSystemColor | 31, clBlack},
      {clSystemColor | 0x0001000F, clBlack},
      {0x00123456, 0x00123456},
      {0x02123456, 0x00123456},
      {clNone, clWhite},
      {clDefault, clBlack},
      {CLR_INVALID, clBlack},
  };
  for (const auto& testCase : cases) {
    // Printing in hex shows which case failed.
    EXPECT_EQ(ColorToRGB(testCase.Color), testCase.Drawn) << std::hex << testCase.Color;
  }
}

TEST(ColorTest, EveryColourNameStandsForOneValueAndBackAgain) {
  std::set<std::int64_t> values;
  for (const rtl::TIdentMapEntry& entry : ColorIdents()) {
    // insert reports false for a value already taken, so no two names share one.
    EXPECT_TRUE(values.insert(entry.Value).second) << entry.Name << " shares its value";
    EXPECT_EQ(rtl::IntToIdent(ColorIdents(), entry.Value), entry.Name);
    // ColorOrdinal must return each value unchanged, which holds only while it fits a signed
    // 32-bit int.
    EXPECT_EQ(entry.Value, ColorOrdinal(TColor(entry.Value))) << entry.Name << " is not a signed 32-bit ordinal";
    EXPECT_EQ(rtl::IdentToInt(ColorIdents(), entry.Name), entry.Value);
  }
  EXPECT_EQ(ColorIdents().size(), 52u);
  // Lookup ignores case, since the all-capitals name is found.
  EXPECT_EQ(rtl::IdentToInt(ColorIdents(), "CLBTNFACE"), -16777201);
  EXPECT_EQ(rtl::IdentToInt(ColorIdents(), "clNone"), 0x1FFFFFFF);
  EXPECT_EQ(rtl::IdentToInt(ColorIdents(), "clMoneyGreen"), 0x00C0DCC0);
  // An unnamed value or a misspelt name yields nullopt.
  EXPECT_EQ(rtl::IntToIdent(ColorIdents(), 0x00123456), std::nullopt);
  EXPECT_EQ(rtl::IdentToInt(ColorIdents(), "clBtnFaces"), std::nullopt);
}

// A minimal component whose getter and setter ColorProperty can bind to.
class TSwatch : public rtl::TComponent {
public:
  using sonolog::rtl::TComponent::TComponent;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }

private:
  TColor FColor = clBlack;
};

TEST(ColorTest, AColourPropertyCarriesThePlatformsSignedOrdinalsAndTakesEitherReading) {
  const rtl::TPropInfo info = ColorProperty<TSwatch>("Color", &TSwatch::Color, &TSwatch::SetColor, clBtnFace);
  EXPECT_EQ(info.TypeName, "TColor");
  EXPECT_EQ(info.Default, -16777201);
  TSwatch swatch(nullptr);
  info.SetOrd(swatch, -16777201);
  EXPECT_EQ(swatch.Color(), clBtnFace);
  EXPECT_EQ(info.GetOrd(swatch), -16777201);
  // 0xFFFFFFFF is accepted as the unsigned reading of the same 32 bits and reads back as -1.
  info.SetOrd(swatch, 0xFFFFFFFF);
  EXPECT_EQ(swatch.Color(), 0xFFFFFFFFu);
  EXPECT_EQ(info.GetOrd(swatch), -1);
  info.SetOrd(swatch, 0x00123456);
  EXPECT_EQ(info.GetOrd(swatch), 0x00123456);
  info.SetOrd(swatch, INT32_MIN);
  EXPECT_EQ(swatch.Color(), 0x80000000u);
  // One below INT32_MIN and 2^32 lie outside both readings; the throw must leave the colour
  // unchanged.
  for (const std::int64_t outside : {std::int64_t(INT32_MIN) - 1, std::int64_t(0x100000000)}) {
    EXPECT_THROW(info.SetOrd(swatch, outside), rtl::ERangeError) << outside;
  }
  EXPECT_EQ(swatch.Color(), 0x80000000u);
}

} // namespace
} // namespace sonolog::gfx
