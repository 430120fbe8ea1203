#include "tools/Keepface.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>

#include "Safe/BackupStore.h"
#include "Safe/KitFiles.h"
#include "common/Settings.h"
#include "platform/Machine.h"
#include "platform/RegText.h"
#include "tools/CommandLine.h"

namespace keepora::tools {

namespace {

namespace key = settings::key;
namespace section = settings::section;
namespace store = safe::store;

constexpr const char* kName = "keepface";
constexpr uint32_t kProtected = platform::kAttrArchive | platform::kAttrSystem |
                                platform::kAttrHidden | platform::kAttrReadOnly;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One copy the command takes: where from, where to, the live file it stands for (the registry
// file Windows uses, which on Windows 95 is refreshed into the .da0 file first), and the key
// that records its size.
struct PlannedCopy {
  std::string live;
  std::string source;
  std::string target;
  std::string sizeKey;
  std::string registryRoot;  // the root the registry file's keys start with; "" = no registry
  bool protectedBetweenRuns = false;
};

struct Session {
  std::unique_ptr<platform::Machine> machine;
  std::string edition;
  bool force = false;
};

std::string LiveFileOf(const store::StoreCopy& copy, const platform::MachineFacts& facts,
                       const std::string& edition) {
  // The registry files Windows uses are the .dat files on every edition.
  switch (copy.source) {
    case store::Source::RegistrySystem:
      return facts.windowsDirectory + "\\SYSTEM.DAT";
    case store::Source::RegistryUser:
      return facts.windowsDirectory + "\\USER.DAT";
    default:
      return store::SourcePath(copy, facts.windowsDirectory, facts.systemDirectory, edition);
  }
}

std::string RootOf(const store::StoreCopy& copy) {
  switch (copy.source) {
    case store::Source::RegistrySystem:
      return "HKEY_LOCAL_MACHINE";
    case store::Source::RegistryUser:
      return "HKEY_USERS";
    case store::Source::RegistryClasses:
      return "HKEY_CLASSES_ROOT";
    default:
      return "";
  }
}

PlannedCopy Plan(const Session& s, const store::StoreCopy& copy) {
  const auto& facts = s.machine->Facts();
  PlannedCopy planned;
  planned.live = LiveFileOf(copy, facts, s.edition);
  planned.source =
      store::SourcePath(copy, facts.windowsDirectory, facts.systemDirectory, s.edition);
  planned.target = copy.Path();
  planned.sizeKey = copy.sizeKey;
  planned.registryRoot = RootOf(copy);
  planned.protectedBetweenRuns = copy.protectedBetweenRuns;
  return planned;
}

// Why the live file must not be saved, or "" when it is fit to save.
std::string Unfit(platform::Machine& machine, const PlannedCopy& copy) {
  auto& files = machine.files();
  auto length = files.FileLength(copy.live);
  if (!length.ok()) return copy.live + " is missing";
  if (*length == 0) return copy.live + " is empty (0 bytes)";
  if (copy.registryRoot.empty()) return "";
  auto text = files.ReadFile(copy.live);
  if (!text.ok()) return copy.live + " cannot be read: " + text.error().message;
  auto sections = platform::reg::ParseRegText(*text);
  if (!sections.ok())
    return copy.live + " does not read as a registry file (" + sections.error().message + ")";
  const bool ownKeys = std::any_of(sections->begin(), sections->end(), [&](const auto& section) {
    return Lower(section.keyName.substr(0, section.keyName.find('\\'))) == Lower(copy.registryRoot);
  });
  if (!ownKeys)
    return copy.live + " does not read as a registry file (no " + copy.registryRoot + " keys)";
  return "";
}

// Refuses, naming every unfit file, unless forced. Returns false when nothing may be copied.
bool CheckFit(Session& s, const std::vector<PlannedCopy>& plan, std::ostream& out,
              std::ostream& err) {
  std::vector<std::string> problems;
  for (const auto& copy : plan)
    if (std::string why = Unfit(*s.machine, copy); !why.empty()) problems.push_back(why);
  if (problems.empty()) return true;
  if (s.force) {
    for (const auto& why : problems) out << "warning: " << why << "; saved anyway (--force)\n";
    return true;
  }
  for (const auto& why : problems) err << kName << ": " << why << "\n";
  err << "Nothing was saved: the good copies in C:\\Keepora are kept. Let the boot check repair "
         "the machine (or put the file right) and save again; give --force to save the files as "
         "they are.\n";
  return false;
}

std::string Today(platform::Machine& machine) {
  return machine.locale().FormatShortDate(machine.clock().Now());
}

std::string SizeOf(platform::Machine& machine, const std::string& path) {
  auto length = machine.files().FileLength(path);
  return length.ok() ? std::to_string(*length) : std::string();
}

bool WriteSetting(platform::Machine& machine, const char* sectionName, const char* keyName,
                  const std::string& value, std::ostream& err) {
  if (machine.profiles().WriteString(settings::kFile, sectionName, keyName, value)) return true;
  err << kName << ": cannot write [" << sectionName << "] " << keyName << " in "
      << machine.profiles().ResolveName(settings::kFile) << "\n";
  return false;
}

// Windows 95 copies its live registry to System.da0 and User.da0 at every successful start, and
// the saved copies are taken from those: the user saves in a session that Windows started.
bool RefreshDa0Files(Session& s, std::ostream& err) {
  if (s.edition != "95") return true;
  auto& files = s.machine->files();
  const auto& facts = s.machine->Facts();
  bool ok = true;
  for (const char* name : {"System", "User"}) {
    const std::string live = facts.windowsDirectory + "\\" + name + ".dat";
    const std::string da0 = facts.windowsDirectory + "\\" + name + ".da0";
    const auto attributes = files.GetAttributes(da0);
    if (attributes.ok()) (void)files.SetAttributes(da0, platform::kAttrArchive);
    if (platform::Status copied = files.CopyFile(live, da0); !copied.ok()) {
      err << kName << ": cannot refresh " << da0 << ": " << copied.error().message << "\n";
      ok = false;
    }
    if (attributes.ok()) (void)files.SetAttributes(da0, *attributes);
  }
  return ok;
}

// Copies every planned file, recording each size under [FAILSAFE] when the copy has a size key.
bool CopyAll(Session& s, const std::vector<PlannedCopy>& plan, std::ostream& out,
             std::ostream& err) {
  auto& files = s.machine->files();
  bool ok = true;
  for (const auto& copy : plan) {
    if (files.Stat(copy.target).ok())
      (void)files.SetAttributes(copy.target, platform::kAttrArchive);
    if (platform::Status copied = files.CopyFile(copy.source, copy.target); !copied.ok()) {
      err << kName << ": cannot save " << copy.source << " as " << copy.target << ": "
          << copied.error().message << "\n";
      ok = false;
    } else {
      out << "saved " << copy.live << " as " << copy.target << "\n";
    }
    if (copy.protectedBetweenRuns) (void)files.SetAttributes(copy.target, kProtected);
    if (!copy.sizeKey.empty())
      ok &= WriteSetting(*s.machine, section::kFailSafe, copy.sizeKey.c_str(),
                         SizeOf(*s.machine, copy.target), err);
  }
  return ok;
}

// --- save, save-vmm, update-safe ------------------------------------------------------------

// The start-up files the recovery kit deletes (its help says that Keepora can put them back when
// the user saves): a save puts a missing one back from its saved copy first.
constexpr const char* kPutBackBySave[] = {"Autoexec.bat", "Config.sys"};

bool PutBackBySave(const store::StoreCopy& copy) {
  return std::any_of(std::begin(kPutBackBySave), std::end(kPutBackBySave),
                     [&](const char* name) { return Lower(name) == Lower(copy.name); });
}

// Puts back each missing file of kPutBackBySave whose saved copy exists. False when one could
// not be put back.
bool PutBackRemovedFiles(Session& s, std::ostream& out, std::ostream& err) {
  auto& files = s.machine->files();
  bool ok = true;
  for (const char* name : kPutBackBySave) {
    const store::StoreCopy* copy = store::FindCopy(store::Level::First, name);
    if (!copy || !store::AppliesTo(*copy, s.edition)) continue;
    const PlannedCopy planned = Plan(s, *copy);
    if (files.Stat(planned.live).ok() || !files.Stat(planned.target).ok()) continue;
    if (platform::Status copied = files.CopyFile(planned.target, planned.live); !copied.ok()) {
      err << kName << ": cannot put " << planned.live << " back from " << planned.target << ": "
          << copied.error().message << "\n";
      ok = false;
      continue;
    }
    (void)files.SetAttributes(planned.live, platform::kAttrArchive);
    out << "put back " << planned.live << " from its saved copy " << planned.target << "\n";
  }
  return ok;
}

int Save(Session& s, std::ostream& out, std::ostream& err) {
  if (!PutBackRemovedFiles(s, out, err)) return kExitFailed;
  std::vector<PlannedCopy> plan;
  for (const store::StoreCopy* copy : store::SizedCopies(s.edition)) plan.push_back(Plan(s, *copy));
  if (!CheckFit(s, plan, out, err)) return kExitFailed;
  bool ok = RefreshDa0Files(s, err);
  ok &= CopyAll(s, plan, out, err);
  ok &= WriteSetting(*s.machine, section::kInstallLog, key::kBackupDone, "1", err);
  if (ok) out << "The current files are saved: the boot check compares the machine with them.\n";
  return ok ? kExitOk : kExitFailed;
}

int SaveVmm(Session& s, std::ostream& out, std::ostream& err) {
  const store::StoreCopy* vmm = store::FindCopy(store::Level::First, "Vmm32.vxd");
  std::vector<PlannedCopy> plan{Plan(s, *vmm)};
  if (!CheckFit(s, plan, out, err)) return kExitFailed;
  bool ok = CopyAll(s, plan, out, err);
  ok &= WriteSetting(*s.machine, section::kExtras, key::kVmmSize,
                     SizeOf(*s.machine, plan.front().live), err);
  ok &= WriteSetting(*s.machine, section::kExtras, key::kLastVmm, Today(*s.machine), err);
  return ok ? kExitOk : kExitFailed;
}

int UpdateSafe(Session& s, std::ostream& out, std::ostream& err) {
  std::vector<PlannedCopy> plan;
  for (const auto& copy : store::Copies())
    if (copy.level == store::Level::Second && store::AppliesTo(copy, s.edition))
      plan.push_back(Plan(s, copy));
  if (!CheckFit(s, plan, out, err)) return kExitFailed;
  auto& files = s.machine->files();
  if (!files.Stat(store::kSecondLevelFolder).ok()) {
    if (auto made = files.CreateDirectory(store::kSecondLevelFolder); !made.ok()) {
      err << kName << ": cannot make " << store::kSecondLevelFolder << ": " << made.error().message
          << "\n";
      return kExitFailed;
    }
  }
  bool ok = RefreshDa0Files(s, err);
  ok &= CopyAll(s, plan, out, err);
  ok &= WriteSetting(*s.machine, section::kStart, key::kBDate, Today(*s.machine), err);
  if (ok) out << "The second-level store C:\\Keepora\\Safe is refreshed.\n";
  return ok ? kExitOk : kExitFailed;
}

// --- report ---------------------------------------------------------------------------------

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Whether the kit's restore file (C:\Keepora\Keepora.bat, read from its own lines) copies the
// store copy back over the live file.
bool RestoredByKit(const Session& s, const store::StoreCopy& copy) {
  const auto& facts = s.machine->Facts();
  safe::kit::KitFacts kit;
  kit.W = facts.windowsDirectory;
  kit.S = facts.systemDirectory;
  kit.H = "C";
  kit.edition = s.edition;
  kit.version = facts.version;
  const std::string wanted = "COPY " + Upper(copy.Path()) + " ";
  for (const std::string& line : safe::kit::RenderLines(safe::kit::KeeporaBat(), kit))
    if (Upper(line).find(wanted) != std::string::npos) return true;
  return false;
}

// What mends a start-up file in the given state of the report.
std::string MendOf(const Session& s, const store::StoreCopy& copy, const std::string& state) {
  if (state == "never saved") return "keepface save records it";
  const bool kit = RestoredByKit(s, copy);
  if (state == "MISSING") {
    if (*copy.repairTarget) return "a Windows start (Safe) puts the saved copy back";
    if (PutBackBySave(copy)) return "keepface save puts the saved copy back";
    if (Lower(copy.name) == "dblspace.ini") return "a Windows start (Safe) makes it anew";
    if (kit) return "the kit (KEEPORA at the MS-DOS prompt) puts the saved copy back";
    return "nothing of Keepora: put the file back from the Windows disks";
  }
  if (kit)
    return "the kit (KEEPORA at the MS-DOS prompt) puts the saved copy back; if the change is "
           "wanted, keepface save";
  return "keepface save, if the change is wanted (nothing of Keepora puts the saved copy back)";
}

int Report(Session& s, std::ostream& out) {
  auto& m = *s.machine;
  auto& profiles = m.profiles();
  const auto& facts = m.Facts();
  out << "Backup File Report: Windows " << s.edition << ", copies in " << store::kFolder << "\n\n";
  out << std::left << std::setw(28) << "File" << std::right << std::setw(12) << "Live size"
      << std::setw(12) << "Saved size"
      << "  State\n";
  int differing = 0;
  for (const auto& copy : store::Copies()) {
    if (copy.level != store::Level::First || !store::AppliesTo(copy, s.edition)) continue;
    const std::string live = LiveFileOf(copy, facts, s.edition);
    std::string saved;
    if (*copy.sizeKey)
      saved = profiles.GetString(settings::kFile, section::kFailSafe, copy.sizeKey, "", 255);
    else if (std::string(copy.name) == "Vmm32.vxd")
      saved = profiles.GetString(settings::kFile, section::kExtras, key::kVmmSize, "", 255);
    else
      saved = SizeOf(m, copy.Path());
    const std::string liveSize = SizeOf(m, live);
    std::string state = "same";
    if (liveSize.empty())
      state = "MISSING";
    else if (liveSize == "0")
      state = "EMPTY";
    else if (saved.empty())
      state = "never saved";
    else if (saved != liveSize)
      state = "CHANGED";
    if (state != "same") ++differing;
    out << std::left << std::setw(28) << live << std::right << std::setw(12)
        << (liveSize.empty() ? "-" : liveSize) << std::setw(12) << (saved.empty() ? "-" : saved)
        << "  " << state << "\n";
    if (state != "same") out << "    mended by: " << MendOf(s, copy, state) << "\n";
  }
  out << "\n";
  if (differing == 0) {
    out << "Every start-up file matches its saved size.\n";
    return kExitOk;
  }
  out << differing << (differing == 1 ? " file differs" : " files differ")
      << " from the saved copies; each names what mends it. Once the machine is right, "
         "\"keepface save\" records the current files.\n";
  return kExitFailed;
}

// --- switches -------------------------------------------------------------------------------

struct Switch {
  const char* name;
  const char* section;
  const char* key;
  const char* on;
  const char* off;
  const char* meaning;  // what "on" means
};

const std::vector<Switch> kSwitches = {
    {"Boot", section::kStart, key::kBoot, "2", "0",
     "on: the boot check runs at every start and Exit runs its checks; off: both stand down"},
    {"Shortcut", section::kStart, key::kShortcut, "0", "1",
     "on: the boot check puts the desktop shortcut back when it is gone"},
    {"ShortName", section::kSystemCheck, key::kShortName, "1", "0",
     "on: the folder listing Keepora.sys holds short (8.3) paths"},
    {"Networkshutdown", section::kExtras, key::kNetworkShutdown, "1", "0",
     "on: Exit checks and shows its dialog; off: Exit ends at once (a network shutdown)"},
    {"Output", section::kExtras, key::kOutput, "1", "0",
     "on: the next Exit only asks for the Windows cabinet file"},
    {"CAB", section::kExtras, key::kCab, "1", "",
     "on: Exit's cabinet request skips the choice of the expected cabinet name"},
};

std::string SwitchState(platform::Machine& m, const Switch& sw) {
  const std::string value = m.profiles().GetString(settings::kFile, sw.section, sw.key, "", 255);
  if (value == sw.on) return "on";
  if (value == sw.off) return "off";
  return value.empty() ? "not set" : "\"" + value + "\"";
}

// The switch a "set" command line names, checked before the machine is opened.
std::vector<Switch>::const_iterator FindSwitch(const std::vector<std::string>& args) {
  const auto found = std::find_if(kSwitches.begin(), kSwitches.end(), [&](const Switch& sw) {
    return Lower(sw.name) == Lower(args[2]);
  });
  if (found == kSwitches.end())
    throw UsageError{
        "no switch named \"" + args[2] + "\"",
        "The switches are Boot, Shortcut, ShortName, Networkshutdown, Output and CAB."};
  if (args.size() != 4 || (Lower(args[3]) != "on" && Lower(args[3]) != "off"))
    throw UsageError{"set " + std::string(found->name) + " needs on or off",
                     "For example: keepface set DIR " + std::string(found->name) + " on"};
  return found;
}

int Set(Session& s, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 2) {
    for (const auto& sw : kSwitches)
      out << std::left << std::setw(16) << sw.name << std::setw(9) << SwitchState(*s.machine, sw)
          << sw.meaning << "\n";
    return kExitOk;
  }
  const auto found = FindSwitch(args);
  const bool on = Lower(args[3]) == "on";
  if (!WriteSetting(*s.machine, found->section, found->key, on ? found->on : found->off, err))
    return kExitFailed;
  out << found->name << " is " << (on ? "on" : "off") << " ([" << found->section << "] "
      << found->key << "=" << (on ? found->on : found->off) << ")\n";
  return kExitOk;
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
    const std::string command = Lower(words[0]);
    const bool saving = command == "save" || command == "save-vmm" || command == "update-safe";
    if (!saving && command != "report" && command != "set")
      throw UsageError{"unknown command \"" + words[0] + "\"",
                       "The commands are save, save-vmm, update-safe, report and set."};
    if (force && !saving) throw UsageError{"--force belongs to the saving commands", ""};
    if (words.size() < 2)
      throw UsageError{command + " needs the machine folder",
                       "For example: keepface " + command + " machine"};
    if (command == "set" && words.size() > 2) FindSwitch(words);
    if (command != "set" && words.size() > 2)
      throw UsageError{"too many words after " + command + ": " + words[2], ""};
    Session s;
    s.force = force;
    auto machine = platform::Machine::Open(words[1]);
    if (!machine.ok()) {
      err << kName << ": " << machine.error().message << "\n";
      return kExitFailed;
    }
    s.machine = std::move(machine.value());
    s.edition = s.machine->Facts().Edition();
    if (command == "save") return Save(s, out, err);
    if (command == "save-vmm") return SaveVmm(s, out, err);
    if (command == "update-safe") return UpdateSafe(s, out, err);
    if (command == "report") return Report(s, out);
    return Set(s, words, out, err);
  } catch (const UsageError& usage) {
    return ReportUsage(err, kName, usage);
  }
}

}  // namespace keepora::tools
