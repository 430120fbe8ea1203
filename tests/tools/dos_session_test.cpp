// The recovery kit run at a real MS-DOS prompt (DOSBox) on machines of each edition: set up and
// saved, then broken, then mended by the kit's batch files with scripted key presses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/Support.h"
#include "tools/DosSession.h"
#include "tools/DosTools.h"
#include "tools/MachineCommands.h"
#include "tools/dos/DosPrograms.h"

namespace keepora::tools {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool DosBoxInstalled() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((fs::path(folder) / "dosbox").c_str(), X_OK) == 0) return true;
  return false;
}

#define REQUIRE_DOSBOX()                                \
  if (!DosBoxInstalled() || !FindDosProgram("keyfeed")) \
  GTEST_SKIP() << "needs DOSBox and a build with nasm (scripts/install-deps.sh installs both)"

// Every file of the machine's drives: Windows path folded to lower case -> bytes.
using Drives = std::map<std::string, std::string>;

Drives ReadDrives(const fs::path& machine) {
  Drives drives;
  const fs::path root = machine / "drives";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), root);
    std::string path;
    for (const auto& part : relative)
      path += path.empty() ? part.string() + ":" : "\\" + part.string();
    drives[Lower(path)] = test::HostRead(entry.path());
  }
  return drives;
}

// Writes bytes into a file of the machine from outside, whatever its DOS attributes (a crash, a
// virus, a bad installer).
void Damage(const fs::path& machine, const std::string& path, const std::string& bytes) {
  auto m = platform::Machine::Open(machine);
  ASSERT_TRUE(m.ok());
  auto host = (*m)->files().HostPath(path);
  ASSERT_TRUE(host.ok()) << path;
  std::ofstream(*host, std::ios::binary | std::ios::trunc) << bytes;
}

// A machine of the edition with the product set up and the current files saved.
struct SavedMachine {
  explicit SavedMachine(const std::string& edition)
      : edition(edition), machine(test::TestMachine::DefaultSpec(edition)) {
    const test::RunResult setup = test::RunSafe(dir(), "setup", {"OK"});
    EXPECT_EQ(setup.status, 0) << edition << setup.err;
    std::ostringstream out, err;
    EXPECT_EQ(RunMachineCommand({"save", dir().string()}, out, err), 0) << err.str();
    // The kit calls C:\Keepora\Choice by its full path: set-up gathered our CHOICE there.
    EXPECT_EQ(machine.Open()->files().ReadFile("C:\\Keepora\\Choice.com").value_or(""),
              DosToolBytes("CHOICE.COM", "-"));
  }
  const fs::path& dir() const { return machine.dir(); }
  std::string W(const std::string& name) const { return Lower("C:\\WINDOWS\\" + name); }

  // Breaks the start-up files: the registry emptied or junk, System.ini and Win.ini damaged,
  // Io.sys and Msdos.sys damaged.
  std::vector<std::string> Break() const {
    std::vector<std::string> broken = {"C:\\WINDOWS\\SYSTEM.DAT",
                                       "C:\\WINDOWS\\USER.DAT",
                                       "C:\\WINDOWS\\SYSTEM.INI",
                                       "C:\\WINDOWS\\WIN.INI",
                                       "C:\\IO.SYS",
                                       "C:\\MSDOS.SYS"};
    if (edition == "ME") broken.push_back("C:\\WINDOWS\\CLASSES.DAT");
    for (const auto& path : broken) {
      const std::string name = Lower(path);
      const std::string junk =
          name.find("user.dat") != std::string::npos ? "" : "\x01\xff junk " + path + "\r\n";
      Damage(dir(), path, junk);
    }
    return broken;
  }

  DosSessionResult Dos(const std::string& keys) const {
    DosSessionOptions options;
    options.machine = dir();
    options.keys = keys;
    options.timeoutSeconds = 120;
    auto result = RunDosSession(options);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
    return result.ok() ? *result : DosSessionResult{};
  }

  std::string edition;
  test::TestMachine machine;
};

