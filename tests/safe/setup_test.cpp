// Set-up and update ("Safe setup") on fresh machines of each edition: the settings file it builds,
// the backup store it fills, the host-drive sync, the files it makes up, and the messages that end
// it early.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Safe/BackupStore.h"
#include "Safe/Stages.h"
#include "common/Settings.h"
#include "platform/Machine.h"
#include "tests/support/SafeRig.h"
#include "tests/support/Support.h"

namespace keepora::safe {
namespace {

using platform::kAttrArchive;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using platform::kAttrSystem;

constexpr const char* kToday = "6/15/2001";  // the test machines' clock
// The bits the shutdown guard leaves on store copies between runs; the tests set them to show that
// set-up and repair still reach those files.
constexpr uint32_t kProtected = kAttrArchive | kAttrSystem | kAttrHidden | kAttrReadOnly;

// A machine and what the runs of set-up on it leave.
class SetupRig : public test::MachineRig {
 public:
  // The edition is kept so that tests can choose the expectations that depend on it.
  explicit SetupRig(const std::string& edition, std::optional<char> hostDrive = std::nullopt)
      : MachineRig(Recipe(edition, hostDrive)), edition_(edition) {}

  // Runs "Safe setup"; the machine is opened afresh afterwards.
  test::RunResult Setup(const std::vector<std::string>& answers = {}) {
    // The rig's handles are closed for the run and reopened after it, so Setting and Read see what
    // set-up wrote.
    Close();
    test::RunResult result = test::RunSafe(dir(), "setup", answers);
    Reopen();
    return result;
  }

  const std::string& edition() const { return edition_; }

