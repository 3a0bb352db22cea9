#pragma once
// Everything the program does with a PostgreSQL server, done by the provider
// module libsonolog-postgres.so (PostgresModule.h), which is loaded the first
// time a command needs it and kept loaded for the rest of the process. It is
// looked for as every module is (platform/rtl/Modules.h). When it cannot be loaded, what
// needs it raises "cannot open a PostgreSQL database: " with dlerror's reason;
// nothing falls back to another way.

#include "PostgresModule.h"

#include "sonolog/platform/rtl/ClassRegistry.h"

#include <memory>
#include <string>

namespace sonolog {

// An open TPostgresDataSet on the table; KeyFieldName is set to its key column.
std::unique_ptr<db::TDataSet> OpenServerTable(const TPostgresTable& Table, std::string& KeyFieldName);
// Makes a data set that OpenServerTable opened follow others' changes;
// OnServer hears when the server is lost and when it is back.
void FollowServerTable(db::TDataSet& DataSet, const TServerReport& OnServer);
// Creates the table (id, name, sound) on the server unless it is there.
void CreateServerTable(const std::string& ConnectionString, const std::string& Table);
// The connection text without its password. Without the module, which parses
// it, nothing can tell which part is a password, so the text is not shown.
std::string ServerShownText(const std::string& ConnectionString);
inline constexpr const char* HiddenConnectionText = "<connection text not shown>";

// The form class TPostgresDataSet, whose creator loads the module: a form
// that names the class loads whether or not the program used a server before.
rtl::TComponentClass PostgresDataSetClass();

} // namespace sonolog
