#pragma once
// Hidden windows and the thread-safe message queue behind them.
//
// One queue serves the whole process: the owner thread (the one that runs the
// application's message loop) allocates windows and dispatches their messages;
// any thread may post. A message posted to a window that is deallocated before
// the message is dispatched is dropped without a call.

#include "platform/app/Messages.h"

#include <chrono>
#include <optional>

namespace app {

// Creates a hidden window whose messages go to Method. Owner thread only.
HWND AllocateHWnd(TWndMethod Method);

// Destroys the window; its queued messages are dropped. Unknown handles are ignored.
void DeallocateHWnd(HWND Wnd);

// Appends a message to the queue and returns at once. Callable from any thread.
// Returns false, and queues nothing, when Wnd is not a live window.
BOOL PostMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// Calls the window method at once and returns its Result; 0 for an unknown window.
// Owner thread only.
LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// A message taken from the queue, with the window it was posted to.
struct TQueuedMessage {
  HWND Wnd{};
  TMessage Message;
};

// Takes the oldest queued message, or nothing when the queue is empty.
std::optional<TQueuedMessage> PeekMessage();

// Takes the oldest queued message, waiting for one when the queue is empty.
// With an event pump installed (EventPump.h) the wait is the pump's, and the
// window system's events arrive meanwhile as posted messages.
TQueuedMessage GetMessage();

// Waits until a message is queued or Timeout has passed, and takes nothing.
// Returns whether one is queued. With an event pump it may return false
// before Timeout, when the window system had an event that posted nothing. For a loop that must also look at other
// things now and then, so that it sleeps while nothing comes.
bool WaitMessage(std::chrono::milliseconds Timeout);

// Hands a taken message to its window's method, if the window still lives.
void DispatchMessage(TQueuedMessage& Queued);

// The number of messages waiting; for tests and diagnostics.
std::size_t QueuedMessageCount();

} // namespace app