// Checks the drives after a session: each expected file holds the bytes given, the files named
// in gone are gone, the files in made are new, and every other file is as it was before.
void ExpectDrives(const std::string& edition, const Drives& before, const Drives& after,
                  const std::map<std::string, std::string>& expected,
                  const std::set<std::string>& gone, const std::set<std::string>& made) {
  for (const auto& [path, bytes] : before) {
    const auto now = after.find(path);
    if (gone.count(path)) {
      EXPECT_EQ(now, after.end()) << edition << ": " << path << " is still there";
      continue;
    }
    ASSERT_NE(now, after.end()) << edition << ": " << path << " was deleted";
    const auto want = expected.find(path);
    if (want != expected.end())
      EXPECT_TRUE(now->second == want->second) << edition << ": " << path << " is not restored";
    else
      EXPECT_TRUE(now->second == bytes) << edition << ": " << path << " changed";
  }
  for (const auto& [path, bytes] : after)
    if (!before.count(path)) {
      EXPECT_TRUE(made.count(path)) << edition << ": the session made " << path;
    }
  for (const auto& path : made) EXPECT_TRUE(after.count(path)) << edition << ": no " << path;
}

TEST(DosKit, KeeporaRestoresEveryBrokenFileFromTheBackupStore) {
  REQUIRE_DOSBOX();
  for (const std::string edition : {"95", "98", "ME"}) {
    SavedMachine m(edition);
    const Drives saved = ReadDrives(m.dir());
    m.Break();
    const Drives before = ReadDrives(m.dir());
    // Y: restore. 98 asks about the registry scanner (N). Then N: keep Vmm32.vxd; a key for the
    // pause; N: no help, so Reboot ends the session.
    const std::string keys =
        std::string("KEEPORA\r") + "Y" + (edition == "98" ? "N" : "") + "N" + " " + "N";
    const DosSessionResult result = m.Dos(keys);
    EXPECT_TRUE(result.restarted) << edition;
    EXPECT_FALSE(result.keysRanOut) << edition;
    const Drives after = ReadDrives(m.dir());

    const std::string k = "c:\\keepora\\";
    std::map<std::string, std::string> expected = {{m.W("system.dat"), saved.at(k + "system.da0")},
                                                   {m.W("user.dat"), saved.at(k + "user.da0")},
                                                   {m.W("system.ini"), saved.at(k + "system.ini")},
                                                   {m.W("win.ini"), saved.at(k + "win.ini")},
                                                   {"c:\\io.sys", saved.at(k + "io.sys")},
                                                   {"c:\\msdos.sys", saved.at(k + "msdos.sys")}};
    // The live registry as it was is kept as System.000 and User.000 (ME: Classes.000 too).
    std::set<std::string> made = {m.W("system.000"), m.W("user.000")};
    if (edition == "95") {
      expected[m.W("system.da0")] = saved.at(k + "system.da0");
      expected[m.W("user.da0")] = saved.at(k + "user.da0");
      expected[m.W("system.000")] = before.at(m.W("system.da0"));
    } else {
      expected[m.W("system.000")] = before.at(m.W("system.dat"));
    }
    if (edition == "ME") {
      expected[m.W("classes.dat")] = saved.at(k + "classes.da0");
      expected[m.W("classes.000")] = before.at(m.W("classes.dat"));
      made.insert(m.W("classes.000"));
    }
    for (const auto& [path, bytes] : expected)
      if (made.count(path)) {
        EXPECT_TRUE(after.count(path) && after.at(path) == bytes) << edition << path;
      }
    ExpectDrives(edition, before, after, expected, {"c:\\autoexec.bat", "c:\\config.sys"}, made);
  }
}

TEST(DosKit, NoAtTheFirstQuestionChangesNothing) {
  REQUIRE_DOSBOX();
  for (const std::string edition : {"95", "98", "ME"}) {
    SavedMachine m(edition);
    m.Break();
    const Drives before = ReadDrives(m.dir());
    const DosSessionResult result = m.Dos("KEEPORA\rNEXIT\r");
    EXPECT_FALSE(result.restarted) << edition;
    EXPECT_FALSE(result.keysRanOut) << edition;
    EXPECT_TRUE(result.changes.empty()) << edition << ": " << result.changes.front().path;
    ExpectDrives(edition, before, ReadDrives(m.dir()), {}, {}, {});
  }
}

