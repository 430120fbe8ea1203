// The same life of a machine run twice: once by the emulated computer's Safe and Exit, once by
// Safe.exe and Exit.exe under Wine on a copy of the same machine (its drive C given to Wine as
// drive C:). The boxes the user saw, in order, and the machine's files afterwards must be the
// same, except what one of the differences in WineDifferences() explains.
//
// The tests need the Windows build (scripts/build-win32.sh; KEEPORA_WIN32_DIST names another
// folder) and a Wine prefix made by scripts/wine-prefix.sh make (the CTest fixture wine_prefix;
// KEEPORA_WINE_PREFIX names another); without them they are skipped.
#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Safe/BackupStore.h"
#include "common/Settings.h"
#include "platform/Machine.h"
#include "tests/support/Support.h"
#include "tools/Keepface.h"
#include "tools/MachineBuilder.h"

extern char** environ;

namespace keepora::test {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// What Wine does differently from Windows 9x (and so from the emulated computer), each named
// once, in this table and nowhere else. A difference may leave paths of the machine out of the
// comparison (upper case, "*" matches any run of characters), keys of an INI file
// ("FILE|SECTION|KEY"), or a kind of transcript line; the rest are carried out by the harness at
// the place that names them.
enum class Difference {
  SystemFolder,
  UserProfiles,
  WineFolders,
  EventLog,
  Notes,
  ShortNames,
  MachinePrograms,
  ReadOnly,
  Archive,
  Times,
  Registry,
  ExitWindows,
};

struct WineDifference {
  Difference which;
  std::vector<std::string> paths;      // machine paths left out
  std::vector<std::string> iniKeys;    // INI values left out
  std::vector<std::string> lineKinds;  // transcript lines left out
  const char* why;
  // Listings ("PATH,SIZE" lines) in which the sizes of the left-out paths are not compared.
  std::vector<std::string> listings = {};
};

const std::vector<WineDifference>& WineDifferences() {
  static const std::vector<WineDifference> table = {
      {Difference::SystemFolder,
       {"C:\\WINDOWS\\SYSTEM32*"},
       {},
       {},
       "Wine loads its own libraries from C:\\windows\\system32 (789 files, 530 MB): the harness "
       "links the prefix's folder into the machine for each Wine run and removes the link after. "
       "Wine names the Windows and System folders C:\\windows and C:\\windows\\system32 whatever "
       "the Windows version; under test the Windows host takes the machine's folders "
       "(C:\\WINDOWS, C:\\WINDOWS\\SYSTEM) from KEEPORA_WINDOWS_DIRECTORY and "
       "KEEPORA_SYSTEM_DIRECTORY."},
      {Difference::UserProfiles,
       {"C:\\USERS*"},
       {},
       {},
       "Wine makes C:\\users for the profiles of its user; Windows 9x has no such folder."},
      {Difference::WineFolders,
       {"C:\\WINDOWS\\TEMP*"},
       {},
       {},
       "Wine makes its temporary folder C:\\WINDOWS\\TEMP when the machine lacks it."},
      {Difference::EventLog,
       {"C:\\KEEPORA\\EVENTS.LOG"},
       {},
       {},
       "On Windows the event log is a file beside the product; the emulated computer keeps its "
       "events.log in the machine folder, outside the drives."},
      {Difference::Notes,
       {},
       {},
       {"note"},
       "The emulated computer explains a start of the interface program with a note line; on "
       "Windows the program itself starts."},
      {Difference::ShortNames,
       {},
       {"C:\\WINDOWS\\KEEPORA.INI|INSTALL LOG|Msinfo",
        "C:\\WINDOWS\\KEEPORA.INI|INSTALL LOG|ProgramDir",
        "C:\\WINDOWS\\KEEPORA.INI|INSTALL LOG|Programs",
        "C:\\WINDOWS\\KEEPORA.INI|INSTALL LOG|Desktop",
        "C:\\WINDOWS\\KEEPORA.INI|INSTALL LOG|StartMenu",
        "C:\\WINDOWS\\KEEPORA.INI|INSTALL LOG|Path"},
       {},
       "Wine makes short names of its own (PROG~FBU where Windows makes PROGRA~1, Desktop where it "
       "makes DESKTOP): the short paths set-up records are not compared."},
      {Difference::MachinePrograms,
       {"C:\\KEEPORA\\*.REG", "C:\\KEEPORA\\KEEPORA.HLP", "C:\\KEEPORA\\KEEPORA.CNT",
        "C:\\KEEPORA\\LOGO.BMP", "C:\\KEEPORA\\ANNA*"},
       {"C:\\WINDOWS\\KEEPORA.INI|Verify|Folder"},
       {},
       "The machine's own programs (REGEDIT.EXE, EXTRACT.EXE, NOTEPAD.EXE) are stand-ins that only "
       "the emulated computer carries out; under Wine they are files that do not run. What they "
       "write is not compared: the registry editor's snapshots and the count kept beside them, "
       "and the product's files unpacked from its cabinet."},
      {Difference::ReadOnly,
       {},
       {},
       {},
       "Wine takes the read-only attribute from the file's write permission (hidden and system "
       "from user.DOSATTRIB): the harness makes read-only files unwritable before a Wine run and "
       "carries the write permission back into user.DOSATTRIB after it."},
      {Difference::Archive,
       {},
       {},
       {},
       "Wine reports every file as archive and stores neither the archive nor the directory bit in "
       "user.DOSATTRIB: the archive bit is not compared, and a folder is a folder."},
      {Difference::Times,
       {},
       {"C:\\WINDOWS\\KEEPORA.INI|LOG|TIME"},
       {},
       "Each run writes at the moment it runs, Wine on the host's clock: file times and the time "
       "of the last start are not compared."},
      {Difference::Registry,
       {"C:\\WINDOWS\\SYSTEM.DAT", "C:\\WINDOWS\\USER.DAT", "C:\\WINDOWS\\CLASSES.DAT",
        "C:\\WINDOWS\\*.DA0", "C:\\KEEPORA\\*.DA0", "C:\\KEEPORA\\SAFE\\*.DA0"},
       {"C:\\WINDOWS\\KEEPORA.INI|LOG|System.dat", "C:\\WINDOWS\\KEEPORA.INI|LOG|User.dat",
        "C:\\WINDOWS\\KEEPORA.INI|LOG|Classes.dat", "C:\\WINDOWS\\KEEPORA.INI|FAILSAFE|ST",
        "C:\\WINDOWS\\KEEPORA.INI|FAILSAFE|UT", "C:\\WINDOWS\\KEEPORA.INI|FAILSAFE|CL"},
       {},
       "Wine keeps the registry in its prefix, not in SYSTEM.DAT and USER.DAT: the harness "
       "imports the machine's registry files into it before the first run (HKEY_USERS\\.DEFAULT "
       "as HKEY_CURRENT_USER), and what the programs write there never reaches those files. The "
       "registry files, their copies and their recorded sizes are not compared; the Run keys' "
       "changes are compared instead. A value the scenario adds is written with `wine reg add` "
       "and into the machine's registry files, which change as Windows 9x would change them.",
       {"C:\\KEEPORA\\KEEPORA.SYS"}},
      {Difference::ExitWindows,
       {},
       {},
       {},
       "An exit-Windows call would end Wine's session: under test the Windows host records it in "
       "the file KEEPORA_EXIT_WINDOWS_LOG names, as the emulated host records it in events.log; "
       "the two records are compared."},
  };
  return table;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool PathMatches(const std::string& pattern, const std::string& path) {
  return fnmatch(pattern.c_str(), path.c_str(), FNM_NOESCAPE) == 0;
}

// The difference that leaves a path out of the comparison, or nullptr.
const WineDifference* LeftOut(const std::string& path) {
  for (const auto& d : WineDifferences())
    for (const auto& pattern : d.paths)
      if (PathMatches(pattern, path)) return &d;
  return nullptr;
}

bool LineLeftOut(const std::string& kind) {
  for (const auto& d : WineDifferences())
    if (std::find(d.lineKinds.begin(), d.lineKinds.end(), kind) != d.lineKinds.end()) return true;
  return false;
}

// An INI file's text with the values the differences leave out replaced by a mark.
std::string WithoutLeftOutKeys(const std::string& path, const std::string& text) {
  std::vector<std::pair<std::string, std::string>> keys;  // section, key (upper case)
  for (const auto& d : WineDifferences())
    for (const auto& entry : d.iniKeys) {
      const auto bar1 = entry.find('|'), bar2 = entry.rfind('|');
      if (entry.substr(0, bar1) == path)
        keys.emplace_back(Upper(entry.substr(bar1 + 1, bar2 - bar1 - 1)),
                          Upper(entry.substr(bar2 + 1)));
    }
  bool listing = false;
  for (const auto& d : WineDifferences())
    for (const auto& l : d.listings) listing = listing || l == path;
  if (keys.empty() && !listing) return text;
  std::istringstream in(text);
  std::string out, section;
  for (std::string line; std::getline(in, line);) {
    if (const auto comma = line.rfind(','); listing && comma != std::string::npos) {
      const std::string listed = Upper(line.substr(0, comma));
      for (const auto& d : WineDifferences())
        if (std::find(d.listings.begin(), d.listings.end(), path) != d.listings.end())
          for (const auto& pattern : d.paths)
            if (PathMatches(pattern, listed)) line = line.substr(0, comma + 1) + "(not compared)";
    }
    if (!line.empty() && line.front() == '[') section = Upper(line.substr(1, line.find(']') - 1));
    const auto equals = line.find('=');
    if (equals != std::string::npos) {
      std::string key = line.substr(0, equals);
      while (!key.empty() && key.back() == ' ') key.pop_back();
      for (const auto& [s, k] : keys)
        if (s == section && k == Upper(key)) line = line.substr(0, equals + 1) + "(not compared)";
    }
    out += line + "\n";
  }
  return out;
}

constexpr uint32_t kReadOnly = 0x01, kArchive = 0x20, kDirectory = 0x10;

// ---------------------------------------------------------------------------------------------
// Host processes, started without a shell.

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

struct Spawned {
  int status = -1;
  std::string output;  // standard output and error
};

Spawned Spawn(const std::vector<std::string>& argv,
              const std::vector<std::string>& extraEnvironment, const fs::path& logFile) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  for (const auto& add : extraEnvironment) {
    const std::string name = add.substr(0, add.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
    environment.push_back(add);
  }
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  Spawned result;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.output = HostRead(logFile);
  return result;
}

// ---------------------------------------------------------------------------------------------
// The machine's files, as the comparison sees them.

struct FileState {
  bool folder = false;
  std::string content;
  uint32_t attributes = 0;
};
using Files = std::map<std::string, FileState>;  // Windows path in upper case -> state

uint32_t StoredAttributes(const fs::path& file, bool folder) {
  char text[32] = {};
  const ssize_t n = lgetxattr(file.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  if (n <= 0) return folder ? kDirectory : kArchive;
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

void StoreAttributes(const fs::path& file, uint32_t attributes) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "0x%x", attributes);
  lsetxattr(file.c_str(), "user.DOSATTRIB", text, static_cast<size_t>(n), 0);
}

// Every file and folder of the machine's drives, links left out (the only one is Wine's system
// folder, and it is gone between runs), unfinished writes too.
void Walk(const fs::path& drives,
          const std::function<void(const fs::path&, const std::string&, bool folder)>& visit) {
  for (const auto& letter : fs::directory_iterator(drives)) {
    if (!letter.is_directory() || letter.is_symlink()) continue;
    const std::string drive = Upper(letter.path().filename().string()) + ":";
    for (auto it = fs::recursive_directory_iterator(letter.path()); it != fs::end(it); ++it) {
      if (it->is_symlink()) {
        it.disable_recursion_pending();
        continue;
      }
      const std::string name = it->path().filename().string();
      if (name.starts_with("::keepora-tmp")) continue;
      std::string windows = drive;
      for (const auto& part : fs::relative(it->path(), letter.path()))
        windows += "\\" + part.string();
      visit(it->path(), Upper(windows), it->is_directory());
    }
  }
}

Files ReadFiles(const fs::path& machine) {
  Files files;
  Walk(machine / "drives", [&](const fs::path& host, const std::string& path, bool folder) {
    if (LeftOut(path)) return;
    FileState state;
    state.folder = folder;
    // Difference::Archive
    state.attributes = (StoredAttributes(host, folder) & ~kArchive) | (folder ? kDirectory : 0);
    if (!folder) state.content = WithoutLeftOutKeys(path, HostRead(host));
    files[path] = std::move(state);
  });
  return files;
}

// Before a Wine run: a read-only file loses its write permission, as Wine reads the attribute
// from it. After: the write permission goes back into user.DOSATTRIB, and the files are writable
// again for the emulated tools.
// (Difference::ReadOnly)
void ReadOnlyToPermissions(const fs::path& machine) {
  Walk(machine / "drives", [](const fs::path& host, const std::string&, bool folder) {
    if (folder) return;
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return;
    if (StoredAttributes(host, false) & kReadOnly) chmod(host.c_str(), st.st_mode & ~0222);
  });
}

void PermissionsToReadOnly(const fs::path& machine) {
  Walk(machine / "drives", [](const fs::path& host, const std::string&, bool folder) {
    if (folder) return;
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return;
    const bool readOnly = (st.st_mode & 0222) == 0;
    const uint32_t stored = StoredAttributes(host, false);
    const uint32_t wanted = (stored & ~kReadOnly) | (readOnly ? kReadOnly : 0);
    if (wanted != stored) StoreAttributes(host, wanted);
    if (readOnly) chmod(host.c_str(), st.st_mode | 0200);
  });
}

std::string Describe(const FileState& s) {
  std::ostringstream out;
  out << (s.folder ? "folder" : "file of " + std::to_string(s.content.size()) + " bytes")
      << ", attributes 0x" << std::hex << s.attributes;
  return out.str();
}

// The first lines where two texts differ (three at most), for a failure message.
std::string TextDifference(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb, out;
  int shown = 0;
  for (int line = 1; shown < 3; ++line) {
    const bool ha = static_cast<bool>(std::getline(ia, la));
    const bool hb = static_cast<bool>(std::getline(ib, lb));
    if (!ha && !hb) break;
    if (ha && hb && la == lb) continue;
    out += "\n  line " + std::to_string(line) + ":\n    emulated: " + (ha ? la : "(end)") +
           "\n    wine:     " + (hb ? lb : "(end)");
    ++shown;
  }
  return out.empty() ? " (same lines; line ends differ)" : out;
}

std::vector<std::string> CompareFiles(const Files& emulated, const Files& wine) {
  std::vector<std::string> out;
  for (const auto& [path, e] : emulated) {
    auto it = wine.find(path);
    if (it == wine.end()) {
      out.push_back(path + ": only on the emulated computer (" + Describe(e) + ")");
      continue;
    }
    const FileState& w = it->second;
    if (e.folder != w.folder || e.attributes != w.attributes)
      out.push_back(path + ": emulated " + Describe(e) + ", wine " + Describe(w));
    else if (e.content != w.content)
      out.push_back(path + ": contents differ" + TextDifference(e.content, w.content));
  }
  for (const auto& [path, w] : wine)
    if (!emulated.contains(path)) out.push_back(path + ": only under Wine (" + Describe(w) + ")");
  return out;
}

// ---------------------------------------------------------------------------------------------
// The scenario.

struct Edition {
  const char* name;         // keepora-machine's edition
  const char* wineVersion;  // HKCU\Software\Wine Version
};

void PrintTo(const Edition& edition, std::ostream* out) {
  *out << "Windows " << edition.name;
}

enum class Act { Safe, Exit, Save, Damage };

struct ScenarioStep {
  const char* name;
  Act act;
  const char* words;                 // the program's command line
  std::vector<std::string> answers;  // the script interface's answers
};

// Set-up, "Save Current Files" with the boot option on (the interface program's buttons), a
// damage, a Windows start and a Windows exit that shuts down.
const std::vector<ScenarioStep>& Scenario() {
  static const std::vector<ScenarioStep> steps = {
      {"set-up", Act::Safe, "setup", {"OK"}},
      {"save", Act::Save, "", {}},
      {"damage", Act::Damage, "", {}},
      // The lock-out notice ticked away; Msdos.sys restored (four boxes); No to a compressed
      // drive; the change report; No to a text copy of the registry, and to being asked again.
      {"boot",
       Act::Safe,
       "",
       {"check Check1", "click Command1", "OK", "OK", "OK", "OK", "No", "OK", "OK", "No", "No"}},
      // The exit dialog's one-time hint, then Shut Down Windows.
      {"exit", Act::Exit, "", {"OK", "select Option1", "click Command1"}},
  };
  return steps;
}

// The registry keys whose changes are compared (Difference::Registry), and the value the damage
// adds.
const std::vector<std::pair<platform::RootKey, std::string>>& ComparedKeys() {
  static const std::vector<std::pair<platform::RootKey, std::string>> keys = {
      {platform::RootKey::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {platform::RootKey::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {platform::RootKey::LocalMachine,
       "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices"},
  };
  return keys;
}
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunName = "Loader";
constexpr const char* kRunCommand = "C:\\WINDOWS\\LOADER.EXE";

// Wine's registry tool, named in full: the machine's Windows folder comes first in the search path.
constexpr const char* kWineReg = "C:\\windows\\system32\\reg.exe";

std::string RootName(platform::RootKey root) {
  return root == platform::RootKey::CurrentUser ? "HKCU" : "HKLM";
}

using Values = std::map<std::string, std::string>;  // "HKLM\KEY\NAME" (upper case) -> data

std::unique_ptr<platform::Machine> OpenMachine(const fs::path& dir) {
  auto machine = platform::Machine::Open(dir);
  if (!machine) throw std::runtime_error(machine.error().message);
  return std::move(*machine);
}

Values EmulatedValues(const fs::path& dir) {
  auto machine = OpenMachine(dir);
  Values values;
  for (const auto& [root, key] : ComparedKeys()) {
    auto names = machine->registry().ValueNames(root, key);
    if (!names) continue;
    for (const auto& name : *names) {
      auto value = machine->registry().QueryValue(root, key, name);
      if (!value) continue;
      std::string data = value->data;
      while (!data.empty() && data.back() == '\0') data.pop_back();
      values[Upper(RootName(root) + "\\" + key + "\\" + name)] = data;
    }
  }
  return values;
}

// What changed between two readings of the compared keys: "+NAME=DATA", "-NAME", "NAME=DATA".
std::vector<std::string> Changes(const Values& before, const Values& after) {
  std::vector<std::string> out;
  for (const auto& [name, data] : after) {
    auto it = before.find(name);
    if (it == before.end())
      out.push_back("+" + name + "=" + data);
    else if (it->second != data)
      out.push_back(name + "=" + data);
  }
  for (const auto& [name, data] : before)
    if (!after.contains(name)) out.push_back("-" + name);
  return out;
}

void SetRunValue(const fs::path& dir) {
  auto machine = OpenMachine(dir);
  auto& registry = machine->registry();
  ASSERT_EQ(registry.CreateKey(platform::RootKey::LocalMachine, kRunKey), 0u);
  ASSERT_EQ(registry.SetValue(platform::RootKey::LocalMachine, kRunKey, kRunName,
                              {platform::kRegSz, std::string(kRunCommand) + '\0'}),
            0u);
}

// The file damage, the same on both machines: Msdos.sys deleted, a line of Win.ini changed.
void DamageFiles(const fs::path& dir) {
  auto machine = OpenMachine(dir);
  auto& files = machine->files();
  ASSERT_TRUE(files.SetAttributes("C:\\MSDOS.SYS", kArchive));
  ASSERT_TRUE(files.DeleteFile("C:\\MSDOS.SYS"));
  ASSERT_TRUE(machine->profiles().WriteString("C:\\WINDOWS\\WIN.INI", "windows", "load",
                                              "C:\\WINDOWS\\LOADER.EXE"));
}

// "Save Current Files" and the boot option: the interface program is not yet a Windows program,
// so on both sides the emulated computer's keepface does what its buttons do, on the machine's
// drive folder (under Wine the same folder is drive C:).
void SaveCurrentFiles(const fs::path& dir) {
  std::ostringstream out, err;
  ASSERT_EQ(tools::RunKeepface({"save", dir.string()}, out, err), 0) << err.str();
  ASSERT_EQ(tools::RunKeepface({"set", dir.string(), "Boot", "on"}, out, err), 0) << err.str();
}

// The exit-Windows calls of a record (events.log, or the Windows host's record under test).
std::vector<std::string> ExitWindowsCalls(const fs::path& log) {
  std::vector<std::string> calls;
  std::istringstream in(HostRead(log));
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    auto event = ParseJsonObject(line);
    if (event["event"] == "ExitWindowsEx") calls.push_back("ExitWindowsEx flags " + event["flags"]);
  }
  return calls;
}

struct Paths {
  fs::path sourceDir = KEEPORA_SOURCE_DIR;
  fs::path safe = KEEPORA_SAFE_PROGRAM, exit = KEEPORA_EXIT_PROGRAM;
  fs::path dist = EnvOr("KEEPORA_WIN32_DIST", KEEPORA_WIN32_DIST_DEFAULT);
  fs::path prefix = EnvOr("KEEPORA_WINE_PREFIX", KEEPORA_BINARY_DIR "/wine/prefix");
  fs::path script() const { return sourceDir / "scripts" / "wine-prefix.sh"; }
};

// A host path as Wine's drive Z: (the host's root) names it.
std::string WindowsPathOf(const fs::path& host) {
  std::string out = "Z:" + fs::absolute(host).string();
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(HostRead(file));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || LineLeftOut(ParseJsonObject(line)["kind"])) continue;
    lines.push_back(line);
  }
  return lines;
}

struct Ran {
  int status = -1;
  std::vector<std::string> transcript;
  std::string output;
};

class WineDifferential : public ::testing::TestWithParam<Edition> {
 protected:
  void SetUp() override {
    if (Spawn({"wine", "--version"}, {}, Root() / "wine-version.log").status != 0)
      GTEST_SKIP() << "Wine is not installed (bash scripts/install-deps.sh --wine)";
    for (const char* program : {"Safe.exe", "Exit.exe", "Keepface.exe"})
      if (!fs::exists(paths_.dist / program))
        GTEST_SKIP() << "no " << (paths_.dist / program) << " (bash scripts/build-win32.sh)";
    if (!fs::exists(paths_.prefix / "system.reg"))
      GTEST_SKIP() << "no Wine prefix " << paths_.prefix << " (scripts/wine-prefix.sh make)";
  }

