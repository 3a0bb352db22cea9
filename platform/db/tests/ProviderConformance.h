#pragma once
// What every data-set provider must do, as one typed test suite that each
// provider's test program instantiates with a traits class of its own:
//
//   #include "sonolog/platform/db/tests/ProviderConformance.h"
//   INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, ProviderConformance, ::testing::Types<TSqliteTraits>);
//
// The header registers the suite, so a test program includes it in one of
// its source files only.
//
// The traits class is default-constructible; the fixture makes one for each
// test, before anything else, and destroys it after every data set it made.
// It supplies:
//
//   std::string SkipReason();
//       "" when the store can be reached; otherwise every test skips with
//       this reason (a database server that is not running, for example).
//   void CreateTable(const std::string& Table);
//       Creates the empty table Table with three columns: "id", an integer
//       key that the store assigns, in increasing order, when a record is
//       posted (its field is read-only); "name", a string; "sound", a blob.
//   std::unique_ptr<TDataSet> NewDataSet(const std::string& Table);
//       A closed data set over Table. Each is a connection or cursor of its
//       own: it sees what the others posted when it opens or refreshes.
//   bool SetFailing(TDataSet& DataSet, TProviderHook Hook, bool Failing);
//       Called while DataSet is open. While on, every call of Hook made
//       through DataSet fails inside the provider with EDatabaseError, as the
//       store itself would refuse it; other data sets on the table are not
//       affected. Returns false when the provider cannot fail that hook; the
//       test that needs it then skips.
//   std::string DatabaseName();
//       The name (a file name or a URI) by which the door (TableProvider.h)
//       reaches the store that CreateTable creates its tables in; the traits
//       register their provider, and no other, before they answer.
//   std::string MissingDatabaseName();
//       A name the same provider serves that reaches no database.
//   bool HoldTable(const std::string& Table, bool Held);
//       While held, another connection keeps the records of Table locked, so
//       that a post of an edited record waits for it (up to the data set's
//       wait timeout). Returns false when nothing else can hold the store; the
//       test that needs it then skips.
//
// The concept ConformanceTraits below states the same, so that a traits
// class that lacks something fails to compile with a message naming it.
//
// The suite uses only the data set's public interface, so it checks the
// provider through the bookkeeping of TDataSet, as an application sees it.

#include "sonolog/platform/db/DataSet.h"
#include "sonolog/platform/db/TableProvider.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace sonolog::db::testing {

// The provider hooks that a traits class may make fail.
enum class TProviderHook {
  phPost,   // InternalPost: an insert or an update
  phDelete, // InternalDelete
};

template <class T>
concept ConformanceTraits = std::default_initializable<T> && requires(T Traits, TDataSet& DataSet) {
  { Traits.SkipReason() } -> std::convertible_to<std::string>;
  Traits.CreateTable(std::string());
  { Traits.NewDataSet(std::string()) } -> std::convertible_to<std::unique_ptr<TDataSet>>;
  { Traits.SetFailing(DataSet, TProviderHook::phPost, true) } -> std::same_as<bool>;
  { Traits.DatabaseName() } -> std::convertible_to<std::string>;
  { Traits.MissingDatabaseName() } -> std::convertible_to<std::string>;
  { Traits.HoldTable(std::string(), true) } -> std::same_as<bool>;
};

// The message of the EDatabaseError that Call raises; "" when it raises none.
inline std::string DatabaseErrorOf(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const rtl::EDatabaseError& e) {
    return e.Message();
  }
  return "";
}

template <class TTraits>
class ProviderConformance : public ::testing::Test {
  static_assert(ConformanceTraits<TTraits>, "the traits lack what ProviderConformance.h lists");

protected:
  void SetUp() override {
    const std::string reason = Traits.SkipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    Traits.CreateTable("sounds");
    Data = Traits.NewDataSet("sounds");
  }
  void TearDown() override {
    Data.reset();
    Other.reset();
  }

