// Opening a machine folder: machine.ini read into facts, and the parts of the computer wired
// together over MACHINE/drives.
#include "platform/Machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include "platform/Text.h"

#include "platform/emulated/HostFolder.h"

namespace keepora::platform {

namespace fs = std::filesystem;

namespace {

// The blanks an INI value loses at both ends, as the profile functions trim them (blank, tab,
// Ctrl-Z), and line ends.
constexpr const char* kBlanks = " \t\x1a\r\n";

std::string TrimBlanks(std::string text) {
  const size_t b = text.find_first_not_of(kBlanks);
  if (b == std::string::npos) return std::string();
  const size_t e = text.find_last_not_of(kBlanks);
  return text.substr(b, e - b + 1);
}

// A value of machine.ini, without a comment after ';'. Nothing when the key is missing.
std::optional<std::string> MachineValue(const std::string& content, const char* section,
                                        const char* key) {
  const ini::Lookup lookup = ini::Find(content, section, key);
  if (!lookup.found) return std::nullopt;
  std::string value = lookup.value;
  if (const size_t semicolon = value.find(';'); semicolon != std::string::npos)
    value.resize(semicolon);
  return TrimBlanks(value);
}

bool IsDirectory(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A host file of the machine folder is read or written only where it is what it should be: a
// link in its place or on the way to it (which could lead out of the machine folder) is refused,
// and so is anything else than a plain file or folder. A file that is not there yet is fine when
// it may be made.
Status CheckOwnEntry(const host::HostFolder& dir, const fs::path& rel, bool folder, bool required) {
  Result<std::optional<struct stat>> st = dir.Stat(rel);
  if (!st) return st.error();
  const fs::path p = dir.root() / rel;
  if (!*st) {
    if (!required) return Status::Ok();
    return MakeError(kErrorPathNotFound, "Cannot use " + p.string() + ": it is missing");
  }
  if (S_ISLNK((*st)->st_mode)) return host::LinkRefused(p);
  if (folder ? !S_ISDIR((*st)->st_mode) : !S_ISREG((*st)->st_mode))
    return MakeError(kErrorAccessDenied,
                     p.string() + " is not a plain " + (folder ? "folder" : "file"));
  return Status::Ok();
}

// The whole of a host file, never through a link.
Result<std::string> ReadOwnFile(const fs::path& p) {
  Result<int> opened = host::HostFolder(p.parent_path().empty() ? fs::path(".") : p.parent_path())
                           .Open(p.filename(), O_RDONLY);
  if (!opened) {
    if (opened.code() == kErrorAccessDenied) return opened.error();
    return MakeError(kErrorFileNotFound,
                     "Cannot read " + p.string() + ": " + opened.error().message);
  }
  const int fd = *opened;
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return MakeError(kErrorFileNotFound,
                       "Cannot read " + p.string() + ": " + std::strerror(error));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace

Result<MachineFacts> ReadMachineFacts(const fs::path& machineIni) {
  Result<std::string> read = ReadOwnFile(machineIni);
  if (!read) return read.error();
  const std::string& content = *read;
  auto bad = [&](const std::string& what) {
    return MakeError(kErrorBadFormat, machineIni.string() + ": " + what);
  };
  // Every fact is written by the machine tool; a file that lacks one is not taken for a machine
  // of default facts (Now may be empty: that is the host clock, but it must be said).
  struct Required {
    const char* section;
    const char* key;
    const char* example;
  };
  constexpr Required kRequired[] = {
      {"Machine", "Platform", "1"},
      {"Machine", "Version", "4.10"},
      {"Machine", "WindowsDirectory", "C:\\WINDOWS"},
      {"Machine", "SystemDirectory", "C:\\WINDOWS\\SYSTEM"},
      {"Clock", "Now", "2001-06-15 09:30:00, or empty for the host clock"},
      {"Clock", "Waits", "real"},
  };
  for (const Required& r : kRequired) {
    const std::optional<std::string> v = MachineValue(content, r.section, r.key);
    if (!v || (v->empty() && std::string_view(r.key) != "Now"))
      return bad(std::string("[") + r.section + "] " + r.key + " is missing (for example " + r.key +
                 "=" + r.example + ")");
  }

  MachineFacts facts;
  if (auto v = MachineValue(content, "Machine", "Platform"); v && !v->empty()) {
    if (*v != "1" && *v != "2") return bad("Platform must be 1 or 2, not \"" + *v + "\"");
    facts.platformId = std::stoi(*v);
  }
  if (auto v = MachineValue(content, "Machine", "Version"); v && !v->empty()) {
    const size_t dot = v->find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == v->size() ||
        v->find_first_not_of("0123456789.") != std::string::npos)
      return bad("Version must be major.minor such as 4.10, not \"" + *v + "\"");
    facts.version = *v;
  }
  if (auto v = MachineValue(content, "Machine", "WindowsDirectory"); v && !v->empty())
    facts.windowsDirectory = *v;
  if (auto v = MachineValue(content, "Machine", "SystemDirectory"); v && !v->empty())
    facts.systemDirectory = *v;
  for (std::string* dir : {&facts.windowsDirectory, &facts.systemDirectory}) {
    // "C:\WINDOWS \" is C:\WINDOWS: blanks before a trailing backslash go with it, so that the
    // value reads as the machine tool writes it back.
    while (dir->size() > 3 && dir->back() == '\\')
      *dir = TrimBlanks(dir->substr(0, dir->size() - 1));
    if (dir->size() < 3 || (*dir)[1] != ':' || (*dir)[2] != '\\')
      return bad("folders must be full Windows paths such as C:\\WINDOWS, not \"" + *dir + "\"");
  }
  if (auto v = MachineValue(content, "Clock", "Now"); v && !v->empty()) {
    facts.now = DateTime::FromIso(*v);
    if (!facts.now) return bad("Now must be empty or \"YYYY-MM-DD HH:MM:SS\", not \"" + *v + "\"");
  }
  if (auto v = MachineValue(content, "Clock", "Waits"); v && !v->empty()) {
    const std::string waits = AsciiLower(*v);
    if (waits == "real")
      facts.waits = WaitMode::Real;
    else if (waits == "virtual")
      facts.waits = WaitMode::Virtual;
    else
      return bad("Waits must be real or virtual, not \"" + *v + "\"");
  }
  return facts;
}

std::string FormatMachineIni(const MachineFacts& facts) {
  std::string out;
  out += "[Machine]\n";
  out += "Platform=" + std::to_string(facts.platformId) +
         "                    ; 1 = Windows 95/98/ME family, 2 = NT family\n";
  out += "Version=" + facts.version + "                 ; 4.00 (95), 4.10 (98), 4.90 (ME)\n";
  out += "WindowsDirectory=" + facts.windowsDirectory + "\n";
  out += "SystemDirectory=" + facts.systemDirectory + "\n";
  out += "[Clock]\n";
  out += "Now=" + (facts.now ? facts.now->ToIso() : std::string()) +
         "                          ; empty: the host clock; else YYYY-MM-DD HH:MM:SS at program "
         "start\n";
  out += std::string("Waits=") + (facts.waits == WaitMode::Virtual ? "virtual" : "real") +
         "                    ; real, or virtual: a wait advances the clock instead of sleeping\n";
  return out;
}

Result<std::unique_ptr<Machine>> Machine::Open(const fs::path& dir) {
  if (!IsDirectory(dir))
    return MakeError(kErrorPathNotFound, "No machine folder at " + dir.string());
  const fs::path ini = dir / "machine.ini";
  struct stat st {};
  if (::lstat(ini.c_str(), &st) != 0)
    return MakeError(kErrorFileNotFound, dir.string() + " is not a machine: it has no machine.ini");
  // The machine's own host files are opened only where they are plain files and folders: the
  // records, locks and snapshots the programs and tools keep beside the drives as well.
  const fs::path profileLock = dir / "profile.lock";
  const fs::path registryLock = dir / "registry.lock";
  const fs::path eventsLog = dir / "events.log";
  const host::HostFolder folder(dir);
  const struct {
    const char* path;
    bool folder, required;
  } own[] = {{"machine.ini", false, true},   {"drives", true, false},
             {"drives/C", true, false},      {"events.log", false, false},
             {"profile.lock", false, false}, {"registry.lock", false, false},
             {"runs", true, false},          {"snapshots", true, false}};
  for (const auto& entry : own)
    if (Status checked = CheckOwnEntry(folder, entry.path, entry.folder, entry.required); !checked)
      return checked.error();
  // The programs' instance locks ("Shutaway.instance.lock").
  if (Result<std::vector<std::string>> names = folder.List(""); names) {
    for (const std::string& name : *names) {
      const std::string suffix = ".instance.lock";
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        if (Status checked = CheckOwnEntry(folder, name, false, false); !checked)
          return checked.error();
    }
  }
  if (!IsDirectory(dir / "drives" / "C"))
    return MakeError(kErrorPathNotFound,
                     dir.string() + " is not a machine: it has no drives/C folder");
  Result<MachineFacts> facts = ReadMachineFacts(ini);
  if (!facts) return facts.error();

  std::unique_ptr<Machine> machine(new Machine());
  machine->dir_ = dir;
  machine->facts_ = *facts;
  // Profile writes and registry writes each take their own host lock: flock locks belong to
  // open file descriptions, so one lock file shared by both would block a registry write made
  // in the same process while a profile write holds its lock (and the other way round).
  machine->clock_ = std::make_unique<Clock>(facts->now, facts->waits);
  machine->files_ = std::make_unique<FileSystem>(dir / "drives", *machine->clock_);
  machine->profiles_ =
      std::make_unique<ProfileFiles>(*machine->files_, facts->windowsDirectory, profileLock);
  machine->registry_ = std::make_unique<Registry>(
      *machine->files_, facts->windowsDirectory, facts->Edition(), facts->platformId, registryLock);
  machine->events_ = std::make_unique<EventLog>(eventsLog, *machine->clock_);
  machine->WireParts();
  return machine;
}

Result<std::unique_ptr<Machine>> Machine::OpenThisComputer(const std::string&) {
  return MakeError(kErrorInvalidFunction,
                   "The emulated computer is a machine folder: open it with Machine::Open");
}

}  // namespace keepora::platform