  fs::path Root() const { return temp_.path(); }
  fs::path Emulated() const { return Root() / "emulated"; }
  fs::path Wine() const { return Root() / "wine"; }
  fs::path LightPrefix() const { return Root() / "prefix"; }
  fs::path ExitWindowsLog() const { return Root() / "exit-windows.log"; }

  Spawned Script(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {"bash", paths_.script().string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return Spawn(argv, {}, Root() / "wine-prefix.log");
  }
  std::vector<std::string> WineEnvironment() const {
    return {"WINEPREFIX=" + LightPrefix().string(), "WINEDEBUG=-all", "WINEARCH=win32"};
  }

  // Runs words in the light prefix with Wine's system folder in the machine
  // (Difference::SystemFolder) and read-only files unwritable (Difference::ReadOnly).
  Spawned InWine(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
                 const fs::path& log) {
    const auto attached = Script({"attach", LightPrefix().string(), Wine().string()});
    if (attached.status != 0) return attached;
    ReadOnlyToPermissions(Wine());
    auto environment = WineEnvironment();
    environment.insert(environment.end(), extra.begin(), extra.end());
    Spawned spawned = Spawn(argv, environment, log);
    Spawn({"wineserver", "-w"}, WineEnvironment(), Root() / "wineserver.log");
    PermissionsToReadOnly(Wine());
    Script({"detach", Wine().string()});
    return spawned;
  }

  // The values of the compared keys in Wine's registry (wine reg query prints "NAME TYPE DATA"
  // lines under each key).
  Values WineValues() {
    Values values;
    for (const auto& [root, key] : ComparedKeys()) {
      const std::string full = RootName(root) + "\\" + key;
      const auto queried = InWine({"wine", kWineReg, "query", full}, {}, Root() / "reg-query.log");
      std::istringstream in(queried.output);
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.starts_with("    ")) continue;
        std::istringstream words(line);
        std::string name, type;
        words >> name >> type;
        std::string data;
        std::getline(words, data);
        data.erase(0, data.find_first_not_of(' '));
        if (type.starts_with("REG_")) values[Upper(full + "\\" + name)] = data;
      }
    }
    return values;
  }

