// Set-up and update of the product: the verb "setup". Rebuilds the settings file from nothing,
// fills the backup store, makes the boot guard start with Windows, writes the recovery kit and
// ends with one boot check in set-up mode.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "Safe/BackupStore.h"
#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/GeneralApi.h"
#include "common/Getuse.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Text.h"

namespace keepora::safe {

namespace {

namespace section = settings::section;
namespace key = settings::key;

constexpr const char* kTitle = "Keepora 2001";
constexpr const char* kMsinfoExample =
    "Enter:  H:\\Program Files\\Common Files\\Microsoft Shared\\MSINFO\\MSINFO32.EXE";
constexpr const char* kRunKey = "software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kCurrentVersion = "software\\microsoft\\windows\\currentversion\\";

void WriteSetting(SafeApp& app, const char* sectionName, const char* keyName,
                  const std::string& value) {
  WriteProfileText(app, settings::kFile, sectionName, keyName, value);
}

std::string ReadSetting(SafeApp& app, const char* sectionName, const char* keyName) {
  return ReadProfileText(app, settings::kFile, sectionName, keyName);
}

std::string WithBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

std::string UpperDriveLetter(const std::string& path) {
  if (path.empty()) return {};
  return std::string(1, platform::AsciiUpper(path[0]));
}

// The three dates carried over from an earlier installation.
struct CarriedDates {
  std::string aDate, bDate, lastVmm;
};

}  // namespace

std::optional<std::string> RemoveOldRunEntries(const std::string& runLine) {
  if (runLine.size() <= 10) return std::nullopt;
  std::string line = platform::AsciiUpper(runLine);
  static const std::string kOldEntry = "C:\\SAFE.EXE";
  bool found = false;
  for (auto pos = line.find(kOldEntry); pos != std::string::npos; pos = line.find(kOldEntry)) {
    // The name and the separator after it; the name alone when it ends the line.
    line.erase(pos, std::min(kOldEntry.size() + 1, line.size() - pos));
    found = true;
  }
  if (!found) return std::nullopt;
  return line;
}

void RunSetup(SafeApp& app) {
  bool updateMode = false;

  // 1. The directories again, and a moment for the system to settle.
  app.Step("setup: read the directories", [&] {
    ReadWindowsDirectory(app);
    ReadSystemDirectory(app);
  });
  app.Step("setup: first wait", [&] { WaitSeconds(app, 2); });
  const std::string& w = app.WindowsDirectory;
  const std::string& s = app.SystemDirectory;
  const std::string settingsFile = w + "\\Keepora.ini";

  // 2. An earlier installation that ran to its end offers the update.
  app.Step("setup: update question", [&] {
    if (ReadSetting(app, section::kInstallLog, key::kReboot) == "2") {
      updateMode = app.MsgBox(
                       "Keepora 2001 has detected a previous installation of Keepora. Would "
                       "you like to just update your current version?",
                       Buttons::YesNo, Icon::None, kTitle) == Answer::Yes;
    }
  });

  // 3. The wait window, on top for the rest of the run.
  app.Step("setup: wait window", [&] {
    app.ui.SetPointer(platform::Pointer::Hourglass);
    app.ui.Show(app.Form2);
    SetTopmost(app, app.Form2, -1);
  });
  app.Step("setup: second wait", [&] { WaitSeconds(app, 2); });
  app.Step("setup: status line", [&] {
    if (platform::Control* label = app.Form2.Find("Label2")) {
      label->text = updateMode ? "Keepora 2001 is updating." : "Keepora 2001 is setting up.";
      app.ui.Update(app.Form2);
    }
  });

  // 4. The live registry files, visible to the file tests.
  app.Step("setup: System.dat to archive",
           [&] { SetAttr(app, w + "\\System.dat", platform::kAttrArchive); });
  app.Step("setup: User.dat to archive",
           [&] { SetAttr(app, w + "\\User.dat", platform::kAttrArchive); });

  // 5. The dates an update keeps.
  CarriedDates dates;
  app.Step("setup: carried-over dates", [&] {
    if (updateMode && FileExists(app, settingsFile)) {
      dates.aDate = ReadSetting(app, section::kStart, key::kADate);
      dates.bDate = ReadSetting(app, section::kStart, key::kBDate);
      dates.lastVmm = ReadSetting(app, section::kExtras, key::kLastVmm);
    } else {
      dates.aDate = dates.bDate = dates.lastVmm = app.TodayText();
    }
  });

  // 6. The settings file is rebuilt from nothing: every key of an earlier installation goes.
  app.Step("setup: delete the settings file", [&] {
    app.ui.DoEvents();
    if (FileExists(app, settingsFile)) Kill(app, settingsFile);
  });

  // 7. The date of the install-time registry that Windows set-up left.
  app.Step("setup: Cdate", [&] {
    if (FileExists(app, "C:\\System.1st"))
      WriteSetting(app, section::kStart, key::kCDate,
                   app.DateText(FileDateTime(app, "C:\\System.1st")));
  });

  // 8.
  app.Step("setup: third wait", [&] { WaitSeconds(app, 1); });
  app.Step("setup: read the version", [&] { ReadWindowsVersion(app); });

  // 9. The edition and its registry files.
  app.Step("setup: edition", [&] {
    const std::string& v = app.WindowsVersion;
    std::string edition;
    if (v == "4.00")
      edition = "95";
    else if (v == "4.10")
      edition = "98";
    else if (v == "4.90")
      edition = "ME";
    if (edition.empty()) {
      // A version set-up does not know (4.03 is a later 95) records no edition, but its registry
      // files are named as those of its family, so that the checks find them.
      const std::string family = store::RegistryFamilyOf(v);
      app.RegistrySystemFile = store::RegistrySystemFileOf(w, family);
      app.RegistryUserFile = store::RegistryUserFileOf(w, family);
      app.RegistryClassesFile = store::RegistryClassesFileOf(w, family);
      return;
    }
    WriteSetting(app, section::kInstallLog, key::kWindowsVersion, edition);
    app.WindowsEdition = edition;
    app.RegistrySystemFile = store::RegistrySystemFileOf(w, edition);
    app.RegistryUserFile = store::RegistryUserFileOf(w, edition);
    if (edition == "ME") app.RegistryClassesFile = store::RegistryClassesFileOf(w, edition);
    if (edition == "95") {
      app.Step("setup: System.da0 to archive",
               [&] { SetAttr(app, app.RegistrySystemFile, platform::kAttrArchive); });
      app.Step("setup: User.da0 to archive",
               [&] { SetAttr(app, app.RegistryUserFile, platform::kAttrArchive); });
    }
  });

  // 10. The system information program.
  app.Step("setup: Msinfo", [&] {
    app.ui.DoEvents();
    std::string msinfo =
        WithBackslash(ReadRegistryValue(app, kHkeyLocalMachine, "Software\\Microsoft\\Shared Tools",
                                        "SharedFilesDir")) +
        "MSINFO\\MSINFO32.EXE";
    if (FileExists(app, msinfo))
      WriteSetting(app, section::kInstallLog, key::kMsinfo, ShortPathOf(app, msinfo));
    else
      WriteSetting(app, section::kInstallLog, key::kMsinfoExample, kMsinfoExample);
  });

  // 11. The Windows set-up program in the installation files.
  app.Step("setup: Windows setup program", [&] {
    std::string setupExe =
        WithBackslash(ReadRegistryValue(app, kHkeyLocalMachine,
                                        "software\\Microsoft\\Windows\\CurrentVersion\\Setup",
                                        "sourcepath")) +
        "Setup.exe";
    if (FileExists(app, setupExe))
      WriteSetting(app, section::kStart, key::kWindows, ShortPathOf(app, setupExe));
  });

  // A run line saved in the settings file goes back to Win.ini; an empty one never replaces the
  // user's line.
  app.Step("setup: saved run line", [&] {
    std::string saved = ReadSetting(app, section::kInstallLog, key::kStartup);
    if (!saved.empty()) WriteProfileText(app, "Win.ini", "Windows", "Run", saved);
  });

  // 12.
  app.Step("setup: VmmSize", [&] {
    WriteSetting(app, section::kExtras, key::kVmmSize,
                 std::to_string(FileLen(app, s + "\\Vmm32.vxd")));
  });
  app.Step("setup: dates and screen", [&] {
    WriteSetting(app, section::kExtras, key::kLastVmm, dates.lastVmm);
    WriteSetting(app, section::kScreen, key::kWidth, "630");
    WriteSetting(app, section::kScreen, key::kHeight, "405");
    WriteSetting(app, section::kStart, key::kADate, dates.aDate);
    WriteSetting(app, section::kStart, key::kBDate, dates.bDate);
    WriteSetting(app, section::kScreen, key::kAdjustingWindowSize,
                 "Change the screen size by adding to the Width or Height");
  });

  // 13. The entry of an earlier version on the Win.ini run line.
  app.Step("setup: old run line entry", [&] {
    if (auto cleaned = RemoveOldRunEntries(ReadProfileText(app, "Win.ini", "windows", "Run")))
      WriteProfileText(app, "Win.ini", "windows", "run", *cleaned);
  });

  // 14. The boot guard starts with Windows. The Run key is made first when Windows has none.
  app.Step("setup: Run value", [&] {
    if (!RegistryKeyExists(app, kHkeyLocalMachine, kRunKey))
      CreateRegistryKey(app, kHkeyLocalMachine, kRunKey);
    WriteRegistryValue(app, kHkeyLocalMachine, kRunKey, "Keepora", "C:\\Keepora\\Safe.exe", 1);
  });

  // 15. A folder missing from the registry ends the program inside FolderFromRegistry.
  app.Step("setup: tips and folders", [&] {
    WriteSetting(app, section::kExtras, key::kTipnub, "1");
    WriteSetting(app, section::kStart, key::kNoWaitMessage, "-1");
    WriteSetting(app, section::kInstallLog, key::kCommand, w + "\\Command");
  });
  const std::pair<const char*, const char*> folders[] = {
      {key::kProgramDir, "programfiles"},
      {key::kPrograms, "Programs"},
      {key::kDesktop, "Desktop"},
      {key::kStartMenu, "Start Menu"},
  };
  for (const auto& [keyName, folderName] : folders) {
    app.Step("setup: folder " + std::string(folderName), [&] {
      std::string folder = FolderFromRegistry(app, folderName);
      WriteSetting(app, section::kInstallLog, keyName, ShortPathOf(app, folder));
    });
  }

  // 16. The optional Network Administrator.
  app.Step("setup: Network Administrator", [&] {
    if (!FileExists(app, store::StorePath("Admin.exe"))) return;
    if (app.MsgBox("Would you like to install the Network Administrator?", Buttons::YesNo,
                   Icon::None, kTitle) == Answer::No) {
      for (const char* name : {"Admin.exe", "Admin.txt"}) {
        app.Step("setup: delete " + std::string(name), [&] {
          if (FileExists(app, store::StorePath(name))) Kill(app, store::StorePath(name));
        });
      }
    }
  });

  // 17 to 20. The copies and the MS-DOS tools; the second level only at a first install.
  app.Step("setup: boot files", [&] { CaptureBootFilesFirstPart(app); });
  app.Step("setup: MS-DOS tools", [&] { GatherDosToolsFirstPart(app); });
  if (!updateMode)
    app.Step("setup: first-install copies", [&] { CaptureBootFilesSecondPart(app); });
  app.Step("setup: registry tools", [&] { GatherDosToolsSecondPart(app); });

  // 21. The drive and the sizes of the copies now in the store.
  app.Step("setup: Drive",
           [&] { WriteSetting(app, section::kInstallLog, key::kDrive, UpperDriveLetter(w)); });
  app.Step("setup: FAILSAFE flags", [&] {
    WriteSetting(app, section::kFailSafe, key::kSB, "3");
    WriteSetting(app, section::kFailSafe, key::kSC, "1");
    WriteSetting(app, section::kFailSafe, key::kIS, "NO");
    WriteSetting(app, section::kFailSafe, key::kBS, "NO");
  });
  for (const store::StoreCopy* copy : store::SizedCopies(app.WindowsEdition)) {
    app.Step("setup: size of " + std::string(copy->name), [&] {
      WriteSetting(app, section::kFailSafe, copy->sizeKey,
                   std::to_string(FileLen(app, copy->Path())));
    });
  }
  app.Step("setup: start switches", [&] {
    WriteSetting(app, section::kStart, key::kWaitSeconds, "1");
    WriteSetting(app, section::kStart, key::kDiagnostic, "0FF");
    WriteSetting(app, section::kInstallLog, key::kInstalled, app.TodayText());
  });
  if (app.WindowsEdition != "ME") {
    app.Step("setup: Compressed", [&] {
      WriteSetting(app, section::kInstallLog, key::kCompressed,
                   std::to_string(FileLen(app, "C:\\Dblspace.ini")));
    });
  }

  // 22.
  app.Step("setup: Resolution", [&] {
    WriteSetting(
        app, section::kScreen, key::kResolution,
        ReadRegistryValue(app, kHkeyLocalMachine, "Config\\0001\\Display\\Settings", "Resolution"));
  });

  // 23. The mark of a finished set-up: the next one offers the update.
  app.Step("setup: Reboot", [&] { WriteSetting(app, section::kInstallLog, key::kReboot, "2"); });

  // 24. Files of earlier versions.
  for (const std::string& path : store::ObsoleteFiles()) {
    app.Step("setup: delete " + path, [&] {
      if (FileExists(app, path)) Kill(app, path);
    });
  }

  // 25. The start-up entries the boot check and the shutdown guard compare against.
  app.Step("setup: StartMenuCount", [&] {
    std::string startup = ReadRegistryValue(
        app, kHkeyCurrentUser,
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "startup");
    std::size_t count = startup.empty() ? 0 : ListFolderFiles(app, startup).size();
    WriteSetting(app, section::kSystemCheck, key::kStartMenuCount, std::to_string(count));
  });
  app.Step("setup: EXE", [&] {
    WriteSetting(app, section::kSystemCheck, key::kExe,
                 ReadRegistryValue(app, kHkeyClassesRoot, "exefile\\shell\\open\\command", ""));
  });
  app.Step("setup: Shell", [&] {
    WriteSetting(app, section::kSystemCheck, key::kShell,
                 ReadProfileText(app, "System.ini", "boot", "Shell"));
  });
  app.Step("setup: Runini", [&] {
    WriteSetting(app, section::kSystemCheck, key::kRunIni,
                 ReadProfileText(app, "Win.ini", "windows", "Run"));
  });
  const std::string runKey = std::string(kCurrentVersion) + "Run";
  const std::string servicesKey = std::string(kCurrentVersion) + "RunServices";
  const struct {
    const char* keyName;
    int root;
    const std::string& path;
  } counts[] = {
      {key::kLocalRun, kHkeyLocalMachine, runKey},
      {key::kUserRun, kHkeyCurrentUser, runKey},
      {key::kLocalServices, kHkeyLocalMachine, servicesKey},
      {key::kUserServices, kHkeyCurrentUser, servicesKey},
  };
  for (const auto& count : counts) {
    app.Step("setup: " + std::string(count.keyName), [&] {
      WriteSetting(app, section::kSystemCheck, count.keyName,
                   CountRegistryValues(app, count.root, count.path));
    });
  }

  // 26. The recovery kit, in full.
  app.Step("setup: recovery kit", [&] { WriteRecoveryKit(app); });

  // 27. One boot check in set-up mode, which ends the program.
  app.Step("setup: yield", [&] { app.ui.DoEvents(); });
  RunBootCheck(app);
}

}  // namespace keepora::safe
