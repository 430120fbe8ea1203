/*
 * Dispatches the keepora-machine command line and runs the commands that create a machine or look
 * inside it. RunMachineCommand lowers the command word, answers help and version, then hands the
 * whole argument list to one handler per command: create, attrib, ls, cat, ini and regedit are
 * here, and the rest come from the editing, DOS and keepface code. Each handler checks its
 * arguments before it touches the machine and throws UsageError, which RunMachineCommand turns
 * into the usage report. Later failures go through Fail to err and return kFailed. Handlers open
 * the machine with platform::Machine and go through its files, profiles and processes, after
 * forward slashes in typed paths are turned into backslashes.
 */
#include "tools/MachineCommands.h"

#include <cctype>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "platform/Machine.h"
#include "platform/Processes.h"
#include "platform/Profile.h"
#include "tools/CommandLine.h"
#include "tools/DosSession.h"
#include "tools/Keepface.h"
#include "tools/MachineBuilder.h"
#include "tools/MachineEditing.h"
#include "tools/RunLog.h"

namespace keepora::tools {

namespace {

using platform::FileInfo;
using platform::kAttrArchive;
using platform::kAttrDirectory;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using platform::kAttrSystem;

constexpr int kOk = kExitOk;
constexpr int kFailed = kExitFailed;

// Prefixes the program name and returns kFailed, so a handler can end with return Fail(...).
int Fail(std::ostream& err, const std::string& message) {
  err << "keepora-machine: " << message << "\n";
  return kFailed;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Paths on the machine may be typed with forward slashes in a host shell.
std::string WindowsPath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Only the last path component counts: "C:\WINDOWS\*.INI" is a wildcard, while "C:\A*\B.TXT" is
// not, and it goes to Stat as a plain path.
bool HasWildcard(const std::string& path) {
  const auto slash = path.find_last_of('\\');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return last.find_first_of("*?") != std::string::npos;
}

// Keeps the trailing backslash: "C:\WINDOWS\*.INI" gives "C:\WINDOWS\". A path with no backslash
// gives "", so the found names are used bare.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('\\');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// Avoids a doubled separator: ("C:\", "X") gives "C:\X", while ("C:\WINDOWS", "*.*") gives
// "C:\WINDOWS\*.*". An empty folder leaves the name unchanged.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

// Reports the opening error itself and returns null, so callers return kFailed without writing a
// second message.
std::unique_ptr<platform::Machine> OpenMachine(const std::string& dir, std::ostream& err) {
  auto machine = platform::Machine::Open(dir);
  if (!machine.ok()) {
    Fail(err, machine.error().message);
    return nullptr;
  }
  return std::move(machine.value());
}

// --- create ---------------------------------------------------------------------------------

int Create(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // args[0] is the command and args[1] the folder. Options follow as option/value pairs, so an
  // option in last place with no value after it is a usage error.
  if (args.size() < 2) throw UsageError{"create needs the machine folder"};
  MachineSpec recipe;
  const std::string dir = args[1];
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (i + 1 >= args.size()) throw UsageError{option + " needs a value"};
    const std::string& value = args[++i];
    if (option == "--edition") {
      recipe.edition = value;
      // Upper-casing lets "me" be given as "ME". The edition is not checked here: the value is
      // passed on to CreateMachine as typed.
      for (char& c : recipe.edition)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (option == "--host-drive") {
      // Accepts "D" or "D:". Only the first character is kept, and it is not checked to be a
      // letter.
      if (value.size() != 1 && !(value.size() == 2 && value[1] == ':'))
        throw UsageError{"--host-drive takes one drive letter"};
      recipe.hostDrive = value[0];
    } else if (option == "--files") {
      // Only digits are allowed, and at most six of them. The largest count is then 999999, so
      // std::stoi cannot overflow, and a sign or a space is turned away.
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
          value.size() > 6)
        throw UsageError{"--files takes a count of files"};
      recipe.fillerFiles = std::stoi(value);
    } else if (option == "--now") {
      recipe.now = value;
    } else if (option == "--waits") {
      // Unlike --attrib and --platform, the value is stored without a check.
      recipe.waits = value;
    } else if (option == "--attrib") {
      if (value != "command" && value != "cabinet")
        throw UsageError{"--attrib is command or cabinet"};
      recipe.attribInCommandFolder = value == "command";
    } else if (option == "--platform") {
      if (value != "1" && value != "2") throw UsageError{"--platform is 1 or 2"};
      // Turns "1" or "2" into 1 or 2. The check above makes sure the value is one of those two
      // characters.
      recipe.platformId = value[0] - '0';
    } else {
      throw UsageError{"unknown option " + option};
    }
  }
  const auto status = CreateMachine(dir, recipe);
  if (!status.ok()) return Fail(err, status.error().message);
  out << "Created a Windows " << recipe.edition << " machine in " << dir << "\n";
  return kOk;
}

// --- attrib ---------------------------------------------------------------------------------

std::string AttribLine(const FileInfo& info, const std::string& path) {
  // Eleven columns, then the path: A in column 0, S in 3, H in 4 and R in 5. For example, a
  // read-only, hidden, system, archive C:\MSDOS.SYS prints "A  SHR     C:\MSDOS.SYS". The
  // directory bit is not shown.
  std::string line = "           ";
  const uint32_t a = info.attributes;
  if (a & kAttrArchive) line[0] = 'A';
  if (a & kAttrSystem) line[3] = 'S';
  if (a & kAttrHidden) line[4] = 'H';
  if (a & kAttrReadOnly) line[5] = 'R';
  return line + path;
}

// Case-insensitive. Any other letter gives 0, which Attrib reports as an unknown attribute.
uint32_t AttributeBit(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'R':
      return kAttrReadOnly;
    case 'H':
      return kAttrHidden;
    case 'S':
      return kAttrSystem;
    case 'A':
      return kAttrArchive;
  }
  return 0;
}

// The files a path names: the one file or folder, or every match of a wildcard (hidden and system
// files included), with their full paths.
platform::Result<std::vector<std::pair<std::string, FileInfo>>> Select(platform::Machine& machine,
                                                                       const std::string& path,
                                                                       uint32_t include) {
  // With a wildcard, the attribute mask goes to Find so that matching files with those attributes
  // are returned, and each name is joined to the pattern's folder. Without a wildcard, Stat names
  // the one entry, so a folder stands for itself, not for its contents. Find may return no
  // matches, which the caller must handle.
  std::vector<std::pair<std::string, FileInfo>> selected;
  if (HasWildcard(path)) {
    auto found = machine.files().Find(path, include);
    if (!found.ok()) return found.error();
    for (const auto& info : *found)
      selected.emplace_back(JoinPath(FolderOf(path), info.name), info);
    return selected;
  }
  auto info = machine.files().Stat(path);
  if (!info.ok()) return info.error();
  selected.emplace_back(path, *info);
  return selected;
}

int Attrib(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // args: 0 is the command, 1 the folder, 2 the path, and the attribute changes follow.
  if (args.size() < 3) throw UsageError{"attrib needs the machine folder and a path"};
  uint32_t set = 0, clear = 0;
  // All flags are parsed before the machine is opened, so a bad flag is a usage error even for a
  // machine that does not open.
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag.size() < 2 || (flag[0] != '+' && flag[0] != '-'))
      throw UsageError{"attribute changes are written +R, -H, +S, -A"};
    // Each letter adds its bit to one mask and removes it from the other, so a bit is never in
    // both masks and the last mention wins: "+R -R" leaves R cleared.
    for (std::size_t j = 1; j < flag.size(); ++j) {
      const uint32_t bit = AttributeBit(flag[j]);
      if (!bit) throw UsageError{std::string("unknown attribute ") + flag[j] + " (R, H, S or A)"};
      (flag[0] == '+' ? set : clear) |= bit;
      (flag[0] == '+' ? clear : set) &= ~bit;
    }
  }
  auto machine = OpenMachine(args[1], err);
  if (!machine) return kFailed;
  const std::string path = WindowsPath(args[2]);
  // Hidden and system files are included, so they can be shown and changed like any other file.
  auto selected = Select(*machine, path, kAttrHidden | kAttrSystem);
  if (!selected.ok()) return Fail(err, path + ": " + selected.error().message);
  // A wildcard that matches nothing is a failure, worded like the DOS message.
  if (selected->empty()) return Fail(err, "File not found - " + path);
  for (auto& [fullPath, info] : *selected) {
    // With no changes given, the command only prints the current attributes.
    if (set || clear) {
      // Example: the file has A|H, and the user gives +R -H. That yields (A|H & ~H) | R = A|R. The
      // directory bit is never part of the value that is written.
      const uint32_t attributes = ((info.attributes & ~clear) | set) & ~kAttrDirectory;
      const auto status = machine->files().SetAttributes(fullPath, attributes);
      if (!status.ok()) return Fail(err, fullPath + ": " + status.error().message);
      // Updates the local copy so that the printed line shows the new attributes without reading
      // the file again.
      info.attributes = (info.attributes & kAttrDirectory) | attributes;
    }
    out << AttribLine(info, fullPath) << "\n";
  }
  return kOk;
}