  // The machine both hosts start from: the edition's fresh install on the host's clock, with
  // the Windows programs in the product's folder, as a person copies them there. The scenario
  // leaves the interface program out: set-up starts it, and its window would hold the Wine
  // session open with no one to close it (the emulated computer only records that start).
  void MakeMachines(bool withInterfaceProgram = false) {
    tools::MachineSpec recipe = TestMachine::DefaultSpec(GetParam().name);
    recipe.now = "";
    const fs::path start = Root() / "start";
    ASSERT_TRUE(tools::CreateMachine(start, recipe)) << "cannot make the machine";
    {
      auto machine = OpenMachine(start);
      for (const char* program : {"Safe.exe", "Exit.exe", "Keepface.exe"})
        if (withInterfaceProgram || std::string_view(program) != "Keepface.exe") {
          ASSERT_TRUE(machine->files().WriteFile(std::string("C:\\Keepora\\") + program,
                                                 HostRead(paths_.dist / program)));
        }
    }
    CopyMachine(start, Emulated());
    CopyMachine(start, Wine());
    const auto made =
        Script({"attach", LightPrefix().string(), Wine().string(), "--from", paths_.prefix.string(),
                "--version", GetParam().wineVersion, "--import-registry"});
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_EQ(Script({"detach", Wine().string()}).status, 0);
  }

