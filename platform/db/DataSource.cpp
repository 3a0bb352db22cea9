/*
 * Relays a data set's notifications to the data links registered with this source, keeping the
 * pointers between source, data set and links matched in both directions. SetDataSet, SetEnabled
 * and DataSetDestroyed all change what State reports, so each ends by asking every link to recheck
 * its state. DataEvent forwards other notifications only while State is not dsInactive.
 */
#include "sonolog/platform/db/DataSource.h"

#include "sonolog/platform/db/DataLink.h"

#include <algorithm>

namespace sonolog::db {

TDataSource::TDataSource(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // The links go inactive, and drop their fields, while everything still exists.
  SetDataSet(nullptr);
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (FDataSet == Value) return;
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
  FDataSet = Value;
  if (FDataSet != nullptr) FDataSet->AddDataSource(this);
  UpdateLinkStates();
}

void TDataSource::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  UpdateLinkStates();
}

TDataSetState TDataSource::State() const {
  if (FDataSet == nullptr || !FEnabled) return TDataSetState::dsInactive;
  return FDataSet->State();
}

void TDataSource::Edit() {
  if (FAutoEdit && State() == TDataSetState::dsBrowse) FDataSet->Edit();
}

void TDataSource::AddDataLink(TDataLink* Link) { FDataLinks.push_back(Link); }

void TDataSource::RemoveDataLink(TDataLink* Link) { std::erase(FDataLinks, Link); }

void TDataSource::DataSetDestroyed() {
  FDataSet = nullptr;
  UpdateLinkStates();
}

void TDataSource::UpdateLinkStates() {
  // Iterates over a copy because a link's UpdateState may add or remove links; the find skips any
  // link removed meanwhile, so a detached link is not called.
  const std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links)
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) link->UpdateState();
}

void TDataSource::DataEvent(TDataEvent Event, TField* Field, int Info) {
  // A change of state reaches the links even while inactive, since rechecking is how they learn
  // that the source has become inactive.
  if (Event == TDataEvent::deUpdateState) return UpdateLinkStates();
  if (State() == TDataSetState::dsInactive) return;
  const std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links)
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) link->DataEvent(Event, Field, Info);
}

} // namespace sonolog::db