// --- ls -------------------------------------------------------------------------------------

std::string LsLine(const FileInfo& info) {
  // Five flag columns in the order R H S D A, then the size right-aligned in 10 characters
  // ("<DIR>" for folders), the ISO time, the short name left-aligned in 12 characters, and the
  // long name. std::left is set only after the size column, so the size stays right-aligned.
  std::string flags = "-----";
  const uint32_t a = info.attributes;
  if (a & kAttrReadOnly) flags[0] = 'R';
  if (a & kAttrHidden) flags[1] = 'H';
  if (a & kAttrSystem) flags[2] = 'S';
  if (a & kAttrDirectory) flags[3] = 'D';
  if (a & kAttrArchive) flags[4] = 'A';
  std::ostringstream line;
  line << flags << "  " << std::setw(10)
       << (info.isDirectory() ? std::string("<DIR>") : std::to_string(info.size)) << "  "
       << info.modified.ToIso() << "  " << std::left << std::setw(12) << info.shortName << "  "
       << info.name;
  return line.str();
}

int Ls(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Exactly one path. More than one is a usage error, not a list of paths.
  if (args.size() != 3) throw UsageError{"ls needs the machine folder and a path"};
  auto machine = OpenMachine(args[1], err);
  if (!machine) return kFailed;
  std::string path = WindowsPath(args[2]);
  // Folders, hidden files and system files are all listed.
  const uint32_t all = kAttrHidden | kAttrSystem | kAttrDirectory;
  // A plain path is looked up first. A file prints one line, while a folder is listed through its
  // "*.*" pattern, so "C:\WINDOWS" becomes "C:\WINDOWS\*.*".
  if (!HasWildcard(path)) {
    auto info = machine->files().Stat(path);
    if (!info.ok()) return Fail(err, path + ": " + info.error().message);
    if (!info->isDirectory()) {
      out << LsLine(*info) << "\n";
      return kOk;
    }
    path = JoinPath(path, "*.*");
  }
  auto found = machine->files().Find(path, all);
  if (!found.ok()) return Fail(err, path + ": " + found.error().message);
  for (const auto& info : *found) out << LsLine(info) << "\n";
  return kOk;
}

