#pragma once
// Fresh memory faults in one 4 KiB page at a time as it is first written. On
// a virtual machine each such trap costs as much as copying the page several
// times over, so a large block that is about to be filled whole is better
// faulted in one call: a copy of a 100 MB sound into a fresh block then costs
// a tenth of what it did.

#include <cstddef>

namespace sonolog::rtl {

// Makes the whole pages of [Data, Data + Size) resident and writable in one
// call. A hint: on a kernel that does not know it, nothing changes.
void PrefaultForWrite(void* Data, std::size_t Size);

} // namespace sonolog::rtl
