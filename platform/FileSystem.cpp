// The machine's drives. A Windows path is parsed lexically (drive, components, "..", trailing
// blanks and dots), then matched component by component against the host folders under
// drives/<letter>, by long name or 8.3 alias, without regard to case. Symbolic links and host
// names that Windows could not hold are invisible, so no Windows path leaves the drives.
#include "platform/FileSystem.h"

#include "platform/WriteBeside.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>

namespace keepora::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAttributeName = "user.DOSATTRIB";

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Case-insensitive name order; names equal but for case keep a stable byte order.
bool NameLess(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
    const unsigned char y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool IsInvalidNameChar(char c, bool allowWildcards) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 32) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '/':
    case '\\':
      return true;
    case '?':
    case '*':
      return !allowWildcards;
    default:
      return false;
  }
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension.
bool IsDeviceName(std::string_view name) {
  std::string base = UpperText(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CLOCK$")
    return true;
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
      base[3] >= '1' && base[3] <= '9')
    return true;
  return false;
}

// A name Windows could hold: no invalid characters, no trailing blank or dot, no device name.
bool IsWindowsName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (name == "." || name == "..") return false;
  for (char c : name)
    if (IsInvalidNameChar(c, false)) return false;
  if (name.back() == ' ' || name.back() == '.') return false;
  return !IsDeviceName(name);
}

std::string StripTrailingBlanksAndDots(std::string_view name) {
  size_t end = name.size();
  while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '.')) --end;
  return std::string(name.substr(0, end));
}

uint32_t ErrnoToCode(int error) {
  switch (error) {
    case ENOENT:
      return kErrorPathNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EEXIST:
      return kErrorAlreadyExists;
    case ENOTEMPTY:
      return kErrorDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskFull;
    case EINVAL:
    case ENAMETOOLONG:
      return kErrorBadPathname;
    default:
      return kErrorAccessDenied;
  }
}

Error ErrnoError(const std::string& what, int error) {
  return MakeError(ErrnoToCode(error), what + ": " + std::strerror(error));
}

Error NotFound(std::string_view path) {
  return MakeError(kErrorFileNotFound, "The file cannot be found: " + std::string(path));
}
Error PathNotFound(std::string_view path) {
  return MakeError(kErrorPathNotFound, "The path cannot be found: " + std::string(path));
}
Error Denied(std::string_view path) {
  return MakeError(kErrorAccessDenied, "Access is denied: " + std::string(path));
}

// --- Windows paths, lexically ---

struct ParsedPath {
  char drive = 'C';
  std::vector<std::string> parts;  // cleaned components
  std::string pattern;             // last component kept as given (for searches)
};

// Parses "X:\a\b". With lastIsPattern, the last component is kept aside untouched (wildcards,
// trailing dots) in pattern.
Result<ParsedPath> ParseWindowsPath(std::string_view path, bool lastIsPattern) {
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
    return MakeError(kErrorPathNotFound, "Not a full Windows path: " + std::string(path));
  ParsedPath parsed;
  parsed.drive = Upper(path[0]);
  std::vector<std::string_view> raw;
  std::string_view rest = path.substr(2);
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = rest.size();
    raw.push_back(rest.substr(i, j - i));
    i = j + 1;
  }
  if (lastIsPattern) {
    parsed.pattern = std::string(raw.back());
    raw.pop_back();
    for (char c : parsed.pattern)
      if (IsInvalidNameChar(c, true))
        return MakeError(kErrorBadPathname, "Invalid characters in: " + std::string(path));
  }
  for (std::string_view component : raw) {
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!parsed.parts.empty()) parsed.parts.pop_back();  // never above the drive root
      continue;
    }
    std::string name = StripTrailingBlanksAndDots(component);
    if (name.empty() || name.size() > 255)
      return MakeError(kErrorBadPathname, "Invalid name in: " + std::string(path));
    for (char c : name)
      if (IsInvalidNameChar(c, false))
        return MakeError(kErrorBadPathname, "Invalid characters in: " + std::string(path));
    if (IsDeviceName(name))
      return MakeError(kErrorBadPathname, "A device name is not a file: " + std::string(path));
    parsed.parts.push_back(std::move(name));
  }
  return parsed;
}

// --- Host folders ---

struct Entry {
  std::string name;
  std::string shortName;  // filled on request
  struct stat st {};
  bool isDir() const { return S_ISDIR(st.st_mode); }
};

enum class Kind { Hidden, File, Folder };

