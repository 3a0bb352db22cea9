// TCheckedMutex knows which thread holds it, through a lock, a try_lock and a
// wait on a condition variable, which lets go and takes it back.

#include "sonolog/platform/rtl/CheckedMutex.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sonolog::rtl {
namespace {

bool HeldByAnotherThread(const TCheckedMutex& Mutex) {
  bool held = true;
  std::thread([&] { held = Mutex.HeldByThisThread(); }).join();
  return held;
}

TEST(CheckedMutexTest, OnlyTheHolderSeesItselfHoldingIt) {
  TCheckedMutex mutex;
  EXPECT_FALSE(mutex.HeldByThisThread());
  {
    std::lock_guard guard(mutex);
    EXPECT_TRUE(mutex.HeldByThisThread());
    EXPECT_FALSE(HeldByAnotherThread(mutex));
  }
  EXPECT_FALSE(mutex.HeldByThisThread());

  ASSERT_TRUE(mutex.try_lock());
  EXPECT_TRUE(mutex.HeldByThisThread());
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = mutex.try_lock(); }).join();
  EXPECT_FALSE(otherGotIt);
  mutex.unlock();
  EXPECT_FALSE(mutex.HeldByThisThread());
}

// While a thread waits on a condition variable the mutex is the notifier's to
// hold; the waiter holds it again when the wait returns.
TEST(CheckedMutexTest, AWaitLetsGoAndTakesItBack) {
  TCheckedMutex mutex;
  std::condition_variable_any changed;
  bool ready = false;
  bool notifierHeldIt = false;
  std::unique_lock lock(mutex);
  std::thread notifier([&] {
    std::lock_guard guard(mutex);
    notifierHeldIt = mutex.HeldByThisThread();
    ready = true;
    changed.notify_all();
  });
  changed.wait(lock, [&] { return ready; });
  EXPECT_TRUE(mutex.HeldByThisThread());
  lock.unlock();
  notifier.join();
  EXPECT_TRUE(notifierHeldIt);
}

} // namespace
} // namespace sonolog::rtl
