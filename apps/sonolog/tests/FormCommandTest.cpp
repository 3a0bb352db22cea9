// Form files of the three components with a data source, the form and palette
// commands.

#include "Commands.h"
#include "FormClasses.h"

#include "sonolog/dbrecorder/SonologDb.h"
#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Button.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/controls/Label.h"
#include "sonolog/platform/controls/Timer.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/sqlite/SqliteDatabase.h"
#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/FormFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace sonolog {
namespace {

// Registers the form classes before every read so that class names such as Tdbmeter and TSonologDb
// resolve. The reader gets no owner (nullptr), so the returned unique_ptr holds the root and frees
// it with its children.
std::unique_ptr<rtl::TComponent> Read(const std::string& Text) {
  RegisterFormClasses();
  return std::unique_ptr<rtl::TComponent>(rtl::ReadComponentText(Text, nullptr));
}

// Reads DemoForm, writes it, then reads that writing and writes again. The second writing is
// compared with the first, not with DemoForm, so the writer's own output must be a fixed point
// even if DemoForm spells things differently.
TEST(FormCommandTest, AFormOfTheThreeComponentsAndADatasourceReadsAndWritesTheSameTextAgain) {
  const auto first = Read(DemoForm);
  const std::string written = rtl::WriteComponentText(*first);
  const auto second = Read(written);
  EXPECT_EQ(rtl::WriteComponentText(*second), written);

  // Every class is there, the meter nested in the form, and the reference
  // resolved to the data source of the second form.
  for (const char* line : {"object Meter: Tdbmeter", "object Recorder: TSonolog", "object StoredSound: TSonologDb",
                           "    Datasource = SoundsSource\n", "    DataSet = Sounds\n", "    GreenMax = 50\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line;
  // The first "object Meter" must be preceded by exactly two spaces: one nesting level, which is
  // the meter sitting directly inside the root form.
  EXPECT_EQ(written.find("  object Meter"), written.find("object Meter") - 2);
  // In the platform's words: names for the bevel and the colours, and the
  // form's clBtnFace and the meter's drag cursor, their defaults, left out.
  for (const char* line : {"    BevelStyle = bvLowered\n", "    GreenColor = clLime\n", "    GreenBack = clGray\n",
                           "    SepColor = clSilver\n", "    Style = dsHorizontal\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line;
  // None of these words may appear at all. The defaults are dropped rather than written under
  // another spelling, and the root writes no Color line while it holds its default.
  for (const char* line : {"Color = 15790320", "DragCursor", "DragMode", "Visible"})
    EXPECT_EQ(written.find(line), std::string::npos) << line;
  // Looked up in the second tree, so the pointer check proves that the Datasource name was
  // resolved within the same read. It is not left pointing into the first tree. dynamic_cast to a
  // reference throws std::bad_cast if StoredSound is of another class.
  auto& stored = dynamic_cast<dbrecorder::TSonologDb&>(*second->FindComponent("StoredSound"));
  EXPECT_EQ(stored.GetDatasource(), second->FindComponent("SoundsSource"));
  EXPECT_EQ(stored.GetFieldName(), "sound");
}

// A form as the platform's designer writes it: enumerations, colours and
// cursors by name, a colour without a name in decimal, and every property
// that holds its declared default left out.
const char* const PlatformForm = "object Panel: TForm\n"
                                 "  Left = 10\n"
                                 "  Top = 20\n"
                                 "  Width = 200\n"
                                 "  Height = 60\n"
                                 "  Color = clWindow\n"
                                 "  object Level: Tdbmeter\n"
                                 "    Left = 4\n"
                                 "    Top = 4\n"
                                 "    Width = 190\n"
                                 "    Height = 20\n"
                                 "    BevelStyle = bvRaised\n"
                                 "    BevelWidth = 2\n"
                                 "    GreenColor = clLime\n"
                                 "    Greens = 8\n"
                                 "    GreenMax = 60\n"
                                 "    GreenBack = clBtnFace\n"
                                 "    YellowColor = clYellow\n"
                                 "    Yellows = 3\n"
                                 "    YellowMax = 25\n"
                                 "    YellowBack = 1193046\n"
                                 "    RedColor = clRed\n"
                                 "    Reds = 2\n"
                                 "    RedMax = 15\n"
                                 "    RedBack = clMoneyGreen\n"
                                 "    ShowJustOne = True\n"
                                 "    SepWidth = 1\n"
                                 "    SepColor = -16777152\n"
                                 "    Style = dsVertical\n"
                                 "    Direction = ddLeftUp\n"
                                 "    Position = 70\n"
                                 "    DragCursor = crHandPoint\n"
                                 "    Visible = False\n"
                                 "  end\n"
                                 "  object Spacer: Tdbmeter\n"
                                 "    Left = 4\n"
                                 "    Top = 30\n"
                                 "    Width = 80\n"
                                 "    Height = 17\n"
                                 "    BevelStyle = bvSpace\n"
                                 "    BevelWidth = 1\n"
                                 "    GreenColor = clLime\n"
                                 "    Greens = 3\n"
                                 "    GreenMax = 50\n"
                                 "    GreenBack = clGray\n"
                                 "    YellowColor = clYellow\n"
                                 "    Yellows = 2\n"
                                 "    YellowMax = 25\n"
                                 "    YellowBack = clGray\n"
                                 "    RedColor = clRed\n"
                                 "    Reds = 1\n"
                                 "    RedMax = 25\n"
                                 "    RedBack = clGray\n"
                                 "    ShowJustOne = False\n"
                                 "    SepWidth = 1\n"
                                 "    SepColor = clSilver\n"
                                 "    Style = dsHorizontal\n"
                                 "    Direction = ddRightDown\n"
                                 "    Position = 0\n"
                                 "    DragCursor = crSizeAll\n"
                                 "    DragMode = dmAutomatic\n"
                                 "  end\n"
                                 "end\n";

// The platform's spelling must come back byte for byte, names, decimals, omissions and all. The
// typed getters below then show what each spelling means.
TEST(FormCommandTest, AFormInThePlatformsWordsReadsAndWritesTheSameTextAgain) {
  const auto form = Read(PlatformForm);
  EXPECT_EQ(rtl::WriteComponentText(*form), PlatformForm);
  auto& level = dynamic_cast<meter::Tdbmeter&>(*form->FindComponent("Level"));
  EXPECT_EQ(level.BevelStyle(), controls::bvRaised);
  // clBtnFace has no RGB value of its own: it reads as 0xFF00000F, a value with the top byte set,
  // and is written back by name.
  EXPECT_EQ(level.GreenBack(), 0xFF00000Fu);
  // Decimal 1193046 is 0x123456, a colour with no name, so it stays decimal on writing.
  EXPECT_EQ(level.YellowBack(), 0x00123456u);
  // -16777152 read as unsigned 32 bits: 4294967296 - 16777152 = 4278190144 = 0xFF000040. With no
  // name for it, the writer keeps the negative decimal form.
  EXPECT_EQ(level.SepColor(), 0xFF000040u);
  EXPECT_EQ(level.DragCursor(), controls::crHandPoint);
  EXPECT_EQ(dynamic_cast<controls::TForm&>(*form).Color(), gfx::clWindow);
}

// A recorder's form with a label, a button and a timer, in the platform's
// words: the font as nested Font.* properties, defaults left out.
const char* const ControlsForm = "object Panel: TForm\n"
                                 "  Left = 0\n"
                                 "  Top = 0\n"
                                 "  Width = 200\n"
                                 "  Height = 80\n"
                                 "  object Level: TLabel\n"
                                 "    Left = 8\n"
                                 "    Top = 8\n"
                                 "    Width = 60\n"
                                 "    Height = 20\n"
                                 "    Alignment = taRightJustify\n"
                                 "    AutoSize = False\n"
                                 "    Caption = 'Level'\n"
                                 "    Color = clWindow\n"
                                 "    Font.Color = clNavy\n"
                                 "    Font.Size = 12\n"
                                 "    Font.Height = -16\n"
                                 "    Font.Name = 'DejaVu Sans'\n"
                                 "    Transparent = True\n"
                                 "  end\n"
                                 "  object Start: TButton\n"
                                 "    Left = 8\n"
                                 "    Top = 40\n"
                                 "    Width = 75\n"
                                 "    Height = 25\n"
                                 "    Cancel = True\n"
                                 "    Caption = 'Start'\n"
                                 "    Default = True\n"
                                 "    Font.Name = 'Tahoma'\n"
                                 "    TabStop = False\n"
                                 "  end\n"
                                 "  object Tick: TTimer\n"
                                 "    Enabled = False\n"
                                 "    Interval = 250\n"
                                 "  end\n"
                                 "end\n";

// The whole text must survive a read and write unchanged, including the two Font.* lines and the
// explicit AutoSize = False.
TEST(FormCommandTest, LabelsButtonsAndTimersReadAndWriteTheSameTextAgain) {
  const auto form = Read(ControlsForm);
  EXPECT_EQ(rtl::WriteComponentText(*form), ControlsForm);
  auto& level = dynamic_cast<controls::TLabel&>(*form->FindComponent("Level"));
  EXPECT_EQ(level.Parent(), form.get());
  EXPECT_EQ(level.Alignment(), controls::TAlignment::taRightJustify);
  // BoundsRect is Left, Top, Left+Width, Top+Height: 8+60 = 68 and 8+20 = 28.
  EXPECT_EQ(level.BoundsRect(), (gfx::TRect{8, 8, 68, 28}));
  // The text gives both Font.Size = 12 and Font.Height = -16. Height comes back as -16, and both
  // lines survive the round trip above.
  EXPECT_EQ(level.Font().Height(), -16);
  EXPECT_EQ(level.Font().Color(), gfx::clNavy);
  auto& start = dynamic_cast<controls::TButton&>(*form->FindComponent("Start"));
  EXPECT_TRUE(start.Default());
  EXPECT_TRUE(start.Cancel());
  EXPECT_FALSE(start.TabStop());
  auto& tick = dynamic_cast<controls::TTimer&>(*form->FindComponent("Tick"));
  EXPECT_FALSE(tick.Enabled());
  EXPECT_EQ(tick.Interval(), 250u);

  // A label that sizes itself to its caption reads back at the same size.
  const auto sized = Read("object F: TForm\n  object L: TLabel\n    Caption = 'Input gain'\n  end\nend\n");
  // This label has no Width or AutoSize line, so its size comes from sizing itself to the caption
  // 'Input gain'.
  const auto& label = dynamic_cast<controls::TLabel&>(*sized->FindComponent("L"));
  // 65 is the width the explicit labels in the font-style test carry. A positive width other than
  // that shows sizing happened, without pinning a number that depends on the font.
  EXPECT_NE(label.Width(), 65);
  EXPECT_GT(label.Width(), 0);
  const std::string written = rtl::WriteComponentText(*sized);
  // The computed width is written out; reading it back must not size the label differently and
  // change the text.
  EXPECT_EQ(rtl::WriteComponentText(*Read(written)), written);

  const struct {
    const char* Text;
    const char* Error;
  } bad[] = {
      {"object F: TForm\n  object L: TLabel\n    Font.Height = 5000\n  end\nend\n",
       "line 3: invalid value for Font.Height"},
      {"object F: TForm\n  object L: TLabel\n    Alignment = taMiddle\n  end\nend\n",
       "line 3: invalid value for Alignment 'taMiddle'"},
      {"object F: TForm\n  object B: TButton\n    Font.Style = fsBold\n  end\nend\n",
       "line 3: invalid value for Font.Style 'fsBold'"},
      {"object F: TForm\n  object T: TTimer\n    Interval = -1\n  end\nend\n", "line 3: invalid value for Interval"},
  };
  // A read that returns is a failure. Only EReadError is caught, so any other exception escapes
  // and fails the test too.
  for (const auto& c : bad) {
    try {
      Read(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const rtl::EReadError& e) {
      EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
    }
  }
}

// Font.Style is a set: its elements by name in brackets, in declared order
// whatever order the file gives, [] for none and left out when empty.
TEST(FormCommandTest, FontStylesReadAndWriteAsSets) {
  // Builds a full form with explicit geometry, AutoSize = False and an empty caption, so only the
  // Font.Style line varies. An empty Style leaves that line out, and the same lambda builds the
  // expected written text.
  const auto label = [](const std::string& Style) {
    return "object F: TForm\n  Left = 0\n  Top = 0\n  Width = 320\n  Height = 240\n  object L: TLabel\n"
           "    Left = 0\n    Top = 0\n    Width = 65\n    Height = 17\n    AutoSize = False\n    Caption = ''\n"
           "    Font.Name = 'Tahoma'\n" +
           (Style.empty() ? "" : "    Font.Style = " + Style + "\n") + "  end\nend\n";
  };
  // Read is the set as the file gives it, Written is the writer's spelling, and Style is the
  // bitmask it must read as.
  const struct {
    const char* Read;
    const char* Written; // "" when the style is left out
    // "[fsStrikeOut,fsbold]" shows names matched regardless of case and written in declared order.
    // "[ fsItalic , fsItalic ]" shows a duplicate collapsing. The four flags together equal 15.
    gfx::TFontStyles Style;
  } cases[] = {
      {"[]", "", 0},
      {"[fsBold]", "[fsBold]", gfx::fsBold},
      {"[fsBold, fsItalic]", "[fsBold, fsItalic]", gfx::fsBold | gfx::fsItalic},
      {"[fsStrikeOut,fsbold]", "[fsBold, fsStrikeOut]", gfx::fsBold | gfx::fsStrikeOut},
      {"[ fsItalic , fsItalic ]", "[fsItalic]", gfx::fsItalic},
      {"[fsBold, fsItalic, fsUnderline, fsStrikeOut]", "[fsBold, fsItalic, fsUnderline, fsStrikeOut]", 15},
  };
  for (const auto& c : cases) {
    const auto form = Read(label(c.Read));
    const auto& read = dynamic_cast<controls::TLabel&>(*form->FindComponent("L"));
    EXPECT_EQ(read.Font().Style(), c.Style) << c.Read;
    EXPECT_EQ(rtl::WriteComponentText(*form), label(c.Written)) << c.Read;
    // PropertyValueText spells the empty set as "[]", even though the writer omits the line for
    // it.
    const rtl::TPropInfo* style = rtl::FindPropInfo(controls::TLabel::PublishedProperties(), "Font.Style");
    ASSERT_NE(style, nullptr);
    // For the "[]" case Written is "", so the expected text is "[]"; every other case expects its
    // Written spelling.
    EXPECT_EQ(rtl::PropertyValueText(*style, read), std::string(c.Written).empty() ? "[]" : c.Written);
  }

  const struct {
    const char* Style;
    const char* Error;
  } bad[] = {
      {"[fsBold, fsHeavy]", "line 3: invalid value for Font.Style 'fsHeavy'"},
      {"[fsBold fsItalic]", "line 3: expected ',' or ']', found 'fsItalic'"},
      {"[fsBold,]", "line 3: invalid value for Font.Style ']'"},
      {"[,fsBold]", "line 3: invalid value for Font.Style ','"},
      {"[1]", "line 3: invalid value for Font.Style '1'"},
      {"[fsBold", "line 4: expected ',' or ']', found 'end'"},
  };
  for (const auto& c : bad) {
    try {
      Read("object F: TForm\n  object L: TLabel\n    Font.Style = " + std::string(c.Style) + "\n  end\nend\n");
      ADD_FAILURE() << c.Style;
    } catch (const rtl::EReadError& e) {
      EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
    }
  }
}

TEST(FormCommandTest, AnOlderFormWithNumbersLoadsToTheSameComponents) {
  // The same form as our writer wrote it before it knew the platform's
  // names: numbers, $hex, a negative system colour, every default written.
  std::string older = PlatformForm;
  // Pairs of current text and older text. Each replaces the first occurrence only. The GreenColor
  // pair carries "Greens = 8" so it hits Level and not Spacer, which also has GreenColor = clLime.
  // The Position = 0 pair hits Spacer, since Level's Position is 70.
  const std::pair<const char*, const char*> numbers[] = {
      {"Color = clWindow", "Color = -16777211"},
      {"BevelStyle = bvRaised", "BevelStyle = 2"},
      {"SepColor = -16777152", "SepColor = 4278190144"},
      {"GreenColor = clLime\n    Greens = 8", "GreenColor = 65280\n    Greens = 8"},
      {"GreenBack = clBtnFace", "GreenBack = 4278190095"},
      {"YellowBack = 1193046", "YellowBack = $00123456"},
      {"RedBack = clMoneyGreen", "RedBack = 12639424"},
      {"DragCursor = crHandPoint", "DragCursor = -21\n    DragMode = dmManual"},
      {"BevelStyle = bvSpace", "BevelStyle = 3"},
      {"DragCursor = crSizeAll", "DragCursor = crSize"},
      {"    Position = 0\n", "    Position = 0\n    Visible = True\n"},
  };
  // Each current text must be found, so a misspelt table entry fails instead of being silently
  // skipped.
  for (const auto& [name, number] : numbers) {
    const std::size_t at = older.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    older.replace(at, std::string(name).size(), number);
  }
  // Guards against a table that changed nothing, which would make the comparison below trivially
  // true.
  ASSERT_NE(older, PlatformForm);
  // Numbers, $hex, the unsigned 4278190144 (the same bits as -16777152), crSize and written
  // defaults must all normalize to the platform's spelling.
  EXPECT_EQ(rtl::WriteComponentText(*Read(older)), PlatformForm);
}

// The first word of each error names the line and the offending word: a misspelt class, an unknown
// property, a missing '=', an enumeration value the type lacks, and so on.
TEST(FormCommandTest, BadFormsRaiseEReadErrorWithLineAndWord) {
  struct TCase {
    const char* Text;
    const char* Expected;
  };
  const TCase cases[] = {
      {"object F: TForm\n  object S: TSonoloq\n  end\nend\n", "line 2: unknown class 'TSonoloq'"},
      {"object F: TForm\n  object S: TSonolog\n    Volume = 3\n  end\nend\n", "line 3: unknown property 'Volume'"},
      {"object F: TForm\n  object M: Tdbmeter\n    Style dsVertical\n  end\nend\n",
       "line 3: expected '=', found 'dsVertical'"},
      {"object F: TForm\n  object M: Tdbmeter\n    Style = dsDiagonal\n  end\nend\n",
       "line 3: invalid value for Style 'dsDiagonal'"},
      {"object F: TForm\n  object D: TSonologDb\n    Datasource = Nowhere\n  end\nend\n",
       "line 3: unknown component 'Nowhere'"},
      {"object F: TForm\n  object D: TSonologDb\n    Datasource = F\n  end\nend\n",
       "line 3: invalid value for Datasource"},
      {"object F: TForm\n  object S: TSonolog\n  end\n", "line 4: missing end of object 'F'"},
  };
  for (const TCase& c : cases) {
    try {
      Read(c.Text);
      ADD_FAILURE() << c.Text << " was read";
    } catch (const rtl::EReadError& e) {
      EXPECT_NE(e.Message().find(c.Expected), std::string::npos) << e.Message();
    }
  }
}

// Writes DemoForm through the writer to a file, then has the form command print it.
TEST(FormCommandTest, FormCommandPrintsEveryComponentAndNamesTheFileOnError) {
  const std::string file = ::testing::TempDir() + "/form-command.dfm";
  {
    const auto root = Read(DemoForm);
    // The temporary ofstream is flushed and closed at the end of this statement, before RunForm
    // opens the file.
    std::ofstream(file) << rtl::WriteComponentText(*root);
  }
  std::ostringstream out, err;
  ASSERT_EQ(RunForm(file, out, err), 0) << err.str();
  // The command prints each component as "Name: Class" at the left margin, with its properties
  // indented two spaces.
  EXPECT_NE(out.str().find("DemoForm: TForm\n  Left = 0\n"), std::string::npos) << out.str();
  // For StoredSound the properties come in the order RecordingLevel, DataField, Datasource, and
  // the reference is printed by component name.
  EXPECT_NE(out.str().find("StoredSound: TSonologDb\n  RecordingLevel = 5\n  DataField = 'sound'\n"
                           "  Datasource = SoundsSource\n"),
            std::string::npos)
      << out.str();

  // Opening the ofstream truncates the file, so the ControlsForm text replaces the demo form.
  std::ofstream(file) << ControlsForm;
  std::ostringstream controlsOut, controlsErr;
  ASSERT_EQ(RunForm(file, controlsOut, controlsErr), 0) << controlsErr.str();
  for (const char* text :
       {"Level: TLabel\n  Left = 8\n", "  Caption = 'Level'\n", "  Font.Name = 'DejaVu Sans'\n", "Start: TButton\n",
        "  Default = True\n", "Tick: TTimer\n  Enabled = False\n  Interval = 250\n"})
    EXPECT_NE(controlsOut.str().find(text), std::string::npos) << text << controlsOut.str();

  // An unknown property makes the command return 1, with the line and word on the error stream.
  std::ofstream(file) << "object F: TForm\n  Colour = 3\nend\n";
  std::ostringstream out2, err2;
  EXPECT_EQ(RunForm(file, out2, err2), 1);
  EXPECT_NE(err2.str().find("line 2: unknown property 'Colour'"), std::string::npos) << err2.str();
}

// A relative database name in a form file names a file beside the form,
// from whatever folder the form is read: the data set opens there.
TEST(FormCommandTest, ARelativeDatabaseNameInAFormFileNamesAFileBesideTheForm) {
  // The form and its database share a folder that is not the current one, so a relative name could
  // only be found by resolving it against the form's own folder.
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "form-beside-its-database";
  std::filesystem::create_directories(folder);
  const std::string database = (folder / "takes.db").string();
  // Creates the database with its table. The temporary TSqliteDatabase is destroyed at the end of
  // the statement, so the form's data set opens it afresh.
  db::sqlite::TSqliteDatabase(database, db::sqlite::TOpenMode::omCreate)
      .Execute("CREATE TABLE IF NOT EXISTS takes(id INTEGER PRIMARY KEY, sound BLOB)");
  const std::string file = (folder / "form.dfm").string();
  // DatabaseName is the bare 'takes.db', and Active = True makes the read open the table.
  std::ofstream(file) << "object F: TForm\n  object Takes: TSqliteDataSet\n    DatabaseName = 'takes.db'\n"
                         "    TableName = 'takes'\n    Active = True\n  end\nend\n";
  std::ostringstream out, err;
  EXPECT_EQ(RunForm(file, out, err), 0) << err.str();
  // The printed DatabaseName is the path joined to the form's folder, not the relative name as
  // written.
  EXPECT_NE(out.str().find("  DatabaseName = '" + database + "'\n"), std::string::npos) << out.str();
  // Removed so that later runs recreate the database instead of finding this one.
  std::filesystem::remove_all(folder);
}

// A form file is read only up to the limit: one at the limit loads, one a
// byte past it is refused, and an endless one ends after the limit.
TEST(FormCommandTest, AFormFileLargerThanTheLimitIsRefusedWithoutReadingItAll) {
  // The fourth argument of RunForm is the most bytes it will read from the form file.
  const std::string file = ::testing::TempDir() + "/form-limit.dfm";
  const std::string form = "object F: TForm\nend\n";
  std::ofstream(file) << form;
  {
    std::ostringstream out, err;
    // A limit equal to the file's size, 20 bytes, still loads.
    EXPECT_EQ(RunForm(file, out, err, std::int64_t(form.size())), 0) << err.str();
    EXPECT_EQ(out.str().rfind("F: TForm\n", 0), 0u) << out.str();
  }
  {
    std::ostringstream out, err;
    // With a limit of 19 the file is refused. The message quotes the limit in bytes and nothing is
    // printed on standard output.
    EXPECT_EQ(RunForm(file, out, err, std::int64_t(form.size()) - 1), 1);
    EXPECT_EQ(err.str(), "sonolog: " + file + ": the form file is larger than " + std::to_string(form.size() - 1) +
                             " bytes, more than any form\n");
    EXPECT_EQ(out.str(), "");
  }
  {
    std::ostringstream out, err;
    // /dev/zero never ends. Without a limit argument the reading stops after 16 MiB, so the
    // command returns instead of reading forever.
    EXPECT_EQ(RunForm("/dev/zero", out, err), 1);
    EXPECT_EQ(err.str(), "sonolog: /dev/zero: the form file is larger than 16 MiB, more than any form\n");
  }
}

// A form file that cannot be opened or read is named with the reason.
TEST(FormCommandTest, AFormFileThatCannotBeReadIsNamedWithTheReason) {
  // A missing path fails at opening. A directory opens but fails at reading. Each message carries
  // the system's reason text after the stage that failed.
  for (const auto& [file, message] :
       {std::pair<std::string, std::string>{"/nonexistent/missing.dfm",
                                            "cannot open the form file: No such file or directory"},
        {::testing::TempDir(), "cannot read the form file: Is a directory"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunForm(file, out, err), 1);
    std::ostringstream expected;
    expected << "sonolog: " << file << ": " << message << "\n";
    EXPECT_EQ(err.str(), expected.str());
  }
}

// Loads the package built with the tests and prints its version, its palette page and each class
// with its properties, types and defaults.
TEST(FormCommandTest, PaletteShowsThePageTheThreeClassesAndTheirDefaults) {
  std::ostringstream out, err;
  ASSERT_EQ(RunPalette(SONOLOG_PACKAGE, out, err), 0) << err.str();
  const std::string text = out.str();
  // Adjacent string literals join, so SONOLOG_VERSION followed by ".0" forms one expected line.
  const char* const version = "Version " SONOLOG_VERSION ".0\n";
  for (const char* line :
       {version, "Palette page \"Ruredu Vezov\":\n  Tdbmeter\n", "\n  TSonologDb\n", "\n  TSonolog\n",
        "    GreenMax: Integer, default 50\n", "    Style: Tdbmeterstyle, default dsHorizontal\n",
        "    Datasource: TDataSource, default (none)\n", "    RecordingLevel: Integer, default 5\n",
        "    BevelStyle: TPanelBevel, default bvLowered\n", "    GreenColor: TColor, default clLime\n",
        "    SepColor: TColor, default clSilver\n", "    DragCursor: TCursor, default crDrag\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  // The classes left with the package.
  EXPECT_EQ(rtl::FindClass("Tdbmeter"), nullptr);

  // A package that cannot be loaded returns 1, with the path named both as the subject of the
  // error and in the load message.
  std::ostringstream out2, err2;
  EXPECT_EQ(RunPalette("/nonexistent/libsonologpkg.so", out2, err2), 1);
  EXPECT_EQ(
      err2.str().rfind("sonolog: /nonexistent/libsonologpkg.so: Cannot load package /nonexistent/libsonologpkg.so", 0),
      0)
      << err2.str();
}

// Runs in Folder for as long as it lives.
class TWorkingFolder {
public:
  // FPrevious is initialised before the body switches folders, so the old folder is saved first.
  // current_path throws std::filesystem::error if Folder cannot be entered.
  explicit TWorkingFolder(const std::filesystem::path& Folder) : FPrevious(std::filesystem::current_path()) {
    std::filesystem::current_path(Folder);
  }
  // Restores the saved folder on leaving scope, including when a fatal assertion returns early, so
  // later tests keep their working folder.
  ~TWorkingFolder() { std::filesystem::current_path(FPrevious); }

private:
  std::filesystem::path FPrevious;
};

// A name without a slash is the file in the current folder, as for every
// other command, never a library found on the loader's search path.
TEST(FormCommandTest, PaletteLoadsABareFileNameFromTheCurrentFolder) {
  // The package is given by its file name alone from inside its own folder. It loads only if a
  // bare name is taken as a file in the current folder.
  const std::filesystem::path package(SONOLOG_PACKAGE);
  {
    TWorkingFolder here(package.parent_path());
    std::ostringstream out, err;
    EXPECT_EQ(RunPalette(package.filename().string(), out, err), 0) << err.str();
    EXPECT_NE(out.str().find("\n  TSonolog\n"), std::string::npos) << out.str();
  }

  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "sonolog_palette_bare";
  std::filesystem::create_directories(folder);
  // A file that exists but holds no library, so the loader's error must be about its contents.
  std::ofstream(folder / "bad.so") << "not a library\n";
  {
    TWorkingFolder here(folder);
    std::ostringstream out, err;
    // The message shows the bare name prefixed with "./", which makes the loader take it as a path
    // rather than search for it.
    EXPECT_EQ(RunPalette("bad.so", out, err), 1);
    // The loader read the file: it found no library in it, not no file.
    EXPECT_EQ(err.str().rfind("sonolog: bad.so: Cannot load package ./bad.so: ./bad.so: ", 0), 0) << err.str();
    // No "No such file" in the message: the loader found the file and failed on its contents.
    EXPECT_EQ(err.str().find("No such file"), std::string::npos) << err.str();
  }
  // Runs after the inner scope has restored the working folder, so the folder is not removed from
  // under the current directory.
  std::filesystem::remove_all(folder);
}

} // namespace
} // namespace sonolog
