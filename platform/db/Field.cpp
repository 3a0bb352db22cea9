/*
 * Converts between a field's value in the current record and strings, integers and floats, and
 * moves blob bytes between fields, streams and files. Reads go through Data to the data set's
 * record buffer. Writes build a fresh TFieldValue and hand it to SetData, so the data set sees
 * every change. Integer and float fields convert through std::from_chars and std::to_chars, which
 * ignore the locale and reject trailing text; other types keep their text in Bytes.
 */
#include "sonolog/platform/db/Field.h"

#include "sonolog/platform/db/DataSet.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Prefault.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sonolog::db {
namespace {

std::int64_t ParseInteger(const std::string& Text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  // Out-of-range values and trailing text both fail: "12a" stops at 'a', so end differs from the
  // text's end and the error names "12a". An empty string fails too.
  if (error != std::errc() || end != Text.data() + Text.size())
    throw rtl::EConvertError("'" + Text + "' is not a valid integer value");
  return value;
}

double ParseFloat(const std::string& Text) {
  double value = 0;
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (error != std::errc() || end != Text.data() + Text.size())
    throw rtl::EConvertError("'" + Text + "' is not a valid floating point value");
  return value;
}

// The shortest text that reads back as the same number, independent of the locale.
std::string FloatText(double Value) {
  // 32 characters hold the shortest round-trip form of any double, which is at most 24 characters;
  // on failure the result is empty.
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, Value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

} // namespace

bool IsBlobType(TFieldType DataType) {
  switch (DataType) {
  case TFieldType::ftBlob:
  case TFieldType::ftMemo:
  case TFieldType::ftGraphic:
  case TFieldType::ftFmtMemo:
  case TFieldType::ftParadoxOle:
  case TFieldType::ftDBaseOle:
  case TFieldType::ftTypedBinary: return true;
  default: return false;
  }
}

TField::TField(TDataSet& DataSet, int FieldNo, std::string FieldName, TFieldType DataType)
  : FDataSet(DataSet), FFieldNo(FieldNo), FFieldName(std::move(FieldName)), FDataType(DataType) {}

bool TField::CanModify() const { return !FReadOnly && FDataSet.CanModify(); }

const TFieldValue& TField::Data() const { return FDataSet.FieldData(*this); }

void TField::SetData(TFieldValue Value) { FDataSet.SetFieldData(*this, std::move(Value)); }

bool TField::IsNull() const { return Data().Null; }

std::string TField::AsString() const {
  const TFieldValue& data = Data();
  if (data.Null) return "";
  switch (FDataType) {
  case TFieldType::ftInteger: return std::to_string(data.Integer);
  case TFieldType::ftFloat: return FloatText(data.Float);
  default: return data.Bytes;
  }
}

void TField::SetAsString(const std::string& Value) {
  TFieldValue data;
  data.Null = false;
  switch (FDataType) {
  case TFieldType::ftInteger:
    if (Value.empty()) return Clear();
    data.Integer = ParseInteger(Value);
    break;
  case TFieldType::ftFloat:
    if (Value.empty()) return Clear();
    data.Float = ParseFloat(Value);
    break;
  default: data.Bytes = Value;
  }
  // A parse error throws before this point, so a bad string leaves the record unchanged.
  SetData(std::move(data));
}

std::int64_t TField::AsInteger() const {
  const TFieldValue& data = Data();
  if (data.Null) return 0;
  switch (FDataType) {
  case TFieldType::ftInteger: return data.Integer;
  // Rounds half away from zero: 2.5 reads as 3 and -2.5 as -3.
  case TFieldType::ftFloat: return std::llround(data.Float);
  // String types parse their text strictly, so " 7" or "7.0" raises EConvertError.
  default: return ParseInteger(AsString());
  }
}

void TField::SetAsInteger(std::int64_t Value) {
  // Other types store the decimal text: on a string field 42 becomes "42", and on a float field
  // that text is parsed back to 42.0.
  if (FDataType != TFieldType::ftInteger) return SetAsString(std::to_string(Value));
  TFieldValue data;
  data.Null = false;
  data.Integer = Value;
  SetData(std::move(data));
}

double TField::AsFloat() const {
  const TFieldValue& data = Data();
  if (data.Null) return 0;
  switch (FDataType) {
  case TFieldType::ftInteger: return static_cast<double>(data.Integer);
  case TFieldType::ftFloat: return data.Float;
  default: return ParseFloat(AsString());
  }
}

void TField::SetAsFloat(double Value) {
  // On an integer field the text must parse as an integer: 3.0 gives "3" and stores 3, while 3.5
  // gives "3.5" and raises EConvertError.
  if (FDataType != TFieldType::ftFloat) return SetAsString(FloatText(Value));
  TFieldValue data;
  data.Null = false;
  data.Float = Value;
  SetData(std::move(data));
}

// A default TFieldValue is NULL, with empty bytes and a size of zero.
void TField::Clear() { SetData(TFieldValue{}); }

// ---------------------------------------------------------------- blobs

std::int64_t TBlobField::BlobSize() const {
  const TFieldValue& data = Data();
  // Fetched bytes are measured directly; otherwise the BlobSize recorded with the row is returned.
  return data.Fetched ? static_cast<std::int64_t>(data.Bytes.size()) : data.BlobSize;
}

std::string TBlobField::AsString() const { return DataSet().BlobBytes(*this); }

void TBlobField::SetAsString(const std::string& Value) {
  TFieldValue data;
  data.Null = false;
  data.Bytes = Value;
  // Size and bytes are set together, and Fetched keeps its default of true, so BlobSize reads the
  // bytes from here on.
  data.BlobSize = static_cast<std::int64_t>(Value.size());
  SetData(std::move(data));
}

void TBlobField::LoadFromStream(rtl::TStream& Source) {
  // A refused write should not first copy a whole sound.
  DataSet().CheckFieldWrite(*this);
  TFieldValue data;
  data.Null = false;
  const std::int64_t size = Source.Size();
  if (auto* memory = dynamic_cast<rtl::TMemoryStream*>(&Source)) {
    // The image is copied once, straight from the stream's block, into a
    // block faulted in whole beforehand.
    data.Bytes.reserve(static_cast<std::size_t>(size));
    rtl::PrefaultForWrite(data.Bytes.data(), static_cast<std::size_t>(size));
    // Copies size bytes from the start of the stream's block whatever its position, into the
    // capacity reserved above, so no reallocation occurs.
    data.Bytes.assign(static_cast<const char*>(memory->Memory()), static_cast<std::size_t>(size));
  } else {
    data.Bytes.resize(static_cast<std::size_t>(size));
    // Rewinds first, so the whole content is read whatever the current position.
    Source.SetPosition(0);
    Source.ReadBuffer(data.Bytes.data(), size);
  }
  data.BlobSize = size;
  SetData(std::move(data));
}

void TBlobField::SaveToStream(rtl::TStream& Dest) const { DataSet().ReadBlob(*this, Dest); }

void TBlobField::LoadFromFile(const std::string& FileName) {
  rtl::TMemoryStream file;
  file.LoadFromFile(FileName);
  LoadFromStream(file);
}

void TBlobField::SaveToFile(const std::string& FileName) const {
  rtl::TMemoryStream bytes;
  // The whole blob is gathered in memory first, so the file is written only once every byte has
  // been read.
  SaveToStream(bytes);
  bytes.SaveToFile(FileName);
}

} // namespace sonolog::db