// --- cat, ini, regedit ----------------------------------------------------------------------

int Cat(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3) throw UsageError{"cat needs the machine folder and a path"};
  auto machine = OpenMachine(args[1], err);
  if (!machine) return kFailed;
  const std::string path = WindowsPath(args[2]);
  // The bytes are written as they are, with no newline added, so output can be redirected to a
  // host file byte for byte.
  auto data = machine->files().ReadFile(path);
  if (!data.ok()) return Fail(err, path + ": " + data.error().message);
  out << *data;
  return kOk;
}

// Five arguments read a value. A sixth argument is the value to write.
int Ini(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 5 && args.size() != 6)
    throw UsageError{"ini needs the machine folder, a file, a section and a key"};
  auto machine = OpenMachine(args[1], err);
  if (!machine) return kFailed;
  const std::string file = WindowsPath(args[2]);
  const std::string& section = args[3];
  const std::string& key = args[4];
  auto& profiles = machine->profiles();
  if (args.size() == 6) {
    // WriteString gives only a bool, so the message names the resolved file to show which file was
    // meant, for example "Keepora.ini" in the Windows directory.
    if (!profiles.WriteString(file, section, key, args[5]))
      return Fail(err,
                  "cannot write [" + section + "] " + key + " of " + profiles.ResolveName(file));
    return kOk;
  }
  // A read first looks the key up in the raw file text with ini::Find. This way a missing key is a
  // failure, not a blank line from the empty default passed to GetString.
  const std::string path = profiles.ResolveName(file);
  const auto content = machine->files().ReadFile(path);
  if (!content.ok()) return Fail(err, path + ": " + content.error().message);
  if (!platform::ini::Find(*content, section, key).found)
    return Fail(err, "[" + section + "] " + key + " is not in " + path);
  out << profiles.GetString(file, section, key, "", 65536) << "\n";
  return kOk;
}

