#include "sonolog/platform/app/MessageQueue.h"

#include "sonolog/platform/app/EventPump.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace sonolog::app {
namespace {

using TTimePoint = std::chrono::steady_clock::time_point;

struct TTimer {
  HWND Wnd{};
  UINT_PTR Id = 0;
  std::chrono::milliseconds Interval{};
  TTimePoint Due;
};

struct TWindowTable {
  std::mutex Lock;
  // Told of every posted message and every change to the timers, so that a
  // waiting loop looks again.
  std::condition_variable Arrived;
  std::deque<TQueuedMessage> Queue;
  // Methods are shared so that a dispatch in progress keeps its method alive
  // even when the window method deallocates its own window.
  std::unordered_map<std::uintptr_t, std::shared_ptr<TWndMethod>> Windows;
  std::uintptr_t NextHandle = 0x10000;
  // Few timers run at once; a list keeps them in the order they were set,
  // which breaks ties between equal due times.
  std::vector<TTimer> Timers;
  TTimerClock Clock;

  // The members below are called with Lock held.
  TTimePoint Now() const { return Clock ? Clock() : std::chrono::steady_clock::now(); }

  std::optional<TTimePoint> NextDue() const {
    std::optional<TTimePoint> next;
    for (const TTimer& timer : Timers)
      if (!next || timer.Due < *next) next = timer.Due;
    return next;
  }

  // The oldest queued message, or else a WM_TIMER for the timer that fell
  // due first, which is then due again one period from now.
  // Only timers due by DueBy (when given) are taken.
  std::optional<TQueuedMessage> Take(std::optional<TTimePoint> DueBy = std::nullopt) {
    if (!Queue.empty()) {
      TQueuedMessage queued = Queue.front();
      Queue.pop_front();
      return queued;
    }
    if (Timers.empty()) return std::nullopt;
    const TTimePoint now = Now();
    const TTimePoint bound = DueBy ? std::min(now, *DueBy) : now;
    TTimer* first = nullptr;
    for (TTimer& timer : Timers)
      if (timer.Due <= bound && (first == nullptr || timer.Due < first->Due)) first = &timer;
    if (first == nullptr) return std::nullopt;
    first->Due = now + first->Interval;
    return TQueuedMessage{first->Wnd, TMessage{WM_TIMER, first->Id, 0, 0}};
  }

  bool TimerDue() const {
    const auto next = NextDue();
    return next && *next <= Now();
  }

  bool Waiting() const { return !Queue.empty() || TimerDue(); }

  // Waits for a notification, or until the next timer's due time when there
  // is one; Limit bounds the wait too. The due time is counted on the
  // timers' clock and waited in real time. With a pump the wait is the
  // pump's, made without the lock since the pump posts what it receives;
  // only the owner thread waits, and only it may replace the pump, so the
  // pump outlives the call.
  // Returns whether it waited in the pump, which then posted what it had.
  bool WaitOnce(std::unique_lock<std::mutex>& Guard, std::optional<std::chrono::steady_clock::duration> Limit) {
    std::optional<std::chrono::steady_clock::duration> wait = Limit;
    if (const auto next = NextDue()) {
      const auto untilDue = *next - Now();
      if (!wait || untilDue < *wait) wait = untilDue;
    }
    if (wait && *wait <= std::chrono::steady_clock::duration::zero()) return false;
    if (Pump != nullptr) {
      TEventPump* pump = Pump;
      std::optional<std::chrono::milliseconds> timeout;
      // Rounded up: a wait cut short of the due time would only come back
      // to wait again for the rest.
      if (wait) timeout = std::chrono::ceil<std::chrono::milliseconds>(*wait);
      // Also when Wait throws: the lock is taken back and the wait is over.
      struct TWaiting {
        TWindowTable& Table;
        std::unique_lock<std::mutex>& Guard;
        ~TWaiting() {
          Guard.lock();
          Table.PumpWaiting = false;
        }
      };
      PumpWaiting = true;
      Guard.unlock();
      TWaiting waiting{*this, Guard};
      pump->Wait(timeout);
      return true;
    }
    if (wait) {
      Arrived.wait_for(Guard, *wait);
    } else {
      Arrived.wait(Guard);
    }
    return false;
  }

