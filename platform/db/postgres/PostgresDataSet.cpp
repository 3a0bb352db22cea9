#include "sonolog/platform/db/postgres/PostgresDataSet.h"

#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace sonolog::db::postgres {
namespace {

// The type OIDs of PostgreSQL's built-in types, which never change.
TFieldType FieldTypeOf(std::int64_t TypeOid) {
  switch (TypeOid) {
  case 20: // bigint
  case 21: // smallint
  case 23: // integer
    return TFieldType::ftInteger;
  case 700:  // real
  case 701:  // double precision
  case 1700: // numeric
    return TFieldType::ftFloat;
  case 17: // bytea
    return TFieldType::ftBlob;
  default: return TFieldType::ftString;
  }
}

std::int64_t KeyOf(const TBookmark& Key) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(Key.data(), Key.data() + Key.size(), value);
  if (error != std::errc() || end != Key.data() + Key.size())
    throw rtl::EDatabaseError("The record has not been stored yet");
  return value;
}

double FloatOf(std::string_view Text) {
  double value = 0;
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (error == std::errc() && end == Text.data() + Text.size()) return value;
  // A numeric beyond a double's range.
  if (error == std::errc::result_out_of_range) return Text.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
  throw rtl::EDatabaseError("The server sent \"" + std::string(Text) + "\" where a number was expected");
}

const std::string RecordChanged = "Record changed by another user since it was read";
const std::string RecordGone = "Record not found or changed by another user";

// A notice from the follower's thread: the listening connection has input.
constexpr app::UINT CM_NOTICE = app::WM_USER + 200;
// Set by the data set itself: apply a notice it held during an edit.
constexpr app::UINT CM_HELDNOTICE = app::WM_USER + 201;
// From the follower's thread: it listens again after the server was lost.
constexpr app::UINT CM_LISTENING = app::WM_USER + 202;

// A blob's bytes, fetched whole in binary on the reader's creation: the data
// set reads them in pieces, and one round trip serves them all.
class TPostgresBlobReader final : public TBlobReader {
public:
  TPostgresBlobReader(TPgResult Result) : FResult(std::move(Result)) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(Bytes().size()); }
  void Read(std::int64_t Offset, void* Buffer, std::int64_t Count) override {
    const std::string_view bytes = Bytes();
    if (Offset < 0 || Count < 0 || Offset + Count > static_cast<std::int64_t>(bytes.size()))
      throw rtl::EDatabaseError("Read beyond the end of the blob");
    std::memcpy(Buffer, bytes.data() + Offset, static_cast<std::size_t>(Count));
  }
  void WriteTo(rtl::TStream& Dest) override {
    const std::string_view bytes = Bytes();
    Dest.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }

private:
  std::string_view Bytes() const { return FResult.IsNull(0, 0) ? std::string_view() : FResult.Value(0, 0); }
  TPgResult FResult;
};

} // namespace

void CheckByteaSize(const std::string& FieldName, std::int64_t Size) {
  if (Size <= MaxByteaSize) return;
  throw rtl::EDatabaseError("Blob '" + FieldName + "' of " + std::to_string(Size) +
                            " bytes is larger than PostgreSQL stores in a bytea (1 GB)");
}

// ---------------------------------------------------------------- following

// Waits, on a thread of its own, for input on a connection that listens to
// the table's channel, and posts CM_NOTICE to the data set's hidden window.
// After each message it waits until the owner thread has taken the input
// (Rearm), so that one notice makes one message, and the listener is the
// owner thread's alone until then.
//
// A listener whose server went (stopped, restarted, the network gone) is
// found by the owner thread, which hands it back lost. The thread then
// connects again and listens, trying at once and then after a wait that
// doubles from FirstRetry up to LastRetry, each try giving up on a server
// that does not answer after ConnectTimeout, for as long as it follows;
// once it listens it posts CM_LISTENING.
class TPostgresFollower {
public:
  static constexpr std::chrono::milliseconds FirstRetry{100};
  static constexpr std::chrono::milliseconds LastRetry{5000};
  static constexpr int ConnectTimeout = 5;

