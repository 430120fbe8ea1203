// The start-up file checks: every file Windows needs to start again, measured against the size
// the last boot recorded. A missing or empty file ends Exit (Windows is not left in a state it
// cannot start from); a changed size is reported and raises TestNum for the exit dialog.
#include <string>

#include "Exit/Checks.h"
#include "common/FileOperations.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/FileSystem.h"

namespace keepora::exitguard {

namespace {

namespace section = settings::section;
namespace key = settings::key;

constexpr const char* kVendorTitle = "Velmora Utilities";
constexpr uint32_t kArchive = platform::kAttrArchive;
constexpr uint32_t kProtected = platform::kAttrArchive | platform::kAttrSystem |
                                platform::kAttrHidden | platform::kAttrReadOnly;

enum class Strictness { Registry, Config, Boot };

struct Row {
  enum Folder { Windows, System, Root } folder;
  const char* name;
  const char* logKey;  // its size under [LOG]
  const char* tag;     // its saved size under [FAILSAFE], or ""
  Strictness check;
  uint32_t attributesAfter;
  bool beforeMillennium;  // only before Windows ME
};

// The files, in the order of the pass.
constexpr Row kRows[] = {
    {Row::Windows, "System.dat", key::kLogSystemDat, key::kSizeSystemDat, Strictness::Registry,
     kProtected, false},
    {Row::Windows, "User.dat", key::kLogUserDat, key::kSizeUserDat, Strictness::Registry,
     kProtected, false},
    {Row::Windows, "System.ini", key::kLogSystemIni, key::kSizeSystemIni, Strictness::Config,
     kArchive, false},
    {Row::Windows, "Win.ini", key::kLogWinIni, key::kSizeWinIni, Strictness::Config, kArchive,
     false},
    {Row::Windows, "Himem.sys", key::kLogHimem, "", Strictness::Boot, kArchive, false},
    {Row::Windows, "Win.com", key::kLogWinCom, "", Strictness::Boot, kArchive, false},
    {Row::Windows, "Dblbuff.sys", key::kLogDblbuff, "", Strictness::Boot, kArchive, false},
    {Row::Windows, "Ifshlp.sys", key::kLogIfshlp, "", Strictness::Boot, kArchive, false},
    {Row::System, "Vmm32.vxd", key::kLogVmm32, "", Strictness::Boot, kArchive, false},
    {Row::Root, "Msdos.sys", key::kLogMsdos, "", Strictness::Boot, kProtected, false},
    {Row::Root, "IO.sys", key::kLogIo, "", Strictness::Boot, kProtected, false},
    {Row::Root, "DRVSPACE.BIN", key::kLogDrvspace, "", Strictness::Boot, kProtected, true},
    {Row::Root, "COMMAND.COM", key::kLogCommand, "", Strictness::Boot, kArchive, false},
};

std::string PathOf(const ExitApp& app, const Row& row) {
  switch (row.folder) {
    case Row::Windows:
      return app.WindowsDirectory + "\\" + row.name;
    case Row::System:
      return app.SystemDirectory + "\\" + row.name;
    case Row::Root:
      break;
  }
  return std::string("C:\\") + row.name;
}

std::string SavedSize(ExitApp& app) {
  return ReadProfileText(app, settings::kFile, section::kFailSafe, app.FileNa);
}

// A directory search for the file with normal attributes; the file is missing when it finds
// nothing, and the program ends after the message.
void EndWhenMissing(ExitApp& app, const std::string& suffix) {
  if (!DirSearch(app, app.Astr).empty()) return;
  app.MsgBox(app.Astr + suffix, Buttons::OK, Icon::Critical, kVendorTitle);
  app.EndProgram();
}

// Measures the file into longY. False when its size cannot be read: the comparisons are then
// left out rather than made with the size of another file.
bool Measure(ExitApp& app) {
  return app.Step("measure " + app.Astr,
                  [&] { app.longY = static_cast<int64_t>(FileLen(app, app.Astr)); });
}

void EndWhenEmpty(ExitApp& app) {
  if (app.longY != 0) return;
  app.MsgBox(app.Astr + " is now a zero byte file. Windows Shut down will be aborted!", Buttons::OK,
             Icon::Critical, kVendorTitle);
  app.EndProgram();
}

// The record could not be read at boot: the user is told that this file cannot be judged.
void WarnUnreadRecord(ExitApp& app) {
  app.MsgBox("During bootup file " + app.Astr +
                 " was unable to be read. Keepora 2001 is now unable to tell if this file changed!",
             Buttons::OK, Icon::Exclamation, "Keepora 2001");
}

void AskForReport(ExitApp& app, const std::string& question, Icon icon) {
  if (app.MsgBox(question, Buttons::YesNo, icon, kVendorTitle) == Answer::Yes) app.Mnum = 1;
}

}  // namespace

void CheckRegistryFile(ExitApp& app) {
  EndWhenMissing(app, " is missing. Windows Shut down will be aborted!");
  if (!Measure(app)) return;
  const std::string size = std::to_string(app.longY);
  if (app.Bstr == size) return;
  EndWhenEmpty(app);
  // The size of the copy the user last saved is as good as the boot's record.
  if (SavedSize(app) == size) return;
  AskForReport(app,
               app.Astr + " has changed in size, it is now  " + size +
                   " bytes. This file is part of the Registry. It is normal for it to grow in "
                   "size.  Do you want to see the File Detail Report?",
               Icon::Exclamation);
  if (app.TestNum != 10) app.TestNum = 9;
}

void CheckConfigFile(ExitApp& app) {
  EndWhenMissing(app, " is missing. Windows Shut down will be aborted!");
  if (!Measure(app)) return;
  if (app.Bstr.empty()) {
    WarnUnreadRecord(app);
    return;
  }
  const std::string size = std::to_string(app.longY);
  if (app.Bstr == size) return;
  EndWhenEmpty(app);
  if (SavedSize(app) != size) {
    AskForReport(app,
                 app.Astr + " has changed in size, it is now  " + size +
                     " bytes. It is normal for it to grow in size.  Do you want to see the File "
                     "Detail Report?",
                 Icon::Exclamation);
  }
}

void CheckBootFile(ExitApp& app) {
  EndWhenMissing(app, "  is missing. Windows Shut down will be aborted!");
  if (!Measure(app)) return;
  if (app.Bstr.empty()) {
    WarnUnreadRecord(app);
    return;
  }
  const std::string size = std::to_string(app.longY);
  if (app.Bstr == size) return;
  EndWhenEmpty(app);
  AskForReport(app,
               app.Astr + " has changed in size it is now  " + size +
                   " bytes. This file at your last monitored bootup was " + app.Bstr +
                   " bytes. You should abort exiting Windows and check the file. Do you want to "
                   "see the File Detail Report?",
               Icon::Critical);
  app.TestNum = 10;
}

void CheckStartupFiles(ExitApp& app) {
  for (const Row& row : kRows) {
    if (row.beforeMillennium && app.WindowsVersion == "4.90") continue;
    app.Astr = PathOf(app, row);
    if (std::string(row.name) == "Win.com") {
      app.Step("attributes of " + app.Astr, [&] {
        if (FileExists(app, app.Astr)) return;
        const bool plain = app.Step("read the attributes of " + app.Astr, [&] {
          (void)GetAttr(app, app.Astr);
        }) && GetAttr(app, app.Astr) == kArchive;
        if (plain) return;
        app.MsgBox("A program has change the attributes to " + app.Astr +
                       ". There maybe a virus on your system. Keepora will reset the file so "
                       "Windows can find it when you reboot.",
                   Buttons::OK, Icon::None, "Keepora 2001");
      });
    }
    // Archive only, so that a plain directory search sees the file.
    app.Step("reset the attributes of " + app.Astr, [&] { SetAttr(app, app.Astr, kArchive); });
    app.Step("read the record of " + app.Astr,
             [&] { app.Bstr = ReadProfileText(app, settings::kFile, section::kLog, row.logKey); });
    if (*row.tag) app.FileNa = row.tag;
    app.Step("check " + app.Astr, [&] {
      switch (row.check) {
        case Strictness::Registry:
          CheckRegistryFile(app);
          break;
        case Strictness::Config:
          CheckConfigFile(app);
          break;
        case Strictness::Boot:
          CheckBootFile(app);
          break;
      }
    });
    if (row.attributesAfter != kArchive)
      app.Step("protect " + app.Astr, [&] { SetAttr(app, app.Astr, row.attributesAfter); });
  }
}

}  // namespace keepora::exitguard
