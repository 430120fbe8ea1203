// The boot check's reminders and hand-offs: the backup-age reminder, the lock-out notice, the tip
// of the day, the Windows-drive and host-drive changes (which rewrite the recovery kit), the
// desktop shortcut, the wait for the registry to settle and the first-run counters.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/Getuse.h"
#include "common/Registry.h"
#include "common/Settings.h"

namespace keepora::safe {

namespace {

namespace key = settings::key;
namespace section = settings::section;

constexpr const char* kCaption = "Keepora 2001";
constexpr const char* kDriveChanged =
    "Keepora has detected that the Windows Directory Drive has changed. Keepora will update.";
// Backups older than this many whole days bring the reminder.
constexpr long long kBackupAgeDays = 15;

// Every read and write in this file goes through settings::kFile, and an empty result stands for
// an unset key: the tip switch and the first-run counter both rely on that.
std::string Setting(SafeApp& app, const char* sectionName, const char* keyName) {
  return ReadProfileText(app, settings::kFile, sectionName, keyName);
}

void WriteSetting(SafeApp& app, const char* sectionName, const char* keyName,
                  const std::string& value) {
  WriteProfileText(app, settings::kFile, sectionName, keyName, value);
}

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values. A
// drive letter stored as "c" then matches a WindowsDrive of "C".
std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A whole number of seconds, blanks around it allowed; nothing for anything else.
std::optional<int> WholeSeconds(const std::string& text) {
  // Example: " 12 " gives 12, while "1.5", "-3" and "" give nothing. The limit of nine digits
  // keeps stoi below the int range, since 999999999 is less than 2147483647.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const std::string digits = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoi(digits);
}

void RemindOfOldBackup(SafeApp& app) {
  // A missing or unreadable BDate still brings the reminder, because only a parsed date can return
  // early. At 15 days nothing shows; at 16 the reminder appears.
  const std::string saved = Setting(app, section::kStart, key::kBDate);
  const std::optional<platform::DateTime> date = app.ParseDate(saved);
  if (date && platform::DaysBetween(*date, app.Now()) <= kBackupAgeDays) return;
  std::string text =
      "You should update the files in the Safe, they are more then 15 days old. You can do this "
      "by selecting Update the Safe on the Keepora interface. They were updated last: ";
  // Without a date the message ends at "last: ".
  if (date)
    text += saved + "\r\r" +
            "You should ONLY update them if you are currently not experiencing any system "
            "problems.";
  app.MsgBox(text, Buttons::OK, Icon::None, kCaption);
}

// The notice stays until its OK hides it again.
void ShowLockOutNotice(SafeApp& app) {
  // ShowScreen set to "1" turns the notice off. Any other value, empty included, shows it.
  if (Setting(app, section::kExtras, key::kShowScreen) == "1") return;
  // Visible is set before the wait, so the wait does not end at once. It returns only when
  // something sets Form3.visible back to false.
  app.Form3.visible = true;
  app.ui.Show(app.Form3);
  app.ui.WaitOn(app.Form3, [&] { return !app.Form3.visible; });
}

void TipOfTheDay(SafeApp& app) {
  // "1" shows the tip. An empty key is set to "1" without showing a tip, so tips begin at the next
  // boot. Any other value, such as "0", neither shows nor writes.
  const std::string tipsOn = Setting(app, section::kExtras, key::kTipson);
  if (tipsOn == "1")
    ShowTipOfTheDay(app);
  else if (tipsOn.empty())
    WriteSetting(app, section::kExtras, key::kTipson, "1");
}

void CheckWindowsDrive(SafeApp& app) {
  if (UpperCase(Setting(app, section::kInstallLog, key::kDrive)) == app.WindowsDrive) return;
  app.MsgBox(kDriveChanged, Buttons::OK, Icon::None, kCaption);
  // The new letter is stored before the kit is rewritten, so the next boot compares against it.
  WriteSetting(app, section::kInstallLog, key::kDrive, app.WindowsDrive);
  app.Step("rewrite the recovery kit", [&] { WriteRecoveryKit(app); });
}

void CheckHostDrive(SafeApp& app) {
  // HostDrive is kept on app for the close-time check. Unlike the Windows drive, nothing is
  // written here, so the message comes back at every boot while the host drive differs and has no
  // Io.sys.
  app.HostDrive = UpperCase(Setting(app, section::kInstallLog, key::kHost));
  if (app.HostDrive == app.WindowsDrive || FileExists(app, app.HostDrive + ":\\Io.sys")) return;
  app.MsgBox(kDriveChanged, Buttons::OK, Icon::Exclamation, kCaption);
  app.Step("rewrite the recovery kit", [&] { WriteRecoveryKit(app); });
}

}  // namespace

// Each check runs as its own step. Both drive checks can show the message and rewrite the kit in
// the same boot.
void RemindAndCheckDrives(SafeApp& app) {
  app.Step("backup age", [&] { RemindOfOldBackup(app); });
  app.Step("lock-out notice", [&] { ShowLockOutNotice(app); });
  app.Step("tip of the day", [&] { TipOfTheDay(app); });
  app.Step("Windows drive", [&] { CheckWindowsDrive(app); });
  app.Step("host drive", [&] { CheckHostDrive(app); });
}

void RestoreDesktopShortcut(SafeApp& app) {
  if (Setting(app, section::kStart, key::kShortcut) == "1") return;
  const std::string windowsDesktop = app.WindowsDirectory + "\\Desktop";
  if (FileExists(app, windowsDesktop + "\\Keepora 2001.lnk")) return;
  // An empty or missing Windows Desktop folder ends the routine. The copy goes to the Desktop
  // folder recorded in the settings, which may be a different path.
  if (DirSearch(app, windowsDesktop + "\\*.*").empty()) return;

  const std::string programs = Setting(app, section::kInstallLog, key::kPrograms);
  const std::string desktop = Setting(app, section::kInstallLog, key::kDesktop);
  app.Step("copy the desktop shortcut", [&] {
    for (const char* folder : {"\\Keepora 2001", "\\Velmora Software"}) {
      const std::string source = programs + folder + "\\Keepora 2001.lnk";
      if (FileExists(app, source)) {
        FileCopy(app, source, desktop + "\\Keepora 2001.lnk");
        // This return leaves only the lambda: the first folder that holds the shortcut wins. The
        // old Keepora.lnk is then deleted even when no copy was made.
        return;
      }
    }
  });
  app.Step("delete the old shortcut", [&] {
    const std::string old = desktop + "\\Keepora.lnk";
    if (FileExists(app, old)) Kill(app, old);
  });
}

void SettleAndCount(SafeApp& app) {
  app.Step("wait for the registry", [&] {
    // A blank or non-numeric WaitSeconds skips the wait instead of failing.
    if (auto seconds = WholeSeconds(Setting(app, section::kStart, key::kWaitSeconds)))
      WaitSeconds(app, *seconds);
  });

  bool firstBoot = false;
  app.Step("first-run counter", [&] {
    const std::string start = Setting(app, section::kExtras, key::kStartCounter);
    // An empty StartCounter marks the first boot: the flags are seeded and the restore notice is
    // skipped. "1" becomes "2", any other value stays as it is, and SB goes back to "3" on every
    // later boot.
    if (start.empty()) {
      firstBoot = true;
      WriteSetting(app, section::kExtras, key::kStartCounter, "1");
      WriteSetting(app, section::kFailSafe, key::kSB, "3");
      WriteSetting(app, section::kFailSafe, key::kSC, "1");
      return;
    }
    if (start == "1") WriteSetting(app, section::kExtras, key::kStartCounter, "2");
    WriteSetting(app, section::kFailSafe, key::kSB, "3");
  });
  if (firstBoot) return;

  app.Step("restore notice", [&] {
    if (Setting(app, section::kInstallLog, key::kBackupDone).empty() ||
        Setting(app, section::kFailSafe, key::kSC) != "1" ||
        !Setting(app, section::kInstallLog, key::kSafe).empty())
      return;
    // The flags are set even in set-up mode, so there the notice is used up without being shown.
    // Once SC and Safe are "2", it never shows again.
    if (!app.SetupMode()) {
      app.MsgBox(
          "You have restored Windows with Keepora. Do not save any files until you have "
          "successfully rebooted to Windows at least twice.",
          Buttons::OK, Icon::Critical, kCaption);
    }
    WriteSetting(app, section::kFailSafe, key::kSC, "2");
    WriteSetting(app, section::kInstallLog, key::kSafe, "2");
  });
}

}  // namespace keepora::safe