// What the machine sees of one host entry: regular files and folders with names Windows could
// hold; never links, devices or the files being written. The entry type comes from the folder
// itself where the host gives it, so a pass over a folder stats nothing.
Kind KindOf(int dirFd, const struct dirent* e) {
  if (!IsWindowsName(e->d_name)) return Kind::Hidden;
  unsigned char type = e->d_type;
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Hidden;
    type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
  }
  if (type == DT_REG) return Kind::File;
  if (type == DT_DIR) return Kind::Folder;
  return Kind::Hidden;
}

// An open host folder, read in passes.
class HostDir {
 public:
  explicit HostDir(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    dir_ = ::fdopendir(fd);
    if (dir_ == nullptr) ::close(fd);
  }
  ~HostDir() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;
  bool IsOpen() const { return dir_ != nullptr; }
  int Fd() const { return ::dirfd(dir_); }
  // Calls see(name, kind) for every entry the machine can see, in host order.
  template <class See>
  void Pass(See see) {
    ::rewinddir(dir_);
    while (struct dirent* e = ::readdir(dir_)) {
      const Kind kind = KindOf(Fd(), e);
      if (kind != Kind::Hidden) see(std::string_view(e->d_name), kind);
    }
  }

 private:
  DIR* dir_ = nullptr;
};

void AssignAliases(std::vector<Entry>& entries) {
  std::vector<std::string> taken;
  for (Entry& entry : entries)
    if (IsValidShortName(entry.name)) {
      entry.shortName = UpperText(entry.name);
      taken.push_back(entry.shortName);
    }
  for (Entry& entry : entries)
    if (entry.shortName.empty()) {
      entry.shortName = GenerateShortName(entry.name, taken);
      taken.push_back(entry.shortName);
    }
}

