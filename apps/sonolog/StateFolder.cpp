/*
 * Picks the folder for journals and recovery files from XDG_STATE_HOME, then HOME, then the
 * temporary folder; relative paths are passed over.
 */
#include "StateFolder.h"

#include "sonolog/recorder/SoundJournal.h"

#include <cstdlib>

namespace sonolog {

std::string DefaultStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/sonolog";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/sonolog";
  return recorder::TemporaryFolder() + "/sonolog-state";
}

} // namespace sonolog
