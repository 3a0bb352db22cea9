/*
 * Tests the application's message queue through windows from AllocateHWnd, with the handlers
 * recording what arrives. The tests cover delivery order (including messages posted during
 * dispatch and posts from several threads), the result of a send, what happens to messages for a
 * deallocated window, waiting, Run and Terminate, and how exceptions are routed. The fixture
 * drains the queue before and after each test, so messages left over from one test never reach
 * another test's windows.
 */
#include "sonolog/platform/app/Application.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace sonolog::app;

// A window that writes every message it receives into a shared log.
class LoggingWindow {
public:
  // Log is captured by reference and must outlive the window. Extra runs after the message is
  // logged, so a test can react to a message that the log already shows.
  explicit LoggingWindow(std::string& Log, TWndMethod Extra = {})
    : FHandle(AllocateHWnd([&Log, extra = std::move(Extra)](TMessage& Message) {
        Log += std::to_string(Message.Msg) + ";";
        if (extra) extra(Message);
      })) {}
  // The window is deallocated when it leaves scope, so messages still queued for it are dropped.
  ~LoggingWindow() { DeallocateHWnd(FHandle); }
  HWND Handle() const { return FHandle; }

private:
  HWND FHandle;
};

class MessageQueueTest : public ::testing::Test {
protected:
  void SetUp() override { Application().ProcessMessages(); }
  void TearDown() override { Application().ProcessMessages(); }
};

TEST_F(MessageQueueTest, ProcessMessagesDispatchesInPostOrderIncludingMessagesPostedMeanwhile) {
  std::string log;
  // The handle exists only once AllocateHWnd returns, so self is filled in afterwards and read
  // through the reference at dispatch time.
  HWND self{};
  LoggingWindow window(log, [&self](TMessage& Message) {
    if (Message.Msg == 1) PostMessageA(self, 3, 0, 0);
  });
  self = window.Handle();
  PostMessageA(window.Handle(), 1, 0, 0);
  PostMessageA(window.Handle(), 2, 0, 0);
  Application().ProcessMessages();
  // Message 3 is posted while 1 is handled, yet it comes after 2. Dispatch follows queue order,
  // and one ProcessMessages call also runs what handlers post meanwhile.
  EXPECT_EQ(log, "1;2;3;");
  EXPECT_EQ(QueuedMessageCount(), 0u);
}

TEST_F(MessageQueueTest, NestedProcessMessagesContinuesWithTheNextMessageAndOuterLoopDoesNotRepeatIt) {
  std::string log;
  LoggingWindow window(log, [](TMessage& Message) {
    // The nested call dispatches 2 and 3 from inside the handler of 1. The outer call must then
    // find nothing left rather than deliver them again.
    if (Message.Msg == 1) Application().ProcessMessages();
  });
  for (UINT msg : {1u, 2u, 3u}) PostMessageA(window.Handle(), msg, 0, 0);
  Application().ProcessMessages();
  EXPECT_EQ(log, "1;2;3;");
}

TEST_F(MessageQueueTest, MessageCarriesParametersAndSendReturnsResult) {
  WPARAM seenW = 0;
  LPARAM seenL = 0;
  HWND wnd = AllocateHWnd([&](TMessage& Message) {
    seenW = Message.WParam;
    seenL = Message.LParam;
    Message.Result = 42;
  });
  // WParam 7 and LParam -9 reach the handler unchanged, and the 42 stored in Result becomes
  // SendMessageA's return value.
  EXPECT_EQ(SendMessageA(wnd, WM_USER, 7, -9), 42);
  EXPECT_EQ(seenW, 7u);
  EXPECT_EQ(seenL, -9);
  DeallocateHWnd(wnd);
  // A send to a deallocated handle reaches no handler and returns 0.
  EXPECT_EQ(SendMessageA(wnd, WM_USER, 0, 0), 0);
}

TEST_F(MessageQueueTest, DeallocatedWindowGetsNoMoreMessages) {
  std::string log;
  HWND wnd;
  {
    LoggingWindow window(log);
    wnd = window.Handle();
    EXPECT_TRUE(PostMessageA(wnd, 5, 0, 0));
  }
  // Message 5 was queued while the window lived but is never delivered. A post to the dead handle
  // returns false.
  EXPECT_FALSE(PostMessageA(wnd, 6, 0, 0));
  Application().ProcessMessages();
  EXPECT_EQ(log, "");
}

