#include "DbJournal.h"

#include "PostgresServer.h"

#include "platform/db/sqlite/SqliteDataSet.h"
#include "recorder/SoundJournal.h"

#include <cstdlib>
#include <filesystem>

namespace sonolog {
namespace {

bool IsUri(const std::string& Database) {
  return Database.starts_with("postgresql://") || Database.starts_with("postgres://");
}

// A piece of a file name: the characters that need no quoting in a shell,
// others replaced, and short enough that the whole name fits a file system.
std::string NamePart(const std::string& Text) {
  std::string part;
  for (char c : Text.substr(0, 40)) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    part += plain ? c : '_';
  }
  return part.empty() ? "_" : part;
}

} // namespace

std::string DefaultStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/sonolog";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/sonolog";
  return recorder::TemporaryFolder() + "/sonolog-state";
}

std::string DatabaseKey(const std::string& Database) {
  return IsUri(Database) ? Database : db::sqlite::DatabaseFileKey(Database);
}

std::string DatabaseFileStem(const std::string& Database) {
  if (IsUri(Database)) {
    // A URI's last path part is whatever comes last: often the socket's
    // folder of a host=... option, never anything a person recognises.
    const std::string name = ServerDatabaseName(Database);
    return name.empty() ? "postgresql" : NamePart(name);
  }
  return std::filesystem::path(Database).filename().string();
}

} // namespace sonolog
