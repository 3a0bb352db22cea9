#pragma once
// Single keys from standard input without waiting: while it lives, a terminal
// on standard input hands over each key at once, without echo; the terminal's
// settings come back when it ends. Standard input that is not a terminal is
// read as it comes; its end is no key, so that a program started with its
// input closed or redirected from an empty file is stopped by other means
// (a signal, a time limit) and never by accident.

#include <optional>
#include <termios.h>

namespace sonolog {

class TKeyboard {
public:
  TKeyboard();
  ~TKeyboard();
  TKeyboard(const TKeyboard&) = delete;
  TKeyboard& operator=(const TKeyboard&) = delete;

  // The next key, or nothing when none is waiting or the input has ended.
  std::optional<char> Key();
  // Whether the input has ended (it is never read again).
  bool Ended() const { return FEnded; }

private:
  bool FRaw = false;
  bool FEnded = false;
  termios FSaved{};
};

} // namespace sonolog
