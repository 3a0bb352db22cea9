#pragma once
// The hook through which a window system joins the message loop.
//
// Without a pump the owner thread sleeps on the queue alone. A window host
// (platform/controls/hosts/...) installs one while it has windows, so that
// one wait covers both: the window system's events and the messages that any
// thread posts. The pump turns the window system's events into messages
// posted to the windows concerned, so that they are dispatched in order with
// every other message, by the same loop and under the same exception rules.
//
// Contract:
// - Wake is called by PostMessageA on whatever thread posts, with the queue's
//   lock held: it must be thread-safe, cheap, never post and never block. It
//   makes a Wait in progress, or the next one, return.
// - Poll and Wait are called on the owner thread only, never with the lock.
//   Poll posts what the window system has now and returns; Wait first waits,
//   without spinning, until the window system has an event, Wake is called or
//   Timeout passes (no Timeout: until one of the first two), then posts as Poll
//   does. Wait may return with nothing posted; callers look at the queue again.

#include <chrono>
#include <optional>

namespace sonolog::app {

class TEventPump {
public:
  virtual ~TEventPump() = default;
  virtual void Wake() = 0;
  virtual void Poll() = 0;
  virtual void Wait(std::optional<std::chrono::milliseconds> Timeout) = 0;
};

// Installs Pump (nullptr: none) and returns the one it replaces. Owner thread
// only; the pump must live until it is replaced.
TEventPump* SetEventPump(TEventPump* Pump);

// The pump installed, or nullptr.
TEventPump* EventPump();

} // namespace sonolog::app
