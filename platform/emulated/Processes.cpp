/*
 * Emulates starting Windows programs on a Machine. Start finds the command line's program file the
 * way Windows reads a quoted or unquoted name and logs a start event. Regedit, notepad, extract
 * and MS-DOS-mode PIF files then take effect at once through a Runner; other programs go to
 * onStart_. Runner logs each action as an event and keeps the first nonzero status, which Start
 * stores under a new process id for ExitStatusOf. IsRunning reports false for every id and WaitFor
 * returns Ok at once. ClaimInstance takes a host lock file per title; the other calls only append
 * events.
 */
#include "platform/Processes.h"

#include <optional>

#include "platform/EventLog.h"
#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/ProgramInfoFile.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/emulated/Cabinet.h"
#include "platform/emulated/HostFile.h"
#include "platform/emulated/HostFolder.h"

namespace keepora::platform {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string Upper(std::string_view text) {
  return AsciiUpper(text);
}

// Cuts at the last backslash or colon, so "C:FOO.EXE" gives "FOO.EXE"; a forward slash is not a
// separator.
std::string_view LastComponent(std::string_view path) {
  std::size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Gives the named show styles a word for the start event; any other value is logged as its number.
std::string StyleName(int style) {
  switch (style) {
    case kShowHide:
      return "hidden";
    case kShowNormalFocus:
      return "normal";
    case kShowMinimizedFocus:
      return "minimized";
    case kShowMaximizedFocus:
      return "maximized";
    case kShowNormalNoFocus:
      return "normalNoFocus";
    case kShowMinimizedNoFocus:
      return "minimizedNoFocus";
    default:
      return std::to_string(style);
  }
}

// A quoted name keeps only the text up to its closing quote, so ` "a b" c` gives "a b" and drops "
// c". An unclosed quote keeps the rest. Unquoted text is kept whole, inner blanks included.
std::string Unquote(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '"') {
    text.remove_prefix(1);
    std::size_t close = text.find('"');
    if (close != std::string_view::npos) text = text.substr(0, close);
  }
  return std::string(text);
}

// The arguments that follow the program in a command line.
struct Arguments {
  std::string tail;               // the text after the program, as typed
  std::vector<std::string> argv;  // split as Windows splits it
};

}  // namespace

