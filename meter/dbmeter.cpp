/*
 * Builds the segmented meter, its setters and its published property table. The constructor fills
 * every field directly, so a new meter has 3 green, 2 yellow and 1 red segment over spans of 50,
 * 25 and 25 Position units, and nothing is painted. Each plain setter goes through Assign, which
 * skips an unchanged value and otherwise stores it and repaints; setbevelwidth first moves the
 * width into its allowed range. The property table is made once, on the first call of
 * PublishedProperties, from the control's properties, the meter's own and the republished ones, in
 * that order.
 */
#include "sonolog/meter/dbmeter.h"

#include "sonolog/platform/controls/Control.h"

namespace sonolog::meter {

// No setter is called here, so no Paint runs and a meter without a parent can be built.
Tdbmeter::Tdbmeter(rtl::TComponent* AOwner) : controls::TGraphicControl(AOwner) {
  SetWidth(80);
  SetHeight(17);
  FBevelStyle = controls::bvLowered;
  FBevelWidth = 1;
  FShowJustOne = false;
  FCountGreen = 3;
  // Row 0 is green, 1 yellow, 2 red; column 1 is the lit colour and column 0 the unlit one, the
  // same for all three zones.
  FZoneColors[0][1] = 0x0000FF00;
  FZoneColors[1][1] = 0x0000FFFF;
  FZoneColors[2][1] = 0x000000FF;
  FZoneColors[0][0] = 0x00808080;
  FZoneColors[1][0] = 0x00808080;
  FZoneColors[2][0] = 0x00808080;
  FCountYellow = 2;
  FCountRed = 1;
  FMaxGreen = 50;
  FMaxYellow = 25;
  FMaxRed = 25;
  FSepWidth = 1;
  FSepColor = 0x00C0C0C0;
  FStyle = Tdbmeterstyle::dsHorizontal;
  FDirection = tdbmeterdirection::ddRightDown;
  FPosition = 0;
  FBitmap = std::make_unique<gfx::TBitmap>();
}

// The bitmap goes first, before the control parts of the meter.
Tdbmeter::~Tdbmeter() { FBitmap.reset(); }

// The compare keeps a repeated value from repainting; the store comes before Paint, so a value
// stays set even when Paint raises for a meter without a parent.
template <class T>
void Tdbmeter::Assign(T& Field, T Value) {
  if (Field == Value) {
    return;
  }
  Field = Value;
  Paint();
}

void Tdbmeter::setbevelstyle(controls::TPanelBevel Value) { Assign(FBevelStyle, Value); }

// The compare uses the value as given, so asking for 0 when the width is 1 still stores 1 and
// repaints.
void Tdbmeter::setbevelwidth(std::uint8_t Value) {
  if (Value == FBevelWidth) {
    return;
  }
  if (Value == 0) {
    Value = 1;
  }
  // With the default 80 by 17, 17 / 3 is 5, so asking for 6 stores 1.
  if (Height() / 3 < Value || Width() / 3 < Value) {
    Value = 1;
  }
  FBevelWidth = Value;
  Paint();
}

void Tdbmeter::setgreencolor(gfx::TColor Value) { Assign(FZoneColors[0][1], Value); }
void Tdbmeter::setgreens(int Value) { Assign(FCountGreen, Value); }
void Tdbmeter::setgreenmax(int Value) { Assign(FMaxGreen, Value); }
void Tdbmeter::setgreenback(gfx::TColor Value) { Assign(FZoneColors[0][0], Value); }
void Tdbmeter::setyellowcolor(gfx::TColor Value) { Assign(FZoneColors[1][1], Value); }
void Tdbmeter::setyellows(int Value) { Assign(FCountYellow, Value); }
void Tdbmeter::setyellowmax(int Value) { Assign(FMaxYellow, Value); }
void Tdbmeter::setyellowback(gfx::TColor Value) { Assign(FZoneColors[1][0], Value); }
void Tdbmeter::setredcolor(gfx::TColor Value) { Assign(FZoneColors[2][1], Value); }
void Tdbmeter::setreds(int Value) { Assign(FCountRed, Value); }
void Tdbmeter::setredmax(int Value) { Assign(FMaxRed, Value); }
void Tdbmeter::setredback(gfx::TColor Value) { Assign(FZoneColors[2][0], Value); }
void Tdbmeter::setshowjustone(bool Value) { Assign(FShowJustOne, Value); }
void Tdbmeter::setsepwidth(int Value) { Assign(FSepWidth, Value); }
void Tdbmeter::setsepcolor(gfx::TColor Value) { Assign(FSepColor, Value); }
void Tdbmeter::setstyle(Tdbmeterstyle Value) { Assign(FStyle, Value); }
void Tdbmeter::setdirection(tdbmeterdirection Value) { Assign(FDirection, Value); }
void Tdbmeter::setposition(int Value) { Assign(FPosition, Value); }

namespace {

// Fixes the template argument, so the list below names only the getter and setter.
rtl::TPropInfo ColorProperty(std::string Name, gfx::TColor (Tdbmeter::*Get)() const,
                             void (Tdbmeter::*Set)(gfx::TColor)) {
  return gfx::ColorProperty<Tdbmeter>(std::move(Name), Get, Set);
}

// The platform's TPanelBevel, read and written by name. The setter itself
// takes any byte, as the meter rejects nothing, but a description only offers
// the four names.
rtl::TPropInfo BevelStyleProperty() {
  // Begins as an integer property and is turned into an enumeration read and written by name.
  rtl::TPropInfo info = rtl::IntegerProperty<Tdbmeter>("BevelStyle", &Tdbmeter::BevelStyle, &Tdbmeter::setbevelstyle);
  info.TypeName = "TPanelBevel";
  info.Kind = rtl::TTypeKind::tkEnumeration;
  info.EnumNames = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  // The original setter is captured by value and called only after the ordinal has been checked
  // against the four names.
  info.SetOrd = [set = info.SetOrd, count = info.EnumNames.size()](rtl::TObject& Object, std::int64_t Value) {
    set(Object, rtl::detail::CheckOrdinal(Value, count));
  };
  return info;
}

// The order here is the published order: the control's own, the meter's twenty, then the
// republished ones.
rtl::TPropList MeterProperties() {
  rtl::TPropList list = controls::TControl::PublishedProperties();
  const rtl::TPropList own{
      BevelStyleProperty(),
      rtl::IntegerProperty<Tdbmeter>("BevelWidth", &Tdbmeter::BevelWidth, &Tdbmeter::setbevelwidth),
      ColorProperty("GreenColor", &Tdbmeter::GreenColor, &Tdbmeter::setgreencolor),
      rtl::IntegerProperty<Tdbmeter>("Greens", &Tdbmeter::Greens, &Tdbmeter::setgreens),
      rtl::IntegerProperty<Tdbmeter>("GreenMax", &Tdbmeter::GreenMax, &Tdbmeter::setgreenmax),
      ColorProperty("GreenBack", &Tdbmeter::GreenBack, &Tdbmeter::setgreenback),
      ColorProperty("YellowColor", &Tdbmeter::YellowColor, &Tdbmeter::setyellowcolor),
      rtl::IntegerProperty<Tdbmeter>("Yellows", &Tdbmeter::Yellows, &Tdbmeter::setyellows),
      rtl::IntegerProperty<Tdbmeter>("YellowMax", &Tdbmeter::YellowMax, &Tdbmeter::setyellowmax),
      ColorProperty("YellowBack", &Tdbmeter::YellowBack, &Tdbmeter::setyellowback),
      ColorProperty("RedColor", &Tdbmeter::RedColor, &Tdbmeter::setredcolor),
      rtl::IntegerProperty<Tdbmeter>("Reds", &Tdbmeter::Reds, &Tdbmeter::setreds),
      rtl::IntegerProperty<Tdbmeter>("RedMax", &Tdbmeter::RedMax, &Tdbmeter::setredmax),
      ColorProperty("RedBack", &Tdbmeter::RedBack, &Tdbmeter::setredback),
      rtl::BooleanProperty<Tdbmeter>("ShowJustOne", &Tdbmeter::ShowJustOne, &Tdbmeter::setshowjustone),
      rtl::IntegerProperty<Tdbmeter>("SepWidth", &Tdbmeter::SepWidth, &Tdbmeter::setsepwidth),
      ColorProperty("SepColor", &Tdbmeter::SepColor, &Tdbmeter::setsepcolor),
      rtl::EnumProperty<Tdbmeter>("Style", &Tdbmeter::Style, &Tdbmeter::setstyle, {"dsVertical", "dsHorizontal"}),
      rtl::EnumProperty<Tdbmeter>("Direction", &Tdbmeter::Direction, &Tdbmeter::setdirection,
                                  {"ddRightDown", "ddLeftUp"}),
      rtl::IntegerProperty<Tdbmeter>("Position", &Tdbmeter::Position, &Tdbmeter::setposition),
  };
  // Appended after the control's properties, so the meter's keep the order of the list above.
  list.insert(list.end(), own.begin(), own.end());
  const rtl::TPropList& inherited = controls::TControl::RepublishableProperties();
  list.insert(list.end(), inherited.begin(), inherited.end());
  return list;
}

} // namespace

const rtl::TPropList& Tdbmeter::PublishedProperties() {
  // Built on the first call only; every later call returns the same list.
  static const rtl::TPropList properties = MeterProperties();
  return properties;
}

} // namespace sonolog::meter
