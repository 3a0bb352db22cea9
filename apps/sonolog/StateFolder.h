#pragma once
// Where the program keeps what a recording leaves behind when it cannot be
// stored where it was meant to go: the journals of "sonolog db record" (the
// component's, TSonologDb::SetJournalFolder, dbrecorder/DbJournal.h), which
// cannot sit beside their target, a record, in a database folder that may be
// shared or not ours to write, and the recovery files of both recording
// commands. It is the user's state folder, $XDG_STATE_HOME/sonolog (by
// default ~/.local/state/sonolog), where "sonolog db recover" finds the
// journals.

#include <string>

namespace sonolog {

// $XDG_STATE_HOME/sonolog when XDG_STATE_HOME is an absolute path, else
// $HOME/.local/state/sonolog, else sonolog-state in the temporary folder. Not
// created here.
std::string DefaultStateFolder();

} // namespace sonolog
