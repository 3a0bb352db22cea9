// The error texts: every code the platform defines has one, it is cut to the
// caller's capacity and always ends in a zero.

#include "sonolog/platform/mm/MMSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace sonolog::mm::tests {
namespace {

using TGetText = MMRESULT (*)(MMRESULT, char*, UINT);

// Each test reads the text for a code through a fixed-size buffer and checks three things: the
// return code, that no byte past the capacity changed, and that a zero ends the text within the
// capacity. The bytes after the capacity are filled with '#' beforehand so that any overrun shows.
// The suite runs once for each of the two text functions named at the end.
class TWaveErrorText : public ::testing::TestWithParam<TGetText> {
protected:
  // The text of Code in a buffer of Capacity bytes, with the bytes after it
  // checked to be untouched.
  std::string Text(MMRESULT Code, UINT Capacity, MMRESULT Expected = MMSYSERR_NOERROR) {
    // Eight guard bytes follow the capacity. For a capacity of 10 the buffer is 18 bytes, and
    // bytes 10 to 17 must still read '#' after the call.
    std::string buffer(Capacity + 8, '#');
    EXPECT_EQ(GetParam()(Code, buffer.data(), Capacity), Expected);
    EXPECT_EQ(buffer.substr(Capacity), std::string(8, '#')) << "written past the capacity";
    const std::size_t end = buffer.find('\0');
    EXPECT_LT(end, Capacity) << "not zero-terminated within the capacity";
    // With no zero found, find gives npos and min keeps the whole buffer, guard bytes included.
    // The EXPECT_LT above has already failed in that case.
    return buffer.substr(0, std::min(end, buffer.size()));
  }
};

TEST_P(TWaveErrorText, EveryDefinedCodeHasATextOfItsOwn) {
  std::set<std::string> texts;
  for (MMRESULT code = 0; code <= WAVERR_DEVICELOST; ++code) {
    // The codes between the last system error and the first wave error are skipped. Only codes the
    // platform defines must have a text of their own.
    if (code > MMSYSERR_LASTERROR && code < WAVERR_BADFORMAT) continue;
    SCOPED_TRACE(code);
    const std::string text = Text(code, MAXERRORLENGTH);
    EXPECT_GT(text.size(), 10u);
    // insert reports false when an earlier code already gave the same text.
    EXPECT_TRUE(texts.insert(text).second) << "shared with another code: " << text;
  }
  EXPECT_EQ(Text(WAVERR_STILLPLAYING, MAXERRORLENGTH),
            "Cannot perform this operation while media data is still playing. Reset the device, or wait until "
            "the data is finished playing.");
  EXPECT_EQ(Text(MMSYSERR_INVALHANDLE, MAXERRORLENGTH), "The specified device handle is invalid.");
  EXPECT_EQ(Text(MMSYSERR_NOERROR, MAXERRORLENGTH), "The specified command was carried out.");
}

TEST_P(TWaveErrorText, TheTextIsCutToTheCapacity) {
  const std::string whole = Text(MMSYSERR_NODRIVER, MAXERRORLENGTH);
  ASSERT_EQ(whole, "There is no driver installed on your system.");
  // A capacity of 10 leaves room for 9 characters and the closing zero.
  EXPECT_EQ(Text(MMSYSERR_NODRIVER, 10), whole.substr(0, 9));
  EXPECT_EQ(Text(MMSYSERR_NODRIVER, 1), "");
  // A capacity equal to the text's length still loses its last character to the zero. One byte
  // more holds the whole text.
  EXPECT_EQ(Text(MMSYSERR_NODRIVER, static_cast<UINT>(whole.size())), whole.substr(0, whole.size() - 1));
  EXPECT_EQ(Text(MMSYSERR_NODRIVER, static_cast<UINT>(whole.size() + 1)), whole);
}

TEST_P(TWaveErrorText, AnUnknownCodeGetsTheTextOfAnUnknownCode) {
  const std::string unknown = Text(MMSYSERR_BADERRNUM, MAXERRORLENGTH);
  // Each of these codes must return MMSYSERR_BADERRNUM itself while still writing the same text
  // that MMSYSERR_BADERRNUM has.
  for (MMRESULT code : {MMRESULT{22}, MMRESULT{31}, MMRESULT{37}, MMRESULT{0xFFFFFFFF}}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Text(code, MAXERRORLENGTH, MMSYSERR_BADERRNUM), unknown);
  }
}

TEST_P(TWaveErrorText, NoBufferIsAnInvalidParameter) {
  char text[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(GetParam()(MMSYSERR_NOERROR, nullptr, 16), MMSYSERR_INVALPARAM);
  // A zero capacity is refused like a null buffer, and text[0] must keep its '#', so nothing is
  // written.
  EXPECT_EQ(GetParam()(MMSYSERR_NOERROR, text, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(text[0], '#');
}

// Parameter 0 is the input function and parameter 1 the output function, so test names end in In
// or Out.
INSTANTIATE_TEST_SUITE_P(Both, TWaveErrorText, ::testing::Values(&waveInGetErrorTextA, &waveOutGetErrorTextA),
                         [](const auto& Info) { return Info.index == 0 ? "In" : "Out"; });

} // namespace
} // namespace sonolog::mm::tests
