#pragma once
// What tests that need a real sound server share beyond the kit's rule for
// servers (SONOLOG_WITHOUT_SERVER(Sound, ...)): one lock on the shared
// server's sink, and a server of a test's own.

#include "sonolog/testkit/Servers.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonolog::mm::tests {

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

// A sound server of a test's own, which the test may take away and bring back
// without disturbing the shared one that the other test programs use. It is
// started through scripts/sound-server start, whose path the run command
// exports as SONOLOG_SOUND_SERVER_SCRIPT; without it there is no server to
// have (Start says why). The destructor stops whatever still runs, by its ids.
//
// The script leaves the daemon and its helper behind when it returns; the test
// process adopts them (it becomes their subreaper), so that it can wait for a
// killed daemon and none of them is left a zombie.
class TPrivateSoundServer {
public:
  TPrivateSoundServer() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    char folder[] = "/tmp/sonolog-private-sound.XXXXXX";
    if (::mkdtemp(folder) != nullptr) FFolder = folder;
  }
  ~TPrivateSoundServer() {
    if (FFolder.empty()) return;
    if (FHeld) Release();
    if (!FScript.empty()) Shell("stop", "/dev/null");
    Reap();
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
  TPrivateSoundServer(const TPrivateSoundServer&) = delete;
  TPrivateSoundServer& operator=(const TPrivateSoundServer&) = delete;

  // Starts a daemon on the server's socket (a fresh one after Kill); false,
  // with Problem saying why, when it cannot.
  bool Start() {
    const char* script = std::getenv("SONOLOG_SOUND_SERVER_SCRIPT");
    if (script == nullptr || FFolder.empty()) {
      FProblem = "SONOLOG_SOUND_SERVER_SCRIPT is not set, so no server of the test's own can be started";
      return false;
    }
    FScript = script;
    const std::string out = FFolder + "/start.out";
    Reap();
    if (Shell("start", out) != 0) {
      FProblem = "scripts/sound-server start failed";
      return false;
    }
    std::ifstream pid(out);
    FPid = 0;
    pid >> FPid;
    if (FPid <= 0) FProblem = "scripts/sound-server start printed no process id";
    return FPid > 0;
  }

  // Kills the daemon by its id, with no chance to say goodbye to its clients,
  // and waits (5 s at most) until it is gone; true when it is.
  bool Kill() {
    if (FPid <= 0 || ::kill(FPid, SIGKILL) != 0) return false;
    // SIGKILL cannot be refused, so this wait ends.
    if (::waitpid(FPid, nullptr, 0) == FPid) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Gone(FPid)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Stops the daemon (SIGSTOP) without closing its socket: a hung server,
  // which takes requests and answers none. Release lets it go on.
  bool Hold() {
    FHeld = FPid > 0 && ::kill(FPid, SIGSTOP) == 0;
    return FHeld;
  }
  bool Release() {
    FHeld = false;
    return FPid > 0 && ::kill(FPid, SIGCONT) == 0;
  }

  // The server's address, as PULSE_SERVER would name it.
  std::string Address() const { return "unix:" + FFolder + "/pulse.sock"; }
  const std::string& Problem() const { return FProblem; }

private:
  int Shell(const char* Command, const std::string& Out) const {
    const std::string line =
        "bash '" + FScript + "' " + Command + " '" + FFolder + "' >'" + Out + "' 2>>'" + FFolder + "/script.log'";
    return std::system(line.c_str());
  }
  // The helpers that have ended (a keeper whose server was killed).
  static void Reap() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  // Where the daemon was not adopted, it may stay a zombie: it holds no
  // socket any more, which is what counts.
  static bool Gone(pid_t Pid) {
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string pid, name, state;
    if (!(stat >> pid >> name >> state)) return true;
    return state == "Z" || state == "X";
  }

  std::string FFolder;
  std::string FScript;
  std::string FProblem;
  pid_t FPid = 0;
  bool FHeld = false;
};

} // namespace sonolog::mm::tests
