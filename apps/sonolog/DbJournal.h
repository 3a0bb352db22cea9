#pragma once
// Where "sonolog db record" keeps its journals and recovery files, and how it
// names a database in them. The journals themselves are the component's
// (TSonologDb::SetJournalFolder, dbrecorder/DbJournal.h); a database's cannot
// sit beside their target, which is a record, not a file, and the database's
// folder may be shared or not ours to write, so they go to the user's state
// folder, $XDG_STATE_HOME/sonolog (by default ~/.local/state/sonolog), where
// "sonolog db recover" finds them.

#include <string>

namespace sonolog {

// $XDG_STATE_HOME/sonolog when XDG_STATE_HOME is an absolute path, else
// $HOME/.local/state/sonolog, else sonolog-state in the temporary folder. Not
// created here.
std::string DefaultStateFolder();

// The database as its journals name it (db::TRecordStore::Database): a
// server's URI as it stands, a file's absolute path with links resolved as
// far as the file exists.
std::string DatabaseKey(const std::string& Database);

} // namespace sonolog