  static std::string Answers(const ScenarioStep& step) {
    std::string text;
    for (const auto& a : step.answers) text += a + "\r\n";
    return text;
  }

  Ran RunEmulated(const ScenarioStep& step, int index) {
    const std::string base = "emulated-" + std::to_string(index);
    const fs::path answers = Root() / (base + ".answers"), transcript = Root() / (base + ".jsonl");
    HostWrite(answers, Answers(step));
    std::vector<std::string> argv = {(step.act == Act::Safe ? paths_.safe : paths_.exit).string(),
                                     "--machine",
                                     Emulated().string(),
                                     "--ui",
                                     "script:" + answers.string(),
                                     "--transcript",
                                     transcript.string()};
    if (*step.words) argv.push_back(step.words);
    const auto spawned = Spawn(argv, {}, Root() / (base + ".log"));
    return {spawned.status, Lines(transcript), spawned.output};
  }

  Ran RunWine(const ScenarioStep& step, int index) {
    const std::string base = "wine-" + std::to_string(index);
    const fs::path answers = Root() / (base + ".answers"), transcript = Root() / (base + ".jsonl");
    HostWrite(answers, Answers(step));
    std::vector<std::string> argv = {
        "wine",         step.act == Act::Safe ? "C:\\Keepora\\Safe.exe" : "C:\\Keepora\\Exit.exe",
        "--ui",         "script:" + WindowsPathOf(answers),
        "--transcript", WindowsPathOf(transcript)};
    if (*step.words) argv.push_back(step.words);
    const platform::MachineFacts facts = OpenMachine(Wine())->Facts();
    const auto spawned = InWine(argv,
                                {"KEEPORA_EXIT_WINDOWS_LOG=" + WindowsPathOf(ExitWindowsLog()),
                                 "KEEPORA_WINDOWS_DIRECTORY=" + facts.windowsDirectory,
                                 "KEEPORA_SYSTEM_DIRECTORY=" + facts.systemDirectory},
                                Root() / (base + ".log"));
    return {spawned.status, Lines(transcript), spawned.output};
  }

