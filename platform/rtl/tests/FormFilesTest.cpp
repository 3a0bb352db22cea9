/*
 * Tests reading and writing the text form format. Registered classes are built from "object Name:
 * Class ... end" blocks, their published properties are set through each class's TPropList, and
 * WriteComponentText must give back the text that was read. TWidget covers each kind of property
 * plus a read-only one, and it counts live instances so tests can confirm that a failed read frees
 * everything. TDial covers named integer values and declared defaults. The fixture registers both
 * classes before each test and unregisters them afterwards. Other tests pin error messages with
 * line numbers, the nesting and object-count limits, and designer registration.
 */
#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/FormFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sonolog::rtl {
namespace {

enum class TShape { shRound, shSquare };

// Counts live instances, so a test sees that a failed read freed everything.
class TWidget : public TComponent {
public:
  // This counts live instances; TearDown and the bad-input test expect the count back at 0.
  explicit TWidget(TComponent* AOwner) : TComponent(AOwner) { ++Live; }
  ~TWidget() override { --Live; }

  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t Value) { FSize = Value; }
  TShape Shape() const { return FShape; }
  void SetShape(TShape Value) { FShape = Value; }
  bool Lit() const { return FLit; }
  void SetLit(bool Value) { FLit = Value; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  TWidget* Partner() const { return FPartner; }
  void SetPartner(TWidget* Value) { FPartner = Value; }
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }
  // A constant getter whose property entry has no setter.
  std::int32_t Serial() const { return 7; }
  // The holder is separate from the owner. The reader sets it to the enclosing object, and the
  // writer nests objects by it, as the nesting test shows.
  TComponent* GetParentComponent() const override { return FHolder; }
  void SetParentComponent(TComponent* Value) override { FHolder = Value; }

  // The order of this list is the order in which properties are written, as the round trip of
  // SampleForm shows: Size, Shape, Lit, Caption, Partner.
  static const TPropList& PublishedProperties() {
    static const TPropList list{
        IntegerProperty<TWidget>("Size", &TWidget::Size, &TWidget::SetSize),
        EnumProperty<TWidget>("Shape", &TWidget::Shape, &TWidget::SetShape, {"shRound", "shSquare"}),
        BooleanProperty<TWidget>("Lit", &TWidget::Lit, &TWidget::SetLit),
        StringProperty<TWidget>("Caption", &TWidget::Caption, &TWidget::SetCaption),
        ClassProperty<TWidget>("Partner", &TWidget::Partner, &TWidget::SetPartner),
        EventProperty<TWidget>("OnClick", &TWidget::OnClick, &TWidget::SetOnClick),
        // Read-only: neither written nor accepted by the reader.
        IntegerProperty<TWidget>("Serial", &TWidget::Serial, nullptr),
    };
    return list;
  }

  static inline int Live = 0;

private:
  std::int32_t FSize = 0;
  TShape FShape = TShape::shRound;
  bool FLit = false;
  std::string FCaption;
  TWidget* FPartner = nullptr;
  TNotifyEvent FOnClick;
  TComponent* FHolder = nullptr;
};

enum class TMode { mdOff, mdOn, mdAuto };

// Named integers (two names for 2, the first one written) and declared
// defaults, as the platform's colours, cursors and published defaults.
const TIdentMap ToneNames{{1, "tnLow"}, {2, "tnHigh"}, {2, "tnShrill"}, {-7, "tnNone"}};

class TDial : public TComponent {
public:
  using TComponent::TComponent;

  std::int32_t Tone() const { return FTone; }
  void SetTone(std::int32_t Value) { FTone = Value; }
  TMode Mode() const { return FMode; }
  void SetMode(TMode Value) { FMode = Value; }
  std::int32_t Level() const { return FLevel; }
  void SetLevel(std::int32_t Value) { FLevel = Value; }
  bool Armed() const { return FArmed; }
  void SetArmed(bool Value) { FArmed = Value; }