// The entries of a host folder that the machine can see, with their details, sorted in
// case-insensitive name order. Holds the whole folder: for searches and for the rare alias that
// only the whole folder decides.
std::vector<Entry> ListHostDir(const fs::path& dir, bool withShortNames) {
  std::vector<Entry> entries;
  HostDir host(dir);
  if (!host.IsOpen()) return entries;
  host.Pass([&](std::string_view name, Kind) {
    Entry entry;
    const std::string stored(name);
    if (::fstatat(host.Fd(), stored.c_str(), &entry.st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(entry.st.st_mode) && !S_ISDIR(entry.st.st_mode)) return;
    entry.name = stored;
    entries.push_back(std::move(entry));
  });
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
  if (withShortNames) AssignAliases(entries);
  return entries;
}

// --- Aliases of long names, without holding the folder ---
//
// The alias of a long name is STEM~N.EXT: the first six cleaned characters of its base, the
// first three of its extension, N the first number free among the folder's names. For N from 1
// to 9 the only names that can take STEM~N.EXT are the long names of the same stem and
// extension (their own aliases) and short names spelled STEM~N.EXT. So when a folder holds at
// most nine such names, the aliases of that group follow from the group alone. A group larger
// than that (ten long names sharing six characters and an extension) is decided on the whole
// folder.

constexpr size_t kGroupLimit = 9;
// Characters an alias drops.
constexpr std::string_view kDropped = " .+,;=[]\"*/:<>?\\|";

// "STEM/EXT" of a long name; the slash never survives the cleaning, so it separates.
std::string AliasGroupOf(std::string_view longName) {
  std::string_view name = longName;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const size_t dot = name.rfind('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto clean = [](std::string_view text, size_t keep, std::string& out) {
    size_t kept = 0;
    for (char c : text) {
      if (kept == keep) break;
      if (static_cast<unsigned char>(c) < 32 || kDropped.find(c) != std::string_view::npos)
        continue;
      out += Upper(c);
      ++kept;
    }
  };
  std::string key;
  clean(base, 6, key);
  key += '/';
  clean(ext, 3, key);
  return key;
}

// The group whose alias a short name spelled STEM~N.EXT (N from 1 to 9) would be, or "".
std::string AliasGroupTakenBy(std::string_view shortName) {
  const size_t dot = shortName.find('.');
  const std::string_view base = shortName.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : shortName.substr(dot + 1);
  if (base.size() < 2 || base[base.size() - 2] != '~' || base.back() < '1' || base.back() > '9')
    return "";
  return UpperText(base.substr(0, base.size() - 2)) + "/" + UpperText(ext);
}

struct AliasGroup {
  std::vector<std::string> longNames;
  std::vector<std::string> taken;  // short names spelled as one of the group's aliases
  bool whole = false;              // too large: decided on the whole folder
};

// The aliases of the long names wanted (stored names of entries of dir), by name. One pass over
// the folder collects the groups of the wanted names only; memory follows the wanted names.
std::unordered_map<std::string, std::string> AliasesIn(const fs::path& dir,
                                                       const std::vector<std::string>& wanted) {
  std::unordered_map<std::string, std::string> aliases;
  std::unordered_map<std::string, AliasGroup> groups;
  for (const std::string& name : wanted) groups.emplace(AliasGroupOf(name), AliasGroup{});
  if (groups.empty()) return aliases;
  HostDir host(dir);
  if (!host.IsOpen()) return aliases;
  host.Pass([&](std::string_view name, Kind) {
    const bool isShort = IsValidShortName(name);
    if (isShort && name.find('~') == std::string_view::npos) return;
    auto group = groups.find(isShort ? AliasGroupTakenBy(name) : AliasGroupOf(name));
    if (group == groups.end() || group->second.whole) return;
    AliasGroup& g = group->second;
    if (g.longNames.size() + g.taken.size() == kGroupLimit) {
      g = AliasGroup{};
      g.whole = true;
      return;
    }
    if (isShort)
      g.taken.push_back(UpperText(name));
    else
      g.longNames.emplace_back(name);
  });
  bool needWhole = false;
  for (auto& [key, g] : groups) {
    if (g.whole) {
      needWhole = true;
      continue;
    }
    std::sort(g.longNames.begin(), g.longNames.end(), NameLess);
    for (const std::string& name : g.longNames) {
      std::string alias = GenerateShortName(name, g.taken);
      g.taken.push_back(alias);
      aliases.emplace(name, std::move(alias));
    }
  }
  if (needWhole) {
    for (Entry& e : ListHostDir(dir, true))
      if (!IsValidShortName(e.name)) {
        const auto group = groups.find(AliasGroupOf(e.name));
        if (group != groups.end() && group->second.whole) aliases[e.name] = std::move(e.shortName);
      }
  }
  return aliases;
}

// The 8.3 alias of a stored name in a host folder.
std::string ShortNameIn(const fs::path& folder, const std::string& name) {
  if (IsValidShortName(name)) return UpperText(name);
  const auto aliases = AliasesIn(folder, {name});
  const auto found = aliases.find(name);
  return found != aliases.end() ? found->second : UpperText(name);
}

// Visits the files (and with withFolders the folders too) of a host folder that the machine
// sees, in case-insensitive name order, with their aliases and details, without holding the
// folder: each pass over the host folder keeps the kBatch first names after the last one given in
// a max-heap, and only those are stated. A pass that finds fewer is the last. False when the
// folder cannot be opened.
using EntryVisitor =
    std::function<void(const std::string& name, const std::string& shortName, const struct stat&)>;

bool WalkHostDir(const fs::path& dir, bool withFolders, const EntryVisitor& visit) {
  constexpr size_t kBatch = 2048;
  HostDir host(dir);
  if (!host.IsOpen()) return false;
  std::vector<std::string> batch;
  batch.reserve(kBatch);
  std::vector<std::string> longNames;
  std::string last;
  bool started = false;
  for (;;) {
    batch.clear();
    host.Pass([&](std::string_view name, Kind kind) {
      if ((kind == Kind::Folder && !withFolders) || (started && !NameLess(last, name))) return;
      if (batch.size() < kBatch) {
        batch.emplace_back(name);
        std::push_heap(batch.begin(), batch.end(), NameLess);
      } else if (NameLess(name, batch.front())) {
        std::pop_heap(batch.begin(), batch.end(), NameLess);
        batch.back().assign(name);
        std::push_heap(batch.begin(), batch.end(), NameLess);
      }
    });
    if (batch.empty()) break;
    std::sort_heap(batch.begin(), batch.end(), NameLess);
    longNames.clear();
    for (const std::string& name : batch)
      if (!IsValidShortName(name)) longNames.push_back(name);
    const auto aliases = AliasesIn(dir, longNames);
    for (const std::string& name : batch) {
      struct stat st {};
      if (::fstatat(host.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
      if (!S_ISREG(st.st_mode) && !(withFolders && S_ISDIR(st.st_mode))) continue;
      const auto alias = aliases.find(name);
      visit(name, alias != aliases.end() ? alias->second : UpperText(name), st);
    }
    if (batch.size() < kBatch) break;
    last = batch.back();
    started = true;
  }
  return true;
}

// The entry of a host folder that a name given in a Windows path stands for: the stored name
// matching without regard to case, else (for a name with "~") the one whose alias it is.
std::optional<Entry> FindEntry(const fs::path& dir, const std::string& name) {
  auto visible = [&](const std::string& stored) -> std::optional<Entry> {
    Entry e;
    if (!IsWindowsName(stored)) return std::nullopt;
    if (::fstatat(AT_FDCWD, (dir / stored).c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0)
      return std::nullopt;
    if (!S_ISREG(e.st.st_mode) && !S_ISDIR(e.st.st_mode)) return std::nullopt;
    e.name = stored;
    return e;
  };
  // The spelling given is the stored one, most of the time.
  if (std::optional<Entry> exact = visible(name)) return exact;
  std::vector<std::string> matches;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d))
      if (IEquals(e->d_name, name)) matches.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(matches.begin(), matches.end(), NameLess);
  for (const std::string& m : matches)
    if (std::optional<Entry> entry = visible(m)) return entry;
  if (name.find('~') != std::string::npos && IsValidShortName(name)) {
    const std::string wanted = UpperText(name);
    for (Entry& e : ListHostDir(dir, true))
      if (e.shortName == wanted) return std::move(e);
  }
  return std::nullopt;
}

uint32_t ReadAttributes(const fs::path& host, bool isDir) {
  char buffer[32];
  const ssize_t n = ::lgetxattr(host.c_str(), kAttributeName, buffer, sizeof buffer - 1);
  uint32_t attributes = isDir ? kAttrDirectory : kAttrArchive;
  if (n > 0) {
    buffer[n] = '\0';
    char* end = nullptr;
    const unsigned long value = std::strtoul(buffer, &end, 16);
    if (end != buffer) attributes = static_cast<uint32_t>(value & 0xFF);
  }
  attributes &= ~static_cast<uint32_t>(kAttrVolume);
  return isDir ? (attributes | kAttrDirectory)
               : (attributes & ~static_cast<uint32_t>(kAttrDirectory));
}

std::string AttributeText(uint32_t attributes) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%02x", attributes & 0xFF);
  return buffer;
}

FileInfo MakeInfo(const std::string& name, const std::string& shortName, const struct stat& st,
                  uint32_t attributes) {
  FileInfo info;
  info.name = name;
  info.shortName = shortName;
  info.attributes = attributes;
  info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  info.modified = DateTime::FromHostTime(static_cast<int64_t>(st.st_mtim.tv_sec));
  return info;
}

// A Windows path matched against the host folders.
struct Resolved {
  ParsedPath parsed;
  fs::path host;                   // the target, or where it would be created
  bool exists = false;             // the target exists
  struct stat st {};               // of the target when it exists
  std::vector<std::string> names;  // stored names of the existing components
  std::string lastName;            // the stored name, or the new name as given
  fs::path parentHost;             // the target's folder (the drive root for a root)
  bool isRoot() const { return parsed.parts.empty(); }
  bool isDir() const { return exists && S_ISDIR(st.st_mode); }
};

std::optional<fs::path> DriveFolder(const fs::path& drivesRoot, char letter) {
  for (char c : {Upper(letter), Lower(letter)}) {
    const fs::path p = drivesRoot / std::string(1, c);
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return p;
  }
  return std::nullopt;
}

// Resolves a parsed path. The target itself may be missing (exists = false) when its folder
// exists; a missing folder on the way is an error (path not found).
Result<Resolved> ResolveParsed(const fs::path& drivesRoot, ParsedPath parsed,
                               std::string_view original) {
  Resolved r;
  const std::optional<fs::path> drive = DriveFolder(drivesRoot, parsed.drive);
  if (!drive)
    return MakeError(kErrorPathNotFound, "The drive is not there: " + std::string(original));
  r.parsed = std::move(parsed);
  fs::path current = *drive;
  r.parentHost = current;
  r.host = current;
  if (::lstat(current.c_str(), &r.st) != 0) return PathNotFound(original);
  r.exists = true;
  const std::vector<std::string>& parts = r.parsed.parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::optional<Entry> found = FindEntry(current, parts[i]);
    r.parentHost = current;
    if (!found) {
      if (!last) return PathNotFound(original);
      r.exists = false;
      r.lastName = parts[i];
      r.host = current / parts[i];
      r.st = {};
      return r;
    }
    if (!last && !found->isDir()) return PathNotFound(original);
    current /= found->name;
    r.names.push_back(found->name);
    r.st = found->st;
    r.lastName = found->name;
  }
  r.host = current;
  return r;
}

