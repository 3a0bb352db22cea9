#pragma once
// The in-memory provider at the door to every database (TableProvider.h),
// for tests that reach their tables by name as an application does:
// "memory:NAME" names a database of TMemoryTable tables kept in this process
// until it is dropped. CreateSoundTable creates the database and its table
// (id, the key; name, a string; sound, a blob); any other use of a database
// or table that was never created raises EDatabaseError.

#include "sonolog/platform/db/memory/MemoryDataSet.h"

#include <string>

namespace sonolog::db::memory {

// Registers the provider for the scheme "memory"; once is enough, and again
// changes nothing (the databases stay).
void RegisterMemoryProvider();
// The table of a database that CreateSoundTable made, or nullptr; for the
// test that looks at what is stored, or steers it.
TMemoryTable* FindMemoryTable(const std::string& Database, const std::string& Table);
// Forgets the database and its tables; the data sets over them must be
// closed or gone first.
void DropMemoryDatabase(const std::string& Database);

} // namespace sonolog::db::memory