  static const TPropList& PublishedProperties() {
    // The list is built in a lambda because Tone's Idents must be set after the property is
    // created.
    static const TPropList list = [] {
      TPropInfo tone = IntegerProperty<TDial>("Tone", &TDial::Tone, &TDial::SetTone);
      tone.Idents = &ToneNames;
      return TPropList{
          tone,
          EnumProperty<TDial>("Mode", &TDial::Mode, &TDial::SetMode, {"mdOff", "mdOn", "mdAuto"}, TMode::mdOff),
          IntegerProperty<TDial>("Level", &TDial::Level, &TDial::SetLevel, 5),
          BooleanProperty<TDial>("Armed", &TDial::Armed, &TDial::SetArmed, true),
      };
    }();
    return list;
  }

private:
  // FTone starts at 1 (tnLow), but Tone declares no default, so every dial writes it.
  std::int32_t FTone = 1;
  TMode FMode = TMode::mdOff;
  std::int32_t FLevel = 5;
  bool FArmed = true;
};

class FormFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Registering by name lets the reader map the class word after the colon to a constructor.
    RegisterClass(ComponentClass<TWidget>("TWidget"));
    RegisterClass(ComponentClass<TDial>("TDial"));
  }
  void TearDown() override {
    UnRegisterClass("TWidget");
    UnRegisterClass("TDial");
    // This runs after every test of the fixture, so a leaked widget fails the test that leaked it.
    EXPECT_EQ(TWidget::Live, 0);
  }
};

// Caption shows a doubled quote and #13#10 codes joined to quoted parts. Panel1 refers forward to
// Knob2, and Knob1 refers back to Panel1. Knob2 has no Partner line because its Partner is null.
const char* const SampleForm = "object Panel1: TWidget\n"
                               "  Size = -3\n"
                               "  Shape = shSquare\n"
                               "  Lit = True\n"
                               "  Caption = 'it''s'#13#10'two lines'\n"
                               "  Partner = Knob2\n"
                               "  object Knob1: TWidget\n"
                               "    Size = 2147483647\n"
                               "    Shape = shRound\n"
                               "    Lit = False\n"
                               "    Caption = ''\n"
                               "    Partner = Panel1\n"
                               "  end\n"
                               "  object Knob2: TWidget\n"
                               "    Size = 0\n"
                               "    Shape = shRound\n"
                               "    Lit = False\n"
                               "    Caption = 'x'\n"
                               "  end\n"
                               "end\n";

TEST_F(FormFilesTest, ReadingCreatesEverythingAndWritingGivesTheSameTextBack) {
  std::unique_ptr<TComponent> root(ReadComponentText(SampleForm, nullptr));
  auto& panel = dynamic_cast<TWidget&>(*root);
  ASSERT_EQ(panel.ComponentCount(), 2);
  auto& knob1 = dynamic_cast<TWidget&>(*panel.Components(0));
  auto& knob2 = dynamic_cast<TWidget&>(*panel.Components(1));
  EXPECT_EQ(panel.Size(), -3);
  EXPECT_EQ(panel.Shape(), TShape::shSquare);
  EXPECT_TRUE(panel.Lit());
  // 'it''s' reads as it's, and #13#10 becomes CR LF.
  EXPECT_EQ(panel.Caption(), "it's\r\ntwo lines");
  EXPECT_EQ(panel.Partner(), &knob2); // a reference to a component read later
  EXPECT_EQ(knob1.Partner(), &panel);
  // The reader sets each nested object's parent component to the object that encloses it.
  EXPECT_EQ(knob1.GetParentComponent(), &panel);
  EXPECT_EQ(knob2.Name(), "Knob2");

  // The comparison is exact, so properties, nesting and spelling must come back in the same order.
  EXPECT_EQ(WriteComponentText(*root), SampleForm);
}

// Inner is owned by root but held by Holder, so the writer places it inside Holder, four spaces
// deep.
TEST_F(FormFilesTest, ComponentsNestInsideTheComponentThatHoldsThem) {
  TWidget root(nullptr);
  root.SetName("Root");
  auto* holder = new TWidget(&root);
  holder->SetName("Holder");
  auto* inner = new TWidget(&root);
  inner->SetName("Inner");
  inner->SetParentComponent(holder);
  const std::string text = WriteComponentText(root);
  EXPECT_NE(text.find("  object Holder: TWidget\n"), std::string::npos);
  EXPECT_NE(text.find("    object Inner: TWidget\n"), std::string::npos);

  std::unique_ptr<TComponent> copy(ReadComponentText(text, nullptr));
  // After reading, Inner is still found directly under the root owner, with Holder as its parent
  // component.
  EXPECT_EQ(copy->FindComponent("Inner")->GetParentComponent(), copy->FindComponent("Holder"));
  EXPECT_EQ(WriteComponentText(*copy), text);
}

