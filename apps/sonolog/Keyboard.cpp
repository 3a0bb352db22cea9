/*
 * Switches a terminal on standard input to non-canonical mode without echo, where reads return at
 * once. It restores the saved settings on destruction, and polls without blocking for one byte at
 * a time.
 */
#include "Keyboard.h"

#include <poll.h>
#include <unistd.h>

namespace sonolog {

TKeyboard::TKeyboard() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &FSaved) != 0) return;
  termios raw = FSaved;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  FRaw = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

TKeyboard::~TKeyboard() {
  if (FRaw) tcsetattr(STDIN_FILENO, TCSANOW, &FSaved);
}

std::optional<char> TKeyboard::Key() {
  if (FEnded) return std::nullopt;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) <= 0) return std::nullopt;
  char key = 0;
  const ssize_t got = read(STDIN_FILENO, &key, 1);
  if (got == 1) return key;
  // End of file, or a failed read with hangup or error flags, marks the input ended; any other
  // failed read leaves it to be read again.
  if (got == 0 || (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    FEnded = true;
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace sonolog
