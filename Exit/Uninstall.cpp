// Uninstall: takes away what starts and shows the product, deletes what it can of C:\Keepora now
// and queues the rest for deletion at the next Windows start in the [Rename] section of
// Wininit.ini, which Windows works through before it loads.
#include <cctype>
#include <string>
#include <vector>

#include "Exit/Checks.h"
#include "common/FileOperations.h"
#include "common/Registry.h"
#include "platform/Text.h"

namespace keepora::exitguard {

namespace {

constexpr const char* kRunKey = "software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kFolderClass = "CLSID\\{05982009-760C-4c15-AE7C-4D880C7F27E9}";

// The lines queued in Wininit.ini: the store's files that are held or read-only now, then the
// two folders.
std::vector<std::string> WininitLines(const ExitApp& app) {
  std::vector<std::string> lines = {"[Rename]",
                                    "NULL=C:\\Keepora\\Safe\\System.da0",
                                    "NULL=C:\\Keepora\\Safe\\User.da0",
                                    "NULL=C:\\Keepora\\Safe\\System.ini",
                                    "NULL=C:\\Keepora\\Safe\\Win.ini",
                                    "NULL=C:\\Keepora\\Keepface.exe",
                                    "NULL=C:\\Keepora\\Exit.exe"};
  if (app.WindowsVersion == "4.90") lines.emplace_back("NULL=C:\\Keepora\\Safe\\Classes.da0");
  lines.emplace_back("NULL=C:\\Keepora\\Safe");
  lines.emplace_back("NULL=C:\\Keepora");
  return lines;
}

}  // namespace

void RunUninstall(ExitApp& app) {
  app.Step("remove the start-up entry",
           [&] { DeleteRegistryValue(app, kHkeyLocalMachine, kRunKey, "Keepora"); });
  app.Step("remove the folder class",
           [&] { DeleteRegistryKey(app, kHkeyClassesRoot, kFolderClass); });

  app.Step("delete the store's files", [&] {
    for (const platform::FileInfo& file : ListFolderFiles(app, "C:\\Keepora")) {
      app.ui.DoEvents();
      const std::string name = platform::AsciiLower(file.name);
      if (name == "exit.exe" || name == "keepface.exe") continue;
      // A read-only copy cannot go now: the next start's queue takes the folder.
      app.Step("delete " + file.name, [&] { Kill(app, "C:\\Keepora\\" + file.name); });
    }
  });

  app.Step("queue the rest in Wininit.ini", [&] {
    const std::string wininit = app.WindowsDirectory + "\\Wininit.ini";
    std::string text;
    // Lines added to a file whose last line has no line break would join it.
    if (FileExists(app, wininit)) {
      const std::string old = ReadTextFile(app, wininit);
      if (!old.empty() && old.back() != '\n' && old.back() != '\r') text = "\r\n";
    }
    for (const std::string& line : WininitLines(app)) text += line + "\r\n";
    AppendTextFile(app, wininit, text);
  });

  app.MsgBox("To finish uninstalling Keepora 2001 you need to reboot.", Buttons::OK, Icon::None,
             "Keepora 2001");
  app.EndProgram();
}

}  // namespace keepora::exitguard
