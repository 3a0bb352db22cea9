#pragma once
// What the first 46 bytes of a file say of it as a recording's journal.
//
// A journal starts with the recorder's header (recorder/SoundImage.h), its
// two size fields still reserved (0). A crash, a faulty disk or a careless
// tool may damage that header while the samples behind it stay whole. The
// recorder's formats tie every field of the format block to two numbers, the
// channels (mono is 8-bit, stereo 16-bit) and the rate, so a block with
// fields lost still tells its format when the fields that survive agree on
// one; the header can then be written anew for it. A block that agrees on
// nothing has lost the format, and with it any way to tell what the samples
// are.

#include "sonolog/platform/mm/MMSystem.h"

namespace sonolog::recorder {

enum class TJournalHeadKind {
  NoJournal,  // sizes filled in (a finished file), or nothing of the recorder's header
  Whole,      // the recorder's header, sizes reserved
  Damaged,    // sizes reserved, the rest of the header damaged, the format still told
  FormatLost, // sizes reserved, something of the header there, the format not told
};

struct TJournalHead {
  TJournalHeadKind Kind = TJournalHeadKind::NoJournal;
  // The recording's format, for Whole and Damaged.
  mm::WAVEFORMATEX Format{};
};

// Head points at the first 46 bytes of the file (recorder::ImageHeaderSize).
TJournalHead ReadJournalHead(const void* Head);

} // namespace sonolog::recorder
