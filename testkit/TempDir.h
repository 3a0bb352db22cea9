#pragma once
// A private folder for one test, made below GoogleTest's temporary folder and
// removed with everything in it when the owner goes, which a failed assertion
// or a thrown exception does as well as a test that ends well.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace sonolog::testing {

class TTempDir {
public:
  // Prefix names the folder ("rtl" gives rtl-XXXXXX), so that one left
  // behind by a killed run says which tests made it.
  // The folder is made as mkdtemp makes it, with the file system's own
  // exclusive create (create_directory fails for a name that is taken), so
  // that the kit needs nothing beyond the C++ library on any system.
  explicit TTempDir(const std::string& Prefix = "sonolog") {
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    const std::filesystem::path parent(::testing::TempDir());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = Prefix + "-";
      for (int i = 0; i < 6; ++i) name += alphabet[device() % 62];
      std::error_code error;
      if (std::filesystem::create_directory(parent / name, error)) {
        FPath = parent / name;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, error);
        return;
      }
      if (error) throw std::runtime_error("cannot make a folder in " + parent.string() + ": " + error.message());
    }
    throw std::runtime_error("no free name for a folder in " + parent.string());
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
