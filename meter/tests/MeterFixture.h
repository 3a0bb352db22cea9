#pragma once
// A meter on a form, and a way to read its picture from the form's surface.

#include <gtest/gtest.h>

#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/gfx/tests/PictureText.h"

namespace sonolog::meter::testing {

// Reaches the meter's own operations and counts its paints.
class TMeterProbe : public Tdbmeter {
public:
  using Tdbmeter::getlpos;
  using Tdbmeter::kompx;
  using Tdbmeter::kompy;
  using Tdbmeter::Tdbmeter;

  void Paint() override {
    ++Paints;
    Tdbmeter::Paint();
  }

  int Paints = 0;
};

// K grey (the unlit colours and a bevel shade), W white, S silver; G, Y and R
// the lit colours; '.' the form around the meter.
inline const gfx::testing::TLegend MeterLegend{{0x00808080, 'K'}, {0x00FFFFFF, 'W'}, {0x00C0C0C0, 'S'},
                                               {0x0000FF00, 'G'}, {0x0000FFFF, 'Y'}, {0x000000FF, 'R'},
                                               {0x00F0F0F0, '.'}};

class MeterFixture : public ::testing::Test {
protected:
  MeterFixture() : Meter(new TMeterProbe(&Form)) {
    Form.SetBounds(0, 0, 80, 17);
    Meter->SetParent(&Form);
  }

  // A row or a column of the meter's area, as runs of legend characters.
  std::string Row(int Y) const {
    return gfx::testing::Runs(gfx::testing::RowText(Form.Picture(), Y, MeterLegend).substr(0, Meter->Width()));
  }
  std::string Column(int X) const {
    return gfx::testing::Runs(gfx::testing::ColumnText(Form.Picture(), X, MeterLegend).substr(0, Meter->Height()));
  }
  // The whole meter, row by row.
  std::string Picture() const {
    std::string text;
    for (int y = 0; y < Meter->Height(); ++y) {
      text += gfx::testing::RowText(Form.Picture(), y, MeterLegend).substr(0, Meter->Width()) + "\n";
    }
    return text;
  }

  controls::TForm Form{nullptr};
  TMeterProbe* Meter; // owned by the form
};

} // namespace sonolog::meter::testing
