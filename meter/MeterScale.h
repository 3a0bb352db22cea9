#pragma once
// How a meter turns a level into a number of lit segments.
//
// The three zones are laid end to end on the scale of Position: green from 0
// up to its span, then yellow, then red. A green or yellow zone without
// segments has no span; the red span always counts. At or above the full
// scale every segment is lit; inside a zone the lit count is the zone's
// rounded share of its segments, at least one as soon as Position passes the
// zone's lower end.
//
// RoundedShare(a, b, d) is that share, a / b * d: the quotient is formed first
// and the product after it, each rounded to nearest in the x87 extended format
// (64-bit significand), and the product goes to the nearest integer, a half to
// the even one. Both the precision and the order decide results: 3 / 94 * 47
// is exactly 1.5 there and gives 2, while doubles give a little less and 1.
// b must not be 0.

#include <cstdint>

namespace sonolog::meter {

std::int64_t RoundedShare(std::int64_t A, std::int64_t B, std::int64_t D);

struct TMeterScale {
  int Greens, Yellows, Reds;
  int GreenMax, YellowMax, RedMax;
};

// The lit count for Position on Scale, Total being the number of segments.
// Sums are made in 64 bits, so no value overflows; the count is limited to
// the range of int, which changes nothing that can be drawn.
int LitCount(const TMeterScale& Scale, int Position, int Total);

} // namespace sonolog::meter
