// The in-memory data set passes the provider conformance suite.

#include "sonolog/platform/db/tests/ProviderConformance.h"

#include "sonolog/platform/db/memory/MemoryDataSet.h"

#include <map>

namespace sonolog::db::memory {
namespace {

class TMemoryTraits {
public:
  std::string SkipReason() { return ""; }
  void CreateTable(const std::string& Table) {
    FTables.emplace(Table, std::make_unique<TMemoryTable>(std::vector<TFieldDef>{{"id", TFieldType::ftInteger},
                                                                                 {"name", TFieldType::ftString},
                                                                                 {"sound", TFieldType::ftBlob}},
                                                          "id"));
  }
  std::unique_ptr<TDataSet> NewDataSet(const std::string& Table) {
    auto dataSet = std::make_unique<TMemoryDataSet>(nullptr);
    dataSet->SetTable(FTables.at(Table).get());
    return dataSet;
  }
  bool SetFailing(TDataSet& DataSet, db::testing::TProviderHook Hook, bool Failing) {
    auto& memory = dynamic_cast<TMemoryDataSet&>(DataSet);
    switch (Hook) {
    case db::testing::TProviderHook::phPost: memory.SetFailing(TMemoryHook::mhPost, Failing); break;
    case db::testing::TProviderHook::phDelete: memory.SetFailing(TMemoryHook::mhDelete, Failing); break;
    }
    return true;
  }

private:
  std::map<std::string, std::unique_ptr<TMemoryTable>> FTables;
};

} // namespace
} // namespace sonolog::db::memory

namespace sonolog::db::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ProviderConformance, ::testing::Types<db::memory::TMemoryTraits>);
} // namespace sonolog::db::testing
