// The common ancestor of the two recorders: the hooks through which a
// descendant hears of a start and of a recording's close, in the order the
// engine calls them among the component's events, on every way a start ends.

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/Dialogs.h"
#include "sonolog/platform/mm/drivers/virtual/VirtualWaveDriver.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/CustomSonolog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sonolog::recorder::testing {
namespace {

using sonolog::mm::TWaveCall;
using sonolog::mm::drivers::TVirtualWaveDriver;

// A descendant that writes its hooks into the same log as the events.
class TProbeSonolog final : public TCustomSonolog {
public:
  TProbeSonolog(std::string& Log, bool RefuseRecord) : TCustomSonolog(nullptr), FLog(Log), FRefuse(RefuseRecord) {
    SetOnUpdateStatistics([this](rtl::TObject*) { FLog += "Stats;"; });
    SetOnRecordingDone([this](rtl::TObject*) { FLog += "Done;"; });
  }
  // The hooks write into the log, so the close runs while they are still there.
  ~TProbeSonolog() override { FEngine.Close(); }

  void Clear() override {}
  void PlaySound() override {}
  void SaveToFile(const std::string&) override {}
  void LoadFromFile(const std::string&) override {}

private:
  void BeforeRecord() override {
    FLog += "BeforeRecord;";
    if (FRefuse) throw rtl::Exception("refused");
  }
  void RecordingOpened() override { FLog += "Opened;"; }
  void RecordingCompleted() override { FLog += "Completed;"; }

  std::string& FLog;
  bool FRefuse;
};

struct THookCase {
  const char* Name;
  TWaveCall FaultCall; // waveInQuery: no fault
  int FaultNumber;
  bool RefuseRecord;
  bool Raises;
  int InputOpens;
  // The log after RecordWave, and after the messages it left have been handled.
  const char* AtStart;
  const char* AfterPump;
};

class CustomSonologTest : public ::testing::Test {
protected:
  CustomSonologTest() : FPrevious(mm::SetWaveDriver(&Driver)) {}
  ~CustomSonologTest() override {
    Sonolog.reset();
    app::Application().ProcessMessages();
    mm::SetWaveDriver(FPrevious);
  }

  TVirtualWaveDriver Driver;
  app::TMessageCapture Messages;
  std::string Log;
  std::unique_ptr<TProbeSonolog> Sonolog;

private:
  mm::TWaveDriver* FPrevious;
};

class CustomSonologHooks : public CustomSonologTest, public ::testing::WithParamInterface<THookCase> {};

const THookCase HookCases[] = {
    // Opened comes once the buffers are queued; the close follows the stop.
    {"AStartThatRuns", TWaveCall::waveInQuery, 0, false, false, 1, "BeforeRecord;Opened;",
     "BeforeRecord;Opened;Completed;Stats;Done;"},
    // A refusal by the descendant touches no device.
    {"ARefusedStart", TWaveCall::waveInQuery, 0, true, true, 0, "BeforeRecord;", "BeforeRecord;"},
    // The device is released at once: no close sequence comes, so no Opened.
    {"AStartFailingWhileQueueing", TWaveCall::waveInAddBuffer, 3, false, true, 1, "BeforeRecord;", "BeforeRecord;"},
    {"AStartWhoseDeviceDoesNotOpen", TWaveCall::waveInOpen, 1, false, false, 0, "BeforeRecord;", "BeforeRecord;"},
    // The device is open with its buffers when the start fails: its close follows.
    {"AStartFailingToStart", TWaveCall::waveInStart, 1, false, true, 1, "BeforeRecord;Opened;",
     "BeforeRecord;Opened;Completed;Stats;Done;"},
};

TEST_P(CustomSonologHooks, TellTheDescendantOfEachStartAndClose) {
  const THookCase& hook = GetParam();
  if (hook.FaultNumber > 0) Driver.InjectFault(hook.FaultCall, hook.FaultNumber, mm::MMSYSERR_NOMEM);
  Sonolog = std::make_unique<TProbeSonolog>(Log, hook.RefuseRecord);
  bool raised = false;
  try {
    Sonolog->RecordWave();
  } catch (const rtl::Exception&) {
    raised = true;
  }
  EXPECT_EQ(raised, hook.Raises);
  EXPECT_EQ(Log, hook.AtStart);
  Sonolog->Stop();
  app::Application().ProcessMessages();
  EXPECT_EQ(Log, hook.AfterPump);
  EXPECT_EQ(Driver.OpenCount(mm::TWaveDirection::wdIn), hook.InputOpens);
}

INSTANTIATE_TEST_SUITE_P(Starts, CustomSonologHooks, ::testing::ValuesIn(HookCases),
                         [](const ::testing::TestParamInfo<THookCase>& Info) { return Info.param.Name; });

// A start asked for while the last recording still closes is refused before
// the device is touched, and the close that follows belongs to the first.
TEST_F(CustomSonologTest, AStartWhileTheLastRecordingClosesIsNotOpened) {
  Sonolog = std::make_unique<TProbeSonolog>(Log, false);
  ASSERT_TRUE(Sonolog->RecordWave());
  Sonolog->Stop();
  EXPECT_FALSE(Sonolog->RecordWave());
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{DeviceBusyText});
  app::Application().ProcessMessages();
  EXPECT_EQ(Log, "BeforeRecord;Opened;BeforeRecord;Completed;Stats;Done;");
}

// Destroying a running recording closes it while the descendant is whole.
TEST_F(CustomSonologTest, DestructionClosesARunningRecordingWithItsHooks) {
  Sonolog = std::make_unique<TProbeSonolog>(Log, false);
  ASSERT_TRUE(Sonolog->RecordWave());
  Sonolog.reset();
  EXPECT_EQ(Log, "BeforeRecord;Opened;Completed;Stats;Done;");
}

// The published properties of the ancestor reach any descendant.
TEST_F(CustomSonologTest, TheCommonPropertiesApplyToADescendant) {
  Sonolog = std::make_unique<TProbeSonolog>(Log, false);
  const rtl::TPropList& properties = TCustomSonolog::PublishedProperties();
  std::string names;
  for (const rtl::TPropInfo& property : properties) names += property.Name + ";";
  EXPECT_EQ(names, "OnUpdateStatistics;OnRecordingDone;OnPlayingDone;RecordingLevel;");
  rtl::FindPropInfo(properties, "RecordingLevel")->SetOrd(*Sonolog, 3);
  EXPECT_EQ(Sonolog->RecordingLevel(), 3);
  rtl::FindPropInfo(properties, "OnPlayingDone")->SetMethod(*Sonolog, [this](rtl::TObject*) { Log += "Played;"; });
  ASSERT_TRUE(Sonolog->OnPlayingDone());
  Sonolog->OnPlayingDone()(Sonolog.get());
  EXPECT_EQ(Log, "Played;");
}

} // namespace
} // namespace sonolog::recorder::testing
