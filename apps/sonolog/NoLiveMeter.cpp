// The live meter of the program that runs the sound commands without the
// level meter component, and so without the drawing libraries it brings.

#include "LiveDisplay.h"

namespace sonolog {

std::unique_ptr<TLiveMeter> MakeLiveMeter() { return nullptr; }

} // namespace sonolog
