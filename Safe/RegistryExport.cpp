// The text version of the whole registry in the Windows directory: offered once, named by the
// user, made by the registry editor's export, and refreshed when it is a week old.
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
constexpr const char* kPlainNameMessage =
    "The name must be a plain file name, without a drive or a folder, such as Backup.reg. The "
    "file is kept in the Windows folder.";

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A bare file name the MS-DOS prompt and the registry editor can take: no folder part, no
// character Windows refuses in a name, no quote that could change the editor's command line.
bool IsBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 32 || std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
      return false;
  return true;
}

// Asks for the export's name; returns false when the routine ends here.
bool AskForName(SafeApp& app, const std::string& settingsFile) {
  if (app.MsgBox("Do you want Keepora to create a text version of the Registry? This can be a "
                 "valueable tool should the Registry database ever become corrupt.",
                 Buttons::YesNo, Icon::None, kCaption) == Answer::No) {
    if (app.MsgBox("Do you want Keepora to ask you again?", Buttons::YesNo, Icon::None, kCaption) ==
        Answer::No)
      WriteProfileText(app, settingsFile, section::kBackup, key::kSpace, "0");
    return false;
  }
  // A name with a folder part or a quote would make the export land elsewhere than the Windows
  // directory or change the editor's command line: the user is told and asked again; no name
  // (or Cancel) ends here.
  std::string name;
  for (;;) {
    const auto answer = app.ui.InputBox("Tell me the name you want to use for the backup file.",
                                        kCaption, "Backup.reg");
    name = Trim(answer.value_or(""));
    if (name.empty()) return false;
    if (IsBareFileName(name)) break;
    app.MsgBox(kPlainNameMessage, Buttons::OK, Icon::None, kCaption);
  }
  if (name.size() > 12) {
    // A throw-away file in the store gives the name its short form. A file of that name that is
    // already there (one of the product's own) only lends its short name: it is neither written
    // into nor deleted.
    const std::string scratch = "C:\\Keepora\\" + name;
    const bool existed = FileExists(app, scratch);
    if (!existed) {
      WriteProfileText(app, scratch, section::kBackup, key::kName, name);
      WaitSeconds(app, 1);
    }
    const std::string shortPath = ShortPathOf(app, scratch);
    const std::string shortName = shortPath.size() > 11 ? shortPath.substr(11) : "";
    app.MsgBox("The backup file will be renamed " + shortName, Buttons::OK, Icon::None, kCaption);
    if (!existed && !shortName.empty())
      app.Step("delete the scratch file", [&] { Kill(app, "C:\\Keepora\\" + shortName); });
    name = shortName;
  }
  WriteProfileText(app, settingsFile, section::kBackup, key::kName, name);
  app.MsgBox("You may read the help file to learn how to use this new tool", Buttons::OK,
             Icon::None, kCaption);
  return true;
}

}  // namespace

void ExportRegistryText(SafeApp& app) {
  const std::string settingsFile = app.WindowsDirectory + "\\Keepora.ini";
  if (ReadProfileText(app, settingsFile, section::kBackup, key::kSpace) == "0") return;

  const std::string regedit = app.WindowsDirectory + "\\Regedit.exe";
  if (!FileExists(app, regedit))
    app.MsgBox("RegEdit.exe is missing.", Buttons::OK, Icon::None, kCaption);

  std::string name = ReadProfileText(app, settingsFile, section::kBackup, key::kName);
  if (name.empty()) {
    if (!AskForName(app, settingsFile)) return;
    name = ReadProfileText(app, settingsFile, section::kBackup, key::kName);
  } else {
    const std::string exportFile = app.WindowsDirectory + "\\" + name;
    if (FileExists(app, exportFile)) {
      const auto age = platform::DaysBetween(FileDateTime(app, exportFile), app.Now());
      if (age < 8) return;
      if (app.MsgBox("The backup exported Registry is more than 7 days old. Keepora will update "
                     "the exported Registry file when you click on OK.",
                     Buttons::OKCancel, Icon::None, kCaption) == Answer::Cancel)
        return;
    }
  }
  // A stored name that is no bare file name is not handed to the editor.
  if (!IsBareFileName(name)) return;

  app.ui.SetPointer(platform::Pointer::Hourglass);
  app.Step("export the registry", [&] {
    RunAndWait(app, regedit + " /e \"" + app.WindowsDirectory + "\\" + name + "\"",
               platform::kShowHide);
  });
  app.ui.SetPointer(platform::Pointer::Default);
}

}  // namespace keepora::safe
