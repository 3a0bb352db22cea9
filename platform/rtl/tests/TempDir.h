/*
 * Gives each test its own directory, made by mkdtemp under googletest's temporary folder. It hands
 * out paths inside that directory and deletes it recursively on destruction. Copying is deleted,
 * so only one object removes the directory.
 */
#pragma once

// A private directory for one test, removed with everything in it afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace sonolog::rtl::testing_support {

class TTempDir {
public:
  TTempDir() {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "rtl-XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why it receives the string's writable
    // buffer.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    FPath = pattern;
  }
  ~TTempDir() {
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws.
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  std::string File(const std::string& Name) const { return (FPath / Name).string(); }
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};

} // namespace sonolog::rtl::testing_support
