#include "recorder/Sonolog.h"

#include "recorder/SystemPlayer.h"

namespace recorder {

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
        if (FEngine.JournalIntact()) {
          FFileName = FileName;
          FEngine.CommitJournal(FileName);
        } else {
          SaveToFile(FileName);
        }
      },
      [&] { return SaveRecoveryFile(FEngine.Sound(), FileName); });
}

void TSonolog::PlaySound() { PlayWithSystemPlayer(FEngine.Sound().Memory(), FEngine.Sound().Size()); }

void TSonolog::LoadFromFile(const std::string& FileName) {
  FFileName = FileName;
  FEngine.StopBeforeImageChange();
  FEngine.Sound().LoadFromFile(FileName);
  FEngine.DiscardJournal();
  FEngine.SetSoundValid();
}

} // namespace recorder