  // Lets the pump post the window system's events, without the lock.
  void Poll(std::unique_lock<std::mutex>& Guard) {
    TEventPump* pump = Pump;
    Guard.unlock();
    struct TRelock {
      std::unique_lock<std::mutex>& Guard;
      ~TRelock() { Guard.lock(); }
    } relock{Guard};
    pump->Poll();
  }

  // A change to the timers made while the owner waits in the pump: the pump
  // knows nothing of timers, so it must be woken to measure its wait again.
  // The owner itself never changes timers while it waits there, so this is
  // the case of another thread only.
  void WakeWaitingPump() {
    if (PumpWaiting && Pump != nullptr) Pump->Wake();
  }

  // Makes the loop descriptor readable, when there is one.
  void Signal() const {
    if (Descriptor < 0) return;
    const std::uint64_t one = 1;
    // Fails only when the counter is near its limit: it is readable then.
    [[maybe_unused]] const ssize_t written = ::write(Descriptor, &one, sizeof one);
  }

  // The loop descriptor (MessageLoopDescriptor), or -1 before the first call.
  int Descriptor = -1;
  // Changed by the owner thread under the lock; read under the lock by posters.
  TEventPump* Pump = nullptr;
  // Whether the owner thread is in Pump->Wait, which it entered without the lock.
  bool PumpWaiting = false;
};

TWindowTable& Table() {
  static TWindowTable table;
  return table;
}

std::shared_ptr<TWndMethod> FindMethod(HWND Wnd) {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  auto found = table.Windows.find(static_cast<std::uintptr_t>(Wnd));
  if (found == table.Windows.end()) return nullptr;
  return found->second;
}

} // namespace

HWND AllocateHWnd(TWndMethod Method) {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  const auto handle = table.NextHandle++;
  table.Windows.emplace(handle, std::make_shared<TWndMethod>(std::move(Method)));
  return HWND{handle};
}

void DeallocateHWnd(HWND Wnd) {
  auto& table = Table();
  std::shared_ptr<TWndMethod> method; // released outside the lock
  std::lock_guard guard(table.Lock);
  auto found = table.Windows.find(static_cast<std::uintptr_t>(Wnd));
  if (found == table.Windows.end()) return;
  method = std::move(found->second);
  table.Windows.erase(found);
  std::erase_if(table.Queue, [Wnd](const TQueuedMessage& Queued) { return Queued.Wnd == Wnd; });
  std::erase_if(table.Timers, [Wnd](const TTimer& Timer) { return Timer.Wnd == Wnd; });
}