Result<Resolved> ResolvePath(const fs::path& drivesRoot, std::string_view path) {
  Result<ParsedPath> parsed = ParseWindowsPath(path, false);
  if (!parsed) return parsed.error();
  return ResolveParsed(drivesRoot, std::move(*parsed), path);
}

Status WriteAttributesTo(const fs::path& host, uint32_t attributes) {
  const std::string text = AttributeText(attributes);
  if (::lsetxattr(host.c_str(), kAttributeName, text.data(), text.size(), 0) != 0)
    return ErrnoError("Cannot set the attributes of " + host.string(), errno);
  return Status::Ok();
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// A Windows 9x folder keeps the time it was made with whatever happens to its contents, while
// the host dates a folder at every change of it. So a change inside a folder puts its time back.
class KeepFolderTime {
 public:
  explicit KeepFolderTime(fs::path folder) : folder_(std::move(folder)) {
    struct stat st {};
    kept_ = ::lstat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    time_ = st.st_mtim;
  }
  ~KeepFolderTime() {
    if (!kept_) return;
    const struct timespec times[2] = {{0, UTIME_OMIT}, time_};
    ::utimensat(AT_FDCWD, folder_.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  KeepFolderTime(const KeepFolderTime&) = delete;
  KeepFolderTime& operator=(const KeepFolderTime&) = delete;

 private:
  fs::path folder_;
  bool kept_ = false;
  struct timespec time_ {};
};

// Writes data beside target and renames it into place, with the attributes and time given. A
// failure the host causes is reported to the file system's handler under the Windows path.
Status AtomicWrite(const FileSystem& files, std::string_view path, const fs::path& target,
                   std::string_view data, uint32_t attributes, struct timespec mtime) {
  const fs::path folder = target.parent_path();
  const KeepFolderTime keep(folder);
  fs::path temp;
  int fd = beside::CreateTemp(folder, temp);
  if (fd < 0) {
    const int error = errno;
    files.ReportWriteFailure(path, std::strerror(error));
    return ErrnoError("Cannot write beside " + std::string(path), error);
  }
  auto fail = [&](const std::string& what) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    files.ReportWriteFailure(path, std::strerror(error));
    return Status(ErrnoError(what + " " + std::string(path), error));
  };
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("Cannot write");
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("Cannot write");
  const std::string text = AttributeText(attributes);
  if (::fsetxattr(fd, kAttributeName, text.data(), text.size(), 0) != 0 &&
      attributes != kAttrArchive)
    return fail("Cannot set the attributes of");
  const struct timespec times[2] = {mtime, mtime};
  if (::futimens(fd, times) != 0) return fail("Cannot set the time of");
  if (::close(fd) != 0) {
    fd = -1;
    return fail("Cannot write");
  }
  fd = -1;
  beside::CallTestHook(beside::Point::BeforeRename, target);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("Cannot replace");
  SyncFolder(folder);
  beside::CallTestHook(beside::Point::AfterRename, target);
  return Status::Ok();
}

struct timespec MachineTime(const Clock& clock) {
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(clock.Now().ToHostTime());
  return t;
}

Result<std::string> ReadHostFile(const fs::path& host, std::string_view path) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ErrnoError("Cannot read " + std::string(path), errno);
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return ErrnoError("Cannot read " + std::string(path), error);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

// --- Wildcards ---

// Pattern elements after the Windows conversion of a search pattern: '?' before a dot or at the
// end may match nothing, a '.' followed by '?' or '*' also matches the end of a name.
enum class Op { Char, Star, Qm, DosDot };
struct PatternOp {
  Op op;
  char c;
};

}  // namespace

// --- Public helpers ---

bool IsValidShortName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos)
    return false;
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  static const std::string_view kSpecial = "$%'-_@~`!(){}^#&";
  for (std::string_view part : {base, ext})
    for (char c : part) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u >= 0x80 || std::isalnum(u) || kSpecial.find(c) != std::string_view::npos) continue;
      return false;
    }
  return true;
}