// Quotes an argument that the machine's command-line splitting would otherwise cut.
std::string QuoteArgument(const std::string& arg) {
  // An argument that is not empty and has no space, tab or quote goes through unchanged. Otherwise
  // it is wrapped in quotes. A quote gets a backslash before it, and any run of backslashes before
  // a quote, or before the closing quote, is doubled. Backslashes before any other character stay
  // as they are. Examples: `say "hi"` gives `"say \"hi\""`, `a b\` gives `"a b\\"`, and an empty
  // argument gives `""`.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"')
      quoted.append(backslashes * 2 + 1, '\\');
    else
      quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

int Regedit(const std::vector<std::string>& args, std::ostream& err) {
  if (args.size() < 2) throw UsageError{"regedit needs the machine folder"};
  auto machine = OpenMachine(args[1], err);
  if (!machine) return kFailed;
  // The editor is found in the machine's own Windows directory. Every further argument is quoted
  // as it would be on the machine, so a key path with spaces stays one argument.
  std::string commandLine = machine->Facts().windowsDirectory + "\\REGEDIT.EXE";
  for (std::size_t i = 2; i < args.size(); ++i) commandLine += " " + QuoteArgument(args[i]);
  auto started = machine->processes().Start(commandLine, platform::kShowNormalFocus, true);
  if (!started.ok()) return Fail(err, commandLine + ": " + started.error().message);
  // The editor's own failure (a file it cannot read or write, a key that is not there) is the
  // command's failure too.
  const auto ended = machine->processes().ExitStatusOf(*started);
  // A non-zero exit code fails the command with that code, and the process's message is added when
  // there is one.
  if (ended.code != 0)
    return Fail(err, "the registry editor failed (error " + std::to_string(ended.code) + ")" +
                         (ended.message.empty() ? "" : ": " + ended.message));
  return kOk;
}

}  // namespace