UINT_PTR SetTimer(HWND Wnd, UINT_PTR IDEvent, UINT Elapse) {
  auto& table = Table();
  {
    std::lock_guard guard(table.Lock);
    if (!table.Windows.contains(static_cast<std::uintptr_t>(Wnd))) return 0;
    const std::chrono::milliseconds interval(std::clamp(Elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    const TTimePoint due = table.Now() + interval;
    const auto found = std::find_if(table.Timers.begin(), table.Timers.end(),
                                    [&](const TTimer& Timer) { return Timer.Wnd == Wnd && Timer.Id == IDEvent; });
    if (found != table.Timers.end()) {
      found->Interval = interval;
      found->Due = due;
    } else {
      table.Timers.push_back({Wnd, IDEvent, interval, due});
    }
    table.WakeWaitingPump();
    table.Signal();
  }
  table.Arrived.notify_all();
  return IDEvent != 0 ? IDEvent : 1;
}

BOOL KillTimer(HWND Wnd, UINT_PTR IDEvent) {
  auto& table = Table();
  std::size_t removed = 0;
  {
    std::lock_guard guard(table.Lock);
    removed = std::erase_if(table.Timers, [&](const TTimer& Timer) { return Timer.Wnd == Wnd && Timer.Id == IDEvent; });
    if (removed != 0) {
      table.WakeWaitingPump();
      table.Signal();
    }
  }
  table.Arrived.notify_all();
  return removed != 0;
}

TTimerClock SetTimerClock(TTimerClock Clock) {
  auto& table = Table();
  {
    std::lock_guard guard(table.Lock);
    std::swap(table.Clock, Clock);
    table.WakeWaitingPump();
    table.Signal();
  }
  table.Arrived.notify_all();
  return Clock;
}

std::size_t TimerCount() {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  return table.Timers.size();
}

BOOL PostMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto& table = Table();
  {
    std::lock_guard guard(table.Lock);
    if (!table.Windows.contains(static_cast<std::uintptr_t>(Wnd))) return false;
    table.Queue.push_back({Wnd, TMessage{Msg, WParam, LParam, 0}});
    // Under the lock, so that the pump cannot be replaced and freed meanwhile.
    if (table.Pump != nullptr) table.Pump->Wake();
    table.Signal();
  }
  table.Arrived.notify_all();
  return true;
}

LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto method = FindMethod(Wnd);
  if (!method) return 0;
  TMessage message{Msg, WParam, LParam, 0};
  (*method)(message);
  return message.Result;
}

std::chrono::steady_clock::time_point TimerClockNow() {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  return table.Now();
}

std::optional<TQueuedMessage> PeekMessage() {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  return table.Take();
}

std::optional<TQueuedMessage> PeekMessage(std::chrono::steady_clock::time_point TimersDueBy) {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  return table.Take(TimersDueBy);
}

TEventPump* SetEventPump(TEventPump* Pump) {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  std::swap(table.Pump, Pump);
  return Pump;
}

TEventPump* EventPump() {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  return table.Pump;
}

TQueuedMessage GetMessage() {
  auto& table = Table();
  std::unique_lock guard(table.Lock);
  // Whether the pump has just posted what the window system had.
  bool pumped = false;
  for (;;) {
    // Input comes before timers, as on the platform: the window system is
    // asked for its events before a due timer is handed out.
    if (!pumped && table.Pump != nullptr && table.Queue.empty() && table.TimerDue()) table.Poll(guard);
    if (auto queued = table.Take()) return *queued;
    // The queue was looked at under the lock before the wait, and a post
    // after that wakes the pump's wait through Wake, so none is slept over.
    pumped = table.WaitOnce(guard, std::nullopt);
  }
}

bool WaitMessage(std::chrono::milliseconds Timeout) {
  auto& table = Table();
  std::unique_lock guard(table.Lock);
  if (table.Pump != nullptr) {
    // One wait: the window system's event that woke it may have posted nothing.
    if (!table.Waiting()) table.WaitOnce(guard, Timeout);
    return table.Waiting();
  }
  const TTimePoint deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    if (table.Waiting()) return true;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    table.WaitOnce(guard, left);
  }
}

void DispatchMessage(TQueuedMessage& Queued) {
  auto method = FindMethod(Queued.Wnd);
  if (method) (*method)(Queued.Message);
}

std::size_t QueuedMessageCount() {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  return table.Queue.size();
}

int MessageLoopDescriptor() {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  if (table.Descriptor < 0) {
    table.Descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!table.Queue.empty()) table.Signal();
  }
  return table.Descriptor;
}

void ClearMessageLoopDescriptor() {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  if (table.Descriptor < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(table.Descriptor, &count, sizeof count);
}

std::optional<std::chrono::milliseconds> MessageLoopTimeout() {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  if (!table.Queue.empty()) return std::chrono::milliseconds::zero();
  const auto next = table.NextDue();
  if (!next) return std::nullopt;
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(*next - table.Now()), std::chrono::milliseconds::zero());
}

} // namespace sonolog::app