std::string GenerateShortName(std::string_view longName, const std::vector<std::string>& taken) {
  std::string_view name = longName;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const size_t dot = name.rfind('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto clean = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 32 || kDropped.find(c) != std::string_view::npos)
        continue;
      out += Upper(c);
    }
    return out;
  };
  const std::string cleanBase = clean(base);
  std::string cleanExt = clean(ext).substr(0, 3);
  for (unsigned n = 1;; ++n) {
    const std::string tail = "~" + std::to_string(n);
    const size_t keep = std::min<size_t>(6, 8 - std::min<size_t>(tail.size(), 7));
    std::string candidate = cleanBase.substr(0, keep) + tail;
    if (!cleanExt.empty()) candidate += "." + cleanExt;
    const bool used = std::any_of(taken.begin(), taken.end(),
                                  [&](const std::string& t) { return IEquals(t, candidate); });
    if (!used) return candidate;
  }
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  // "*." and "abc." match names without an extension only.
  if (!pattern.empty() && pattern.back() == '.' &&
      pattern.find_first_not_of('.') != std::string_view::npos) {
    if (name.find('.') != std::string_view::npos) return false;
    while (!pattern.empty() && pattern.back() == '.') pattern.remove_suffix(1);
  }
  std::vector<PatternOp> ops;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*')
      ops.push_back({Op::Star, 0});
    else if (c == '?')
      ops.push_back({Op::Qm, 0});
    else if (c == '.' && i + 1 < pattern.size() && (pattern[i + 1] == '?' || pattern[i + 1] == '*'))
      ops.push_back({Op::DosDot, '.'});
    else
      ops.push_back({Op::Char, Lower(c)});
  }
  // match[i][j]: ops[i..] match name[j..].
  const size_t P = ops.size(), N = name.size();
  std::vector<char> match((P + 1) * (N + 1), 0);
  auto at = [&](size_t i, size_t j) -> char& { return match[i * (N + 1) + j]; };
  at(P, N) = 1;
  for (size_t i = P; i-- > 0;) {
    for (size_t j = N + 1; j-- > 0;) {
      const bool more = j < N;
      bool m = false;
      switch (ops[i].op) {
        case Op::Char:
          m = more && Lower(name[j]) == ops[i].c && at(i + 1, j + 1);
          break;
        case Op::Star:
          m = at(i + 1, j) || (more && at(i, j + 1));
          break;
        case Op::Qm:
          m = (more && name[j] != '.' && at(i + 1, j + 1)) ||
              ((!more || name[j] == '.') && at(i + 1, j));
          break;
        case Op::DosDot:
          m = (more && name[j] == '.' && at(i + 1, j + 1)) || (!more && at(i + 1, j));
          break;
      }
      at(i, j) = m ? 1 : 0;
    }
  }
  return at(0, 0) != 0;
}

