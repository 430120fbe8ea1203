// keepface: the interface program's buttons and switches.
#include <gtest/gtest.h>

#include <sstream>

#include "common/Settings.h"
#include "tests/support/Support.h"
#include "tools/Keepface.h"
#include "tools/MachineCommands.h"

namespace keepora::tools {
namespace {

namespace key = settings::key;
namespace section = settings::section;

// The exit status and both output texts of one keepface run, kept together so a test can check the
// status and the messages it printed.
struct Ran {
  int status;
  std::string out, err;
};

// Runs keepface in-process, with string streams standing in for its output and error streams, and
// returns what it wrote to each.
Ran Keepface(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunKeepface(args, out, err);
  return {status, out.str(), err.str()};
}

// Reads one value from the settings file through the machine's profile store; a key that is absent
// reads as the empty default.
std::string Setting(platform::Machine& m, const char* sectionName, const char* keyName) {
  return m.profiles().GetString(settings::kFile, sectionName, keyName, "", 255);
}

// A machine after set-up, before any save.
class Installed : public testing::Test {
 protected:
  // Every test of this fixture starts from a machine that has run set-up (its one dialog answered
  // OK) but has never been saved.
  void SetUp() override { ASSERT_EQ(test::RunSafe(machine.dir(), "setup", {"OK"}).status, 0); }
  std::string dir() const { return machine.dir().string(); }
  test::TestMachine machine;
};

TEST(KeepfaceSave, AfterSetUpAndASaveTheNextBootFindsNothingChanged) {
  // Each edition gets its own machine, and SCOPED_TRACE names the edition in any failure.
  for (const char* edition : {"95", "98", "ME"}) {
    SCOPED_TRACE(edition);
    test::TestMachine machine(test::TestMachine::DefaultSpec(edition));
    ASSERT_EQ(test::RunSafe(machine.dir(), "setup", {"OK"}).status, 0);
    // The older spelling stays an alias.
    std::ostringstream out, err;
    ASSERT_EQ(RunMachineCommand({"save", machine.dir().string()}, out, err), 0) << err.str();
    {
      auto m = machine.Open();
      // A save marks the backup done with "1" and records System.dat's size as the length of its
      // saved copy System.da0.
      EXPECT_EQ(Setting(*m, section::kInstallLog, key::kBackupDone), "1");
      EXPECT_EQ(Setting(*m, section::kFailSafe, key::kSizeSystemDat),
                std::to_string(*m->files().FileLength("C:\\Keepora\\System.da0")));
      ASSERT_TRUE(m->profiles().WriteString(settings::kFile, section::kBackup, key::kSpace, "0"));
    }
    // The first start after set-up shows its notices; none of them is about a changed file.
    test::RunResult boot =
        test::RunSafe(machine.dir(), "", {"check Check1", "click Command1", "OK"});
    EXPECT_EQ(boot.status, 0) << boot.err;
    // Every message the boot showed is scanned, and none may contain any of the three alarm words.
    for (const std::string& text : boot.MessageTexts())
      for (const char* alarm : {"changed", "missing", "corrupted"})
        EXPECT_EQ(text.find(alarm), std::string::npos) << text;
    // Report exits 0 only when no saved file differs from its live file (it exits 1 when one
    // does).
    EXPECT_EQ(Keepface({"report", machine.dir().string()}).status, 0);
  }
}

// A file that is missing, empty or no registry is never saved over a good copy, unless forced.
TEST(KeepfaceSave, RefusesABadFileAndCopiesNothing) {
  // content is the bytes written over file, or nullptr to delete it; why is the phrase the refusal
  // must contain.
  const struct {
    const char* name;
    const char* file;
    const char* content;  // nullptr: the file is deleted
    const char* why;
  } cases[] = {
      {"empty registry", "C:\\WINDOWS\\USER.DAT", "", "is empty"},
      {"no registry", "C:\\WINDOWS\\SYSTEM.DAT", "garbage\r\n", "does not read as a registry"},
      {"another root", "C:\\WINDOWS\\USER.DAT", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n",
       "no HKEY_USERS keys"},
      {"missing", "C:\\WINDOWS\\SYSTEM.INI", nullptr, "is missing"},
  };
  // Each case gets a fresh machine, so one case's damage cannot carry into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestMachine fresh;
    ASSERT_EQ(test::RunSafe(fresh.dir(), "setup", {"OK"}).status, 0);
    std::string before;
    {
      auto m = fresh.Open();
      // User.da0 is kept before the damage so the test can show a refused save copied nothing,
      // even when User.dat was not the damaged file.
      before = *m->files().ReadFile("C:\\Keepora\\User.da0");
      (void)m->files().SetAttributes(c.file, platform::kAttrArchive);
      // The archive-only attribute is set first, ignoring its result, so the write or delete is
      // not stopped by a read-only or system attribute.
      if (c.content)
        ASSERT_TRUE(m->files().WriteFile(c.file, c.content).ok());
      else
        ASSERT_TRUE(m->files().DeleteFile(c.file).ok());
    }
    Ran refused = Keepface({"save", fresh.dir().string()});
    // A refused save exits 1, states the reason, and points to --force as the way round.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(c.why), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    {
      auto m = fresh.Open();
      EXPECT_EQ(*m->files().ReadFile("C:\\Keepora\\User.da0"), before);
      // BackupDone stays empty because nothing has been saved since set-up.
      EXPECT_EQ(Setting(*m, section::kInstallLog, key::kBackupDone), "");
    }
    // The same bad file is saved when forced, and the backup is then marked done.
    Ran forced = Keepface({"save", fresh.dir().string(), "--force"});
    EXPECT_NE(forced.out.find("saved anyway"), std::string::npos) << forced.out;
    EXPECT_EQ(Setting(*fresh.Open(), section::kInstallLog, key::kBackupDone), "1");
  }
}