  TField& Field(const std::string& Name) { return Data->FieldByName(Name); }
  TBlobField& Sound() { return static_cast<TBlobField&>(Field("sound")); }

  // Posts a new record through Data and returns its key.
  std::int64_t Add(const std::string& Name, const std::string& Sound) {
    Data->Append();
    Field("name").SetAsString(Name);
    if (!Sound.empty()) this->Sound().SetAsString(Sound);
    Data->Post();
    return Field("id").AsInteger();
  }

  // Every record of DataSet as "name=sound" (the sound's bytes), from its
  // first record to its last.
  static std::string Contents(TDataSet& DataSet) {
    std::string contents;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
      contents += DataSet.FieldByName("name").AsString() + "=" + DataSet.FieldByName("sound").AsString() + ";";
    return contents;
  }

  // What the store holds, as a second data set opened now sees it.
  std::string Stored() {
    Other = Traits.NewDataSet("sounds");
    Other->Open();
    return Contents(*Other);
  }

  // Makes Hook fail on Data, or skips the test when the provider cannot.
  void Fail(TProviderHook Hook, bool Failing = true) {
    if (!Traits.SetFailing(*Data, Hook, Failing)) GTEST_SKIP() << "this provider cannot make that hook fail";
  }

  TTraits Traits;
  std::unique_ptr<TDataSet> Data;
  std::unique_ptr<TDataSet> Other;
};

TYPED_TEST_SUITE_P(ProviderConformance);

TYPED_TEST_P(ProviderConformance, OpensWithTheTableFieldsAndNoRecord) {
  TDataSet& data = *this->Data;
  data.Open();
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  ASSERT_EQ(data.FieldCount(), 3);
  EXPECT_EQ(this->Field("id").DataType(), TFieldType::ftInteger);
  EXPECT_TRUE(this->Field("id").ReadOnly());
  EXPECT_EQ(this->Field("name").DataType(), TFieldType::ftString);
  EXPECT_FALSE(this->Field("name").ReadOnly());
  EXPECT_EQ(this->Field("sound").DataType(), TFieldType::ftBlob);
  EXPECT_NE(dynamic_cast<TBlobField*>(&this->Field("sound")), nullptr);
  EXPECT_EQ(data.RecordCount(), 0);
  EXPECT_TRUE(data.Bof());
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(data.RecNo(), -1);
  EXPECT_TRUE(this->Field("name").IsNull());
  EXPECT_EQ(this->Sound().BlobSize(), 0);
  data.Close();
  EXPECT_FALSE(data.Active());
  EXPECT_EQ(data.FieldCount(), 0);
}

TYPED_TEST_P(ProviderConformance, BrowsesInKeyOrderWithBofAndEof) {
  TDataSet& data = *this->Data;
  data.Open();
  const std::int64_t a = this->Add("a", "1");
  const std::int64_t b = this->Add("b", "");
  const std::int64_t c = this->Add("c", "3");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);

  // A fresh cursor over what was stored.
  data.Close();
  data.Open();
  EXPECT_EQ(data.RecordCount(), 3);
  EXPECT_TRUE(data.Bof());
  EXPECT_FALSE(data.Eof());
  EXPECT_EQ(this->Field("name").AsString(), "a");
  data.Prior();
  EXPECT_TRUE(data.Bof());
  EXPECT_EQ(this->Field("name").AsString(), "a");
  data.Next();
  EXPECT_FALSE(data.Bof());
  EXPECT_EQ(this->Field("id").AsInteger(), b);
  EXPECT_TRUE(this->Sound().IsNull());
  data.Next();
  EXPECT_EQ(this->Field("name").AsString(), "c");
  EXPECT_FALSE(data.Eof());
  data.Next();
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(this->Field("name").AsString(), "c");
  EXPECT_EQ(data.RecNo(), 2);
  data.First();
  EXPECT_EQ(this->Field("name").AsString(), "a");
  data.Last();
  EXPECT_TRUE(data.Eof());
  data.Prior();
  EXPECT_FALSE(data.Eof());
  EXPECT_EQ(this->Field("name").AsString(), "b");

  // A record added after a delete takes a new, larger key: it comes last,
  // wherever the cursor stood when it was inserted.
  data.Delete();
  data.First();
  data.Insert();
  this->Field("name").SetAsString("d");
  this->Sound().SetAsString("4");
  data.Post();
  const std::int64_t d = this->Field("id").AsInteger();
  EXPECT_GT(d, c);
  EXPECT_EQ(data.RecNo(), 2);
  EXPECT_EQ(this->Contents(data), "a=1;c=3;d=4;");
  EXPECT_EQ(this->Stored(), "a=1;c=3;d=4;");
}

