#include "recorder/Sonolog.h"

#include "recorder/SystemPlayer.h"

namespace recorder {

TSonolog::TSonolog(rtl::TComponent* AOwner) : TCustomSonolog(AOwner) {}

TSonolog::~TSonolog() { FEngine.Close(); }

void TSonolog::Clear() {
  FEngine.StopBeforeImageChange();
  FEngine.Sound().Clear();
  FEngine.SetSoundValid();
}

void TSonolog::SaveToFile(const std::string& FileName) {
  FFileName = FileName;
  FEngine.Sound().SaveToFile(FileName);
}

void TSonolog::PlaySound() { PlayWithSystemPlayer(FEngine.Sound().Memory(), FEngine.Sound().Size()); }

void TSonolog::LoadFromFile(const std::string& FileName) {
  FFileName = FileName;
  FEngine.StopBeforeImageChange();
  FEngine.Sound().LoadFromFile(FileName);
  FEngine.SetSoundValid();
}

} // namespace recorder