// An empty or all-blank line gives no entries. Otherwise entry 0 is the program name, even when it
// is an empty "". Example: `x "a\"b" c` gives {x, a"b, c}. The opening quote starts quoting, the
// single backslash before the next quote makes it literal, and the last quote closes quoting
// before the blank.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size()) return args;

  // The program name: up to the closing quote when quoted, else up to the first blank; no
  // backslash rules.
  std::string program;
  if (line[i] == '"') {
    ++i;
    while (i < line.size() && line[i] != '"') program.push_back(line[i++]);
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !IsBlank(line[i])) program.push_back(line[i++]);
  }
  args.push_back(std::move(program));

  // The arguments: blanks separate them outside quotes; 2n backslashes before a quote give n
  // backslashes and the quote opens or closes quoting; 2n+1 give n backslashes and a literal
  // quote; a quote right after a closing quote inside quoting is literal.
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string arg;
    int quotes = 0;  // 0 outside quoting, 1 inside
    while (i < line.size()) {
      char c = line[i];
      if (IsBlank(c) && quotes == 0) break;
      if (c == '\\') {
        std::size_t count = 0;
        while (i < line.size() && line[i] == '\\') {
          ++count;
          ++i;
        }
        // Backslashes that are not followed by a quote are all kept as typed, so `a\\b` keeps
        // both.
        if (i < line.size() && line[i] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(count, '\\');
        }
        continue;
      }
      if (c == '"') {
        ++i;
        // Inside quoting a second quote brings run to 2, and a third quote brings it to 3, which
        // adds one literal quote and resets run to 0. So `"a""b"` gives a"b. The doubled quote
        // also leaves quoting closed, and the last quote reopens it.
        int run = quotes + 1;  // the quote that opened quoting, if any, and this one
        while (i < line.size() && line[i] == '"') {
          if (++run == 3) {
            arg.push_back('"');
            run = 0;
          }
          ++i;
        }
        quotes = run == 1 ? 1 : 0;
        continue;
      }
      arg.push_back(c);
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

Processes::Processes(Machine& machine) : machine_(machine) {}

Processes::~Processes() {}

namespace {

// The Windows path of a file named by a program: absolute, on the current drive's root, or
// relative to the given folder.
std::string AbsolutePath(std::string_view name, const std::string& folder) {
  // "D:foo" becomes "D:\foo", counted from the drive's root. "\foo" always goes to drive C.
  // Anything else is joined to the folder, so "a.reg" in "C:\WIN\" gives "C:\WIN\a.reg".
  std::string n(name);
  if (n.size() >= 2 && n[1] == ':') {
    if (n.size() == 2 || n[2] != '\\') n.insert(2, "\\");
    return n;
  }
  if (!n.empty() && n[0] == '\\') return "C:" + n;
  std::string base = folder;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  return base + "\\" + n;
}

// Carries out one known program's effect for a single Start call. It holds the folder and viewer
// by reference, so those must outlive it.
class Runner {
 public:
  Runner(Machine& machine, const std::string& folder, const Processes::Viewer& viewer)
      : machine_(machine), folder_(folder), viewer_(viewer) {}

  // Options starting with / or - are skipped; only /E, in either case, changes anything. With /E
  // the first operand is the output file and an optional second names the key to export. Without
  // /E each operand is a file imported in turn and logged on its own, and a failure does not stop
  // the later files.
  void Regedit(const std::vector<std::string>& argv) {
    bool exporting = false;
    std::vector<std::string> operands;
    for (std::size_t k = 1; k < argv.size(); ++k) {
      const std::string& a = argv[k];
      if (!a.empty() && (a[0] == '/' || a[0] == '-')) {
        if (Upper(a) == "/E" || Upper(a) == "-E") exporting = true;
        continue;  // /s, /a, /l:, /r: change nothing here
      }
      operands.push_back(a);
    }
    if (operands.empty()) return;  // the editor's window: nothing to do
    Registry& registry = machine_.registry();
    if (exporting) {
      std::string file = AbsolutePath(operands[0], folder_);
      std::optional<std::string> key;
      if (operands.size() > 1) key = operands[1];
      auto text = registry.Export(key);
      // The export's code stands unless the export succeeded, in which case the write's code
      // replaces it. The log thus shows the step that failed.
      uint32_t status = text.code();
      std::string message = text.ok() ? "" : text.error().message;
      if (text.ok()) {
        Status written = machine_.files().WriteFile(file, *text);
        status = written.code();
        if (!written.ok()) message = written.error().message;
      }
      Log("regedit",
          {{"action", std::string("export")},
           {"file", file},
           {"key", key.value_or("")},
           {"status", static_cast<long long>(status)}},
          message);
      return;
    }
    for (const auto& operand : operands) {
      std::string file = AbsolutePath(operand, folder_);
      auto text = machine_.files().ReadFile(file);
      Status imported = text.ok() ? registry.Import(*text) : Status(text.error());
      Log("regedit",
          {{"action", std::string("import")},
           {"file", file},
           {"status", static_cast<long long>(imported.code())}},
          imported.ok() ? "" : imported.error().message);
    }
  }

  // Reads the raw tail rather than argv, so an unquoted name with blanks stays whole. One leading
  // /P, /A or /W and its blank are dropped, in either case. A tail shorter than three characters
  // never matches. Success logs nothing; the file goes to the viewer by its host path.
  void Notepad(const std::string& tail) {
    std::string args = tail;
    std::string upper = Upper(args.substr(0, 3));
    if (upper == "/P " || upper == "/A " || upper == "/W ") args = args.substr(3);
    std::string name = Unquote(args);
    if (name.empty()) return;
    FileSystem& files = machine_.files();
    std::string file = AbsolutePath(name, folder_);
    auto info = files.Stat(file);
    if ((!info.ok() || info->isDirectory()) &&
        LastComponent(file).find('.') == std::string_view::npos) {
      file += ".txt";
      info = files.Stat(file);
    }
    if (!info.ok() || info->isDirectory()) {
      Log("notepad", {{"file", file}, {"status", static_cast<long long>(kErrorFileNotFound)}},
          "no such file");
      return;
    }
    auto host = files.HostPath(file);
    if (host.ok() && viewer_) viewer_(host->string());
  }

  // EXTRACT [/Y] [/A] [/D | /E] [/L dir] cabinet [filename ...] and EXTRACT /C source dest.
  void Extract(const std::vector<std::string>& argv) {
    // Options match in either case, and /A is accepted with no effect. /L takes the next argument
    // as the destination only when one follows; otherwise "/L" counts as an operand. /C copies the
    // first operand to the second and does nothing else.
    bool overwrite = false, all = false, listOnly = false, copy = false;
    std::string location = folder_;
    std::vector<std::string> operands;
    for (std::size_t k = 1; k < argv.size(); ++k) {
      std::string a = Upper(argv[k]);
      if (a == "/Y") {
        overwrite = true;
      } else if (a == "/E") {
        all = true;
      } else if (a == "/D") {
        listOnly = true;
      } else if (a == "/C") {
        copy = true;
      } else if (a == "/A") {
      } else if (a == "/L" && k + 1 < argv.size()) {
        location = AbsolutePath(argv[++k], folder_);
      } else {
        operands.push_back(argv[k]);
      }
    }
    FileSystem& files = machine_.files();
    if (copy) {
      if (operands.size() < 2) return;
      std::string source = AbsolutePath(operands[0], folder_);
      std::string target = AbsolutePath(operands[1], folder_);
      Status copied = files.CopyFile(source, target);
      Log("extract",
          {{"action", std::string("copy")},
           {"cabinet", source},
           {"folder", target},
           {"status", static_cast<long long>(copied.code())}},
          copied.ok() ? "" : copied.error().message);
      return;
    }
    if (operands.empty()) return;
    std::string cabinet = AbsolutePath(operands[0], folder_);
    std::vector<std::string> patterns(operands.begin() + 1, operands.end());
    // /E, or no patterns at all, extracts every file.
    if (all || patterns.empty()) patterns = {"*.*"};
    if (!location.empty() && location.back() == '\\') location.pop_back();

    // Counts the entries listed under /D, or the files actually written; files kept without /Y are
    // not counted.
    long long count = 0;
    std::string message;
    Status result;
    auto data = files.ReadFile(cabinet);
    if (!data.ok()) {
      result = data.error();
    } else if (listOnly) {
      auto entries = ListCabinet(*data);
      if (entries.ok())
        count = static_cast<long long>(entries->size());
      else
        result = entries.error();
    } else {
      // A pattern may match either the stored name's last part or the whole name, so "*.dll" takes
      // "sub\a.dll" by its leaf.
      auto want = [&](const std::string& name) {
        std::string leaf(LastComponent(name));
        for (const auto& p : patterns)
          if (MatchesWildcard(p, leaf) || MatchesWildcard(p, name)) return true;
        return false;
      };
      // A name that would leave the folder (or that no Windows folder can hold) is refused and
      // the other files still come out; the first refusal is the run's result.
      Status refused;
      // Without /Y an existing target is kept and skipped. A bad-pathname error, whether from
      // TargetPath or from WriteFile, is remembered once and the run goes on. Any other write
      // error is returned, which ends the extraction.
      auto sink = [&](const std::string& name, std::string content) -> Status {
        auto target = TargetPath(location, name);
        Status written =
            target ? Status::Ok()
                   : Status(MakeError(kErrorBadPathname, "a name that leaves the folder: " + name));
        if (target && !overwrite && files.Stat(*target).ok()) return Status::Ok();  // kept
        if (target) written = files.WriteFile(*target, content);
        if (written.ok())
          ++count;
        else if (written.code() == kErrorBadPathname && refused.ok())
          refused = written;
        else if (written.code() != kErrorBadPathname)
          return written;
        return Status::Ok();
      };
      result = ExtractCabinet(*data, want, sink);
      // A refusal becomes the result only when extraction otherwise succeeded, so a real failure
      // wins.
      if (result.ok() && !refused.ok()) result = refused;
    }
    Log("extract",
        {{"action", std::string(listOnly ? "list" : "extract")},
         {"cabinet", cabinet},
         {"folder", location},
         {"files", count},
         {"status", static_cast<long long>(result.code())}},
        result.ok() ? "" : result.error().message);
  }

 private:
  // Where a file of a cabinet goes: below the folder, its subfolders created; nothing for a
  // name that would leave the folder.
  std::optional<std::string> TargetPath(const std::string& folder, const std::string& name) {
    // Both slash kinds separate parts. Empty and "." parts are dropped, while any ".." part, any
    // colon or an empty name gives nothing. Example: folder "C:\OUT" and name "a/./b.txt" create
    // "C:\OUT\a" if it is missing and give "C:\OUT\a\b.txt". Results of CreateDirectory are not
    // checked.
    std::string path = folder;
    std::vector<std::string> parts;
    std::string part;
    for (char c : name + "\\") {
      if (c == '\\' || c == '/') {
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
      } else if (c == ':') {
        return std::nullopt;
      } else {
        part.push_back(c);
      }
    }
    if (parts.empty()) return std::nullopt;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
      path += "\\" + parts[k];
      if (!machine_.files().Stat(path).ok()) (void)machine_.files().CreateDirectory(path);
    }
    return path + "\\" + parts.back();
  }

  // Only the first logged event with a nonzero status field sets the exit status and its message.
  // Later failures are still logged but leave it as it is. A nonempty error adds an "error" field.
  void Log(const std::string& event, std::vector<EventField> fields, const std::string& error) {
    // The first failure of the run is the program's exit status.
    for (const auto& field : fields)
      if (field.name == "status" && exit_.code == 0)
        if (const long long* code = std::get_if<long long>(&field.value); code && *code != 0) {
          exit_.code = static_cast<uint32_t>(*code);
          exit_.message = error;
        }
    if (!error.empty()) fields.push_back({"error", error});
    machine_.events().Append(event, fields);
  }

  Machine& machine_;
  const std::string& folder_;
  const Processes::Viewer& viewer_;

 public:
  // Public so Start can copy it after the run; it keeps its default, code 0, when nothing failed.
  Processes::ExitStatus exit_;
};

}  // namespace

