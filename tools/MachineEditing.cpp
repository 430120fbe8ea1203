#include "tools/MachineEditing.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "platform/Machine.h"
#include "tools/CommandLine.h"

extern char** environ;

namespace keepora::tools {

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "keepora-machine";
constexpr const char* kAttributeName = "user.DOSATTRIB";

int Fail(std::ostream& err, const std::string& message) {
  err << kName << ": " << message << "\n";
  return kExitFailed;
}

std::string WindowsPath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::unique_ptr<platform::Machine> Open(const std::string& dir, std::ostream& err) {
  auto machine = platform::Machine::Open(dir);
  if (!machine.ok()) {
    Fail(err, machine.error().message);
    return nullptr;
  }
  return std::move(machine.value());
}

bool ReadHostFile(const fs::path& file, std::string& data) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  data = text.str();
  return !in.bad();
}

// Writes data over a file of the machine, or makes it (its folder must exist).
int WriteThrough(platform::Machine& machine, const std::string& path, const std::string& data,
                 std::ostream& err) {
  if (auto written = machine.files().WriteFile(path, data); !written.ok())
    return Fail(err, path + ": " + written.error().message);
  return kExitOk;
}

// --- snapshots ------------------------------------------------------------------------------

// A snapshot name stays one plain folder name under MACHINE/snapshots.
void CheckSnapshotName(const std::string& name) {
  const bool plain =
      !name.empty() && name.size() <= 64 && name[0] != '.' &&
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
          std::string::npos;
  if (!plain)
    throw UsageError{"the snapshot name \"" + name + "\" is not a plain name",
                     "Use letters, digits, dots, dashes and underscores (up to 64)."};
}

// Copies a host tree with what the machine keeps in it: the DOS attributes and the times of files
// and folders. Links are copied as links (the machine never follows one out of its drives).
bool CopyTree(const fs::path& from, const fs::path& to, std::string& problem) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) {
    problem = to.string() + ": " + ec.message();
    return false;
  }
  std::vector<std::pair<fs::path, fs::path>> folders{{from, to}};
  // The target folder at each depth of the walk: an entry's target is its name there (a walk of
  // names, never a resolution of each path).
  std::vector<fs::path> targetFolders{to};
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    targetFolders.resize(static_cast<size_t>(it.depth()) + 1);
    const fs::path target = targetFolders.back() / it->path().filename();
    const auto status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_symlink(status)) {
      fs::copy_symlink(it->path(), target, ec);
    } else if (fs::is_directory(status)) {
      fs::create_directory(target, ec);
      folders.emplace_back(it->path(), target);
      targetFolders.push_back(target);
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
      if (!ec) fs::last_write_time(target, fs::last_write_time(it->path()), ec);
    }
    if (ec) {
      problem = it->path().string() + ": " + ec.message();
      return false;
    }
    if (!fs::is_symlink(status)) {
      char value[64];
      const ssize_t n = ::lgetxattr(it->path().c_str(), kAttributeName, value, sizeof value);
      if (n > 0 &&
          ::lsetxattr(target.c_str(), kAttributeName, value, static_cast<size_t>(n), 0) != 0) {
        problem = target.string() + ": the DOS attributes cannot be kept (" +
                  std::string(std::strerror(errno)) + ")";
        return false;
      }
    }
  }
  if (ec) {
    problem = from.string() + ": " + ec.message();
    return false;
  }
  // Folder times last, deepest first: copying into a folder changes its time.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    fs::last_write_time(it->second, fs::last_write_time(it->first, ec), ec);
  return true;
}

}  // namespace

int RemoveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3)
    throw UsageError{"rm needs the machine folder and one path",
                     "For example: keepora-machine rm machine 'C:\\Msdos.sys'"};
  auto machine = Open(args[1], err);
  if (!machine) return kExitFailed;
  const std::string path = WindowsPath(args[2]);
  auto info = machine->files().Stat(path);
  if (!info.ok()) return Fail(err, path + ": " + info.error().message);
  const auto removed = info->isDirectory() ? machine->files().RemoveDirectory(path)
                                           : machine->files().DeleteFile(path);
  if (!removed.ok()) {
    std::string why = removed.error().message;
    if (info->attributes & platform::kAttrReadOnly)
      why += " (it is read-only: keepora-machine attrib DIR PATH -R first)";
    return Fail(err, path + ": " + why);
  }
  out << "removed " << path << "\n";
  return kExitOk;
}

int PutCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 4)
    throw UsageError{"put needs the machine folder, a host file and a Windows path",
                     "For example: keepora-machine put machine ./Win.ini 'C:\\WINDOWS\\WIN.INI'"};
  std::string data;
  if (!ReadHostFile(args[2], data)) return Fail(err, "cannot read the host file " + args[2]);
  auto machine = Open(args[1], err);
  if (!machine) return kExitFailed;
  const std::string path = WindowsPath(args[3]);
  if (int status = WriteThrough(*machine, path, data, err); status != kExitOk) return status;
  out << "wrote " << data.size() << " bytes to " << path << "\n";
  return kExitOk;
}

int WriteCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 4)
    throw UsageError{"write needs the machine folder, a Windows path and the text",
                     "For example: keepora-machine write machine 'C:\\WINDOWS\\USER.DAT' ''"};
  auto machine = Open(args[1], err);
  if (!machine) return kExitFailed;
  const std::string path = WindowsPath(args[2]);
  if (int status = WriteThrough(*machine, path, args[3], err); status != kExitOk) return status;
  out << "wrote " << args[3].size() << " bytes to " << path << "\n";
  return kExitOk;
}

int EditCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3)
    throw UsageError{
        "edit needs the machine folder and a Windows path",
        "For example: EDITOR=nano keepora-machine edit machine 'C:\\WINDOWS\\WIN.INI'"};
  const char* editor = std::getenv("VISUAL");
  if (!editor || !*editor) editor = std::getenv("EDITOR");
  if (!editor || !*editor)
    return Fail(err, "neither VISUAL nor EDITOR names an editor (for example: EDITOR=nano)");
  auto machine = Open(args[1], err);
  if (!machine) return kExitFailed;
  const std::string path = WindowsPath(args[2]);
  // A path that names no file yet makes a new one.
  std::string before;
  if (machine->files().Stat(path).ok()) {
    auto data = machine->files().ReadFile(path);
    if (!data.ok()) return Fail(err, path + ": " + data.error().message);
    before = *data;
  }

  // The editor works on a private copy; the machine's own writer puts the result in place.
  char temp[] = "/tmp/keepora-edit-XXXXXX";
  const int fd = ::mkstemp(temp);
  if (fd < 0) return Fail(err, "cannot make a file to edit in /tmp");
  ::close(fd);
  struct Cleanup {
    std::string file;
    ~Cleanup() { ::unlink(file.c_str()); }
  } cleanup{temp};
  std::ofstream(temp, std::ios::binary) << before;

  std::vector<std::string> words;
  std::istringstream split(editor);
  for (std::string w; split >> w;) words.push_back(w);
  words.push_back(temp);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  out.flush();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return Fail(err, "the editor " + words[0] + " could not be started");
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return Fail(err, "the editor " + words[0] + " failed; " + path + " is left as it was");
  std::string after;
  if (!ReadHostFile(temp, after)) return Fail(err, "cannot read back the edited file");
  if (after == before) {
    out << path << " is unchanged\n";
    return kExitOk;
  }
  if (int written = WriteThrough(*machine, path, after, err); written != kExitOk) return written;
  out << "saved " << path << "\n";
  return kExitOk;
}

int SnapshotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3)
    throw UsageError{"snapshot needs the machine folder and a name",
                     "For example: keepora-machine snapshot machine clean"};
  CheckSnapshotName(args[2]);
  auto machine = Open(args[1], err);
  if (!machine) return kExitFailed;
  const fs::path dir = args[1];
  const fs::path snapshots = dir / "snapshots";
  const fs::path building = snapshots / ("." + args[2] + ".new");
  const fs::path target = snapshots / args[2];
  std::error_code ec;
  fs::remove_all(building, ec);
  std::string problem;
  if (!CopyTree(dir / "drives", building / "drives", problem)) {
    fs::remove_all(building, ec);
    return Fail(err, "cannot take the snapshot: " + problem);
  }
  fs::copy_file(dir / "machine.ini", building / "machine.ini", ec);
  if (ec) {
    fs::remove_all(building, ec);
    return Fail(err, "cannot take the snapshot: machine.ini: " + ec.message());
  }
  // A snapshot of the same name is replaced only once the new one is whole.
  const fs::path old = snapshots / ("." + args[2] + ".old");
  fs::remove_all(old, ec);
  if (fs::exists(target)) fs::rename(target, old, ec);
  fs::rename(building, target, ec);
  if (ec) return Fail(err, "cannot take the snapshot: " + ec.message());
  fs::remove_all(old, ec);
  out << "snapshot " << args[2] << " of " << args[1] << " taken\n";
  return kExitOk;
}

int ResetCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3)
    throw UsageError{"reset needs the machine folder and a snapshot name",
                     "For example: keepora-machine reset machine clean"};
  CheckSnapshotName(args[2]);
  auto machine = Open(args[1], err);
  if (!machine) return kExitFailed;
  machine.reset();
  const fs::path dir = args[1];
  const fs::path snapshot = dir / "snapshots" / args[2];
  if (!fs::is_directory(snapshot / "drives") || !fs::is_regular_file(snapshot / "machine.ini")) {
    std::string names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir / "snapshots", ec))
      if (entry.path().filename().string()[0] != '.')
        names += (names.empty() ? "" : ", ") + entry.path().filename().string();
    return Fail(err, "there is no snapshot " + args[2] + " of " + args[1] +
                         (names.empty() ? " (none is kept)" : " (kept: " + names + ")"));
  }
  // The snapshot is copied beside the drives first, and swapped in only when whole.
  const fs::path fresh = dir / ".drives.reset";
  const fs::path old = dir / ".drives.old";
  std::error_code ec;
  fs::remove_all(fresh, ec);
  fs::remove_all(old, ec);
  std::string problem;
  if (!CopyTree(snapshot / "drives", fresh, problem)) {
    fs::remove_all(fresh, ec);
    return Fail(err, "cannot bring back the snapshot: " + problem);
  }
  fs::copy_file(snapshot / "machine.ini", dir / ".machine.ini.reset",
                fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(dir / "drives", old, ec);
  if (!ec) fs::rename(fresh, dir / "drives", ec);
  if (!ec) fs::rename(dir / ".machine.ini.reset", dir / "machine.ini", ec);
  if (ec) return Fail(err, "cannot bring back the snapshot: " + ec.message());
  fs::remove_all(old, ec);
  out << args[1] << " is back to snapshot " << args[2] << "\n";
  return kExitOk;
}

}  // namespace keepora::tools
