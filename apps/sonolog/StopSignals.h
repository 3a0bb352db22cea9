#pragma once
// SIGINT, SIGTERM and SIGHUP as a request to stop, for the length of a
// recording: Ctrl-C, a kill, and a terminal that closes or an ssh session
// that drops.
//
// Killing the program in the middle of a recording would lose everything it
// holds in memory, so while a TStopSignals lives the three signals only set a
// flag and wake the program's waits (WaitFor, WaitMessage); the recording
// loop then sees Requested() and stops the way Enter or the end of --seconds
// stops it, then saves. The handler does nothing else (it stores lock-free
// atomics and writes to an eventfd), so it is safe whichever thread the
// signal lands on, the sound driver's threads included.
//
// The signals stay caught until the object is destroyed: keep it alive until
// the file is whole, so that a second Ctrl-C while saving does not cut the
// file short. Destruction restores the dispositions found at construction; a
// signal that arrived meanwhile is not raised again (it has been answered by
// the stop and the save).
//
// One object at a time: a second one while another lives raises
// std::logic_error. Only the thread that owns the recording creates, polls and
// destroys it.

#include <chrono>
#include <csignal>

namespace sonolog {

class TStopSignals {
public:
  // Installs the handlers and clears any earlier request.
  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // Whether SIGINT, SIGTERM or SIGHUP arrived since construction.
  bool Requested() const { return Signal() != 0; }
  // The first of them that arrived, or 0.
  int Signal() const;
  // How many arrived since construction; a second one is counted, not obeyed.
  int Count() const;

  // Waits for Timeout, or less when a stop signal arrives; returns Requested().
  bool WaitFor(std::chrono::milliseconds Timeout) const;
  // Waits until a message is posted to the application's loop, one of its
  // timers falls due, or a stop signal arrives, and takes nothing: the wait
  // of a loop that runs until it is stopped. Call
  // app::ClearMessageLoopDescriptor() before the loop handles its messages.
  void WaitMessage() const;

private:
  struct sigaction FPreviousInterrupt {};
  struct sigaction FPreviousTerminate {};
  struct sigaction FPreviousHangUp {};
};

} // namespace sonolog
