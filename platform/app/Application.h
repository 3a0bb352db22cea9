#pragma once
// The application object: the message loop of the owner thread.
//
// The owner thread is the one that creates the components and runs this loop;
// every member except Terminate and Terminated is called on it alone. Other
// threads reach it only by posting (PostMessageA), and their messages are
// handled here, so a component hears from its devices only while its owner
// thread runs ProcessMessages, HandleMessage or Run.

#include "sonolog/platform/app/MessageQueue.h"

#include <atomic>
#include <exception>
#include <functional>

namespace sonolog::app {

class TApplication {
public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Dispatches queued messages until the queue is empty, messages posted by the
  // handlers it runs included, and the timers that were due when it began,
  // each once: a timer whose handler outlasts its period waits for the next
  // call rather than keeping this one going. A handler may call it again; the nested call
  // simply continues with the next queued message. An exception that leaves a
  // handler stops that handler only: it goes to HandleException and the loop
  // goes on, so no exception ever leaves the message loop.
  void ProcessMessages();

  // Waits until a message is queued and dispatches that one message.
  void HandleMessage();
  // For a loop of the application's own (MessageLoopDescriptor in
  // MessageQueue.h): clears the descriptor, then ProcessMessages. Never waits.
  void DispatchPending();

  // Dispatches messages, waiting for each, until Terminate is called.
  // The request is consumed when Run returns, so Run may be called again.
  void Run();

  // Asks Run to return. Callable from any thread and from inside a handler.
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // Receives every exception that leaves a message handler. Without a handler
  // the exception's text is shown with ShowMessage.
  using TExceptionEvent = std::function<void(const std::exception& E)>;
  TExceptionEvent SetOnException(TExceptionEvent Handler);
  void HandleException(const std::exception& E);

private:
  void Dispatch(TQueuedMessage& Queued);

  HWND FQuitWindow{};
  TExceptionEvent FOnException;
  std::atomic<bool> FTerminated{false};
};

// The one application object of the process.
TApplication& Application();

} // namespace sonolog::app
