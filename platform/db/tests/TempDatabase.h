#pragma once
// The SQLite test database lives with the SQLite provider's tests; this
// include keeps the tests of modules above the data layer building until
// they name that place.
#include "sonolog/platform/db/sqlite/tests/TempDatabase.h"
