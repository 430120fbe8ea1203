// The interface program's commands (Save Current Files, Save VMM32, Update the Safe, the Backup
// File Report and the switches only it writes in Keepora.ini), over one machine. The emulated
// computer's keepface command and Keepface.exe on Windows are two front ends of these.
#include "Keepface/Commands.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>

#include "Safe/BackupStore.h"
#include "Safe/KitFiles.h"
#include "common/Settings.h"
#include "platform/RegText.h"
#include "platform/Text.h"

namespace keepora::keepface {

namespace {

namespace key = settings::key;
namespace section = settings::section;
namespace store = safe::store;

// Prefix of every line written to err, so each message names the command.
constexpr const char* kName = "keepface";
constexpr int kExitOk = kDone;
constexpr int kExitFailed = kFailed;
// Attributes given to a saved copy marked protectedBetweenRuns once CopyAll has written it;
// CopyAll sets an existing target back to archive only before overwriting it.
constexpr uint32_t kProtected = platform::kAttrArchive | platform::kAttrSystem |
                                platform::kAttrHidden | platform::kAttrReadOnly;

using platform::AsciiLower;

// One copy the command takes: where from, where to, the live file it stands for (the registry
// file Windows uses, which on Windows 95 is refreshed into the .da0 file first), and the key
// that records its size.
struct PlannedCopy {
  // The file whose state the copy stands for: Unfit checks this path, not source, while the size
  // recorded under sizeKey is the target's.
  std::string live;
  // Where CopyAll reads the bytes; it can differ from live only for the system and user registry
  // sources, and for every other source it is the same path.
  std::string source;
  std::string target;
  std::string sizeKey;
  std::string registryRoot;  // the root the registry file's keys start with; "" = no registry
  // When set, CopyAll gives the target kProtected after the copy, whether or not the copy
  // succeeded.
  bool protectedBetweenRuns = false;
};

// State shared by one command run: the machine is borrowed, not owned, and the edition is read
// once so every plan in the run uses the same one.
struct Session {
  platform::Machine* machine = nullptr;
  std::string edition;
  bool force = false;
};

Session SessionOf(platform::Machine& machine, bool force) {
  Session s;
  s.machine = &machine;
  s.edition = machine.Facts().Edition();
  s.force = force;
  return s;
}

// For the system and user registry sources this gives the .dat file in the Windows directory; for
// any other source it calls SourcePath with the same arguments Plan uses, so live equals source
// there.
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

// The root name Unfit looks for among a registry file's keys; the empty string makes Unfit stop
// after the size checks.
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

// Turns one store entry into paths on this machine; it reads and copies nothing.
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
  // The checks run in the order missing, empty, then parse, so a missing file is reported as
  // missing, never as unreadable.
  auto length = files.FileLength(copy.live);
  if (!length.ok()) return copy.live + " is missing";
  if (*length == 0) return copy.live + " is empty (0 bytes)";
  if (copy.registryRoot.empty()) return "";
  auto text = files.ReadFile(copy.live);
  if (!text.ok()) return copy.live + " cannot be read: " + text.error().message;
  auto sections = platform::reg::ParseRegText(*text);
  if (!sections.ok())
    return copy.live + " does not read as a registry file (" + sections.error().message + ")";
  // Takes each key name up to its first backslash and compares it with the root, case aside:
  // HKEY_LOCAL_MACHINE\Software gives hkey_local_machine. A name with no backslash is compared
  // whole, since find gives npos and substr then takes the rest.
  const bool ownKeys = std::any_of(sections->begin(), sections->end(), [&](const auto& section) {
    return AsciiLower(section.keyName.substr(0, section.keyName.find('\\'))) ==
           AsciiLower(copy.registryRoot);
  });
  // One key under the right root is enough; a file that parses but has none is refused.
  if (!ownKeys)
    return copy.live + " does not read as a registry file (no " + copy.registryRoot + " keys)";
  return "";
}

// Refuses, naming every unfit file, unless forced. Returns false when nothing may be copied.
bool CheckFit(Session& s, const std::vector<PlannedCopy>& plan, std::ostream& out,
              std::ostream& err) {
  // Every file is checked before anything is reported, so one refusal lists all the unfit files at
  // once.
  std::vector<std::string> problems;
  for (const auto& copy : plan)
    if (std::string why = Unfit(*s.machine, copy); !why.empty()) problems.push_back(why);
  if (problems.empty()) return true;
  if (s.force) {
    // Under force the problems go to out as warnings rather than to err, and the caller goes on to
    // copy.
    for (const auto& why : problems) out << "warning: " << why << "; saved anyway (--force)\n";
    return true;
  }
  for (const auto& why : problems) err << kName << ": " << why << "\n";
  // Refusal happens before any copy, so the stored copies stay as they were.
  err << "Nothing was saved: the good copies in C:\\Keepora are kept. Let the boot check repair "
         "the machine (or put the file right) and save again; give --force to save the files as "
         "they are.\n";
  return false;
}

std::string Today(platform::Machine& machine) {
  // The date is kept in the machine's short-date format, as shown to the user, not in a fixed
  // form.
  return machine.locale().FormatShortDate(machine.clock().Now());
}

std::string SizeOf(platform::Machine& machine, const std::string& path) {
  auto length = machine.files().FileLength(path);
  // An empty string stands for a file whose length cannot be read; Report turns that into MISSING,
  // and CopyAll records it as an empty size.
  return length.ok() ? std::to_string(*length) : std::string();
}

bool WriteSetting(platform::Machine& machine, const char* sectionName, const char* keyName,
                  const std::string& value, std::ostream& err) {
  // Writes through the machine's profile functions to settings::kFile; on failure the message
  // names the file as the profiles resolve it.
  if (machine.profiles().WriteString(settings::kFile, sectionName, keyName, value)) return true;
  err << kName << ": cannot write [" << sectionName << "] " << keyName << " in "
      << machine.profiles().ResolveName(settings::kFile) << "\n";
  return false;
}

// Windows 95 copies its live registry to System.da0 and User.da0 at every successful start, and
// the saved copies are taken from those: the user saves in a session that Windows started.
bool RefreshDa0Files(Session& s, std::ostream& err) {
  // Only the Windows 95 edition refreshes; every other edition succeeds without touching a file.
  if (s.edition != "95") return true;
  auto& files = s.machine->files();
  const auto& facts = s.machine->Facts();
  bool ok = true;
  for (const char* name : {"System", "User"}) {
    const std::string live = facts.windowsDirectory + "\\" + name + ".dat";
    const std::string da0 = facts.windowsDirectory + "\\" + name + ".da0";
    // The old attributes are read first, the .da0 file is set to archive only so the copy can
    // write over it, and the old attributes are put back afterwards, even when the copy failed. A
    // .da0 that does not exist yet gets no attribute calls.
    const auto attributes = files.GetAttributes(da0);
    if (attributes.ok()) (void)files.SetAttributes(da0, platform::kAttrArchive);
    // A failure is reported and the loop goes on, so User is still tried when System fails.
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
  // Each planned copy is tried even after one fails; ok only records that something went wrong.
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
    // The size recorded is read from the target after the copy attempt, not from the source.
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

// Case-insensitive match of the store entry's name against kPutBackBySave.
bool PutBackBySave(const store::StoreCopy& copy) {
  return std::any_of(std::begin(kPutBackBySave), std::end(kPutBackBySave),
                     [&](const char* name) { return AsciiLower(name) == AsciiLower(copy.name); });
}

// Puts back each missing file of kPutBackBySave whose saved copy exists. False when one could
// not be put back.
bool PutBackRemovedFiles(Session& s, std::ostream& out, std::ostream& err) {
  auto& files = s.machine->files();
  bool ok = true;
  for (const char* name : kPutBackBySave) {
    // Only first-level entries for this edition are put back; a name with no entry, or one for
    // another edition, is skipped.
    const store::StoreCopy* copy = store::FindCopy(store::Level::First, name);
    if (!copy || !store::AppliesTo(*copy, s.edition)) continue;
    const PlannedCopy planned = Plan(s, *copy);
    // Skips a file that is present, and one whose saved copy is gone, as there is nothing to put
    // back from.
    if (files.Stat(planned.live).ok() || !files.Stat(planned.target).ok()) continue;
    // Copies in the reverse direction to a save: from the stored target onto the live path.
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

int SaveFiles(Session& s, std::ostream& out, std::ostream& err) {
  // Removed start-up files come back first, so the plan and CheckFit find them present instead of
  // refusing them as missing.
  if (!PutBackRemovedFiles(s, out, err)) return kExitFailed;
  std::vector<PlannedCopy> plan;
  for (const store::StoreCopy* copy : store::SizedCopies(s.edition)) plan.push_back(Plan(s, *copy));
  // Nothing is refreshed or copied when CheckFit refuses.
  if (!CheckFit(s, plan, out, err)) return kExitFailed;
  // The .da0 refresh comes before CopyAll so that, on Windows 95, the copies are taken after the
  // .da0 files are brought up to date. The later steps still run after a failure, and their
  // results are combined.
  bool ok = RefreshDa0Files(s, err);
  ok &= CopyAll(s, plan, out, err);
  ok &= WriteSetting(*s.machine, section::kInstallLog, key::kBackupDone, "1", err);
  if (ok) out << "The current files are saved: the boot check compares the machine with them.\n";
  return ok ? kExitOk : kExitFailed;
}

// Saves only the first-level Vmm32.vxd entry, with no .da0 refresh.
int SaveVmm(Session& s, std::ostream& out, std::ostream& err) {
  const store::StoreCopy* vmm = store::FindCopy(store::Level::First, "Vmm32.vxd");
  std::vector<PlannedCopy> plan{Plan(s, *vmm)};
  if (!CheckFit(s, plan, out, err)) return kExitFailed;
  bool ok = CopyAll(s, plan, out, err);
  // The size kept under Extras is the live file's, read after the copy, and the date is today's in
  // short-date form.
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
  // The second-level folder is made only after CheckFit passes, so a refusal leaves the disk
  // untouched; failing to make it stops before any copy.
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
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Whether the kit's restore file (C:\Keepora\Keepora.bat, read from its own lines) copies the
// store copy back over the live file.
bool RestoredByKit(const Session& s, const store::StoreCopy& copy) {
  const auto& facts = s.machine->Facts();
  // Fills the kit's facts from this machine so the restore file's lines are rendered as they would
  // be on this computer.
  safe::kit::KitFacts kit;
  kit.W = facts.windowsDirectory;
  kit.S = facts.systemDirectory;
  kit.H = "C";
  kit.edition = s.edition;
  kit.version = facts.version;
  // Matches COPY, the copy's store path and a space, all upper case, anywhere in a line; the
  // trailing space stops a path matching a longer one it begins: COPY X\A.INI does not match a
  // line with COPY X\A.INIB.
  const std::string wanted = "COPY " + Upper(copy.Path()) + " ";
  for (const std::string& line : safe::kit::RenderLines(safe::kit::KeeporaBat(), kit))
    if (Upper(line).find(wanted) != std::string::npos) return true;
  return false;
}

// What mends a start-up file in the given state of the report.
std::string MendOf(const Session& s, const store::StoreCopy& copy, const std::string& state) {
  // A file never saved needs a save, whatever else is true of it; the kit is only consulted for
  // the other states.
  if (state == "never saved") return "keepface save records it";
  const bool kit = RestoredByKit(s, copy);
  // For a missing file the first mender that applies wins, in this order: the Windows-start repair
  // named by a non-empty repairTarget, a save, the special case of Dblspace.ini, the kit, then
  // none.
  if (state == "MISSING") {
    if (*copy.repairTarget) return "a Windows start (Safe) puts the saved copy back";
    if (PutBackBySave(copy)) return "keepface save puts the saved copy back";
    if (AsciiLower(copy.name) == "dblspace.ini") return "a Windows start (Safe) makes it anew";
    if (kit) return "the kit (KEEPORA at the MS-DOS prompt) puts the saved copy back";
    return "nothing of Keepora: put the file back from the Windows disks";
  }
  // For EMPTY and CHANGED the kit comes first when it restores the file, and a save is offered for
  // a wanted change.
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
    // The saved size comes from the copy's FAILSAFE size key; for Vmm32.vxd, which reaches this
    // branch only with no size key, from Extras VmmSize; otherwise from the stored file's current
    // length.
    if (*copy.sizeKey)
      saved = profiles.GetString(settings::kFile, section::kFailSafe, copy.sizeKey, "", 255);
    else if (std::string(copy.name) == "Vmm32.vxd")
      saved = profiles.GetString(settings::kFile, section::kExtras, key::kVmmSize, "", 255);
    else
      saved = SizeOf(m, copy.Path());
    const std::string liveSize = SizeOf(m, live);
    std::string state = "same";
    // States take precedence in this order: MISSING, EMPTY, never saved, CHANGED. Sizes are
    // compared as decimal strings, so a live 2048 against a saved 2048 is same and against 2047 is
    // CHANGED; contents are not compared.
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
  // Any differing file makes the report return failed, so the exit status alone tells whether the
  // machine matches its copies.
  return kExitFailed;
}

// --- switches -------------------------------------------------------------------------------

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

}  // namespace

int Save(platform::Machine& machine, bool force, std::ostream& out, std::ostream& err) {
  // Each public command builds its own Session; only the saving ones pass force through, and the
  // report always runs unforced.
  Session s = SessionOf(machine, force);
  return SaveFiles(s, out, err);
}

int SaveVmm32(platform::Machine& machine, bool force, std::ostream& out, std::ostream& err) {
  Session s = SessionOf(machine, force);
  return SaveVmm(s, out, err);
}

int UpdateTheSafe(platform::Machine& machine, bool force, std::ostream& out, std::ostream& err) {
  Session s = SessionOf(machine, force);
  return UpdateSafe(s, out, err);
}

int BackupFileReport(platform::Machine& machine, std::ostream& out) {
  Session s = SessionOf(machine, false);
  return Report(s, out);
}

const std::vector<Switch>& Switches() {
  return kSwitches;
}

// Names match case aside; the pointer refers into the static table and stays valid for the
// program's life.
const Switch* FindSwitch(const std::string& name) {
  const auto found = std::find_if(kSwitches.begin(), kSwitches.end(), [&](const Switch& sw) {
    return AsciiLower(sw.name) == AsciiLower(name);
  });
  return found == kSwitches.end() ? nullptr : &*found;
}

std::string SwitchState(platform::Machine& machine, const Switch& sw) {
  const std::string value =
      machine.profiles().GetString(settings::kFile, sw.section, sw.key, "", 255);
  // on is tested before off. CAB's off value is empty, so an unset CAB reads off, never not set;
  // Boot holding 1 reads as "1".
  if (value == sw.on) return "on";
  if (value == sw.off) return "off";
  return value.empty() ? "not set" : "\"" + value + "\"";
}

int ShowSwitches(platform::Machine& machine, std::ostream& out) {
  for (const auto& sw : kSwitches)
    out << std::left << std::setw(16) << sw.name << std::setw(9) << SwitchState(machine, sw)
        << sw.meaning << "\n";
  return kDone;
}

int SetSwitch(platform::Machine& machine, const Switch& sw, bool on, std::ostream& out,
              std::ostream& err) {
  // Writes the switch's on or off value, so for CAB, off writes an empty value. Nothing is printed
  // to out when the write fails.
  if (!WriteSetting(machine, sw.section, sw.key, on ? sw.on : sw.off, err)) return kFailed;
  out << sw.name << " is " << (on ? "on" : "off") << " ([" << sw.section << "] " << sw.key << "="
      << (on ? sw.on : sw.off) << ")\n";
  return kDone;
}

}  // namespace keepora::keepface
