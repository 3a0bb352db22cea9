// Where the program finds the PostgreSQL provider's module, what it says when
// the module cannot be had, and that the module it loads binds every symbol
// it needs from the program. A copy of the built program that runs the
// database commands (sonolog-full) is laid out in a folder of its own, with or
// without the module. No server is needed: the
// connection text names a socket folder that does not exist, so a module that
// loaded answers with libpq's own reason, which no failed load can give.

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sonolog::testing::FileText;
using sonolog::testing::TTempDir;

constexpr const char* NoServer = "postgresql:///sonolog?host=/nonexistent/sonolog-test";
constexpr const char* Unreachable = "Cannot connect to PostgreSQL (";

class PostgresModule : public ::testing::Test {
protected:
  PostgresModule() {
    std::ofstream(Form) << "object Form1: TForm\n"
                           "  object Sounds: TPostgresDataSet\n"
                           "    ConnectionString = 'dbname=sonolog host=/nonexistent/sonolog-test'\n"
                           "    TableName = 'Takes'\n"
                           "    LockTimeout = 2500\n"
                           "  end\n"
                           "end\n";
  }

  // Copies the program to Where, below the folder; a copy, since the program
  // finds its folder through /proc/self/exe, which sees through links.
  fs::path PlaceProgram(const std::string& Where) {
    fs::path program = Folder / Where;
    fs::create_directories(program.parent_path());
    fs::copy_file(SONOLOG_FULL_PROGRAM, program);
    return program;
  }
  void PlaceModule(const std::string& Where) {
    const fs::path path = Folder / Where;
    fs::create_directories(path.parent_path());
    fs::copy_file(SONOLOG_POSTGRES_MODULE, path);
  }

  // Runs Program with Arguments, without a library path, and with every
  // symbol of a loaded module bound at its load (LD_BIND_NOW), so that one
  // the program does not define fails the load instead of a later call.
  int Run(const fs::path& Program, const std::string& Arguments) {
    const std::string command = "env -u LD_LIBRARY_PATH LD_BIND_NOW=1 " + Program.string() + " " + Arguments + " >" +
                                (Folder / "out").string() + " 2>" + (Folder / "err").string();
    const int status = std::system(command.c_str());
    Out = FileText((Folder / "out").string());
    Err = FileText((Folder / "err").string());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TTempDir Temp{"sonolog_postgres"};
  const fs::path Folder = Temp.Path(), Form = Folder / "server.dfm";
  std::string Out, Err;
};

// The data set, the table's creation, the connection text shown without its
// password and the form class all come from the module, in the build's
// layout and the installed one.
TEST_F(PostgresModule, IsFoundBesideTheProgramAndInTheInstalledLayoutAndDoesAllThatAServerNeeds) {
  const fs::path beside = PlaceProgram("build/sonolog-full");
  PlaceModule("build/libsonolog-postgres.so");
  const fs::path installed = PlaceProgram("usr/lib/sonolog/sonolog-full");
  PlaceModule("usr/lib/sonolog/libsonolog-postgres.so");
  const std::string shown = "sonolog: dbname='sonolog' host='/nonexistent/sonolog-test': ";

  for (const fs::path& program : {beside, installed}) {
    SCOPED_TRACE(program.string());
    for (const char* action : {"list", "init"}) {
      SCOPED_TRACE(action);
      EXPECT_EQ(Run(program, std::string("db ") + action + " '" + NoServer + "'"), 1);
      EXPECT_TRUE(Err.starts_with(shown + Unreachable)) << Err;
      EXPECT_EQ(Out, "");
    }
    // A password is never shown, and the module refuses it before it asks
    // the server anything.
    EXPECT_EQ(Run(program, "db list 'postgresql://take:Secret1@/sonolog?host=/nonexistent/sonolog-test'"), 1);
    EXPECT_EQ(Err.find("Secret1"), std::string::npos) << Err;
    EXPECT_NE(Err.find("user='take'"), std::string::npos) << Err;
    EXPECT_NE(Err.find("holds a password"), std::string::npos) << Err;

    EXPECT_EQ(Run(program, "form " + Form.string()), 0) << Err;
    EXPECT_EQ(Out.substr(Out.find("\nSounds:") + 1),
              "Sounds: TPostgresDataSet\n"
              "  ConnectionString = 'dbname=sonolog host=/nonexistent/sonolog-test'\n"
              "  TableName = 'Takes'\n"
              "  LockTimeout = 2500\n"
              "  Active = False\n");
  }
}

// Without the module no command reaches a server, and each says why in
// dlerror's words, with the connection text hidden, since only the module can
// tell which part of it is a password. Nothing falls back; the commands that
// need no server are not touched.
TEST_F(PostgresModule, ThatIsMissingIsAnErrorOfEachCommandThatNamesAServer) {
  const fs::path program = PlaceProgram("alone/sonolog-full");
  const std::string missing = "sonolog: <connection text not shown>: cannot open a PostgreSQL database: "
                              "libsonolog-postgres.so: cannot open shared object file: No such file or directory\n";
  for (const char* action : {"list", "init", "info --id 1"}) {
    SCOPED_TRACE(action);
    EXPECT_EQ(Run(program, std::string("db ") + action + " '" + NoServer + "'"), 1);
    EXPECT_EQ(Err, missing);
    EXPECT_EQ(Out, "");
  }
  EXPECT_EQ(Run(program, "form " + Form.string()), 1);
  EXPECT_EQ(Err, "sonolog: " + Form.string() +
                     ": cannot open a PostgreSQL database: libsonolog-postgres.so: cannot open shared object file: "
                     "No such file or directory\n");

  const fs::path database = Folder / "sounds.db";
  EXPECT_EQ(Run(program, "db init " + database.string()), 0) << Err;
  EXPECT_EQ(Out, "table sounds ready in " + database.string() + "\n");
}

} // namespace
