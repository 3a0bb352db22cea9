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

#include "MessageOf.h"
#include "TempDir.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace rtl {
namespace {

using testing_support::TTempDir;

using testing_support::MessageOf;

std::string ReadFile(const std::string& Name) {
  std::ifstream File(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), {}};
}

void WriteFile(const std::string& Name, const std::string& Text) {
  std::ofstream(Name, std::ios::binary) << Text;
}

std::set<std::string> Entries(const std::filesystem::path& Folder) {
  std::set<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
    Names.insert(Entry.path().filename().string());
  }
  return Names;
}

mode_t ModeOf(const std::string& Name) {
  struct stat Info {};
  EXPECT_EQ(::stat(Name.c_str(), &Info), 0) << Name;
  return Info.st_mode & 07777;
}

TMemoryStream StreamOf(const std::string& Text) {
  TMemoryStream S;
  S.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  return S;
}

// Lowers the soft file size limit so that writing a regular file past Bytes
// fails with EFBIG instead of killing the process with SIGXFSZ; the limit
// and the signal's disposition come back when the object goes.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Bytes) {
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &Ignore, &FSavedAction);
    ::getrlimit(RLIMIT_FSIZE, &FSavedLimit);
    struct rlimit Lowered = FSavedLimit;
    Lowered.rlim_cur = Bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &Lowered), 0);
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
  TTempDir Dir;
  const std::string Old = Dir.File("take.wav");
  const std::string New = Dir.File("new.wav");
  WriteFile(Old, "the old recording");
  ASSERT_EQ(::chmod(Old.c_str(), 0640), 0);
  const TMemoryStream Big = StreamOf(std::string(4000, 'x'));
  {
    TFileSizeLimit Limit(1000);
    EXPECT_EQ(MessageOf<EWriteError>([&] { Big.SaveToFile(Old); }),
              "Cannot write file \"" + Old + "\". File too large");
    EXPECT_EQ(MessageOf<EWriteError>([&] { Big.SaveToFile(New); }),
              "Cannot write file \"" + New + "\". File too large");
  }
  EXPECT_EQ(ReadFile(Old), "the old recording");
  EXPECT_EQ(ModeOf(Old), 0640u);
  EXPECT_EQ(Entries(Dir.Path()), std::set<std::string>{"take.wav"});

  // The same save succeeds once the limit is gone.
  Big.SaveToFile(Old);
  EXPECT_EQ(ReadFile(Old).size(), 4000u);
}

TEST(SaveToFile, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
  TTempDir Dir;
  const std::string Name = Dir.File("take.wav");
  WriteFile(Name, "a longer old recording");
  ASSERT_EQ(::chmod(Name.c_str(), 0640), 0);
  StreamOf("new").SaveToFile(Name);
  EXPECT_EQ(ReadFile(Name), "new");
  EXPECT_EQ(ModeOf(Name), 0640u);
  EXPECT_EQ(Entries(Dir.Path()), std::set<std::string>{"take.wav"});

  const struct {
    mode_t Mask;
    mode_t Expected;
  } Cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Mask);
    const std::string Fresh = Dir.File("fresh" + std::to_string(Case.Mask) + ".wav");
    const mode_t Saved = ::umask(Case.Mask);
    StreamOf("x").SaveToFile(Fresh);
    ::umask(Saved);
    EXPECT_EQ(ModeOf(Fresh), Case.Expected);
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
  for (const std::string& Name : Owned) {
    if (::chown(Name.c_str(), Nobody, Nobody) != 0) {
      return "cannot give " + Name + " to nobody";
    }
  }
  int Pipe[2];
  if (::pipe(Pipe) != 0) {
    return "no pipe";
  }
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::close(Pipe[0]);
    std::string Result;
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
      Result = "cannot become nobody";
    } else {
      try {
        Result = Body();
      } catch (const std::exception& E) {
        Result = std::string("raised: ") + E.what();
      }
    }
    for (std::size_t Done = 0; Done < Result.size();) {
      const ssize_t Written = ::write(Pipe[1], Result.data() + Done, Result.size() - Done);
      if (Written <= 0) {
        ::_exit(2);
      }
      Done += static_cast<std::size_t>(Written);
    }
    // _exit: the child must not run the test program's exit handlers.
    ::_exit(0);
  }
  ::close(Pipe[1]);
  std::string Result;
  char Buffer[256];
  for (ssize_t Got; (Got = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;) {
    Result.append(Buffer, static_cast<std::size_t>(Got));
  }
  ::close(Pipe[0]);
  int Status = 0;
  if (Child < 0 || ::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    return "the unprivileged child failed: " + Result;
  }
  return Result;
}

TEST(SaveToFile, AReadOnlyFileIsNotReplaced) {
  TTempDir Dir;
  const std::string Name = Dir.File("take.wav");
  WriteFile(Name, "keep me");
  ASSERT_EQ(::chmod(Name.c_str(), 0444), 0);
  const std::string Outcome = AsUnprivilegedUser({Dir.Path().string(), Name}, [&] {
    // The same user saves beside it, so the refusal below comes from the
    // file's mode, not from a folder it cannot use.
    StreamOf("other").SaveToFile(Dir.File("other.wav"));
    return MessageOf<EFCreateError>([&] { StreamOf("new").SaveToFile(Name); });
  });
  EXPECT_EQ(Outcome, "Cannot create file \"" + Name + "\". Permission denied");
  EXPECT_EQ(ReadFile(Name), "keep me");
  EXPECT_EQ(ReadFile(Dir.File("other.wav")), "other");
}

