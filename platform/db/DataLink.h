#pragma once
// TDataLink: what a data-aware control holds to follow a data source. It is
// active while its source is enabled and its data set open, and editing while
// that data set is in edit or insert state and the link is not read-only.
//
// The source calls DataEvent; the link turns each notification into one of its
// virtual functions, which derived links override: ActiveChanged and
// EditingChanged when those flags change, RecordChanged for a field change or
// a change of the whole record (DataSetChanged, DataSetScrolled and
// LayoutChanged lead there by default), UpdateData when the data set asks for
// pending changes, CheckBrowseMode before the record is left. Notifications
// other than a change of state reach only an active link.
//
// Destroying a link detaches it from its source without any notification.

#include "sonolog/platform/db/DataSet.h"
#include "sonolog/platform/rtl/Object.h"

namespace sonolog::db {

class TDataSource;

class TDataLink : public rtl::TObject {
public:
  TDataLink() = default;
  ~TDataLink() override;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  // The source's data set, or nullptr.
  TDataSet* DataSet() const;
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);

  // Asks the source to put the data set into edit state (when it may) and
  // returns whether the link is editing then.
  bool Edit();
  // Hands the link's pending change to the record (UpdateData). The field
  // changes that this raises do not come back to this link.
  void UpdateRecord();

protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged();
  virtual void DataSetScrolled(int Distance);
  virtual void EditingChanged() {}
  virtual void LayoutChanged();
  virtual void RecordChanged(TField* Field);
  virtual void UpdateData() {}

private:
  friend class TDataSource;
  void DataEvent(TDataEvent Event, TField* Field, int Info);
  void UpdateState();
  void SetActive(bool Value);
  void SetEditing(bool Value);

  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

} // namespace sonolog::db
