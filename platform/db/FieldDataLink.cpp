/*
 * Keeps a single-field link bound to the field named FieldName and turns the base link's
 * notifications into the four handler events. Every binding change goes through SetField, which
 * rechecks editing and raises OnDataChange. FModified records a pending edit from the control
 * between data changes.
 */
#include "sonolog/platform/db/FieldDataLink.h"

#include "sonolog/platform/db/DataSet.h"

namespace sonolog::db {

void TFieldDataLink::Fire(const rtl::TNotifyEvent& Event) {
  if (Event) Event(this);
}

void TFieldDataLink::SetFieldName(const std::string& Value) {
  if (FFieldName == Value) return;
  FFieldName = Value;
  UpdateField();
}

void TFieldDataLink::UpdateField() {
  if (!Active() || FFieldName.empty()) return SetField(nullptr);
  TField* field = DataSet()->FindField(FFieldName);
  if (field != nullptr) return SetField(field);
  // A name the data set lacks leaves the link unbound, and says so.
  SetField(nullptr);
  // FieldByName is called only for the exception it raises, after the link has already been
  // unbound.
  DataSet()->FieldByName(FFieldName);
}

void TFieldDataLink::SetField(TField* Value) {
  if (FField == Value) return;
  FField = Value;
  // Editing depends on the bound field's CanModify, so it is recomputed before the data-change
  // notice.
  EditingChanged();
  RecordChanged(nullptr);
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && FField != nullptr && FField->CanModify(); }

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return FEditing;
}

void TFieldDataLink::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  FModified = false;
  Fire(FOnEditingChange);
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  Fire(FOnActiveChange);
}

void TFieldDataLink::EditingChanged() { SetEditing(TDataLink::Editing() && CanModify()); }

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* Field) {
  if (Field != nullptr && Field != FField) return;
  Fire(FOnDataChange);
  // Cleared after the handler runs, so a control that has just redisplayed the value holds no
  // pending edit.
  FModified = false;
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  if (FField != nullptr) Fire(FOnUpdateData);
  FModified = false;
}

} // namespace sonolog::db
