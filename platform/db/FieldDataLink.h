#pragma once
// TFieldDataLink: a data link bound to one field of the data set, by name.
//
// While the link is active and FieldName is set, Field is that field of the
// data set (binding raises EDatabaseError "Field 'NAME' not found" when there
// is none, and the link is then unbound); otherwise Field is nullptr. The
// handlers are called with the link as sender:
//   OnDataChange     the record changed, the bound field's value was written
//                    (synchronously, inside the write), or the binding itself
//                    changed (a field bound, rebound or dropped)
//   OnActiveChange   the link became active or inactive, after the binding
//                    followed it; so opening raises OnDataChange, then this
//   OnEditingChange  Editing changed
//   OnUpdateData     the data set asks for the pending change, and Modified
//                    was called since the last data change
// Editing here means: the data set is in edit or insert state and the field
// can be modified.

#include "sonolog/platform/db/DataLink.h"
#include "sonolog/platform/rtl/Component.h"

#include <string>

namespace sonolog::db {

class TFieldDataLink : public TDataLink {
public:
  TFieldDataLink() = default;

  TField* Field() const { return FField; }
  const std::string& FieldName() const { return FFieldName; }
  // Rebinds at once when the name differs.
  void SetFieldName(const std::string& Value);
  // The component that shows the field; the link only keeps it.
  rtl::TComponent* Control() const { return FControl; }
  void SetControl(rtl::TComponent* Value) { FControl = Value; }

  // Not read-only, a field bound, and the field can be modified.
  bool CanModify() const;
  bool Editing() const { return FEditing; }
  // Puts the data set into edit state when the field can be modified; returns Editing.
  bool Edit();
  // Marks the field as changed by the control, so UpdateRecord calls OnUpdateData.
  void Modified() { FModified = true; }
  // Raises OnDataChange, as a change of record would.
  void Reset() { RecordChanged(nullptr); }

  const rtl::TNotifyEvent& OnDataChange() const { return FOnDataChange; }
  void SetOnDataChange(rtl::TNotifyEvent Handler) { FOnDataChange = std::move(Handler); }
  const rtl::TNotifyEvent& OnActiveChange() const { return FOnActiveChange; }
  void SetOnActiveChange(rtl::TNotifyEvent Handler) { FOnActiveChange = std::move(Handler); }
  const rtl::TNotifyEvent& OnEditingChange() const { return FOnEditingChange; }
  void SetOnEditingChange(rtl::TNotifyEvent Handler) { FOnEditingChange = std::move(Handler); }
  const rtl::TNotifyEvent& OnUpdateData() const { return FOnUpdateData; }
  void SetOnUpdateData(rtl::TNotifyEvent Handler) { FOnUpdateData = std::move(Handler); }

protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
  void UpdateData() override;

private:
  void UpdateField();
  void SetField(TField* Value);
  void SetEditing(bool Value);
  void Fire(const rtl::TNotifyEvent& Event);

  TField* FField = nullptr;
  std::string FFieldName;
  rtl::TComponent* FControl = nullptr;
  bool FEditing = false;
  bool FModified = false;
  rtl::TNotifyEvent FOnDataChange;
  rtl::TNotifyEvent FOnActiveChange;
  rtl::TNotifyEvent FOnEditingChange;
  rtl::TNotifyEvent FOnUpdateData;
};

} // namespace sonolog::db
