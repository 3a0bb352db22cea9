#pragma once
// A table of three records in memory, a data set over it, a data source, and
// a field data link on its blob column whose handlers write every
// notification into one log ("DataChange;ActiveChange;").

#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/FieldDataLink.h"
#include "sonolog/platform/db/memory/MemoryDataSet.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace sonolog::db::testing {

class DbFixture : public ::testing::Test {
protected:
  DbFixture() {
    Table.AddRecord({std::monostate{}, std::string("one"), std::string("\1\2"), 0.5});
    Table.AddRecord({std::monostate{}, std::string("two"), std::monostate{}, std::monostate{}});
    Table.AddRecord({std::monostate{}, std::string("three"), std::string("\3\4\5"), 2.0});
    DataSet.SetTable(&Table);
    Source.SetDataSet(&DataSet);
    Link.SetOnDataChange([this](rtl::TObject* Sender) { Note(Sender, "DataChange;"); });
    Link.SetOnActiveChange([this](rtl::TObject* Sender) { Note(Sender, "ActiveChange;"); });
    Link.SetOnEditingChange([this](rtl::TObject* Sender) { Note(Sender, "EditingChange;"); });
    Link.SetOnUpdateData([this](rtl::TObject* Sender) { Note(Sender, "UpdateData;"); });
    Link.SetFieldName("sound");
    Link.SetDataSource(&Source);
  }

  // The log so far, which starts again empty.
  std::string Take() { return std::exchange(Log, ""); }
  TField& Field(const std::string& Name) { return DataSet.FieldByName(Name); }
  TBlobField& Sound() { return static_cast<TBlobField&>(Field("sound")); }

  memory::TMemoryTable Table{{{"id", TFieldType::ftInteger},
                              {"name", TFieldType::ftString},
                              {"sound", TFieldType::ftBlob},
                              {"level", TFieldType::ftFloat}},
                             "id"};
  memory::TMemoryDataSet DataSet{nullptr};
  TDataSource Source{nullptr};
  TFieldDataLink Link;
  std::string Log;

private:
  void Note(rtl::TObject* Sender, const char* What) {
    EXPECT_EQ(Sender, &Link);
    Log += What;
  }
};

} // namespace sonolog::db::testing
