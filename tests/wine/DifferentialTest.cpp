// The same life of a machine run twice: once by the emulated computer's Safe and Exit, once by
// Safe.exe and Exit.exe under Wine on a copy of the same machine (its drive C given to Wine as
// drive C:). The boxes the user saw, in order, and the machine's files afterwards must be the
// same, except what one of the differences in kWineDifferences explains.
//
// The tests need the Windows build (scripts/build-win32.sh; KEEPORA_WIN32_DIST names another
// folder) and a Wine prefix made by scripts/wine-prefix.sh make (the CTest fixture wine_prefix;
// KEEPORA_WINE_PREFIX names another); without them they are skipped.
#include <fcntl.h>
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
// once. Every exception the comparison makes refers to one of these and to nothing else.
enum class Difference {
  SystemFolder,   // a path the comparison leaves out
  UserProfiles,   // a path the comparison leaves out
  WineFolders,    // paths the comparison leaves out
  ReadOnly,       // how the harness reads the read-only attribute on Wine's side
  Archive,        // an attribute bit the comparison leaves out
  Times,          // what the comparison never looks at
  Registry,       // where the scenario writes a registry value
  ExitWindows,    // where an exit-Windows call is recorded
};

struct WineDifference {
  Difference which;
  const char* paths;  // the Windows paths it concerns (upper case; "*" ends a prefix), or ""
  const char* why;
};

constexpr WineDifference kWineDifferences[] = {
    {Difference::SystemFolder, "C:\\WINDOWS\\SYSTEM32*",
     "Wine loads its own libraries from C:\\WINDOWS\\system32 (789 files): the harness links the "
     "prefix's folder into the machine for each Wine run and removes the link afterwards."},
    {Difference::UserProfiles, "C:\\USERS*",
     "Wine makes C:\\users for the profiles of its user; Windows 9x has no such folder."},
    {Difference::WineFolders, "C:\\WINDOWS\\TEMP*",
     "Wine makes its temporary folder C:\\WINDOWS\\TEMP on start when the machine lacks it."},
    {Difference::ReadOnly, "",
     "Wine takes the read-only attribute from the file's write permission (hidden and system from "
     "user.DOSATTRIB): the harness makes read-only files unwritable before a Wine run and carries "
     "the write permission back into user.DOSATTRIB after it."},
    {Difference::Archive, "",
     "Wine reports every file as archive and never stores the bit: the archive bit is not "
     "compared."},
    {Difference::Times, "",
     "Each run writes at the moment it runs (Wine on the host's clock): file times are not "
     "compared."},
    {Difference::Registry, "",
     "Wine keeps the registry in its prefix, not in SYSTEM.DAT and USER.DAT: a registry value the "
     "scenario needs is written with `wine reg add` on Wine's side and into the machine's "
     "registry files on the emulated side."},
    {Difference::ExitWindows, "",
     "An exit-Windows call would end Wine's session: under test the Windows host records it in the "
     "file named by KEEPORA_EXIT_WINDOWS_LOG instead, as the emulated host records it in its "
     "events.log."},
};

bool PathMatches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*')
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return path == pattern;
}

// The difference that leaves a path out of the comparison, or nullptr.
const WineDifference* LeftOut(const std::string& path) {
  for (const auto& d : kWineDifferences)
    if (*d.paths && PathMatches(d.paths, path)) return &d;
  return nullptr;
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

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Every file and folder of the machine's drives, links left out (the only one is Wine's system
// folder, and it is gone between runs), unfinished writes too.
void Walk(const fs::path& drives, const std::function<void(const fs::path&, const std::string&,
                                                            bool folder)>& visit) {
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
      for (const auto& part : fs::relative(it->path(), letter.path())) windows += "\\" + part.string();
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
    state.attributes = StoredAttributes(host, folder) & ~kArchive;  // Difference::Archive
    if (!folder) state.content = HostRead(host);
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
    struct stat st{};
    if (stat(host.c_str(), &st) != 0) return;
    if (StoredAttributes(host, false) & kReadOnly) chmod(host.c_str(), st.st_mode & ~0222);
  });
}

