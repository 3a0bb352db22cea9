#pragma once
// A private folder for one test, made below GoogleTest's temporary folder and
// removed with everything in it when the owner goes, which a failed assertion
// or a thrown exception does as well as a test that ends well.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace sonolog::testing {

class TTempDir {
public:
  // Prefix names the folder ("rtl" gives rtl-XXXXXX), so that one left
  // behind by a killed run says which tests made it.
  explicit TTempDir(const std::string& Prefix = "sonolog") {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / (Prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern + " failed");
    FPath = pattern;
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // The path of Name inside the folder; nothing is created.
  std::string File(const std::string& Name) const { return (FPath / Name).string(); }
  const std::filesystem::path& Path() const { return FPath; }
  std::string Text() const { return FPath.string(); }

private:
  std::filesystem::path FPath;
};

} // namespace sonolog::testing
