// The MS-DOS recovery kit. The golden files under tests/data/kit/<case>/ mirror drive C: of the
// machine after the kit writer ran (Keepora.bat is the launcher in the root, Keepora/ the kit
// folder); a file missing from a golden case must be missing on the machine too.
// Regenerate with KEEPORA_UPDATE_GOLDEN=1, then read every changed line before committing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Safe/BackupStore.h"
#include "Safe/KitFiles.h"
#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "common/Settings.h"
#include "platform/Machine.h"
#include "platform/ui/UserInterface.h"
#include "tests/support/SafeRig.h"
#include "tests/support/Support.h"
#include "tools/ProductTexts.h"

namespace keepora::safe {
namespace {

namespace fs = std::filesystem;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using platform::kAttrSystem;
using test::HostRead;

// Every file the kit writer may write, as a path on drive C: and as a path under a golden case.
struct KitFileName {
  const char* machinePath;
  const char* goldenPath;
};
// This list drives both the clean slate in KitRig's constructor, where each machinePath is
// removed, and ExpectGolden, where each entry is compared or rewritten. A kit file left out of it
// is neither cleared before a case nor checked after one.
constexpr KitFileName kKitFiles[] = {
    {"C:\\Keepora.bat", "Keepora.bat"},
    {"C:\\Keepora\\Winstall.bat", "Keepora/Winstall.bat"},
    {"C:\\Keepora\\OldReg.bat", "Keepora/OldReg.bat"},
    {"C:\\Keepora\\Keepora.bat", "Keepora/Keepora.bat"},
    {"C:\\Keepora\\Keepora1.bat", "Keepora/Keepora1.bat"},
    {"C:\\Keepora\\Scan.bat", "Keepora/Scan.bat"},
    {"C:\\Keepora\\Bootlog.bat", "Keepora/Bootlog.bat"},
    {"C:\\Keepora\\Anti.bat", "Keepora/Anti.bat"},
    {"C:\\Keepora\\Windows.bat", "Keepora/Windows.bat"},
    {"C:\\Keepora\\IosError.bat", "Keepora/IosError.bat"},
    {"C:\\Keepora\\Restore.bat", "Keepora/Restore.bat"},
    {"C:\\Keepora\\Help.bat", "Keepora/Help.bat"},
};

// The key under LocalMachine that holds the "sourcepath" value. SetSourcePath writes that value
// and the rig's constructor deletes it.
constexpr const char* kCurrentVersion = "software\\Microsoft\\Windows\\CurrentVersion";

// Splits only on CR LF pairs, so a lone LF stays inside its line. A final CR LF adds no empty
// line, and empty content gives no lines. A last piece without CR LF gets "<no CR LF>" appended,
// so a missing terminator shows up in a line comparison. For example, "a\r\nb" gives ["a", "b<no
// CR LF>"] and "a\r\n\r\n" gives ["a", ""].
std::vector<std::string> SplitCrLf(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(content.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(content.substr(start, end - start));
    // Steps over both bytes of the pair.
    start = end + 2;
  }
  return lines;
}

// A Safe run over a fresh test machine, with the facts start-up and the boot check would set,
// and a clean slate for the kit: no kit files, no install-time registry files.
class KitRig : public test::SafeRig {
 public:
  // The recipe gets the optional host drive. The three registry file names are then derived from
  // the Windows directory and edition, which is what the boot check would set.
  explicit KitRig(const std::string& edition, std::optional<char> hostDrive = std::nullopt)
      : SafeRig(Recipe(edition, hostDrive)) {
    const std::string& w = app.WindowsDirectory;
    app.RegistrySystemFile = store::RegistrySystemFileOf(w, app.WindowsEdition);
    app.RegistryUserFile = store::RegistryUserFileOf(w, app.WindowsEdition);
    app.RegistryClassesFile = store::RegistryClassesFileOf(w, app.WindowsEdition);

    // EXPECT rather than ASSERT, so a failure is recorded and construction still completes.
    if (!Exists("C:\\Keepora")) {
      EXPECT_TRUE(files().CreateDirectory("C:\\Keepora"));
    }
    // Each kit file and each install-time registry file is removed, so a case starts with none of
    // them and puts only what it needs.
    for (const KitFileName& f : kKitFiles) Remove(f.machinePath);
    for (const char* f : {"C:\\System.1st", "C:\\System.dat", "C:\\Classes.1st"}) Remove(f);
    // No Windows setup program either: each case puts the ones it needs.
    Remove(w + "\\Options\\Cabs\\Setup.exe");
    Remove(w + "\\Options\\Install\\Setup.exe");
    (void)machine().registry().DeleteValue(platform::RootKey::LocalMachine, kCurrentVersion,
                                           "sourcepath");
  }

