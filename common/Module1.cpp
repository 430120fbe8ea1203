// Module Module1: the browser-hijack guard. Programs that take over a browser add entries to the
// hosts file or change the start page; the guard warns of the first and records, compares and
// (on request) puts back the second from registry snapshots kept in C:\Keepora.
#include "common/Module1.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/FileOperations.h"
#include "common/GeneralApi.h"
#include "common/Getuse.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Processes.h"
#include "platform/Text.h"

namespace keepora {

namespace {

namespace key = settings::key;
namespace section = settings::section;

constexpr const char* kStore = "C:\\Keepora";
constexpr const char* kLocalSnapshot = "C:\\Keepora\\LocalPage.reg";
constexpr const char* kBrowserMainKey = "SOFTWARE\\Microsoft\\Internet Explorer\\Main";
constexpr const char* kNoPage = "No Page";
constexpr const char* kCaption = "Keepora 2001";
constexpr const char* kUnableToLocate =
    "Unable to locate your browser. The .html key points to invalid keys or files.";
// Hosts files of these sizes are the ones Windows comes with: never reported.
constexpr uint64_t kStockHostsSizes[] = {734, 736};
constexpr std::size_t kMaxUserName = 64;
constexpr std::size_t kMaxRecordedPage = 254;  // what a read of the settings file gives back

std::string HostsMessage(const std::string& productTitle) {
  return productTitle +
         " has found that your Host Table for your browser has been modified. Your browser may "
         "have been hijacked. Keepora will open the Host Table for your review." +
         "\r\r" + "Remove any Internet address that does not have a # sign in front of it." + "\r" +
         "Do not remove 127.0.0.1        LocalHost." + "\r" +
         "Do not remove any address you have added.";
}

// Takes the caller's main window out of the topmost band (flag 0) or puts it back (-1).
void MainWindowTopmost(Program& p, int16_t flag) {
  if (p.mainWindow != nullptr) SetTopmost(p, *p.mainWindow, flag);
}

// The hosts check: a size that is neither a stock size nor the one recorded last time is shown
// to the user in Notepad; the size now is recorded in any case.
void CheckHostsFile(Program& p) {
  const std::string hosts = p.WindowsDirectory + "\\hosts";
  if (!FileExists(p, hosts)) return;
  const uint64_t size = FileLen(p, hosts);
  bool stock = false;
  for (uint64_t s : kStockHostsSizes) stock = stock || size == s;
  const std::string recorded =
      ReadProfileText(p, settings::kFile, section::kInstallLog, key::kHosts);
  if (!stock && std::to_string(size) != recorded) {
    MainWindowTopmost(p, 0);
    p.MsgBox(HostsMessage(p.ProductTitle.empty() ? kCaption : p.ProductTitle));
    RunAndWait(p, p.WindowsDirectory + "\\Notepad.exe " + hosts, platform::kShowNormalFocus);
    MainWindowTopmost(p, -1);
  }
  WriteProfileText(p, settings::kFile, section::kInstallLog, key::kHosts,
                   std::to_string(FileLen(p, hosts)));
}

// Puts the user into the first free [Users] slot unless a slot already names the user; with all
// ten slots taken the user is not listed.
void ListUser(Program& p, const std::string& user) {
  int firstFree = 0;
  for (int slot = 1; slot <= 10; ++slot) {
    const std::string listed =
        ReadProfileText(p, settings::kFile, section::kUsers, std::to_string(slot));
    p.ui.DoEvents();
    if (listed == user) return;
    if (listed.empty() && firstFree == 0) firstFree = slot;
  }
  if (firstFree != 0)
    WriteProfileText(p, settings::kFile, section::kUsers, std::to_string(firstFree), user);
}

// A whole number as the settings file holds it: optional blanks and sign, then digits only.
int64_t WholeNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const std::size_t digitsStart = i;
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (i - digitsStart >= 9) FailStep("not a whole number: \"" + text + "\"");
    value = value * 10 + (text[i] - '0');
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == digitsStart || i != text.size()) FailStep("not a whole number: \"" + text + "\"");
  return negative ? -value : value;
}

