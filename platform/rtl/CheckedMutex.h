#pragma once
// TCheckedMutex: a mutex that knows which thread holds it, so that a function
// whose contract says "lock held" can check that it is (an assert, in debug
// builds). It meets the standard's Lockable requirements: std::lock_guard,
// std::unique_lock and std::condition_variable_any take it.

#include <atomic>
#include <mutex>
#include <thread>

namespace sonolog::rtl {

class TCheckedMutex {
public:
  void lock() {
    FMutex.lock();
    FOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!FMutex.try_lock()) return false;
    FOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    FOwner.store(std::thread::id(), std::memory_order_relaxed);
    FMutex.unlock();
  }
  // Whether the calling thread holds the mutex. Exact for that question: only
  // the holder writes its own id, and clears it before it lets go.
  bool HeldByThisThread() const { return FOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
  std::mutex FMutex;
  std::atomic<std::thread::id> FOwner{};
};

} // namespace sonolog::rtl
