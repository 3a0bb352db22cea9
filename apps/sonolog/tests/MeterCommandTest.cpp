// sonolog meter: the picture it writes is the meter's, painted with the
// properties given; anything else it is given is a usage error.

#include "Commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/gfx/HalfBlocks.h"
#include "sonolog/platform/gfx/PictureFiles.h"

namespace sonolog {
namespace {

// Reads the whole file in binary mode; a file that cannot be opened reads as an empty string, so a
// comparison with an expected picture fails rather than throws.
std::string FileBytes(const std::string& Name) {
  std::ifstream file(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The PPM of a meter of the given size, painted on a form after Setup.
std::string ExpectedPpm(int Width, int Height, const std::function<void(meter::Tdbmeter&)>& Setup) {
  // The meter fills the form exactly, at 0,0 and with the form's size, so the form's picture holds
  // the meter's pixels and nothing else; the meter is made with the form as its owner and is not
  // deleted here.
  controls::TForm form(nullptr);
  form.SetBounds(0, 0, Width, Height);
  auto* meter = new meter::Tdbmeter(&form);
  meter->SetParent(&form);
  meter->SetBounds(0, 0, Width, Height);
  // Setup runs after the bounds are final, as the command applies Width and Height before any
  // other property; the "width and height come first" case depends on this order.
  Setup(*meter);
  // The picture is read only after a repaint, which is what leaves a hidden meter out of it.
  form.Repaint();
  // The PPM is written to memory and copied out byte for byte, using Size rather than a
  // terminator, since the pixel data can hold zero bytes.
  rtl::TMemoryStream stream;
  gfx::WritePpm(form.Picture(), stream);
  return std::string(static_cast<const char*>(stream.Memory()), std::size_t(stream.Size()));
}

// Each test gets its own output file, named after the test, in the test temporary folder.
class MeterCommandTest : public ::testing::Test {
protected:
  MeterCommandTest()
    : Output(::testing::TempDir() + "sonolog_meter_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
             ".ppm") {
    // Removed before the test runs so that a file left by an earlier run can never pass for this
    // one's output, and removed again on destruction.
    std::remove(Output.c_str());
  }
  ~MeterCommandTest() override { std::remove(Output.c_str()); }

  // Out and Err are emptied on every call, so the checks after a run see only what that run wrote.
  int Run(const std::vector<std::string>& Arguments) {
    Out.str("");
    Err.str("");
    return RunMeter(Arguments, Out, Err);
  }

  const std::string Output;
  std::ostringstream Out, Err;
};

TEST_F(MeterCommandTest, WritesTheMetersPixelsPaintedWithThePropertiesInTheirOrder) {
  using sonolog::meter::Tdbmeter;
  // Each case pairs command-line arguments with a Setup that makes the same calls directly, in the
  // order the arguments give them, and the picture size the command should use.
  const struct {
    const char* Name;
    std::vector<std::string> Arguments;
    int Width, Height;
    std::function<void(Tdbmeter&)> Setup;
  } cases[] = {
      {"defaults", {}, 80, 17, [](Tdbmeter&) {}},
      {"negative numbers are values",
       {"--Position", "-9", "--SepWidth", "-1", "--Greens", "-2"},
       80,
       17,
       [](Tdbmeter& M) { M.setposition(-9), M.setsepwidth(-1), M.setgreens(-2); }},
      {"names, Booleans and colours in hexadecimal and decimal",
       {"--Width", "30", "--Height", "9", "--Style", "dsVertical", "--Direction", "ddLeftUp", "--ShowJustOne", "true",
        "--GreenColor", "0x00123456", "--SepColor", "255", "--Position", "40"},
       30,
       9,
       [](Tdbmeter& M) {
         // The comma operator runs these setters left to right, matching the order of the
         // arguments.
         M.setstyle(meter::Tdbmeterstyle::dsVertical), M.setdirection(meter::tdbmeterdirection::ddLeftUp);
         M.setshowjustone(true), M.setgreencolor(0x00123456), M.setsepcolor(255), M.setposition(40);
       }},
      {"the last of a repeated property wins",
       {"--Position", "100", "--Position", "30"},
       80,
       17,
       [](Tdbmeter& M) { M.setposition(30); }},
      // Applied in order, Height 17 would have turned BevelWidth 6 into 1.
      {"width and height come first",
       {"--BevelWidth", "6", "--Position", "100", "--Height", "18"},
       80,
       18,
       [](Tdbmeter& M) { M.setbevelwidth(6), M.setposition(100); }},
      {"the bevel look is a number",
       {"--BevelStyle", "2", "--BevelWidth", "0"},
       80,
       17,
       [](Tdbmeter& M) { M.setbevelstyle(2); }},
      // The picture is the form's after a repaint, which leaves a hidden
      // meter out, although its setters still draw.
      {"a hidden meter leaves the form blank",
       {"--Visible", "false", "--Position", "50"},
       80,
       17,
       [](Tdbmeter& M) { M.SetVisible(false); }},
      {"the re-published members are accepted",
       {"--DragMode", "dmAutomatic", "--DragCursor", "-3"},
       80,
       17,
       [](Tdbmeter&) {}},
      {"names as form files write them",
       {"--BevelStyle", "bvRaised", "--GreenColor", "clBlue", "--SepColor", "clBtnFace", "--DragCursor", "crHandPoint",
        "--Direction", "1", "--YellowBack", "$00123456", "--Position", "100"},
       80,
       17,
       [](Tdbmeter& M) {
         // The names and the number 1 on the command line are expected to land on these constants;
         // $00123456 is read as hexadecimal, like 0x00123456 above.
         M.setbevelstyle(controls::bvRaised), M.setgreencolor(gfx::clBlue), M.setsepcolor(gfx::clBtnFace);
         M.setdirection(meter::tdbmeterdirection::ddLeftUp), M.setyellowback(0x00123456), M.setposition(100);
       }},
  };
  // The same Output file is overwritten by every case, so each comparison reads only that case's
  // picture.
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    std::vector<std::string> arguments = testCase.Arguments;
    // The output option goes after the properties, which shows that -o need not come first.
    arguments.insert(arguments.end(), {"-o", Output});
    // ASSERT ends the test at the first failing run, printing what the command wrote to standard
    // error.
    ASSERT_EQ(Run(arguments), 0) << Err.str();
    EXPECT_EQ(Err.str(), "");
    // Compared as a whole: a byte dump of two pictures would drown the report.
    EXPECT_TRUE(FileBytes(Output) == ExpectedPpm(testCase.Width, testCase.Height, testCase.Setup));
  }
  // The case above would pass with 6 turned into 1 if row 5 were not bevel.
  EXPECT_FALSE(ExpectedPpm(80, 18, [](Tdbmeter& M) { M.setbevelwidth(6), M.setposition(100); }) ==
               ExpectedPpm(80, 18, [](Tdbmeter& M) { M.setbevelwidth(1), M.setposition(100); }));
}

// With --terminal the picture goes to standard output as half blocks, and no file is written.
TEST_F(MeterCommandTest, TheTerminalGetsTheSamePictureInHalfBlocks) {
  ASSERT_EQ(Run({"--Width", "6", "--Height", "3", "--Position", "100", "--terminal"}), 0);
  // The expected picture is built by hand at 6 by 3 with Position 100; unlike ExpectedPpm, no
  // Repaint is called before the picture is taken.
  controls::TForm form(nullptr);
  form.SetBounds(0, 0, 6, 3);
  auto* meter = new meter::Tdbmeter(&form);
  meter->SetParent(&form);
  meter->SetBounds(0, 0, 6, 3);
  meter->setposition(100);
  std::ostringstream expected;
  gfx::WriteHalfBlocks(expected, form.Picture());
  EXPECT_EQ(Out.str(), expected.str());
  // The constructor removed Output, so a file there now could only have been written by this run.
  EXPECT_FALSE(std::ifstream(Output).good());
}

// Usage errors exit with 2, print one line prefixed "sonolog: meter: " that names the fault, and
// create no output file.
TEST_F(MeterCommandTest, UsageErrorsExitWithTwoNameWhatIsWrongAndWriteNothing) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Message;
  } cases[] = {
      {{"--Bogus", "1"}, "unknown property Bogus"},
      {{"--position", "1"}, "unknown property position"},
      {{"--Position", "abc"}, "Position takes an integer (Integer), not 'abc'"},
      {{"--Position", "2147483648"}, "Position takes Integer values, and '2147483648' lies outside them"},
      {{"--Position", "+5"}, "Position takes an integer (Integer), not '+5'"},
      {{"--BevelWidth", "256"}, "BevelWidth takes Byte values, and '256' lies outside them"},
      {{"--BevelStyle", "4"}, "BevelStyle takes bvNone, bvLowered, bvRaised or bvSpace, not '4'"},
      {{"--BevelStyle", "raised"}, "BevelStyle takes bvNone, bvLowered, bvRaised or bvSpace, not 'raised'"},
      {{"--Style", "horizontal"}, "Style takes dsVertical or dsHorizontal, not 'horizontal'"},
      {{"--Direction", "2"}, "Direction takes ddRightDown or ddLeftUp, not '2'"},
      {{"--ShowJustOne", "True"}, "ShowJustOne takes true or false, not 'True'"},
      {{"--RedColor", "0xFF0000FF"},
       "RedColor takes a colour name (clLime, clBtnFace, ...) or 0x00BBGGRR, in hexadecimal or decimal, not "
       "'0xFF0000FF'"},
      {{"--RedColor", "-1"},
       "RedColor takes a colour name (clLime, clBtnFace, ...) or 0x00BBGGRR, in hexadecimal or decimal, not '-1'"},
      {{"--RedColor", "clReddish"},
       "RedColor takes a colour name (clLime, clBtnFace, ...) or 0x00BBGGRR, in hexadecimal or decimal, not "
       "'clReddish'"},
      {{"--DragCursor", "crPointer"}, "DragCursor takes a TCursor name (see --help) or an integer, not 'crPointer'"},
      {{"--Width", "0"}, "Width takes 1 to 16384 pixels, not '0'"},
      {{"--Height", "16385"}, "Height takes 1 to 16384 pixels, not '16385'"},
      {{"--Left", "5"}, "Left cannot be set here: the picture is the meter's own, wherever it lies"},
      {{"--OnMouseDown", "x"}, "OnMouseDown cannot be set from the command line"},
      {{"--Position"}, "--Position needs a value"},
      {{"Position", "5"}, "unexpected argument 'Position'"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.Message);
    std::vector<std::string> arguments = testCase.Arguments;
    // Putting -o first keeps each case's own arguments last, so a trailing --Position really has
    // no value after it.
    arguments.insert(arguments.begin(), {"-o", Output});
    EXPECT_EQ(Run(arguments), 2);
    EXPECT_EQ(Err.str(), std::string("sonolog: meter: ") + testCase.Message + "\n");
    EXPECT_FALSE(std::ifstream(Output).good());
  }
  // Without -o or --terminal the command has nowhere to write and refuses, even when the
  // properties are valid.
  EXPECT_EQ(Run({"--Position", "5"}), 2);
  EXPECT_EQ(Err.str(), "sonolog: meter: give -o FILE.png, -o FILE.ppm or --terminal\n");
  // Only .png and .ppm are accepted as output file names.
  EXPECT_EQ(Run({"-o", "meter.bmp"}), 2);
  EXPECT_EQ(Err.str(), "sonolog: meter: -o takes a .png or .ppm file, not 'meter.bmp'\n");
}

// Help lists the settable properties with their types, the enumeration values where there are any,
// and the colour and cursor names.
TEST_F(MeterCommandTest, HelpListsThePropertiesThatCanBeSet) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(Out.str().find("  --Style Tdbmeterstyle (dsVertical or dsHorizontal)\n"), std::string::npos);
  EXPECT_NE(Out.str().find("  --GreenColor TColor\n"), std::string::npos);
  EXPECT_NE(Out.str().find("  --BevelStyle TPanelBevel (bvNone, bvLowered, bvRaised or bvSpace)\n"), std::string::npos);
  EXPECT_NE(Out.str().find("Colour names: clBlack, clMaroon, "), std::string::npos);
  EXPECT_NE(Out.str().find(", clBtnFace, "), std::string::npos);
  EXPECT_NE(Out.str().find("Cursor names: crDefault, crArrow, "), std::string::npos);
  EXPECT_NE(Out.str().find(", crHandPoint, "), std::string::npos);
  // Properties refused as usage errors, Left and the mouse event, are not offered in the help.
  EXPECT_EQ(Out.str().find("--Left"), std::string::npos);
  EXPECT_EQ(Out.str().find("--OnMouseDown"), std::string::npos);
}

