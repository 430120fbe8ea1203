// Boot file repair: the boot check puts back the files Windows cannot start without, from the
// backup store or from Windows' own Command folder, and tells the user about each repair. Two
// guards run before it: the compressed-drive settings file, and the install-time registry.
#include <string>

#include "Safe/BackupStore.h"
#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/Registry.h"
#include "common/Settings.h"

namespace keepora::safe {

namespace {

namespace section = settings::section;
namespace key = settings::key;

constexpr const char* kTitle = "Keepora 2001";

void Tell(SafeApp& app, const std::string& text, Icon icon = Icon::None) {
  app.MsgBox(text, Buttons::OK, icon, kTitle);
}

// "0" makes the compressed-drive check at the end of this boot bring the record up to date.
void ForceCompressedCheck(SafeApp& app) {
  WriteProfileText(app, settings::kFile, section::kInstallLog, key::kCompressed, "0");
}

// A directory search with normal attributes: a hidden or system file counts as missing. The live
// Protocol.ini and Ifshlp.sys are tested this way. Their copies in the store are tested with
// FileExists instead: between runs they carry hidden and system, and a protected copy is still a
// copy to put back; it is opened up first so that the file put back is visible to this test at
// the next boot.
bool VisibleFileExists(SafeApp& app, const std::string& path) {
  auto found = app.machine.files().Find(path, 0);
  return found.ok() && !found->empty();
}

// The copy is put back; a copy that fails is not reported and the repair goes on.
void PutBack(SafeApp& app, const std::string& source, const std::string& target) {
  app.Step("repair: copy " + source, [&] { FileCopy(app, source, target); });
}

void CopyToNormal(SafeApp& app, const std::string& copy) {
  app.Step("repair: attributes of " + copy, [&] { SetAttr(app, copy, platform::kAttrNormal); });
}

void RepairMsdosSys(SafeApp& app) {
  if (FileExists(app, "C:\\Msdos.sys")) return;
  const std::string copy = store::StorePath("MSDOS.SYS");
  Tell(app, "C:\\Msdos.sys is missing. This is a required file. Keepora 2001 will fix this.");
  if (FileExists(app, copy)) {
    ForceCompressedCheck(app);
    CopyToNormal(app, copy);
    Tell(app, "Keepora 2001 will use the file it has backed up.");
    PutBack(app, copy, "C:\\Msdos.sys");
    Tell(app,
         "Windows may have moved this file. If you just compressed the C: drive. Keepora 2001 "
         "will update it's information before closing.");
  } else {
    ForceCompressedCheck(app);
    Tell(app,
         "The file C:\\Keepora\\MSDOS.SYS is missing also. You will need to reinstall both "
         "files.");
    app.CloseMainWindow();
  }
}

void RepairDrvspaceFromWindows(SafeApp& app) {
  const std::string own = app.WindowsDirectory + "\\Command\\Drvspace.sys";
  if (!FileExists(app, "C:\\Drvspace.bin") && FileExists(app, own))
    FileCopy(app, own, "C:\\Drvspace.bin");
}

void RepairDblspaceIni(SafeApp& app) {
  if (FileExists(app, "C:\\Dblspace.ini")) return;
  Tell(app,
       "C:\\Dblspace.ini is missing. This is a required file for Keepora 2001. Keepora 2001 will "
       "fix this. ");
  app.Step("repair: create Dblspace.ini",
           [&] { WriteTextLines(app, "C:\\Dblspace.ini", {"Automount=0"}); });
  ForceCompressedCheck(app);
  Tell(app,
       "Windows may have moved this file if you just Uncompressed the C: drive. Keepora will "
       "update it's information before closing");
}

void RepairDrvspaceBin(SafeApp& app) {
  if (FileExists(app, "C:\\Drvspace.bin")) return;
  const std::string copy = store::StorePath("Drvspace.Bin");
  const std::string own = app.WindowsDirectory + "\\Command\\Drvspace.Bin";
  const char* moved =
      "Windows may have moved this file if you just uncompressed the C: drive. Keepora will "
      "update it's information before closing";
  Tell(app,
       "C:\\Drvspace.bin is missing. This is a required file for Keepora 2001. Keepora 2001 will "
       "fix this. ");
  if (FileExists(app, copy)) {
    ForceCompressedCheck(app);
    CopyToNormal(app, copy);
    Tell(app, "Keepora will use the file it has backed up.");
    PutBack(app, copy, "C:\\Drvspace.bin");
    Tell(app, moved);
  } else if (FileExists(app, own)) {
    ForceCompressedCheck(app);
    PutBack(app, own, "C:\\Drvspace.bin");
    Tell(app, "Keepora has made repairs");
    Tell(app, moved);
  } else {
    ForceCompressedCheck(app);
    Tell(app,
         "The file C:\\Keepora\\drvspace.bin is missing also. You will need to reinstall both "
         "files.");
    app.CloseMainWindow();
  }
}

void RepairIoSys(SafeApp& app) {
  if (FileExists(app, "C:\\Io.sys")) return;
  const std::string copy = store::StorePath("Io.sys");
  Tell(app, "C:\\Io.sys is missing. This is a required file. Keepora 2001 will fix this. ");
  if (FileExists(app, copy)) {
    CopyToNormal(app, copy);
    Tell(app, "Keepora will use the file it has backed up.");
    PutBack(app, copy, "C:\\Io.sys");
    Tell(app,
         "Windows may have moved this file if you just compressed the C: drive. Keepora will "
         "update it's information before closing");
  } else {
    Tell(app,
         "The file C:\\Keepora\\Io.sys is missing also. You will need to reinstall both files.");
    app.CloseMainWindow();
  }
}

// A hidden file in the Windows folder counts as missing and is replaced: its attributes are
// cleared first so that a read-only one does not stop the copy.
void PutBackOverHidden(SafeApp& app, const std::string& source, const std::string& target) {
  app.Step("repair: open up " + target, [&] {
    if (FileExists(app, target)) SetAttr(app, target, platform::kAttrNormal);
  });
  PutBack(app, source, target);
}

void RepairProtocolIni(SafeApp& app) {
  const std::string live = app.WindowsDirectory + "\\Protocol.ini";
  if (VisibleFileExists(app, live)) return;
  const std::string copy = store::StorePath("Protocol.ini");
  Tell(app, app.WindowsDirectory +
                "\\Protocol.ini is missing. This is a required file for Keepora 2001. Keepora "
                "2001 will fix this. ");
  if (FileExists(app, copy)) {
    CopyToNormal(app, copy);
    Tell(app, "Keepora will use the file it has backed up.");
  } else {
    Tell(app, "The file C:\\Keepora\\Protocol.ini is missing also. Keepora will create the file.");
    app.Step("repair: create Protocol.ini",
             [&] { WriteProfileText(app, copy, "ndishlp$", "DriverName", ""); });
  }
  PutBackOverHidden(app, copy, live);
}

void RepairIfshlpSys(SafeApp& app) {
  const std::string live = app.WindowsDirectory + "\\Ifshlp.sys";
  if (VisibleFileExists(app, live)) return;
  const std::string copy = store::StorePath("Ifshlp.sys");
  Tell(app, app.WindowsDirectory +
                "\\Ifshlp.sys is missing. This is a required file. Keepora 2001 will fix this. ");
  if (FileExists(app, copy)) {
    CopyToNormal(app, copy);
    Tell(app, "Keepora will use the file it has backed up.");
    PutBackOverHidden(app, copy, live);
  } else {
    Tell(app,
         "The file C:\\Keepora\\Ifshlp.sys is missing also. You will need to reinstall both "
         "files.");
    app.CloseMainWindow();
  }
}

}  // namespace

void GuardCompressedDrive(SafeApp& app) {
  if (app.SetupMode()) return;
  if (app.WindowsVersion == "4.90" || FileExists(app, "C:\\Dblspace.ini")) return;
  Tell(app,
       "Keepora has detected a change in your system. If you have restored from DOS, Save your "
       "current files. If you have just compressed/uncompressed your hard drive start the "
       "Keepora interface.",
       Icon::Exclamation);
  app.Step("guard: sb",
           [&] { WriteProfileText(app, settings::kFile, section::kFailSafe, key::kSB, "3"); });
  app.CloseMainWindow();
}

void WatchInstallRegistry(SafeApp& app) {
  const std::string registryFile = FindInstallTimeRegistry(app);
  const std::string first = ReadProfileText(app, settings::kFile, section::kFailSafe, key::kFirst);
  if (first == "1" && registryFile.empty()) {
    Tell(app,
         "The original Registry is missing. If you installed a different version of Windows you "
         "will need to reinstall the Keepora 2001 again.",
         Icon::Exclamation);
    WriteProfileText(app, settings::kFile, section::kFailSafe, key::kFirst, "0");
    app.Step("watch: delete OldReg.bat", [&] {
      if (FileExists(app, "C:\\keepora\\Oldreg.bat")) Kill(app, "C:\\keepora\\Oldreg.bat");
    });
  } else if (first == "0" && !registryFile.empty()) {
    Tell(app,
         "Keepora 2001 has detected that you have reinstalled Windows, Keepora 2001 will update "
         "all its' files.");
    WriteProfileText(app, settings::kFile, section::kFailSafe, key::kFirst, "1");
    app.Step("watch: OldReg.bat", [&] { WriteOldRegBatFormB(app, registryFile); });
  }
}

void RepairBootFiles(SafeApp& app) {
  app.Step("repair: Msdos.sys", [&] { RepairMsdosSys(app); });
  app.Step("repair: Drvspace.bin from Windows", [&] { RepairDrvspaceFromWindows(app); });
  if (app.WindowsVersion != "4.90") {
    app.Step("repair: Dblspace.ini", [&] { RepairDblspaceIni(app); });
    app.Step("repair: Drvspace.bin", [&] { RepairDrvspaceBin(app); });
  }
  app.Step("repair: Io.sys", [&] { RepairIoSys(app); });
  app.Step("repair: Protocol.ini", [&] { RepairProtocolIni(app); });
  app.Step("repair: Ifshlp.sys", [&] { RepairIfshlpSys(app); });
}

}  // namespace keepora::safe
