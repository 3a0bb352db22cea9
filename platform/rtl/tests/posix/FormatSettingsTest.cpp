/*
 * Tests that TFormatSettings::FromEnvironment takes its decimal and thousand separators from
 * LC_ALL, LC_NUMERIC and LANG, in the order the C library gives them precedence. The suite builds
 * de_DE once into a per-process temporary folder, and each test points LOCPATH at it. SetUp saves
 * every variable the test touches and TearDown restores them. If localedef fails, the test is
 * skipped locally and fails when CI is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "sonolog/platform/rtl/Format.h"

namespace sonolog::rtl {
namespace {

namespace fs = std::filesystem;

// Reads the separators from real locales. German is compiled once into a
// private directory (LOCPATH) so the test does not depend on the locales the
// machine happens to have generated.
class FormatSettingsFromEnvironment : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The process id in the folder name keeps test binaries running at the same time from sharing
    // or deleting each other's locales.
    FLocales = fs::path(testing::TempDir()) / ("rtl-locales-" + std::to_string(::getpid()));
    fs::create_directories(FLocales);
    const std::string command =
        "localedef -i de_DE -f ISO-8859-1 '" + (FLocales / "de_DE").string() + "' >/dev/null 2>&1";
    // Any nonzero exit, including a missing localedef, leaves FHaveGerman false so that SetUp
    // skips or fails every test.
    FHaveGerman = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() { fs::remove_all(FLocales); }

  void SetUp() override {
    if (!FHaveGerman) {
      // scripts/setup installs the sources, so CI, which runs it, must have them.
      if (std::getenv("CI") != nullptr) {
        FAIL() << "localedef cannot build de_DE: is the locales package installed (scripts/setup)?";
      }
      GTEST_SKIP() << "localedef cannot build de_DE here: the locales package (scripts/setup) is missing";
    }
    // Names includes LOCPATH, so the setenv below is undone by TearDown like the three variables
    // the cases set.
    for (const char* name : Names) {
      const char* value = std::getenv(name);
      FSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("LOCPATH", FLocales.c_str(), 1);
  }

  void TearDown() override {
    // A variable that was absent is unset again rather than set to an empty string.
    for (const auto& [name, value] : FSaved) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

  static void Set(const char* Name, const char* Value) {
    // An empty string in a case means the variable is absent, not present and empty.
    if (*Value) {
      ::setenv(Name, Value, 1);
    } else {
      ::unsetenv(Name);
    }
  }

  static constexpr const char* Names[] = {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"};
  static inline fs::path FLocales;
  static inline bool FHaveGerman = false;
  std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

TEST_F(FormatSettingsFromEnvironment, FollowsTheVariablesTheCLibraryReads) {
  struct TCase {
    const char* All;
    const char* Numeric;
    const char* Lang;
    char Decimal;
    char Thousand;
  };
  // Worked cases: with LC_ALL absent, LC_NUMERIC=de_DE beats LANG=C and gives ',' and '.';
  // LC_ALL=C overrides de_DE in both others and gives '.' and ','; the unknown xx_NOWHERE expects
  // the C separators '.' and ','.
  const TCase cases[] = {
      {"", "", "", '.', ','},       {"", "", "de_DE", ',', '.'},
      {"", "de_DE", "C", ',', '.'}, {"C", "de_DE", "de_DE", '.', ','},
      {"de_DE", "C", "", ',', '.'}, {"xx_NOWHERE", "", "", '.', ','},
  };
  for (const TCase& c : cases) {
    // Labels any failed expectation with the variables of the case that produced it.
    SCOPED_TRACE(std::string("LC_ALL=") + c.All + " LC_NUMERIC=" + c.Numeric + " LANG=" + c.Lang);
    Set("LC_ALL", c.All);
    Set("LC_NUMERIC", c.Numeric);
    Set("LANG", c.Lang);
    const TFormatSettings s = TFormatSettings::FromEnvironment();
    EXPECT_EQ(s.DecimalSeparator, c.Decimal);
    EXPECT_EQ(s.ThousandSeparator, c.Thousand);
  }
}

} // namespace
} // namespace sonolog::rtl
