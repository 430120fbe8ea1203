// Known-threat markers: files that two viruses of the time leave behind, and the user's own
// watch-out list. A marker found ends Exit, so that Windows is not restarted with the infection
// active.
#include <cctype>
#include <string>
#include <string_view>

#include "Exit/Checks.h"
#include "common/FileOperations.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Text.h"

namespace keepora::exitguard {

namespace {

namespace key = settings::key;
namespace section = settings::section;

constexpr const char* kVirusPage = "http://www.keepora2001.com/virus/dupator.htm";
constexpr const char* kNullExplained =
    "to stop checking for C:\\Null file change this line to Null equals 1";
constexpr const char* kWatchOutList = "C:\\Keepora\\Lookfor.lib";
constexpr uint64_t kLargestHarmlessNull = 1503;
constexpr const char* kOpasoftMarkers[] = {"Brasil.pif", "Scrsvr.exe", "Brasil.exe", "Marco!.scr"};
// The longest path a Windows 9x program can name.
constexpr std::size_t kMaxPath = 259;

[[noreturn]] void Alarm(ExitApp& app, const std::string& marker) {
  app.MsgBox(std::string("Shut Down will be ABORTED!!!") + "\r\r" + marker, Buttons::OK,
             Icon::Critical, "Keepora 2001");
  app.EndProgram();
}

// A line of the watch-out list that can name a file at all: not empty, not longer than a Windows
// path, no control characters and none of the characters a file name cannot hold. Any other line
// is passed over.
bool NamesAFile(std::string_view line) {
  if (line.empty() || line.size() > kMaxPath) return false;
  for (char c : line) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    if (std::string_view("\"*?<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

void CheckNullFile(ExitApp& app) {
  std::string nullSwitch = ReadProfileText(app, settings::kFile, section::kSystemCheck, key::kNull);
  if (nullSwitch.empty()) {
    WriteProfileText(app, settings::kFile, section::kSystemCheck, key::kNull, kNullExplained);
    nullSwitch = kNullExplained;
  }
  if (nullSwitch == "1" || !FileExists(app, "C:\\Null")) return;
  if (FileLen(app, "C:\\NULL") > kLargestHarmlessNull &&
      FileExists(app, app.WindowsDirectory + "\\Kernel32.dll")) {
    Alarm(app,
          std::string("A virus has been detected (Win95/DUPATOR!). Do not reboot, run your anti "
                      "virus program now ! ! The file found C:\\NULL is a known file for this "
                      "virus. For more information go to ") +
              kVirusPage);
  }
}

void CheckKernelCopy(ExitApp& app) {
  const std::string windowsCopy = app.WindowsDirectory + "\\Kernel32.dll";
  const std::string systemCopy = app.SystemDirectory + "\\Kernel32.dll";
  if (FileExists(app, windowsCopy) && FileExists(app, systemCopy)) {
    if (FileLen(app, windowsCopy) != FileLen(app, systemCopy)) {
      Alarm(app,
            "A virus has been detected (Win95/DUPATOR!). Do not reboot, run your anti virus "
            "program now ! ! The file found " +
                platform::AsciiLower(app.WindowsDirectory) +
                "\\kernel32.dll is a known file for this virus.  For more information go to " +
                kVirusPage);
    }
    return;
  }
  for (const char* marker : kOpasoftMarkers) {
    if (FileExists(app, app.WindowsDirectory + "\\" + marker))
      Alarm(app, "A virus has been detected (opasoft). ! ! ! ! ");
  }
}

void CheckWatchOutList(ExitApp& app) {
  if (!FileExists(app, kWatchOutList)) return;
  const std::string content = ReadTextFile(app, kWatchOutList);
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) end = content.size();
    const std::string line = content.substr(start, end - start);
    start = end;
    if (start < content.size() && content[start] == '\r') ++start;
    if (start < content.size() && content[start] == '\n') ++start;
    app.ui.DoEvents();
    if (NamesAFile(line) && FileExists(app, line)) {
      app.MsgBox(line + " has been found on your computer. Shut down will be aborted.", Buttons::OK,
                 Icon::Critical);
      app.EndProgram();
    }
  }
}

}  // namespace keepora::exitguard
