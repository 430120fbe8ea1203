// The boot check: one strictly ordered pass over the start-up files and the settings file, run at
// every Windows start and once at the end of set-up. Every path through it ends the program:
// either at once (a changed Windows version, a missing registry file, unfinished set-up) or by
// closing the main window, which runs the close-time check first.
#include <cctype>
#include <string>

#include "Safe/BackupStore.h"
#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/Module1.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Text.h"

namespace keepora::safe {

namespace {

namespace key = settings::key;
namespace section = settings::section;

constexpr uint32_t kArchive = platform::kAttrArchive;
constexpr uint32_t kArchiveSystem = platform::kAttrArchive | platform::kAttrSystem;

// Win.ini and System.ini must be plain archive files (archive and system is tolerated): anything
// else, read-only or hidden above all, is how a Trojan keeps Windows from starting.
void CheckIniAttributes(SafeApp& app, const std::string& fileName) {
  const std::string path = app.WindowsDirectory + "\\" + fileName;
  if (!FileExists(app, path)) return;
  const uint32_t attributes = GetAttr(app, path);
  if (attributes == kArchive || attributes == kArchiveSystem) return;
  app.MsgBox(path +
                 " has file attributes added to the file. This file should be set to Archive and "
                 "should not have Read Only or Hidden attributes. Keepora will resent the file." +
                 "\r\r" +
                 "You need to check your computer for a Trojan, someone has added these "
                 "attributes to crash your machine.",
             Buttons::OK, Icon::Critical, "Keepora 2001");
  SetAttr(app, path, kArchive);
}

struct EditionFacts {
  const char* version;
  const char* edition;
  const char* changedMessage;
};

constexpr EditionFacts kEditions[] = {
    {"4.10", "98", "You have changed your Windows version. You must reinstall Keepora!"},
    {"4.90", "ME", "You have changed your Windows version. You must reinstall Keepora!"},
    {"4.00", "95", "You have changed yours Windows version. You must reinstall Keepora!"},
};

// The installed edition must still be the running one; in set-up mode the running one is taken.
void CheckWindowsVersion(SafeApp& app) {
  const EditionFacts* facts = nullptr;
  for (const auto& candidate : kEditions) {
    if (app.WindowsVersion == candidate.version) facts = &candidate;
  }
  if (facts == nullptr) {
    // A version the boot check does not know (4.03 is a later 95) is not checked, but its
    // registry files are named as those of its family: without names every close-time check
    // would find them "corrupted".
    const std::string family = store::RegistryFamilyOf(app.WindowsVersion);
    app.RegistrySystemFile = store::RegistrySystemFileOf(app.WindowsDirectory, family);
    app.RegistryUserFile = store::RegistryUserFileOf(app.WindowsDirectory, family);
    app.RegistryClassesFile = store::RegistryClassesFileOf(app.WindowsDirectory, family);
    return;
  }

  const std::string stored =
      ReadProfileText(app, settings::kFile, section::kInstallLog, key::kWindowsVersion);
  if (stored != facts->edition && !app.SetupMode()) {
    app.MsgBox(facts->changedMessage, Buttons::OK, Icon::None, app.ProductTitle);
    app.EndProgram();
  }
  WriteProfileText(app, settings::kFile, section::kInstallLog, key::kWindowsVersion,
                   facts->edition);
  app.WindowsEdition = facts->edition;
  const std::string& w = app.WindowsDirectory;
  if (app.WindowsVersion == "4.00") {
    app.RegistrySystemFile = w + "\\System.da0";
    app.RegistryUserFile = w + "\\User.da0";
  } else {
    app.RegistrySystemFile = w + "\\System.dat";
    app.RegistryUserFile = w + "\\User.dat";
    if (app.WindowsVersion == "4.90") app.RegistryClassesFile = w + "\\Classes.dat";
  }
}

// A live registry file that is missing stops the boot at once: nothing after it could be trusted.
// On a Windows version the boot check does not know there is no registry file name to test.
void RequireRegistryFile(SafeApp& app, const std::string& path, const std::string& caption) {
  if (path.empty() || FileExists(app, path)) return;
  app.MsgBox("The file " + path + " is missing!", Buttons::OK, Icon::Critical, caption);
  app.EndProgram();
}

}  // namespace

void RunBootCheck(SafeApp& app) {
  const bool normalMode = !app.SetupMode();

  app.Step("read the Windows version", [&] { ReadWindowsVersion(app); });
  app.Step("install the folder class", [&] { InstallFolderClass(app); });
  app.Step("attributes of Win.ini", [&] { CheckIniAttributes(app, "Win.ini"); });
  app.Step("attributes of System.ini", [&] { CheckIniAttributes(app, "System.ini"); });

  app.Step("fault log", [&] {
    const std::string faultKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Fault";
    CreateRegistryKey(app, kHkeyLocalMachine, faultKey);
    WriteRegistryValue(app, kHkeyLocalMachine, faultKey, "LogFile",
                       app.WindowsDirectory + "\\Faultlog.txt", 1);
  });

  app.Step("Windows version check", [&] { CheckWindowsVersion(app); });
  if (app.WindowsVersion == "4.90") {
    app.Step("attributes of Vmm32.vxd", [&] {
      const std::string vmm = app.SystemDirectory + "\\Vmm32.vxd";
      if (FileExists(app, vmm)) SetAttr(app, vmm, platform::kAttrSystem);
    });
  }

  app.Step("boot switch", [&] {
    if (ReadProfileText(app, settings::kFile, section::kStart, key::kBoot) != "0") return;
    WriteProfileText(app, settings::kFile, section::kFailSafe, key::kSB, "3");
    app.CloseMainWindow();
  });

  app.Step("browser-hijack guard", [&] { CheckBrowserHijack(app, 0); });

  app.Step("host drive in upper case", [&] {
    const std::string host =
        ReadProfileText(app, settings::kFile, section::kInstallLog, key::kHost);
    WriteProfileText(app, settings::kFile, section::kInstallLog, key::kHost,
                     platform::AsciiUpper(host));
  });

  // Archive alone, so that the existence test sees the registry files while Windows holds them.
  app.Step("attributes of the system registry file",
           [&] { SetAttr(app, app.RegistrySystemFile, kArchive); });
  app.Step("attributes of the user registry file",
           [&] { SetAttr(app, app.RegistryUserFile, kArchive); });

  if (normalMode) {
    if (app.WindowsVersion == "4.90") {
      app.Step("attributes of the classes registry file",
               [&] { SetAttr(app, app.RegistryClassesFile, kArchive); });
      app.Step("classes registry file present",
               [&] { RequireRegistryFile(app, app.RegistryClassesFile, app.ProductTitle); });
    }
    app.Step("user registry file present",
             [&] { RequireRegistryFile(app, app.RegistryUserFile, app.ProductTitle); });
    app.Step("system registry file present",
             [&] { RequireRegistryFile(app, app.RegistrySystemFile, "Keepora 2001"); });

    app.Step("record the start-up entries", [&] { RecordStartupEntries(app); });
    app.Step("reminders", [&] { RemindAndCheckDrives(app); });
    app.Step("compressed-drive guard", [&] { GuardCompressedDrive(app); });
  }

  app.Step("desktop shortcut", [&] { RestoreDesktopShortcut(app); });
  app.Step("install-time registry watch", [&] { WatchInstallRegistry(app); });
  app.Step("boot file repair", [&] { RepairBootFiles(app); });
  app.Step("registry wait and first-run counters", [&] { SettleAndCount(app); });
  app.Step("browser location", [&] { RecordBrowserPath(app); });
  app.Step("file records", [&] { RecordFileState(app); });
  app.Step("change detection", [&] { DetectChanges(app); });

  // Change detection ends the program on every path; should it have failed before its end, the
  // boot still closes in order.
  app.CloseMainWindow();
}

}  // namespace keepora::safe