  // A drive of the machine that the builder did not make (a CD or a second disk).
  void AddDrive(char letter) { fs::create_directories(dir() / "drives" / std::string(1, letter)); }

  // Content defaults to "x". Attributes of 0 leave the file as written. An ASSERT failure here
  // returns from Put only; the calling test goes on with the failure recorded.
  void Put(const std::string& path, const std::string& content = "x", uint32_t attributes = 0) {
    ASSERT_TRUE(files().WriteFile(path, content)) << path;
    if (attributes != 0) {
      ASSERT_TRUE(files().SetAttributes(path, attributes)) << path;
    }
  }
  // Creates each folder along the path below the drive root. pos starts at 3, so the first search
  // begins at index 4, just past "X:\". For "E:\Win98 Cabs\Sub", it finds index 13 and makes
  // "E:\Win98 Cabs". The next search finds nothing, so substr takes the whole path, makes it, and
  // the loop breaks. Folders that already exist are skipped by the Stat check.
  void MakeFolders(const std::string& path) {
    std::size_t pos = 3;
    while (true) {
      pos = path.find('\\', pos + 1);
      std::string part = path.substr(0, pos);
      if (!files().Stat(part).ok()) {
        ASSERT_TRUE(files().CreateDirectory(part)) << part;
      }
      if (pos == std::string::npos) break;
    }
  }
  std::vector<std::string> Lines(const std::string& path) { return SplitCrLf(Read(path)); }

  // The key is created first so that SetValue has a key to write into. Each registry call must
  // return 0.
  void SetSourcePath(const std::string& value) {
    ASSERT_EQ(machine().registry().CreateKey(platform::RootKey::LocalMachine, kCurrentVersion), 0u);
    ASSERT_EQ(
        machine().registry().SetValue(platform::RootKey::LocalMachine, kCurrentVersion,
                                      "sourcepath", platform::RegValue{platform::kRegSz, value}),
        0u);
  }

