#pragma once
// Single keys from standard input without waiting: while it lives, a terminal
// on standard input hands over each key at once, without echo; the terminal's
// settings come back when it ends. Standard input that is not a terminal is
// read as it comes.

#include <optional>
#include <termios.h>

namespace sonolog {

class TKeyboard {
public:
  TKeyboard();
  ~TKeyboard();
  TKeyboard(const TKeyboard&) = delete;
  TKeyboard& operator=(const TKeyboard&) = delete;

  // The next key, or nothing when none is waiting. At the end of the input,
  // a newline, as if Enter had been pressed.
  std::optional<char> Key();

private:
  bool FRaw = false;
  bool FEnded = false;
  termios FSaved{};
};

} // namespace sonolog
