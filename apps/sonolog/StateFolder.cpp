#include "StateFolder.h"

#include "sonolog/platform/db/sqlite/SqliteDataSet.h"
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

std::string DatabaseKey(const std::string& Database) {
  // A server's URI names the same database from any folder.
  const bool uri = Database.starts_with("postgresql://") || Database.starts_with("postgres://");
  return uri ? Database : db::sqlite::DatabaseFileKey(Database);
}

} // namespace sonolog
