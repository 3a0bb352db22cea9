// The component itself: construction, the notification window, the control
// operations and the state they share with the engines.

#include "RecorderFixture.h"

#include "sonolog/platform/rtl/Exceptions.h"

#include <cstdio>

namespace sonolog::recorder::testing {
namespace {

using SonologCoreTest = RecorderFixture;

// A fresh fixture shows the defaults: level 5, every state flag clear, an empty image and buffer
// size, and construction alone fires no event.
TEST_F(SonologCoreTest, StartsIdleWithAnEmptyImageAndLevelFiveAndFiresNothing) {
  EXPECT_EQ(Sonolog->RecordingLevel(), 5);
  EXPECT_FALSE(Sonolog->Recording());
  EXPECT_FALSE(Sonolog->Playing());
  EXPECT_FALSE(Sonolog->Paused());
  EXPECT_FALSE(Sonolog->SoundValid());
  EXPECT_EQ(Sonolog->Statistics(), "");
  EXPECT_EQ(Sonolog->FileName(), "");
  EXPECT_EQ(Sonolog->BufferSize(), 0);
  EXPECT_EQ(Sonolog->Sound().Size(), 0);
  EXPECT_EQ(Events, "");
}

// Every published property must come without a default, and the names must appear in this order.
TEST_F(SonologCoreTest, PublishesItsEventsAndRecordingLevelInOrderWithoutDefaults) {
  const auto& properties = TSonolog::PublishedProperties();
  std::vector<std::string> names;
  for (const auto& property : properties) {
    names.push_back(property.Name);
    EXPECT_FALSE(property.Default.has_value()) << property.Name;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"OnUpdateStatistics", "OnRecordingDone", "OnPlayingDone", "RecordingLevel"}));
  const auto* level = rtl::FindPropInfo(properties, "RecordingLevel");
  ASSERT_NE(level, nullptr);
  // The setter stores -7 although no level has that number, and the getter reads the same value
  // back.
  level->SetOrd(*Sonolog, -7); // no check at assignment
  EXPECT_EQ(Sonolog->RecordingLevel(), -7);
  EXPECT_EQ(level->GetOrd(*Sonolog), -7);
}

// Device open and close notifications, WM_USER and the message just past WM_PLAYCLOSE all get the
// value 1 from SendMessageA and fire no event.
TEST_F(SonologCoreTest, AnswersMessagesItDoesNotHandleWithOne) {
  for (app::UINT message :
       {mm::MM_WIM_OPEN, mm::MM_WIM_CLOSE, mm::MM_WOM_OPEN, mm::MM_WOM_CLOSE, app::WM_USER, WM_PLAYCLOSE + 1}) {
    SCOPED_TRACE(message);
    EXPECT_EQ(app::SendMessageA(Sonolog->WindowHandle(), message, 0, 0), 1);
  }
  EXPECT_EQ(Events, "");
}

// With no device open, these calls make no driver call and post no message, and Restart reports
// false.
TEST_F(SonologCoreTest, StopPauseAndRestartWhileIdleTouchNoDeviceAndPostNothing) {
  Sonolog->Stop();
  Sonolog->Pause();
  EXPECT_FALSE(Sonolog->Restart());
  EXPECT_EQ(app::QueuedMessageCount(), 0u);
  for (auto call : {TWaveCall::waveInStop, TWaveCall::waveOutReset, TWaveCall::waveOutPause, TWaveCall::waveOutRestart})
    EXPECT_EQ(Driver.CallCount(call), 0);
  Pump();
  EXPECT_EQ(Events, "");
  EXPECT_FALSE(Sonolog->Paused());
}

// The first Stop posts the stop request; the second finds it pending and posts nothing. Events
// stay empty until Pump because the close sequence runs from that queued message, so waveInStop
// runs once and Done fires once.
TEST_F(SonologCoreTest, TwoStopsWhileRecordingPostOneStopRequestAndLeadToOneRecordingDone) {
  RecordBytes(100);
  Sonolog->Stop();
  Sonolog->Stop();
  EXPECT_EQ(app::QueuedMessageCount(), 1u);
  EXPECT_EQ(Events, "");
  Pump();
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveInStop), 1);
}

// Pause acts only on playback, so recording keeps taking input and the output pause is never
// called.
TEST_F(SonologCoreTest, PauseWhileRecordingLeavesTheRecordingRunning) {
  RecordBytes(10);
  Sonolog->Pause();
  EXPECT_TRUE(Sonolog->Recording());
  EXPECT_FALSE(Sonolog->Paused());
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveOutPause), 0);
  EXPECT_TRUE(Driver.DeliverInput(5));
}

TEST_F(SonologCoreTest, PauseRestartAndPlayWhilePausedKeepFlagAndDeviceInStep) {
  RecordAndClose(50000);
  ASSERT_TRUE(Sonolog->Play());
  // Play pauses the output once itself, so later pause counts are taken relative to this one.
  const int pausesAtStart = Driver.CallCount(TWaveCall::waveOutPause); // the priming pause

  Sonolog->Pause();
  EXPECT_TRUE(Sonolog->Paused());
  EXPECT_TRUE(Driver.OutputPaused());
  EXPECT_FALSE(Driver.FinishOutput());

  Sonolog->Pause(); // a second Pause changes nothing
  EXPECT_TRUE(Sonolog->Paused());
  EXPECT_TRUE(Driver.OutputPaused());
  // Only one call more than at the start, so the second Pause reached no driver call.
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveOutPause), pausesAtStart + 1);

  EXPECT_TRUE(Sonolog->Restart());
  EXPECT_FALSE(Sonolog->Paused());
  EXPECT_FALSE(Driver.OutputPaused());
  // A Restart with nothing paused reports false.
  EXPECT_FALSE(Sonolog->Restart());

  Sonolog->Pause();
  const int parses = Driver.QueryCount(TWaveDirection::wdOut);
  // The output query and open counts stay unchanged, so this Play only restarted the paused
  // device.
  EXPECT_TRUE(Sonolog->Play()); // resumes without parsing or new buffers
  EXPECT_FALSE(Driver.OutputPaused());
  EXPECT_EQ(Driver.QueryCount(TWaveDirection::wdOut), parses);
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdOut), 1);
}