TYPED_TEST_P(ProviderConformance, InsertEditAndPostStore) {
  TDataSet& data = *this->Data;
  data.Open();
  data.Insert();
  EXPECT_EQ(data.State(), TDataSetState::dsInsert);
  EXPECT_TRUE(this->Field("id").IsNull());
  this->Field("name").SetAsString("first");
  const std::string bytes("\0\1\2\xff", 4);
  this->Sound().SetAsString(bytes);
  data.Post();
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(data.RecordCount(), 1);
  EXPECT_FALSE(this->Field("id").IsNull());
  EXPECT_EQ(this->Field("name").AsString(), "first");
  EXPECT_EQ(this->Sound().AsString(), bytes);
  EXPECT_EQ(this->Stored(), "first=" + bytes + ";");

  data.Edit();
  EXPECT_EQ(data.State(), TDataSetState::dsEdit);
  this->Field("name").SetAsString("renamed");
  EXPECT_TRUE(data.Modified());
  data.Post();
  EXPECT_FALSE(data.Modified());
  // The fields not written keep what they held.
  EXPECT_EQ(this->Stored(), "renamed=" + bytes + ";");

  // Moving on posts what is pending; a blob can be emptied.
  this->Add("second", "2");
  data.Edit();
  this->Sound().Clear();
  data.First();
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(this->Stored(), "renamed=" + bytes + ";second=;");

  // An insert posted with nothing written still stores a record, with a key.
  data.Append();
  data.Post();
  EXPECT_EQ(data.RecordCount(), 3);
  EXPECT_FALSE(this->Field("id").IsNull());
  EXPECT_TRUE(this->Field("name").IsNull());
  EXPECT_EQ(this->Stored(), "renamed=" + bytes + ";second=;=;");
}

TYPED_TEST_P(ProviderConformance, CancelAndCloseStoreNothing) {
  TDataSet& data = *this->Data;
  data.Open();
  this->Add("kept", "k");
  data.Edit();
  this->Field("name").SetAsString("changed");
  this->Sound().SetAsString("changed");
  data.Cancel();
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(this->Field("name").AsString(), "kept");
  EXPECT_EQ(this->Sound().AsString(), "k");

  data.Insert();
  this->Field("name").SetAsString("never");
  data.Cancel();
  EXPECT_EQ(data.RecordCount(), 1);
  EXPECT_EQ(this->Field("name").AsString(), "kept");

  data.Edit();
  this->Field("name").SetAsString("lost");
  data.Close();
  EXPECT_EQ(this->Stored(), "kept=k;");
}

TYPED_TEST_P(ProviderConformance, DeleteShowsTheNextRecordOrElseThePrevious) {
  TDataSet& data = *this->Data;
  data.Open();
  for (const char* name : {"a", "b", "c"}) this->Add(name, name);
  data.First();
  data.Next();
  data.Delete();
  EXPECT_EQ(data.RecordCount(), 2);
  EXPECT_EQ(this->Field("name").AsString(), "c");
  data.Delete();
  EXPECT_EQ(this->Field("name").AsString(), "a");
  EXPECT_EQ(this->Stored(), "a=a;");
  data.Delete();
  EXPECT_EQ(data.RecordCount(), 0);
  EXPECT_TRUE(data.Bof());
  EXPECT_TRUE(data.Eof());
  EXPECT_TRUE(this->Field("name").IsNull());
  EXPECT_THROW(data.Delete(), rtl::EDatabaseError);
  EXPECT_EQ(this->Stored(), "");
}