// --- FileSystem ---

FileSystem::FileSystem(std::filesystem::path drivesRoot, const Clock& clock)
    : drivesRoot_(std::move(drivesRoot)), clock_(clock) {}

bool FileSystem::DriveExists(char letter) const {
  return DriveFolder(drivesRoot_, letter).has_value();
}

Result<FileInfo> FileSystem::Stat(std::string_view path) const {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (!r->exists) return NotFound(path);
  const uint32_t attributes = ReadAttributes(r->host, r->isDir());
  if (r->isRoot()) return MakeInfo(std::string(1, r->parsed.drive) + ":\\", "", r->st, attributes);
  return MakeInfo(r->lastName, ShortNameIn(r->parentHost, r->lastName), r->st, attributes);
}

Result<uint32_t> FileSystem::GetAttributes(std::string_view path) const {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (!r->exists) return NotFound(path);
  return ReadAttributes(r->host, r->isDir());
}

Status FileSystem::SetAttributes(std::string_view path, uint32_t attributes) {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (!r->exists) return NotFound(path);
  if (r->isRoot()) return Denied(path);
  attributes &= kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
  if (r->isDir()) attributes |= kAttrDirectory;
  return WriteAttributesTo(r->host, attributes);
}

Result<uint64_t> FileSystem::FileLength(std::string_view path) const {
  Result<FileInfo> info = Stat(path);
  if (!info) return info.error();
  return info->size;
}

Result<DateTime> FileSystem::FileTime(std::string_view path) const {
  Result<FileInfo> info = Stat(path);
  if (!info) return info.error();
  return info->modified;
}