  // Msdos.sys deleted, Win.ini changed, and a new Run value: in the machines' registry files on
  // both sides, and in Wine's registry (Difference::Registry).
  void Damage() {
    for (const auto& dir : {Emulated(), Wine()}) {
      ASSERT_NO_FATAL_FAILURE(DamageFiles(dir));
      ASSERT_NO_FATAL_FAILURE(SetRunValue(dir));
    }
    const auto added = InWine({"wine", kWineReg, "add", std::string("HKLM\\") + kRunKey, "/v",
                               kRunName, "/t", "REG_SZ", "/d", kRunCommand, "/f"},
                              {}, Root() / "reg-add.log");
    ASSERT_EQ(added.status, 0) << added.output;
  }

  Paths paths_;
  TempDir temp_;
};

TEST_P(WineDifferential, SameBoxesAndFilesAsTheEmulatedComputer) {
  ASSERT_NO_FATAL_FAILURE(MakeMachines());
  const Values emulatedBefore = EmulatedValues(Emulated()), wineBefore = WineValues();
  int index = 0;
  for (const auto& step : Scenario()) {
    ++index;
    SCOPED_TRACE(std::string("step ") + step.name);
    switch (step.act) {
      case Act::Save:
        ASSERT_NO_FATAL_FAILURE(SaveCurrentFiles(Emulated()));
        ASSERT_NO_FATAL_FAILURE(SaveCurrentFiles(Wine()));
        continue;
      case Act::Damage:
        ASSERT_NO_FATAL_FAILURE(Damage());
        continue;
      case Act::Safe:
      case Act::Exit:
        break;
    }
    const Ran emulated = RunEmulated(step, index);
    const Ran wine = RunWine(step, index);
    EXPECT_EQ(emulated.status, wine.status) << "emulated:\n"
                                            << emulated.output << "\nwine:\n"
                                            << wine.output;
    std::ostringstream boxes;
    for (size_t i = 0; i < std::max(emulated.transcript.size(), wine.transcript.size()); ++i) {
      const std::string e = i < emulated.transcript.size() ? emulated.transcript[i] : "(none)";
      const std::string w = i < wine.transcript.size() ? wine.transcript[i] : "(none)";
      if (e != w)
        boxes << "line " << i + 1 << "\n  emulated: " << e << "\n  wine:     " << w << "\n";
    }
    EXPECT_EQ(boxes.str(), "") << "the boxes differ";
  }

  std::string files;
  for (const auto& d : CompareFiles(ReadFiles(Emulated()), ReadFiles(Wine()))) files += d + "\n";
  EXPECT_EQ(files, "") << "the machines' files differ";
  EXPECT_EQ(Changes(emulatedBefore, EmulatedValues(Emulated())), Changes(wineBefore, WineValues()))
      << "the Run keys changed differently";
  const auto calls = ExitWindowsCalls(Emulated() / "events.log");
  EXPECT_FALSE(calls.empty()) << "Exit did not shut down";
  EXPECT_EQ(calls, ExitWindowsCalls(ExitWindowsLog()));
}

