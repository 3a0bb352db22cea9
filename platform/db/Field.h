#pragma once
// Fields: the columns of a data set, each reading and writing its value in the
// data set's current record.
//
// A field belongs to its data set, which creates the fields when it opens and
// destroys them when it closes; a pointer to a field is good only while the
// data set stays open. A field holds no value of its own: reads go to the
// current record, and every write goes through the data set, which checks the
// state (edit or insert), the field's ReadOnly flag, marks the record modified
// and raises the field-change notification synchronously, inside the write.
//
// Blob fields of every kind are TBlobFields. Their bytes are read when they are
// asked for, not when the record is fetched; their size is known without them.

#include "sonolog/platform/rtl/Object.h"
#include "sonolog/platform/rtl/Streams.h"

#include <cstdint>
#include <string>
#include <variant>

namespace sonolog::db {

class TDataSet;

enum class TFieldType {
  ftUnknown,
  ftString,
  ftInteger,
  ftFloat,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary
};

// True for ftBlob and the blob types of other kinds (memo, graphic, OLE, ...).
bool IsBlobType(TFieldType DataType);

// A value handed to Locate: none (NULL), an integer, a float or a string.
using TVariant = std::variant<std::monostate, std::int64_t, double, std::string>;

// One field's content in a record buffer.
struct TFieldValue {
  bool Null = true;
  std::int64_t Integer = 0;
  double Float = 0;
  // The text of a string field; the bytes of a blob field when Fetched.
  std::string Bytes;
  // Blob fields: the size in bytes, known also while the bytes are not fetched.
  std::int64_t BlobSize = 0;
  // Blob fields: false while the bytes are still only in the store.
  bool Fetched = true;
  // Written since the record was fetched, inserted or last posted.
  bool Modified = false;
};

class TField : public rtl::TObject {
public:
  TField(TDataSet& DataSet, int FieldNo, std::string FieldName, TFieldType DataType);

  TDataSet& DataSet() const { return FDataSet; }
  // The field's index in the data set, from 0.
  int FieldNo() const { return FFieldNo; }
  const std::string& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  bool IsBlob() const { return IsBlobType(FDataType); }

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // Not read-only, and the data set can be modified.
  bool CanModify() const;

  bool IsNull() const;
  // Conversions follow the field's type: NULL reads as "", 0 or 0.0; a string
  // that is no number raises EConvertError naming it; writing "" to a number
  // field makes it NULL.
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& Value);
  std::int64_t AsInteger() const;
  void SetAsInteger(std::int64_t Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  // Makes the value NULL (an empty blob for blob fields).
  void Clear();

protected:
  const TFieldValue& Data() const;
  // Hands the new value to the data set, which checks and notifies.
  void SetData(TFieldValue Value);

private:
  TDataSet& FDataSet;
  int FFieldNo;
  std::string FFieldName;
  TFieldType FDataType;
  bool FReadOnly = false;
};

class TBlobField : public TField {
public:
  using TField::TField;

  // The size in bytes; reading it never reads the bytes.
  std::int64_t BlobSize() const;
  // The value as a byte string: all the blob's bytes.
  std::string AsString() const override;
  void SetAsString(const std::string& Value) override;

  // The blob becomes all bytes of Source, from its offset 0 to its end,
  // whatever Source's position.
  void LoadFromStream(rtl::TStream& Source);
  // Writes all the blob's bytes to Dest at its position.
  void SaveToStream(rtl::TStream& Dest) const;
  // The blob becomes the file's content; a file that cannot be read raises
  // the stream's file error and leaves the blob as it was.
  void LoadFromFile(const std::string& FileName);
  // The file is replaced as a whole by the blob's bytes (see
  // TMemoryStream::SaveToFile): a failure leaves the old file as it was.
  void SaveToFile(const std::string& FileName) const;
};

} // namespace sonolog::db