// The user's snapshot of the browser's settings key, then (once per machine) the machine's.
void MakeSnapshots(Program& p, const std::string& userFolder, bool userSnapshot) {
  if (userSnapshot) {
    const std::string shortFolder = ShortPathOf(p, userFolder);
    if (shortFolder.empty()) FailStep("no short path of " + userFolder);
    RunAndWait(p,
               RegeditExportCommand(p) + shortFolder + "\\UserPage.reg " + "\"HKEY_CURRENT_USER\\" +
                   kBrowserMainKey + "\"",
               platform::kShowHide);
  }
  if (FileExists(p, kLocalSnapshot)) return;
  RunAndWait(p,
             RegeditExportCommand(p) + kLocalSnapshot + " " + "\"HKEY_LOCAL_MACHINE\\" +
                 kBrowserMainKey + "\"",
             platform::kShowHide);
  const int64_t count =
      WholeNumber(ReadProfileText(p, settings::kFile, section::kVerify, key::kFolder));
  WriteProfileText(p, settings::kFile, section::kVerify, key::kFolder, std::to_string(count + 1));
}

void MakeFolder(Program& p, const std::string& folder) {
  if (!FolderExists(p, folder)) MkDir(p, folder);
}

// Restores the pointer when the repair ends, however it ends.
struct HourglassPointer {
  explicit HourglassPointer(Program& p) : p(p) { p.ui.SetPointer(platform::Pointer::Hourglass); }
  ~HourglassPointer() { p.ui.SetPointer(platform::Pointer::Default); }
  HourglassPointer(const HourglassPointer&) = delete;
  HourglassPointer& operator=(const HourglassPointer&) = delete;
  Program& p;
};

// Puts the browser's settings keys back from the two snapshots. The recorded page is kept.
void RepairHomePage(Program& p, const std::string& userFolder) {
  if (!FileExists(p, "C:\\Keepora\\Localpage.reg")) {
    p.MsgBox("Unable to restore you home page. The file Localpage.reg is missing", Buttons::OK,
             Icon::None, kCaption);
    return;
  }
  const std::string userSnapshot = userFolder + "\\userpage.reg";
  if (!FileExists(p, userSnapshot)) {
    p.MsgBox("Unable to restore you home page. The file userpage.reg is missing", Buttons::OK,
             Icon::None, kCaption);
    return;
  }
  // Both short paths are known before a key is deleted, so a key is only taken away when its
  // snapshot can be named to the registry editor.
  const std::string userShort = ShortPathOf(p, userFolder + "\\UserPage.reg");
  const std::string localShort = ShortPathOf(p, kLocalSnapshot);
  if (userShort.empty() || localShort.empty()) FailStep("no short path of a snapshot");
  const std::string import = p.WindowsDirectory + "\\regedit.exe /s ";
  {
    HourglassPointer hourglass(p);
    DeleteRegistryKey(p, kHkeyCurrentUser, kBrowserMainKey);
    WaitSeconds(p, 1);
    RunAndWait(p, import + userShort, platform::kShowNormalFocus);
    DeleteRegistryKey(p, kHkeyLocalMachine, kBrowserMainKey);
    WaitSeconds(p, 1);
    RunAndWait(p, import + localShort, platform::kShowNormalFocus);
  }
  p.MsgBox("Your Home and Search Pages have been repaired", Buttons::OK, Icon::None, kCaption);
}

}  // namespace

std::string RecordedPageForm(const std::string& page) {
  std::string text = page.substr(0, page.find('\0'));
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  // The settings file gives a value back without outer blanks and without one pair of matching
  // outer quotes, and at most 254 characters of it: the form is one that comes back as it went.
  auto settle = [](std::string& t) {
    for (;;) {
      const std::size_t first = t.find_first_not_of(' ');
      if (first == std::string::npos) {
        t.clear();
        return;
      }
      t = t.substr(first, t.find_last_not_of(' ') - first + 1);
      if (t.size() < 2 || (t.front() != '"' && t.front() != '\'') || t.back() != t.front()) return;
      t = t.substr(1, t.size() - 2);
    }
  };
  settle(text);
  if (text.size() > kMaxRecordedPage) {
    text.resize(kMaxRecordedPage);
    settle(text);
  }
  return text;
}

bool UsableUserName(const std::string& name) {
  if (name.empty() || name.size() > kMaxUserName) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  if (name.find_first_not_of('.') == std::string::npos) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    if (std::string_view("\\/:*?\"<>|[]").find(c) != std::string_view::npos) return false;
  }
  return true;
}

std::string LogonUserName(Program& p) {
  std::string user = ReadRegistryValue(p, kHkeyCurrentUser,
                                       "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
                                       "Logon User Name");
  if (user.empty()) user = ReadRegistryValue(p, kHkeyLocalMachine, "Network\\Logon", "username");
  return user;
}

