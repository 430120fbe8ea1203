/*
 * Runs the keepora-machine commands that change a machine or keep and restore its state. rm, put,
 * write and edit go through the machine's file layer, while snapshot and reset copy the machine
 * folder's drives tree and machine.ini on the host. Host copies use descriptor-relative calls that
 * refuse links, and each copied file and folder keeps its DOS attributes and times along with its
 * bytes. Snapshot and reset both build the new copy under a dot-prefixed name and move it into
 * place by renames only when the copy is whole. Before they start, they remove what an earlier
 * interrupted run left under those names.
 */
#include "tools/MachineEditing.h"

#include <dirent.h>
#include <fcntl.h>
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
#include "platform/emulated/HostFolder.h"
#include "tools/CommandLine.h"

// Declared so that posix_spawnp can hand the editor this process's environment.
extern char** environ;

namespace keepora::tools {

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "keepora-machine";
// The extended attribute that holds a host file's DOS attributes. CopyKept copies it along with
// the bytes.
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

// Reports the opening error itself and returns null, so callers return kExitFailed without a
// second message.
std::unique_ptr<platform::Machine> Open(const std::string& dir, std::ostream& err) {
  auto machine = platform::Machine::Open(dir);
  if (!machine.ok()) {
    Fail(err, machine.error().message);
    return nullptr;
  }
  return std::move(machine.value());
}

// Reads the whole file in binary mode. It fails when the file cannot be opened or the stream goes
// bad, and an empty file succeeds with empty data.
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
  // Returns kExitOk, or the status from Fail, so callers can return its result directly.
  if (auto written = machine.files().WriteFile(path, data); !written.ok())
    return Fail(err, path + ": " + written.error().message);
  return kExitOk;
}

// --- snapshots ------------------------------------------------------------------------------

// A snapshot name stays one plain folder name under MACHINE/snapshots.
void CheckSnapshotName(const std::string& name) {
  // Dot names under snapshots are the working names ".NAME.new" and ".NAME.old", so a leading dot
  // is refused, which also rules out "." and "..". A slash is not in the allowed set, so the name
  // can never reach outside the snapshots folder.
  const bool plain =
      !name.empty() && name.size() <= 64 && name[0] != '.' &&
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
          std::string::npos;
  if (!plain)
    throw UsageError{"the snapshot name \"" + name + "\" is not a plain name",
                     "Use letters, digits, dots, dashes and underscores (up to 64)."};
}

// Closes a descriptor when it goes out of scope.
struct Fd {
  // -1 means there is nothing to close. Copying is deleted, so each descriptor is closed only
  // once.
  explicit Fd(int value = -1) : fd(value) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int fd;
};

// What the machine keeps with a file or folder besides its bytes: the DOS attributes and the
// times.
bool CopyKept(int from, int to, const struct stat& st, std::string& why) {
  // A missing or unreadable attribute (n ≤ 0) is not an error. Only a failure to set a value that
  // was read fails the copy.
  char value[64];
  const ssize_t n = ::fgetxattr(from, kAttributeName, value, sizeof value);
  if (n > 0 && ::fsetxattr(to, kAttributeName, value, static_cast<size_t>(n), 0) != 0)
    return why = std::string("the DOS attributes cannot be kept (") + std::strerror(errno) + ")",
           false;
  // Sets the access and modification times from the source's stat. The result of futimens is
  // ignored.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  (void)::futimens(to, times);
  return true;
}

// Copies one open file to another with what the machine keeps with it.
bool CopyOpenFile(int from, int to, const struct stat& st, std::string& why) {
  // Reads retry on EINTR. A short write goes on from where it stopped until all n bytes are
  // written, and a write that returns 0 counts as a failure.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return why = std::strerror(errno), false;
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return why = std::strerror(errno), false;
      done += w;
    }
  }
  // Attributes and times come after the bytes, because writing the data would change the target's
  // modification time.
  return CopyKept(from, to, st, why);
}

