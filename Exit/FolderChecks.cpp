// Folder contents before leaving Windows: a program that installs itself or a virus that spreads
// adds files to the folders Windows starts from, a damaged installation loses some. Exit counts
// those folders against the boot's records, keeps its own count of the backup folder and its own
// per-file list of the vmm32 folder, and offers to show what Wininit.ini will change at the next
// start.
#include <cctype>
#include <string>
#include <vector>

#include "Exit/Checks.h"
#include "common/FileOperations.h"
#include "common/Getuse.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Processes.h"

namespace keepora::exitguard {

namespace {

namespace key = settings::key;
namespace section = settings::section;

constexpr const char* kKeepora = "Keepora 2001";
constexpr const char* kVelmora = "Velmora Utilities";
constexpr const char* kStore = "C:\\Keepora";
constexpr uint32_t kCopyAttributes = platform::kAttrReadOnly | platform::kAttrHidden |
                                     platform::kAttrSystem | platform::kAttrArchive;  // 39

// The backup copies in C:\Keepora whose attributes are opened for the count and closed after.
std::vector<std::string> BackupCopies(const ExitApp& app) {
  std::vector<std::string> copies = {"Himem.sys",    "Ifshlp.sys",  "Msdos.sys",  "Io.sys",
                                     "Win.ini",      "System.ini",  "System.da0", "User.da0",
                                     "Protocol.ini", "Dblbuff.sys", "Vmm32.vxd",  "Autoexec.bat",
                                     "Config.sys"};
  if (app.WindowsVersion != "4.90") copies.emplace_back("Drvspace.bin");
  return copies;
}

void SetCopyAttributes(ExitApp& app, uint32_t attributes) {
  for (const std::string& copy : BackupCopies(app)) {
    app.Step("attributes of the copy of " + copy,
             [&] { SetAttr(app, std::string(kStore) + "\\" + copy, attributes); });
  }
}

// The number the record's leading digits spell (0 when it has none).
uint64_t LeadingNumber(const std::string& text) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < text.size() && i < 18; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) break;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return value;
}

bool WininitPresent(ExitApp& app) {
  return FileExists(app, app.WindowsDirectory + "\\Wininit.ini");
}

// A question ending in "Would you like to abort shut down?": Yes ends the program.
void AbortOnYes(ExitApp& app, const std::string& question, Icon icon, const std::string& caption) {
  if (app.MsgBox(question, Buttons::YesNo, icon, caption) == Answer::Yes) app.EndProgram();
}

// A file of the vmm32 folder is there when a directory search sees it, hidden and system files
// included: the list that drives the check shows those files, so they are never taken for deleted.
bool VmmFilePresent(ExitApp& app, const std::string& path) {
  return !DirSearch(app, path, platform::kAttrHidden | platform::kAttrSystem).empty();
}

void FolderCount(ExitApp& app, const std::string& folder, const char* recordKey,
                 const std::string& place, bool windowsFolder) {
  const uint64_t n = CountFolderFiles(app, folder);
  const uint64_t r =
      LeadingNumber(ReadProfileText(app, settings::kFile, section::kSystemCheck, recordKey));
  const std::string tail =
      ". If you are not aware of this you should abort shut down and have Keepora do a System "
      "File Report. Would you like to abort shut down?";
  if (n > r) {
    // The one new file in the Windows folder is taken to be the queue file itself.
    if (windowsFolder && n - r == 1 && WininitPresent(app)) return;
    AbortOnYes(app, "Files have been added to the " + place + tail, Icon::None, kKeepora);
  } else if (r > n) {
    AbortOnYes(app, "Files have been deleted from the " + place + tail, Icon::None, kKeepora);
  }
}

}  // namespace

void ShowPendingChanges(ExitApp& app) {
  if (DirSearch(app, app.WindowsDirectory + "\\Wininit.ini").empty()) return;
  if (app.MsgBox("A program you recently ran is about to make changes to your system when you "
                 "reboot. Would you like to see the changes to be made?",
                 Buttons::YesNo, Icon::Exclamation, kKeepora) != Answer::Yes)
    return;
  RunAndWait(app, app.WindowsDirectory + "\\Notepad.exe " + app.WindowsDirectory + "\\Wininit.ini",
             platform::kShowNormalFocus);
}

void CheckFolderCounts(ExitApp& app) {
  app.Step("count of the System folder", [&] {
    FolderCount(app, app.SystemDirectory, key::kCountSystem, "System Folder", false);
  });
  app.Step("count of the Windows folder", [&] {
    FolderCount(app, app.WindowsDirectory, key::kCountWindows, "Windows Folder", true);
  });
  app.Step("count of the root folder",
           [&] { FolderCount(app, "C:\\", key::kCountRoot, "Root Drive (C:\\)", false); });
}

