/*
 * Links a data-aware control to a TDataSource. A link attaches itself to and detaches itself from
 * the source's list of links, and it derives its Active and Editing flags from the state of the
 * source's data set. Each notification that the source delivers is routed to the matching virtual.
 * SetActive and SetEditing call their change virtuals only on a real change, so UpdateState can
 * run after any event without raising spurious calls.
 */
#include "sonolog/platform/db/DataLink.h"

#include "sonolog/platform/db/DataSource.h"

namespace sonolog::db {

TDataLink::~TDataLink() {
  // Only unregisters; no virtual is called from the destructor.
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* Value) {
  if (FDataSource == Value) return;
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  FDataSource = Value;
  if (FDataSource != nullptr) FDataSource->AddDataLink(this);
  // Recomputed after each real change of source, so a link moved to a source whose data set is
  // open becomes active at once.
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  UpdateState();
}

void TDataLink::UpdateState() {
  const TDataSetState state = FDataSource != nullptr ? FDataSource->State() : TDataSetState::dsInactive;
  SetActive(state != TDataSetState::dsInactive);
  // Editing needs both an edit or insert state and a writable link: a read-only link stays not
  // editing even in dsEdit.
  SetEditing((state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) && !FReadOnly);
}

void TDataLink::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  EditingChanged();
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource != nullptr) FDataSource->Edit();
  // Returns FEditing as it stands after the call; a read-only link asks nothing of the source.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  FUpdating = true;
  // The guard resets FUpdating even when UpdateData throws, so later field changes reach
  // RecordChanged again.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FUpdating};
  UpdateData();
}

void TDataLink::DataSetChanged() { RecordChanged(nullptr); }

void TDataLink::DataSetScrolled(int) { DataSetChanged(); }

void TDataLink::LayoutChanged() { DataSetChanged(); }

void TDataLink::RecordChanged(TField*) {}

void TDataLink::DataEvent(TDataEvent Event, TField* Field, int Info) {
  if (Event == TDataEvent::deUpdateState) return UpdateState();
  // Every notification other than a change of state is dropped while the link is inactive.
  if (!FActive) return;
  switch (Event) {
  case TDataEvent::deFieldChange:
  case TDataEvent::deRecordChange:
    // Suppressed while this link hands over its own data in UpdateRecord, so its own writes do not
    // come back to it.
    if (!FUpdating) RecordChanged(Field);
    return;
  case TDataEvent::deDataSetChange: return DataSetChanged();
  case TDataEvent::deDataSetScroll: return DataSetScrolled(Info);
  case TDataEvent::deLayoutChange: return LayoutChanged();
  case TDataEvent::deUpdateRecord: return UpdateRecord();
  case TDataEvent::deCheckBrowseMode: return CheckBrowseMode();
  case TDataEvent::deUpdateState: return;
  }
}

} // namespace sonolog::db
