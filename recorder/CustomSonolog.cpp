#include "sonolog/recorder/CustomSonolog.h"

namespace sonolog::recorder {

TCustomSonolog::TCustomSonolog(rtl::TComponent* AOwner) : rtl::TComponent(AOwner), FEngine(*this, *this) {}

// The last resort for a descendant that did not close: by now its hooks are
// gone, but the engine still stops what runs and fires its events.
TCustomSonolog::~TCustomSonolog() { FEngine.Close(); }

const rtl::TPropList& TCustomSonolog::PublishedProperties() {
  static const rtl::TPropList properties{
      rtl::EventProperty<TCustomSonolog>("OnUpdateStatistics", &TCustomSonolog::OnUpdateStatistics,
                                         &TCustomSonolog::SetOnUpdateStatistics),
      rtl::EventProperty<TCustomSonolog>("OnRecordingDone", &TCustomSonolog::OnRecordingDone,
                                         &TCustomSonolog::SetOnRecordingDone),
      rtl::EventProperty<TCustomSonolog>("OnPlayingDone", &TCustomSonolog::OnPlayingDone,
                                         &TCustomSonolog::SetOnPlayingDone),
      rtl::IntegerProperty<TCustomSonolog>("RecordingLevel", &TCustomSonolog::RecordingLevel,
                                           &TCustomSonolog::SetRecordingLevel, std::nullopt),
  };
  return properties;
}

} // namespace sonolog::recorder
