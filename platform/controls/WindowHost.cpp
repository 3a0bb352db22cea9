#include "sonolog/platform/controls/WindowHost.h"

#include <utility>

namespace sonolog::controls {
namespace {
// Owner thread only, like every form.
TWindowHost* GHost = nullptr;
} // namespace

TWindowHost* SetWindowHost(TWindowHost* Host) {
  std::swap(GHost, Host);
  return Host;
}

TWindowHost* WindowHost() { return GHost; }

} // namespace sonolog::controls