TEST_F(FormFilesTest, EventsAreNotWrittenAndAreReadThroughTheResolver) {
  TWidget widget(nullptr);
  widget.SetName("W");
  widget.SetOnClick([](TObject*) {});
  // An assigned event is still left out of the written text.
  EXPECT_EQ(WriteComponentText(widget).find("OnClick"), std::string::npos);

  int clicks = 0;
  const std::string text = "object W: TWidget\n  OnClick = WClick\nend\n";
  std::unique_ptr<TComponent> read(ReadComponentText(text, nullptr, [&clicks](const std::string& Method) {
    // The resolver maps a method name to a handler and returns an empty event for any other name.
    return Method == "WClick" ? TNotifyEvent([&clicks](TObject*) { ++clicks; }) : TNotifyEvent{};
  }));
  dynamic_cast<TWidget&>(*read).OnClick()(read.get());
  EXPECT_EQ(clicks, 1);
}

TEST_F(FormFilesTest, BadInputNamesLineAndWordAndLeavesNothingBehind) {
  struct TCase {
    const char* Text;
    const char* Expected; // a part of the message
  };
  const TCase cases[] = {
      {"object A: TNothing\nend\n", "line 1: unknown class 'TNothing'"},
      {"object A: TWidget\n  Colour = 3\nend\n", "line 2: unknown property 'Colour'"},
      {"object A: TWidget\n  Size 3\nend\n", "line 2: expected '=', found '3'"},
      {"object A: TWidget\n  Size = big\nend\n", "line 2: invalid value for Size 'big'"},
      {"object A: TWidget\n  Size = 12x\nend\n", "line 2: invalid number '12x'"},
      {"object A: TWidget\n  Size = $0x1F\nend\n", "line 2: invalid number '$0x1F'"},
      {"object A: TWidget\n  Size = -\nend\n", "line 2: invalid number '-'"},
      {"object A: TWidget\n  Size = $\nend\n", "line 2: invalid number '$'"},
      {"object A: TWidget\n  Size = 99999999999999999999\nend\n", "line 2: invalid number '99999999999999999999'"},
      {"object A: TWidget\n  Size = 2147483648\nend\n", "line 2: invalid value for Size"},
      {"object A: TWidget\n  Serial = 3\nend\n", "line 2: read-only property 'Serial'"},
      {"object A: TWidget\n  Shape = shOval\nend\n", "line 2: invalid value for Shape 'shOval'"},
      {"object A: TWidget\n  Lit = yes\nend\n", "line 2: invalid value for Lit 'yes'"},
      {"object A: TWidget\n  Caption = 'open\nend\n", "line 2: unterminated string ''open'"},
      {"object A: TWidget\n  object B: TWidget\n    Partner = Ghost\n  end\nend\n",
       "line 3: unknown component 'Ghost'"},
      {"object A: TWidget\n  object B: TWidget\n  end\n  object b: TWidget\n  end\nend\n", "line 4:"},
      {"object A: TWidget\n  OnClick = Handler\nend\n", "line 2: unknown method 'Handler'"},
      {"object A: TWidget\n  object B: TWidget\n", "missing end of object 'B'"},
      {"object A: TWidget\nend\nend\n", "line 3: text after the end of the form 'end'"},
      {"thing A: TWidget\nend\n", "line 1: expected object, found 'thing'"},
      {"", "line 1: expected object, found 'end of file'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      // The result is deleted so that a read that wrongly succeeds still frees its tree.
      delete ReadComponentText(c.Text, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find(c.Expected), std::string::npos) << e.Message();
    }
    // Checked after each case rather than only in TearDown, so the leaking row is named by the
    // trace.
    EXPECT_EQ(TWidget::Live, 0);
  }
}

