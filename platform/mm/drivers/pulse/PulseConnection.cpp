/*
 * Holds one PulseAudio threaded main loop and its context, and gives callers a way to wait, within
 * a set timeout, for something that happens on the loop thread. Connect builds the loop and
 * context, starts the loop thread, then waits under a TPulseLock until the context is ready or has
 * failed. TPulseLock takes the loop lock and records it in a per-thread list, so that LockHeld can
 * assert that the methods needing the lock are called with it. Await and AwaitOperation sleep on
 * the loop's signal, which the state callback, the stream callback and a timer event raise.
 */
#include "sonolog/platform/mm/drivers/pulse/PulseConnection.h"

#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cassert>
#include <vector>

namespace sonolog::mm::drivers::pulse {
namespace {

// The state of a timed wait, shared with the timer callback on the loop thread.
struct TDeadline {
  pa_threaded_mainloop* Loop;
  bool Passed = false;
};

// Runs on the loop thread with the loop lock held; it marks the deadline and wakes the thread
// waiting in Await.
void DeadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* Data) {
  auto* deadline = static_cast<TDeadline*>(Data);
  deadline->Passed = true;
  pa_threaded_mainloop_signal(deadline->Loop, 0);
}

// The loops whose lock the calling thread holds through a TPulseLock, the
// innermost last.
thread_local std::vector<const pa_threaded_mainloop*> HeldLoops;

} // namespace

// The lock is taken before the loop is recorded, and the destructor pops before unlocking, so
// locks must be released in the reverse order of taking them.
TPulseLock::TPulseLock(const TPulseConnection& Connection) : FLoop(Connection.Loop()) {
  pa_threaded_mainloop_lock(FLoop);
  HeldLoops.push_back(FLoop);
}

TPulseLock::~TPulseLock() {
  HeldLoops.pop_back();
  pa_threaded_mainloop_unlock(FLoop);
}

// Loop-thread callbacks run with the lock already held, so that thread counts as holding it even
// outside any TPulseLock.
bool TPulseConnection::LockHeld() const {
  return pa_threaded_mainloop_in_thread(FLoop) != 0 ||
         std::find(HeldLoops.begin(), HeldLoops.end(), FLoop) != HeldLoops.end();
}

std::shared_ptr<TPulseConnection> TPulseConnection::Connect(const std::string& Server,
                                                            std::chrono::milliseconds Timeout, std::string& Problem) {
  std::shared_ptr<TPulseConnection> connection(new TPulseConnection);
  connection->FTimeout = Timeout;
  connection->FLoop = pa_threaded_mainloop_new();
  // On each early return the partly built connection is destroyed, and the destructor checks each
  // pointer for null, so nothing half made is freed twice.
  if (connection->FLoop == nullptr) {
    Problem = "cannot create the main loop of the sound server's client library";
    return nullptr;
  }
  connection->FContext = pa_context_new(pa_threaded_mainloop_get_api(connection->FLoop), "sonolog");
  if (connection->FContext == nullptr) {
    Problem = "cannot create a context of the sound server's client library";
    return nullptr;
  }
  // The state callback gets the loop as its data, so each state change wakes the waiter in Await
  // below.
  pa_context_set_state_callback(connection->FContext, &TPulseConnection::ContextStateChanged, connection->FLoop);
  // Starting a server is the user's business: a program that only wanted to
  // know whether one runs must not leave a daemon behind.
  if (pa_context_connect(connection->FContext, Server.empty() ? nullptr : Server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                         nullptr) < 0) {
    Problem = pa_strerror(pa_context_errno(connection->FContext));
    return nullptr;
  }
  if (pa_threaded_mainloop_start(connection->FLoop) < 0) {
    Problem = "cannot start the main loop of the sound server's client library";
    return nullptr;
  }
  TPulseLock lock(*connection);
  // Await returns false on timeout, so settled tells a server that never answered from one that
  // refused the connection.
  const bool settled = connection->Await([&connection] {
    const pa_context_state_t state = pa_context_get_state(connection->FContext);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  if (connection->Ready()) return connection;
  Problem = settled ? connection->Problem() : "the sound server did not answer in time";
  return nullptr;
}

TPulseConnection::~TPulseConnection() {
  // The state callback is cleared under the lock, so no signal arrives while the connection is
  // being torn down.
  if (FContext != nullptr && FLoop != nullptr) {
    pa_threaded_mainloop_lock(FLoop);
    pa_context_set_state_callback(FContext, nullptr, nullptr);
    pa_context_disconnect(FContext);
    pa_threaded_mainloop_unlock(FLoop);
  }
  // The thread must have stopped before the objects it uses go away.
  if (FLoop != nullptr) pa_threaded_mainloop_stop(FLoop);
  if (FContext != nullptr) pa_context_unref(FContext);
  if (FLoop != nullptr) pa_threaded_mainloop_free(FLoop);
}

bool TPulseConnection::Ready() const {
  assert(LockHeld());
  return pa_context_get_state(FContext) == PA_CONTEXT_READY;
}

std::string TPulseConnection::Problem() const {
  assert(LockHeld());
  if (Ready()) return {};
  return pa_strerror(pa_context_errno(FContext));
}

bool TPulseConnection::Await(const std::function<bool()>& Done) {
  assert(LockHeld());
  if (Done()) return true;
  TDeadline deadline{FLoop};
  // For example a timeout of 2000 ms becomes 2,000,000 µs, added to the current time to give the
  // timer's deadline.
  const auto usec = static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(FTimeout).count());
  pa_time_event* timer = pa_context_rttime_new(FContext, pa_rtclock_now() + usec, &DeadlinePassed, &deadline);
  // Without a timer there would be no bound on the wait, so the wait is given up at once.
  if (timer == nullptr) return false;
  bool done = false;
  for (;;) {
    if ((done = Done())) break;
    // A failed context would never make Done true, so the loop stops on failure as well as on the
    // deadline.
    if (deadline.Passed || !PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext))) break;
    // The wait releases the loop lock until a callback signals, then takes it again before Done is
    // checked once more.
    pa_threaded_mainloop_wait(FLoop);
  }
  // The timer is freed before deadline goes out of scope, so the callback can never write to a
  // dead TDeadline.
  pa_threaded_mainloop_get_api(FLoop)->time_free(timer);
  return done;
}

bool TPulseConnection::AwaitOperation(pa_operation* Operation) {
  assert(LockHeld());
  if (Operation == nullptr) return false;
  // The result is true only when the operation finished as done; a timeout or a cancelled
  // operation gives false.
  const bool done = Await([Operation] { return pa_operation_get_state(Operation) != PA_OPERATION_RUNNING; }) &&
                    pa_operation_get_state(Operation) == PA_OPERATION_DONE;
  // A cancelled operation never calls back, so the signalling callback cannot
  // run after its waiter has gone.
  if (pa_operation_get_state(Operation) == PA_OPERATION_RUNNING) pa_operation_cancel(Operation);
  pa_operation_unref(Operation);
  return done;
}

// Its parameters match a PulseAudio stream success callback; the loop given as data is signalled
// so that Await checks again.
void TPulseConnection::SignalWhenDone(pa_stream*, int, void* Loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(Loop), 0);
}

void TPulseConnection::ContextStateChanged(pa_context*, void* Loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(Loop), 0);
}

} // namespace sonolog::mm::drivers::pulse