TYPED_TEST_P(ProviderConformance, LocateAndRefreshFindWhatIsStored) {
  TDataSet& data = *this->Data;
  data.Open();
  const std::int64_t a = this->Add("a", "");
  const std::int64_t b = this->Add("b", "");
  EXPECT_TRUE(data.Locate("name", std::string("a")));
  EXPECT_EQ(this->Field("id").AsInteger(), a);
  EXPECT_TRUE(data.Locate("id", b));
  EXPECT_EQ(this->Field("name").AsString(), "b");
  EXPECT_TRUE(data.Locate("id", a));
  EXPECT_FALSE(data.Locate("name", std::string("z")));
  EXPECT_EQ(this->Field("name").AsString(), "a");

  // Another data set's record shows after a refresh, which keeps the cursor.
  this->Other = this->Traits.NewDataSet("sounds");
  this->Other->Open();
  this->Other->Append();
  this->Other->FieldByName("name").SetAsString("c");
  this->Other->Post();
  EXPECT_EQ(data.RecordCount(), 2);
  data.Refresh();
  EXPECT_EQ(data.RecordCount(), 3);
  EXPECT_EQ(this->Field("name").AsString(), "a");
  EXPECT_TRUE(data.Locate("name", std::string("c")));
  EXPECT_EQ(data.RecNo(), 2);
}

TYPED_TEST_P(ProviderConformance, BlobsAreReadWhenAskedForNotWhileBrowsing) {
  TDataSet& data = *this->Data;
  data.Open();
  // Larger than the pieces a stream is filled with, and with every byte value.
  std::string large(3 * 1024 * 1024 / 2, '\0');
  for (std::size_t n = 0; n < large.size(); ++n) large[n] = static_cast<char>(n * 7 + n / 256);
  this->Add("small", "abc");
  this->Add("large", large);
  this->Add("none", "");
  data.Close();
  data.Open();

  const TField& sound = this->Sound();
  const std::int64_t sizes[] = {3, static_cast<std::int64_t>(large.size()), 0};
  for (const std::int64_t size : sizes) {
    SCOPED_TRACE(this->Field("name").AsString());
    EXPECT_EQ(this->Sound().BlobSize(), size);
    // The record holds the size only; the bytes stay in the store.
    if (size > 0) {
      EXPECT_FALSE(data.FieldData(sound).Fetched);
      EXPECT_TRUE(data.FieldData(sound).Bytes.empty());
    }
    data.Next();
  }

  // Rewritten through another data set after this one fetched the record:
  // the bytes asked for now are the stored ones.
  data.First();
  this->Other = this->Traits.NewDataSet("sounds");
  this->Other->Open();
  this->Other->Edit();
  this->Other->FieldByName("sound").SetAsString("xyz");
  this->Other->Post();
  EXPECT_EQ(this->Sound().AsString(), "xyz");

  data.Next();
  rtl::TMemoryStream stream;
  stream.WriteBuffer("head", 4);
  this->Sound().SaveToStream(stream);
  ASSERT_EQ(stream.Size(), static_cast<std::int64_t>(4 + large.size()));
  EXPECT_TRUE(std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())) ==
              "head" + large);
}