  TPostgresFollower(TPostgresDataSet& DataSet, std::unique_ptr<TPgConnection> Listener)
    : FDataSet(DataSet), FListener(std::move(Listener)) {
    FStop = ::eventfd(0, EFD_CLOEXEC);
    if (FStop < 0) throw rtl::EDatabaseError("Cannot follow the table: no event descriptor");
    FWnd = app::AllocateHWnd([this](app::TMessage& Message) { Handle(Message); });
    FThread = std::thread([this] { Wait(); });
  }
  ~TPostgresFollower() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(FStop, &one, sizeof one);
    {
      std::lock_guard lock(FMutex);
      FStopping = true;
    }
    FWake.notify_one();
    FThread.join();
    app::DeallocateHWnd(FWnd);
    ::close(FStop);
  }

  app::HWND Window() const { return FWnd; }

private:
  void Wait() {
    for (;;) {
      bool lost = false;
      {
        std::lock_guard lock(FMutex);
        lost = FLost;
      }
      if (lost && !Listen()) return;
      pollfd fds[2] = {{PQsocket(FListener->Handle()), POLLIN, 0}, {FStop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      PostAndWait(CM_NOTICE);
    }
  }

  // Connects and listens again; false when the follower stops first.
  bool Listen() {
    const std::string connection = FDataSet.FConnectionString;
    const std::string listen = "LISTEN " + QuoteIdentifier(FDataSet.FChannel);
    std::chrono::milliseconds delay{0};
    for (;;) {
      pollfd stop{FStop, POLLIN, 0};
      if (::poll(&stop, 1, static_cast<int>(delay.count())) > 0) return false;
      try {
        auto listener = std::make_unique<TPgConnection>(connection, ConnectTimeout);
        listener->Execute(listen);
        FListener = std::move(listener);
        break;
      } catch (const rtl::EDatabaseError&) {
        delay = std::clamp(delay * 2, FirstRetry, LastRetry);
      }
    }
    PostAndWait(CM_LISTENING);
    return true;
  }

  // Posts Message and waits until the owner thread rearms, or the follower stops.
  void PostAndWait(app::UINT Message) {
    {
      std::lock_guard lock(FMutex);
      if (FStopping) return;
      FArmed = false;
    }
    app::PostMessageA(FWnd, Message, 0, 0);
    std::unique_lock lock(FMutex);
    FWake.wait(lock, [this] { return FArmed || FStopping; });
  }

  // Hands the listener back to the thread; Lost when its server went.
  void Rearm(bool Lost) {
    {
      std::lock_guard lock(FMutex);
      FArmed = true;
      FLost = Lost;
    }
    FWake.notify_one();
  }

  void Handle(app::TMessage& Message) {
    if (Message.Msg == CM_HELDNOTICE) return FDataSet.HandleNotice();
    if (Message.Msg == CM_LISTENING) {
      Rearm(false);
      const std::chrono::duration<double> away = std::chrono::steady_clock::now() - FLostAt;
      return FDataSet.FollowRestored(away.count());
    }
    if (Message.Msg != CM_NOTICE) return;
    PGconn* listener = FListener->Handle();
    if (PQconsumeInput(listener) == 0 || PQstatus(listener) != CONNECTION_OK) {
      // libpq's first line says what happened; the others guess why.
      std::string reason = PQerrorMessage(listener);
      reason = reason.substr(0, reason.find('\n'));
      FLostAt = std::chrono::steady_clock::now();
      Rearm(true);
      return FDataSet.FollowLost(reason);
    }
    bool others = false;
    while (PGnotify* notice = PQnotifies(listener)) {
      others = others || notice->be_pid != FDataSet.FConnection->BackendPid();
      PQfreemem(notice);
    }
    Rearm(false);
    if (others) FDataSet.HandleNotice();
  }

  TPostgresDataSet& FDataSet;
  std::unique_ptr<TPgConnection> FListener;
  app::HWND FWnd{};
  int FStop = -1;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FArmed = true;
  bool FLost = false;
  bool FStopping = false;
  // When the owner thread found the listener lost.
  std::chrono::steady_clock::time_point FLostAt;
  std::thread FThread;
};

// ---------------------------------------------------------------- the data set

TPostgresDataSet::TPostgresDataSet(rtl::TComponent* AOwner) : TDataSet(AOwner) {
  FEditSource.SetDataSet(this);
  FEditEnd.SetDataSource(&FEditSource);
}

void TPostgresDataSet::TEditEnd::EditingChanged() {
  // The refresh cannot run inside the post's or cancel's notifications: it
  // comes as a message, after them.
  if (!Editing() && FOwner.FHeldNotice && FOwner.FFollower)
    app::PostMessageA(FOwner.FFollower->Window(), CM_HELDNOTICE, 0, 0);
}

TPostgresDataSet::~TPostgresDataSet() {
  // Notification handlers of the links may raise; a destructor must not.
  try {
    Close();
  } catch (...) {
  }
}

void TPostgresDataSet::SetConnectionString(const std::string& Value) {
  CheckInactive();
  FConnectionString = Value;
}

TRecordStore TPostgresDataSet::RecordStore() const {
  const std::string name = DatabaseName(FConnectionString);
  return {FConnectionString, name.empty() ? "postgresql" : name, FTableName, FKeyFieldName};
}

void TPostgresDataSet::SetTableName(const std::string& Value) {
  CheckInactive();
  FTableName = Value;
}

void TPostgresDataSet::InternalWaitTimeoutChanged() {
  if (FConnection) ApplyLockTimeout();
}

void TPostgresDataSet::ApplyLockTimeout() {
  // The server reads a lock_timeout of 0 as no limit; a wait of 0 is the
  // shortest it knows instead.
  const std::string value = std::to_string(std::max(WaitTimeout(), 1));
  FConnection->Execute("SELECT set_config('lock_timeout', $1, false)", {TPgParam::Text(value)});
}

void TPostgresDataSet::InternalSetFollow(bool Value) {
  if (!Active()) return;
  if (Value)
    StartFollowing();
  else
    StopFollowing();
}

void TPostgresDataSet::StartFollowing() {
  auto listener = std::make_unique<TPgConnection>(FConnectionString);
  listener->Execute("LISTEN " + QuoteIdentifier(FChannel));
  FFollower = std::make_unique<TPostgresFollower>(*this, std::move(listener));
}

void TPostgresDataSet::StopFollowing() noexcept {
  FFollower.reset();
  FHeldNotice = false;
}

void TPostgresDataSet::FollowLost(const std::string& Reason) {
  FollowStateChanged(TFollowState::fsLost, "the server was lost" +
                                               (Reason.empty() ? std::string() : " (" + Reason + ")") +
                                               "; following again once it is back");
}

void TPostgresDataSet::FollowRestored(double Seconds) {
  if (!Active()) return;
  // The data set's own connection went with the server; one that fails now
  // is reported by the next call that needs it.
  try {
    auto connection = std::make_unique<TPgConnection>(FConnectionString);
    FConnection = std::move(connection);
    ApplyLockTimeout();
  } catch (const rtl::EDatabaseError&) {
  }
  char away[32];
  std::snprintf(away, sizeof away, "%.1f", Seconds);
  FollowStateChanged(TFollowState::fsRestored, std::string("the server is back after ") + away + " s; following again");
  // The changes made meanwhile sent their notices to no one.
  HandleNotice();
}

void TPostgresDataSet::HandleNotice() {
  if (!Active()) return;
  // Refresh would post a pending edit, or cancel it: the user decides that.
  if (State() != TDataSetState::dsBrowse) {
    FHeldNotice = true;
    return;
  }
  FHeldNotice = false;
  Refresh();
}

// ---------------------------------------------------------------- open and close

std::vector<TFieldDef> TPostgresDataSet::DescribeTable() {
  // The table's name goes in as a quoted identifier, so that to_regclass reads
  // it as exactly that name.
  TPgResult table = FConnection->Execute("SELECT to_regclass($1)::oid::int8", {TPgParam::Text(TableSql())});
  if (table.IsNull(0, 0)) throw rtl::EDatabaseError("Table '" + FTableName + "' not found");
  const std::string oid(table.Value(0, 0));
  TPgResult columns = FConnection->Execute(
      "SELECT a.attname, a.atttypid::int8, (a.atthasdef OR a.attidentity <> '')::int, (a.attgenerated <> '')::int, "
      "coalesce(a.attnum = ANY(i.indkey), false)::int, coalesce(i.indnatts, 0) "
      "FROM pg_attribute a LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
      "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {TPgParam::Text(oid)});
  std::vector<TFieldDef> defs;
  FKeyFieldName.clear();
  for (int row = 0; row < columns.Rows(); ++row) {
    TFieldDef def;
    def.Name = std::string(columns.Value(row, 0));
    def.DataType = FieldTypeOf(columns.Integer(row, 1));
    const bool defaulted = columns.Integer(row, 2) != 0;
    def.ReadOnly = columns.Integer(row, 3) != 0;
    if (columns.Integer(row, 4) != 0 && columns.Integer(row, 5) == 1 && def.DataType == TFieldType::ftInteger) {
      FKeyFieldName = def.Name;
      def.ReadOnly = def.ReadOnly || defaulted;
    }
    defs.push_back(std::move(def));
  }
  if (FKeyFieldName.empty())
    throw rtl::EDatabaseError("Table '" + FTableName + "' has no primary key of one integer column");
  // A channel name is an identifier of at most 63 bytes; the table's oid
  // names it uniquely within the database whatever the table's name.
  FChannel = "sonolog_" + oid;
  return defs;
}

void TPostgresDataSet::LoadKeys() {
  TPgResult keys = FConnection->Execute("SELECT " + KeySql() + " FROM " + TableSql() + " ORDER BY 1");
  std::vector<std::int64_t> list(static_cast<std::size_t>(keys.Rows()));
  for (int row = 0; row < keys.Rows(); ++row) list[static_cast<std::size_t>(row)] = keys.Integer(row, 0);
  FKeys = std::move(list);
}

std::vector<TFieldDef> TPostgresDataSet::InternalOpen() {
  try {
    FConnection = std::make_unique<TPgConnection>(FConnectionString);
    ApplyLockTimeout();
    FDefs = DescribeTable();
    // xmin, the id of the transaction that wrote the row's current version,
    // is the row version a post checks: every update, by anyone, makes a new
    // version with its own xmin, and it needs no column in the user's table
    // nor the cooperation of other writers. A frozen row keeps its xmin
    // visible, and the 32-bit id repeats only after four billion
    // transactions, far longer than a record stays in an edit.
    std::string columns = "xmin::text";
    for (const TFieldDef& def : FDefs) {
      const std::string name = QuoteIdentifier(def.Name);
      // A blob's size without its bytes.
      columns += ", " + (IsBlobType(def.DataType) ? "octet_length(" + name + ")" : name + "::text");
    }
    FSelectRecord = "SELECT " + columns + " FROM " + TableSql() + " WHERE " + KeySql() + " = $1";
    LoadKeys();
    FRead.reset();
    if (Follow()) StartFollowing();
  } catch (...) {
    InternalClose();
    throw;
  }
  return FDefs;
}

void TPostgresDataSet::InternalClose() noexcept {
  StopFollowing();
  FConnection.reset();
  FKeys.clear();
  FDefs.clear();
  FRead.reset();
}

int TPostgresDataSet::InternalRecordCount() const { return static_cast<int>(FKeys.size()); }

int TPostgresDataSet::IndexOfKey(std::int64_t Key) const {
  const auto position = std::lower_bound(FKeys.begin(), FKeys.end(), Key);
  return position != FKeys.end() && *position == Key ? static_cast<int>(position - FKeys.begin()) : -1;
}

// ---------------------------------------------------------------- reading

TRecordBuffer TPostgresDataSet::InternalLoadRecord(int RecNo) {
  const std::int64_t key = FKeys.at(static_cast<std::size_t>(RecNo));
  const std::string keyText = std::to_string(key);
  TPgResult row = FConnection->Execute(FSelectRecord, {TPgParam::Text(keyText)});
  TRecordBuffer buffer;
  buffer.Key = keyText;
  buffer.Values.resize(FDefs.size());
  // A record that another station deleted since the keys were taken shows
  // empty until the next refresh; a post over it raises.
  if (row.Rows() == 0) {
    for (TFieldValue& value : buffer.Values) value = TFieldValue{};
    FRead = TReadRow{key, ""};
    return buffer;
  }
  for (std::size_t index = 0; index < FDefs.size(); ++index) {
    const int column = static_cast<int>(index + 1);
    TFieldValue& value = buffer.Values[index];
    value.Null = row.IsNull(0, column);
    if (value.Null) continue;
    switch (FDefs[index].DataType) {
    case TFieldType::ftInteger: value.Integer = row.Integer(0, column); break;
    case TFieldType::ftFloat: value.Float = FloatOf(row.Value(0, column)); break;
    case TFieldType::ftString: value.Bytes = std::string(row.Value(0, column)); break;
    default:
      value.BlobSize = row.Integer(0, column);
      value.Fetched = value.BlobSize == 0;
      break;
    }
  }
  FRead = TReadRow{key, std::string(row.Value(0, 0))};
  return buffer;
}

std::unique_ptr<TBlobReader> TPostgresDataSet::InternalOpenBlob(const TBookmark& Key, const TField& Field) const {
  const std::string keyText = std::to_string(KeyOf(Key));
  TPgResult blob = FConnection->Execute(
      "SELECT " + QuoteIdentifier(Field.FieldName()) + " FROM " + TableSql() + " WHERE " + KeySql() + " = $1",
      {TPgParam::Text(keyText)}, true);
  if (blob.Rows() == 0) throw rtl::EDatabaseError(RecordGone);
  return std::make_unique<TPostgresBlobReader>(std::move(blob));
}

// ---------------------------------------------------------------- writing

TPgParam TPostgresDataSet::Param(const TField& Field, const TFieldValue& Value, std::string& Text) const {
  if (Value.Null) return TPgParam::Null();
  switch (Field.DataType()) {
  case TFieldType::ftInteger: Text = std::to_string(Value.Integer); return TPgParam::Text(Text);
  case TFieldType::ftFloat: {
    // The shortest text that reads back as the same double.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, Value.Float).ptr;
    Text.assign(digits, end);
    return TPgParam::Text(Text);
  }
  case TFieldType::ftString: return TPgParam::Text(Value.Bytes);
  default: return TPgParam::Bytea(Value.Bytes);
  }
}

void TPostgresDataSet::Notify(char Change, std::int64_t Key) {
  const std::string payload = std::string(1, Change) + ' ' + std::to_string(Key);
  FConnection->Execute("SELECT pg_notify($1, $2)", {TPgParam::Text(FChannel), TPgParam::Text(payload)});
}

void TPostgresDataSet::CheckBlobSize(const std::string& FieldName, std::int64_t Size) const {
  CheckByteaSize(FieldName, Size);
  if (Size > MaxBlobSize())
    throw rtl::EDatabaseError("Blob '" + FieldName + "' of " + std::to_string(Size) + " bytes is larger than the " +
                              std::to_string(MaxBlobSize()) + " bytes this data set posts");
}

int TPostgresDataSet::InternalPost(const TRecordBuffer& Buffer, bool Inserting, int RecNo) {
  std::vector<int> modified;
  for (int index = 0; index < FieldCount(); ++index)
    if (Buffer.Values[static_cast<std::size_t>(index)].Modified && !Fields(index).ReadOnly()) modified.push_back(index);
  if (!Inserting && modified.empty()) return RecNo;
  FConnection->CheckConnected();

  std::vector<std::string> texts(modified.size() + 2);
  std::vector<TPgParam> params;
  for (std::size_t n = 0; n < modified.size(); ++n) {
    const TField& field = Fields(modified[n]);
    const TFieldValue& value = Buffer.Values[static_cast<std::size_t>(modified[n])];
    if (field.IsBlob() && !value.Null) CheckBlobSize(field.FieldName(), static_cast<std::int64_t>(value.Bytes.size()));
    params.push_back(Param(field, value, texts[n]));
  }

  std::string sql;
  const std::string returning = " RETURNING " + KeySql() + ", xmin::text";
  const std::int64_t oldKey = Inserting ? 0 : FKeys.at(static_cast<std::size_t>(RecNo));
  if (Inserting) {
    std::string names, values;
    for (std::size_t n = 0; n < modified.size(); ++n) {
      names += (n ? ", " : "") + QuoteIdentifier(Fields(modified[n]).FieldName());
      values += (n ? ", $" : "$") + std::to_string(n + 1);
    }
    sql = modified.empty() ? "INSERT INTO " + TableSql() + " DEFAULT VALUES"
                           : "INSERT INTO " + TableSql() + " (" + names + ") VALUES (" + values + ")";
  } else {
    // Without the version of a record read from this row there is nothing to
    // compare against, and writing blind could overwrite another's change.
    if (!FRead || FRead->Key != oldKey) throw rtl::EDatabaseError(RecordChanged);
    if (FRead->Version.empty()) throw rtl::EDatabaseError(RecordGone);
    std::string assignments;
    for (std::size_t n = 0; n < modified.size(); ++n)
      assignments +=
          (n ? ", " : "") + QuoteIdentifier(Fields(modified[n]).FieldName()) + " = $" + std::to_string(n + 1);
    const std::size_t keyParam = modified.size() + 1;
    // Under read committed, an update that meets a row another transaction
    // is changing waits for it and then tests this condition again on the
    // row's newest version: a concurrent change always makes it fail.
    sql = "UPDATE " + TableSql() + " SET " + assignments + " WHERE " + KeySql() + " = $" + std::to_string(keyParam) +
          " AND xmin = $" + std::to_string(keyParam + 1) + "::xid";
    texts[modified.size()] = std::to_string(oldKey);
    params.push_back(TPgParam::Text(texts[modified.size()]));
    params.push_back(TPgParam::Text(FRead->Version));
  }
  sql += returning;

  std::int64_t key = oldKey;
  std::string version;
  FConnection->InTransaction([&] {
    TPgResult result = FConnection->Execute(sql, params);
    if (result.Rows() != 1) {
      TPgResult exists = FConnection->Execute("SELECT 1 FROM " + TableSql() + " WHERE " + KeySql() + " = $1",
                                              {TPgParam::Text(texts[modified.size()])});
      throw rtl::EDatabaseError(exists.Rows() == 0 ? RecordGone : RecordChanged);
    }
    key = result.Integer(0, 0);
    version = std::string(result.Value(0, 1));
    Notify(Inserting ? 'I' : 'U', key);
  });
  FRead = TReadRow{key, version};

  if (!Inserting && key == oldKey) return RecNo;
  if (!Inserting) FKeys.erase(FKeys.begin() + RecNo);
  const auto position = std::lower_bound(FKeys.begin(), FKeys.end(), key);
  // A record that another station inserted with this key is already listed.
  if (position != FKeys.end() && *position == key) return static_cast<int>(position - FKeys.begin());
  const auto inserted = FKeys.insert(position, key);
  return static_cast<int>(inserted - FKeys.begin());
}

void TPostgresDataSet::InternalDelete(int RecNo) {
  const std::int64_t key = FKeys.at(static_cast<std::size_t>(RecNo));
  const std::string keyText = std::to_string(key);
  FConnection->InTransaction([&] {
    FConnection->Execute("DELETE FROM " + TableSql() + " WHERE " + KeySql() + " = $1", {TPgParam::Text(keyText)});
    Notify('D', key);
  });
  FKeys.erase(FKeys.begin() + RecNo);
}

// ---------------------------------------------------------------- finding

std::optional<int> TPostgresDataSet::InternalLocate(const TField& Field, const TVariant& Value) {
  if (Field.FieldName() == FKeyFieldName && std::holds_alternative<std::int64_t>(Value)) {
    const int index = IndexOfKey(std::get<std::int64_t>(Value));
    return index < 0 ? std::nullopt : std::optional<int>(index);
  }
  const std::string column = QuoteIdentifier(Field.FieldName());
  const std::string head = "SELECT " + KeySql() + " FROM " + TableSql() + " WHERE ";
  std::string text;
  std::string sql;
  std::vector<TPgParam> params;
  if (std::holds_alternative<std::monostate>(Value)) {
    sql = head + column + " IS NULL";
  } else if (const auto* integer = std::get_if<std::int64_t>(&Value)) {
    text = std::to_string(*integer);
    sql = head + column + " = $1::int8";
    params.push_back(TPgParam::Text(text));
  } else if (const auto* number = std::get_if<double>(&Value)) {
    char digits[32];
    text.assign(digits, std::to_chars(digits, digits + sizeof digits, *number).ptr);
    sql = head + column + " = $1::float8";
    params.push_back(TPgParam::Text(text));
  } else {
    // A text takes the column's type, as a field's value would.
    sql = head + column + " = $1";
    params.push_back(TPgParam::Text(std::get<std::string>(Value)));
  }
  TPgResult found = FConnection->Execute(sql + " ORDER BY 1", params);
  // Records added by others since the list was taken are not in it.
  for (int row = 0; row < found.Rows(); ++row) {
    const int index = IndexOfKey(found.Integer(row, 0));
    if (index >= 0) return index;
  }
  return std::nullopt;
}

int TPostgresDataSet::InternalRefresh(const TBookmark& Key, int RecNo) {
  LoadKeys();
  if (FKeys.empty()) return -1;
  std::int64_t key = 0;
  const auto [end, error] = std::from_chars(Key.data(), Key.data() + Key.size(), key);
  if (error != std::errc() || end != Key.data() + Key.size())
    return std::clamp(RecNo, 0, static_cast<int>(FKeys.size()) - 1);
  const auto position = std::lower_bound(FKeys.begin(), FKeys.end(), key);
  return std::min(static_cast<int>(position - FKeys.begin()), static_cast<int>(FKeys.size()) - 1);
}

} // namespace sonolog::db::postgres
