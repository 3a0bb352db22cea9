// The program's own exit statuses, from the real executable.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

int ExitStatus(const std::string& Arguments) {
  const std::string command = std::string(SONOLOG_PROGRAM) + " " + Arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramTest, UsageErrorsExitWithTwoAndHelpWithZero) {
  EXPECT_EQ(ExitStatus("--help"), 0);
  EXPECT_EQ(ExitStatus(""), 2);
  EXPECT_EQ(ExitStatus("info"), 2);
  EXPECT_EQ(ExitStatus("--device bogus info x.wav"), 2);
  EXPECT_EQ(ExitStatus("nonsense"), 2);
}

TEST(ProgramTest, DeviceMayFollowTheSubcommand) {
  EXPECT_EQ(ExitStatus("info /nonexistent.wav --device virtual"), 1);
}

} // namespace
