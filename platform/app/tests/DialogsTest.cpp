/*
 * Checks where ShowMessage sends its text. A TMessageCapture collects every text while it lives,
 * then puts back the presenter it replaced. With an empty presenter installed, the text goes to
 * standard error with a newline added.
 */
#include "sonolog/platform/app/Dialogs.h"

#include <gtest/gtest.h>

namespace {

using namespace sonolog::app;

TEST(DialogsTest, CaptureCollectsTextsAndRestoresThePreviousPresenter) {
  std::vector<std::string> outer;
  auto previous = SetMessagePresenter([&outer](const std::string& Text) { outer.push_back(Text); });
  {
    TMessageCapture capture;
    ShowMessage("first");
    ShowMessage("There are no suitable input devices");
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"first", "There are no suitable input devices"}));
  }
  ShowMessage("after");
  EXPECT_EQ(outer, std::vector<std::string>{"after"});
  // Puts back the presenter that was there before the test, so later tests see it unchanged.
  SetMessagePresenter(std::move(previous));
}

TEST(DialogsTest, ConsolePresenterWritesTheTextOnALineOfItsOwnToStandardError) {
  SetMessagePresenter({});
  testing::internal::CaptureStderr();
  ShowMessage("Bytes Allign OFF");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bytes Allign OFF\n");
}

} // namespace
