// The in-memory data set passes the provider conformance suite.

#include "sonolog/platform/db/tests/ProviderConformance.h"

#include "sonolog/platform/db/memory/MemoryProvider.h"

#include <string>

namespace sonolog::db::memory {
namespace {

// The tables live in a memory database of the traits' own, reached through
// the door as the tests of the door reach it.
class TMemoryTraits {
public:
  TMemoryTraits() {
    static int counter = 0;
    FDatabase = "memory:conformance-" + std::to_string(++counter);
    RegisterMemoryProvider();
  }
  ~TMemoryTraits() { DropMemoryDatabase(FDatabase); }
  TMemoryTraits(const TMemoryTraits&) = delete;
  TMemoryTraits& operator=(const TMemoryTraits&) = delete;

  std::string SkipReason() { return ""; }
  void CreateTable(const std::string& Table) { CreateSoundTable(FDatabase, Table); }
  std::unique_ptr<TDataSet> NewDataSet(const std::string& Table) {
    return ProviderOf(FDatabase)->NewDataSet(FDatabase, Table);
  }
  bool SetFailing(TDataSet& DataSet, db::testing::TProviderHook Hook, bool Failing) {
    auto& memory = dynamic_cast<TMemoryDataSet&>(DataSet);
    switch (Hook) {
    case db::testing::TProviderHook::phPost: memory.SetFailing(TMemoryHook::mhPost, Failing); break;
    case db::testing::TProviderHook::phDelete: memory.SetFailing(TMemoryHook::mhDelete, Failing); break;
    }
    return true;
  }
  std::string DatabaseName() { return FDatabase; }
  std::string MissingDatabaseName() { return "memory:never-created"; }
  // One process, one thread: nothing else can hold a record.
  bool HoldTable(const std::string&, bool) { return false; }

private:
  std::string FDatabase;
};

} // namespace
} // namespace sonolog::db::memory

namespace sonolog::db::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, ProviderConformance, ::testing::Types<db::memory::TMemoryTraits>);
} // namespace sonolog::db::testing