// Levels objects, each inside the one before; object n is on line n.
std::string NestedForm(int Levels) {
  std::string text;
  for (int i = 1; i <= Levels; ++i) text += "object C" + std::to_string(i) + ": TWidget\n";
  for (int i = 1; i <= Levels; ++i) text += "end\n";
  return text;
}

// Returns the read error's message, or "no error" after freeing whatever was read.
std::string ReadError(const std::string& Text) {
  try {
    delete ReadComponentText(Text, nullptr);
  } catch (const EReadError& e) {
    return e.Message();
  }
  return "no error";
}

TEST_F(FormFilesTest, NamedValuesAreWrittenByNameAndDefaultsAreLeftOut) {
  // Each dial differs from a new one in one property; the others hold their
  // defaults and are not written. Tone declares no default, so it always is.
  const std::string text = "object Root: TDial\n"
                           "  Tone = tnLow\n"
                           "  object Named: TDial\n"
                           "    Tone = tnHigh\n"
                           "  end\n"
                           "  object Unnamed: TDial\n"
                           "    Tone = 3\n"
                           "  end\n"
                           "  object Negative: TDial\n"
                           "    Tone = tnNone\n"
                           "  end\n"
                           "  object Moded: TDial\n"
                           "    Tone = tnLow\n"
                           "    Mode = mdAuto\n"
                           "  end\n"
                           "  object Leveled: TDial\n"
                           "    Tone = tnLow\n"
                           "    Level = 0\n"
                           "  end\n"
                           "  object Disarmed: TDial\n"
                           "    Tone = tnLow\n"
                           "    Armed = False\n"
                           "  end\n"
                           "end\n";
  const std::unique_ptr<TComponent> root(ReadComponentText(text, nullptr));
  EXPECT_EQ(WriteComponentText(*root), text);
  // Components(2) is Negative, where tnNone reads back as -7.
  EXPECT_EQ(dynamic_cast<TDial&>(*root->Components(2)).Tone(), -7);
}

TEST_F(FormFilesTest, NumbersAndOtherSpellingsReadAsTheNamesTheyStandFor) {
  // An older file of ours: ordinals for enumerations, numbers for named
  // values, properties at their defaults written out; and the other names
  // and spellings that a hand-written file may use.
  const char* const older = "object Root: TDial\n"
                            "  Tone = 2\n"
                            "  Mode = 2\n"
                            "  Level = $05\n"
                            "  Armed = True\n"
                            "  object Alias: TDial\n"
                            "    Tone = TNSHRILL\n"
                            "    Mode = MDON\n"
                            "    Level = -5\n"
                            "    Armed = FALSE\n"
                            "  end\n"
                            "end\n";
  // Mode 2 is mdAuto. $05 is hex 5, Level's default, and Armed True is also a default, so both
  // vanish on writing. Tone 2 is written as tnHigh, the first name for 2, and upper-case names
  // still match.
  const std::unique_ptr<TComponent> root(ReadComponentText(older, nullptr));
  EXPECT_EQ(WriteComponentText(*root), "object Root: TDial\n"
                                       "  Tone = tnHigh\n"
                                       "  Mode = mdAuto\n"
                                       "  object Alias: TDial\n"
                                       "    Tone = tnHigh\n"
                                       "    Mode = mdOn\n"
                                       "    Level = -5\n"
                                       "    Armed = False\n"
                                       "  end\n"
                                       "end\n");

  EXPECT_EQ(ReadError("object A: TDial\n  Tone = tnMedium\nend\n"),
            "Error reading form file: line 2: invalid value for Tone 'tnMedium'");
  // Mode has ordinals 0 to 2, so 3 and -1 are out of range, and the message includes the range
  // error's text.
  EXPECT_EQ(ReadError("object A: TDial\n  Mode = 3\nend\n"),
            "Error reading form file: line 2: invalid value for Mode (Range check error) '3'");
  EXPECT_EQ(ReadError("object A: TDial\n  Mode = -1\nend\n"),
            "Error reading form file: line 2: invalid value for Mode (Range check error) '-1'");
  // A quoted string is not accepted for an enumeration, even when its content is a valid name.
  EXPECT_EQ(ReadError("object A: TDial\n  Mode = 'mdOn'\nend\n"),
            "Error reading form file: line 2: invalid value for Mode ''mdOn''");
  // Names belong to the property that declares them.
  EXPECT_EQ(ReadError("object A: TDial\n  Level = tnLow\nend\n"),
            "Error reading form file: line 2: invalid value for Level 'tnLow'");
}

