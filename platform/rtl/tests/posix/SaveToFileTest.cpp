// TMemoryStream::SaveToFile replaces a file only once the new contents are
// safely written, and leaves links, devices and the old file's rights alone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"
#include "sonolog/testkit/MessageOf.h"
#include "sonolog/testkit/TempDir.h"

namespace sonolog::rtl {
namespace {

using sonolog::testing::TTempDir;

using sonolog::testing::MessageOf;

std::string ReadFile(const std::string& Name) {
  std::ifstream file(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void WriteFile(const std::string& Name, const std::string& Text) { std::ofstream(Name, std::ios::binary) << Text; }

std::set<std::string> Entries(const std::filesystem::path& Folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t ModeOf(const std::string& Name) {
  struct stat info {};
  EXPECT_EQ(::stat(Name.c_str(), &info), 0) << Name;
  return info.st_mode & 07777;
}

TMemoryStream StreamOf(const std::string& Text) {
  TMemoryStream s;
  s.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  return s;
}

// Lowers the soft file size limit so that writing a regular file past Bytes
// fails with EFBIG instead of killing the process with SIGXFSZ; the limit
// and the signal's disposition come back when the object goes.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &FSavedAction);
    ::getrlimit(RLIMIT_FSIZE, &FSavedLimit);
    struct rlimit lowered = FSavedLimit;
    lowered.rlim_cur = Bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FSavedLimit);
    ::sigaction(SIGXFSZ, &FSavedAction, nullptr);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  struct rlimit FSavedLimit {};
  struct sigaction FSavedAction {};
};

TEST(SaveToFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TTempDir dir;
  const std::string old = dir.File("take.wav");
  const std::string newFile = dir.File("new.wav");
  WriteFile(old, "the old recording");
  ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
  const TMemoryStream big = StreamOf(std::string(4000, 'x'));
  {
    TFileSizeLimit limit(1000);
    EXPECT_EQ(MessageOf<EWriteError>([&] { big.SaveToFile(old); }),
              "Cannot write file \"" + old + "\". File too large");
    EXPECT_EQ(MessageOf<EWriteError>([&] { big.SaveToFile(newFile); }),
              "Cannot write file \"" + newFile + "\". File too large");
  }
  EXPECT_EQ(ReadFile(old), "the old recording");
  EXPECT_EQ(ModeOf(old), 0640u);
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"take.wav"});

  // The same save succeeds once the limit is gone.
  big.SaveToFile(old);
  EXPECT_EQ(ReadFile(old).size(), 4000u);
}

TEST(SaveToFile, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
  TTempDir dir;
  const std::string name = dir.File("take.wav");
  WriteFile(name, "a longer old recording");
  ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
  StreamOf("new").SaveToFile(name);
  EXPECT_EQ(ReadFile(name), "new");
  EXPECT_EQ(ModeOf(name), 0640u);
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"take.wav"});

  const struct {
    mode_t Mask;
    mode_t Expected;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.Mask);
    const std::string fresh = dir.File("fresh" + std::to_string(testCase.Mask) + ".wav");
    const mode_t saved = ::umask(testCase.Mask);
    StreamOf("x").SaveToFile(fresh);
    ::umask(saved);
    EXPECT_EQ(ModeOf(fresh), testCase.Expected);
  }
}

// The unprivileged user 'nobody' (and its group), which root becomes so that
// file permissions apply to it.
constexpr uid_t Nobody = 65534;

// Runs Body where file permissions apply and returns what it returns. Root
// may write any file, and CI runs as root: then Body runs in a forked child
// that has given up root for Nobody, and its result comes back through a
// pipe. Owned (the test's folder and its files) is handed to Nobody first.
std::string AsUnprivilegedUser(const std::vector<std::string>& Owned, const std::function<std::string()>& Body) {
  if (::geteuid() != 0) {
    return Body();
  }
  for (const std::string& name : Owned) {
    if (::chown(name.c_str(), Nobody, Nobody) != 0) {
      return "cannot give " + name + " to nobody";
    }
  }
  int pipe[2];
  if (::pipe(pipe) != 0) {
    return "no pipe";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    std::string result;
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
      result = "cannot become nobody";
    } else {
      try {
        result = Body();
      } catch (const std::exception& e) {
        result = std::string("raised: ") + e.what();
      }
    }
    for (std::size_t done = 0; done < result.size();) {
      const ssize_t written = ::write(pipe[1], result.data() + done, result.size() - done);
      if (written <= 0) {
        ::_exit(2);
      }
      done += static_cast<std::size_t>(written);
    }
    // _exit: the child must not run the test program's exit handlers.
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string result;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
    result.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the unprivileged child failed: " + result;
  }
  return result;
}

