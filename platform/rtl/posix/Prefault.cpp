#include "sonolog/platform/rtl/Prefault.h"

#include <sys/mman.h>

#include <cstdint>

namespace sonolog::rtl {

void PrefaultForWrite(void* Data, std::size_t Size) {
  constexpr std::uintptr_t page = 4096;
  const auto base = reinterpret_cast<std::uintptr_t>(Data);
  const std::uintptr_t first = (base + page - 1) & ~(page - 1);
  const std::uintptr_t last = (base + Size) & ~(page - 1);
  // The page bounds go back to a pointer into the block, not to an address
  // made from an integer, so that the compiler still knows where it points.
  if (last > first) madvise(static_cast<char*>(Data) + (first - base), last - first, MADV_POPULATE_WRITE);
}

} // namespace sonolog::rtl