Status FileSystem::SetFileTime(std::string_view path, const DateTime& modified) {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (!r->exists) return NotFound(path);
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(modified.ToHostTime());
  const struct timespec times[2] = {t, t};
  if (::utimensat(AT_FDCWD, r->host.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return ErrnoError("Cannot set the time of " + std::string(path), errno);
  return Status::Ok();
}

Result<std::string> FileSystem::ReadFile(std::string_view path) const {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (!r->exists) return NotFound(path);
  if (r->isDir()) return Denied(path);
  return ReadHostFile(r->host, path);
}

Status FileSystem::WriteFile(std::string_view path, std::string_view data) {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (r->isRoot()) return Denied(path);
  uint32_t attributes = kAttrArchive;
  if (r->exists) {
    if (r->isDir()) return Denied(path);
    const uint32_t old = ReadAttributes(r->host, false);
    if (old & kAttrReadOnly) return Denied(path);
    attributes = old | kAttrArchive;
  }
  return AtomicWrite(*this, path, r->host, data, attributes, MachineTime(clock_));
}

Status FileSystem::AppendFile(std::string_view path, std::string_view data) {
  Result<std::string> old = ReadFile(path);
  if (!old && old.code() != kErrorFileNotFound) return old.error();
  std::string content = old ? std::move(*old) : std::string();
  content.append(data);
  return WriteFile(path, content);
}

Status FileSystem::CopyFile(std::string_view source, std::string_view target) {
  Result<Resolved> from = ResolvePath(drivesRoot_, source);
  if (!from) return from.error();
  if (!from->exists) return NotFound(source);
  if (from->isDir()) return Denied(source);
  Result<Resolved> to = ResolvePath(drivesRoot_, target);
  if (!to) return to.error();
  if (to->isRoot()) return Denied(target);
  if (to->exists) {
    if (to->isDir()) return Denied(target);
    if (ReadAttributes(to->host, false) & kAttrReadOnly) return Denied(target);
    if (to->st.st_dev == from->st.st_dev && to->st.st_ino == from->st.st_ino) return Denied(target);
  }
  Result<std::string> data = ReadHostFile(from->host, source);
  if (!data) return data.error();
  const uint32_t attributes = ReadAttributes(from->host, false) | kAttrArchive;
  return AtomicWrite(*this, target, to->host, *data, attributes, from->st.st_mtim);
}

Status FileSystem::DeleteFile(std::string_view path) {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (!r->exists) return NotFound(path);
  if (r->isDir()) return Denied(path);
  if (ReadAttributes(r->host, false) & kAttrReadOnly) return Denied(path);
  const KeepFolderTime keep(r->parentHost);
  if (::unlink(r->host.c_str()) != 0)
    return ErrnoError("Cannot delete " + std::string(path), errno);
  return Status::Ok();
}

Status FileSystem::MoveFile(std::string_view source, std::string_view target) {
  Result<Resolved> from = ResolvePath(drivesRoot_, source);
  if (!from) return from.error();
  if (!from->exists) return NotFound(source);
  if (from->isRoot()) return Denied(source);
  Result<Resolved> to = ResolvePath(drivesRoot_, target);
  if (!to) return to.error();
  if (to->isRoot())
    return MakeError(kErrorAlreadyExists, "The target exists: " + std::string(target));
  fs::path destination = to->host;
  if (to->exists) {
    const bool same = to->st.st_dev == from->st.st_dev && to->st.st_ino == from->st.st_ino;
    if (!same) return MakeError(kErrorAlreadyExists, "The target exists: " + std::string(target));
    // A change of case only: the file takes the new spelling.
    const std::string wanted = to->parsed.parts.back();
    if (wanted == from->lastName) return Status::Ok();
    destination = to->parentHost / wanted;
  }
  if (from->isDir()) {
    const std::string prefix = from->host.string() + "/";
    if (destination.string().compare(0, prefix.size(), prefix) == 0) return Denied(target);
  }
  const KeepFolderTime keepSource(from->parentHost);
  const KeepFolderTime keepTarget(destination.parent_path());
  if (::renameat2(AT_FDCWD, from->host.c_str(), AT_FDCWD, destination.c_str(),
                  to->exists ? 0 : RENAME_NOREPLACE) == 0) {
    SyncFolder(destination.parent_path());
    return Status::Ok();
  }
  const int error = errno;
  if (error == EXDEV && !from->isDir()) {
    Result<std::string> data = ReadHostFile(from->host, source);
    if (!data) return data.error();
    Status written = AtomicWrite(*this, target, destination, *data,
                                 ReadAttributes(from->host, false), from->st.st_mtim);
    if (!written) return written;
    if (::unlink(from->host.c_str()) != 0)
      return ErrnoError("Cannot move " + std::string(source), errno);
    return Status::Ok();
  }
  return ErrnoError("Cannot move " + std::string(source), error);
}

Status FileSystem::CreateDirectory(std::string_view path) {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (r->exists) return MakeError(kErrorAlreadyExists, "The folder exists: " + std::string(path));
  const KeepFolderTime keep(r->parentHost);
  if (::mkdir(r->host.c_str(), 0755) != 0)
    return ErrnoError("Cannot create " + std::string(path), errno);
  const struct timespec t = MachineTime(clock_);
  const struct timespec times[2] = {t, t};
  ::utimensat(AT_FDCWD, r->host.c_str(), times, AT_SYMLINK_NOFOLLOW);
  SyncFolder(r->parentHost);
  return Status::Ok();
}

Status FileSystem::RemoveDirectory(std::string_view path) {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (!r->exists) return NotFound(path);
  if (!r->isDir() || r->isRoot()) return Denied(path);
  if (ReadAttributes(r->host, true) & kAttrReadOnly) return Denied(path);
  const KeepFolderTime keep(r->parentHost);
  if (::rmdir(r->host.c_str()) != 0) return ErrnoError("Cannot remove " + std::string(path), errno);
  return Status::Ok();
}

Result<std::vector<FileInfo>> FileSystem::Find(std::string_view pattern,
                                               uint32_t includeAttributes) const {
  Result<ParsedPath> parsed = ParseWindowsPath(pattern, true);
  if (!parsed) return parsed.error();
  std::string wildcard = parsed->pattern.empty() ? "*.*" : parsed->pattern;
  if (wildcard == "." || wildcard == "..") return std::vector<FileInfo>{};
  Result<Resolved> folder = ResolveParsed(drivesRoot_, std::move(*parsed), pattern);
  if (!folder) return folder.error();
  if (!folder->isDir()) return PathNotFound(pattern);
  const uint32_t hiddenBits = kAttrHidden | kAttrSystem | kAttrDirectory;
  std::vector<FileInfo> found;
  const fs::path& host = folder->host;
  WalkHostDir(host, true,
              [&](const std::string& name, const std::string& shortName, const struct stat& st) {
                const uint32_t attributes = ReadAttributes(host / name, S_ISDIR(st.st_mode));
                if ((attributes & hiddenBits & ~includeAttributes) != 0) return;
                if (!MatchesWildcard(wildcard, name) && !MatchesWildcard(wildcard, shortName))
                  return;
                found.push_back(MakeInfo(name, shortName, st, attributes));
              });
  return found;
}

Status FileSystem::ForEachFile(std::string_view folder,
                               const std::function<void(const FileInfo&)>& visit) const {
  Result<Resolved> r = ResolvePath(drivesRoot_, folder);
  if (!r) return r.error();
  if (!r->isDir()) return PathNotFound(folder);
  const bool listed = WalkHostDir(
      r->host, false,
      [&](const std::string& name, const std::string& shortName, const struct stat& st) {
        visit(MakeInfo(name, shortName, st, ReadAttributes(r->host / name, false)));
      });
  if (!listed) return ErrnoError("Cannot list " + std::string(folder), errno);
  return Status::Ok();
}

Result<size_t> FileSystem::CountFiles(std::string_view folder) const {
  Result<Resolved> r = ResolvePath(drivesRoot_, folder);
  if (!r) return r.error();
  if (!r->isDir()) return PathNotFound(folder);
  HostDir host(r->host);
  if (!host.IsOpen()) return ErrnoError("Cannot list " + std::string(folder), errno);
  size_t count = 0;
  host.Pass([&](std::string_view, Kind kind) { count += kind == Kind::File ? 1 : 0; });
  return count;
}

std::vector<FileInfo> FileSystem::ListFiles(std::string_view folder) const {
  std::vector<FileInfo> files;
  (void)ForEachFile(folder, [&](const FileInfo& info) { files.push_back(info); });
  return files;
}

namespace {

// The Windows path of an existing file or folder, each component named by name(folder, long name)
// where folder is the host folder that holds it.
template <class NameOf>
Result<std::string> SpellPath(const fs::path& drivesRoot, std::string_view path, NameOf name) {
  Result<Resolved> r = ResolvePath(drivesRoot, path);
  if (!r) return r.error();
  if (!r->exists) return NotFound(path);
  std::string out = std::string(1, r->parsed.drive) + ":";
  fs::path folder = *DriveFolder(drivesRoot, r->parsed.drive);
  for (const std::string& component : r->names) {
    out += "\\" + name(folder, component);
    folder /= component;
  }
  if (r->names.empty()) out += "\\";
  return out;
}

}  // namespace

Result<std::string> FileSystem::ShortPathOf(std::string_view path) const {
  return SpellPath(drivesRoot_, path, [](const fs::path& folder, const std::string& name) {
    return ShortNameIn(folder, name);
  });
}

Result<std::string> FileSystem::LongPathOf(std::string_view path) const {
  return SpellPath(drivesRoot_, path,
                   [](const fs::path&, const std::string& name) { return name; });
}

Result<std::filesystem::path> FileSystem::HostPath(std::string_view path) const {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  // A name the machine does not see may still stand on the host: a link (perhaps to a file
  // outside the drives), a device or a file being written. Its host path is never handed out.
  struct stat st {};
  if (!r->exists && ::lstat(r->host.c_str(), &st) == 0) return Denied(path);
  return r->host;
}

}  // namespace keepora::platform