TEST(SaveToFile, AReadOnlyFileIsNotReplaced) {
  TTempDir dir;
  const std::string name = dir.File("take.wav");
  WriteFile(name, "keep me");
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  const std::string outcome = AsUnprivilegedUser({dir.Path().string(), name}, [&] {
    // The same user saves beside it, so the refusal below comes from the
    // file's mode, not from a folder it cannot use.
    StreamOf("other").SaveToFile(dir.File("other.wav"));
    return MessageOf<EFCreateError>([&] { StreamOf("new").SaveToFile(name); });
  });
  EXPECT_EQ(outcome, "Cannot create file \"" + name + "\". Permission denied");
  EXPECT_EQ(ReadFile(name), "keep me");
  EXPECT_EQ(ReadFile(dir.File("other.wav")), "other");
}

TEST(SaveToFile, RootKeepsTheOwnerOfTheFileItReplaces) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give a file away";
  }
  TTempDir dir;
  const std::string name = dir.File("take.wav");
  WriteFile(name, "someone else's");
  ASSERT_EQ(::chown(name.c_str(), 12345, 23456), 0);
  StreamOf("new").SaveToFile(name);
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 23456u);
}

TEST(SaveToFile, DevicesAndFifosAreWrittenInPlace) {
  // The FIFO in the test's own folder goes first: a save that renames over
  // special files fails here, before it could replace the system's /dev/full.
  TTempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With a reader open, opening the FIFO for writing does not block, and the
  // few bytes fit in its buffer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  StreamOf("through the pipe").SaveToFile(fifo);
  char buffer[64] = {};
  const ssize_t received = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  ASSERT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(received, 16);
  EXPECT_STREQ(buffer, "through the pipe");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"pipe"});

  struct stat before {};
  if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) {
    GTEST_SKIP() << "no /dev/full";
  }
  EXPECT_EQ(MessageOf<EWriteError>([] { StreamOf("x").SaveToFile("/dev/full"); }),
            "Cannot write file \"/dev/full\". No space left on device");
  struct stat after {};
  ASSERT_EQ(::stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  if (!S_ISCHR(after.st_mode) && ::geteuid() == 0) {
    // The failure is reported above; the machine gets its device back.
    ::unlink("/dev/full");
    ::mknod("/dev/full", before.st_mode, before.st_rdev);
  }
}

TEST(SaveToFile, SavingThroughASymbolicLinkKeepsTheLink) {
  // The link lives in another folder and points at its target relatively, so
  // a dangling link must be followed from the link's own folder.
  for (const bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "existing target" : "dangling link");
    TTempDir dir;
    std::filesystem::create_directory(dir.Path() / "links");
    std::filesystem::create_directory(dir.Path() / "sounds");
    const std::string link = dir.File("links/take.wav");
    const std::string target = dir.File("sounds/take.wav");
    ASSERT_EQ(::symlink("../sounds/take.wav", link.c_str()), 0);
    if (targetExists) {
      WriteFile(target, "old");
      ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    }

    StreamOf("new").SaveToFile(link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "../sounds/take.wav");
    EXPECT_EQ(ReadFile(target), "new");
    if (targetExists) {
      EXPECT_EQ(ModeOf(target), 0604u);
    }
    EXPECT_EQ(Entries(dir.Path() / "sounds"), std::set<std::string>{"take.wav"});
  }
}

TEST(SaveToFile, UncreatableNamesRaiseEFCreateErrorNamingTheFile) {
  TTempDir dir;
  WriteFile(dir.File("plain"), "");
  ASSERT_EQ(::symlink("loop", dir.File("loop").c_str()), 0);
  const struct {
    std::string Name;
    std::string Reason;
  } cases[] = {
      {dir.File("no-such-folder/take.wav"), "No such file or directory"},
      {dir.File("plain/take.wav"), "Not a directory"},
      {dir.File("folder-name/"), "Is a directory"},
      {dir.File("loop"), "Too many levels of symbolic links"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(MessageOf<EFCreateError>([&] { StreamOf("x").SaveToFile(testCase.Name); }),
              "Cannot create file \"" + testCase.Name + "\". " + testCase.Reason);
  }
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"plain", "loop"}));
}

} // namespace
} // namespace sonolog::rtl