// Copies the folder open at from into the empty folder open at to, never following a link: a
// link found in the tree is refused (the machine never has one in its drives). shown names the
// folder in messages.
bool CopyFolder(int from, int to, const fs::path& shown, std::string& problem) {
  // fdopendir takes ownership of its descriptor and closedir closes it. Working on a duplicate
  // leaves from open for the fstatat and openat calls below, and for the caller's Fd.
  const int listing = ::dup(from);
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) ::close(listing);
    return problem = shown.string() + ": " + std::strerror(errno), false;
  }
  // All names are gathered, and the stream is closed, before any copying starts. The recursion
  // then holds only the two folder descriptors at each level.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const fs::path path = shown / name;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link show up as a link, so it can be refused instead of
    // followed.
    if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return problem = path.string() + ": " + std::strerror(errno), false;
    if (S_ISLNK(st.st_mode)) return problem = platform::host::LinkRefused(path).message, false;
    if (S_ISDIR(st.st_mode)) {
      // The target folder must not exist yet. mkdirat fails on an existing name, so nothing is
      // merged.
      if (::mkdirat(to, name.c_str(), 0755) != 0)
        return problem = path.string() + ": " + std::strerror(errno), false;
      // O_NOFOLLOW on both ends: if the name has become a link since the stat, the open fails
      // instead of following it.
      Fd source(::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      Fd target(::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (source.fd < 0 || target.fd < 0)
        return problem = path.string() + ": " + std::strerror(errno), false;
      if (!CopyFolder(source.fd, target.fd, path, problem)) return false;
      // The folder's times last: copying into it changed them.
      std::string why;
      if (!CopyKept(source.fd, target.fd, st, why))
        return problem = path.string() + ": " + why, false;
      continue;
    }
    // Anything that is neither a folder nor a regular file, such as a device, fifo or socket, is
    // skipped without a message.
    if (!S_ISREG(st.st_mode)) continue;
    Fd source(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // O_EXCL makes an existing target name a failure, not a file written over. The new file keeps
    // only the source's permission bits.
    Fd target(::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       st.st_mode & 0777));
    if (source.fd < 0 || target.fd < 0)
      return problem = path.string() + ": " + std::strerror(errno), false;
    std::string why;
    if (!CopyOpenFile(source.fd, target.fd, st, why))
      return problem = path.string() + ": " + why, false;
  }
  return true;
}

// Copies the tree from into a new folder to, both in the machine folder, with the DOS attributes
// and the times of files and folders; nothing on the way is a link, and nothing is followed.
bool CopyTree(const platform::host::HostFolder& machine, const fs::path& from, const fs::path& to,
              std::string& problem) {
  // Opens the source, makes the target with any missing parents, copies the contents, and then
  // sets the top folder's own attributes and times last. If fstat fails, the top folder's times
  // are not copied, and this is not reported.
  auto opened = machine.OpenFolder(from);
  if (!opened) return problem = opened.error().message, false;
  Fd source(*opened);
  if (platform::Status made = machine.MakeFolders(to); !made)
    return problem = made.error().message, false;
  auto target = machine.OpenFolder(to);
  if (!target) return problem = target.error().message, false;
  Fd folder(*target);
  if (!CopyFolder(source.fd, folder.fd, machine.root() / from, problem)) return false;
  struct stat st {};
  if (::fstat(source.fd, &st) == 0) {
    std::string why;
    if (!CopyKept(source.fd, folder.fd, st, why))
      return problem = (machine.root() / to).string() + ": " + why, false;
  }
  return true;
}

// Copies one file of the machine folder to a new file there.
bool CopyOwnFile(const platform::host::HostFolder& machine, const fs::path& from,
                 const fs::path& to, std::string& problem) {
  // The target is opened with O_EXCL, so it must not exist yet. The snapshot and reset callers
  // remove leftovers under those names first.
  auto source = machine.Open(from, O_RDONLY);
  if (!source) return problem = source.error().message, false;
  Fd in(*source);
  auto target = machine.Open(to, O_WRONLY | O_CREAT | O_EXCL);
  if (!target) return problem = target.error().message, false;
  Fd out(*target);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return problem = std::strerror(errno), false;
  std::string why;
  if (!CopyOpenFile(in.fd, out.fd, st, why))
    return problem = (machine.root() / to).string() + ": " + why, false;
  return true;
}

}  // namespace

// Stat decides whether the path is removed as a folder or as a file. The read-only hint is added
// only when the removal failed and the read-only attribute is set.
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

// The host file is read before the machine is opened, so an unreadable host file is reported
// without touching the machine.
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

