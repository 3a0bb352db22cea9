#pragma once
// A data link that writes every call the data layer makes on it into a log
// shared with other spies, as "A:Scrolled(1);B:Scrolled(1);", so that a test
// compares whole sequences, in the order the links were told. It overrides
// every notification and calls none of the defaults, so each notification
// shows once, under its own name.

#include "sonolog/platform/db/DataLink.h"

#include <functional>
#include <string>

namespace sonolog::db::testing {

class TSpyLink : public TDataLink {
public:
  TSpyLink(std::string Name, std::string& Log) : FName(std::move(Name)), FLog(Log) {}

  // Called after a notification is logged, with its entry ("Scrolled(1)").
  std::function<void(const std::string&)> OnNote;

protected:
  void ActiveChanged() override { Note(Active() ? "Active(1)" : "Active(0)"); }
  void CheckBrowseMode() override { Note("CheckBrowseMode"); }
  void DataSetChanged() override { Note("DataSetChanged"); }
  void DataSetScrolled(int Distance) override { Note("Scrolled(" + std::to_string(Distance) + ")"); }
  void EditingChanged() override { Note(Editing() ? "Editing(1)" : "Editing(0)"); }
  void LayoutChanged() override { Note("LayoutChanged"); }
  void RecordChanged(TField* Field) override { Note("RecordChanged(" + (Field ? Field->FieldName() : "") + ")"); }
  void UpdateData() override { Note("UpdateData"); }

private:
  void Note(const std::string& What) {
    FLog += FName + ":" + What + ";";
    if (OnNote) OnNote(What);
  }

  std::string FName;
  std::string& FLog;
};

} // namespace sonolog::db::testing