TEST(SaveToFile, RootKeepsTheOwnerOfTheFileItReplaces) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give a file away";
  }
  TTempDir Dir;
  const std::string Name = Dir.File("take.wav");
  WriteFile(Name, "someone else's");
  ASSERT_EQ(::chown(Name.c_str(), 12345, 23456), 0);
  StreamOf("new").SaveToFile(Name);
  struct stat Info {};
  ASSERT_EQ(::stat(Name.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_uid, 12345u);
  EXPECT_EQ(Info.st_gid, 23456u);
}

TEST(SaveToFile, DevicesAndFifosAreWrittenInPlace) {
  // The FIFO in the test's own folder goes first: a save that renames over
  // special files fails here, before it could replace the system's /dev/full.
  TTempDir Dir;
  const std::string Fifo = Dir.File("pipe");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  // With a reader open, opening the FIFO for writing does not block, and the
  // few bytes fit in its buffer.
  const int Reader = ::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);
  StreamOf("through the pipe").SaveToFile(Fifo);
  char Buffer[64] = {};
  const ssize_t Received = ::read(Reader, Buffer, sizeof Buffer);
  ::close(Reader);
  struct stat Info {};
  ASSERT_EQ(::lstat(Fifo.c_str(), &Info), 0);
  ASSERT_TRUE(S_ISFIFO(Info.st_mode));
  EXPECT_EQ(Received, 16);
  EXPECT_STREQ(Buffer, "through the pipe");
  EXPECT_EQ(Entries(Dir.Path()), std::set<std::string>{"pipe"});

  struct stat Before {};
  if (::stat("/dev/full", &Before) != 0 || !S_ISCHR(Before.st_mode)) {
    GTEST_SKIP() << "no /dev/full";
  }
  EXPECT_EQ(MessageOf<EWriteError>([] { StreamOf("x").SaveToFile("/dev/full"); }),
            "Cannot write file \"/dev/full\". No space left on device");
  struct stat After {};
  ASSERT_EQ(::stat("/dev/full", &After), 0);
  EXPECT_TRUE(S_ISCHR(After.st_mode));
  EXPECT_EQ(After.st_rdev, Before.st_rdev);
  if (!S_ISCHR(After.st_mode) && ::geteuid() == 0) {
    // The failure is reported above; the machine gets its device back.
    ::unlink("/dev/full");
    ::mknod("/dev/full", Before.st_mode, Before.st_rdev);
  }
}

TEST(SaveToFile, SavingThroughASymbolicLinkKeepsTheLink) {
  // The link lives in another folder and points at its target relatively, so
  // a dangling link must be followed from the link's own folder.
  for (const bool TargetExists : {true, false}) {
    SCOPED_TRACE(TargetExists ? "existing target" : "dangling link");
    TTempDir Dir;
    std::filesystem::create_directory(Dir.Path() / "links");
    std::filesystem::create_directory(Dir.Path() / "sounds");
    const std::string Link = Dir.File("links/take.wav");
    const std::string Target = Dir.File("sounds/take.wav");
    ASSERT_EQ(::symlink("../sounds/take.wav", Link.c_str()), 0);
    if (TargetExists) {
      WriteFile(Target, "old");
      ASSERT_EQ(::chmod(Target.c_str(), 0604), 0);
    }

    StreamOf("new").SaveToFile(Link);
    EXPECT_TRUE(std::filesystem::is_symlink(Link));
    EXPECT_EQ(std::filesystem::read_symlink(Link), "../sounds/take.wav");
    EXPECT_EQ(ReadFile(Target), "new");
    if (TargetExists) {
      EXPECT_EQ(ModeOf(Target), 0604u);
    }
    EXPECT_EQ(Entries(Dir.Path() / "sounds"), std::set<std::string>{"take.wav"});
  }
}

TEST(SaveToFile, UncreatableNamesRaiseEFCreateErrorNamingTheFile) {
  TTempDir Dir;
  WriteFile(Dir.File("plain"), "");
  ASSERT_EQ(::symlink("loop", Dir.File("loop").c_str()), 0);
  const struct {
    std::string Name;
    std::string Reason;
  } Cases[] = {
      {Dir.File("no-such-folder/take.wav"), "No such file or directory"},
      {Dir.File("plain/take.wav"), "Not a directory"},
      {Dir.File("folder-name/"), "Is a directory"},
      {Dir.File("loop"), "Too many levels of symbolic links"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(MessageOf<EFCreateError>([&] { StreamOf("x").SaveToFile(Case.Name); }),
              "Cannot create file \"" + Case.Name + "\". " + Case.Reason);
  }
  EXPECT_EQ(Entries(Dir.Path()), (std::set<std::string>{"plain", "loop"}));
}

} // namespace
} // namespace rtl
