// keepora-machine: changing a machine through its own file rules, snapshots, the run log and the
// command line.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/Support.h"
#include "tools/MachineCommands.h"

namespace keepora::tools {
namespace {

struct Ran {
  int status;
  std::string out, err;
};

Ran Machine(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunMachineCommand(args, out, err);
  return {status, out.str(), err.str()};
}

class Editing : public testing::Test {
 protected:
  std::string dir() const { return machine.dir().string(); }
  test::TestMachine machine;
};

TEST_F(Editing, WritesAndDeletesKeepTheMachinesRules) {
  // Names in any case and short form; forward slashes are backslashes.
  EXPECT_EQ(Machine({"write", dir(), "c:/windows/win.INI", "[windows]\r\n"}).status, 0);
  EXPECT_EQ(*machine.Open()->files().ReadFile("C:\\WINDOWS\\Win.ini"), "[windows]\r\n");
  EXPECT_EQ(Machine({"write", dir(), "C:\\WINDOWS\\USER.DAT", ""}).status, 1)
      << "USER.DAT is read-only";
  Ran readOnly = Machine({"rm", dir(), "C:\\Msdos.sys"});
  EXPECT_EQ(readOnly.status, 1);
  EXPECT_NE(readOnly.err.find("attrib"), std::string::npos) << readOnly.err;
  ASSERT_EQ(Machine({"attrib", dir(), "C:\\Msdos.sys", "-R", "-H", "-S"}).status, 0);
  EXPECT_EQ(Machine({"rm", dir(), "C:\\MSDOS.SYS"}).status, 0);
  EXPECT_FALSE(machine.Open()->files().Stat("C:\\Msdos.sys").ok());

  test::TempDir host;
  test::HostWrite(host.path() / "new.txt", "from the host");
  EXPECT_EQ(Machine({"put", dir(), (host.path() / "new.txt").string(), "C:\\NEW.TXT"}).status, 0);
  EXPECT_EQ(*machine.Open()->files().ReadFile("C:\\NEW.TXT"), "from the host");
  // Nothing leaves the drives.
  (void)Machine({"write", dir(), "C:\\..\\..\\machine.ini", "x"});
  EXPECT_NE(test::HostRead(machine.dir() / "machine.ini"), "x");
}

TEST_F(Editing, EditWritesBackWhatTheEditorSaved) {
  test::TempDir host;
  // The editor: a program that appends a line to the file it is given.
  test::HostWrite(host.path() / "ed.sh", "#!/bin/sh\nprintf 'edited\\r\\n' >> \"$1\"\n");
  std::filesystem::permissions(host.path() / "ed.sh", std::filesystem::perms::owner_all);
  setenv("VISUAL", (host.path() / "ed.sh").c_str(), 1);
  Ran ran = Machine({"edit", dir(), "C:\\AUTOEXEC.BAT"});
  unsetenv("VISUAL");
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string text = *machine.Open()->files().ReadFile("C:\\Autoexec.bat");
  EXPECT_EQ(text.substr(text.size() - 8), "edited\r\n");
}

TEST_F(Editing, ResetBringsBackFilesAndAttributes) {
  ASSERT_EQ(Machine({"snapshot", dir(), "clean"}).status, 0);
  const std::string msdos = *machine.Open()->files().ReadFile("C:\\Msdos.sys");
  const uint32_t attributes = *machine.Open()->files().GetAttributes("C:\\Msdos.sys");
  ASSERT_EQ(Machine({"attrib", dir(), "C:\\Msdos.sys", "-R", "-H", "-S"}).status, 0);
  ASSERT_EQ(Machine({"rm", dir(), "C:\\Msdos.sys"}).status, 0);
  ASSERT_EQ(Machine({"write", dir(), "C:\\EXTRA.TXT", "x"}).status, 0);

  Ran reset = Machine({"reset", dir(), "clean"});
  ASSERT_EQ(reset.status, 0) << reset.err;
  auto m = machine.Open();
  EXPECT_EQ(*m->files().ReadFile("C:\\Msdos.sys"), msdos);
  EXPECT_EQ(*m->files().GetAttributes("C:\\Msdos.sys"), attributes);
  EXPECT_FALSE(m->files().Stat("C:\\EXTRA.TXT").ok());

  Ran missing = Machine({"reset", dir(), "other"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("kept: clean"), std::string::npos) << missing.err;
  EXPECT_EQ(Machine({"snapshot", dir(), "../out"}).status, 2);

  // An existing snapshot is kept unless --replace is given.
  Ran again = Machine({"snapshot", dir(), "clean"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("there is already a snapshot clean"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;
  ASSERT_EQ(Machine({"reset", dir(), "clean"}).status, 0);
  EXPECT_FALSE(machine.Open()->files().Stat("C:\\EXTRA.TXT").ok());
  ASSERT_EQ(Machine({"write", dir(), "C:\\EXTRA.TXT", "x"}).status, 0);
  Ran replaced = Machine({"snapshot", dir(), "clean", "--replace"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  ASSERT_EQ(Machine({"rm", dir(), "C:\\EXTRA.TXT"}).status, 0);
  ASSERT_EQ(Machine({"reset", dir(), "clean"}).status, 0);
  EXPECT_TRUE(machine.Open()->files().Stat("C:\\EXTRA.TXT").ok());
}

// Every run is recorded: its start and end in events.log, what it showed in the machine folder,
// and the log reads them back as a person would.
TEST_F(Editing, RunsAreRecordedAndLoggedAsShown) {
  const test::RunResult setup = test::RunSafe(machine.dir(), "setup", {"OK"});
  ASSERT_EQ(setup.status, 0);
  // An interface without a line of its own (windows, a script) has the note on the terminal.
  EXPECT_NE(setup.err.find(">> The interface program started. Its \"Save Current Files\" is this "
                           "command: keepface save"),
            std::string::npos)
      << setup.err;
  const std::string events = test::HostRead(machine.dir() / "events.log");
  EXPECT_NE(events.find("\"event\":\"run-start\",\"program\":\"Safe\",\"words\":\"setup\""),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("\"event\":\"run-end\",\"program\":\"Safe\""), std::string::npos);
  EXPECT_NE(events.find("\"status\":0"), std::string::npos);

  Ran log = Machine({"log", dir()});
  ASSERT_EQ(log.status, 0) << log.err;
  EXPECT_NE(log.out.find("=== Safe setup"), std::string::npos) << log.out;
  EXPECT_NE(log.out.find("Click on Save Current Files"), std::string::npos) << log.out;
  EXPECT_NE(log.out.find("answered: OK"), std::string::npos) << log.out;
  // The start of the interface program is explained by the command that does what the box asked.
  EXPECT_NE(log.out.find(">> The interface program started. Its \"Save Current Files\" is this "
                         "command: keepface save"),
            std::string::npos)
      << log.out;
  EXPECT_NE(log.out.find("started C:\\keepora\\keepface.exe"), std::string::npos) << log.out;
  // A person never sees the program's own names for windows and controls.
  EXPECT_EQ(log.out.find("Form2"), std::string::npos) << log.out;
  EXPECT_EQ(log.out.find("Label1"), std::string::npos) << log.out;
}

TEST(MachineUsage, WrongCommandLinesExitTwoNamingTheProblem) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "no command given"},
      {{"frob"}, "unknown command \"frob\""},
      {{"rm", "M"}, "rm needs the machine folder and one path"},
      {{"write", "M", "C:\\X"}, "write needs the machine folder"},
      {{"log", "M", "lots"}, "log takes a number of runs"},
      {{"snapshot", "M", ".hidden"}, "the snapshot name \".hidden\" is not a plain name"},
  };
  for (const auto& [args, problem] : cases) {
    Ran ran = Machine(args);
    EXPECT_EQ(ran.status, 2) << problem;
    EXPECT_EQ(ran.err.rfind("keepora-machine: " + problem, 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find("keepora-machine --help"), std::string::npos) << ran.err;
  }
  EXPECT_EQ(Machine({"-h"}).out.rfind("Usage: keepora-machine", 0), 0u);
  EXPECT_NE(Machine({"--version"}).out.find("Keepora 2001"), std::string::npos);
}

}  // namespace
}  // namespace keepora::tools