std::string RegeditExportCommand(Program& p) {
  if (p.WindowsVersion.empty()) ReadWindowsVersion(p);
  if (p.PlatformId == 2 && p.WindowsVersion != "4.00")
    return p.WindowsDirectory + "\\Regedit.exe /e /a ";
  return p.WindowsDirectory + "\\Regedit.exe /e ";
}

void CheckBrowserHijack(Program& p, int16_t repairNow) {
  CheckHostsFile(p);

  const std::string user = LogonUserName(p);
  // A name that cannot name a section and a folder (none at all, or one with path or section
  // characters) leaves the start page unwatched rather than writing elsewhere.
  if (!UsableUserName(user)) FailStep("the logon user name cannot name a folder");
  const std::string recorded = ReadProfileText(p, settings::kFile, user, key::kHome);
  const std::string startPage =
      ReadRegistryValue(p, kHkeyCurrentUser, kBrowserMainKey, "Start Page");
  ListUser(p, user);

  std::string page = RecordedPageForm(startPage);
  if (page.empty()) page = kNoPage;
  const std::string userFolder = std::string(kStore) + "\\" + user;

  if (repairNow != 0) {
    RepairHomePage(p, userFolder);
    return;
  }
  if (!recorded.empty()) {
    const bool userSnapshot = FileExists(p, userFolder + "\\UserPage.reg");
    if (!userSnapshot || !FileExists(p, kLocalSnapshot)) {
      // A record without both snapshots: record the page again and make what is missing.
      MakeFolder(p, userFolder);
      WriteProfileText(p, settings::kFile, user, key::kHome, RecordedPageForm(startPage));
      MakeSnapshots(p, userFolder, !userSnapshot);
      return;
    }
    if (page == recorded) return;
    const Answer aware = p.MsgBox("Your home page has been changed from " + recorded + " to " +
                                      page + "\r\r" + "Are you aware of this?",
                                  Buttons::YesNo, Icon::Critical, kCaption);
    if (aware == Answer::No) {
      if (p.MsgBox("Do you want Keepora to repair the Registry to fix your Home Page?",
                   Buttons::YesNo, Icon::None, kCaption) == Answer::Yes)
        RepairHomePage(p, userFolder);
      return;
    }
    if (p.MsgBox("Do you want Keepora to update its information about your Home Page?",
                 Buttons::YesNo, Icon::None, kCaption) != Answer::Yes)
      return;
  }
  MakeFolder(p, userFolder);
  WriteProfileText(p, settings::kFile, user, key::kHome, page);
  MakeSnapshots(p, userFolder, true);
}

std::string LocateBrowser(Program& p) {
  std::string found;
  try {
    found = ReadRegistryValue(p, kHkeyCurrentUser, kBrowserChoiceKey, kBrowserChoiceValue);
    if (!found.empty()) return found;

    const std::string type = ReadRegistryValue(p, kHkeyClassesRoot, ".html", "");
    std::string command;
    if (!type.empty())
      command = ReadRegistryValue(p, kHkeyClassesRoot, type + "\\Shell\\open\\command", "");
    command.erase(0, std::min(command.find_first_not_of('"'), command.size()));

    for (std::size_t i = 0; i + 4 <= command.size(); ++i) {
      p.ui.DoEvents();
      if (platform::AsciiLower(command.substr(i, 4)) != ".exe") continue;
      const std::string candidate = command.substr(0, i + 4);
      if (FileExists(p, candidate)) return candidate;
      p.MsgBox("The information stored at " + type +
               "\\Shell\\open\\command is not valid it "
               "points to " +
               candidate);
      return "";
    }

    const std::string browser =
        FolderFromRegistry(p, "programfiles") + "\\Internet Explorer\\Iexplore.exe";
    if (FileExists(p, browser)) return browser;
    p.MsgBox(kUnableToLocate);
    return "";
  } catch (const std::exception&) {
    p.MsgBox(kUnableToLocate);
    return found;
  }
}

void RecordBrowserPath(Program& p) {
  const std::string browser = LocateBrowser(p);
  const std::string shortPath = browser.empty() ? "" : ShortPathOf(p, browser);
  WriteProfileText(p, settings::kFile, section::kInstallLog, key::kPath, shortPath);
}

}  // namespace keepora
