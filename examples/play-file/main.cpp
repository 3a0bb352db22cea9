// Plays a WAV file; p or space pauses and resumes, q stops. The keys are read
// from standard input: one at a time on a terminal, and as they come from a
// pipe or a file otherwise (printf 'p\np\n' | play-file sound.wav), so that
// the example can be driven by a script. The devices: the sound server, or
// the simulated ones with SONOLOG_DEVICE=virtual.
#include <sonolog/sonolog.h>

#include <iostream>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace sonolog;

namespace {

// A terminal hands over each key at once and without echo while this lives.
class TKeys {
public:
  TKeys() : FTerminal(isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &FSaved) == 0) {
    if (!FTerminal) return;
    termios raw = FSaved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  ~TKeys() {
    if (FTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &FSaved);
  }
  TKeys(const TKeys&) = delete;
  TKeys& operator=(const TKeys&) = delete;

  // The next key if one is waiting within Milliseconds, else 0. At the end of
  // the input there are no more keys, and the wait is spent all the same.
  char Next(int Milliseconds) {
    pollfd in{FOpen ? STDIN_FILENO : -1, POLLIN, 0};
    if (poll(&in, 1, Milliseconds) <= 0) return 0;
    char key = 0;
    if (read(STDIN_FILENO, &key, 1) == 1) return key;
    FOpen = false;
    return 0;
  }

private:
  termios FSaved{};
  bool FTerminal;
  bool FOpen = true;
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: play-file FILE.wav\n";
    return 2;
  }
  recorder::TSonolog player(nullptr);
  try {
    player.LoadFromFile(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "play-file: " << e.what() << "\n";
    return 1;
  }
  std::cout << "playing " << argv[1] << ": p or space pauses and resumes, q stops\n";
  if (!player.Play()) return 1;

  TKeys keys;
  bool paused = false;
  while (player.Playing()) {
    // The device returns its buffers through the message loop.
    app::Application().ProcessMessages();
    switch (keys.Next(20)) {
    case 'p':
    case ' ':
      if (paused) {
        paused = !player.Restart();
      } else {
        player.Pause();
        paused = true;
      }
      std::cout << (paused ? "paused" : "playing") << std::endl;
      break;
    case 'q': player.Stop(); break;
    default: break;
    }
  }
  app::Application().ProcessMessages();
  std::cout << "done\n";
  return 0;
}