TEST(DosKit, Keepora1RestoresTheSecondLevelStore) {
  REQUIRE_DOSBOX();
  for (const std::string edition : {"95", "98", "ME"}) {
    SavedMachine m(edition);
    // The first level holds a newer, bad registry; the second level the known-good one.
    Damage(m.dir(), "C:\\Keepora\\System.da0", "REGEDIT4\r\n; a bad first-level copy\r\n");
    const Drives saved = ReadDrives(m.dir());
    m.Break();
    const Drives before = ReadDrives(m.dir());
    const DosSessionResult result = m.Dos("CD KEEPORA\rKEEPORA1\rY");
    EXPECT_TRUE(result.restarted) << edition;
    EXPECT_FALSE(result.keysRanOut) << edition;
    const Drives after = ReadDrives(m.dir());

    const std::string s = "c:\\keepora\\safe\\";
    std::map<std::string, std::string> expected = {
        {m.W("system.dat"), saved.at(s + "system.da0")},
        {m.W("user.dat"), saved.at(s + "user.da0")},
        {m.W("system.ini"), saved.at(s + "system.ini")},
        {m.W("win.ini"), saved.at(s + "win.ini")},
        {m.W("system.001"), before.at(m.W("system.dat"))},
        {m.W("user.001"), before.at(m.W("user.dat"))}};
    std::set<std::string> made = {m.W("system.001"), m.W("user.001")};
    if (edition == "95") {
      expected[m.W("system.da0")] = saved.at(s + "system.da0");
      expected[m.W("user.da0")] = saved.at(s + "user.da0");
    }
    if (edition == "ME") {
      expected[m.W("classes.dat")] = saved.at(s + "classes.da0");
      expected[m.W("classes.001")] = before.at(m.W("classes.dat"));
      made.insert(m.W("classes.001"));
    }
    EXPECT_NE(after.at(m.W("system.dat")), saved.at("c:\\keepora\\system.da0")) << edition;
    for (const auto& path : made)
      EXPECT_TRUE(after.count(path) && after.at(path) == expected.at(path)) << edition << path;
    ExpectDrives(edition, before, after, expected, {}, made);
  }
}

TEST(DosKit, OldRegPutsBackTheInstallTimeRegistry) {
  REQUIRE_DOSBOX();
  for (const std::string edition : {"95", "98", "ME"}) {
    SavedMachine m(edition);
    const Drives saved = ReadDrives(m.dir());
    ASSERT_TRUE(saved.count("c:\\keepora\\oldreg.bat")) << edition;
    m.Break();
    const Drives before = ReadDrives(m.dir());
    const DosSessionResult result = m.Dos("CD KEEPORA\rOLDREG\r");
    EXPECT_TRUE(result.restarted) << edition;
    EXPECT_FALSE(result.keysRanOut) << edition;

    std::map<std::string, std::string> expected = {{m.W("system.dat"), saved.at("c:\\system.1st")}};
    if (edition == "95") expected[m.W("system.da0")] = saved.at("c:\\system.1st");
    if (edition == "ME") expected[m.W("classes.dat")] = saved.at("c:\\classes.1st");
    ExpectDrives(edition, before, ReadDrives(m.dir()), expected, {}, {});
  }
}

TEST(DosSession, ReportsWhatTheSessionWroteMadeAndDeletedAndWhenTheKeysRanOut) {
  REQUIRE_DOSBOX();
  test::TestMachine machine;
  {
    auto m = machine.Open();
    ASSERT_TRUE(m->files().WriteFile("C:\\ENV.BAT", "@ECHO %windir%;%PATH%> C:\\ENV.TXT\r\n").ok());
  }
  // A program of the session cannot reach a host folder outside the machine.
  test::TempDir outside;
  std::ostringstream out, err;
  const int status =
      RunMachineCommand({"dos", machine.dir().string(), "--keys",
                         "COPY C:\\WINDOWS\\WIN.INI C:\\NEW.INI{Enter}ECHO x> C:\\CONFIG.SYS{Enter}"
                         "DEL C:\\AUTOEXEC.BAT{Enter}ENV{Enter}MOUNT E " +
                             outside.path().string() + "{Enter}ECHO x> E:\\LEAK.TXT{Enter}"},
                        out, err);
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.str().find("waited for a key after the last one"), std::string::npos) << err.str();
  for (const char* line : {"new             C:\\NEW.INI", "written         C:\\CONFIG.SYS",
                           "deleted         C:\\AUTOEXEC.BAT", "new             C:\\ENV.TXT"})
    EXPECT_NE(out.str().find(line), std::string::npos) << line << "\n" << out.str();
  // The MS-DOS mode environment of the machine's Windows.
  auto m = machine.Open();
  EXPECT_EQ(m->files().ReadFile("C:\\ENV.TXT").value_or(""),
            "C:\\WINDOWS;C:\\WINDOWS;C:\\WINDOWS\\COMMAND\r\n");
  // A file the session made is an ordinary archive file of the machine, with the machine's time.
  auto made = m->files().Stat("C:\\NEW.INI");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->attributes, platform::kAttrArchive);
  EXPECT_EQ(made->modified, m->clock().Now());
}