TEST_F(MessageQueueTest, WindowMayDeallocateItselfWhileHandlingAMessage) {
  int calls = 0;
  HWND wnd{};
  wnd = AllocateHWnd([&](TMessage&) {
    ++calls;
    // The window is deallocated during its own dispatch, so message 2, already queued, is dropped
    // and the handler runs once.
    DeallocateHWnd(wnd);
  });
  PostMessageA(wnd, 1, 0, 0);
  PostMessageA(wnd, 2, 0, 0);
  Application().ProcessMessages();
  EXPECT_EQ(calls, 1);
}

TEST_F(MessageQueueTest, PostsFromOtherThreadsAllArriveInEachThreadsOrder) {
  std::vector<std::vector<LPARAM>> received(4);
  // WParam carries the posting thread's index and LParam its sequence number, so each thread's
  // messages land in their own vector.
  HWND wnd = AllocateHWnd([&](TMessage& Message) { received[Message.WParam].push_back(Message.LParam); });
  std::vector<std::thread> posters;
  for (WPARAM t = 0; t < received.size(); ++t)
    posters.emplace_back([wnd, t] {
      for (LPARAM i = 0; i < 1000; ++i) PostMessageA(wnd, WM_USER, t, i);
    });
  for (auto& poster : posters) poster.join();
  Application().ProcessMessages();
  DeallocateHWnd(wnd);
  // Threads interleave freely, so only each thread's own order is checked: all 1000 of its
  // messages, numbered 0 to 999 in sequence.
  for (const auto& fromOneThread : received) {
    ASSERT_EQ(fromOneThread.size(), 1000u);
    for (LPARAM i = 0; i < 1000; ++i) ASSERT_EQ(fromOneThread[i], i);
  }
}

TEST_F(MessageQueueTest, HandleMessageWaitsForAPostFromAnotherThread) {
  std::string log;
  LoggingWindow window(log);
  std::thread poster([wnd = window.Handle()] { PostMessageA(wnd, 77, 0, 0); });
  // Blocks until the other thread's post arrives, then dispatches it.
  Application().HandleMessage();
  poster.join();
  EXPECT_EQ(log, "77;");
}

TEST_F(MessageQueueTest, WaitMessageTellsWhetherAMessageCameAndLeavesItQueued) {
  std::string log;
  LoggingWindow window(log);
  // With a zero bound WaitMessage only checks the queue: false while it is empty, true once a
  // message is queued. It takes nothing, as the count of 1 shows.
  EXPECT_FALSE(WaitMessage(std::chrono::milliseconds(0)));
  PostMessageA(window.Handle(), 5, 0, 0);
  EXPECT_TRUE(WaitMessage(std::chrono::milliseconds(0)));
  EXPECT_EQ(QueuedMessageCount(), 1u);
  Application().ProcessMessages();
  EXPECT_EQ(log, "5;");
  // A post from another thread ends the wait long before its bound.
  std::thread poster([wnd = window.Handle()] { PostMessageA(wnd, 6, 0, 0); });
  EXPECT_TRUE(WaitMessage(std::chrono::minutes(1)));
  poster.join();
  Application().ProcessMessages();
  EXPECT_EQ(log, "5;6;");
}

TEST_F(MessageQueueTest, RunReturnsAfterTerminateFromAHandlerAndCanRunAgain) {
  std::string log;
  LoggingWindow window(log, [](TMessage& Message) {
    if (Message.Msg == 2) Application().Terminate();
  });
  for (int round = 0; round < 2; ++round) {
    PostMessageA(window.Handle(), 1, 0, 0);
    PostMessageA(window.Handle(), 2, 0, 0);
    Application().Run();
    // Terminate from the handler of 2 ends Run, and Terminated is false again afterwards, so the
    // second round runs the same way.
    EXPECT_FALSE(Application().Terminated());
  }
  EXPECT_EQ(log, "1;2;1;2;");
}

} // namespace

namespace {

TEST_F(MessageQueueTest, ExceptionFromAHandlerGoesToHandleExceptionAndTheLoopGoesOn) {
  std::string log;
  LoggingWindow window(log, [](TMessage& Message) {
    if (Message.Msg == 1) throw std::runtime_error("Not a Valid Wave File");
  });
  std::vector<std::string> caught;
  // SetOnException returns the handler it replaces, which is put back after the queue is drained.
  auto previous = Application().SetOnException([&caught](const std::exception& E) { caught.push_back(E.what()); });
  PostMessageA(window.Handle(), 1, 0, 0);
  PostMessageA(window.Handle(), 2, 0, 0);
  Application().ProcessMessages();
  Application().SetOnException(std::move(previous));
  // The throwing handler was logged before it threw, and message 2 is still dispatched after the
  // exception is reported.
  EXPECT_EQ(log, "1;2;");
  EXPECT_EQ(caught, std::vector<std::string>{"Not a Valid Wave File"});
}

} // namespace