TEST_F(FormFilesTest, NestingIsLimitedTo256Levels) {
  // Each level is a call of the reader: 30,000 of them used to overflow the stack.
  EXPECT_EQ(ReadError(NestedForm(30000)),
            "Error reading form file: line 257: objects nested more than 256 levels deep 'C257'");
  // 257 levels fail at the 257th opening line, exactly as 30,000 do, so reading stops there.
  EXPECT_EQ(ReadError(NestedForm(257)),
            "Error reading form file: line 257: objects nested more than 256 levels deep 'C257'");

  const std::string deepest = NestedForm(256);
  std::unique_ptr<TComponent> root(ReadComponentText(deepest, nullptr));
  // The root owns all 255 others directly; the nesting shows only through parent components.
  ASSERT_EQ(root->ComponentCount(), 255);
  EXPECT_EQ(root->FindComponent("C256")->GetParentComponent(), root->FindComponent("C255"));
  // What the writer makes of it reads back.
  std::unique_ptr<TComponent> copy(ReadComponentText(WriteComponentText(*root), nullptr));
  EXPECT_EQ(copy->FindComponent("C256")->GetParentComponent(), copy->FindComponent("C255"));
}

TEST_F(FormFilesTest, AFormHoldsAtMost2000Objects) {
  const auto flat = [](int Objects) {
    std::string text = "object C1: TWidget\n";
    for (int i = 2; i <= Objects; ++i) text += "  object C" + std::to_string(i) + ": TWidget\n  end\n";
    return text + "end\n";
  };
  // The root owns the other 1999 objects directly.
  std::unique_ptr<TComponent> root(ReadComponentText(flat(2000), nullptr));
  EXPECT_EQ(root->ComponentCount(), 1999);
  root.reset();
  // Object n starts on line 2n - 2.
  EXPECT_EQ(ReadError(flat(2001)), "Error reading form file: line 4000: more than 2000 objects in one form 'C2001'");
}

TEST_F(FormFilesTest, ReferencesIgnoreCaseAndLongWordsAreCutInMessages) {
  std::unique_ptr<TComponent> root(ReadComponentText("object A: TWidget\n  Partner = b\n  object B: TWidget\n"
                                                     "    Partner = A\n  end\nend\n",
                                                     nullptr));
  // The reference "b" is resolved to B even though B is read after the line that names it.
  EXPECT_EQ(dynamic_cast<TWidget&>(*root).Partner(), root->FindComponent("B"));
  EXPECT_EQ(dynamic_cast<TWidget&>(*root->FindComponent("B")).Partner(), root.get());

  const std::string word(100000, 'x');
  EXPECT_EQ(ReadError("object A: TWidget\n  Caption = '" + word + "\nend\n"),
            "Error reading form file: line 2: unterminated string ''" + word.substr(0, 59) + "...'");
  EXPECT_EQ(ReadError("object A: TWidget\n  " + word + " = 1\nend\n"),
            "Error reading form file: line 2: unknown property '" + word.substr(0, 60) + "...'");
}

TEST_F(FormFilesTest, RegisterComponentsNeedsADesignerHostAndTellsItThePage) {
  // With no designer proc set, registering components throws EComponentError.
  EXPECT_THROW(RegisterComponents("Ruredu Vezov", {ComponentClass<TWidget>("TWidget")}), EComponentError);
  std::string seen;
  auto previous = SetRegisterComponentsProc(
      [&seen](const std::string& Page, const std::vector<std::string>& Classes) { seen = Page + ":" + Classes.at(0); });
  RegisterComponents("Ruredu Vezov", {ComponentClass<TWidget>("TWidget")});
  // The previous proc is put back so that later tests see the state they started with.
  SetRegisterComponentsProc(std::move(previous));
  EXPECT_EQ(seen, "Ruredu Vezov:TWidget");
  EXPECT_NE(FindClass("TWidget"), nullptr);
}

} // namespace
} // namespace sonolog::rtl