// Fails, logging startFailed, only when no program file is found. Otherwise it returns a new
// process id whose exit status is already recorded. The show style and wait flag only go into the
// start event.
Result<uint32_t> Processes::Start(std::string_view commandLine, int showStyle, bool wait) {
  FileSystem& files = machine_.files();
  const MachineFacts& facts = machine_.Facts();

  auto exists = [&](const std::string& path) {
    auto info = files.Stat(path);
    return info.ok() && !info->isDirectory();
  };
  // The program file of one reading of the command line's start.
  auto locate = [&](std::string name) -> std::optional<std::string> {
    if (name.empty()) return std::nullopt;
    std::vector<std::string> names{name};
    if (LastComponent(name).find('.') == std::string_view::npos) names = {name + ".exe"};
    for (const auto& n : names) {
      if (n.find_first_of("\\:") != std::string::npos) {
        std::string path = AbsolutePath(n, programFolder_.empty() ? "C:" : programFolder_);
        if (exists(path)) return path;
        continue;
      }
      for (std::string folder :
           {programFolder_, facts.windowsDirectory, facts.systemDirectory, std::string("C:")}) {
        if (folder.empty()) continue;
        if (folder.back() == '\\') folder.pop_back();
        std::string path = folder + "\\" + n;
        if (exists(path)) return path;
      }
    }
    return std::nullopt;
  };

  std::size_t i = 0;
  while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
  std::optional<std::string> program;
  std::size_t tailStart = commandLine.size();
  if (i < commandLine.size() && commandLine[i] == '"') {
    std::size_t close = commandLine.find('"', i + 1);
    std::size_t end = close == std::string_view::npos ? commandLine.size() : close;
    program = locate(std::string(commandLine.substr(i + 1, end - i - 1)));
    tailStart = close == std::string_view::npos ? commandLine.size() : close + 1;
  } else {
    // An unquoted name with blanks: Windows tries each blank in turn as the end of the name.
    std::size_t end = i;
    // For `C:\Program Files\App\run.exe /x` this first tries "C:\Program", looked up as
    // "C:\Program.exe", and then "C:\Program Files\App\run.exe". If no prefix matches, program
    // stays empty and the tail starts at the end.
    while (end <= commandLine.size()) {
      while (end < commandLine.size() && !IsBlank(commandLine[end])) ++end;
      program = locate(std::string(commandLine.substr(i, end - i)));
      if (program || end >= commandLine.size()) {
        tailStart = end;
        break;
      }
      ++end;
    }
  }
  std::string_view rest = commandLine.substr(std::min(tailStart, commandLine.size()));
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  std::string tail(rest);

  if (!program) {
    machine_.events().Append("startFailed",
                             {{"commandLine", std::string(commandLine)},
                              {"error", static_cast<long long>(kErrorFileNotFound)}});
    return MakeError(kErrorFileNotFound,
                     "cannot start " + std::string(commandLine) + ": the program file is missing");
  }

  machine_.events().Append(
      "start",
      {{"program", *program}, {"args", tail}, {"style", StyleName(showStyle)}, {"wait", wait}});

  std::string leaf = Upper(LastComponent(*program));
  // The "x " prefix fills the program slot, so argv[0] is a placeholder and the tail's first word
  // follows the argument rules, not the program-name rules.
  std::vector<std::string> argv = SplitCommandLine("x " + tail);
  // Relative names given to the programs resolve against programFolder_, or the Windows directory
  // when that is empty.
  Runner runner(machine_, programFolder_.empty() ? facts.windowsDirectory : programFolder_,
                viewer_);
  // Dispatch looks only at the upper-cased file name, so a REGEDIT.EXE in any folder is handled
  // here.
  if (leaf == "REGEDIT.EXE") {
    runner.Regedit(argv);
  } else if (leaf == "NOTEPAD.EXE") {
    runner.Notepad(tail);
  } else if (leaf == "EXTRACT.EXE" || leaf == "EXTRACT.PIF") {
    runner.Extract(argv);
  } else if (leaf.size() > 4 && leaf.compare(leaf.size() - 4, 4, ".PIF") == 0) {
    // A program information file set up for MS-DOS mode: Windows closes and the computer
    // restarts into MS-DOS to run its program.
    auto data = files.ReadFile(*program);
    // An unreadable PIF, or one not set for MS-DOS mode, does nothing beyond the start event.
    auto info = data.ok() ? pif::ReadProgramInfo(*data) : std::nullopt;
    if (info && info->msDosMode)
      machine_.events().Append("restartInMsDosMode",
                               {{"pif", *program}, {"program", info->program}});
  } else if (onStart_) {
    onStart_(*program, tail);
  }
  // Every start takes the next id, including programs passed to onStart_, which keep the default
  // exit status; exits_ gains one entry per start.
  exits_[nextId_] = runner.exit_;
  return nextId_++;
}