// args[3] is written exactly, with no newline added. An empty argument leaves a zero-byte file.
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
  // VISUAL comes before EDITOR, and a variable set to an empty value counts as unset.
  const char* editor = std::getenv("VISUAL");
  if (!editor || !*editor) editor = std::getenv("EDITOR");
  if (!editor || !*editor)
    return Fail(err, "neither VISUAL nor EDITOR names an editor (for example: EDITOR=nano)");
  auto machine = Open(args[1], err);
  if (!machine) return kExitFailed;
  const std::string path = WindowsPath(args[2]);
  // A path that names no file yet makes a new one.
  std::string before;
  // A path that Stat finds must also be readable, or the command fails. A path that Stat does not
  // find starts as an empty text.
  if (machine->files().Stat(path).ok()) {
    auto data = machine->files().ReadFile(path);
    if (!data.ok()) return Fail(err, path + ": " + data.error().message);
    before = *data;
  }

  // The editor works on a private copy; the machine's own writer puts the result in place.
  char temp[] = "/tmp/keepora-edit-XXXXXX";
  // mkstemp both makes the file and gives it a unique name. Its descriptor is closed right away
  // because the file is rewritten through the stream below. From here on, Cleanup unlinks the file
  // on every return.
  const int fd = ::mkstemp(temp);
  if (fd < 0) return Fail(err, "cannot make a file to edit in /tmp");
  ::close(fd);
  struct Cleanup {
    std::string file;
    ~Cleanup() { ::unlink(file.c_str()); }
  } cleanup{temp};
  std::ofstream(temp, std::ios::binary) << before;

  // The editor value is split on whitespace, so "code --wait" becomes a program and an option.
  // Shell quoting is not interpreted.
  std::vector<std::string> words;
  std::istringstream split(editor);
  for (std::string w; split >> w;) words.push_back(w);
  words.push_back(temp);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Flushes earlier output so it appears before the editor takes over the terminal.
  out.flush();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return Fail(err, "the editor " + words[0] + " could not be started");
  int status = 0;
  // Waits for the editor, retrying when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The editor must exit with status 0. A non-zero exit, or death by a signal, leaves the
  // machine's file untouched.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return Fail(err, "the editor " + words[0] + " failed; " + path + " is left as it was");
  std::string after;
  if (!ReadHostFile(temp, after)) return Fail(err, "cannot read back the edited file");
  // Identical text is not written back, so saving without changes writes nothing to the machine.
  if (after == before) {
    out << path << " is unchanged\n";
    return kExitOk;
  }
  if (int written = WriteThrough(*machine, path, after, err); written != kExitOk) return written;
  out << "saved " << path << "\n";
  return kExitOk;
}

// "--replace" is taken out wherever it appears, and the remaining words must be exactly command,
// folder and name.
int SnapshotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> words;
  bool replace = false;
  for (const std::string& arg : args) {
    if (arg == "--replace")
      replace = true;
    else
      words.push_back(arg);
  }
  if (words.size() != 3)
    throw UsageError{"snapshot needs the machine folder and a name",
                     "For example: keepora-machine snapshot machine clean"};
  CheckSnapshotName(words[2]);
  // Opening the machine only checks that the folder holds one. The copy itself works on the host
  // folder through HostFolder.
  auto machine = Open(words[1], err);
  if (!machine) return kExitFailed;
  const platform::host::HostFolder dir(words[1]);
  const fs::path snapshots = "snapshots";
  // For the name "clean", these are snapshots/.clean.new (being built), snapshots/clean and
  // snapshots/.clean.old (the replaced one).
  const fs::path building = snapshots / ("." + words[2] + ".new");
  const fs::path target = snapshots / words[2];
  const fs::path old = snapshots / ("." + words[2] + ".old");
  // Every failure after the build starts removes the partly built copy.
  auto fail = [&](const std::string& problem) {
    (void)dir.RemoveTree(building);
    return Fail(err, "cannot take the snapshot: " + problem);
  };
  if (platform::Status made = dir.MakeFolders(snapshots); !made)
    return Fail(err, "cannot take the snapshot: " + made.error().message);
  // Stat gives either an error, an empty value when nothing has the name, or the entry's stat. A
  // link under the snapshot's name is refused.
  auto existing = dir.Stat(target);
  if (!existing) return Fail(err, "cannot take the snapshot: " + existing.error().message);
  if (*existing && S_ISLNK((*existing)->st_mode))
    return Fail(err, "cannot take the snapshot: " +
                         platform::host::LinkRefused(dir.root() / target).message);
  if (*existing && !replace)
    return Fail(err, "there is already a snapshot " + words[2] + " of " + words[1] +
                         "; give --replace to replace it");
  // Removes what an interrupted earlier run left under the working names, so the O_EXCL copies
  // below start clean.
  for (const fs::path& leftover : {building, old})
    if (platform::Status removed = dir.RemoveTree(leftover); !removed)
      return Fail(err, "cannot take the snapshot: " + removed.error().message);
  std::string problem;
  // The drives tree and machine.ini are copied into the working folder, and a failure in either
  // removes it.
  if (!CopyTree(dir, "drives", building / "drives", problem)) return fail(problem);
  if (!CopyOwnFile(dir, "machine.ini", building / "machine.ini", problem)) return fail(problem);
  // A snapshot of the same name is replaced only once the new one is whole.
  if (*existing)
    if (platform::Status moved = dir.Rename(target, old); !moved)
      return fail(moved.error().message);
  // Renames in order: the old snapshot to .NAME.old, then the working copy to NAME, and only then
  // is the old one removed.
  if (platform::Status moved = dir.Rename(building, target); !moved)
    return fail(moved.error().message);
  (void)dir.RemoveTree(old);
  out << "snapshot " << words[2] << " of " << words[1] << " taken\n";
  return kExitOk;
}