// Keepface.exe under Wine against the emulated computer's keepface on copies of the same machine:
// each command ends the same way and leaves the same values in Keepora.ini and the same saved
// copies, a save refuses an emptied Win.ini on both and changes nothing, and --force (the
// window's confirmation) saves it all the same.
class WineKeepface : public WineDifferential {
 protected:
  int KeepfaceHere(std::vector<std::string> words) {
    words.insert(words.begin() + 1, Emulated().string());
    std::ostringstream out, err;
    const int status = tools::RunKeepface(words, out, err);
    outputs_ += "emulated " + words[0] + ":\n" + out.str() + err.str();
    return status;
  }
  int KeepfaceInWine(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {"wine", "C:\\Keepora\\Keepface.exe"};
    argv.insert(argv.end(), words.begin(), words.end());
    const platform::MachineFacts facts = OpenMachine(Wine())->Facts();
    const auto spawned = InWine(argv,
                                {"KEEPORA_WINDOWS_DIRECTORY=" + facts.windowsDirectory,
                                 "KEEPORA_SYSTEM_DIRECTORY=" + facts.systemDirectory},
                                Root() / ("keepface-" + words[0] + ".log"));
    outputs_ += "wine " + words[0] + ":\n" + spawned.output;
    return spawned.status;
  }
  // What the commands leave behind: the switches, the recorded sizes and the saved copies.
  std::map<std::string, std::string> State(const fs::path& dir) {
    auto machine = OpenMachine(dir);
    auto& profiles = machine->profiles();
    std::map<std::string, std::string> state;
    const std::string edition = machine->Facts().Edition();
    for (const auto* copy : safe::store::SizedCopies(edition)) {
      state[copy->sizeKey] =
          profiles.GetString(settings::kFile, settings::section::kFailSafe, copy->sizeKey, "", 255);
      auto saved = machine->files().ReadFile(copy->Path());
      state[copy->Path()] = saved ? std::to_string(std::hash<std::string>{}(*saved)) : "missing";
    }
    for (const char* key : {settings::key::kBoot, settings::key::kBackupDone})
      state[key] = profiles.GetString(
          settings::kFile,
          key == settings::key::kBoot ? settings::section::kStart : settings::section::kInstallLog,
          key, "", 255);
    state["Output"] = profiles.GetString(settings::kFile, settings::section::kExtras,
                                         settings::key::kOutput, "", 255);
    return state;
  }
  void ExpectSameState(const char* after) {
    EXPECT_EQ(State(Emulated()), State(Wine())) << "after " << after << "\n" << outputs_;
  }
  std::string outputs_;
};