bool Processes::IsRunning(uint32_t) const {
  return false;
}

Status Processes::WaitFor(uint32_t) {
  return Status::Ok();
}

Processes::ExitStatus Processes::ExitStatusOf(uint32_t processId) const {
  auto it = exits_.find(processId);
  // An id never returned by Start gives a default ExitStatus.
  return it == exits_.end() ? ExitStatus{} : it->second;
}

bool Processes::ExitWindowsEx(uint32_t flags, uint32_t reserved) {
  // Only records the request and reports success.
  machine_.events().Append("ExitWindowsEx", {{"flags", static_cast<long long>(flags)},
                                             {"reserved", static_cast<long long>(reserved)}});
  return true;
}

bool Processes::AdjustShutdownPrivilege(int disableAll, uint32_t attributes) {
  machine_.events().Append("privilege", {{"name", std::string("SeShutdownPrivilege")},
                                         {"disableAll", static_cast<long long>(disableAll)},
                                         {"attributes", static_cast<long long>(attributes)}});
  return true;
}

// A title this object already holds succeeds again without touching its lock. "My App 2!" names
// "MyApp2.instance.lock" in the machine's folder, so titles that differ only in other characters
// share one lock. A taken lock stays in instanceLocks_ as long as this object keeps it.
bool Processes::ClaimInstance(const std::string& appTitle) {
  if (instanceLocks_.count(appTitle)) return true;
  // The title names the lock file: keep only letters and digits.
  std::string name;
  for (char c : appTitle)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
  if (name.empty()) name = "program";
  auto lock = std::make_shared<host::HostLock>(machine_.Dir() / (name + ".instance.lock"),
                                               host::HostLock::TryOnly);
  if (lock->unavailable()) return true;  // no lock can be taken: the program runs as if alone
  // The lock exists but another holder has it, so this instance is refused.
  if (!lock->held()) return false;
  instanceLocks_[appTitle] = std::move(lock);
  return true;
}

void Processes::AppActivate(const std::string& title) {
  machine_.events().Append("appActivate", {{"title", title}});
}

void Processes::SendKeys(const std::string& keys, bool wait) {
  machine_.events().Append("sendKeys", {{"keys", keys}, {"wait", wait}});
}

}  // namespace keepora::platform
