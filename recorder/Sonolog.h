#pragma once
// Unit Sonolog: TSonolog, the sound recorder component.
//
// It records from the default input device into an in-memory RIFF WAVE image,
// plays the image through the default output device with pause, resume and
// stop, and describes it in a statistics text. All of it runs in the shared
// sound engine of TCustomSonolog; TSonolog adds the file operations on the
// image and the name of the last file they were given.

#include "sonolog/recorder/CustomSonolog.h"

#include <string>

namespace sonolog::recorder {

class TSonolog : public TCustomSonolog {
public:
  explicit TSonolog(rtl::TComponent* AOwner);
  // A running recording or playback is stopped and its close sequence, events
  // included, runs to its end while the component is still a whole TSonolog,
  // so that handlers may use Sender as one.
  ~TSonolog() override;

  std::string ClassName() const override { return "TSonolog"; }

  // Stops what runs, empties the image and validates it.
  void Clear() override;
  // Writes the image's bytes, unchanged, to the file; no validation, no event.
  void SaveToFile(const std::string& FileName) override;
  // Replaces the image by the file's bytes and validates them. What runs is
  // stopped first; a file that cannot be read leaves the image as it was.
  void LoadFromFile(const std::string& FileName) override;
  // Hands the image to the system's sound player and returns when it has been
  // played; an empty image stops the player instead, and an image that
  // declares more bytes than it holds is not handed over. Uses none of the
  // component's devices, flags or events, and reports nothing.
  void PlaySound() override;

  // Stores the finished take in FileName so that nothing of it is lost: the
  // intact journal moved onto the file (CommitJournal), else the image saved
  // (SaveToFile). When that fails, the take goes to a recovery file
  // (SaveRecoveryFile) in the first place that takes it whole: FileName's
  // folder, the journal's, the RecoveryFolders, the temporary folder, the
  // current folder; when none does, it stays in the journal.
  // ETakeNotStored (SoundJournal.h) says where. Raises Exception while a recording runs or closes. Not
  // published.
  void StoreTake(const std::string& FileName);

  // The name last given to SaveToFile or LoadFromFile, kept also when the file
  // operation failed; empty until the first one.
  const std::string& FileName() const { return FFileName; }

  // It publishes what TCustomSonolog publishes, nothing more, so the
  // inherited PublishedProperties describes it.

private:
  std::string FFileName;
};

} // namespace sonolog::recorder
