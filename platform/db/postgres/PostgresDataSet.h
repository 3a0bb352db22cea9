#pragma once
// TPostgresDataSet: a data set over one table of a PostgreSQL database, for
// many stations that record into the same table at once.
//
// The table needs a primary key of one integer column: records are ordered by
// it, and it identifies a record to every station (a row's physical place
// changes with every update, so there is no rowid to use instead). The list of
// keys is taken when the data set opens (and again by Refresh); a record's
// values are fetched when the cursor reaches it. Columns become fields by
// their type: smallint, integer and bigint give ftInteger; real, double
// precision and numeric ftFloat; bytea ftBlob; every other type ftString, in
// the server's text form. The key column is read-only when the server assigns
// it (identity, serial or another default), and generated columns always are.
//
// A bytea's size is fetched with the record; its bytes are fetched, whole,
// in binary (never as hex or escaped text), only when they are asked for, and
// sent as one bound binary parameter. A value over bytea's limit of 1 GB is
// refused before anything is sent.
//
// Post writes the modified fields of the record in one transaction, with
// bound values and quoted names. A record that another station changed or
// deleted since it was read is not overwritten: the post raises "Record
// changed by another user since it was read" (or "Record not found or changed
// by another user" when it is gone), writes nothing, and the edit stays in the
// data set. Refresh, and edit again. Delete removes the record whatever
// others did to it.
//
// A record that another station's open transaction holds is waited for up to
// LockTimeout. The server's errors raise EDatabaseError (EPostgresError, with the
// server's message and SQLSTATE), and the record stays as it was, in its
// state, with its changes. A lost connection raises at the next call; Close
// and Open reconnect.
//
// Following: with Follow set, the data set learns of every post and delete
// that another TPostgresDataSet commits on the same table (each post sends a
// notice to the table's channel inside its transaction, so a notice means a
// committed change). A thread waits on a second connection that listens to
// the channel and posts a message to the data set's hidden window; the data
// set handles it on the owner thread, in the application's message loop, and
// refreshes, which tells its data links as any refresh does. A notice that
// arrives while the record is being edited or inserted is held until the edit
// ends (posted or cancelled), so that an edit is never posted or lost behind
// the user's back.
// Writers that do not go through this data set send no notice.
// A server that goes while the data set follows (stopped, restarted, the
// network gone) is tried again, at once and then after a wait that doubles
// from 0.1 s up to 5 s, for as long as the data set follows. Once it
// answers, the data set connects again, listens again and refreshes, since
// the changes made meanwhile sent their notices to no one; OnFollowState
// tells the application both moments.
//
// Threads: one, the owner thread, like every component; only the follower's
// waiting thread is its own, and it touches nothing but its socket and the
// message queue.

#include "sonolog/platform/app/WinTypes.h"
#include "sonolog/platform/db/DataLink.h"
#include "sonolog/platform/db/DataSet.h"
#include "sonolog/platform/db/DataSource.h"
#include "sonolog/platform/db/postgres/PostgresConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonolog::db::postgres {

// The largest bytea value the server stores: 1 GB less its 4-byte header.
inline constexpr std::int64_t MaxByteaSize = 0x3FFFFFFF - 4;
// Raises EDatabaseError naming the field when Size is over MaxByteaSize.
void CheckByteaSize(const std::string& FieldName, std::int64_t Size);

class TPostgresFollower;

// What OnFollowState tells (TDataSet::SetOnFollowState): the server was
// lost, or is back, and a sentence that says it: "the server was lost
// (REASON); following again once it is back", "the server is back after
// 2.5 s; following again".
using db::TFollowState;
using db::TFollowStateEvent;

class TPostgresDataSet : public TDataSet {
public:
  explicit TPostgresDataSet(rtl::TComponent* AOwner);
  ~TPostgresDataSet() override;

