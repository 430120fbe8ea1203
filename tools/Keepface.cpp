/*
 * Parses a keepface command line into a command word, the machine folder and the --force flag,
 * then hands the opened machine to one function of the keepface namespace per command. Every check
 * of the line runs before the machine is opened, and each failed check throws UsageError. A help
 * or version request wins over everything else on the line. All UsageErrors, including those
 * thrown by FindSwitch, are caught at the end of RunKeepface and reported through ReportUsage.
 */
#include "tools/Keepface.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "Keepface/Commands.h"
#include "platform/Machine.h"
#include "tools/CommandLine.h"

namespace keepora::tools {

namespace {

// Program name that prefixes error lines and appears in the version line.
constexpr const char* kName = "keepface";

// Folds ASCII case so that commands and on/off match in any case; each char passes through
// unsigned char because std::tolower is undefined for negative values other than EOF.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The switch a "set" command line names, checked before the machine is opened.
const keepface::Switch& FindSwitch(const std::vector<std::string>& args) {
  // Takes the word list, not the raw arguments; the caller has made sure that args[2], the switch
  // name after "set DIR", exists.
  const keepface::Switch* found = keepface::FindSwitch(args[2]);
  if (!found)
    throw UsageError{
        "no switch named \"" + args[2] + "\"",
        "The switches are Boot, Shortcut, ShortName, Networkshutdown, Output and CAB."};
  // A set line must hold exactly four words, such as "set m Boot ON", and the last word is
  // compared case-insensitively, so "On" and "off" both pass.
  if (args.size() != 4 || (Lower(args[3]) != "on" && Lower(args[3]) != "off"))
    throw UsageError{"set " + std::string(found->name) + " needs on or off",
                     "For example: keepface set DIR " + std::string(found->name) + " on"};
  return *found;
}

}  // namespace

std::string KeepfaceUsage() {
  return "Usage: keepface COMMAND DIR [--force]\n"
         "       keepface set DIR [SWITCH on|off]\n"
         "\n"
         "The product's interface program as a command, on the machine in folder DIR.\n"
         "\n"
         "  save DIR [--force]         Save Current Files: copies the registry, System.ini,\n"
         "                             Win.ini, Autoexec.bat and Config.sys into C:\\Keepora,\n"
         "                             records their sizes and that the files are saved.\n"
         "                             A missing Autoexec.bat or Config.sys (the kit deletes\n"
         "                             them) is first put back from its saved copy.\n"
         "  save-vmm DIR [--force]     Save VMM32: copies Vmm32.vxd and records its size.\n"
         "  update-safe DIR [--force]  Refreshes the second-level store C:\\Keepora\\Safe and\n"
         "                             the date the boot check's reminder reads.\n"
         "  report DIR                 Backup File Report: each start-up file's live size, its\n"
         "                             saved size and whether they match (exit status 0 when\n"
         "                             all match, 1 when one differs).\n"
         "  set DIR                    Shows the switches.\n"
         "  set DIR SWITCH on|off      Sets a switch: Boot, Shortcut, ShortName,\n"
         "                             Networkshutdown, Output, CAB.\n"
         "\n"
         "The saving commands refuse, and copy nothing, when a file they would save is missing,\n"
         "empty, or a registry file that does not read as one: a bad file never replaces a good\n"
         "copy. --force saves the files as they are.\n"
         "\n"
         "Options: -h, --help  this text;  --version  the version.\n"
         "Exit status: 0 done, 1 failed or refused (report: a file differs), 2 wrong usage.\n";
}

int RunKeepface(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.empty())
      throw UsageError{"no command given",
                       "Give a command and the machine folder, for example: keepface save machine"};
    std::vector<std::string> words;
    bool force = false;
    // Every argument is scanned before any other check, so -h or --version anywhere on the line
    // prints and returns 0, even after an unknown command; --force may stand at any position, and
    // a lone "-" counts as a word.
    for (const auto& arg : args) {
      if (arg == "--help" || arg == "-h" || arg == "help") {
        out << KeepfaceUsage();
        return kExitOk;
      }
      if (arg == "--version") {
        out << VersionLine(kName);
        return kExitOk;
      }
      if (arg == "--force")
        force = true;
      else if (arg.size() > 1 && arg[0] == '-')
        throw UsageError{"unknown option " + arg, ""};
      else
        words.push_back(arg);
    }
    // Messages below show the lowercased command, except the unknown-command error, which quotes
    // the word as it was typed.
    const std::string command = Lower(words[0]);
    const bool saving = command == "save" || command == "save-vmm" || command == "update-safe";
    if (!saving && command != "report" && command != "set")
      throw UsageError{"unknown command \"" + words[0] + "\"",
                       "The commands are save, save-vmm, update-safe, report and set."};
    if (force && !saving) throw UsageError{"--force belongs to the saving commands", ""};
    if (words.size() < 2)
      throw UsageError{command + " needs the machine folder",
                       "For example: keepface " + command + " machine"};
    // Checking the switch here means a wrong set line fails as a usage error without the machine
    // being opened; the same lookup runs again at the end to get the switch.
    if (command == "set" && words.size() > 2) FindSwitch(words);
    if (command != "set" && words.size() > 2)
      throw UsageError{"too many words after " + command + ": " + words[2], ""};
    // An open failure prints its message and counts as a failed run, not as wrong usage.
    auto opened = platform::Machine::Open(words[1]);
    if (!opened.ok()) {
      err << kName << ": " << opened.error().message << "\n";
      return kExitFailed;
    }
    platform::Machine& machine = **opened;
    if (command == "save") return keepface::Save(machine, force, out, err);
    if (command == "save-vmm") return keepface::SaveVmm32(machine, force, out, err);
    if (command == "update-safe") return keepface::UpdateTheSafe(machine, force, out, err);
    if (command == "report") return keepface::BackupFileReport(machine, out);
    // Only set reaches this point: two words list the switches; otherwise FindSwitch has already
    // verified words[3] as on or off.
    if (words.size() == 2) return keepface::ShowSwitches(machine, out);
    return keepface::SetSwitch(machine, FindSwitch(words), Lower(words[3]) == "on", out, err);
  } catch (const UsageError& usage) {
    return ReportUsage(err, kName, usage);
  }
}

}  // namespace keepora::tools