void CheckBackupFolder(ExitApp& app) {
  SetCopyAttributes(app, 0);
  app.Step("count of the backup folder", [&] {
    WaitSeconds(app, 0);
    const std::size_t n = CountFolderFiles(app, kStore);
    const std::string count = std::to_string(n);
    if (ReadProfileText(app, settings::kFile, section::kVerify, key::kFolder).empty()) {
      WriteProfileText(app, settings::kFile, section::kVerify, key::kFolder, count);
      return;
    }
    const int16_t r = ReadProfileNumber(app, settings::kFile, section::kVerify, key::kFolder);
    if (static_cast<long long>(n) < r) {
      AbortOnYes(app,
                 "Files have been deleted from the Keepora Folder. Do you want to Abort shut down?",
                 Icon::Critical, kVelmora);
      if (app.MsgBox("Do you want Keepora 2001 to save the new information?", Buttons::YesNo,
                     Icon::Information, kVelmora) == Answer::Yes)
        WriteProfileText(app, settings::kFile, section::kVerify, key::kFolder, count);
    } else if (static_cast<long long>(n) > r) {
      if (app.MsgBox("Files have been added to the Keepora Folder. Do you want Keepora 2001 to "
                     "save the new information?",
                     Buttons::YesNo, Icon::Question, kVelmora) == Answer::Yes)
        WriteProfileText(app, settings::kFile, section::kVerify, key::kFolder, count);
    }
  });
  SetCopyAttributes(app, kCopyAttributes);
}

void CheckVmmFolder(ExitApp& app) {
  const std::string folder = app.SystemDirectory + "\\vmm32";
  const std::string listed = ReadProfileText(app, settings::kFile, section::kFolders, key::kSet);
  std::size_t i = 0;
  // The first run makes the list without asking, written whole at once: a shutdown stopped while
  // it was being made leaves no half list that would take the files not yet listed for new ones.
  std::vector<platform::ProfileWrite> firstList;
  ForEachFolderFile(app, folder, [&](const platform::FileInfo& file) {
    ++i;
    const std::string& name = file.name;
    const std::string size = std::to_string(file.size);
    if (listed.empty()) {
      firstList.push_back({section::kFolders, std::to_string(i), name});
      firstList.push_back({section::kFolders, name, size});
      return;
    }
    const std::string recorded = ReadProfileText(app, settings::kFile, section::kFolders, name);
    if (recorded.empty()) {
      app.MsgBox(name +
                     " has been added to the VMM32 folder. If you have a problem rebooting or "
                     "encounter other problems you will need to remove this file!",
                 Buttons::OK, Icon::Critical, kVelmora);
      if (app.MsgBox("Would you like Keepora 2001 to add this file to it's Vmm32 folder list now?",
                     Buttons::YesNo, Icon::None, kVelmora) == Answer::Yes) {
        const std::string m = std::to_string(
            ReadProfileNumber(app, settings::kFile, section::kFolders, key::kSet) + 1);
        WriteProfileTexts(app, settings::kFile,
                          {{section::kFolders, key::kSet, m},
                           {section::kFolders, m, name},
                           {section::kFolders, name, size}});
      }
      return;
    }
    const std::string path = folder + "\\" + name;
    if (!VmmFilePresent(app, path)) {
      app.MsgBox(path +
                     " has been deleted! If you didnot delete the file then you should abort shut "
                     "down and replace it. If you did intentionally delete the file then you will "
                     "need to edit the Keepora.ini file and remove it from the list",
                 Buttons::OK, Icon::None, kKeepora);
    } else if (size != recorded) {
      if (app.MsgBox(name + " has changed in the VMM32 folder. If you have a problem rebooting or "
                            "encounter other problems you will need to remove this file! Would you "
                            "like Keepora 2001 to update this information now?",
                     Buttons::YesNo, Icon::None, kVelmora) == Answer::Yes)
        WriteProfileText(app, settings::kFile, section::kFolders, name, size);
    }
  });

  if (listed.empty() && i > 0) {
    app.Step("record the vmm32 list", [&] {
      firstList.insert(firstList.begin(), {section::kFolders, key::kSet, std::to_string(i)});
      WriteProfileTexts(app, settings::kFile, firstList);
    });
  }

  int16_t count = 0;
  app.Step("length of the vmm32 list",
           [&] { count = ReadProfileNumber(app, settings::kFile, section::kFolders, key::kSet); });
  for (int k = count; k >= 1; --k) {
    const std::string name =
        ReadProfileText(app, settings::kFile, section::kFolders, std::to_string(k));
    // An entry the user took out of the list by hand names nothing to look for.
    if (name.empty()) continue;
    if (!VmmFilePresent(app, folder + "\\" + name)) {
      app.MsgBox(name +
                     " is missing in the Vmm32 folder, Shut Down will be aborted! You need to "
                     "replace this file! If you wish to remove this file from Keepora.ini's VMM32 "
                     "list read the help file about Removing Vmm Files",
                 Buttons::OK, Icon::None, kVelmora);
      app.EndProgram();
    }
  }
}

}  // namespace keepora::exitguard
