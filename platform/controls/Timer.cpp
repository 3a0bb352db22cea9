#include "sonolog/platform/controls/Timer.h"

#include "sonolog/platform/app/Application.h"

namespace sonolog::controls {

TTimer::TTimer(rtl::TComponent* AOwner)
  : rtl::TComponent(AOwner), FWindowHandle(app::AllocateHWnd([this](app::TMessage& Message) { WndProc(Message); })) {}

// Deallocating the window stops its timer and drops a WM_TIMER in flight.
TTimer::~TTimer() { app::DeallocateHWnd(FWindowHandle); }

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) {
    return;
  }
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t Value) {
  if (Value == FInterval) {
    return;
  }
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(rtl::TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  app::KillTimer(FWindowHandle, 1);
  if (FInterval != 0 && FEnabled && FOnTimer) {
    if (app::SetTimer(FWindowHandle, 1, FInterval) == 0) {
      throw EOutOfResources("Not enough timers available");
    }
  }
}

void TTimer::WndProc(app::TMessage& Message) {
  if (Message.Msg != app::WM_TIMER) {
    return;
  }
  try {
    Timer();
  } catch (const std::exception& e) {
    app::Application().HandleException(e);
  }
}

void TTimer::Timer() {
  if (FOnTimer) {
    // A copy, so that a handler that replaces itself or destroys the timer
    // does not destroy the function it runs in.
    const rtl::TNotifyEvent handler = FOnTimer;
    handler(this);
  }
}

const rtl::TPropList& TTimer::PublishedProperties() {
  static const rtl::TPropList properties{
      rtl::BooleanProperty<TTimer>("Enabled", &TTimer::Enabled, &TTimer::SetEnabled, true),
      rtl::IntegerProperty<TTimer>("Interval", &TTimer::Interval, &TTimer::SetInterval, 1000),
      rtl::EventProperty<TTimer>("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer),
  };
  return properties;
}

} // namespace sonolog::controls
