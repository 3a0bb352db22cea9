// The meter's picture, read from the form it was drawn on: rows and columns
// written as runs ("K1 G11 S1": one grey pixel, eleven lit green, one
// silver), one table row per case.

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "MeterFixture.h"

namespace sonolog::meter::testing {
namespace {

// One expected line of the picture, given as a row or column index with its expected runs.
struct TLine {
  char Kind; // 'r' a row, 'c' a column
  int Index;
  const char* Runs;
};

// Setup calls the meter's setters, and each changed value already paints; the test then calls
// Paint once more, so the lines are read after a full paint at the final settings.
struct TPictureCase {
  const char* Name;
  std::function<void(Tdbmeter&)> Setup;
  std::vector<TLine> Lines;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const TPictureCase& Case, std::ostream* Out) { *Out << Case.Name; }

// The fixture's form and meter, given one picture case per instantiated test.
class MeterPicture : public MeterFixture, public ::testing::WithParamInterface<TPictureCase> {};

TEST_P(MeterPicture, ShowsTheseLines) {
  GetParam().Setup(*Meter);
  Meter->Paint();
  for (const TLine& line : GetParam().Lines) {
    // Row and Column cut each line to the meter's width or height, so the runs cover only the
    // meter.
    EXPECT_EQ(line.Kind == 'r' ? Row(line.Index) : Column(line.Index), line.Runs)
        << (line.Kind == 'r' ? "row " : "column ") << line.Index;
  }
}

// In a default 80 by 17 meter each of the six segments takes 80 / 6 = 13 columns, 12 lit and 1
// separator, starting at column 0; the left bevel pixel covers the first, leaving G11, and the
// silver after the last separator runs up to the white right bevel. The other cases follow the
// same count: a separator width of 3 gives 10 + 3, a width of 12 gives 1 + 1, a width of 11 gives
// 1 and no room, and five segments give 16.
const TPictureCase PictureCases[] = {
    {"DefaultAtZeroLightsNothing", [](Tdbmeter&) {}, {{'r', 8, "K12 S1 K12 S1 K12 S1 K12 S1 K12 S1 K12 S2 W1"}}},
    {"DefaultFull",
     [](Tdbmeter& M) { M.setposition(100); },
     {{'r', 8, "K1 G11 S1 G12 S1 G12 S1 Y12 S1 Y12 S1 R12 S2 W1"},
      {'r', 0, "K80"},
      {'r', 16, "W80"},
      {'r', 15, "K1 G11 S1 G12 S1 G12 S1 Y12 S1 Y12 S1 R12 S2 W1"},
      {'c', 0, "K16 W1"},
      {'c', 79, "K1 W16"},
      {'c', 78, "K1 S15 W1"}}},
    {"ShowJustOne",
     [](Tdbmeter& M) { M.setposition(60), M.setshowjustone(true); },
     {{'r', 8, "K12 S1 K12 S1 K12 S1 Y12 S1 K12 S1 K12 S2 W1"}}},
    {"LeftUpIsOnePixelShortOfAMirror",
     [](Tdbmeter& M) { M.setposition(60), M.setdirection(tdbmeterdirection::ddLeftUp); },
     {{'r', 8, "K1 S1 K12 S1 K12 S1 Y12 S1 G12 S1 G12 S1 G12 W1"}, {'r', 0, "K80"}, {'c', 79, "K1 W16"}}},
    {"SepWidthZeroLetsSegmentsAbut",
     [](Tdbmeter& M) { M.setposition(100), M.setsepwidth(0); },
     {{'r', 8, "K1 G38 Y26 R13 S1 W1"}}},
    {"SepWidthThree",
     [](Tdbmeter& M) { M.setposition(100), M.setsepwidth(3); },
     {{'r', 8, "K1 G9 S3 G10 S3 G10 S3 Y10 S3 Y10 S3 R10 S4 W1"}}},
    {"NegativeSepWidthDrawsNoSeparators",
     [](Tdbmeter& M) { M.setposition(100), M.setsepwidth(-1); },
     {{'r', 8, "K1 G38 Y26 R13 S1 W1"}}},
    {"WidthTwelveLeavesOneColumnASegment",
     [](Tdbmeter& M) { M.SetWidth(12), M.setposition(100); },
     {{'r', 8, "K1 S1 G1 S1 G1 S1 Y1 S1 Y1 S1 R1 W1"}}},
    {"WidthElevenHasNoRoomForSegments",
     [](Tdbmeter& M) { M.SetWidth(11), M.setposition(100); },
     {{'r', 8, "K1 S9 W1"}, {'r', 0, "K11"}}},
    {"NoSegmentsAtAll",
     [](Tdbmeter& M) { M.setgreens(0), M.setyellows(0), M.setreds(0), M.setposition(100); },
     {{'r', 8, "K1 S78 W1"}}},
    {"NegativeSegmentTotal", [](Tdbmeter& M) { M.setgreens(-6), M.setposition(100); }, {{'r', 8, "K1 S78 W1"}}},
    {"BillionsOfSegmentsShowNone",
     [](Tdbmeter& M) {
       // A separator width of -1 draws no separators, so a meter left all silver here shows that
       // no segment was drawn at all.
       M.setgreens(INT_MAX), M.setyellows(INT_MAX), M.setreds(INT_MAX), M.setsepwidth(-1), M.setposition(5);
     },
     {{'r', 8, "K1 S78 W1"}}},
    {"NoGreensLightsTheFirstYellowBelowZero",
     [](Tdbmeter& M) { M.setgreens(0), M.setposition(-5); },
     {{'r', 8, "K1 Y24 S1 K25 S1 K25 S2 W1"}}},
    {"NoRedsLightsAllFiveInTheRedZone",
     [](Tdbmeter& M) { M.setreds(0), M.setposition(80); },
     {{'r', 8, "K1 G14 S1 G15 S1 G15 S1 Y15 S1 Y15 W1"}}},
    {"NoBevel",
     [](Tdbmeter& M) { M.setposition(100), M.setbevelstyle(0); },
     {{'r', 0, "G12 S1 G12 S1 G12 S1 Y12 S1 Y12 S1 R12 S3"}, {'r', 16, "S80"}, {'c', 79, "S17"}, {'c', 0, "G16 S1"}}},
    {"RaisedBevel",
     [](Tdbmeter& M) { M.setposition(100), M.setbevelstyle(2); },
     {{'r', 0, "W80"}, {'r', 16, "K80"}, {'c', 0, "W16 K1"}, {'c', 79, "W1 K16"}}},
    {"SpaceBevelPaintsAsLowered",
     [](Tdbmeter& M) { M.setposition(100), M.setbevelstyle(controls::bvSpace); },
     {{'r', 0, "K80"}, {'r', 16, "W80"}, {'c', 0, "K16 W1"}, {'c', 79, "K1 W16"}}},
    {"BevelWidthThree",
     [](Tdbmeter& M) { M.setposition(100), M.setbevelwidth(3); },
     {{'r', 0, "K80"},
      {'r', 2, "K80"},
      {'r', 3, "K3 G9 S1 G12 S1 G12 S1 Y12 S1 Y12 S1 R12 W3"},
      {'r', 13, "K3 G9 S1 G12 S1 G12 S1 Y12 S1 Y12 S1 R12 W3"},
      {'r', 14, "W80"},
      {'r', 16, "W80"},
      {'c', 0, "K14 W3"},
      {'c', 77, "K3 W14"}}},
    {"BevelWidthFallsBackToOneWhenTheMeterShrinks",
     [](Tdbmeter& M) { M.setbevelwidth(5), M.SetHeight(14), M.setposition(100); },
     {{'r', 1, "K1 G11 S1 G12 S1 G12 S1 Y12 S1 Y12 S1 R12 S2 W1"}, {'r', 13, "W80"}}},
    {"TwoPixelsHigh", [](Tdbmeter& M) { M.SetHeight(2), M.setposition(100); }, {{'r', 0, "K80"}, {'r', 1, "W80"}}},
};

// Each instance is named after its case, so a failure names the picture it broke.
INSTANTIATE_TEST_SUITE_P(Meter, MeterPicture, ::testing::ValuesIn(PictureCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The lit count for each Position, seen as the segments' colours in the
// middle of each segment on row 8 of a default meter.
TEST_F(MeterFixture, LitSegmentsFollowThePosition) {
  // getlpos(6) is the lit count worked out for the Position; the colours show that paint lights
  // the first green for Positions 1 and -8 to -1, where the count is 0, but not for 0 or -9.
  const struct {
    int Position;
    int Getlpos;
    const char* Segments;
  } cases[] = {
      {INT_MIN, -128849019, "KKKKKK"},
      {-9, -1, "KKKKKK"},
      {-8, 0, "GKKKKK"},
      {-1, 0, "GKKKKK"},
      {0, 0, "KKKKKK"},
      {1, 0, "GKKKKK"},
      {24, 1, "GKKKKK"},
      {25, 2, "GGKKKK"},
      {41, 2, "GGKKKK"},
      {42, 3, "GGGKKK"},
      {50, 3, "GGGKKK"},
      {51, 4, "GGGYKK"},
      {68, 4, "GGGYKK"},
      {69, 5, "GGGYYK"},
      {75, 5, "GGGYYK"},
      {76, 6, "GGGYYR"},
      {100, 6, "GGGYYR"},
      {INT_MAX, 6, "GGGYYR"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.Position);
    Meter->setposition(testCase.Position);
    Meter->Paint();
    EXPECT_EQ(Meter->getlpos(6), testCase.Getlpos);
    std::string segments;
    for (int i = 0; i < 6; ++i) {
      // Column i * 13 + 6 is the middle of segment i on the 13-column pitch, clear of the
      // separators and the bevel.
      segments += gfx::testing::PixelChar(MeterLegend, Form.Picture().ScanLine(8)[i * 13 + 6]);
    }
    EXPECT_EQ(segments, testCase.Segments);
  }
}

// A wide bar is copied down in blocks of a few rows, the last block shorter:
// every row between the bevel's lines must show the bar, also after a paint
// at another level left its picture in the bitmap.
TEST_F(MeterFixture, EveryRowOfAWideBarShowsTheBar) {
  // Painting 60 with ShowJustOne right after 100 checks that the green of the earlier paint is
  // overwritten, and the four heights give different numbers of rows between the bevel's lines.
  const struct {
    int Position;
    const char* Runs;
  } levels[] = {
      {100, "K1 G164 S1 G165 S1 G165 S1 Y165 S1 Y165 S1 R165 S4 W1"},
      {60, "K165 S1 K165 S1 K165 S1 Y165 S1 K165 S1 K165 S4 W1"},
  };
  for (const int height : {4, 10, 17, 40}) {
    Form.SetBounds(0, 0, 1000, height);
    Meter->SetBounds(0, 0, 1000, height);
    for (const auto& level : levels) {
      SCOPED_TRACE(::testing::Message() << "height " << height << ", position " << level.Position);
      Meter->setposition(level.Position);
      Meter->setshowjustone(level.Position == 60);
      Meter->Paint();
      EXPECT_EQ(Row(0), "K1000");
      for (int y = 1; y < height - 1; ++y) {
        // ASSERT stops at the first bad row, so a broken block reports once instead of once per
        // row.
        ASSERT_EQ(Row(y), level.Runs) << "row " << y;
      }
      EXPECT_EQ(Row(height - 1), "W1000");
    }
  }
}

// The reflection maps x to Width - 1 - x and y to Height - 1 - y: 0 goes to 79 and 16, and one
// past the far edge goes to -1.
TEST_F(MeterFixture, KompxAndKompyReflectAboutTheMiddle) {
  EXPECT_EQ(Meter->kompx(0), 79);
  EXPECT_EQ(Meter->kompx(80), -1);
  EXPECT_EQ(Meter->kompy(0), 16);
  EXPECT_EQ(Meter->kompy(17), -1);
}

// Vertical meters, 4 x 20 at Position 60 (four lit), whole pictures.
TEST_F(MeterFixture, VerticalMetersStackTheirSegmentsDownOrUp) {
  // At a height of 20 each segment gets 20 / 6 = 3 rows, two lit and one separator; the top row is
  // the grey bevel and the bottom row and the right column are white.
  Form.SetBounds(0, 0, 4, 20);
  Meter->SetBounds(0, 0, 4, 20);
  Meter->setstyle(Tdbmeterstyle::dsVertical);
  Meter->setposition(60);
  EXPECT_EQ(Picture(), "KKKK\nKGGW\nKSSW\nKGGW\nKGGW\nKSSW\nKGGW\nKGGW\nKSSW\nKYYW\n"
                       "KYYW\nKSSW\nKKKW\nKKKW\nKSSW\nKKKW\nKKKW\nKSSW\nKSSW\nWWWW\n");
  // ddLeftUp stacks the segments from the bottom, so the greens move to the lower rows and the
  // separator row lands just under the top bevel.
  Meter->setdirection(tdbmeterdirection::ddLeftUp);
  EXPECT_EQ(Picture(), "KKKK\nKSSW\nKKKW\nKKKW\nKSSW\nKKKW\nKKKW\nKSSW\nKYYW\nKYYW\n"
                       "KSSW\nKGGW\nKGGW\nKSSW\nKGGW\nKGGW\nKSSW\nKGGW\nKGGW\nWWWW\n");
}

// No explicit Paint: the change to bevel style 0 paints, and the picture shows the meter drawn at
// its own offset inside the form, with every form pixel outside its 4 by 3 area left as '.'.
TEST_F(MeterFixture, APaintCoversExactlyTheMeterAtItsPlace) {
  Form.SetBounds(0, 0, 8, 6);
  Meter->SetBounds(2, 1, 4, 3);
  Meter->setbevelstyle(0);
  EXPECT_EQ(gfx::testing::PictureText(Form.Picture(), MeterLegend),
            "........\n..SSSS..\n..SSSS..\n..SSSS..\n........\n........\n");
}

} // namespace
} // namespace sonolog::meter::testing
