/*
 * Checks the property descriptions that TypInfo builds from getter and setter pairs. TSample
 * exposes nine of them through a function-local static TPropList, and Prop looks one up by name
 * with FindPropInfo. The tests compare each description's kind, type name and default. They
 * round-trip values through the type-erased accessors on a TObject reference. They check that
 * out-of-range ordinals and wrong classes are refused without changing the object, and that enum
 * names map to ordinals both ways.
 */
#include "sonolog/platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace sonolog::rtl {
namespace {

// Declaration order gives the ordinals 0, 1 and 2. These match the name list passed to
// EnumProperty, and the default sf16Bit is stored as 1.
enum class TSampleFormat { sf8Bit, sf16Bit, sf24Bit };

class TSample : public TComponent {
public:
  using TComponent::TComponent;

  std::int32_t Volume() const { return FVolume; }
  void SetVolume(std::int32_t Value) { FVolume = Value; }
  std::uint16_t Channels() const { return FChannels; }
  void SetChannels(std::uint16_t Value) { FChannels = Value; }
  TSampleFormat SampleFormat() const { return FFormat; }
  void SetSampleFormat(TSampleFormat Value) { FFormat = Value; }
  bool Active() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }
  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  TSample* Next() const { return FNext; }
  void SetNext(TSample* Value) { FNext = Value; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

  static const TPropList& Properties() {
    static const TPropList list = {
        StringProperty("Name", &TComponent::Name, &TComponent::SetName),
        IntegerProperty<TSample>("Volume", &TSample::Volume, &TSample::SetVolume, 100),
        IntegerProperty<TSample>("Channels", &TSample::Channels, &TSample::SetChannels, 2),
        IntegerProperty<TSample>("ReadOnlyVolume", &TSample::Volume, nullptr),
        EnumProperty<TSample>("SampleFormat", &TSample::SampleFormat, &TSample::SetSampleFormat,
                              {"sf8Bit", "sf16Bit", "sf24Bit"}, TSampleFormat::sf16Bit),
        BooleanProperty<TSample>("Active", &TSample::Active, &TSample::SetActive, false),
        StringProperty<TSample>("Caption", &TSample::Caption, &TSample::SetCaption),
        ClassProperty<TSample>("Next", &TSample::Next, &TSample::SetNext),
        EventProperty<TSample>("OnChange", &TSample::OnChange, &TSample::SetOnChange),
    };
    return list;
  }

private:
  std::int32_t FVolume = 100;
  std::uint16_t FChannels = 2;
  TSampleFormat FFormat = TSampleFormat::sf16Bit;
  bool FActive = false;
  std::string FCaption;
  TSample* FNext = nullptr;
  TNotifyEvent FOnChange;
};

// Throws instead of returning null, so a misspelled name fails the test rather than dereferencing
// nothing.
const TPropInfo& Prop(std::string_view Name) {
  const TPropInfo* info = FindPropInfo(TSample::Properties(), Name);
  if (info == nullptr) {
    throw std::runtime_error("no property " + std::string(Name));
  }
  return *info;
}

TEST(TypInfo, DescriptionsCarryKindTypeAndDefault) {
  struct TCase {
    const char* Name;
    TTypeKind Kind;
    const char* TypeName;
    std::optional<std::int64_t> Default;
  };
  // The type name follows the C++ type, so int32 shows as Integer and uint16 as Word. Defaults are
  // kept as ordinals: 1 for the enum and 0 for false. String, class and event properties have
  // none.
  const TCase cases[] = {
      {"Name", TTypeKind::tkString, "string", std::nullopt},
      {"Volume", TTypeKind::tkInteger, "Integer", 100},
      {"Channels", TTypeKind::tkInteger, "Word", 2},
      {"SampleFormat", TTypeKind::tkEnumeration, "TSampleFormat", 1},
      {"Active", TTypeKind::tkBoolean, "Boolean", 0},
      {"Next", TTypeKind::tkClass, "TSample", std::nullopt},
      {"OnChange", TTypeKind::tkMethod, "TNotifyEvent", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPropInfo& info = Prop(c.Name);
    EXPECT_EQ(info.Kind, c.Kind);
    EXPECT_EQ(info.TypeName, c.TypeName);
    EXPECT_EQ(info.Default, c.Default);
  }
  // Lookup ignores case and returns the same entry.
  EXPECT_EQ(FindPropInfo(TSample::Properties(), "sampleformat"), &Prop("SampleFormat"));
  EXPECT_EQ(FindPropInfo(TSample::Properties(), "Missing"), nullptr);
  EXPECT_FALSE(Prop("ReadOnlyVolume").SetOrd);
}

TEST(TypInfo, AccessorsRoundTripThroughTheObject) {
  TSample sample(nullptr);
  TSample other(nullptr);
  TObject& object = sample;

  Prop("Name").SetStr(object, "Mic1");
  Prop("Volume").SetOrd(object, -5);
  // 65535 is the top of uint16 and must be accepted.
  Prop("Channels").SetOrd(object, 65535);
  Prop("SampleFormat").SetOrd(object, 2);
  Prop("Active").SetOrd(object, 1);
  Prop("Caption").SetStr(object, "Left");
  Prop("Next").SetObj(object, &other);
  int calls = 0;
  Prop("OnChange").SetMethod(object, [&](TObject* Sender) { calls += Sender == &sample; });

  EXPECT_EQ(sample.Name(), "Mic1");
  EXPECT_EQ(Prop("Name").GetStr(object), "Mic1");
  EXPECT_EQ(Prop("Volume").GetOrd(object), -5);
  EXPECT_EQ(Prop("Channels").GetOrd(object), 65535);
  EXPECT_EQ(sample.SampleFormat(), TSampleFormat::sf24Bit);
  EXPECT_EQ(GetEnumName(Prop("SampleFormat"), Prop("SampleFormat").GetOrd(object)), "sf24Bit");
  EXPECT_EQ(Prop("Active").GetOrd(object), 1);
  EXPECT_EQ(Prop("Caption").GetStr(object), "Left");
  EXPECT_EQ(Prop("Next").GetObj(object), &other);
  Prop("OnChange").GetMethod(object)(&sample);
  EXPECT_EQ(calls, 1);
}

TEST(TypInfo, OutOfRangeValuesAndWrongClassesAreRefused) {
  TSample sample(nullptr);
  TComponent plain(nullptr);
  const struct {
    const char* Name;
    std::int64_t Value;
  } cases[] = {
      {"Volume", std::int64_t{1} << 31},
      {"Channels", 65536},
      {"Channels", -1},
      {"SampleFormat", 3},
      {"SampleFormat", -1},
      {"Active", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " = " + std::to_string(c.Value));
    const std::int64_t before = Prop(c.Name).GetOrd(sample);
    EXPECT_THROW(Prop(c.Name).SetOrd(sample, c.Value), ERangeError);
    EXPECT_EQ(Prop(c.Name).GetOrd(sample), before);
  }
  // A TComponent that is not a TSample cannot become Next, and reading a TSample property from it
  // raises EInvalidOperation.
  EXPECT_THROW(Prop("Next").SetObj(sample, &plain), EConvertError);
  EXPECT_EQ(sample.Next(), nullptr);
  EXPECT_THROW(Prop("Volume").GetOrd(plain), EInvalidOperation);
  EXPECT_EQ(Prop("Name").GetStr(plain), "") << "an inherited property applies to the base class";
}

TEST(TypInfo, EnumNamesMapBothWays) {
  const TPropInfo& format = Prop("SampleFormat");
  // Name lookup ignores case and gives -1 for an unknown name. An ordinal past the last name gives
  // empty text, and a Boolean property maps "True" to 1.
  EXPECT_EQ(GetEnumValue(format, "SF16BIT"), 1);
  EXPECT_EQ(GetEnumValue(format, "sf32Bit"), -1);
  EXPECT_EQ(GetEnumName(format, 3), "");
  EXPECT_EQ(GetEnumValue(Prop("Active"), "True"), 1);
}

} // namespace
} // namespace sonolog::rtl
