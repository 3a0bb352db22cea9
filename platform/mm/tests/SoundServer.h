#pragma once
// The rule for tests that need a real sound server: where none can be reached
// they skip and say why, unless SONOLOG_REQUIRE_SOUND_SERVER=1 is set (as the
// test script sets it, having started a server), in which case they fail.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mm::tests {

inline bool SoundServerRequired() {
  const char* required = std::getenv("SONOLOG_REQUIRE_SOUND_SERVER");
  return required != nullptr && std::string_view(required) == "1";
}

// The test programs run side by side and share the server's one null sink,
// which mixes whatever they play. A test that plays sound and listens for it
// on the sink's monitor holds this while it runs, so that it hears only its
// own; tests that play silence or only count bytes need not.
class TSoundServerLock {
public:
  TSoundServerLock() {
    const auto path = std::filesystem::temp_directory_path() / "sonolog-sound-server.lock";
    FFile = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (FFile >= 0) ::flock(FFile, LOCK_EX);
  }
  ~TSoundServerLock() {
    if (FFile >= 0) ::close(FFile);
  }
  TSoundServerLock(const TSoundServerLock&) = delete;
  TSoundServerLock& operator=(const TSoundServerLock&) = delete;

private:
  int FFile = -1;
};

} // namespace mm::tests

// Ends the calling test (or SetUp) with Reason: a skip, or a failure where the
// server is required. A macro because GTEST_SKIP and FAIL return from the caller.
#define SONOLOG_WITHOUT_SOUND_SERVER(Reason)                                                              \
  do {                                                                                                    \
    if (::mm::tests::SoundServerRequired())                                                               \
      FAIL() << "cannot connect to the sound server, which SONOLOG_REQUIRE_SOUND_SERVER=1 requires: "     \
             << (Reason);                                                                                 \
    GTEST_SKIP() << "cannot connect to the sound server: " << (Reason)                                    \
                 << " (scripts/sound-server run CMD runs CMD beside a private one)";                     \
  } while (false)
