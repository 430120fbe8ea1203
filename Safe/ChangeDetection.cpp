// The end of the boot check: the sizes measured at this boot ([LOG]) against the sizes of the
// copies the user last saved ([FAILSAFE]), one summary message, the registry text export on a
// plain boot, and the close of the main window.
#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// The wait before the file stages grows by one second at each boot that found the registry still
// in use, up to this bound; a longer wait the user chose is left alone.
constexpr long kLongestRaisedWait = 15;

std::string Setting(SafeApp& app, const char* sectionName, const char* keyName) {
  return ReadProfileText(app, settings::kFile, sectionName, keyName);
}

// A whole decimal number, blanks around it allowed; nothing for anything else.
std::optional<long> WholeNumber(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(' ');
  std::string digits = text.substr(first, last - first + 1);
  bool negative = false;
  if (digits[0] == '-' || digits[0] == '+') {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const long value = std::stol(digits);
  return negative ? -value : value;
}

bool EmptyOrZero(const std::string& size) {
  return size.empty() || size == "0";
}

struct SizePair {
  const char* saved;     // [FAILSAFE]
  const char* measured;  // [LOG]
};

constexpr SizePair kSystemFiles[] = {
    {key::kSizeWinIni, key::kLogWinIni},
    {key::kSizeSystemIni, key::kLogSystemIni},
    {key::kSizeAutoexec, key::kLogAutoexec},
    {key::kSizeConfig, key::kLogConfig},
};

// The saved and measured texts differ; a comparison that cannot be made counts as a change.
bool Changed(SafeApp& app, const SizePair& pair) {
  bool differs = true;
  app.Step(std::string("compare ") + pair.measured, [&] {
    differs =
        Setting(app, section::kFailSafe, pair.saved) != Setting(app, section::kLog, pair.measured);
  });
  return differs;
}

std::string SummaryMessage(bool registryChanged, int systemFilesChanged) {
  if (registryChanged) {
    if (systemFilesChanged == 0)
      return "The Registry has changed. You should Backup to save the current files.";
    if (systemFilesChanged == 1)
      return "The Registry  and 1 system file have changed. You should Backup to save the current "
             "files.";
    return "The Registry and system files have changed. You should Backup to save the current "
           "files.";
  }
  if (systemFilesChanged == 0) return "";
  if (systemFilesChanged == 1)
    return "A system file has changed. You should Backup to save the current files";
  return std::to_string(systemFilesChanged) +
         " system files have changed. You should backup to save the current files.";
}

// The registry was still held by Windows when the sizes were taken. What the diagnostic switch
// shows: the registry sizes as recorded at this boot.
void ShowRegistryDiagnostic(SafeApp& app, const std::string& systemDat, const std::string& userDat,
                            const std::string& classesDat) {
  auto shown = [](const std::string& size) {
    return size.empty() ? std::string("could not be measured") : size + " bytes";
  };
  std::string text = "System.dat " + shown(systemDat) + "\rUser.dat " + shown(userDat);
  if (app.WindowsVersion == "4.90") text += "\rClasses.dat " + shown(classesDat);
  app.MsgBox(text, Buttons::OK, Icon::Information, "Keepora 2001");
}

// A run of digits too long for WholeNumber: far beyond any bound.
bool IsLongDigitRun(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(' ');
  return last - first + 1 > 9 && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(first),
                                             text.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                                             [](char c) { return c >= '0' && c <= '9'; });
}

// Makes the in-use message's promise true: the next boot waits one second longer.
void RaiseWaitTime(SafeApp& app) {
  const std::string text = Setting(app, section::kStart, key::kWaitSeconds);
  // A wait too long to read as a number is longer than the bound already: it is left alone.
  if (IsLongDigitRun(text)) return;
  const std::optional<long> current = WholeNumber(text);
  const long seconds = std::max(current.value_or(0), 0L);
  if (seconds >= kLongestRaisedWait) return;
  WriteProfileText(app, settings::kFile, section::kStart, key::kWaitSeconds,
                   std::to_string(seconds + 1));
}

}  // namespace

