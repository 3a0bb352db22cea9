#include "recorder/Sonolog.h"

#include "recorder/SystemPlayer.h"

namespace recorder {

TSonolog::TSonolog(rtl::TComponent* AOwner) : rtl::TComponent(AOwner), FEngine(*this, *this) {}

TSonolog::~TSonolog() { FEngine.Close(); }

void TSonolog::Clear() {
  FEngine.StopBeforeImageChange();
  FEngine.Sound().Clear();
  FEngine.SetSoundValid();
}

void TSonolog::SaveToFile(const std::string& FileName) {
  FEngine.SetFileName(FileName);
  FEngine.Sound().SaveToFile(FileName);
}

void TSonolog::PlaySound() { PlayWithSystemPlayer(FEngine.Sound().Memory(), FEngine.Sound().Size()); }

void TSonolog::LoadFromFile(const std::string& FileName) {
  FEngine.SetFileName(FileName);
  FEngine.StopBeforeImageChange();
  FEngine.Sound().LoadFromFile(FileName);
  FEngine.SetSoundValid();
}

const rtl::TPropList& TSonolog::PublishedProperties() {
  static const rtl::TPropList properties{
      rtl::EventProperty<TSonolog>("OnUpdateStatistics", &TSonolog::OnUpdateStatistics,
                                   &TSonolog::SetOnUpdateStatistics),
      rtl::EventProperty<TSonolog>("OnRecordingDone", &TSonolog::OnRecordingDone, &TSonolog::SetOnRecordingDone),
      rtl::EventProperty<TSonolog>("OnPlayingDone", &TSonolog::OnPlayingDone, &TSonolog::SetOnPlayingDone),
      rtl::IntegerProperty<TSonolog>("RecordingLevel", &TSonolog::RecordingLevel, &TSonolog::SetRecordingLevel,
                                     std::nullopt),
  };
  return properties;
}

} // namespace recorder