// DosUsage is spliced in, so the help for the dos commands is kept with them.
std::string MachineUsage() {
  return "Usage: keepora-machine COMMAND DIR ...\n"
         "\n"
         "Makes emulated Windows machines, looks inside them and changes them as a user or a\n"
         "fault would, through the machine's own file rules.\n"
         "\n"
         "  create DIR [--edition 95|98|ME] [--host-drive LETTER] [--files N]\n"
         "             [--now \"YYYY-MM-DD HH:MM:SS\"] [--waits real|virtual] [--platform 1|2]\n"
         "             [--attrib command|cabinet]\n"
         "      Makes a fresh machine in DIR (a new or empty folder): Windows 98 by default,\n"
         "      the product's files in C:\\Keepora, N filler files in the Windows and System\n"
         "      folders, a second drive holding the boot files of a compressed C: when asked.\n"
         "      --attrib cabinet leaves ATTRIB.EXE only in the installation cabinet of\n"
         "      WINDOWS\\OPTIONS\\CABS, so that set-up asks for the cabinet on 98 and ME.\n"
         "  ls DIR PATH          Lists a folder (or one file): attributes, size, time, names.\n"
         "  cat DIR PATH         Writes the content of a file of the machine to standard output.\n"
         "  attrib DIR PATH [+R|-R +H|-H +S|-S +A|-A ...]\n"
         "      Shows, or changes, the DOS attributes of a file, folder or wildcard match.\n"
         "  ini DIR FILE SECTION KEY [VALUE]\n"
         "      Reads, or writes, one value of a profile file; a bare FILE is in the Windows\n"
         "      directory (\"Keepora.ini\", \"C:\\Msdos.sys\").\n"
         "  regedit DIR ARGS...\n"
         "      Runs the machine's registry editor with ARGS as on the machine\n"
         "      (/e C:\\ALL.REG, /e C:\\RUN.REG \"HKEY_LOCAL_MACHINE\\...\", /s C:\\FIX.REG).\n"
         "  rm DIR PATH          Deletes a file (or an empty folder); read-only files are "
         "refused.\n"
         "  put DIR HOSTFILE PATH  Writes a host file's bytes to PATH on the machine.\n"
         "  write DIR PATH TEXT  Writes TEXT (nothing more) to PATH; '' empties the file.\n"
         "  edit DIR PATH        Opens PATH in $VISUAL or $EDITOR and writes back what you save.\n"
         "  snapshot DIR NAME [--replace]\n"
         "                       Keeps the whole machine (files, attributes, times) as NAME;\n"
         "                       an existing NAME is replaced only with --replace.\n"
         "  reset DIR NAME       Brings the machine back to snapshot NAME.\n"
         "  log DIR [N|all]      The last N runs of Safe and Exit (3 by default), as shown:\n"
         "                       boxes and answers, windows, notes, programs started.\n"
         "  save DIR             The same as \"keepface save DIR\" (kept for older scripts).\n" +
         DosUsage() +
         "\n"
         "PATH and FILE are Windows paths of the machine (C:\\WINDOWS\\WIN.INI): any case, long\n"
         "or short names; forward slashes are taken as backslashes.\n"
         "Options: -h, --help  this text;  --version  the version.\n"
         "Exit status: 0 done, 1 failed, 2 wrong usage.\n";
}

int RunMachineCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    // An empty command line gets a usage error with an example of a correct one.
    if (args.empty())
      throw UsageError{"no command given",
                       "Give a command and the machine folder, for example: keepora-machine "
                       "create machine"};
    // Only the command word is lower-cased. Paths, options and values keep the case they were
    // typed in.
    const std::string command = Lower(args[0]);
    if (command == "help" || command == "--help" || command == "-h") {
      out << MachineUsage();
      return kOk;
    }
    if (command == "--version") {
      out << VersionLine("keepora-machine");
      return kOk;
    }
    // "--help" anywhere after the command prints the usage instead of running the command. This
    // applies even when it stands where a value would go, as in "write DIR PATH --help".
    for (std::size_t i = 1; i < args.size(); ++i)
      if (args[i] == "--help") {
        out << MachineUsage();
        return kOk;
      }
    if (command == "create") return Create(args, out, err);
    if (command == "attrib") return Attrib(args, out, err);
    if (command == "ls") return Ls(args, out, err);
    if (command == "cat") return Cat(args, out, err);
    if (command == "ini") return Ini(args, out, err);
    if (command == "regedit") return Regedit(args, err);
    if (command == "rm") return RemoveCommand(args, out, err);
    if (command == "put") return PutCommand(args, out, err);
    if (command == "write") return WriteCommand(args, out, err);
    if (command == "edit") return EditCommand(args, out, err);
    if (command == "snapshot") return SnapshotCommand(args, out, err);
    if (command == "reset") return ResetCommand(args, out, err);
    if (command == "log") return LogCommand(args, out, err);
    if (command == "dos") return DosCommand(args, out, err);
    // Exactly the folder. The whole argument list, with "save" still first, is passed to
    // RunKeepface.
    if (command == "save") {
      if (args.size() != 2)
        throw UsageError{"save needs the machine folder", "For example: keepface save machine"};
      return RunKeepface(args, out, err);
    }
    throw UsageError{"unknown command \"" + args[0] + "\"",
                     "The commands are create, ls, cat, attrib, ini, regedit, rm, put, write, "
                     "edit, snapshot, reset, log, dos and save."};
  } catch (const UsageError& usage) {
    // Every usage error thrown by a handler, including those of the commands from other files, is
    // reported here in one form.
    return ReportUsage(err, "keepora-machine", usage);
  }
}

}  // namespace keepora::tools
