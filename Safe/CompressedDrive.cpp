// C:\Dblspace.ini changed since its size was recorded: the user says what happened, the record is
// brought up to date and, when the host drive of the compressed drive C changed, the host letter
// and the recovery kit with it.
#include <cctype>
#include <optional>
#include <string>

#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Text.h"

namespace keepora::safe {

namespace {

namespace key = settings::key;
namespace section = settings::section;

constexpr const char* kCaption = "Keepora 2001";
constexpr const char* kDblspace = "C:\\dblspace.ini";
constexpr const char* kUpdated = "Keepora 2001 has updated the information.";

Answer Ask(SafeApp& app, const std::string& text, Buttons buttons = Buttons::OK) {
  return app.MsgBox(text, buttons, Icon::None, kCaption);
}

// The record takes the file's current size; a file that cannot be measured leaves it as it was.
void RecordSize(SafeApp& app) {
  app.Step("record the size of Dblspace.ini", [&] {
    WriteProfileText(app, settings::kFile, section::kInstallLog, "COMPRESSED",
                     std::to_string(FileLen(app, kDblspace)));
  });
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Asks for the host letter until the user gives one whose root holds Msdos.sys or gives up;
// true when the new host was taken.
bool AskForHostDrive(SafeApp& app) {
  for (;;) {
    const std::optional<std::string> answer = app.ui.InputBox(
        "Enter the Host Drive Letter. You can Find the Host in Drvspace.", kCaption, app.HostDrive);
    const std::string typed = answer.value_or("");
    if (typed.empty()) {
      if (Ask(app, "You did not enter a letter, would you like to try again?", Buttons::YesNo) ==
          Answer::Yes)
        continue;
      return false;
    }
    // The answer is tested as typed: "D:" or " D" is no drive letter.
    if (!FileExists(app, typed + ":\\Msdos.sys")) {
      Ask(app, "The drive letter you entered is incorrect, Please try again.");
      continue;
    }
    const std::string letter(1, platform::AsciiUpper(Trim(typed)[0]));
    app.Step("record the host drive", [&] {
      WriteProfileText(app, settings::kFile, section::kInstallLog, key::kHost, letter);
    });
    RecordSize(app);
    Ask(app, kUpdated);
    app.HostDrive = letter;
    app.Step("rewrite the recovery kit", [&] { WriteRecoveryKit(app); });
    return true;
  }
}

}  // namespace

void HandleCompressedDriveChange(SafeApp& app) {
  if (app.WindowsVersion == "4.90") return;
  if (Ask(app,
          "Keepora 2001 has detected that there is a change in Dblspace.ini. If you just "
          "compressed/uncompressed the C Drive click YES.",
          Buttons::YesNo) == Answer::No) {
    RecordSize(app);
    Ask(app, kUpdated);
    return;
  }
  if (Ask(app,
          "Did you create an Empty Drive on C. Make two Drives, one compressed and one "
          "uncompressed on the C Drive? The C Drive is the Host.",
          Buttons::YesNo) == Answer::Yes) {
    RecordSize(app);
    Ask(app, kUpdated);
    return;
  }
  Ask(app,
      "Keepora 2001 will now update. Enter the Drive letter of the host Drive for C Drive in the "
      "next Window");
  if (AskForHostDrive(app)) return;
  Ask(app,
      "Keepora can not run properly until you enter new information. To get back here again "
      "reboot.");
}

}  // namespace keepora::safe
