// The start-up entry checks: the Run line, the program-start command, the Shell line, the
// Startup folder and the Run keys, each against the record of the last boot. A changed
// program-start command or Shell line is an attack and ends Exit at once; every other difference
// is a question, and the answer Yes (abort shut down) ends Exit so that the user stays in Windows.
#include <cctype>
#include <optional>
#include <string>

#include "Exit/Checks.h"
#include "common/Registry.h"
#include "common/Settings.h"

namespace keepora::exitguard {

namespace {

namespace section = settings::section;
namespace key = settings::key;

constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion\\";
constexpr const char* kFolderClosing =
    ". If you are not aware of this you should abort shut down and check the Startup Folder. "
    "Would you like to abort shut down?";
constexpr const char* kGroupClosing =
    ". If you are not aware of this you should abort shut down and check the Startup Group. "
    "Would you like to abort shut down?";

std::string Record(ExitApp& app, const char* keyName) {
  return ReadProfileText(app, settings::kFile, section::kSystemCheck, keyName);
}

// Yes ends the program; No goes on.
void AskAbort(ExitApp& app, const std::string& question) {
  if (app.MsgBox(question, Buttons::YesNo, Icon::None, "Keepora 2001") == Answer::Yes)
    app.EndProgram();
}

[[noreturn]] void Alarm(ExitApp& app, const std::string& text) {
  app.MsgBox(std::string("Shut Down will be ABORTED!!!") + "\r\r" + text, Buttons::OK,
             Icon::Critical, "Keepora 2001");
  app.EndProgram();
}

// The strict conversion of a count: blanks around an optional sign and digits; nothing else.
std::optional<long long> StrictCount(const std::string& text) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return std::nullopt;
  std::size_t end = text.find_last_not_of(' ') + 1;
  std::string core = text.substr(start, end - start);
  std::size_t digits = (core[0] == '-' || core[0] == '+') ? 1 : 0;
  if (digits >= core.size() || core.size() - digits > 15) return std::nullopt;
  for (std::size_t i = digits; i < core.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(core[i]))) return std::nullopt;
  return std::stoll(core);
}

// The value of a text's leading digits after leading blanks ("" and "x1" give 0).
long long LeadingCount(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  long long value = 0;
  for (; i != std::string::npos && i < text.size() &&
         std::isdigit(static_cast<unsigned char>(text[i])) && value < 1000000000000LL;
       ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

void CheckRunLine(ExitApp& app) {
  const std::string live = ReadProfileText(app, "Win.ini", "Windows", "Run");
  if (Record(app, key::kRunIni) == live) return;
  AskAbort(app,
           "The Run line in the Win.ini file has changed. If you are not aware of this you should "
           "abort shut down and check the section Windows and the Line Run=. Would you like to "
           "abort shut down?");
}

void CheckProgramStartCommand(ExitApp& app) {
  const std::string live =
      ReadRegistryValue(app, kHkeyClassesRoot, "exefile\\shell\\open\\command", "");
  if (Record(app, key::kExe) == live) return;
  Alarm(app,
        "A trogan or virus has been detected. You will not be able to run any programs. The Key "
        "ExeFile\\Shell\\Open\\Command has been changed. RESTORE YOUR FILES! ! ! ! ");
}

void CheckShellLine(ExitApp& app) {
  const std::string live = ReadProfileText(app, "System.ini", "boot", "Shell");
  if (Record(app, key::kShell) == live) return;
  Alarm(app,
        "A trogan or virus has been detected. You will not be able to reboot to Windows. The "
        "Shell value in the System.ini file has changed. RESTORE YOUR FILES! ! ! ! ");
}

void CheckStartupFolder(ExitApp& app) {
  const auto listed = static_cast<long long>(app.File1Count());
  const std::optional<long long> recorded = StrictCount(Record(app, key::kStartMenuCount));
  // A record that is no number counts as items added.
  if (!recorded || listed > *recorded) {
    AskAbort(app,
             "Items have been added to the Startup Folder. If you are not aware of this you "
             "should abort shut down and check the Startup Folder. Would you like to abort shut "
             "down?");
    return;
  }
  if (*recorded > listed) {
    AskAbort(app,
             "Items have been deleted from the Startup Folder. If you are not aware of this you "
             "should abort shut down and check the Startup Folder. Would you like to abort shut "
             "down?");
  }
}

void CheckRunKeys(ExitApp& app) {
  struct Row {
    const char* record;
    int root;
    const char* rootName;
    const char* subkey;
    const char* addedClosing;
  };
  static const Row kRows[] = {
      {key::kLocalRun, kHkeyLocalMachine, "HKEY_LOCAL_MACHINE", "Run", kFolderClosing},
      {key::kUserRun, kHkeyCurrentUser, "HKEY_CURRENT_USER", "Run", kGroupClosing},
      {key::kLocalServices, kHkeyLocalMachine, "HKEY_LOCAL_MACHINE", "RunServices", kGroupClosing},
      {key::kUserServices, kHkeyCurrentUser, "HKEY_CURRENT_USER", "RunServices", kGroupClosing},
  };
  for (const Row& row : kRows) {
    const std::string path = std::string(kCurrentVersion) + row.subkey;
    const long long recorded = LeadingCount(Record(app, row.record));
    const long long counted = LeadingCount(CountRegistryValues(app, row.root, path));
    if (counted > recorded) {
      AskAbort(app, std::string("Items have been added to the Startup group at ") + row.rootName +
                        "\\" + path + row.addedClosing);
    } else if (recorded > counted) {
      AskAbort(app, std::string("Items have been deleted from the Startup group at ") +
                        row.rootName + "\\" + path + kGroupClosing);
    }
  }
}

}  // namespace keepora::exitguard
