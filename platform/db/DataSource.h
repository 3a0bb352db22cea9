#pragma once
// TDataSource: the component between one data set and the data links of the
// controls that show it. It passes the data set's notifications on to its
// links: a change of state always, every other notification only while it is
// Enabled and the data set is active.
//
// The source registers itself with its data set and its links with itself;
// whichever of them is destroyed first detaches the others, so no pointer
// outlives what it points at. Destroying the source makes its links inactive
// (they drop their fields and are told so) before they lose it.

#include "sonolog/platform/db/DataSet.h"
#include "sonolog/platform/rtl/Component.h"

#include <vector>

namespace sonolog::db {

class TDataLink;

class TDataSource : public rtl::TComponent {
public:
  explicit TDataSource(rtl::TComponent* AOwner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Whether a link's Edit may put a browsing data set into edit state. True
  // after construction.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  // The data set's state while Enabled; dsInactive otherwise.
  TDataSetState State() const;
  // Puts a browsing data set into edit state when AutoEdit is set.
  void Edit();

private:
  friend class TDataSet;
  friend class TDataLink;
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);
  void DataEvent(TDataEvent Event, TField* Field, int Info);
  void DataSetDestroyed();
  void UpdateLinkStates();

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  bool FAutoEdit = true;
  std::vector<TDataLink*> FDataLinks;
};

} // namespace sonolog::db
