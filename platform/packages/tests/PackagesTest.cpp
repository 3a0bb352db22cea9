/*
 * Checks the order in which package units start and end, the undoing of a failed start, the shared
 * module list, the errors from loading files that are not packages, and the case of an empty
 * locale. The unit routines are free functions that append to one Log string, which each test
 * clears before it runs. The module-list test uses made-up handles that never reach the dynamic
 * linker, and it removes its records so that the list returns to its earlier size.
 */
#include "sonolog/platform/packages/Packages.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace sonolog::packages {
namespace {

// The units record their starts and ends in one string, so that a test
// compares whole sequences.
std::string Log;
void InitA() { Log += "+A"; }
void FInitA() { Log += "-A"; }
void InitB() { Log += "+B"; }
void InitC() { Log += "+C"; }
void FInitC() { Log += "-C"; }
// Throws so that the rollback path in InitializePackage runs.
void InitFails() { throw rtl::Exception("unit failed"); }

TEST(PackagesTest, UnitsStartInTableOrderAndEndInReverseSkippingEmptyRoutines) {
  const TPackageUnitEntry units[] = {
      {"A", InitA, FInitA}, {"Empty", nullptr, nullptr}, {"B", InitB, nullptr}, {"C", InitC, FInitC}};
  const TPackageInfoTable table{4, units};
  Log.clear();
  InitializePackage(table);
  FinalizePackage(table);
  EXPECT_EQ(Log, "+A+B+C-C-A");
}

TEST(PackagesTest, AFailedStartEndsTheUnitsAlreadyStartedAndPassesTheError) {
  // Bad's end routine is FInitA, yet the log shows a single "-A", which shows that the failing
  // unit is not ended.
  const TPackageUnitEntry units[] = {{"A", InitA, FInitA}, {"C", InitC, FInitC}, {"Bad", InitFails, FInitA}};
  Log.clear();
  EXPECT_THROW(InitializePackage({3, units}), rtl::Exception);
  EXPECT_EQ(Log, "+A+C-C-A");
}

TEST(PackagesTest, ModuleListKeepsRegistrationOrderAndFindsByInstance) {
  // first serves its own resources, while second names a separate resource handle.
  TLibModule first{reinterpret_cast<void*>(0x10), reinterpret_cast<void*>(0x10), "first"};
  TLibModule second{reinterpret_cast<void*>(0x20), reinterpret_cast<void*>(0x30), "second"};
  // The list is process-wide and may already hold records, so sizes are checked relative to this
  // count.
  const std::size_t before = LibModules().size();
  RegisterModule(&first);
  RegisterModule(&second);
  ASSERT_EQ(LibModules().size(), before + 2);
  EXPECT_EQ(LibModules()[before], &first);
  EXPECT_EQ(FindModule(reinterpret_cast<void*>(0x20)), &second);
  UnregisterModule(&first);
  EXPECT_EQ(FindModule(reinterpret_cast<void*>(0x10)), nullptr);
  EXPECT_EQ(LibModules().size(), before + 1);
  UnregisterModule(&second);
  EXPECT_EQ(LibModules().size(), before);
}

TEST(PackagesTest, LoadingWhatIsNoPackageRaisesNamingTheFile) {
  struct TCase {
    const char* File;
    const char* Expected;
  };
  // A missing file, and a real library without the package entry points.
  for (const TCase& c : {TCase{"/nonexistent/libnone.so", "Cannot load package /nonexistent/libnone.so: "},
                         TCase{"libm.so.6", "Cannot load package libm.so.6: it is not a package"}}) {
    try {
      LoadPackage(c.File);
      ADD_FAILURE() << c.File << " loaded";
    } catch (const EPackageError& e) {
      EXPECT_EQ(e.Message().rfind(c.Expected, 0), 0u) << e.Message();
    }
  }
}

TEST(PackagesTest, NoLocaleMeansNoResourceModule) {
  // A copy: ResourceLocale() refers to the setting that the next line changes.
  const std::string saved = ResourceLocale(); // NOLINT(performance-unnecessary-copy-initialization)
  // With an empty locale, LoadResourceModule returns before any dlopen.
  SetResourceLocale("");
  EXPECT_EQ(LoadResourceModule("libm.so"), nullptr);
  SetResourceLocale(saved);
}

} // namespace
} // namespace sonolog::packages
