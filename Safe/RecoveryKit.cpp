// The MS-DOS recovery kit: the batch files in C:\Keepora (and the launcher C:\Keepora.bat) that
// put the saved start-up files back when Windows no longer starts. The line lists live in
// KitFiles.cpp; this file gathers the facts of the machine and writes the files in their order.
#include <cctype>
#include <optional>
#include <span>
#include <string>

#include "Safe/KitFiles.h"
#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Text.h"

namespace keepora::safe {

namespace {

constexpr const char* kKitFolder = "C:\\Keepora";
constexpr const char* kSourcePathKey = "software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kSourcePathValue = "sourcepath";

std::string KitPath(const char* name) {
  return std::string(kKitFolder) + "\\" + name;
}

// The host drive as the batch files name it: one upper-case letter without colon.
std::string HostLetter(const std::string& recorded) {
  for (char c : recorded) {
    if (c == ' ' || c == '\t') continue;
    return platform::AsciiUpper(std::string(1, c));
  }
  return "";
}

// The facts every kit file shares. The live registry files are those of the edition; start-up's
// refresh of Keepora.bat runs before the boot check has set them, so they are derived here then.
kit::KitFacts BaseFacts(SafeApp& app) {
  kit::KitFacts f;
  f.W = app.WindowsDirectory;
  f.S = app.SystemDirectory;
  f.edition = app.WindowsEdition;
  f.version = app.WindowsVersion;
  f.M = std::string(kit::kSupportAddress);
  const bool is95 = app.WindowsEdition == "95";
  f.RS = !app.RegistrySystemFile.empty() ? app.RegistrySystemFile
                                         : f.W + (is95 ? "\\System.da0" : "\\System.dat");
  f.RU = !app.RegistryUserFile.empty() ? app.RegistryUserFile
                                       : f.W + (is95 ? "\\User.da0" : "\\User.dat");
  f.H = app.WindowsDriveLetter();
  return f;
}

// A directory look-up that sees ordinary files only: hidden and system files count as absent.
bool OrdinaryFileExists(SafeApp& app, const std::string& path) {
  auto found = app.machine.files().Find(path, 0);
  return found.ok() && !found->empty();
}

void WriteKitFile(SafeApp& app, const std::string& path, std::span<const kit::KitLine> table,
                  const kit::KitFacts& facts) {
  app.Step("write " + path, [&] { WriteTextFile(app, path, kit::Render(table, facts)); });
}

// The Windows setup program for Winstall.bat, or nothing.
std::optional<std::string> FindSetupProgram(SafeApp& app, std::string source) {
  if (source.empty() || source.back() != '\\') source += '\\';
  const std::string& w = app.WindowsDirectory;
  for (const char* options : {"\\Options\\Cabs\\Setup.exe", "\\Options\\Install\\Setup.exe"}) {
    if (OrdinaryFileExists(app, w + options)) return w + options;
  }
  // A diskette is no place to install from at the MS-DOS prompt; an empty source names nothing.
  if (source == "\\" || platform::AsciiUpper(source[0]) == 'A') {
    return std::nullopt;
  }
  for (const char* program : {"Setup.exe", "Purge.exe"}) {
    if (OrdinaryFileExists(app, source + program)) return ShortPathOf(app, source + program);
  }
  return std::nullopt;
}

void WriteSetupLauncher(SafeApp& app, const std::string& source) {
  std::optional<std::string> program;
  app.Step("find the Windows setup program", [&] { program = FindSetupProgram(app, source); });
  if (!program) return;
  app.Step("record the Windows setup program", [&] {
    WriteProfileText(app, settings::kFile, settings::section::kStart, settings::key::kWindows,
                     *program);
  });
  if (program->empty()) return;
  kit::KitFacts facts = BaseFacts(app);
  facts.P = *program;
  WriteKitFile(app, KitPath("Winstall.bat"), kit::WinstallBat(), facts);
}

void WriteOldRegBat(SafeApp& app, std::span<const kit::KitLine> form,
                    const std::string& registryFile) {
  kit::KitFacts facts = BaseFacts(app);
  facts.R = registryFile;
  app.Step("look for C:\\Classes.1st",
           [&] { facts.classes1stExists = FileExists(app, "C:\\Classes.1st"); });
  WriteKitFile(app, KitPath("OldReg.bat"), form, facts);
}

void WriteKeeporaBat(SafeApp& app, kit::KitFacts facts) {
  app.Step("read the Windows directory attributes",
           [&] { facts.windowsDirAttributes = GetAttr(app, app.WindowsDirectory); });
  // Pending window messages are handled once before the file is closed.
  app.ui.DoEvents();
  WriteKitFile(app, KitPath("Keepora.bat"), kit::KeeporaBat(), facts);
}

}  // namespace

std::string FindInstallTimeRegistry(SafeApp& app) {
  for (const char* candidate : {"C:\\System.1st", "C:\\System.dat"}) {
    if (FileExists(app, candidate)) return candidate;
  }
  return "";
}

void WriteOldRegBatFormB(SafeApp& app, const std::string& registryFile) {
  WriteOldRegBat(app, kit::OldRegBatFormB(), registryFile);
}

void WriteRecoveryKit(SafeApp& app) {
  kit::KitFacts facts = BaseFacts(app);

  std::string recordedHost;
  app.Step("read the host drive", [&] {
    recordedHost =
        ReadProfileText(app, settings::kFile, settings::section::kInstallLog, settings::key::kHost);
  });
  if (!HostLetter(recordedHost).empty()) facts.H = HostLetter(recordedHost);

  std::string source;
  app.Step("read the Windows source path", [&] {
    source = ReadRegistryValue(app, kHkeyLocalMachine, kSourcePathKey, kSourcePathValue);
  });

  if (app.KitRefreshOnly) {
    facts.H = app.WindowsDriveLetter();
    WriteKeeporaBat(app, facts);
    return;
  }

  WriteSetupLauncher(app, source);

  std::string registryFile;
  app.Step("find the install-time registry", [&] { registryFile = FindInstallTimeRegistry(app); });
  if (!registryFile.empty()) {
    app.Step("record the install-time registry", [&] {
      WriteProfileText(app, settings::kFile, settings::section::kFailSafe, settings::key::kFirst,
                       "1");
    });
    WriteOldRegBat(app, kit::OldRegBatFormA(), registryFile);
  } else {
    app.Step("record no install-time registry", [&] {
      WriteProfileText(app, settings::kFile, settings::section::kFailSafe, settings::key::kFirst,
                       "0");
    });
  }

  WriteKitFile(app, "C:\\Keepora.bat", kit::LauncherBat(), facts);
  WriteKeeporaBat(app, facts);
  WriteKitFile(app, KitPath("Keepora1.bat"), kit::Keepora1Bat(), facts);

  const std::pair<const char*, std::span<const kit::KitLine>> tools[] = {
      {"Scan.bat", kit::ScanBat()},         {"Bootlog.bat", kit::BootlogBat()},
      {"Anti.bat", kit::AntiBat()},         {"Windows.bat", kit::WindowsBat()},
      {"IosError.bat", kit::IosErrorBat()}, {"Restore.bat", kit::RestoreBat()},
      {"Help.bat", kit::HelpBat()},
  };
  for (const auto& [name, table] : tools) WriteKitFile(app, KitPath(name), table, facts);
}

}  // namespace keepora::safe
