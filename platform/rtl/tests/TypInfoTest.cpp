#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace rtl {
namespace {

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
    static const TPropList List = {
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
    return List;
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

const TPropInfo& Prop(std::string_view Name) {
  const TPropInfo* Info = FindPropInfo(TSample::Properties(), Name);
  if (Info == nullptr) {
    throw std::runtime_error("no property " + std::string(Name));
  }
  return *Info;
}

TEST(TypInfo, DescriptionsCarryKindTypeAndDefault) {
  struct TCase {
    const char* Name;
    TTypeKind Kind;
    const char* TypeName;
    std::optional<std::int64_t> Default;
  };
  const TCase Cases[] = {
      {"Name", TTypeKind::tkString, "string", std::nullopt},
      {"Volume", TTypeKind::tkInteger, "Integer", 100},
      {"Channels", TTypeKind::tkInteger, "Word", 2},
      {"SampleFormat", TTypeKind::tkEnumeration, "TSampleFormat", 1},
      {"Active", TTypeKind::tkBoolean, "Boolean", 0},
      {"Next", TTypeKind::tkClass, "TSample", std::nullopt},
      {"OnChange", TTypeKind::tkMethod, "TNotifyEvent", std::nullopt},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TPropInfo& Info = Prop(C.Name);
    EXPECT_EQ(Info.Kind, C.Kind);
    EXPECT_EQ(Info.TypeName, C.TypeName);
    EXPECT_EQ(Info.Default, C.Default);
  }
  EXPECT_EQ(FindPropInfo(TSample::Properties(), "sampleformat"), &Prop("SampleFormat"));
  EXPECT_EQ(FindPropInfo(TSample::Properties(), "Missing"), nullptr);
  EXPECT_FALSE(Prop("ReadOnlyVolume").SetOrd);
}

TEST(TypInfo, AccessorsRoundTripThroughTheObject) {
  TSample Sample(nullptr);
  TSample Other(nullptr);
  TObject& Object = Sample;

  Prop("Name").SetStr(Object, "Mic1");
  Prop("Volume").SetOrd(Object, -5);
  Prop("Channels").SetOrd(Object, 65535);
  Prop("SampleFormat").SetOrd(Object, 2);
  Prop("Active").SetOrd(Object, 1);
  Prop("Caption").SetStr(Object, "Left");
  Prop("Next").SetObj(Object, &Other);
  int Calls = 0;
  Prop("OnChange").SetMethod(Object, [&](TObject* Sender) { Calls += Sender == &Sample; });

  EXPECT_EQ(Sample.Name(), "Mic1");
  EXPECT_EQ(Prop("Name").GetStr(Object), "Mic1");
  EXPECT_EQ(Prop("Volume").GetOrd(Object), -5);
  EXPECT_EQ(Prop("Channels").GetOrd(Object), 65535);
  EXPECT_EQ(Sample.SampleFormat(), TSampleFormat::sf24Bit);
  EXPECT_EQ(GetEnumName(Prop("SampleFormat"), Prop("SampleFormat").GetOrd(Object)), "sf24Bit");
  EXPECT_EQ(Prop("Active").GetOrd(Object), 1);
  EXPECT_EQ(Prop("Caption").GetStr(Object), "Left");
  EXPECT_EQ(Prop("Next").GetObj(Object), &Other);
  Prop("OnChange").GetMethod(Object)(&Sample);
  EXPECT_EQ(Calls, 1);
}

TEST(TypInfo, OutOfRangeValuesAndWrongClassesAreRefused) {
  TSample Sample(nullptr);
  TComponent Plain(nullptr);
  const struct {
    const char* Name;
    std::int64_t Value;
  } Cases[] = {
      {"Volume", std::int64_t{1} << 31}, {"Channels", 65536}, {"Channels", -1},
      {"SampleFormat", 3},              {"SampleFormat", -1}, {"Active", 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " = " + std::to_string(C.Value));
    const std::int64_t Before = Prop(C.Name).GetOrd(Sample);
    EXPECT_THROW(Prop(C.Name).SetOrd(Sample, C.Value), ERangeError);
    EXPECT_EQ(Prop(C.Name).GetOrd(Sample), Before);
  }
  EXPECT_THROW(Prop("Next").SetObj(Sample, &Plain), EConvertError);
  EXPECT_EQ(Sample.Next(), nullptr);
  EXPECT_THROW(Prop("Volume").GetOrd(Plain), EInvalidOperation);
  EXPECT_EQ(Prop("Name").GetStr(Plain), "") << "an inherited property applies to the base class";
}

TEST(TypInfo, EnumNamesMapBothWays) {
  const TPropInfo& Format = Prop("SampleFormat");
  EXPECT_EQ(GetEnumValue(Format, "SF16BIT"), 1);
  EXPECT_EQ(GetEnumValue(Format, "sf32Bit"), -1);
  EXPECT_EQ(GetEnumName(Format, 3), "");
  EXPECT_EQ(GetEnumValue(Prop("Active"), "True"), 1);
}

} // namespace
} // namespace rtl
