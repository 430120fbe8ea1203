/*
 * Builds emulated machines from a spec and checks that each edition holds the files, attributes,
 * profile entries and registry values that the programs later read. It also runs the machine
 * commands through RunMachineCommand with captured streams, and checks their output, exit status
 * and effect on the machine folder. A TestMachine is built first, and Open then gives the
 * platform::Machine whose files(), profiles(), registry() and processes() views the checks query.
 * The command tests expect status 0 on success, 1 when an operation fails and 2 for wrong usage.
 * Paths given to the commands must never reach host files outside the machine's drives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/emulated/Cabinet.h"
#include "tests/support/Support.h"
#include "tools/CabWriter.h"
#include "tools/DosTools.h"
#include "tools/MachineCommands.h"

namespace keepora {
namespace {

using platform::kAttrArchive;
using platform::kAttrDirectory;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using platform::kAttrSystem;
using platform::RootKey;
using test::TempDir;
using test::TestMachine;

// Attribute set that the boot files in the expected table must carry exactly: system, hidden and
// read-only together, with archive off.
constexpr uint32_t kSHR = kAttrSystem | kAttrHidden | kAttrReadOnly;

// Returns the sentinel "<missing>" on a failed query, so a lost value shows up as an ordinary
// string mismatch in EXPECT_EQ. All trailing NULs are stripped first, so stored data "M/d/yyyy\0"
// compares equal to "M/d/yyyy".
std::string ReadValue(platform::Machine& m, RootKey root, const std::string& key,
                      const std::string& name) {
  auto value = m.registry().QueryValue(root, key, name);
  if (!value.ok()) return "<missing>";
  std::string data = value->data;
  while (!data.empty() && data.back() == '\0') data.pop_back();
  return data;
}

// Parameterised by the edition string; the instantiation below runs every test of the suite once
// for "95", "98" and "ME".
class EditionTest : public ::testing::TestWithParam<std::string> {};

// A fresh machine of each edition opens, and holds what the programs read from it.
TEST_P(EditionTest, FreshMachineHoldsWhatTheProgramsRead) {
  const std::string edition = GetParam();
  TestMachine tm(TestMachine::DefaultSpec(edition));
  auto m = tm.Open();
  // Only two flags are needed, because "98" is the case where neither is set. Each presence column
  // in the table below is written in terms of them: for example, !me is true for "95" and "98" and
  // false for "ME".
  const bool me = edition == "ME", w95 = edition == "95";
  EXPECT_EQ(m->Facts().Edition(), edition);
  // Traced per edition: "95" sets w95 and gives "4.00", "ME" gives "4.90", and "98" falls through
  // to "4.10".
  EXPECT_EQ(m->Facts().version, w95 ? "4.00" : me ? "4.90" : "4.10");
  EXPECT_EQ(m->Facts().windowsDirectory, "C:\\WINDOWS");
  EXPECT_EQ(m->clock().Now().ToIso(), "2001-06-15 09:30:00");

  // Files the programs capture, check or start, with the attributes of a real installation.
  struct Expected {
    const char* path;
    // When false, Stat must fail for this path; rows that are false for every edition state that a
    // fresh machine has no file of that name yet.
    bool present;
    uint32_t attributes;  // 0: not checked
  };
  const std::vector<Expected> files = {
      {"C:\\IO.SYS", true, kSHR},
      {"C:\\MSDOS.SYS", true, kSHR},
      {"C:\\COMMAND.COM", true, kAttrArchive},
      {"C:\\AUTOEXEC.BAT", true, kAttrArchive},
      {"C:\\CONFIG.SYS", true, kAttrArchive},
      {"C:\\DRVSPACE.BIN", !me, kSHR},
      {"C:\\DBLSPACE.INI", !me, kSHR},
      {"C:\\SYSTEM.1ST", true, kSHR},
      {"C:\\CLASSES.1ST", me, kSHR},
      {"C:\\WINDOWS\\SYSTEM.DAT", true, 0},
      {"C:\\WINDOWS\\USER.DAT", true, 0},
      {"C:\\WINDOWS\\CLASSES.DAT", me, 0},
      {"C:\\WINDOWS\\SYSTEM.DA0", w95, 0},
      {"C:\\WINDOWS\\USER.DA0", w95, 0},
      {"C:\\WINDOWS\\WIN.INI", true, kAttrArchive},
      {"C:\\WINDOWS\\SYSTEM.INI", true, kAttrArchive},
      {"C:\\WINDOWS\\PROTOCOL.INI", true, kAttrArchive},
      {"C:\\WINDOWS\\HIMEM.SYS", true, kAttrArchive},
      {"C:\\WINDOWS\\IFSHLP.SYS", true, kAttrArchive},
      {"C:\\WINDOWS\\DBLBUFF.SYS", true, kAttrArchive},
      {"C:\\WINDOWS\\RAMDRIVE.SYS", true, kAttrArchive},
      {"C:\\WINDOWS\\WIN.COM", true, 0},
      {"C:\\WINDOWS\\REGEDIT.EXE", true, 0},
      {"C:\\WINDOWS\\NOTEPAD.EXE", true, 0},
      {"C:\\WINDOWS\\EXPLORER.EXE", true, 0},
      {"C:\\WINDOWS\\SCANREGW.EXE", !w95, 0},
      {"C:\\WINDOWS\\Exit To Dos.pif", !me, 0},
      {"C:\\WINDOWS\\hosts", true, 0},
      {"C:\\WINDOWS\\SYSTEM\\VMM32.VXD", true, kAttrArchive},
      {"C:\\WINDOWS\\SYSTEM\\KERNEL32.DLL", true, 0},
      {"C:\\WINDOWS\\SYSTEM\\SYSEDIT.EXE", true, 0},
      {"C:\\WINDOWS\\SYSTEM\\SHLWAPI.DLL", !w95, 0},
      {"C:\\WINDOWS\\SYSTEM\\VMM32\\VFAT.VXD", true, 0},
      {"C:\\WINDOWS\\COMMAND\\EXTRACT.EXE", true, 0},
      {"C:\\WINDOWS\\COMMAND\\ATTRIB.EXE", true, 0},
      {"C:\\WINDOWS\\COMMAND\\FIND.EXE", true, 0},
      {"C:\\WINDOWS\\COMMAND\\CHOICE.COM", true, 0},
      {"C:\\WINDOWS\\COMMAND\\MORE.COM", true, 0},
      {"C:\\WINDOWS\\COMMAND\\EDIT.COM", true, 0},
      {"C:\\WINDOWS\\COMMAND\\SCANREG.EXE", !w95, 0},
      {"C:\\WINDOWS\\COMMAND\\SCANDISK.EXE", true, 0},
      {"C:\\WINDOWS\\COMMAND\\DRVSPACE.BIN", !me, 0},
      {"C:\\WINDOWS\\COMMAND\\DRVSPACE.SYS", !me, 0},
      {"C:\\WINDOWS\\OPTIONS\\CABS\\SETUP.EXE", true, 0},
      {"C:\\Keepora\\Safe.exe", true, kAttrArchive},
      {"C:\\Keepora\\Exit.exe", true, 0},
      {"C:\\Keepora\\Keepface.exe", true, 0},
      {"C:\\Keepora\\Reboot.com", true, 0},
      {"C:\\Keepora\\Extract.pif", true, 0},
      {"C:\\Keepora\\Mva.dll", true, 0},
      {"C:\\Keepora\\Exit To Dos.pif", true, 0},
      {"C:\\Keepora\\Tips.txt", true, 0},
      {"C:\\Keepora\\Restore.txt", true, 0},
      {"C:\\Keepora\\Desktop.ini", true, kAttrArchive | kAttrHidden},
      {"C:\\Keepora\\Admin.exe", false, 0},
      {"C:\\Keepora\\Lookfor.lib", false, 0},
      {"C:\\Keepora\\Keepora.bat", false, 0},
      {"C:\\WINDOWS\\Keepora.ini", false, 0},
  };
  // SCOPED_TRACE tags every failure with the row's path, so a mismatch in the long table names its
  // file.
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    auto info = m->files().Stat(f.path);
    // ASSERT rather than EXPECT, because the info-> reads below are only valid on an ok result.
    ASSERT_EQ(info.ok(), f.present);
    if (!f.present) continue;
    EXPECT_FALSE(info->isDirectory());
    if (f.attributes) {
      EXPECT_EQ(info->attributes, f.attributes);
    }
    // No file may be dated after the machine clock, which is fixed by the default spec.
    EXPECT_LE(info->modified, m->clock().Now());
    const std::string path = f.path;
    // Programs are of about their real size, but for the machine's own small MS-DOS programs.
    const bool dosProgram = m->files().ReadFile(f.path).value_or("") ==
                            tools::DosToolBytes(path.substr(path.find_last_of('\\') + 1), "-");
    // The size floor applies only to .EXE, .COM and .DLL names, with upper-case extensions as in
    // the table, so "Safe.exe" and "Mva.dll" are not checked here.
    if ((path.ends_with(".EXE") || path.ends_with(".COM") || path.ends_with(".DLL")) &&
        !dosProgram) {
      EXPECT_GT(info->size, 1000u);
    }
  }
  EXPECT_EQ(*m->files().FileLength("C:\\WINDOWS\\hosts"), 734u);  // the size the guard accepts
  // Strictly earlier than now, not just not later as in the loop above.
  EXPECT_EQ(*m->files().FileTime("C:\\SYSTEM.1ST") < m->clock().Now(), true);

  // Profile files as the programs read them.
  auto& ini = m->profiles();
  // GetString takes file, section, key, default and buffer size; a default of "" cannot be told
  // apart from a present empty value, so these keys must hold non-empty text.
  EXPECT_EQ(ini.GetString("C:\\MSDOS.SYS", "Paths", "WinDir", "", 255), "C:\\WINDOWS");
  EXPECT_EQ(ini.GetString("C:\\MSDOS.SYS", "Paths", "WinBootDir", "", 255), "C:\\WINDOWS");
  EXPECT_EQ(ini.GetString("C:\\MSDOS.SYS", "Paths", "HostWinBootDrv", "", 255), "C");
  EXPECT_GT(*m->files().FileLength("C:\\MSDOS.SYS"), 1024u);
  // Bare file names such as "System.ini" are passed without a folder, as the programs pass them.
  EXPECT_EQ(ini.GetString("System.ini", "boot", "shell", "?", 255), "Explorer.exe");
  // The default "?" makes this check tell an absent key from a present "run=" with an empty value,
  // which is what must be found.
  EXPECT_EQ(ini.GetString("Win.ini", "windows", "run", "?", 255), "");
  EXPECT_EQ(ini.GetString("Protocol.ini", "ndishlp$", "DriverName", "", 255), "ndishlp$");
  // Tips.txt is read through the profile functions too, so it must keep the section-and-key form
  // with a non-empty entry "1".
  EXPECT_FALSE(ini.GetString("C:\\Keepora\\Tips.txt", "Tips", "1", "", 255).empty());
  EXPECT_EQ(ini.GetString("C:\\Keepora\\Desktop.ini", ".ShellClassInfo", "CLSID", "", 255),
            "{05982009-760C-4c15-AE7C-4D880C7F27E9}");

  // Registry values the programs read.
  const std::string cv = "Software\\Microsoft\\Windows\\CurrentVersion";
  // One expected registry value; an empty name selects the key's default value.
  struct Value {
    RootKey root;
    std::string key, name, expected;
  };
  // Some rows spell the shell folders key "explorer\\shell folders" and others "Explorer\\Shell
  // Folders"; all of them are expected to be found.
  const std::vector<Value> values = {
      {RootKey::LocalMachine, cv, "ProgramFilesDir", "C:\\Program Files"},
      {RootKey::LocalMachine, cv, "CommonFilesDir", "C:\\Program Files\\Common Files"},
      {RootKey::LocalMachine, cv, "sourcepath", "C:\\WINDOWS\\OPTIONS\\CABS"},
      {RootKey::LocalMachine, cv + "\\Setup", "sourcepath", "C:\\WINDOWS\\OPTIONS\\CABS\\"},
      {RootKey::LocalMachine, "Software\\Microsoft\\Shared Tools", "SharedFilesDir",
       "C:\\Program Files\\Common Files\\Microsoft Shared\\"},
      {RootKey::LocalMachine, cv + "\\explorer\\shell folders", "Common Programs",
       "C:\\WINDOWS\\All Users\\Start Menu\\Programs"},
      {RootKey::CurrentUser, cv + "\\explorer\\shell folders", "Programs",
       "C:\\WINDOWS\\Start Menu\\Programs"},
      {RootKey::CurrentUser, cv + "\\explorer\\shell folders", "Desktop", "C:\\WINDOWS\\Desktop"},
      {RootKey::CurrentUser, cv + "\\explorer\\shell folders", "Start Menu",
       "C:\\WINDOWS\\Start Menu"},
      {RootKey::CurrentUser, cv + "\\explorer\\shell folders", "appdata",
       "C:\\WINDOWS\\Application Data"},
      {RootKey::CurrentUser, cv + "\\Explorer\\Shell Folders", "startup",
       "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
      {RootKey::ClassesRoot, "exefile\\shell\\open\\command", "", "\"%1\" %*"},
      {RootKey::ClassesRoot, ".html", "", "htmlfile"},
      {RootKey::ClassesRoot, "htmlfile\\Shell\\open\\command", "",
       "\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" -nohome"},
      {RootKey::CurrentUser, "SOFTWARE\\Microsoft\\Internet Explorer\\Main", "Start Page",
       "http://www.msn.com/"},
      {RootKey::CurrentUser, cv + "\\Explorer", "Logon User Name", "Anna"},
      {RootKey::LocalMachine, "Network\\Logon", "username", "Anna"},
      {RootKey::LocalMachine, "Config\\0001\\Display\\Settings", "Resolution", "800,600"},
      {RootKey::CurrentConfig, "Display\\Settings", "Resolution", "800,600"},
      {RootKey::CurrentUser, "Control Panel\\International", "sShortDate", "M/d/yyyy"},
      {RootKey::CurrentUser, "Control Panel\\International", "sTimeFormat", "h:mm:ss tt"},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.key + " " + v.name);
    EXPECT_EQ(ReadValue(*m, v.root, v.key, v.name), v.expected);
  }
  // Four keys are checked, Run and RunServices under each of the two roots, and each must hold at
  // least one value.
  for (RootKey root : {RootKey::LocalMachine, RootKey::CurrentUser})
    for (const char* key : {"\\Run", "\\RunServices"}) {
      SCOPED_TRACE(key);
      auto count = m->registry().CountValues(root, cv + key);
      // ASSERT here because *count is read on the next line.
      ASSERT_TRUE(count.ok());
      EXPECT_GE(*count, 1u);
    }
  EXPECT_EQ(m->locale().ShortDateFormat(), "M/d/yyyy");

  // Every shell folder the registry names is there.
  auto names = m->registry().ValueNames(RootKey::CurrentUser, cv + "\\Explorer\\Shell Folders");
  ASSERT_TRUE(names.ok());
  for (const auto& name : *names) {
    const std::string path =
        ReadValue(*m, RootKey::CurrentUser, cv + "\\Explorer\\Shell Folders", name);
    SCOPED_TRACE(path);
    auto info = m->files().Stat(path);
    // A value naming a missing path stops the test here, before info->isDirectory() is read.
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info->isDirectory());
  }
  // The MSINFO program the set-up looks for exists where SharedFilesDir points (not on 95).
  EXPECT_EQ(m->files()
                .Stat("C:\\Program Files\\Common Files\\Microsoft Shared\\MSINFO\\MSINFO32.EXE")
                .ok(),
            !w95);
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionTest, ::testing::Values("95", "98", "ME"));

// The lowercase 'h' in the spec appears as drive 'H', and only that extra drive is made: D must
// not exist. The host drive receives copies of the boot files plus DRVSPACE.000, and C's
// DBLSPACE.INI names H in its ActivateDrive line.
TEST(MachineBuilder, HostDriveHoldsTheBootFilesOfTheCompressedDrive) {
  auto recipe = TestMachine::DefaultSpec("98");
  recipe.hostDrive = 'h';
  TestMachine tm(recipe);
  auto m = tm.Open();
  EXPECT_TRUE(m->files().DriveExists('H'));
  EXPECT_FALSE(m->files().DriveExists('D'));
  EXPECT_EQ(m->profiles().GetString("C:\\MSDOS.SYS", "Paths", "HostWinBootDrv", "", 255), "H");
  for (const char* file : {"H:\\IO.SYS", "H:\\MSDOS.SYS", "H:\\DRVSPACE.BIN", "H:\\DBLSPACE.INI",
                           "H:\\COMMAND.COM", "H:\\DRVSPACE.000"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(m->files().Stat(file).ok());
  }
  EXPECT_NE(m->files().ReadFile("C:\\DBLSPACE.INI")->find("ActivateDrive=H,C0"), std::string::npos);
}

// Writes a machine folder straight through CreateMachine and reads machine.ini back without
// opening a machine. The lowercase edition "me" is accepted and yields "4.90". A spec with no time
// leaves facts->now empty, and the wait mode reads back as Real.
TEST(MachineBuilder, NtPlatformAndHostClockAreWrittenToMachineIni) {
  TempDir dir;
  tools::MachineSpec recipe;
  recipe.platformId = 2;
  recipe.edition = "me";
  ASSERT_TRUE(tools::CreateMachine(dir.path() / "m", recipe).ok());
  auto facts = platform::ReadMachineFacts(dir.path() / "m" / "machine.ini");
  ASSERT_TRUE(facts.ok());
  EXPECT_EQ(facts->platformId, 2);
  EXPECT_EQ(facts->version, "4.90");
  EXPECT_FALSE(facts->now.has_value());
  EXPECT_EQ(facts->waits, platform::WaitMode::Real);
}

// Both machines use the default spec except for fillerFiles, so the file-count difference in each
// folder must be exactly 300 — that many go into C:\WINDOWS and that many again into
// C:\WINDOWS\SYSTEM.
TEST(MachineBuilder, FillerFilesAreAddedToSystemAndWindowsFolders) {
  TestMachine plain;
  auto recipe = TestMachine::DefaultSpec();
  recipe.fillerFiles = 300;
  TestMachine large(recipe);
  auto a = plain.Open();
  auto b = large.Open();
  for (const char* folder : {"C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(b->files().ListFiles(folder).size(), a->files().ListFiles(folder).size() + 300);
  }
}

TEST(MachineBuilder, RefusesUnusableFoldersAndSpecs) {
  TempDir dir;
  { std::ofstream(dir.path() / "note.txt") << "x"; }
  auto status = tools::CreateMachine(dir.path(), TestMachine::DefaultSpec());
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("not empty"), std::string::npos);
  // The refusal must come before anything is written.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "machine.ini"));

  struct Case {
    const char* what;
    tools::MachineSpec recipe;
  };
  // Each case starts from a default MachineSpec and changes one field. The NT test above shows a
  // default spec with only platformId and edition set is accepted, so each failure comes from the
  // changed field.
  std::vector<Case> cases(5);
  cases[0] = {"edition", {}};
  cases[0].recipe.edition = "2000";
  cases[1] = {"host drive C", {}};
  // Host drive 'c' is refused even in lowercase, because it would clash with the system drive C.
  cases[1].recipe.hostDrive = 'c';
  cases[2] = {"time", {}};
  // Well-formed text, but month 13 and day 45 are out of range.
  cases[2].recipe.now = "2001-13-45 09:00:00";
  cases[3] = {"waits", {}};
  cases[3].recipe.waits = "sometimes";
  cases[4] = {"platform", {}};
  // platformId 3 is refused while 2 is accepted in the NT test.
  cases[4].recipe.platformId = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes to a fresh, empty subfolder named by its label, so the not-empty rule from
    // above cannot be the reason it fails.
    const auto target = dir.path() / c.what;
    EXPECT_FALSE(tools::CreateMachine(target, c.recipe).ok());
    EXPECT_FALSE(std::filesystem::exists(target / "machine.ini"));
  }
}

// The cabinets of the machine are real: the extract program of the machine reads them.
TEST(MachineBuilder, CabinetsUnpackWithTheCabinetReader) {
  // A short text, a file of 70003 bytes and an empty file test content that spans many bytes and
  // content of length zero.
  const std::vector<tools::CabFile> files = {
      {"A.TXT", "hello\r\n", {2001, 3, 15, 12, 0, 0}},
      {"BIG.BIN", std::string(70000, 'x') + "end", {2001, 3, 15, 12, 0, 0}},
      {"EMPTY.TXT", "", {2001, 3, 15, 12, 0, 0}}};
  const std::string cab = tools::MakeCabinet(files);
  auto listed = platform::ListCabinet(cab);
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  // Checking the count here matters, because out[f.name] below would insert an empty string for a
  // missing name and EMPTY.TXT would then still compare equal.
  ASSERT_EQ(listed->size(), 3u);
  std::map<std::string, std::string> out;
  // The first callback accepts every name; the second stores each extracted file under its name.
  ASSERT_TRUE(platform::ExtractCabinet(
                  cab, [](const std::string&) { return true; },
                  [&](const std::string& name, std::string data) {
                    out[name] = std::move(data);
                    return platform::Status::Ok();
                  })
                  .ok());
  for (const auto& f : files) EXPECT_EQ(out[f.name], f.data) << f.name;

  // On the machine: Attrib.exe comes out of Ebd.cab inside the edition's installation cabinet.
  TestMachine tm(TestMachine::DefaultSpec("ME"));
  auto m = tm.Open();
  auto& p = m->processes();
  // The order is required: the second command reads the Ebd.cab that the first one puts in
  // C:\Keepora.
  ASSERT_TRUE(p.Start("C:\\WINDOWS\\COMMAND\\EXTRACT.EXE /Y /L C:\\Keepora "
                      "C:\\WINDOWS\\OPTIONS\\CABS\\BASE2.CAB Ebd.cab",
                      platform::kShowHide, true)
                  .ok());
  ASSERT_TRUE(p.Start("C:\\WINDOWS\\COMMAND\\EXTRACT.EXE /Y /L C:\\Keepora C:\\Keepora\\Ebd.cab "
                      "Attrib.exe",
                      platform::kShowHide, true)
                  .ok());
  // Asked for "Attrib.exe", the file is found under the upper-case name ATTRIB.EXE.
  EXPECT_TRUE(m->files().Stat("C:\\Keepora\\ATTRIB.EXE").ok());
  // /E extracts every file, and here the source is Mva.dll, which must itself be a cabinet holding
  // Keepora.hlp.
  ASSERT_TRUE(p.Start("C:\\WINDOWS\\COMMAND\\EXTRACT.EXE /E /Y /L C:\\Keepora C:\\Keepora\\Mva.dll",
                      platform::kShowHide, true)
                  .ok());
  EXPECT_TRUE(m->files().Stat("C:\\Keepora\\Keepora.hlp").ok());
}

// --- keepora-machine commands ---------------------------------------------------------------

struct CommandRun {
  int status;
  std::string out, err;
};

// Runs one command line in-process, with string streams in place of stdout and stderr, and returns
// the status with both texts.
CommandRun Command(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = tools::RunMachineCommand(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(MachineCommands, CreateThenLookInside) {
  TempDir dir;
  const std::string m = (dir.path() / "m").string();
  // Every option is given as text, and the host drive is accepted in the form "D:" with a colon.
  auto created = Command({"create", m, "--edition", "95", "--now", "2001-06-15 09:30:00", "--waits",
                          "virtual", "--host-drive", "D:"});
  ASSERT_EQ(created.status, 0) << created.err;
  auto machine = platform::Machine::Open(m);
  ASSERT_TRUE(machine.ok());
  EXPECT_EQ((*machine)->Facts().version, "4.00");
  EXPECT_TRUE((*machine)->files().DriveExists('D'));

  // ls: attributes, size, short and long names; a file alone; forward slashes.
  auto ls = Command({"ls", m, "C:\\"});
  ASSERT_EQ(ls.status, 0) << ls.err;
  // The five-character attribute column shows R, H and S set and the two last places empty,
  // followed by padding.
  EXPECT_NE(ls.out.find("RHS--      "), std::string::npos);
  EXPECT_NE(ls.out.find("IO.SYS"), std::string::npos);
  EXPECT_NE(ls.out.find("<DIR>"), std::string::npos);
  // A long name is listed after its generated short name.
  EXPECT_NE(ls.out.find("PROGRA~1      Program Files"), std::string::npos);
  auto one = Command({"ls", m, "C:/Keepora/Exit To Dos.pif"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find("EXITTO~1.PIF  Exit To Dos.pif"), std::string::npos);
  // A path that names a file lists just that file, on exactly one line.
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1);

  // cat: the bytes of the file.
  auto cat = Command({"cat", m, "c:\\windows\\system.ini"});
  ASSERT_EQ(cat.status, 0);
  // The earlier opened machine reads the same bytes the command printed, so cat adds no text of
  // its own; the lower-case path reaches SYSTEM.INI.
  EXPECT_EQ(cat.out, *(*machine)->files().ReadFile("C:\\WINDOWS\\SYSTEM.INI"));

  // attrib: show, change, show again.
  auto shown = Command({"attrib", m, "C:\\IO.SYS"});
  // Each attribute letter keeps a fixed column, with spaces where a bit is off, followed by the
  // full path.
  EXPECT_EQ(shown.out, "   SHR     C:\\IO.SYS\n");
  // Flags are taken in either case ("-h"), and all four are applied in one call.
  auto changed = Command({"attrib", m, "C:\\IO.SYS", "-S", "-h", "-R", "+A"});
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(changed.out, "A          C:\\IO.SYS\n");
  // The machine opened before the command sees the change, because the attributes are read from
  // the machine folder when asked.
  EXPECT_EQ(*(*machine)->files().GetAttributes("C:\\IO.SYS"), kAttrArchive);
  auto wild = Command({"attrib", m, "C:\\*.SYS", "+R"});
  ASSERT_EQ(wild.status, 0) << wild.err;
  EXPECT_NE(wild.out.find("C:\\CONFIG.SYS"), std::string::npos);
  EXPECT_NE(wild.out.find("C:\\MSDOS.SYS"), std::string::npos);
  // +R is added to CONFIG.SYS's archive bit and does not replace it.
  EXPECT_EQ(*(*machine)->files().GetAttributes("C:\\CONFIG.SYS"), kAttrArchive | kAttrReadOnly);
}

// Section and key names match regardless of case, and the bare name "Keepora.ini" is written into
// C:\WINDOWS. The file is created with CRLF lines, and a missing key gives status 1 with nothing
// on stdout.
TEST(MachineCommands, IniReadsAndWritesThroughTheProfileFunctions) {
  TestMachine tm;
  const std::string m = tm.dir().string();
  auto read = Command({"ini", m, "system.ini", "BOOT", "Shell"});
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.out, "Explorer.exe\n");
  auto written = Command({"ini", m, "Keepora.ini", "Install Log", "Host", "D"});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Command({"ini", m, "C:\\WINDOWS\\KEEPORA.INI", "INSTALL LOG", "host"}).out, "D\n");
  EXPECT_EQ(*tm.Open()->files().ReadFile("C:\\WINDOWS\\Keepora.ini"),
            "[Install Log]\r\nHost=D\r\n");
  // A full path reaches MSDOS.SYS, which is read with the same profile rules.
  auto full = Command({"ini", m, "C:\\MSDOS.SYS", "Options", "WinVer"});
  EXPECT_EQ(full.out, "4.10.1998\n");
  auto missing = Command({"ini", m, "system.ini", "boot", "nothing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_FALSE(missing.err.empty());
}

// The export file is written inside the machine, begins with the REGEDIT4 header line and quotes
// both name and data.
TEST(MachineCommands, RegeditExportsFromTheHost) {
  TestMachine tm;
  const std::string m = tm.dir().string();
  auto run = Command(
      {"regedit", m, "/e", "C:\\INTL.REG", "HKEY_CURRENT_USER\\Control Panel\\International"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto text = tm.Open()->files().ReadFile("C:\\INTL.REG");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->rfind("REGEDIT4\r\n", 0), 0u);
  EXPECT_NE(text->find("\"sShortDate\"=\"M/d/yyyy\""), std::string::npos);
}

// Status 2 marks a command line that cannot be run and must point to the help text; status 1 marks
// a valid request that failed. Both must write to stderr, and "help" itself exits 0.
TEST(MachineCommands, WrongUsageAndFailuresGiveTheirStatus) {
  TestMachine tm;
  const std::string m = tm.dir().string();
  TempDir empty;
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"frobnicate", m}, 2},
      {{"create"}, 2},
      {{"create", m + "x", "--edition"}, 2},
      {{"create", m + "x", "--files", "many"}, 2},
      {{"create", m + "x", "--bogus", "1"}, 2},
      {{"attrib", m, "C:\\IO.SYS", "+Q"}, 2},
      {{"ini", m, "win.ini"}, 2},
      {{"create", m}, 1},                           // not empty
      {{"create", m + "y", "--edition", "NT"}, 1},  // unknown edition
      {{"ls", m, "C:\\NOWHERE"}, 1},                //
      {{"cat", m, "Z:\\IO.SYS"}, 1},                // no such drive
      {{"cat", m, "C:\\..\\..\\machine.ini"}, 1},   // stays inside the drives
      {{"ls", empty.path().string(), "C:\\"}, 1},   // not a machine
      {{"attrib", m, "C:\\*.XYZ"}, 1},              // nothing matches
  };
  for (const auto& c : cases) {
    std::string line;
    // Joins the arguments with spaces only to name the failing case in SCOPED_TRACE.
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    auto run = Command(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_FALSE(run.err.empty());
    if (c.status == 2) {
      EXPECT_NE(run.err.find("Run \"keepora-machine --help\""), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(Command({"help"}).status, 0);
}

// Odd paths given to the commands stay inside the machine's drives: "..", links out of the drives,
// forward slashes; and the registry editor's failures are the command's failures.
TEST(MachineCommands, OddPathsStayInsideTheDrives) {
  TestMachine tm;
  const std::string m = tm.dir().string();
  // A sibling of the machine folder, so it lies outside the drives but can be reached by a fixed
  // number of ".." steps.
  const std::filesystem::path beside = tm.dir().string() + "-beside";
  std::filesystem::create_directories(beside);
  std::ofstream(beside / "out.reg", std::ios::binary)
      << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Outside]\r\n\"v\"=\"x\"\r\n\r\n";
  // A folder link inside drive C that points outside it.
  std::filesystem::create_directory_symlink(beside, tm.dir() / "drives" / "C" / "OUTLINK");
  const std::string up = "C:\\..\\..\\..\\" + beside.filename().string();
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"cat", m, "C:\\OUTLINK\\out.reg"}, 1},
      {{"cat", m, up + "\\out.reg"}, 1},
      {{"cat", m, "C:/../../machine.ini"}, 1},
      {{"ls", m, "C:\\OUTLINK"}, 1},
      {{"attrib", m, "C:\\OUTLINK\\out.reg", "+R"}, 1},
      {{"ini", m, "C:\\OUTLINK\\out.reg", "S", "k", "v"}, 1},
      {{"ini", m, "../../../../../" + beside.filename().string() + "/new.ini", "S", "k", "v"}, 1},
      {{"regedit", m, "/s", "C:\\OUTLINK\\out.reg"}, 1},
      {{"regedit", m, "/s", up + "\\out.reg"}, 1},
      {{"regedit", m, "/e", up + "\\up.reg"}, 1},
      {{"regedit", m, "/e", "C:\\OUTLINK\\up.reg"}, 1},
      {{"regedit", m, "/e", "C:\\NOFOLDER\\x.reg"}, 1},
      {{"regedit", m, "/e", "C:\\X.REG", "HKEY_CURRENT_USER\\NoSuchKey"}, 1},
      {{"regedit", m, "/e", "C:\\..\\ALL.REG"}, 0},  // ".." stops at the drive's root
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    auto run = Command(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // A nonzero status must come with a message; the one success case may print nothing on stderr.
    if (c.status) {
      EXPECT_FALSE(run.err.empty());
    }
  }
  std::vector<std::string> beside_files;
  for (const auto& e : std::filesystem::directory_iterator(beside))
    beside_files.push_back(e.path().filename().string());
  // Only the planted out.reg remains beside, so neither export wrote up.reg there.
  EXPECT_EQ(beside_files, std::vector<std::string>{"out.reg"});
  auto machine = tm.Open();
  // The refused imports added no Outside key to the registry.
  EXPECT_EQ(machine->registry().OpenKey(RootKey::CurrentUser, "Outside"),
            platform::kErrorFileNotFound);
  EXPECT_TRUE(machine->files().Stat("C:\\ALL.REG").ok());
  // The beside folder lies outside the machine folder, so it is removed here.
  std::filesystem::remove_all(beside);
}

}  // namespace
}  // namespace keepora