  // Compares every kit file with the golden case, byte for byte.
  void ExpectGolden(const std::string& caseName) {
    const fs::path goldenDir = fs::path(KEEPORA_TEST_DATA) / "kit" / caseName;
    // Only the exact value "1" switches to update mode. Any other value, or none, compares.
    const char* update = std::getenv("KEEPORA_UPDATE_GOLDEN");
    const bool updating = update != nullptr && std::string(update) == "1";
    for (const KitFileName& f : kKitFiles) {
      const fs::path golden = goldenDir / f.goldenPath;
      const bool written = Exists(f.machinePath);
      // In update mode, a written kit file replaces its golden file and an absent one deletes it.
      // Nothing is compared, so an update run passes whatever the kit writer produced.
      if (updating) {
        if (written) {
          fs::create_directories(golden.parent_path());
          // Binary mode keeps the CR LF bytes unchanged on any host.
          std::ofstream(golden, std::ios::binary) << Read(f.machinePath);
        } else {
          fs::remove(golden);
        }
        continue;
      }
      SCOPED_TRACE(caseName + ": " + f.machinePath);
      // A golden case without this file means the kit writer must not have written it.
      if (!fs::exists(golden)) {
        EXPECT_FALSE(written) << "written, but the golden case has no such file";
        continue;
      }
      // This ASSERT leaves ExpectGolden, so kit files later in the list go unchecked for this
      // case.
      ASSERT_TRUE(written) << "not written";
      const std::string expected = HostRead(golden);
      const std::string actual = Read(f.machinePath);
      if (expected == actual) continue;
      // Show the first line that differs rather than two whole files.
      const auto want = SplitCrLf(expected), got = SplitCrLf(actual);
      for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "<end of file>";
        const std::string g = i < got.size() ? got[i] : "<end of file>";
        if (w != g) {
          ADD_FAILURE() << "line " << i + 1 << "\n  expected: [" << w << "]\n  written:  [" << g
                        << "]";
          break;
        }
      }
      // Adds a second failure when the byte counts also differ.
      EXPECT_EQ(expected.size(), actual.size());
    }
  }
};

// 100000 bytes plus CR LF is far longer than any golden file. A new kit file that only overwrote
// its start would leave 'J's behind and fail the byte comparison.
const std::string kLongJunk = std::string(100000, 'J') + "\r\n";

// ---- Golden kits, one per edition and host-drive case.

TEST(RecoveryKit, Windows95WithHostDriveD) {
  // The recipe's host drive and the recorded InstallLog host are both D.
  KitRig rig("95", 'D');
  rig.Setting(settings::section::kInstallLog, settings::key::kHost, "D");
  // With only System.dat present, that file is the install-time registry, which is why FailSafe
  // First comes out "1".
  rig.Put("C:\\System.dat", "REGEDIT4", kAttrHidden | kAttrSystem | kAttrReadOnly);
  rig.Put("C:\\Keepora\\Keepora.bat", kLongJunk);  // an earlier, longer file leaves nothing behind
  WriteRecoveryKit(rig.app);
  rig.ExpectGolden("95-host-D");
  EXPECT_EQ(rig.Setting(settings::section::kFailSafe, settings::key::kFirst), "1");
  // The constructor removed the setup programs and the source path, so no Start Windows setting is
  // written.
  EXPECT_EQ(rig.Setting(settings::section::kStart, settings::key::kWindows), "<absent>");
}

TEST(RecoveryKit, Windows98WithHostDriveC) {
  KitRig rig("98");
  rig.Setting(settings::section::kInstallLog, settings::key::kHost, "C");
  rig.Put("C:\\System.1st", "REGEDIT4", kAttrHidden | kAttrSystem | kAttrReadOnly);
  rig.Put("C:\\System.dat", "REGEDIT4");
  rig.AddDrive('E');
  // The source folder name has a blank. The Start Windows setting must therefore hold its short,
  // upper-case form.
  rig.MakeFolders("E:\\Win98 Cabs");
  rig.Put("E:\\Win98 Cabs\\Setup.exe");
  rig.SetSourcePath("E:\\Win98 Cabs");
  rig.Put("C:\\Keepora\\Help.bat", kLongJunk);
  WriteRecoveryKit(rig.app);
  rig.ExpectGolden("98-host-C");
  EXPECT_EQ(rig.Setting(settings::section::kFailSafe, settings::key::kFirst), "1");
  EXPECT_EQ(rig.Setting(settings::section::kStart, settings::key::kWindows),
            "E:\\WIN98C~1\\SETUP.EXE");
}

TEST(RecoveryKit, WindowsMeWithoutRecordedHost) {
  // No host is recorded, so no host-drive blocks are written and the golden case is the one for
  // host C.
  KitRig rig("ME");
  rig.Put("C:\\System.1st", "REGEDIT4", kAttrHidden | kAttrReadOnly);
  rig.Put("C:\\Classes.1st", "REGEDIT4", kAttrHidden | kAttrReadOnly);
  rig.MakeFolders(rig.app.WindowsDirectory + "\\Options\\Cabs");
  rig.Put(rig.app.WindowsDirectory + "\\Options\\Cabs\\Setup.exe");
  WriteRecoveryKit(rig.app);
  rig.ExpectGolden("ME-host-C");
}

// In refresh mode only Keepora.bat is compared against "98-refresh". Neither FailSafe First nor
// Start Windows may be written.
TEST(RecoveryKit, RefreshOnlyWritesKeeporaBatAloneForTheWindowsDrive) {
  KitRig rig("98", 'D');
  rig.Setting(settings::section::kInstallLog, settings::key::kHost, "D");
  rig.Put("C:\\System.1st", "REGEDIT4");
  rig.MakeFolders(rig.app.WindowsDirectory + "\\Options\\Cabs");
  rig.Put(rig.app.WindowsDirectory + "\\Options\\Cabs\\Setup.exe");
  // Start-up refreshes Keepora.bat before the boot check has named the registry files.
  rig.app.RegistrySystemFile.clear();
  rig.app.RegistryUserFile.clear();
  rig.app.KitRefreshOnly = true;
  WriteRecoveryKit(rig.app);
  rig.ExpectGolden("98-refresh");
  EXPECT_EQ(rig.Setting(settings::section::kFailSafe, settings::key::kFirst), "<absent>");
  EXPECT_EQ(rig.Setting(settings::section::kStart, settings::key::kWindows), "<absent>");
}

// The recorded host E is ignored in refresh mode: the host blocks name D, the Windows drive.
// Registry copies use D:\WIN95, and no "E:\" appears anywhere.
TEST(RecoveryKit, RefreshOnlyTakesTheWindowsDriveAsHost) {
  KitRig rig("95", 'D');
  rig.Setting(settings::section::kInstallLog, settings::key::kHost, "E");
  rig.app.WindowsDirectory = "D:\\WIN95";
  rig.app.SystemDirectory = "D:\\WIN95\\SYSTEM";
  rig.app.WindowsDrive = "D";
  rig.app.RegistrySystemFile.clear();
  rig.app.RegistryUserFile.clear();
  rig.app.KitRefreshOnly = true;
  WriteRecoveryKit(rig.app);
  const std::string bat = rig.Read("C:\\Keepora\\Keepora.bat");
  EXPECT_NE(bat.find("Attrib -S -H -R D:\\Io.sys\r\n"), std::string::npos) << bat;
  EXPECT_NE(bat.find("Copy C:\\Keepora\\Drvspace.bin D:\\Drvspace.bin\r\n"), std::string::npos);
  EXPECT_EQ(bat.find("E:\\"), std::string::npos);
  EXPECT_NE(bat.find("Copy D:\\WIN95\\System.da0 D:\\WIN95\\System.000\r\n"), std::string::npos);
}

// Form B of OldReg.bat is what the boot check writes once Windows was installed again.
TEST(RecoveryKit, OldRegBatFormBPerEdition) {
  // Each edition gets a fresh rig. Form B is given the path C:\System.1st without that file being
  // made.
  for (const std::string edition : {"95", "98", "ME"}) {
    KitRig rig(edition);
    WriteOldRegBatFormB(rig.app, "C:\\System.1st");
    rig.ExpectGolden(edition + "-oldreg-form-B");
  }
}

// ---- Conditions of single blocks.

TEST(RecoveryKit, WindowsDirectoryAttributesOnWindows98) {
  // On 98, the second line clears the Windows directory's attributes only when it is hidden
  // without the system bit. Hidden gives "Attrib -H", and hidden with read-only gives "Attrib -H
  // -R". Hidden with system, or read-only alone, go straight to the Scanregw.exe check. On 95 and
  // ME the second line is a registry file's Attrib whatever the directory's attributes are.
  struct Case {
    std::string edition;
    uint32_t attributes;  // set on the Windows directory (the directory bit comes on its own)
    std::string secondLine;
  };
  const Case cases[] = {
      {"98", 0, "If not exist C:\\WINDOWS\\Scanregw.exe GOTO NOGO"},
      {"98", kAttrHidden, "Attrib -H C:\\WINDOWS"},
      {"98", kAttrHidden | kAttrReadOnly, "Attrib -H -R C:\\WINDOWS"},
      {"98", kAttrHidden | kAttrSystem, "If not exist C:\\WINDOWS\\Scanregw.exe GOTO NOGO"},
      {"98", kAttrReadOnly, "If not exist C:\\WINDOWS\\Scanregw.exe GOTO NOGO"},
      {"95", kAttrHidden, "Attrib -S -H -R C:\\WINDOWS\\System.da0"},
      {"ME", kAttrHidden | kAttrReadOnly, "Attrib -S -H -R C:\\WINDOWS\\Classes.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition + " attributes " + std::to_string(c.attributes));
    KitRig rig(c.edition);
    ASSERT_EQ(rig.app.WindowsDirectory, "C:\\WINDOWS");
    ASSERT_TRUE(rig.files().SetAttributes("C:\\WINDOWS", c.attributes));
    // GetAttributes must report the directory bit, 16, on top of what was set.
    ASSERT_EQ(*rig.files().GetAttributes("C:\\WINDOWS"), 16 | c.attributes);
    WriteRecoveryKit(rig.app);
    const auto lines = rig.Lines("C:\\Keepora\\Keepora.bat");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "@ECHO OFF");
    EXPECT_EQ(lines[1], c.secondLine);
    ASSERT_TRUE(rig.files().SetAttributes("C:\\WINDOWS", 0));
  }
}

TEST(RecoveryKit, HostDriveBlocksFollowTheRecordedHost) {
  struct Case {
    std::optional<std::string> recorded;
    std::string host;  // "" = no host-drive blocks
  };
  // An absent, empty or "C" host gives no host-drive blocks, because C holds Windows here. "D" and
  // lower-case "d" both give blocks for D.
  const Case cases[] = {{std::nullopt, ""}, {"", ""}, {"C", ""}, {"D", "D"}, {"d", "D"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("Host = " + c.recorded.value_or("<absent>"));
    KitRig rig("98");
    if (c.recorded) rig.Setting(settings::section::kInstallLog, settings::key::kHost, *c.recorded);
    WriteRecoveryKit(rig.app);
    const std::string bat = rig.Read("C:\\Keepora\\Keepora.bat");
    // In the edition-98 Keepora.bat, "If Exist " with a capital E comes only from the host blocks.
    // The Drvspace.bin line spells it "If exist" and is checked separately below.
    const bool hasHostBlocks = bat.find("If Exist ") != std::string::npos;
    EXPECT_EQ(hasHostBlocks, !c.host.empty()) << bat;
    if (!c.host.empty()) {
      for (const std::string line :
           {"Attrib -S -H -R D:\\Io.sys", "Attrib -S -H -R D:\\Msdos.sys",
            "If exist D:\\Drvspace.bin Attrib -S -H -R D:\\Drvspace.bin",
            "If Exist D:\\Config.sys DEL D:\\Config.sys",
            "If Exist D:\\Autoexec.bat DEL D:\\Autoexec.bat",
            "Copy C:\\Keepora\\Msdos.sys D:\\Msdos.sys", "Copy C:\\Keepora\\Io.sys D:\\Io.sys",
            "Copy C:\\Keepora\\Drvspace.bin D:\\Drvspace.bin"}) {
        // The surrounding CR LFs require each text to be a whole line that is neither the first
        // nor the last.
        EXPECT_NE(bat.find("\r\n" + line + "\r\n"), std::string::npos) << line;
      }
    }
  }
}

TEST(RecoveryKit, InstallTimeRegistryChoice) {
  struct Case {
    bool system1st, systemDat;
    std::string chosen;  // "" = none
  };
  // System.1st wins whenever it exists, System.dat is taken only without it, and with neither the
  // choice is empty.
  const Case cases[] = {{true, true, "C:\\System.1st"},
                        {false, true, "C:\\System.dat"},
                        {true, false, "C:\\System.1st"},
                        {false, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("System.1st ") + (c.system1st ? "present" : "absent") +
                 ", System.dat " + (c.systemDat ? "present" : "absent"));
    KitRig rig("98");
    // As Windows leaves them: hidden, system and read-only.
    if (c.system1st) rig.Put("C:\\System.1st", "1st", kAttrHidden | kAttrSystem | kAttrReadOnly);
    if (c.systemDat) rig.Put("C:\\System.dat", "dat", kAttrHidden | kAttrSystem | kAttrReadOnly);
    // When no registry is chosen, the earlier OldReg.bat must stay byte for byte and FailSafe
    // First becomes "0". Otherwise the file is rewritten with the chosen path.
    const std::string earlier = "@echo off\r\nEcho an earlier OldReg.bat\r\n";
    rig.Put("C:\\Keepora\\OldReg.bat", earlier);
    EXPECT_EQ(FindInstallTimeRegistry(rig.app), c.chosen);
    WriteRecoveryKit(rig.app);
    if (c.chosen.empty()) {
      EXPECT_EQ(rig.Setting(settings::section::kFailSafe, settings::key::kFirst), "0");
      EXPECT_EQ(rig.Read("C:\\Keepora\\OldReg.bat"), earlier);
    } else {
      EXPECT_EQ(rig.Setting(settings::section::kFailSafe, settings::key::kFirst), "1");
      const auto lines = rig.Lines("C:\\Keepora\\OldReg.bat");
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines[1], "Attrib -H -R -S " + c.chosen);
      EXPECT_EQ(lines[2], "If not Exist " + c.chosen + " goto NOTH");
    }
  }
}

// Unlike the case above, no OldReg.bat existed before, and none is created.
TEST(RecoveryKit, WithoutAnyInstallTimeRegistryNoOldRegBatAppears) {
  KitRig rig("ME");
  WriteRecoveryKit(rig.app);
  EXPECT_FALSE(rig.Exists("C:\\Keepora\\OldReg.bat"));
  EXPECT_EQ(rig.Setting(settings::section::kFailSafe, settings::key::kFirst), "0");
}

// Without Classes.1st, not even the word "Classes" may appear in OldReg.bat on ME.
TEST(RecoveryKit, WindowsMeOldRegBatNamesClassesOnlyWhenClasses1stExists) {
  KitRig rig("ME");
  rig.Put("C:\\System.1st");
  WriteRecoveryKit(rig.app);
  EXPECT_EQ(rig.Read("C:\\Keepora\\OldReg.bat").find("Classes"), std::string::npos);
}

// On MS-DOS, COPY neither finds a hidden or system source nor writes over a hidden or system
// target. Every store copy the restore files copy from, and every live file they copy over without
// deleting it first, has its attributes cleared on an earlier line; the files the kit deletes
// first, and the copies it makes itself (System.000, ...), need none.
TEST(RecoveryKit, EveryCopyClearsTheAttributesOfItsStoreSourceAndOfAProtectedTarget) {
  // Lines are compared in upper case because MS-DOS paths ignore case.
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (const char* edition : {"95", "98", "ME"}) {
    KitRig rig(edition);
    WriteRecoveryKit(rig.app);
    const std::string s = upper(rig.app.SystemDirectory);
    for (const char* file : {"C:\\Keepora\\Keepora.bat", "C:\\Keepora\\Keepora1.bat"}) {
      std::vector<std::string> cleared;
      for (const std::string& raw : rig.Lines(file)) {
        const std::string line = upper(raw);
        // The prefix "ATTRIB -S -H -R " is 16 characters and "DEL " is 4, so the path follows
        // them. Because lines are gathered in file order, only a clear or delete on an earlier
        // line counts for a COPY.
        if (line.rfind("ATTRIB -S -H -R ", 0) == 0) cleared.push_back(line.substr(16));
        if (line.rfind("DEL ", 0) == 0) cleared.push_back(line.substr(4));
        if (line.rfind("COPY ", 0) != 0) continue;
        // The source runs from index 5 up to the first blank after it, and the target is the rest
        // of the line.
        const std::size_t blank = line.find(' ', 5);
        const std::string source = line.substr(5, blank - 5);
        const std::string target = line.substr(blank + 1);
        auto isCleared = [&](const std::string& path) {
          return std::find(cleared.begin(), cleared.end(), path) != cleared.end();
        };
        // Sources in the kit folder are store copies and must have been cleared. VMM32.VXD in the
        // system directory is the one protected target checked.
        if (source.rfind("C:\\KEEPORA\\", 0) == 0) {
          EXPECT_TRUE(isCleared(source)) << edition << " " << file << ": " << raw;
        }
        if (target == s + "\\VMM32.VXD") {
          EXPECT_TRUE(isCleared(target)) << edition << " " << file << ": " << raw;
        }
      }
    }
  }
}

TEST(RecoveryKit, SetupProgramSearch) {
  // The search order shown by these cases is Options\Cabs, then Options\Install, then Setup.exe
  // and then Purge.exe in the source folder. A source on A:, in either case, is skipped. Hidden
  // files count as absent. A program found through the source is reported in its upper-case short
  // form.
  const std::string w = "C:\\WINDOWS";
  struct Case {
    std::string name;
    std::string source;                 // the registry value; "" = absent
    std::vector<std::string> programs;  // files made (their folders too)
    std::vector<std::string> hidden;    // made hidden
    std::string expected;               // <P>; "" = no setup program found
  };
  const Case cases[] = {
      {"the Options\\Cabs program wins over the source",
       "E:\\WIN98\\",
       {w + "\\Options\\Cabs\\Setup.exe", w + "\\Options\\Install\\Setup.exe",
        "E:\\WIN98\\Setup.exe"},
       {},
       w + "\\Options\\Cabs\\Setup.exe"},
      {"then the Options\\Install program",
       "E:\\WIN98\\",
       {w + "\\Options\\Install\\Setup.exe", "E:\\WIN98\\Setup.exe"},
       {},
       w + "\\Options\\Install\\Setup.exe"},
      {"a diskette source gives nothing", "a:\\win98\\", {"A:\\WIN98\\Setup.exe"}, {}, ""},
      {"a diskette source still takes an Options program",
       "A:\\WIN98\\",
       {"A:\\WIN98\\Setup.exe", w + "\\Options\\Install\\Setup.exe"},
       {},
       w + "\\Options\\Install\\Setup.exe"},
      {"a source without a trailing backslash, in its short form",
       "E:\\Win98 Cabs",
       {"E:\\Win98 Cabs\\Setup.exe"},
       {},
       "E:\\WIN98C~1\\SETUP.EXE"},
      {"Purge.exe when there is no Setup.exe",
       "E:\\Win98 Cabs\\",
       {"E:\\Win98 Cabs\\Purge.exe"},
       {},
       "E:\\WIN98C~1\\PURGE.EXE"},
      {"a hidden program counts as absent",
       "E:\\WIN98\\",
       {"E:\\WIN98\\Purge.exe"},
       {w + "\\Options\\Cabs\\Setup.exe", "E:\\WIN98\\Setup.exe"},
       "E:\\WIN98\\PURGE.EXE"},
      {"no source and no Options program", "", {}, {}, ""},
      {"a source without a setup program", "E:\\WIN98\\", {"E:\\WIN98\\Readme.txt"}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitRig rig("98");
    rig.AddDrive('A');
    rig.AddDrive('E');
    // Makes the file's folders first, then the file itself, with "MZ" as its content.
    auto make = [&](const std::string& path, uint32_t attributes) {
      rig.MakeFolders(path.substr(0, path.rfind('\\')));
      rig.Put(path, "MZ", attributes);
    };
    for (const std::string& p : c.programs) make(p, 0);
    for (const std::string& p : c.hidden) make(p, kAttrHidden);
    if (!c.source.empty()) rig.SetSourcePath(c.source);
    // When nothing is found, this earlier Winstall.bat must stay as it is. Otherwise it becomes
    // exactly two lines naming the program.
    const std::string earlier = "@Echo Off\r\nD:\\OLD\\SETUP.EXE\r\n";
    rig.Put("C:\\Keepora\\Winstall.bat", earlier);
    WriteRecoveryKit(rig.app);
    if (c.expected.empty()) {
      EXPECT_EQ(rig.Read("C:\\Keepora\\Winstall.bat"), earlier);
      EXPECT_EQ(rig.Setting(settings::section::kStart, settings::key::kWindows), "<absent>");
    } else {
      EXPECT_EQ(rig.Read("C:\\Keepora\\Winstall.bat"), "@Echo Off\r\n" + c.expected + "\r\n");
      EXPECT_EQ(rig.Setting(settings::section::kStart, settings::key::kWindows), c.expected);
    }
  }
}

TEST(RecoveryKit, AntiBatLineTwelveFollowsTheVersionString) {
  for (const std::string edition : {"95", "98", "ME"}) {
    SCOPED_TRACE(edition);
    KitRig rig(edition);
    WriteRecoveryKit(rig.app);
    const auto lines = rig.Lines("C:\\Keepora\\Anti.bat");
    // Anti.bat has 23 lines and an empty second line. Its twelfth line, index 11, leaves out
    // Dblspace.ini and Drvspace.bin only on ME.
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[11],
              edition == "ME"
                  ? "echo  Himem.sys, Config.sys, Msdos.sys, IO.sys"
                  : "echo  Himem.sys, Config.sys, Msdos.sys,Dblspace.ini, Drvspace.bin, IO.sys");
  }
}

// With the kit folder gone, it is not made again. Keepora.bat in the root is still written, and
// System.1st still sets FailSafe First to "1".
TEST(RecoveryKit, WithoutTheKitFolderTheOtherStepsStillRun) {
  KitRig rig("98");
  auto folder = rig.files().HostPath("C:\\Keepora");
  ASSERT_TRUE(folder.ok());
  fs::remove_all(*folder);
  ASSERT_FALSE(rig.Exists("C:\\Keepora"));
  rig.Put("C:\\System.1st");
  WriteRecoveryKit(rig.app);
  EXPECT_FALSE(rig.Exists("C:\\Keepora"));
  // 11 bytes are the 9 of "@echo off" and the CR LF.
  EXPECT_EQ(rig.Read("C:\\Keepora.bat").substr(0, 11), "@echo off\r\n");
  EXPECT_EQ(rig.Setting(settings::section::kFailSafe, settings::key::kFirst), "1");
}

// Restore.bat opens the instructions that come with the product; the MS-DOS editor shows them.
TEST(RecoveryKit, RestoreBatOpensTheInstalledInstructions) {
  KitRig rig("98");
  WriteRecoveryKit(rig.app);
  EXPECT_EQ(rig.Read("C:\\Keepora\\Restore.bat"), "@echo off\r\nEdit C:\\Keepora\\Restore.txt\r\n");
  const std::string text = rig.Read("C:\\Keepora\\Restore.txt");
  EXPECT_EQ(text, tools::RestoreTxt());
  // Restore.txt must end in CR LF, with every line at most 78 characters of printable ASCII (' '
  // to '~'), so tabs fail too.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  for (const std::string& line : SplitCrLf(text)) {
    EXPECT_LE(line.size(), 78u) << line;
    for (char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
  }
}

// The substitution leaves text that only looks like a marker alone.
TEST(RecoveryKitLines, MarkersAreReplacedOnce) {
  // W's value itself contains "<H>", yet the result keeps it. Replaced text is not scanned again,
  // while the unknown "<X>" and a lone "<" are left as they are.
  kit::KitFacts facts;
  facts.W = "C:\\<H>";
  facts.H = "D";
  EXPECT_EQ(kit::Substitute("<W>\\<X> <H>:<", facts), "C:\\<H>\\<X> D:<");
}

}  // namespace
}  // namespace keepora::safe
