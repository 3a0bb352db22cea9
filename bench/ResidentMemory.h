#pragma once
// The process's resident memory, as the kernel counts it in /proc/self/status,
// for benchmarks that compare the peak memory of two sides in one process.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace sonolog::bench {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it is missing.
inline long StatusKb(const char* Field) {
  std::ifstream status("/proc/self/status");
  const std::size_t length = std::strlen(Field);
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, length, Field) == 0 && line.size() > length && line[length] == ':')
      return std::atol(line.c_str() + length + 1);
  return -1;
}

// Starts a measurement: the peak (VmHWM) is brought down to what is resident
// now, which is returned. PeakAboveKb(Mark) then gives how far the resident
// memory rose above it at its highest.
inline long MarkResidentKb() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusKb("VmRSS");
}

inline long PeakAboveKb(long Mark) { return StatusKb("VmHWM") - Mark; }

} // namespace sonolog::bench