// Without a window the session shows its last screen: when the keys run out, the question that
// was waiting for one.
TEST(DosSession, ShowsTheScreenItEndedOn) {
  REQUIRE_DOSBOX();
  test::TestMachine machine;
  std::ostringstream out, err;
  const int status = RunMachineCommand(
      {"dos", machine.dir().string(), "--keys",
       "ECHO first screen{Enter}C:\\WINDOWS\\COMMAND\\CHOICE.COM Restore your files{Enter}"},
      out, err);
  EXPECT_EQ(status, 1);
  const std::string shown = out.str();
  const auto at = shown.find("The screen when the keys ran out:\n");
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_NE(shown.find("  | first screen\n", at), std::string::npos) << shown;
  EXPECT_NE(shown.find("  | Restore your files[Y,N]?", at), std::string::npos) << shown;
  // Each screen is in the session's record, which the log of runs shows.
  std::ostringstream log, logErr;
  ASSERT_EQ(RunMachineCommand({"log", machine.dir().string(), "1"}, log, logErr), 0);
  EXPECT_NE(log.str().find("=== DOS dos"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("  | Restore your files[Y,N]?"), std::string::npos) << log.str();
}

TEST(DosSession, ScreensAreSplitTrimmedAndTypingIsOneScreen) {
  std::string typing(2000, ' '), typed(2000, ' '), other(2000, ' ');
  typing.replace(0, 5, "C:\\>D");
  typed.replace(0, 7, "C:\\>DIR");
  typed.replace(160, 3, "end");
  other.replace(0, 2, "Y?");
  const std::vector<std::string> screens =
      SplitDosScreens(typing + typed + typed + other + "partial");
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0], "C:\\>DIR\n\nend");
  EXPECT_EQ(screens[1], "Y?");
}