void DetectChanges(SafeApp& app) {
  app.Step("set-up completion", [&] {
    if (!Setting(app, section::kInstallLog, key::kBackupDone).empty()) return;
    app.MsgBox(
        "To finish setting up Keepora 2001 you need to backup your current files. Click on Save "
        "Current Files when the Keepora 2001 Interface starts.",
        Buttons::OK, Icon::None, "Keepora 2001");
    app.Step("start Keepface",
             [&] { StartProgram(app, "C:\\keepora\\keepface.exe", platform::kShowNormalFocus); });
    app.EndProgram();
  });

  app.Step("Vmm32.vxd", [&] {
    if (Setting(app, section::kExtras, key::kVmmSize) ==
        Setting(app, section::kLog, key::kLogVmm32))
      return;
    app.MsgBox(
        "The Vmm32.vxd file has changed! You should reboot and if the bootup is successful then "
        "save the current file. On the Keepora interface select Save VMM32",
        Buttons::OK, Icon::None, "Keepora 2001");
  });

  int16_t systemFilesChanged = 0;
  for (const SizePair& pair : kSystemFiles) {
    if (Changed(app, pair)) ++systemFilesChanged;
  }
  bool registryChanged = false;
  if (Changed(app, {key::kSizeUserDat, key::kLogUserDat})) registryChanged = true;
  if (Changed(app, {key::kSizeSystemDat, key::kLogSystemDat})) registryChanged = true;
  if (app.WindowsVersion == "4.90" && Changed(app, {key::kSizeClassesDat, key::kLogClassesDat}))
    registryChanged = true;

  app.Step("default pointer", [&] {
    app.ui.SetPointer(platform::Pointer::Default);
    app.ui.DoEvents();
  });

  if (app.WindowsVersion != "4.90") {
    bool dblspaceChanged = true;
    app.Step("compare Dblspace.ini", [&] {
      const std::optional<long> recorded =
          WholeNumber(Setting(app, section::kInstallLog, key::kCompressed));
      const uint64_t current = FileLen(app, "C:\\Dblspace.ini");
      dblspaceChanged = !recorded || *recorded < 0 || static_cast<uint64_t>(*recorded) != current;
    });
    if (dblspaceChanged) {
      app.Step("compressed-drive handling", [&] { HandleCompressedDriveChange(app); });
    }
  }

  app.Step("registry in use", [&] {
    const std::string userDat = Setting(app, section::kLog, key::kLogUserDat);
    const std::string systemDat = Setting(app, section::kLog, key::kLogSystemDat);
    const std::string classesDat =
        app.WindowsVersion == "4.90" ? Setting(app, section::kLog, key::kLogClassesDat) : "";
    const bool inUse = EmptyOrZero(userDat) || EmptyOrZero(systemDat) ||
                       (app.WindowsVersion == "4.90" && EmptyOrZero(classesDat));
    if (!inUse) return;
    if (Setting(app, section::kStart, key::kDiagnostic) == "0") {
      app.Step("registry diagnostic",
               [&] { ShowRegistryDiagnostic(app, systemDat, userDat, classesDat); });
    }
    if (Setting(app, section::kStart, key::kNoWaitMessage) != "1") {
      app.MsgBox(
          "The Registry was still in use when Keepora 2001 started.  Keepora 2001 will increase "
          "the WAIT TIME! Keepora may need up to 10 reboots to adjust the Wait Time.",
          Buttons::OK, Icon::None, "Keepora 2001");
    }
    app.Step("raise the wait time", [&] { RaiseWaitTime(app); });
    app.CloseMainWindow();
  });

  app.Step("summary", [&] {
    const std::string message = SummaryMessage(registryChanged, systemFilesChanged);
    if (!message.empty()) app.MsgBox(message, Buttons::OK, Icon::Information, "Keepora 2001");
  });

  if (app.commandLine.empty()) {
    app.Step("registry text export", [&] { ExportRegistryText(app); });
  }

  app.CloseMainWindow();
}

}  // namespace keepora::safe
