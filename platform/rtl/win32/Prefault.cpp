#include "sonolog/platform/rtl/Prefault.h"

namespace sonolog::rtl {

// Windows has no call that makes fresh private pages resident and writable
// ahead of their first write (PrefetchVirtualMemory reads in pages that have
// a backing file), so the hint does nothing here and the pages fault in as
// they are written.
void PrefaultForWrite(void*, std::size_t) {}

} // namespace sonolog::rtl