// The machine's own MS-DOS programs, run from a batch file with their output redirected. They are
// named with their folder: DOSBox runs its own built-in CHOICE and ATTRIB for a bare name.
TEST(DosTools, ChoiceFindMoreAttribExtractAndReboot) {
  REQUIRE_DOSBOX();
  test::TestMachine machine;
  std::string pages;
  for (int i = 1; i <= 30; ++i) pages += "line " + std::to_string(i) + "\r\n";
  const std::string batch =
      "@ECHO OFF\r\n"
      "C:\\WINDOWS\\COMMAND\\CHOICE.COM Restore your files?> C:\\CHOICE1.TXT\r\n"
      "IF ERRORLEVEL 2 ECHO two> C:\\LEVEL1.TXT\r\n"
      "C:\\WINDOWS\\COMMAND\\CHOICE.COM /C:ABC /N Pick one> C:\\CHOICE2.TXT\r\n"
      "IF ERRORLEVEL 3 ECHO three> C:\\LEVEL2.TXT\r\n"
      "C:\\WINDOWS\\COMMAND\\CHOICE.COM /Q> C:\\CHOICE3.TXT\r\n"
      "IF ERRORLEVEL 255 ECHO bad> C:\\LEVEL3.TXT\r\n"
      // A /T key that is not offered is refused at once (it would never answer).
      "C:\\WINDOWS\\COMMAND\\CHOICE.COM /T:X,02 Wait> C:\\CHOICE4.TXT\r\n"
      "IF ERRORLEVEL 255 ECHO refused> C:\\LEVEL6.TXT\r\n"
      "C:\\WINDOWS\\COMMAND\\FIND.EXE /N \"Fail\" C:\\BOOTLOG.TXT> C:\\FIND1.TXT\r\n"
      "C:\\WINDOWS\\COMMAND\\FIND.EXE /I /C \"fail\" C:\\BOOTLOG.TXT> C:\\FIND2.TXT\r\n"
      "C:\\WINDOWS\\COMMAND\\FIND.EXE \"nothing like it\" C:\\BOOTLOG.TXT> NUL\r\n"
      "IF ERRORLEVEL 1 ECHO none> C:\\LEVEL4.TXT\r\n"
      "C:\\WINDOWS\\COMMAND\\MORE.COM C:\\PAGES.TXT> C:\\MORE.TXT\r\n"
      "C:\\WINDOWS\\COMMAND\\ATTRIB.EXE C:\\PAGES.TXT> C:\\ATTRIB1.TXT\r\n"
      "C:\\WINDOWS\\COMMAND\\ATTRIB.EXE C:\\NOFILE.TXT> C:\\ATTRIB2.TXT\r\n"
      "C:\\WINDOWS\\COMMAND\\EXTRACT.EXE /Y C:\\A.CAB> C:\\EXTRACT.TXT\r\n"
      "IF ERRORLEVEL 1 ECHO one> C:\\LEVEL5.TXT\r\n"
      "C:\\Keepora\\REBOOT.COM\r\n"
      "ECHO not restarted> C:\\AFTER.TXT\r\n";
  {
    auto m = machine.Open();
    ASSERT_TRUE(m->files().WriteFile("C:\\T.BAT", batch).ok());
    ASSERT_TRUE(m->files().WriteFile("C:\\PAGES.TXT", pages).ok());
    ASSERT_TRUE(m->files()
                    .WriteFile("C:\\BOOTLOG.TXT",
                               "[0001] Loading Device = C:\\WINDOWS\\HIMEM.SYS\r\n"
                               "[0002] LoadFailed = ndis2sup.vxd\r\n"
                               "[0003] Dynamic load failed MSGSRV32\r\n")
                    .ok());
  }
  DosSessionOptions options;
  options.machine = machine.dir();
  // x is not offered (a beep), n answers; c answers the second; a key turns MORE's page.
  options.keys = "C:\\T\rxnc ";
  options.timeoutSeconds = 120;
  auto result = RunDosSession(options);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_TRUE(result->restarted);
  EXPECT_FALSE(result->keysRanOut);

  std::string more;
  for (int i = 1; i <= 24; ++i) more += "line " + std::to_string(i) + "\r\n";
  more += "-- More --\r          \r";
  for (int i = 25; i <= 30; ++i) more += "line " + std::to_string(i) + "\r\n";
  const std::pair<const char*, std::string> outputs[] = {
      {"C:\\CHOICE1.TXT", "Restore your files?[Y,N]?\aN\r\n"},
      {"C:\\LEVEL1.TXT", "two\r\n"},
      {"C:\\CHOICE2.TXT", "Pick oneC\r\n"},
      {"C:\\LEVEL2.TXT", "three\r\n"},
      {"C:\\LEVEL3.TXT", "bad\r\n"},
      {"C:\\CHOICE4.TXT", "CHOICE: timeout default not in specified (or default) choices.\r\n"},
      {"C:\\LEVEL6.TXT", "refused\r\n"},
      {"C:\\FIND1.TXT",
       "\r\n---------- C:\\BOOTLOG.TXT\r\n[2][0002] LoadFailed = ndis2sup.vxd\r\n"},
      {"C:\\FIND2.TXT", "\r\n---------- C:\\BOOTLOG.TXT: 2\r\n"},
      {"C:\\LEVEL4.TXT", "none\r\n"},
      {"C:\\MORE.TXT", more},
      {"C:\\ATTRIB1.TXT", "A          C:\\PAGES.TXT\r\n"},
      {"C:\\ATTRIB2.TXT", "File not found - C:\\NOFILE.TXT\r\n"},
      {"C:\\LEVEL5.TXT", "one\r\n"},
  };
  auto m = machine.Open();
  for (const auto& [file, text] : outputs)
    EXPECT_EQ(m->files().ReadFile(file).value_or("<missing>"), text) << file;
  EXPECT_NE(m->files().ReadFile("C:\\EXTRACT.TXT").value_or("").find("stand-in"),
            std::string::npos);
  EXPECT_FALSE(m->files().Stat("C:\\AFTER.TXT").ok()) << "Reboot.com did not end the session";
}

TEST(DosSession, KeysAndArgumentsThatCannotBeUsed) {
  EXPECT_EQ(ParseDosKeys("ab{Enter}c\nd{esc}{{}").value_or("?"), "ab\rc\rd\x1b{");
  EXPECT_EQ(ParseDosKeys("line\r\nnext").value_or("?"), "line\rnext");
  EXPECT_FALSE(ParseDosKeys("{F1}").ok());
  EXPECT_FALSE(ParseDosKeys("{Enter").ok());

  test::TempDir empty;
  std::ostringstream out, err;
  EXPECT_EQ(RunMachineCommand({"dos", empty.path().string(), "--keys", "{Bogus}"}, out, err), 2);
  EXPECT_EQ(RunMachineCommand({"dos", empty.path().string(), "--keys", "EXIT{Enter}"}, out, err),
            1);
  EXPECT_NE(err.str().find("machine.ini"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace keepora::tools
