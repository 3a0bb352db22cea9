#include "sonolog/platform/app/Application.h"

#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/app/EventPump.h"

namespace sonolog::app {

TApplication::TApplication()
  // The quit request needs a window to travel through the queue; it exists only
  // to wake a waiting HandleMessage.
  : FQuitWindow(AllocateHWnd([](TMessage&) {})) {}

TApplication::~TApplication() { DeallocateHWnd(FQuitWindow); }

void TApplication::ProcessMessages() {
  // User input is among the messages a nested loop handles, as on the platform.
  if (TEventPump* pump = EventPump()) pump->Poll();
  const auto began = TimerClockNow();
  while (auto queued = PeekMessage(began)) Dispatch(*queued);
}

void TApplication::DispatchPending() {
  // Cleared first: whatever is posted from here on makes it readable again.
  ClearMessageLoopDescriptor();
  ProcessMessages();
}

void TApplication::HandleMessage() {
  TQueuedMessage queued = GetMessage();
  Dispatch(queued);
}

void TApplication::Dispatch(TQueuedMessage& Queued) {
  try {
    DispatchMessage(Queued);
  } catch (const std::exception& e) {
    HandleException(e);
  }
}

TApplication::TExceptionEvent TApplication::SetOnException(TExceptionEvent Handler) {
  std::swap(FOnException, Handler);
  return Handler;
}

void TApplication::HandleException(const std::exception& E) {
  if (FOnException) {
    FOnException(E);
    return;
  }
  ShowMessage(E.what());
}

void TApplication::Run() {
  while (!FTerminated) HandleMessage();
  FTerminated = false;
}

void TApplication::Terminate() {
  FTerminated = true;
  PostMessageA(FQuitWindow, WM_QUIT, 0, 0);
}

TApplication& Application() {
  static TApplication application;
  return application;
}

} // namespace sonolog::app