TEST_F(SonologCoreTest, PlayWhilePausedReturnsTheResultOfAFailedResume) {
  RecordAndClose(50000);
  ASSERT_TRUE(Sonolog->Play());
  Sonolog->Pause();
  // The fault is numbered from the current call count so that it hits exactly the restart made by
  // the next Play.
  Driver.InjectFault(TWaveCall::waveOutRestart, Driver.CallCount(TWaveCall::waveOutRestart) + 1, mm::MMSYSERR_ERROR);
  EXPECT_FALSE(Sonolog->Play());
  EXPECT_FALSE(Sonolog->Paused());
  EXPECT_TRUE(Sonolog->Playing());
  EXPECT_TRUE(Driver.OutputPaused()); // the flag is clear, the device still holds
}

TEST_F(SonologCoreTest, StopWhilePausedResetsTheDeviceAndLeadsToOnePlayingDone) {
  RecordAndClose(50000);
  ASSERT_TRUE(Sonolog->Play());
  Sonolog->Pause();
  // Stop resets the paused output at once, so no buffer is left queued, but Played waits for the
  // message loop; the second Stop after Pump adds no event.
  Sonolog->Stop();
  EXPECT_FALSE(Sonolog->Paused());
  EXPECT_FALSE(Sonolog->Playing());
  EXPECT_EQ(Driver.QueuedOutputCount(), 0u);
  EXPECT_EQ(Events, "");
  Pump();
  Sonolog->Stop();
  Pump();
  EXPECT_EQ(Events, "Played;");
  EXPECT_TRUE(Driver.Played().empty());
}

// Both directions share the one buffer set, so a start waits for the close.
TEST_F(SonologCoreTest, StartWhileADeviceIsOpenOrItsCloseIsPendingIsRefusedAndTouchesNothing) {
  RecordBytes(300);
  // The image size is taken here so the refused starts can be shown to leave the image untouched.
  const auto imageSize = Sonolog->Sound().Size();
  EXPECT_FALSE(Sonolog->RecordWave());
  EXPECT_FALSE(Sonolog->Play());
  Sonolog->Stop(); // the close request is pending now
  EXPECT_FALSE(Sonolog->RecordWave());
  EXPECT_FALSE(Sonolog->Play());
  // Four refused starts, before and after the Stop, each show the busy text once.
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>(4, DeviceBusyText));
  EXPECT_EQ(Sonolog->Sound().Size(), imageSize);
  EXPECT_EQ(Driver.OpenCount(TWaveDirection::wdIn), 1);
  EXPECT_EQ(Driver.QueryCount(TWaveDirection::wdOut), 0);

  Pump();
  EXPECT_EQ(Events, "Stats;Done;");
  // Once the close is handled, playback may open, and a record start is now refused because the
  // output holds the buffers.
  ASSERT_TRUE(Sonolog->Play());
  EXPECT_FALSE(Sonolog->RecordWave());
  EXPECT_EQ(Messages.Texts().back(), DeviceBusyText);
}

class SonologDestroyTest : public RecorderFixture {};

TEST_F(SonologDestroyTest, WhileRecordingCompletesValidatesAndFiresBeforeTheComponentIsGone) {
  RecordBytes(2000);
  Driver.FillInput(7);
  // Destruction runs the close sequence at once: both events fire inside reset, no message stays
  // queued, and the input device is closed once.
  Sonolog.reset();
  EXPECT_EQ(Events, "Stats;Done;");
  EXPECT_EQ(app::QueuedMessageCount(), 0u);
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveInClose), 1);
}

// The handlers of that last close may use Sender as the TSonolog it was.
TEST_F(SonologDestroyTest, TheLastCloseShowsItsHandlersAWholeTSonolog) {
  // Saving gives the component a FileName; the file itself is removed at once, as only the name is
  // checked.
  const std::string path = TempPath("named.wav");
  Sonolog->SaveToFile(path);
  std::remove(path.c_str());
  Sonolog->SetOnRecordingDone([this](rtl::TObject* Sender) {
    const auto* sonolog = dynamic_cast<const TSonolog*>(Sender);
    Events += sonolog != nullptr ? "Done " + sonolog->FileName() + ";" : "Done by a part;";
  });
  RecordBytes(100);
  Sonolog.reset();
  // The path in the event shows the handler got a TSonolog whose FileName was still set.
  EXPECT_EQ(Events, "Stats;Done " + path + ";");
}

TEST_F(SonologDestroyTest, WhilePlayingFiresPlayingDone) {
  RecordAndClose(50000);
  ASSERT_TRUE(Sonolog->Play());
  Sonolog.reset();
  EXPECT_EQ(Events, "Played;");
  EXPECT_EQ(Driver.CallCount(TWaveCall::waveOutClose), 1);
}

// The close request posted by Stop is still queued when the component goes, yet destruction
// produces both events.
TEST_F(SonologDestroyTest, RightAfterAStopRunsThePendingCloseSequence) {
  RecordBytes(100);
  Sonolog->Stop();
  Sonolog.reset();
  EXPECT_EQ(Events, "Stats;Done;");
}

} // namespace
} // namespace sonolog::recorder::testing
