#pragma once
// Hidden windows and the thread-safe message queue behind them.
//
// One queue serves the whole process: the owner thread (the one that runs the
// application's message loop) allocates windows and dispatches their messages;
// any thread may post. A message posted to a window that is deallocated before
// the message is dispatched is dropped without a call.
//
// Timers. SetTimer makes a window receive WM_TIMER every Elapse milliseconds.
// As on the platform, a WM_TIMER is never queued: when the queue is empty,
// the calls that take a message (PeekMessage, GetMessage) make one for the
// timer whose due time has come first, and the timer is next due Elapse after
// that moment. So posted messages always come first, a loop that falls
// behind gets one WM_TIMER rather than a burst, and nothing runs in a thread
// of its own: GetMessage and WaitMessage wait for a posted message or the
// next due time, whichever comes first. SetTimer and KillTimer called from
// another thread while the owner waits wake it, through the event pump when
// one is installed, so that the wait is measured against the new timers. Due times are read from a clock that
// tests may replace (SetTimerClock) to drive timers step by step.

#include "sonolog/platform/app/Messages.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace sonolog::app {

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

// The platform's bounds of a timer's period, in milliseconds.
inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Starts, or restarts with the new period, timer IDEvent of Wnd: WM_TIMER
// with WParam IDEvent comes every Elapse milliseconds (bounded to
// USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM), the first Elapse from now. Returns
// a nonzero value (IDEvent, or 1 for IDEvent 0), or 0 when Wnd is not a live
// window. Callable from any thread.
UINT_PTR SetTimer(HWND Wnd, UINT_PTR IDEvent, UINT Elapse);

// Stops the timer; false when Wnd has no timer IDEvent. Deallocating a window
// stops its timers. Callable from any thread.
BOOL KillTimer(HWND Wnd, UINT_PTR IDEvent);

// The clock that timers are due by; steady_clock::now unless replaced.
// Installs Clock and returns the one it replaces; an empty Clock restores
// steady_clock::now. A test clock that is not advanced makes no timer due,
// and WaitMessage then waits out its timeout in real time.
using TTimerClock = std::function<std::chrono::steady_clock::time_point()>;
TTimerClock SetTimerClock(TTimerClock Clock);

// The number of running timers; for tests and diagnostics.
std::size_t TimerCount();

// The time on the timers' clock.
std::chrono::steady_clock::time_point TimerClockNow();

// Takes the oldest queued message, or else the WM_TIMER of a due timer, or
// nothing.
std::optional<TQueuedMessage> PeekMessage();
// The same, taking only timers that fell due at or before TimersDueBy: a loop
// that passes the time it began cannot take one timer twice, however long
// the timer's handler takes.
std::optional<TQueuedMessage> PeekMessage(std::chrono::steady_clock::time_point TimersDueBy);

// Takes the oldest queued message or a due timer's WM_TIMER, waiting for one
// when there is neither. With an event pump installed (EventPump.h) the wait
// is the pump's, bounded by the next timer's due time, and the window
// system's events arrive meanwhile as posted messages; before it hands out a
// WM_TIMER it polls the pump, so that input is never starved by a timer whose
// handler outlasts its period.
TQueuedMessage GetMessage();

// Waits until a message is queued, a timer is due, or Timeout has passed, and
// takes nothing. Returns whether a message or a timer is waiting. With an
// event pump it may return false before Timeout, when the window system had
// an event that posted nothing. For a loop that must also look at other
// things now and then, so that it sleeps while nothing comes.
bool WaitMessage(std::chrono::milliseconds Timeout);

// Hands a taken message to its window's method, if the window still lives.
void DispatchMessage(TQueuedMessage& Queued);

// The number of messages waiting; for tests and diagnostics.
std::size_t QueuedMessageCount();

// A loop of the application's own (GLib's, Qt's, a poll() or an asio loop)
// runs the components through one descriptor and one timeout: it waits
// until MessageLoopDescriptor() is readable or MessageLoopTimeout() has
// passed, then calls TApplication::DispatchPending() (docs/message-loop.md).
// This works beside an event pump (EventPump.h): a post wakes both.

// An eventfd that is readable whenever a message was posted, from any
// thread, or a timer was set, changed or stopped, since the last
// ClearMessageLoopDescriptor. Created on the first call (readable at once
// when messages are already queued) and kept for the life of the process;
// the caller must not close it. Callable from any thread.
int MessageLoopDescriptor();
// Makes the descriptor unreadable until the next post or timer change.
void ClearMessageLoopDescriptor();
// How long a loop may wait before it must call DispatchPending for a timer:
// zero when a message is queued or a timer is due, the time until the next
// timer is due otherwise (rounded up to whole milliseconds, counted on the
// timers' clock), nothing when no timer runs.
std::optional<std::chrono::milliseconds> MessageLoopTimeout();

} // namespace sonolog::app