// Requires exactly the folder and a snapshot name, both checked before anything on disk is
// touched.
int ResetCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3)
    throw UsageError{"reset needs the machine folder and a snapshot name",
                     "For example: keepora-machine reset machine clean"};
  CheckSnapshotName(args[2]);
  auto machine = Open(args[1], err);
  if (!machine) return kExitFailed;
  // The machine is opened only to check the folder. It is released before its drives are swapped.
  machine.reset();
  const platform::host::HostFolder dir(args[1]);
  const fs::path snapshot = fs::path("snapshots") / args[2];
  // Gives an error, false when the name is absent, a refusal for a link, and otherwise whether the
  // entry is the expected kind.
  auto isA = [&](const fs::path& rel, bool folder) -> platform::Result<bool> {
    auto st = dir.Stat(rel);
    if (!st) return st.error();
    if (!*st) return false;
    if (S_ISLNK((*st)->st_mode)) return platform::host::LinkRefused(dir.root() / rel);
    return folder ? S_ISDIR((*st)->st_mode) : S_ISREG((*st)->st_mode);
  };
  // The snapshot folder, its drives folder and its machine.ini must all be present. The first
  // missing one fails the command with the names of the kept snapshots.
  for (const auto& [rel, folder] : {std::pair{snapshot, true},
                                    {snapshot / "drives", true},
                                    {snapshot / "machine.ini", false}}) {
    auto there = isA(rel, folder);
    if (!there) return Fail(err, "cannot bring back the snapshot: " + there.error().message);
    if (*there) continue;
    // Working names start with a dot and are left out of the list.
    std::string names;
    if (auto listed = dir.List("snapshots"); listed)
      for (const std::string& name : *listed)
        if (name[0] != '.') names += (names.empty() ? "" : ", ") + name;
    return Fail(err, "there is no snapshot " + args[2] + " of " + args[1] +
                         (names.empty() ? " (none is kept)" : " (kept: " + names + ")"));
  }
  // The snapshot is copied beside the drives first, and swapped in only when whole.
  const fs::path fresh = ".drives.reset";
  const fs::path old = ".drives.old";
  const fs::path ini = ".machine.ini.reset";
  // Leftovers from an interrupted reset are removed before the copies start.
  for (const fs::path& leftover : {fresh, old, ini})
    if (platform::Status removed = dir.RemoveTree(leftover); !removed)
      return Fail(err, "cannot bring back the snapshot: " + removed.error().message);
  std::string problem;
  // Both copies are made beside the live ones. && stops at the first failure, leaving its message
  // in problem.
  bool ok = CopyTree(dir, snapshot / "drives", fresh, problem) &&
            CopyOwnFile(dir, snapshot / "machine.ini", ini, problem);
  if (ok) {
    // Moves the live drives aside to .drives.old, moves the fresh copy into drives, then moves the
    // new ini into machine.ini, stopping at the first failed rename.
    for (const auto& [from, to] : {std::pair{fs::path("drives"), old},
                                   {fresh, fs::path("drives")},
                                   {ini, fs::path("machine.ini")}}) {
      if (platform::Status moved = dir.Rename(from, to); !moved) {
        problem = moved.error().message;
        ok = false;
        break;
      }
    }
  }
  // On failure, both fresh copies are removed before the error is reported.
  if (!ok) {
    (void)dir.RemoveTree(fresh);
    (void)dir.RemoveTree(ini);
    return Fail(err, "cannot bring back the snapshot: " + problem);
  }
  (void)dir.RemoveTree(old);
  out << args[1] << " is back to snapshot " << args[2] << "\n";
  return kExitOk;
}

}  // namespace keepora::tools