TYPED_TEST_P(ProviderConformance, AFailedPostKeepsTheEditAndStoresNothing) {
  TDataSet& data = *this->Data;
  data.Open();
  this->Add("stored", "s");
  this->Fail(TProviderHook::phPost);
  if (this->IsSkipped()) return;

  data.Edit();
  this->Field("name").SetAsString("edited");
  this->Sound().SetAsString("edit");
  EXPECT_THROW(data.Post(), rtl::EDatabaseError);
  EXPECT_EQ(data.State(), TDataSetState::dsEdit);
  EXPECT_TRUE(data.Modified());
  EXPECT_EQ(this->Field("name").AsString(), "edited");
  EXPECT_EQ(this->Sound().AsString(), "edit");
  EXPECT_EQ(this->Stored(), "stored=s;");

  // Leaving the record posts, so it fails the same way and stays.
  EXPECT_THROW(data.Next(), rtl::EDatabaseError);
  EXPECT_EQ(data.State(), TDataSetState::dsEdit);
  EXPECT_EQ(this->Field("name").AsString(), "edited");
  data.Cancel();

  data.Append();
  this->Field("name").SetAsString("new");
  this->Sound().SetAsString("n");
  EXPECT_THROW(data.Post(), rtl::EDatabaseError);
  EXPECT_EQ(data.State(), TDataSetState::dsInsert);
  EXPECT_EQ(this->Field("name").AsString(), "new");
  EXPECT_EQ(data.RecordCount(), 1);
  EXPECT_EQ(this->Stored(), "stored=s;");

  // Once the store accepts it again, the same post goes through.
  this->Fail(TProviderHook::phPost, false);
  data.Post();
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(data.RecordCount(), 2);
  EXPECT_EQ(this->Stored(), "stored=s;new=n;");
}

TYPED_TEST_P(ProviderConformance, AFailedDeleteKeepsTheRecord) {
  TDataSet& data = *this->Data;
  data.Open();
  this->Add("a", "1");
  this->Add("b", "2");
  data.First();
  this->Fail(TProviderHook::phDelete);
  if (this->IsSkipped()) return;

  EXPECT_THROW(data.Delete(), rtl::EDatabaseError);
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(data.RecordCount(), 2);
  EXPECT_EQ(data.RecNo(), 0);
  EXPECT_EQ(this->Field("name").AsString(), "a");
  EXPECT_EQ(this->Sound().AsString(), "1");
  data.Next();
  EXPECT_EQ(this->Field("name").AsString(), "b");
  EXPECT_EQ(this->Stored(), "a=1;b=2;");

  this->Fail(TProviderHook::phDelete, false);
  data.Delete();
  EXPECT_EQ(this->Stored(), "a=1;");
}

// The door reaches the provider's own data set by the store's name, open,
// over the same records, and creates a table to keep sounds in, once.
TYPED_TEST_P(ProviderConformance, TheDoorOpensTheTableByTheDatabaseName) {
  const std::string database = this->Traits.DatabaseName();
  EXPECT_EQ(this->Data->KeyFieldName(), "");
  std::unique_ptr<TDataSet> opened = OpenTable(database, "sounds");
  EXPECT_TRUE(opened->Active());
  const TDataSet& made = *opened;
  const TDataSet& data = *this->Data;
  EXPECT_EQ(typeid(made), typeid(data));
  EXPECT_EQ(opened->KeyFieldName(), "id");
  opened->Append();
  opened->FieldByName("name").SetAsString("through the door");
  opened->Post();
  EXPECT_EQ(this->Stored(), "through the door=;");

  EXPECT_EQ(DatabaseErrorOf([&] { CheckDatabase(database); }), "");
  EXPECT_NE(DatabaseErrorOf([&] { CheckDatabase(this->Traits.MissingDatabaseName()); }), "");
  EXPECT_NE(DatabaseErrorOf([&] { OpenTable(database, "missing"); }), "");

  // A name that must be quoted, and a second creation that keeps the records.
  const std::string table = "Takes \"2\"";
  CreateSoundTable(database, table);
  std::unique_ptr<TDataSet> takes = OpenTable(database, table);
  ASSERT_EQ(takes->FieldCount(), 3);
  EXPECT_EQ(takes->FieldByName("id").DataType(), TFieldType::ftInteger);
  EXPECT_TRUE(takes->FieldByName("id").ReadOnly());
  EXPECT_EQ(takes->FieldByName("name").DataType(), TFieldType::ftString);
  EXPECT_EQ(takes->FieldByName("sound").DataType(), TFieldType::ftBlob);
  EXPECT_EQ(takes->KeyFieldName(), "id");
  takes->Append();
  takes->Post();
  takes->Close();
  CreateSoundTable(database, table);
  takes->Open();
  EXPECT_EQ(takes->RecordCount(), 1);
}

