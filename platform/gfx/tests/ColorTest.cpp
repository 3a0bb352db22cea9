#include "platform/gfx/Color.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace gfx {
namespace {

TEST(ColorTest, ColorToRGBLooksUpSystemColoursAndDropsAnyOtherTopByte) {
  const struct {
    TColor Color;
    TColor Drawn;
  } Cases[] = {
      {clBtnFace, 0x00F0F0F0},         {clWindow, clWhite},           {clWindowText, clBlack},
      {clHighlight, RGB(0, 120, 215)}, {clScrollBar, RGB(200, 200, 200)}, {clMenuBar, RGB(240, 240, 240)},
      {clInfoBk, RGB(255, 255, 225)},  {clSystemColor | 25, clBlack},  {clSystemColor | 31, clBlack},
      {clSystemColor | 0x0001000F, clBlack},
      {0x00123456, 0x00123456},        {0x02123456, 0x00123456},      {clNone, clWhite},
      {clDefault, clBlack},            {CLR_INVALID, clBlack},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(ColorToRGB(Case.Color), Case.Drawn) << std::hex << Case.Color;
  }
}

TEST(ColorTest, EveryColourNameStandsForOneValueAndBackAgain) {
  std::set<std::int64_t> Values;
  for (const rtl::TIdentMapEntry& Entry : ColorIdents()) {
    EXPECT_TRUE(Values.insert(Entry.Value).second) << Entry.Name << " shares its value";
    EXPECT_EQ(rtl::IntToIdent(ColorIdents(), Entry.Value), Entry.Name);
    EXPECT_EQ(Entry.Value, ColorOrdinal(TColor(Entry.Value))) << Entry.Name << " is not a signed 32-bit ordinal";
    EXPECT_EQ(rtl::IdentToInt(ColorIdents(), Entry.Name), Entry.Value);
  }
  EXPECT_EQ(ColorIdents().size(), 52u);
  EXPECT_EQ(rtl::IdentToInt(ColorIdents(), "CLBTNFACE"), -16777201);
  EXPECT_EQ(rtl::IdentToInt(ColorIdents(), "clNone"), 0x1FFFFFFF);
  EXPECT_EQ(rtl::IdentToInt(ColorIdents(), "clMoneyGreen"), 0x00C0DCC0);
  EXPECT_EQ(rtl::IntToIdent(ColorIdents(), 0x00123456), std::nullopt);
  EXPECT_EQ(rtl::IdentToInt(ColorIdents(), "clBtnFaces"), std::nullopt);
}

class TSwatch : public rtl::TComponent {
public:
  using rtl::TComponent::TComponent;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }

private:
  TColor FColor = clBlack;
};

TEST(ColorTest, AColourPropertyCarriesThePlatformsSignedOrdinalsAndTakesEitherReading) {
  const rtl::TPropInfo Info = ColorProperty<TSwatch>("Color", &TSwatch::Color, &TSwatch::SetColor, clBtnFace);
  EXPECT_EQ(Info.TypeName, "TColor");
  EXPECT_EQ(Info.Default, -16777201);
  TSwatch Swatch(nullptr);
  Info.SetOrd(Swatch, -16777201);
  EXPECT_EQ(Swatch.Color(), clBtnFace);
  EXPECT_EQ(Info.GetOrd(Swatch), -16777201);
  Info.SetOrd(Swatch, 0xFFFFFFFF);
  EXPECT_EQ(Swatch.Color(), 0xFFFFFFFFu);
  EXPECT_EQ(Info.GetOrd(Swatch), -1);
  Info.SetOrd(Swatch, 0x00123456);
  EXPECT_EQ(Info.GetOrd(Swatch), 0x00123456);
  Info.SetOrd(Swatch, INT32_MIN);
  EXPECT_EQ(Swatch.Color(), 0x80000000u);
  for (const std::int64_t Outside : {std::int64_t(INT32_MIN) - 1, std::int64_t(0x100000000)}) {
    EXPECT_THROW(Info.SetOrd(Swatch, Outside), rtl::ERangeError) << Outside;
  }
  EXPECT_EQ(Swatch.Color(), 0x80000000u);
}

} // namespace
} // namespace gfx
