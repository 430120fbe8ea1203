// Opening a machine folder: machine.ini read into facts, and the parts of the computer wired
// together over MACHINE/drives.
#include "platform/Machine.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace keepora::platform {

namespace fs = std::filesystem;

namespace {

std::string TrimBlanks(std::string text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  const size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

std::string LowerText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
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

}  // namespace

std::string MachineFacts::Edition() const {
  const int minor = MinorVersion();
  if (MajorVersion() == 4 && minor >= 90) return "ME";
  if (MajorVersion() == 4 && minor >= 10) return "98";
  return "95";
}

int MachineFacts::MajorVersion() const {
  return std::atoi(version.c_str());
}

int MachineFacts::MinorVersion() const {
  const size_t dot = version.find('.');
  return dot == std::string::npos ? 0 : std::atoi(version.c_str() + dot + 1);
}

Result<MachineFacts> ReadMachineFacts(const fs::path& machineIni) {
  std::ifstream in(machineIni, std::ios::binary);
  if (!in) return MakeError(kErrorFileNotFound, "Cannot read " + machineIni.string());
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string content = buffer.str();
  auto bad = [&](const std::string& what) {
    return MakeError(kErrorBadFormat, machineIni.string() + ": " + what);
  };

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
    while (dir->size() > 3 && dir->back() == '\\') dir->pop_back();
    if (dir->size() < 3 || (*dir)[1] != ':' || (*dir)[2] != '\\')
      return bad("folders must be full Windows paths such as C:\\WINDOWS, not \"" + *dir + "\"");
  }
  if (auto v = MachineValue(content, "Clock", "Now"); v && !v->empty()) {
    facts.now = DateTime::FromIso(*v);
    if (!facts.now) return bad("Now must be empty or \"YYYY-MM-DD HH:MM:SS\", not \"" + *v + "\"");
  }
  if (auto v = MachineValue(content, "Clock", "Waits"); v && !v->empty()) {
    const std::string waits = LowerText(*v);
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
  if (::stat(ini.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return MakeError(kErrorFileNotFound, dir.string() + " is not a machine: it has no machine.ini");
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
  const fs::path profileLock = dir / "profile.lock";
  const fs::path registryLock = dir / "registry.lock";
  machine->clock_ = std::make_unique<Clock>(facts->now, facts->waits);
  machine->files_ = std::make_unique<FileSystem>(dir / "drives", *machine->clock_);
  machine->profiles_ =
      std::make_unique<ProfileFiles>(*machine->files_, facts->windowsDirectory, profileLock);
  machine->registry_ = std::make_unique<Registry>(
      *machine->files_, facts->windowsDirectory, facts->Edition(), facts->platformId, registryLock);
  Machine* self = machine.get();
  machine->locale_ = std::make_unique<Locale>([self](const std::string& name) -> std::string {
    Result<RegValue> value =
        self->registry().QueryValue(RootKey::CurrentUser, "Control Panel\\International", name);
    if (!value || (value->type != kRegSz && value->type != kRegExpandSz)) return std::string();
    std::string text = value->data;
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
  });
  machine->events_ = std::make_unique<EventLog>(dir / "events.log", *machine->clock_);
  machine->processes_ = std::make_unique<Processes>(*machine);
  return machine;
}

Machine::~Machine() = default;

}  // namespace keepora::platform