TEST_F(Installed, ReportSaysWhichFilesDifferInItsStatus) {
  ASSERT_EQ(Keepface({"save", dir()}).status, 0);
  Ran same = Keepface({"report", dir()});
  EXPECT_EQ(same.status, 0) << same.out;
  {
    auto m = machine.Open();
    ASSERT_TRUE(m->files().AppendFile("C:\\WINDOWS\\Win.ini", "[extra]\r\n").ok());
    (void)m->files().SetAttributes("C:\\Msdos.sys", platform::kAttrArchive);
    // The delete follows the attribute change, so Msdos.sys is removed whatever attributes set-up
    // gave it.
    ASSERT_TRUE(m->files().DeleteFile("C:\\Msdos.sys").ok());
  }
  Ran differs = Keepface({"report", dir()});
  EXPECT_EQ(differs.status, 1);
  // Each file that differs names what mends it: the boot check puts a missing Msdos.sys back,
  // only the kit a changed Win.ini.
  const struct {
    const char* file;
    const char* state;
    const char* mend;
  } rows[] = {
      {"C:\\WINDOWS\\Win.ini", "CHANGED", "mended by: the kit (KEEPORA at the MS-DOS prompt)"},
      {"C:\\Msdos.sys", "MISSING", "mended by: a Windows start (Safe) puts the saved copy back"},
  };
  // A report row holds the file and its state, and the line after it names what mends it. For
  // example, when the file is found at position p, row is the text from p up to the next newline.
  for (const auto& r : rows) {
    const auto at = differs.out.find(r.file);
    ASSERT_NE(at, std::string::npos) << differs.out;
    const std::string row = differs.out.substr(at, differs.out.find('\n', at) - at);
    EXPECT_NE(row.find(r.state), std::string::npos) << row;
    const auto next = differs.out.find('\n', at) + 1;
    const std::string mend = differs.out.substr(next, differs.out.find('\n', next) - next);
    EXPECT_NE(mend.find(r.mend), std::string::npos) << mend;
  }
  // Two files were damaged, so the summary counts two.
  EXPECT_NE(differs.out.find("2 files differ"), std::string::npos) << differs.out;
}

// The kit deletes C:\Autoexec.bat and C:\Config.sys, and its help says Keepora can put them back
// when the user saves: the report says so, and the save puts them back from their saved copies.
TEST_F(Installed, SaveAfterTheKitPutsBackAutoexecAndConfig) {
  ASSERT_EQ(Keepface({"save", dir()}).status, 0);
  std::string autoexec, config;
  {
    auto m = machine.Open();
    // The saved copies are read before the live files are deleted, so the put-back bytes can be
    // compared with them.
    autoexec = *m->files().ReadFile("C:\\Keepora\\Autoexec.bat");
    config = *m->files().ReadFile("C:\\Keepora\\Config.sys");
    for (const char* file : {"C:\\Autoexec.bat", "C:\\Config.sys"}) {
      (void)m->files().SetAttributes(file, platform::kAttrArchive);
      ASSERT_TRUE(m->files().DeleteFile(file).ok());
    }
  }
  Ran report = Keepface({"report", dir()});
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.out.find("mended by: keepface save puts the saved copy back"), std::string::npos)
      << report.out;

  // This save restores both deleted files from their saved copies and reports each one it put
  // back.
  Ran saved = Keepface({"save", dir()});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_NE(
      saved.out.find("put back C:\\Autoexec.bat from its saved copy C:\\Keepora\\Autoexec.bat"),
      std::string::npos)
      << saved.out;
  EXPECT_NE(saved.out.find("put back C:\\Config.sys"), std::string::npos) << saved.out;
  {
    auto m = machine.Open();
    EXPECT_EQ(m->files().ReadFile("C:\\Autoexec.bat").value_or("<missing>"), autoexec);
    EXPECT_EQ(m->files().ReadFile("C:\\Config.sys").value_or("<missing>"), config);
  }
  // With both files back, report exits 0 again.
  EXPECT_EQ(Keepface({"report", dir()}).status, 0);
}