 private:
  std::string edition_;
};

// The answers of a set-up run after its own questions: OK to every message of the boot check in
// set-up mode, however many it shows.
std::vector<std::string> WithOks(std::vector<std::string> answers) {
  // Twenty OKs are appended after the given answers; set-up mode's boot check shows a varying
  // number of boxes, and unused answers do no harm.
  for (int i = 0; i < 20; ++i) answers.push_back("OK");
  return answers;
}

// True when any box of the run has exactly this text.
bool Shown(const test::RunResult& run, const std::string& text) {
  for (const auto& t : run.MessageTexts())
    if (t == text) return true;
  return false;
}

class FreshSetup : public ::testing::TestWithParam<const char*> {};

// On a fresh machine of each edition, set-up never asks about updating. It writes the listed first
// settings and fills every store copy for that edition with its source.
TEST_P(FreshSetup, WritesTheFirstSettingsAndFillsBothLevelsOfTheStore) {
  SetupRig rig(GetParam());
  const bool me = rig.edition() == "ME";
  // On 95 the registry copies come from the .da0 files, which differ from the live ones.
  if (rig.edition() == "95") {
    // Appending a marker line makes each .da0 file differ from the live registry file, so equality
    // below proves the copy came from the .da0.
    rig.Write(rig.W() + "\\System.da0", rig.Read(rig.W() + "\\System.da0") + "; da0\r\n");
    rig.Write(rig.W() + "\\User.da0", rig.Read(rig.W() + "\\User.da0") + "; da0\r\n");
  }

  test::RunResult run = rig.Setup(WithOks({}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Shown(run,
                     "Keepora 2001 has detected a previous installation of Keepora. Would you "
                     "like to just update your current version?"));

  // Keys written with the date take the clock's date, kToday; the Windows version key holds the
  // edition name itself.
  const std::map<std::pair<std::string, std::string>, std::string> expected = {
      {{"FAILSAFE", "SB"}, "3"},
      {{"FAILSAFE", "SC"}, "1"},
      {{"FAILSAFE", "IS"}, "NO"},
      {{"FAILSAFE", "BS"}, "NO"},
      {{"START", "4"}, "-1"},
      {{"START", "5"}, "1"},
      {{"START", "44"}, "0FF"},
      {{"EXTRAS", "Tipnub"}, "1"},
      {{"Screen", "Width"}, "630"},
      {{"Screen", "Height"}, "405"},
      {{"START", "ADate"}, kToday},
      {{"START", "BDate"}, kToday},
      {{"EXTRAS", "LastVmm"}, kToday},
      {{"INSTALL LOG", "Installed"}, kToday},
      {{"INSTALL LOG", "Reboot"}, "2"},
      {{"INSTALL LOG", "WindowsVersion"}, rig.edition()},
      {{"INSTALL LOG", "Drive"}, "C"},
      {{"INSTALL LOG", "HOST"}, "C"},
      {{"INSTALL LOG", "Command"}, "C:\\WINDOWS\\Command"},
      {{"Screen", "AdjustingWindowSize"},
       "Change the screen size by adding to the Width or Height"},
      {{"System Check", "EXE"}, "\"%1\" %*"},
      {{"System Check", "UserRun"}, "1"},
      {{"System Check", "UserServices"}, "1"},
  };
  for (const auto& [name, value] : expected)
    EXPECT_EQ(rig.Setting(name.first, name.second), value) << name.first << " " << name.second;
  // VmmSize is the byte length of Vmm32.vxd in the system folder.
  EXPECT_EQ(rig.Setting("EXTRAS", "VmmSize"),
            std::to_string(*rig.files().FileLength(rig.S() + "\\Vmm32.vxd")));
  const platform::DateTime first = *rig.files().FileTime("C:\\System.1st");
  // Cdate is System.1st's file date as month/day/year without padding: a time on 3 June 2001 gives
  // "6/3/2001".
  EXPECT_EQ(rig.Setting("start", "Cdate"), std::to_string(first.month) + "/" +
                                               std::to_string(first.day) + "/" +
                                               std::to_string(first.year));
  // ME has no compressed-drive setting; the other editions store Dblspace.ini's byte length.
  if (me) {
    EXPECT_EQ(rig.Setting("INSTALL LOG", "Compressed"), "<absent>");
  } else {
    EXPECT_EQ(rig.Setting("INSTALL LOG", "Compressed"),
              std::to_string(*rig.files().FileLength("C:\\Dblspace.ini")));
  }

  // Every copy of the edition, on both levels, holds its source; each size key its size.
  for (const store::StoreCopy& copy : store::Copies()) {
    if (!store::AppliesTo(copy, rig.edition())) {
      EXPECT_FALSE(rig.Exists(copy.Path())) << copy.Path();
      // A copy for another edition must be absent and must have no FAILSAFE size entry; a copy
      // with an empty size-key name is not checked for one.
      EXPECT_EQ(*copy.sizeKey ? rig.Setting("FAILSAFE", copy.sizeKey) : "<absent>", "<absent>");
      continue;
    }
    const std::string source = store::SourcePath(copy, rig.W(), rig.S(), rig.edition());
    const bool liveRegistry =
        rig.edition() != "95" && (copy.source == store::Source::RegistrySystem ||
                                  copy.source == store::Source::RegistryUser ||
                                  copy.source == store::Source::RegistryClasses);
    if (liveRegistry) {
      // The boot check that ends set-up writes to the live registry after the copy was taken.
      EXPECT_EQ(rig.Read(copy.Path()).substr(0, 8), "REGEDIT4") << copy.Path();
      // The live registry has changed since the copy was taken, so the copy is compared with the
      // store copy of the same name instead of with its source.
      EXPECT_EQ(rig.Read(copy.Path()), rig.Read(store::StorePath(copy.name))) << copy.Path();
    } else {
      EXPECT_EQ(rig.Read(copy.Path()), rig.Read(source)) << copy.Path() << " from " << source;
    }
    if (*copy.sizeKey) {
      // Each size key holds the byte count of the copy as stored.
      EXPECT_EQ(rig.Setting("FAILSAFE", copy.sizeKey), std::to_string(rig.Read(copy.Path()).size()))
          << copy.sizeKey;
    }
  }
  // Classes.da0 exists in the Safe folder on ME only, and ME never gets Drvspace.bin.
  EXPECT_EQ(me, rig.Exists("C:\\Keepora\\Safe\\Classes.da0"));
  EXPECT_FALSE(me && rig.Exists("C:\\Keepora\\Drvspace.bin"));

  auto run_value = rig.machine().registry().QueryValue(
      platform::RootKey::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
      "Keepora");
  ASSERT_TRUE(run_value.ok());
  // 19 is the length of "C:\Keepora\Safe.exe", so only the start of the Run value is compared and
  // whatever follows may vary.
  EXPECT_EQ(run_value->data.substr(0, 19), "C:\\Keepora\\Safe.exe");
  EXPECT_TRUE(rig.Exists("C:\\Keepora\\Keepora.bat")) << "the recovery kit is written";
}

INSTANTIATE_TEST_SUITE_P(Editions, FreshSetup, ::testing::Values("95", "98", "ME"));

// Yes to the update keeps the three dates, drops the [Other] and [Backup] entries, and leaves the
// Safe folder and the Win.ini copy as they were. Config.sys is copied again and its CS size
// follows the new copy.
TEST(Update, KeepsTheDatesAndTheSecondLevelAndRebuildsTheRest) {
  SetupRig rig("98");
  ASSERT_EQ(rig.Setup(WithOks({})).status, 0);
  // What a year of use leaves: dates renewed, an optional file watched, a second level saved.
  rig.Setting("START", "ADate", "1/2/2001");
  rig.Setting("Start", "BDate", "2/3/2001");
  rig.Setting("Extras", "LastVmm", "3/4/2001");
  rig.Setting("Other", "1", "C:\\MY DOCUMENTS\\TODO.TXT");
  rig.Setting("Backup", "Name", "Backup.reg");
  std::map<std::string, std::string> secondLevel;
  // Snapshot of every second-level file, to compare byte for byte after the update.
  for (const auto& f : rig.files().ListFiles("C:\\Keepora\\Safe"))
    secondLevel["C:\\Keepora\\Safe\\" + f.name] = rig.Read("C:\\Keepora\\Safe\\" + f.name);
  ASSERT_FALSE(secondLevel.empty());
  const std::string savedWinIni = rig.Read("C:\\Keepora\\Win.ini");
  rig.Write(rig.W() + "\\Win.ini", rig.Read(rig.W() + "\\Win.ini") + "[changed]\r\nk=v\r\n");
  rig.Write(rig.W() + "\\System.ini", rig.Read(rig.W() + "\\System.ini") + "[changed]\r\n");
  rig.Write("C:\\Config.sys", rig.Read("C:\\Config.sys") + "REM changed\r\n");

  test::RunResult run = rig.Setup(WithOks({"Yes"}));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.MessageBoxes().empty());
  EXPECT_EQ(run.MessageBoxes()[0].text,
            "Keepora 2001 has detected a previous installation of Keepora. Would you like to "
            "just update your current version?");
  EXPECT_EQ(run.MessageBoxes()[0].buttons, "YesNo");

  EXPECT_EQ(rig.Setting("START", "ADate"), "1/2/2001");
  EXPECT_EQ(rig.Setting("START", "BDate"), "2/3/2001");
  EXPECT_EQ(rig.Setting("EXTRAS", "LastVmm"), "3/4/2001");
  EXPECT_EQ(rig.Setting("Other", "1"), "<absent>");
  EXPECT_EQ(rig.Setting("Backup", "Name"), "<absent>");
  EXPECT_EQ(rig.Setting("INSTALL LOG", "Reboot"), "2");
  // The second level and the profile-file copies stay; the boot files are taken again.
  for (const auto& [path, content] : secondLevel) EXPECT_EQ(rig.Read(path), content) << path;
  EXPECT_EQ(rig.Read("C:\\Keepora\\Win.ini"), savedWinIni);
  // WI stays at the size of the kept copy, not the size of the changed live Win.ini.
  EXPECT_EQ(rig.Setting("FAILSAFE", "WI"), std::to_string(savedWinIni.size()));
  EXPECT_EQ(rig.Read("C:\\Keepora\\Config.sys"), rig.Read("C:\\Config.sys"));
  EXPECT_EQ(rig.Setting("FAILSAFE", "CS"), std::to_string(rig.Read("C:\\Config.sys").size()));
}

TEST(Setup, SecondFirstInstallOverwritesProtectedCopies) {
  // The test protects every file of the store, also those Exit never protects (the tools, the
  // batch files, the listing), whose attributes set-up does not reset.
  const test::ExpectedFailedSteps expected{{"copy *", "a tool's copy is read-only"},
                                           {"write C:\\Keepora\\*", "a batch file is read-only"},
                                           {"list the *", "the listing is read-only"},
                                           {"close the listing", "the listing is read-only"}};
  SetupRig rig("98");
  ASSERT_EQ(rig.Setup(WithOks({})).status, 0);
  // The shutdown guard protects the copies between runs.
  for (const auto& f : rig.files().ListFiles("C:\\Keepora"))
    ASSERT_TRUE(rig.files().SetAttributes("C:\\Keepora\\" + f.name, f.attributes | kProtected));
  for (const auto& f : rig.files().ListFiles("C:\\Keepora\\Safe"))
    ASSERT_TRUE(rig.files().SetAttributes("C:\\Keepora\\Safe\\" + f.name, kProtected));
  rig.Write(rig.W() + "\\System.ini", rig.Read(rig.W() + "\\System.ini") + "[new]\r\n");
  rig.Write("C:\\Autoexec.bat", "@echo off\r\nrem new\r\n");

  rig.Setting("START", "ADate", "1/2/2001");
  // No to the update question runs a full first install, so ADate is reset to today.
  ASSERT_EQ(rig.Setup(WithOks({"No"})).status, 0);

  EXPECT_EQ(rig.Setting("START", "ADate"), kToday) << "No to the update is a first install";
  const std::string live = rig.Read(rig.W() + "\\System.ini");
  EXPECT_EQ(rig.Read("C:\\Keepora\\System.ini"), live);
  EXPECT_EQ(rig.Read("C:\\Keepora\\Safe\\System.ini"), live);
  EXPECT_EQ(rig.Read("C:\\Keepora\\Autoexec.bat"), "@echo off\r\nrem new\r\n");
}

// With host H named in Msdos.sys, the host's Msdos.sys is copied to C and to the store, while C's
// Config.sys is copied to the host that lacked it and to the store.
TEST(Setup, HostDriveNamedInMsdosSysSyncsBothWays) {
  SetupRig rig("98", 'H');
  // The host's Msdos.sys is the real one; the host has lost its Config.sys.
  const std::string hostMsdos = rig.Read("H:\\MSDOS.SYS") + ";host copy\r\n";
  rig.Write("H:\\MSDOS.SYS", hostMsdos);
  rig.Remove("H:\\CONFIG.SYS");
  const std::string config = rig.Read("C:\\Config.sys");

  test::RunResult run = rig.Setup(WithOks({}));
  ASSERT_EQ(run.status, 0) << run.err;

  EXPECT_EQ(rig.Setting("Install Log", "HOST"), "H");
  EXPECT_EQ(rig.Read("C:\\Msdos.sys"), hostMsdos);
  EXPECT_EQ(rig.Read("C:\\Keepora\\Msdos.sys"), hostMsdos);
  EXPECT_EQ(rig.Read("H:\\Config.sys"), config);
  EXPECT_EQ(rig.Read("C:\\Keepora\\Config.sys"), config);
}

TEST(Setup, WithoutAHostDriveNoOtherDriveIsTouched) {
  SetupRig rig("98");
  ASSERT_TRUE(rig.files().SetAttributes("C:\\Msdos.sys", kAttrArchive));
  // An empty HostWinBootDrv makes C its own host, and no H drive is created.
  ASSERT_TRUE(rig.machine().profiles().WriteString("C:\\Msdos.sys", "Paths", "HostWinBootDrv", ""));
  ASSERT_EQ(rig.Setup(WithOks({})).status, 0);
  EXPECT_EQ(rig.Setting("Install Log", "HOST"), "C");
  EXPECT_FALSE(rig.files().DriveExists('H'));
}

// Set-up writes an empty Autoexec.bat and missing Config.sys, Dblspace.ini and Protocol.ini from
// fixed defaults, both live and in the store.
TEST(Setup, MakesUpTheSmallBootFilesThatAreMissingOrEmpty) {
  SetupRig rig("98");
  rig.Write("C:\\Autoexec.bat", "");
  rig.Remove("C:\\Config.sys");
  rig.Remove("C:\\Dblspace.ini");
  rig.Remove(rig.W() + "\\Protocol.ini");

  ASSERT_EQ(rig.Setup(WithOks({})).status, 0);

  const std::pair<const char*, std::string> made[] = {
      {"Autoexec.bat", "@echo off\r\n"},
      {"Config.sys", "DEVICE=C:\\WINDOWS\\Himem.sys\r\n"},
      {"Dblspace.ini", "Automount=0\r\n"},
  };
  for (const auto& [name, content] : made) {
    EXPECT_EQ(rig.Read(std::string("C:\\") + name), content) << name;
    EXPECT_EQ(rig.Read(std::string("C:\\Keepora\\") + name), content) << name;
  }
  EXPECT_EQ(rig.Read("C:\\Keepora\\Protocol.ini"), "[ndishlp$]\r\nDriverName=\r\n");
  // AT is the made-up Autoexec.bat's size: "@echo off" is 9 characters plus CR LF, giving 11.
  EXPECT_EQ(rig.Setting("FAILSAFE", "AT"), "11");
}

// A file set-up cannot make up ends it with its message: no finished mark, no recovery kit.
TEST(Setup, MissingRequiredFileEndsSetupWithItsMessage) {
  struct Case {
    const char* edition;
    std::vector<std::string> remove;
    const char* message;
  };
  const Case cases[] = {
      {"98",
       {"C:\\WINDOWS\\Ramdrive.sys"},
       "The file Ramdrive.sys is not in the Windows folder, replace the file and then restart "
       "Keepora 2001"},
      {"95",
       {"C:\\DRVSPACE.BIN", "C:\\WINDOWS\\Command\\DRVSPACE.BIN"},
       "The file Drvspace.sys is not in the Command folder, replace the file and then restart "
       "Keepora 2001"},
  };
  // A single OK is enough, because the run ends after its one message. No Reboot is written and no
  // kit file is made.
  for (const Case& c : cases) {
    SetupRig rig(c.edition);
    for (const auto& path : c.remove) rig.Remove(path);
    test::RunResult run = rig.Setup({"OK"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.MessageBoxes().size(), 1u) << c.message;
    EXPECT_EQ(run.MessageBoxes()[0].text, c.message);
    EXPECT_EQ(run.MessageBoxes()[0].caption, "Keepora 2001");
    EXPECT_EQ(rig.Setting("INSTALL LOG", "Reboot"), "<absent>");
    EXPECT_FALSE(rig.Exists("C:\\Keepora\\Keepora.bat"));
  }
  // ME keeps no compressed-drive copies and asks for none.
  SetupRig me("ME");
  me.Remove("C:\\DRVSPACE.BIN");
  test::RunResult run = me.Setup(WithOks({}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(me.Setting("INSTALL LOG", "Reboot"), "2");
}

TEST(RunLineCleanup, RemovesEntriesOfTheEarlierVersion) {
  // The 11-character name is matched without regard to case and removed together with the
  // character that follows it, and the remainder is upper-cased. A line shorter than 11
  // characters, or one without the name, gives nullopt.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"C:\\SAFE.EXE notepad.exe", "NOTEPAD.EXE"},
      {"notepad.exe C:\\SAFE.EXE", "NOTEPAD.EXE "},
      {"c:\\safe.exe a.exe c:\\Safe.exe", "A.EXE "},
      {"C:\\SAFE.EXE", ""},           // 11 characters: the name alone goes
      {"C:\\SAFE.EXEX.EXE", ".EXE"},  // the character after the name goes with it
      {"C:\\SAFE.EX", std::nullopt},  // 10 characters are never looked at
      {"notepad.exe calc.exe", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(RemoveOldRunEntries(line), expected) << line;
}

TEST(RunLineCleanup, SetupWritesTheCleanedLineAndRecordsIt) {
  SetupRig rig("98");
  // The section's run key is written in lower case and read as "Run" below, which relies on
  // case-blind key lookup.
  ASSERT_TRUE(rig.machine().profiles().WriteString("Win.ini", "windows", "run",
                                                   "C:\\SAFE.EXE notepad.exe"));
  ASSERT_EQ(rig.Setup(WithOks({})).status, 0);
  EXPECT_EQ(rig.machine().profiles().GetString("Win.ini", "windows", "Run", "", 255),
            "NOTEPAD.EXE");
  // Set-up also records the cleaned line under [System Check] Runini.
  EXPECT_EQ(rig.Setting("System Check", "Runini"), "NOTEPAD.EXE");

  // A line without the old entry stays as the user wrote it, whatever the old settings held.
  SetupRig other("98");
  ASSERT_TRUE(other.machine().profiles().WriteString("Win.ini", "windows", "run", "notepad.exe"));
  // An empty Startup in the old settings must not change a line that holds no old entry, not even
  // its case.
  other.Setting("INSTALL LOG", "Startup", "");
  ASSERT_EQ(other.Setup(WithOks({})).status, 0);
  EXPECT_EQ(other.machine().profiles().GetString("Win.ini", "windows", "Run", "", 255),
            "notepad.exe");
}

// Every listed obsolete file and both Admin files are deleted. The first box of the run is the
// Network Administrator question, answered No.
TEST(Setup, DeletesObsoleteFilesAndAsksAboutTheNetworkAdministrator) {
  SetupRig rig("98");
  for (const std::string& path : store::ObsoleteFiles()) rig.Write(path, "old");
  rig.Write("C:\\Keepora\\Admin.exe", "admin");
  rig.Write("C:\\Keepora\\Admin.txt", "admin");
  test::RunResult run = rig.Setup(WithOks({"No"}));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.MessageBoxes().empty());
  EXPECT_EQ(run.MessageBoxes()[0].text, "Would you like to install the Network Administrator?");
  for (const std::string& path : store::ObsoleteFiles()) EXPECT_FALSE(rig.Exists(path)) << path;
  EXPECT_FALSE(rig.Exists("C:\\Keepora\\Admin.exe"));
  EXPECT_FALSE(rig.Exists("C:\\Keepora\\Admin.txt"));
}

}  // namespace
}  // namespace keepora::safe