  // A libpq connection string or URI, without a password. Changes only while
  // the data set is closed.
  const std::string& ConnectionString() const { return FConnectionString; }
  void SetConnectionString(const std::string& Value);
  // The table's name as the server spells it (quoted for it, so case counts).
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value);
  // The primary key column's name; valid while open.
  const std::string& KeyFieldName() const override { return FKeyFieldName; }
  // The connection text, the name of the database it reaches ("postgresql"
  // when it names none), the table and the key.
  TRecordStore RecordStore() const override;

  // PostgreSQL's name for the wait timeout (TDataSet::WaitTimeout): how long
  // a post or delete waits for a record that another station is writing (its
  // transaction holds the row) before it raises SQLSTATE 55P03. The form
  // files' property.
  static constexpr int DefaultLockTimeout = DefaultWaitTimeout;
  int LockTimeout() const { return WaitTimeout(); }
  void SetLockTimeout(int Milliseconds) { SetWaitTimeout(Milliseconds); }

  // The data set follows others' changes to its table (TDataSet::SetFollow,
  // and see above).
  bool CanFollow() const override { return true; }
  // A notice of others' changes came during an edit and waits for its end.
  bool HeldNotice() const { return FHeldNotice; }

  // The open connection, or nullptr; for tools and tests.
  TPgConnection* Connection() const { return FConnection.get(); }

protected:
  // The largest blob a post sends: MaxByteaSize, the server's own limit. A
  // subclass may lower it (a site that refuses long recordings, or a test
  // that checks the refusal without a gigabyte of memory); a larger value
  // changes nothing, since the server's limit is checked first. A post of a
  // larger blob raises EDatabaseError before any statement is sent.
  virtual std::int64_t MaxBlobSize() const { return MaxByteaSize; }

  std::vector<TFieldDef> InternalOpen() override;
  void InternalClose() noexcept override;
  int InternalRecordCount() const override;
  TRecordBuffer InternalLoadRecord(int RecNo) override;
  std::unique_ptr<TBlobReader> InternalOpenBlob(const TBookmark& Key, const TField& Field) const override;
  int InternalPost(const TRecordBuffer& Buffer, bool Inserting, int RecNo) override;
  void InternalDelete(int RecNo) override;
  std::optional<int> InternalLocate(const TField& Field, const TVariant& Value) override;
  int InternalRefresh(const TBookmark& Key, int RecNo) override;
  void InternalWaitTimeoutChanged() override;
  void InternalSetFollow(bool Value) override;

private:
  friend class TPostgresFollower;
  std::vector<TFieldDef> DescribeTable();
  void LoadKeys();
  int IndexOfKey(std::int64_t Key) const;
  std::string TableSql() const { return QuoteIdentifier(FTableName); }
  std::string KeySql() const { return QuoteIdentifier(FKeyFieldName); }
  TPgParam Param(const TField& Field, const TFieldValue& Value, std::string& Text) const;
  void Notify(char Change, std::int64_t Key);
  void ApplyLockTimeout();
  void CheckBlobSize(const std::string& FieldName, std::int64_t Size) const;
  void StartFollowing();
  void StopFollowing() noexcept;
  // A notice from another station arrived.
  void HandleNotice();
  // The follower lost its server, and listens again after Seconds away.
  void FollowLost(const std::string& Reason);
  void FollowRestored(double Seconds);

  std::string FConnectionString;
  std::string FTableName;
  std::string FKeyFieldName;
  std::string FChannel;
  bool FHeldNotice = false;
  std::unique_ptr<TPgConnection> FConnection;
  std::unique_ptr<TPostgresFollower> FFollower;
  // Tells when an edit ends, for a notice held during it: a link of the data
  // set's own, since no provider function runs when an edit is cancelled.
  class TEditEnd final : public TDataLink {
  public:
    explicit TEditEnd(TPostgresDataSet& Owner) : FOwner(Owner) {}

  protected:
    void EditingChanged() override;

  private:
    TPostgresDataSet& FOwner;
  };
  TDataSource FEditSource{nullptr};
  TEditEnd FEditEnd{*this};
  std::vector<std::int64_t> FKeys;
  std::vector<TFieldDef> FDefs;
  std::string FSelectRecord;

  // The row version (xmin) of the record last fetched, for the check of a
  // post; Version is empty when the row was gone.
  struct TReadRow {
    std::int64_t Key = 0;
    std::string Version;
  };
  std::optional<TReadRow> FRead;
};

} // namespace sonolog::db::postgres
