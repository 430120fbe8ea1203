// Boot-file capture at set-up: brings the boot files of drive C and of the host drive of a
// compressed C: into step, makes up the small files Windows can live with when they are missing,
// and takes the copies of the backup store.
#include <cctype>
#include <string>

#include "Safe/BackupStore.h"
#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Text.h"

namespace keepora::safe {

namespace {

constexpr const char* kTitle = "Keepora 2001";
constexpr uint32_t kArchiveOnly = platform::kAttrArchive;

// The host drive of a compressed C: as Msdos.sys names it, in the case written there; the
// Windows drive when it names none.
struct HostDrive {
  std::string letter;
  bool different = false;  // compared with the Windows drive letter for letter, case included
};

HostDrive FindHostDrive(SafeApp& app) {
  HostDrive host;
  std::string named = ReadProfileText(app, "C:\\Msdos.sys", "Paths", "HostWinBootDrv");
  host.letter = named.empty() ? app.WindowsDriveLetter() : named.substr(0, 1);
  host.different = host.letter != app.WindowsDriveLetter();
  return host;
}

void SetArchiveOnlyIfPresent(SafeApp& app, const std::string& path) {
  app.Step("capture: reset " + path, [&] {
    if (FileExists(app, path)) SetAttr(app, path, kArchiveOnly);
  });
}

// Makes the boot file name on drive C and on the host drive agree: the host drive's file wins
// when it has one, else drive C's file goes to the host drive.
void HostSync(SafeApp& app, const HostDrive& host, const std::string& name) {
  if (!host.different) return;
  const std::string onHost = host.letter + ":\\" + name;
  const std::string onC = "C:\\" + name;
  app.Step("capture: host sync " + name, [&] {
    // A host letter that names drive C in another case names the same file: copying it onto
    // itself would change nothing, so it is not tried.
    const bool sameDrive = platform::AsciiUpper(host.letter[0]) == 'C';
    if (FileExists(app, onHost)) {
      SetAttr(app, onHost, kArchiveOnly);
      if (sameDrive) FailStep("the host drive is drive C");
      FileCopy(app, onHost, onC);
    } else {
      if (sameDrive) FailStep("the host drive is drive C");
      FileCopy(app, onC, onHost);
    }
  });
}

void CopyToStore(SafeApp& app, const std::string& source, const std::string& copyName) {
  app.Step("capture: copy " + copyName, [&] { FileCopy(app, source, store::StorePath(copyName)); });
}

[[noreturn]] void EndSetupWith(SafeApp& app, const std::string& message) {
  app.MsgBox(message, Buttons::OK, Icon::None, kTitle);
  app.EndProgram();
}

bool MissingOrEmpty(SafeApp& app, const std::string& path) {
  if (!FileExists(app, path)) return true;
  bool empty = false;
  app.Step("capture: size of " + path, [&] { empty = FileLen(app, path) == 0; });
  return empty;
}

// The registry copies come from the files set-up chose for the edition.
std::string SourceOf(const SafeApp& app, const store::StoreCopy& copy) {
  switch (copy.source) {
    case store::Source::RegistrySystem:
      return app.RegistrySystemFile;
    case store::Source::RegistryUser:
      return app.RegistryUserFile;
    case store::Source::RegistryClasses:
      return app.RegistryClassesFile;
    default:
      return store::SourcePath(copy, app.WindowsDirectory, app.SystemDirectory, app.WindowsEdition);
  }
}

}  // namespace

void CaptureBootFilesFirstPart(SafeApp& app) {
  const std::string& w = app.WindowsDirectory;

  // 1. The host drive.
  HostDrive host;
  app.Step("capture: host drive", [&] {
    host = FindHostDrive(app);
    std::string upper = host.letter;
    for (char& c : upper) c = platform::AsciiUpper(c);
    WriteProfileText(app, settings::kFile, settings::section::kInstallLog, settings::key::kHost,
                     upper);
  });

  // 2. Copies and live boot files to archive alone, so that a second set-up can overwrite
  // copies that were protected between runs.
  for (const char* name :
       {"System.ini", "Win.ini", "Msdos.sys", "Autoexec.bat", "Config.sys", "Command.com",
        "VMM32.Vxd", "Ifshlp.sys", "Dblbuff.sys", "Himem.sys", "System.da0", "User.da0",
        "Classes.da0", "IO.SYS", "DRVSPACE.BIN", "DBLSPACE.INI"})
    SetArchiveOnlyIfPresent(app, store::StorePath(name));
  for (const std::string& path :
       {w + "\\Ifshlp.sys", w + "\\Dblbuff.sys", w + "\\Himem.sys", w + "\\Protocol.ini",
        store::StorePath("Protocol.ini"), w + "\\Ramdrive.sys", store::StorePath("Ramdrive.sys"),
        std::string("C:\\Msdos.sys"), std::string("C:\\IO.sys"), std::string("C:\\Drvspace.bin"),
        std::string("C:\\DBLSPACE.INI")})
    SetArchiveOnlyIfPresent(app, path);
  app.ui.DoEvents();

  // 3. Msdos.sys.
  HostSync(app, host, "Msdos.sys");
  CopyToStore(app, "C:\\Msdos.sys", "Msdos.sys");

  // 4. IO.sys.
  SetArchiveOnlyIfPresent(app, "C:\\IO.sys");
  HostSync(app, host, "IO.sys");
  CopyToStore(app, "C:\\IO.sys", "IO.sys");

  // 5. The compressed-drive files.
  if (app.WindowsEdition != "ME") {
    app.Step("capture: Drvspace.bin", [&] {
      if (FileExists(app, "C:\\DRVSPACE.BIN")) {
        SetAttr(app, "C:\\DRVSPACE.BIN", kArchiveOnly);
      } else if (FileExists(app, w + "\\Command\\DRVSPACE.bin")) {
        FileCopy(app, w + "\\Command\\DRVSPACE.bin", "C:\\Drvspace.bin");
      } else {
        EndSetupWith(app,
                     "The file Drvspace.sys is not in the Command folder, replace the file and "
                     "then restart Keepora 2001");
      }
    });
    HostSync(app, host, "Drvspace.bin");
    CopyToStore(app, "C:\\Drvspace.bin", "Drvspace.bin");
    app.Step("capture: Dblspace.ini", [&] {
      if (FileExists(app, "C:\\Dblspace.ini"))
        SetAttr(app, "C:\\Dblspace.ini", kArchiveOnly);
      else
        WriteTextLines(app, "C:\\Dblspace.ini", {"Automount=0"});
    });
    HostSync(app, host, "Dblspace.ini");
    app.ui.DoEvents();
    CopyToStore(app, "C:\\Dblspace.ini", "Dblspace.ini");
  } else {
    app.Step("capture: Drvspace.bin from the Command folder", [&] {
      if (FileExists(app, w + "\\Command\\DRVSPACE.sys"))
        FileCopy(app, w + "\\Command\\DRVSPACE.sys", "C:\\Drvspace.bin");
    });
  }

  // 6. Autoexec.bat.
  app.ui.DoEvents();
  HostSync(app, host, "Autoexec.bat");
  app.Step("capture: Autoexec.bat", [&] {
    if (MissingOrEmpty(app, "C:\\Autoexec.bat"))
      WriteTextLines(app, "C:\\Autoexec.bat", {"@echo off"});
  });
  CopyToStore(app, "C:\\Autoexec.bat", "Autoexec.bat");

  // 7. Config.sys.
  HostSync(app, host, "Config.sys");
  app.Step("capture: Config.sys", [&] {
    if (MissingOrEmpty(app, "C:\\Config.sys"))
      WriteTextLines(app, "C:\\Config.sys", {"DEVICE=" + w + "\\Himem.sys"});
  });
  CopyToStore(app, "C:\\Config.sys", "Config.sys");

  // 8. Protocol.ini.
  app.Step("capture: Protocol.ini", [&] {
    if (!FileExists(app, w + "\\Protocol.ini"))
      WriteProfileText(app, w + "\\Protocol.ini", "ndishlp$", "DriverName", "");
  });
  CopyToStore(app, w + "\\Protocol.ini", "Protocol.ini");

  // 9. Ramdrive.sys.
  app.Step("capture: Ramdrive.sys", [&] {
    if (FileExists(app, w + "\\Ramdrive.sys"))
      FileCopy(app, w + "\\Ramdrive.sys", store::StorePath("Ramdrive.sys"));
    else
      EndSetupWith(app,
                   "The file Ramdrive.sys is not in the Windows folder, replace the file and then "
                   "restart Keepora 2001");
  });
}

void CaptureBootFilesSecondPart(SafeApp& app) {
  app.Step("capture: second-level folder", [&] {
    if (!FolderExists(app, store::kSecondLevelFolder)) MkDir(app, store::kSecondLevelFolder);
  });
  for (const store::StoreCopy* copy : store::FirstInstallCopies(app.WindowsEdition)) {
    const std::string target = copy->Path();
    app.Step("capture: copy " + target, [&] {
      const std::string source = SourceOf(app, *copy);
      // A copy protected between runs is opened up first, so that every copy replaces the one
      // before it.
      if (FileExists(app, target)) SetAttr(app, target, kArchiveOnly);
      FileCopy(app, source, target);
    });
  }
}

}  // namespace keepora::safe
