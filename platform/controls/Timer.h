#pragma once
// TTimer: a component that calls OnTimer every Interval milliseconds.
//
// It runs on the application's message loop, through a hidden window of its
// own and the message layer's timers (app::SetTimer): OnTimer comes as a
// WM_TIMER is dispatched, on the owner thread, never from a thread of its
// own, and a loop that falls behind gets one call rather than a burst. The
// timer runs while Enabled (the default), Interval (default 1000) is not 0
// and an OnTimer handler is assigned; changing any of them starts the period
// anew. An exception that leaves OnTimer goes to the application's
// HandleException, and the timer keeps running. A handler may destroy its
// timer.

#include <cstdint>

#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/rtl/Component.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/TypInfo.h"

namespace sonolog::controls {

// The message layer has no timer to give; the platform's class of that name.
class EOutOfResources : public rtl::EOutOfMemory {
public:
  using sonolog::rtl::EOutOfMemory::EOutOfMemory;
};

class TTimer : public rtl::TComponent {
public:
  explicit TTimer(rtl::TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::uint32_t Value);
  const rtl::TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(rtl::TNotifyEvent Value);

  // Enabled (default True), Interval (a Cardinal, default 1000), OnTimer.
  static const rtl::TPropList& PublishedProperties();

protected:
  // Calls OnTimer.
  virtual void Timer();

private:
  void UpdateTimer();
  void WndProc(app::TMessage& Message);

  app::HWND FWindowHandle{};
  bool FEnabled = true;
  std::uint32_t FInterval = 1000;
  rtl::TNotifyEvent FOnTimer;
};

} // namespace sonolog::controls
