#include "platform/controls/WindowHost.h"

#include <utility>

namespace controls {
namespace {
// Owner thread only, like every form.
TWindowHost* GHost = nullptr;
} // namespace

TWindowHost* SetWindowHost(TWindowHost* Host) {
  std::swap(GHost, Host);
  return Host;
}

TWindowHost* WindowHost() { return GHost; }

} // namespace controls
