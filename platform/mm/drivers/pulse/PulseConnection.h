#pragma once
// One connection to the sound server: a libpulse context on a threaded main
// loop. Internal to the pulse driver.
//
// Threads: the main loop runs on a thread of its own and calls every libpulse
// callback there, with the loop's lock held. Every other thread that touches
// the context or a stream takes that lock first (TPulseLock), so the lock
// guards the libpulse objects and everything the callbacks share with the
// owner thread. Waiting for the server (Await) releases the lock while it
// sleeps and takes it back before it returns.

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace sonolog::mm::drivers::pulse {

// How long any one wait for the server may take before the driver gives up,
// unless the driver is made with another bound. A local server answers within
// milliseconds; this bounds a hung one.
inline constexpr std::chrono::milliseconds ServerTimeout{5000};

class TPulseConnection {
public:
  // Connects to Server (as PULSE_SERVER names one; empty: libpulse's own
  // choice, which honours PULSE_SERVER) and waits until the server has
  // answered. Never starts a server. Returns null and sets Problem to
  // libpulse's text when no server can be reached. Timeout bounds this and
  // every later wait for the server.
  static std::shared_ptr<TPulseConnection> Connect(const std::string& Server, std::chrono::milliseconds Timeout,
                                                   std::string& Problem);
  ~TPulseConnection();
  TPulseConnection(const TPulseConnection&) = delete;
  TPulseConnection& operator=(const TPulseConnection&) = delete;

  pa_context* Context() const { return FContext; }
  pa_threaded_mainloop* Loop() const { return FLoop; }
  // Whether the calling thread holds the loop's lock: inside a TPulseLock,
  // or on the loop's own thread, whose callbacks run with it held. For the
  // debug builds' checks of the functions documented "Lock held".
  bool LockHeld() const;

  // Lock held: whether the connection still works, and if not, why.
  bool Ready() const;
  std::string Problem() const;

  // Lock held: waits until Done() holds. Returns false, without waiting any
  // longer, when the connection fails or the timeout passes first.
  bool Await(const std::function<bool()>& Done);
  // Lock held: waits for an operation started with SignalWhenDone (or any
  // callback that signals the loop) and releases it; false when Operation is
  // null (libpulse refused to start it), the connection failed or it timed out.
  bool AwaitOperation(pa_operation* Operation);

  // A libpulse success callback that only wakes the waiting thread; the
  // user data must be the connection's loop.
  static void SignalWhenDone(pa_stream* Stream, int Success, void* Loop);

private:
  TPulseConnection() = default;
  static void ContextStateChanged(pa_context* Context, void* Loop);

  pa_threaded_mainloop* FLoop = nullptr;
  pa_context* FContext = nullptr;
  std::chrono::milliseconds FTimeout = ServerTimeout;
};

// Holds the loop's lock for a scope, and notes it for the calling thread
// (TPulseConnection::LockHeld).
class TPulseLock {
public:
  explicit TPulseLock(const TPulseConnection& Connection);
  ~TPulseLock();
  TPulseLock(const TPulseLock&) = delete;
  TPulseLock& operator=(const TPulseLock&) = delete;

private:
  pa_threaded_mainloop* FLoop;
};

} // namespace sonolog::mm::drivers::pulse
