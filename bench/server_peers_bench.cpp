// The sonolog program against the sound server's own tools, on the real server.
//
//   server_peers_bench SONOLOG [SECONDS] [ROUNDS]   (default 30 s, 1 round)
//
// Plays a SECONDS-long WAV file (44100 Hz, 16-bit stereo, a tone) with
// `SONOLOG play` and with `paplay`, and records SECONDS of the same format
// with `SONOLOG record --seconds` and with `parec` (stopped by SIGINT once the
// time has passed), each as a whole process, one after the other. For each it
// reports the child's CPU time (user + system, from wait4) and its peak
// resident memory, and for each pair the ratios sonolog / peer. Each round
// runs all four again; on a shared machine one round's ratio may swing by a
// third, so the last line gives the median ratio of all rounds.
//
// It needs a server: run it as
//   bash scripts/sound-server run build/dev/bench/server_peers_bench build/dev/apps/sonolog/sonolog
// The program exits with 2 when a child could not run or failed.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TCost {
  double Cpu = 0;
  double MaxRssMb = 0;
  bool Ok = false;
};

void Put16(std::ofstream& Out, std::uint16_t Value) { Out.put(char(Value & 0xff)).put(char(Value >> 8)); }
void Put32(std::ofstream& Out, std::uint32_t Value) {
  for (int shift = 0; shift < 32; shift += 8) Out.put(char((Value >> shift) & 0xff));
}

// A plain PCM WAV file of a 440 Hz tone at half scale.
void WriteTone(const std::string& Path, double Seconds) {
  constexpr std::uint32_t rate = 44100;
  const auto frames = static_cast<std::uint32_t>(Seconds * rate);
  const std::uint32_t bytes = frames * 4;
  std::ofstream out(Path, std::ios::binary);
  out.write("RIFF", 4);
  Put32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 2);
  Put32(out, rate);
  Put32(out, rate * 4);
  Put16(out, 4);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, bytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto sample = static_cast<std::int16_t>(16384 * std::sin(2 * M_PI * 440 * i / rate));
    Put16(out, static_cast<std::uint16_t>(sample));
    Put16(out, static_cast<std::uint16_t>(sample));
  }
}

// Runs Arguments as a child with its output thrown away; after StopAfter
// seconds (when positive) it gets SIGINT. Its own costs come from wait4.
TCost Run(const std::vector<std::string>& Arguments, double StopAfter = 0) {
  TCost cost;
  const pid_t pid = fork();
  if (pid < 0) return cost;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    std::vector<char*> argv;
    argv.reserve(Arguments.size() + 1);
    for (const std::string& argument : Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (StopAfter > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(StopAfter));
    kill(pid, SIGINT);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.Cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  cost.MaxRssMb = double(usage.ru_maxrss) / 1024;
  // parec ends on SIGINT with its own status 0 or by the signal; both finished the file.
  cost.Ok = (WIFEXITED(status) && WEXITSTATUS(status) == 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  if (!cost.Ok) std::fprintf(stderr, "%s failed with status %d\n", Arguments[0].c_str(), status);
  return cost;
}

double CpuRatio(const TCost& Ours, const TCost& Theirs) { return Theirs.Cpu > 0 ? Ours.Cpu / Theirs.Cpu : 0; }

void Report(const char* Name, const char* Peer, const TCost& Ours, const TCost& Theirs) {
  std::printf("  %-6s sonolog %.3f s CPU, %5.1f MB | %-6s %.3f s CPU, %5.1f MB | CPU %.2fx, memory %.2fx\n", Name,
              Ours.Cpu, Ours.MaxRssMb, Peer, Theirs.Cpu, Theirs.MaxRssMb, CpuRatio(Ours, Theirs),
              Theirs.MaxRssMb > 0 ? Ours.MaxRssMb / Theirs.MaxRssMb : 0);
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t middle = Values.size() / 2;
  return Values.size() % 2 == 1 ? Values[middle] : (Values[middle - 1] + Values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: server_peers_bench SONOLOG [SECONDS] [ROUNDS]\n");
    return 2;
  }
  const std::string sonolog = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 30;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
  if (seconds <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: server_peers_bench SONOLOG [SECONDS] [ROUNDS]\n");
    return 2;
  }
  char folderTemplate[] = "/tmp/sonolog-peers.XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) return 2;
  const std::string folder = folderTemplate;
  const std::string tone = folder + "/tone.wav";
  WriteTone(tone, seconds);
  const std::string secondsText = std::to_string(seconds);

  bool ok = true;
  std::vector<double> playRatios;
  std::vector<double> recordRatios;
  std::printf("sonolog against the server's tools, %.0f s of 44100 Hz 16-bit stereo\n", seconds);
  for (int round = 1; round <= rounds; ++round) {
    std::printf("round %d\n", round);
    const TCost play = Run({sonolog, "play", tone});
    const TCost paplay = Run({"paplay", tone});
    Report("play", "paplay", play, paplay);
    const TCost record = Run({sonolog, "record", "--level", "5", "--seconds", secondsText, folder + "/ours.wav"});
    const TCost parec =
        Run({"parec", "--rate=44100", "--channels=2", "--format=s16le", "--file-format=wav", folder + "/theirs.wav"},
            seconds);
    Report("record", "parec", record, parec);
    playRatios.push_back(CpuRatio(play, paplay));
    recordRatios.push_back(CpuRatio(record, parec));
    ok = ok && play.Ok && paplay.Ok && record.Ok && parec.Ok;
    std::fflush(stdout);
  }
  std::printf("median CPU ratio of %d round(s): play %.2fx paplay, record %.2fx parec\n", rounds, Median(playRatios),
              Median(recordRatios));
  std::filesystem::remove_all(folder);
  return ok ? 0 : 2;
}
