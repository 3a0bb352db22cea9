#include "platform/app/MessageQueue.h"

#include "platform/app/EventPump.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace app {
namespace {

struct TWindowTable {
  std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<TQueuedMessage> Queue;
  // Methods are shared so that a dispatch in progress keeps its method alive
  // even when the window method deallocates its own window.
  std::unordered_map<std::uintptr_t, std::shared_ptr<TWndMethod>> Windows;
  std::uintptr_t NextHandle = 0x10000;
  // Changed by the owner thread under the lock; read under the lock by posters.
  TEventPump* Pump = nullptr;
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
  std::shared_ptr<TWndMethod> method;  // released outside the lock
  std::lock_guard guard(table.Lock);
  auto found = table.Windows.find(static_cast<std::uintptr_t>(Wnd));
  if (found == table.Windows.end()) return;
  method = std::move(found->second);
  table.Windows.erase(found);
  std::erase_if(table.Queue, [Wnd](const TQueuedMessage& Queued) { return Queued.Wnd == Wnd; });
}

BOOL PostMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto& table = Table();
  {
    std::lock_guard guard(table.Lock);
    if (!table.Windows.contains(static_cast<std::uintptr_t>(Wnd))) return false;
    table.Queue.push_back({Wnd, TMessage{Msg, WParam, LParam, 0}});
    // Under the lock, so that the pump cannot be replaced and freed meanwhile.
    if (table.Pump != nullptr) table.Pump->Wake();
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

std::optional<TQueuedMessage> PeekMessage() {
  auto& table = Table();
  std::lock_guard guard(table.Lock);
  if (table.Queue.empty()) return std::nullopt;
  TQueuedMessage queued = table.Queue.front();
  table.Queue.pop_front();
  return queued;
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
  // With a pump the wait is the window system's: a post wakes it through Wake.
  // The queue is looked at before each wait, so a message posted before the
  // pump was asked to wait is never slept over.
  while (TEventPump* pump = EventPump()) {
    if (auto queued = PeekMessage()) return *queued;
    pump->Wait(std::nullopt);
  }
  auto& table = Table();
  std::unique_lock guard(table.Lock);
  table.Arrived.wait(guard, [&table] { return !table.Queue.empty(); });
  TQueuedMessage queued = table.Queue.front();
  table.Queue.pop_front();
  return queued;
}

bool WaitMessage(std::chrono::milliseconds Timeout) {
  if (TEventPump* pump = EventPump()) {
    if (QueuedMessageCount() == 0) pump->Wait(Timeout);
    return QueuedMessageCount() != 0;
  }
  auto& table = Table();
  std::unique_lock guard(table.Lock);
  return table.Arrived.wait_for(guard, Timeout, [&table] { return !table.Queue.empty(); });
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

} // namespace app