// A scheme that no provider serves is named, and nothing else of the name,
// which may hold a password.
TYPED_TEST_P(ProviderConformance, AnUnknownSchemeIsAClearError) {
  const std::string name = "nosuch://take:Secret1@host/sounds";
  const std::string error = DatabaseErrorOf([&] { OpenTable(name, "sounds"); });
  EXPECT_EQ(error, "No database provider serves \"nosuch:\" names");
  EXPECT_EQ(DatabaseErrorOf([&] { CreateSoundTable(name, "sounds"); }), error);
  EXPECT_EQ(ShownDatabase(name), HiddenDatabaseText);
  // The provider's own scheme is no other provider's.
  const std::unique_ptr<TDataSet> own =
      ProviderOf(this->Traits.DatabaseName())->NewDataSet(this->Traits.DatabaseName(), "sounds");
  const TDataSet& made = *own;
  const TDataSet& data = *this->Data;
  EXPECT_EQ(typeid(made), typeid(data));
}

// The wait timeout is the data set's, whichever provider: set through the
// door or on the data set, open or closed, it bounds how long a post waits
// for a record that another connection holds, and the edit stays.
TYPED_TEST_P(ProviderConformance, TheWaitTimeoutBoundsTheWaitForAHeldRecord) {
  EXPECT_EQ(this->Data->WaitTimeout(), TDataSet::DefaultWaitTimeout);
  this->Data->SetWaitTimeout(-5);
  EXPECT_EQ(this->Data->WaitTimeout(), 0);
  std::unique_ptr<TDataSet> opened = OpenTable(this->Traits.DatabaseName(), "sounds", {.WaitTimeout = 0});
  EXPECT_EQ(opened->WaitTimeout(), 0);
  opened->Append();
  opened->FieldByName("name").SetAsString("held");
  opened->Post();
  opened->SetWaitTimeout(50);
  EXPECT_EQ(opened->WaitTimeout(), 50);
  if (!this->Traits.HoldTable("sounds", true)) GTEST_SKIP() << "nothing else can hold this provider's records";

  opened->Edit();
  opened->FieldByName("name").SetAsString("edited");
  EXPECT_NE(DatabaseErrorOf([&] { opened->Post(); }), "");
  EXPECT_EQ(opened->State(), TDataSetState::dsEdit);
  EXPECT_EQ(opened->FieldByName("name").AsString(), "edited");
  this->Traits.HoldTable("sounds", false);
  opened->Post();
  EXPECT_EQ(this->Stored(), "edited=;");
}

REGISTER_TYPED_TEST_SUITE_P(ProviderConformance, OpensWithTheTableFieldsAndNoRecord, BrowsesInKeyOrderWithBofAndEof,
                            InsertEditAndPostStore, CancelAndCloseStoreNothing,
                            DeleteShowsTheNextRecordOrElseThePrevious, LocateAndRefreshFindWhatIsStored,
                            BlobsAreReadWhenAskedForNotWhileBrowsing, AFailedPostKeepsTheEditAndStoresNothing,
                            AFailedDeleteKeepsTheRecord, TheDoorOpensTheTableByTheDatabaseName,
                            AnUnknownSchemeIsAClearError, TheWaitTimeoutBoundsTheWaitForAHeldRecord);

} // namespace sonolog::db::testing