void PermissionsToReadOnly(const fs::path& machine) {
  Walk(machine / "drives", [](const fs::path& host, const std::string&, bool folder) {
    if (folder) return;
    struct stat st{};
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

// The first lines where two texts differ, for a failure message.
std::string TextDifference(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = static_cast<bool>(std::getline(ia, la));
    const bool hb = static_cast<bool>(std::getline(ib, lb));
    if (!ha && !hb) return "(same lines; line ends differ)";
    if (!ha || !hb || la != lb)
      return "line " + std::to_string(line) + ":\n  emulated: " + (ha ? la : "(end)") +
             "\n  wine:     " + (hb ? lb : "(end)");
  }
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
      out.push_back(path + ": contents differ at " + TextDifference(e.content, w.content));
  }
  for (const auto& [path, w] : wine)
    if (!emulated.contains(path))
      out.push_back(path + ": only under Wine (" + Describe(w) + ")");
  return out;
}

// ---------------------------------------------------------------------------------------------
// The scenario.

struct Edition {
  const char* name;         // keepora-machine's edition
  const char* wineVersion;  // HKCU\Software\Wine Version
};

enum class Act { Safe, Exit, Save, Damage };

struct ScenarioStep {
  const char* name;
  Act act;
  const char* words;                 // the program's command line
  std::vector<std::string> answers;  // the script interface's answers
};

// Set-up, "Save Current Files" (the interface program's button; see SaveCurrentFiles), a damage,
// a Windows start and a Windows exit.
const std::vector<ScenarioStep>& Scenario() {
  static const std::vector<ScenarioStep> steps = {
      {"set-up", Act::Safe, "setup", {"OK", "OK", "OK", "OK", "OK", "OK", "OK", "OK"}},
      {"save", Act::Save, "", {}},
      {"damage", Act::Damage, "", {}},
      {"boot", Act::Safe, "", {"OK", "OK", "OK", "OK", "OK", "OK", "OK", "OK"}},
      {"exit", Act::Exit, "", {"OK", "OK", "OK", "OK", "OK", "OK", "OK", "OK"}},
  };
  return steps;
}

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunName = "Loader";
constexpr const char* kRunCommand = "C:\\WINDOWS\\LOADER.EXE";

std::unique_ptr<platform::Machine> OpenMachine(const fs::path& dir) {
  auto machine = platform::Machine::Open(dir);
  if (!machine) throw std::runtime_error(machine.error().message);
  return std::move(*machine);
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

// "Save Current Files": the interface program is not yet a Windows program, so on both sides the
// emulated computer's keepface saves the machine's files; under Wine its drive C is the same
// folder.
void SaveCurrentFiles(const fs::path& dir) {
  std::ostringstream out, err;
  ASSERT_EQ(tools::RunKeepface({"save", dir.string()}, out, err), 0) << err.str();
}

struct Paths {
  fs::path sourceDir = KEEPORA_SOURCE_DIR;
  fs::path safe = KEEPORA_SAFE_PROGRAM, exit = KEEPORA_EXIT_PROGRAM;
  fs::path dist = EnvOr("KEEPORA_WIN32_DIST", KEEPORA_WIN32_DIST_DEFAULT);
  fs::path prefix = EnvOr("KEEPORA_WINE_PREFIX", KEEPORA_BINARY_DIR "/wine/prefix");
  fs::path script() const { return sourceDir / "scripts" / "wine-prefix.sh"; }
};

std::string WindowsPathOf(const fs::path& host) {
  std::string out = "Z:" + fs::absolute(host).string();
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

class WineDifferential : public ::testing::TestWithParam<Edition> {
 protected:
  void SetUp() override {
    if (Spawn({"wine", "--version"}, {}, temp_.path() / "wine-version.log").status != 0)
      GTEST_SKIP() << "Wine is not installed (bash scripts/install-deps.sh --wine)";
    for (const char* program : {"Safe.exe", "Exit.exe"})
      if (!fs::exists(paths_.dist / program))
        GTEST_SKIP() << "no " << (paths_.dist / program) << " (bash scripts/build-win32.sh)";
    if (!fs::exists(paths_.prefix / "system.reg"))
      GTEST_SKIP() << "no Wine prefix " << paths_.prefix << " (scripts/wine-prefix.sh make)";
  }

  fs::path Root() const { return temp_.path(); }
  fs::path Emulated() const { return Root() / "emulated"; }
  fs::path Wine() const { return Root() / "wine"; }
  fs::path LightPrefix() const { return Root() / "prefix"; }

  Spawned Script(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {"bash", paths_.script().string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return Spawn(argv, {}, Root() / "wine-prefix.log");
  }

  // The machine both hosts start from: the edition's fresh install on the host's clock, with
  // the Windows programs in the product's folder, as a person copies them there.
  void MakeMachines() {
    tools::MachineSpec spec = TestMachine::DefaultSpec(GetParam().name);
    spec.now = "";
    const fs::path start = Root() / "start";
    ASSERT_TRUE(tools::CreateMachine(start, spec)) << "cannot make the machine";
    {
      auto machine = OpenMachine(start);
      for (const char* program : {"Safe.exe", "Exit.exe"})
        ASSERT_TRUE(machine->files().WriteFile(std::string("C:\\Keepora\\") + program,
                                               HostRead(paths_.dist / program)));
    }
    CopyMachine(start, Emulated());
    CopyMachine(start, Wine());
    const auto made = Script({"attach", LightPrefix().string(), Wine().string(), "--from",
                              paths_.prefix.string(), "--version", GetParam().wineVersion});
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_EQ(Script({"detach", Wine().string()}).status, 0);
  }

  struct Ran {
    int status = -1;
    std::vector<std::string> transcript;
    std::string output;
  };

  static std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(HostRead(file));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    return lines;
  }

  Ran RunEmulated(const ScenarioStep& step, int index) {
    const fs::path answers = Root() / ("emulated-" + std::to_string(index) + ".answers");
    const fs::path transcript = Root() / ("emulated-" + std::to_string(index) + ".jsonl");
    std::string text;
    for (const auto& a : step.answers) text += a + "\r\n";
    HostWrite(answers, text);
    std::vector<std::string> argv = {
        (step.act == Act::Safe ? paths_.safe : paths_.exit).string(), "--machine",
        Emulated().string(), "--ui", "script:" + answers.string(), "--transcript",
        transcript.string()};
    if (*step.words) argv.push_back(step.words);
    const auto spawned =
        Spawn(argv, {}, Root() / ("emulated-" + std::to_string(index) + ".log"));
    return {spawned.status, Lines(transcript), spawned.output};
  }

  Ran RunWine(const ScenarioStep& step, int index) {
    const fs::path answers = Root() / ("wine-" + std::to_string(index) + ".answers");
    const fs::path transcript = Root() / ("wine-" + std::to_string(index) + ".jsonl");
    std::string text;
    for (const auto& a : step.answers) text += a + "\r\n";
    HostWrite(answers, text);
    const auto attached = Script({"attach", LightPrefix().string(), Wine().string()});
    if (attached.status != 0) return {-1, {}, attached.output};
    ReadOnlyToPermissions(Wine());
    std::vector<std::string> argv = {
        "wine", step.act == Act::Safe ? "C:\\Keepora\\Safe.exe" : "C:\\Keepora\\Exit.exe",
        "--ui", "script:" + WindowsPathOf(answers), "--transcript", WindowsPathOf(transcript)};
    if (*step.words) argv.push_back(step.words);
    // Difference::ExitWindows
    const auto spawned = Spawn(argv,
                               {"WINEPREFIX=" + LightPrefix().string(), "WINEDEBUG=-all",
                                "WINEARCH=win32",
                                "KEEPORA_EXIT_WINDOWS_LOG=" + WindowsPathOf(ExitWindowsLog())},
                               Root() / ("wine-" + std::to_string(index) + ".log"));
    Spawn({"wineserver", "-w"}, {"WINEPREFIX=" + LightPrefix().string()},
          Root() / "wineserver.log");
    PermissionsToReadOnly(Wine());
    Script({"detach", Wine().string()});
    return {spawned.status, Lines(transcript), spawned.output};
  }

  fs::path ExitWindowsLog() const { return Root() / "exit-windows.log"; }

  void Damage() {
    DamageFiles(Emulated());
    DamageFiles(Wine());
    // Difference::Registry
    {
      auto machine = OpenMachine(Emulated());
      auto& registry = machine->registry();
      ASSERT_EQ(registry.CreateKey(platform::RootKey::LocalMachine, kRunKey), 0u);
      ASSERT_EQ(registry.SetValue(platform::RootKey::LocalMachine, kRunKey, kRunName,
                                  {platform::kRegSz, std::string(kRunCommand) + '\0'}),
                0u);
    }
    const auto added = Script({"reg", LightPrefix().string(),
                               std::string("HKLM\\") + kRunKey, kRunName, "REG_SZ", kRunCommand});
    ASSERT_EQ(added.status, 0) << added.output;
  }

  Paths paths_;
  TempDir temp_;
};

TEST_P(WineDifferential, SameBoxesAndFilesAsTheEmulatedComputer) {
  ASSERT_NO_FATAL_FAILURE(MakeMachines());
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
    EXPECT_EQ(emulated.status, wine.status)
        << "emulated:\n" << emulated.output << "\nwine:\n" << wine.output;
    std::ostringstream both;
    for (size_t i = 0; i < std::max(emulated.transcript.size(), wine.transcript.size()); ++i) {
      const std::string e = i < emulated.transcript.size() ? emulated.transcript[i] : "(none)";
      const std::string w = i < wine.transcript.size() ? wine.transcript[i] : "(none)";
      if (e != w) both << "box " << i + 1 << "\n  emulated: " << e << "\n  wine:     " << w << "\n";
    }
    EXPECT_EQ(both.str(), "") << "the boxes differ";
  }
  const auto differences = CompareFiles(ReadFiles(Emulated()), ReadFiles(Wine()));
  std::string listed;
  for (const auto& d : differences) listed += d + "\n";
  EXPECT_EQ(listed, "") << "the machines' files differ";
}

INSTANTIATE_TEST_SUITE_P(Editions, WineDifferential,
                         ::testing::Values(Edition{"95", "win95"}, Edition{"98", "win98"},
                                           Edition{"ME", "winme"}),
                         [](const auto& info) { return std::string("Windows") + info.param.name; });

}  // namespace
}  // namespace keepora::test