TEST_F(Installed, SaveVmmAndUpdateSafeRecordWhatTheyCopied) {
  {
    auto m = machine.Open();
    // BDate is set to an old date first, so its later value can only come from update-safe writing
    // today's short date in the machine's locale.
    ASSERT_TRUE(m->profiles().WriteString(settings::kFile, section::kStart, key::kBDate, "1/1/99"));
    (void)m->files().SetAttributes("C:\\WINDOWS\\SYSTEM\\Vmm32.vxd", platform::kAttrArchive);
    ASSERT_TRUE(m->files().WriteFile("C:\\WINDOWS\\SYSTEM\\Vmm32.vxd", "new vmm").ok());
    (void)m->files().SetAttributes("C:\\WINDOWS\\Win.ini", platform::kAttrArchive);
    ASSERT_TRUE(m->files().AppendFile("C:\\WINDOWS\\Win.ini", "[new]\r\n").ok());
  }
  ASSERT_EQ(Keepface({"save-vmm", dir()}).status, 0);
  ASSERT_EQ(Keepface({"update-safe", dir()}).status, 0);
  auto m = machine.Open();
  // "new vmm" is 7 bytes, so save-vmm records the size of the copy it made.
  EXPECT_EQ(Setting(*m, section::kExtras, key::kVmmSize), "7");
  EXPECT_EQ(*m->files().ReadFile("C:\\Keepora\\Vmm32.vxd"), "new vmm");
  EXPECT_EQ(*m->files().ReadFile("C:\\Keepora\\Safe\\Win.ini"),
            *m->files().ReadFile("C:\\WINDOWS\\Win.ini"));
  EXPECT_EQ(Setting(*m, section::kStart, key::kBDate),
            m->locale().FormatShortDate(m->clock().Now()));
}

TEST_F(Installed, SwitchesWriteTheValuesTheProgramsRead) {
  // Switch names match whatever their case ("Boot", "SHORTNAME"), and the stored value depends on
  // the switch: boot on stores "2", while shortcut off stores "1".
  const struct {
    std::vector<std::string> words;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {{"boot", "on"}, section::kStart, key::kBoot, "2"},
      {{"Boot", "off"}, section::kStart, key::kBoot, "0"},
      {{"shortcut", "off"}, section::kStart, key::kShortcut, "1"},
      {{"SHORTNAME", "on"}, section::kSystemCheck, key::kShortName, "1"},
      {{"networkshutdown", "off"}, section::kExtras, key::kNetworkShutdown, "0"},
      {{"output", "on"}, section::kExtras, key::kOutput, "1"},
      {{"cab", "on"}, section::kExtras, key::kCab, "1"},
  };
  // The cases run in order on one machine, so "Boot off" replaces the "2" that "boot on" wrote
  // just before.
  for (const auto& c : cases) {
    std::vector<std::string> args{"set", dir()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    Ran ran = Keepface(args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(Setting(*machine.Open(), c.section, c.key), c.value) << c.words[0];
  }
  // set with no switch lists the switches, spelling each name with a capital.
  EXPECT_NE(Keepface({"set", dir()}).out.find("Networkshutdown"), std::string::npos);
}

// Each bad command line exits 2, with a message that starts with "keepface: " and the problem and
// that points to keepface --help.
TEST(KeepfaceUsage, WrongCommandLinesExitTwoNamingTheProblem) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "no command given"},
      {{"frob", "M"}, "unknown command \"frob\""},
      {{"save"}, "save needs the machine folder"},
      {{"report", "M", "--force"}, "--force belongs to the saving commands"},
      {{"save", "M", "--quiet"}, "unknown option --quiet"},
      {{"set", "M", "colour", "on"}, "no switch named \"colour\""},
      {{"set", "M", "boot", "maybe"}, "set Boot needs on or off"},
  };
  for (const auto& [args, problem] : cases) {
    Ran ran = Keepface(args);
    EXPECT_EQ(ran.status, 2) << problem;
    // rfind from position 0 tests that the error text begins with the prefix.
    EXPECT_EQ(ran.err.rfind("keepface: " + problem, 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find("keepface --help"), std::string::npos) << ran.err;
  }
  // Both spellings of help exit 0 and print usage on the output stream.
  for (const char* help : {"--help", "-h"}) {
    Ran ran = Keepface({help});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out.rfind("Usage: keepface", 0), 0u);
  }
  EXPECT_NE(Keepface({"--version"}).out.find("Keepora 2001"), std::string::npos);
}

}  // namespace
}  // namespace keepora::tools