TEST_P(WineKeepface, SavesRefusesReportsAndSetsAsKeepfaceDoes) {
  ASSERT_NO_FATAL_FAILURE(MakeMachines(true));
  struct Command {
    std::vector<std::string> words;
    int status;
  };
  auto runBoth = [&](const Command& command) {
    std::vector<std::string> emulated = command.words;
    EXPECT_EQ(KeepfaceHere(emulated), command.status) << outputs_;
    EXPECT_EQ(KeepfaceInWine(command.words), command.status) << outputs_;
    ExpectSameState(command.words[0].c_str());
  };
  for (const Command& command : std::vector<Command>{{{"report"}, 1},
                                                     {{"save"}, 0},
                                                     // files set-up would save stay unsaved
                                                     {{"report"}, 1},
                                                     {{"set", "Boot", "on"}, 0},
                                                     {{"set", "Output", "on"}, 0},
                                                     {{"set", "Output", "off"}, 0}})
    runBoth(command);
  const auto saved = State(Wine());

  // Win.ini emptied: the save refuses on both and the good copies stay.
  for (const auto& dir : {Emulated(), Wine()})
    ASSERT_TRUE(OpenMachine(dir)->files().WriteFile("C:\\WINDOWS\\WIN.INI", ""));
  runBoth({{"save"}, 1});
  EXPECT_EQ(State(Wine()), saved) << "a refused save changed something\n" << outputs_;
  runBoth({{"report"}, 1});
  runBoth({{"save", "--force"}, 0});
  EXPECT_NE(State(Wine()), saved);
}

INSTANTIATE_TEST_SUITE_P(Windows98, WineKeepface, ::testing::Values(Edition{"98", "win98"}),
                         [](const auto& info) { return std::string("Windows") + info.param.name; });

INSTANTIATE_TEST_SUITE_P(Editions, WineDifferential,
                         ::testing::Values(Edition{"95", "win95"}, Edition{"98", "win98"},
                                           Edition{"ME", "winme"}),
                         [](const auto& info) { return std::string("Windows") + info.param.name; });

}  // namespace
}  // namespace keepora::test
