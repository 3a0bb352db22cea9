/*
 * Gives TSonolog its file operations on the in-memory image. Each operation that replaces the
 * image stops the engine first and validates afterwards. Each one that stores or replaces the
 * image drops the take's journal. StoreTake passes the engine a store step and a recovery
 * fallback.
 */
#include "sonolog/recorder/Sonolog.h"

#include "sonolog/recorder/SystemPlayer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sonolog::recorder {

TSonolog::TSonolog(rtl::TComponent* AOwner) : TCustomSonolog(AOwner) {}

TSonolog::~TSonolog() { FEngine.Close(); }

void TSonolog::Clear() {
  FEngine.StopBeforeImageChange();
  FEngine.Sound().Clear();
  FEngine.DiscardJournal();
  FEngine.SetSoundValid();
}

void TSonolog::SaveToFile(const std::string& FileName) {
  FFileName = FileName;
  FEngine.Sound().SaveToFile(FileName);
  // Stored: the take's journal has done its work.
  FEngine.DiscardJournal();
}

void TSonolog::StoreTake(const std::string& FileName) {
  FEngine.StoreTake(
      [&] {
        // An intact journal already holds the whole take on disk, so it is moved onto the file
        // instead of writing the image again.
        if (FEngine.JournalIntact()) {
          FFileName = FileName;
          FEngine.CommitJournal(FileName);
        } else {
          SaveToFile(FileName);
        }
      },
      [&] {
        std::vector<std::string> folders;
        // The journal's folder is offered only when a journal file is set.
        if (!FEngine.JournalFile().empty())
          folders.push_back(std::filesystem::path(FEngine.JournalFile()).parent_path().string());
        folders.insert(folders.end(), RecoveryFolders().begin(), RecoveryFolders().end());
        return SaveRecoveryFile(FEngine.Sound(), FileName, folders);
      });
}

void TSonolog::PlaySound() { PlayWithSystemPlayer(FEngine.Sound().Memory(), FEngine.Sound().Size()); }

void TSonolog::LoadFromFile(const std::string& FileName) {
  FFileName = FileName;
  FEngine.StopBeforeImageChange();
  FEngine.Sound().LoadFromFile(FileName);
  FEngine.DiscardJournal();
  FEngine.SetSoundValid();
}

} // namespace sonolog::recorder