// A file that cannot be written exits with 1, not the usage status 2; rfind at position 0 checks
// that the message starts with the file's name.
TEST_F(MeterCommandTest, AFileThatCannotBeWrittenFailsWithOne) {
  EXPECT_EQ(Run({"-o", "/nonexistent-folder/meter.png"}), 1);
  EXPECT_EQ(Err.str().rfind("sonolog: /nonexistent-folder/meter.png: ", 0), 0u) << Err.str();
}

// Runs the built program through the shell with its output discarded; on POSIX std::system returns
// a wait status, so anything but a normal exit, such as death by a signal, comes back as -1.
int ExitStatus(const std::string& Arguments) {
  const std::string command = std::string(SONOLOG_PROGRAM) + " " + Arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Through the real program, negative values still reach the meter, --device is accepted before and
// after the meter's arguments, and a bad device or property exits with 2.
TEST_F(MeterCommandTest, TheProgramHandsTheMeterItsArgumentsAndKeepsDevice) {
  EXPECT_EQ(ExitStatus("meter --Position -9 --SepWidth -1 -o " + Output), 0);
  EXPECT_TRUE(FileBytes(Output) ==
              ExpectedPpm(80, 17, [](meter::Tdbmeter& M) { M.setposition(-9), M.setsepwidth(-1); }));
  EXPECT_EQ(ExitStatus("--device virtual meter -o " + Output), 0);
  EXPECT_EQ(ExitStatus("meter -o " + Output + " --device virtual"), 0);
  EXPECT_EQ(ExitStatus("meter -o " + Output + " --device bogus"), 2);
  EXPECT_EQ(ExitStatus("meter --Bogus 1 -o " + Output), 2);
  EXPECT_EQ(ExitStatus("meter --help"), 0);
}

// The meter's values may look like options ("-9"), so its arguments are split
// off before the option parser; the program's own --device stays with it.
TEST(MeterArgumentsTest, OnlyWhatFollowsMeterGoesToTheMeterAndDeviceStaysWithTheProgram) {
  using TArguments = std::vector<std::string>;
  // Meter says whether a meter command was found; Program is what stays for the option parser, the
  // command name included; MeterArguments is what the meter gets.
  struct TCase {
    TArguments Arguments;
    bool Meter;
    TArguments Program;
    TArguments MeterArguments;
  };
  const TCase cases[] = {
      {{"sonolog", "meter", "--Position", "-9", "-o", "m.ppm"},
       true,
       {"sonolog", "meter"},
       {"--Position", "-9", "-o", "m.ppm"}},
      {{"sonolog", "--device", "virtual", "meter", "--SepWidth", "-1"},
       true,
       {"sonolog", "--device", "virtual", "meter"},
       {"--SepWidth", "-1"}},
      {{"sonolog", "--device=virtual", "meter", "--help"}, true, {"sonolog", "--device=virtual", "meter"}, {"--help"}},
      // --device and its value anywhere after the meter go to the program.
      {{"sonolog", "meter", "-o", "m.ppm", "--device", "bogus", "--Position", "3"},
       true,
       {"sonolog", "meter", "--device", "bogus"},
       {"-o", "m.ppm", "--Position", "3"}},
      // A --device without its value is the meter's, for it to refuse.
      {{"sonolog", "meter", "--device"}, true, {"sonolog", "meter"}, {"--device"}},
      // "meter" as another command's argument, or after another option, is no meter.
      {{"sonolog", "record", "meter", "--seconds", "-1"}, false, {"sonolog", "record", "meter", "--seconds", "-1"}, {}},
      {{"sonolog", "--help", "meter"}, false, {"sonolog", "--help", "meter"}, {}},
      {{"sonolog", "--device", "meter"}, false, {"sonolog", "--device", "meter"}, {}},
      {{"sonolog"}, false, {"sonolog"}, {}},
  };
  // Every case's arguments are joined with spaces to name it in the trace, since the cases have no
  // names of their own.
  for (const TCase& c : cases) {
    std::string name;
    for (const std::string& argument : c.Arguments) name += argument + " ";
    SCOPED_TRACE(name);
    // All three parts of the split are compared, so an argument lost or sent to both sides fails
    // the case.
    const TMeterSplit split = SplitMeterArguments(c.Arguments);
    EXPECT_EQ(split.Meter, c.Meter);
    EXPECT_EQ(split.Program, c.Program);
    EXPECT_EQ(split.MeterArguments, c.MeterArguments);
  }
}

} // namespace
} // namespace sonolog
