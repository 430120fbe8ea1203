// The machine's drives. A Windows path is parsed lexically (drive, components, "..", trailing
// blanks and dots), then matched component by component against the host folders under
// drives/<letter>, by long name or 8.3 alias, without regard to case. Symbolic links and host
// names that Windows could not hold are invisible, so no Windows path leaves the drives.
#include "platform/FileSystem.h"

#include "platform/Text.h"
#include "platform/WindowsNames.h"
#include "platform/emulated/HostFile.h"
#include "platform/emulated/WriteBeside.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace keepora::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAttributeName = "user.DOSATTRIB";

std::string UpperText(std::string_view text) {
  return AsciiUpper(text);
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

using host::ErrorFromErrno;
using KeepFolderTime = host::FolderTimeKeeper;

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
  parsed.drive = AsciiUpper(path[0]);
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
  struct stat st {};
  bool isDir() const { return S_ISDIR(st.st_mode); }
};

enum class Kind : uint8_t { Hidden, File, Folder };

// What the machine sees of one host entry: regular files and folders with names Windows could
// hold; never links, devices or the files being written. The entry type comes from the folder
// itself where the host gives it, so a pass over a folder stats nothing.
Kind KindOf(int dirFd, const char* name, unsigned char type) {
  if (!IsWindowsName(name)) return Kind::Hidden;
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Hidden;
    type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
  }
  if (type == DT_REG) return Kind::File;
  if (type == DT_DIR) return Kind::Folder;
  return Kind::Hidden;
}

// Case-insensitive order alone: names equal but for case compare equal. NameLess refines it, so
// a list in NameLess order is in this order too.
bool FoldedLess(std::string_view a, std::string_view b) {
  return AsciiLessNoCase(a, b);
}

// --- Folder indexes ---

// The names of one host folder that the machine sees, in name order, with their kinds. Names of
// long names and of short names holding "~" are kept apart as well: they alone decide aliases.
struct FolderIndex {
  struct Item {
    std::string name;
    Kind kind;
  };
  std::vector<Item> items;              // NameLess order
  std::vector<std::string> aliasNames;  // NameLess order
  // Aliases, made when first asked for after a change of aliasNames.
  bool aliasesReady = false;
  std::unordered_map<std::string, std::string> aliasOf;      // long name -> alias
  std::unordered_map<std::string, std::string> nameOfAlias;  // alias -> long name

  static bool DecidesAliases(std::string_view name) {
    return !IsValidShortName(name) || name.find('~') != std::string_view::npos;
  }

  // The items whose names equal name but for case.
  std::pair<std::vector<Item>::const_iterator, std::vector<Item>::const_iterator> Folded(
      std::string_view name) const {
    return std::equal_range(
        items.begin(), items.end(), Item{std::string(name), Kind::Hidden},
        [](const Item& a, const Item& b) { return FoldedLess(a.name, b.name); });
  }

  void MakeAliases() {
    if (aliasesReady) return;
    aliasOf.clear();
    nameOfAlias.clear();
    std::unordered_set<std::string> taken;
    for (const std::string& name : aliasNames)
      if (IsValidShortName(name)) taken.insert(UpperText(name));
    std::unordered_map<std::string, unsigned> next;  // "BASE/EXT" of a group -> count to try
    for (const std::string& name : aliasNames) {
      if (IsValidShortName(name)) continue;
      const auto [base, ext] = AliasParts(name);
      unsigned& n = next.try_emplace(base.substr(0, 6) + "/" + ext, 1u).first->second;
      std::string alias = NextAlias(name, taken, &n);
      nameOfAlias.emplace(alias, name);
      aliasOf.emplace(name, std::move(alias));
    }
    aliasesReady = true;
  }

  // The alias of a stored name (its upper-case spelling when it is a short name).
  std::string ShortNameOf(const std::string& name) const {
    if (IsValidShortName(name)) return UpperText(name);
    const auto found = aliasOf.find(name);
    return found != aliasOf.end() ? found->second : UpperText(name);
  }

  // A name that appeared in the folder (or changed kind); Hidden removes it.
  void Put(const std::string& name, Kind kind) {
    auto at =
        std::lower_bound(items.begin(), items.end(), name,
                         [](const Item& a, const std::string& n) { return NameLess(a.name, n); });
    const bool present = at != items.end() && at->name == name;
    if (kind == Kind::Hidden) {
      if (!present) return;
      items.erase(at);
    } else if (present) {
      at->kind = kind;
      return;
    } else {
      items.insert(at, Item{name, kind});
    }
    if (!DecidesAliases(name)) return;
    auto a = std::lower_bound(aliasNames.begin(), aliasNames.end(), name, NameLess);
    if (kind == Kind::Hidden && a != aliasNames.end() && *a == name) aliasNames.erase(a);
    if (kind != Kind::Hidden) aliasNames.insert(a, name);
    aliasesReady = false;
  }
};

// Reads a host folder's index in one pass. Null when the folder cannot be opened.
std::shared_ptr<FolderIndex> ReadIndex(const fs::path& dir, struct stat* dirStat = nullptr) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return nullptr;
  }
  if (dirStat != nullptr && ::fstat(fd, dirStat) != 0) {
    ::closedir(d);
    return nullptr;
  }
  auto index = std::make_shared<FolderIndex>();
  while (struct dirent* e = ::readdir(d)) {
    const Kind kind = KindOf(fd, e->d_name, e->d_type);
    if (kind == Kind::Hidden) continue;
    index->items.push_back({e->d_name, kind});
    if (FolderIndex::DecidesAliases(e->d_name)) index->aliasNames.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(index->items.begin(), index->items.end(),
            [](const FolderIndex::Item& a, const FolderIndex::Item& b) {
              return NameLess(a.name, b.name);
            });
  std::sort(index->aliasNames.begin(), index->aliasNames.end(), NameLess);
  if (index->items.capacity() > index->items.size() + index->items.size() / 4)
    index->items.shrink_to_fit();
  return index;
}

// The indexes of the large folders a process uses, kept true by the host's change notices
// (inotify): a notice is queued by the change itself, so reading the queue before each use sees
// every change made before it, by this process or another. A folder's index is read from the
// folder once and then follows its changes; folders too small to be worth it, and a process
// that gets no notices, read the folder at each use. A child process after fork starts afresh.
class FolderCache {
 public:
  static FolderCache& Instance() {
    static FolderCache* cache = new FolderCache();  // lives as long as the process
    return *cache;
  }

  // The index of a host folder, with its aliases made when aliases is true. Null when the folder
  // cannot be read. The index given is never changed afterwards.
  std::shared_ptr<const FolderIndex> Get(const fs::path& dir, bool aliases) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_ != ::getpid()) Restart();
    Drain();
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    for (Slot& slot : slots_)
      if (slot.dev == st.st_dev && slot.ino == st.st_ino) {
        slot.used = ++clock_;
        if (aliases && !slot.index->aliasesReady) Own(slot).MakeAliases();
        return slot.index;
      }
    // A folder larger than one block of names is worth keeping: its changes are watched before
    // it is read, so one reading serves.
    std::shared_ptr<FolderIndex> index;
    if (notices_ >= 0 && st.st_size > kKeptFrom) index = Keep(dir, st);
    if (!index) index = ReadIndex(dir);
    if (index && aliases) index->MakeAliases();
    return index;
  }

 private:
  static constexpr off_t kKeptFrom = 4096;  // bytes of the host folder
  static constexpr size_t kSlots = 8;
  static constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

  struct Slot {
    dev_t dev = 0;
    ino_t ino = 0;
    int watch = -1;
    int dirFd = -1;  // O_PATH, to classify the names that appear
    uint64_t used = 0;
    std::shared_ptr<FolderIndex> index;
  };

  FolderCache() { Restart(); }

  void Restart() {
    for (Slot& slot : slots_)
      if (slot.dirFd >= 0) ::close(slot.dirFd);
    slots_.clear();
    if (notices_ >= 0) ::close(notices_);  // after fork: the parent's queue is not ours to read
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    owner_ = ::getpid();
  }

  // The slot's index, copied first when someone holds it.
  FolderIndex& Own(Slot& slot) {
    if (slot.index.use_count() > 1) slot.index = std::make_shared<FolderIndex>(*slot.index);
    return *slot.index;
  }

  void Drop(size_t i, bool removeWatch) {
    if (removeWatch) ::inotify_rm_watch(notices_, slots_[i].watch);
    ::close(slots_[i].dirFd);
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // Watches a folder and reads it; null when it cannot be watched.
  std::shared_ptr<FolderIndex> Keep(const fs::path& dir, const struct stat& st) {
    Slot slot;
    slot.dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (slot.dirFd < 0) return nullptr;
    slot.watch = ::inotify_add_watch(notices_, dir.c_str(), kMask);
    struct stat now {};
    std::shared_ptr<FolderIndex> index;
    if (slot.watch >= 0) index = ReadIndex(dir, &now);
    // The folder watched, the one read and the one asked for must be one.
    struct stat watched {};
    if (!index || ::fstat(slot.dirFd, &watched) != 0 || watched.st_dev != st.st_dev ||
        watched.st_ino != st.st_ino || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      if (slot.watch >= 0 && !Watched(slot.watch)) ::inotify_rm_watch(notices_, slot.watch);
      ::close(slot.dirFd);
      return nullptr;
    }
    slot.dev = st.st_dev;
    slot.ino = st.st_ino;
    slot.used = ++clock_;
    slot.index = index;
    if (slots_.size() == kSlots) {
      size_t oldest = 0;
      for (size_t i = 1; i < slots_.size(); ++i)
        if (slots_[i].used < slots_[oldest].used) oldest = i;
      Drop(oldest, true);
    }
    slots_.push_back(std::move(slot));
    return index;
  }

  bool Watched(int watch) const {
    for (const Slot& slot : slots_)
      if (slot.watch == watch) return true;
    return false;
  }

  // Applies the notices queued so far.
  void Drain() {
    if (notices_ < 0 || slots_.empty()) return;
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(notices_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        Apply(*event);
      }
    }
  }

  void Apply(const struct inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {  // notices were lost: read every folder again
      while (!slots_.empty()) Drop(slots_.size() - 1, true);
      return;
    }
    size_t i = 0;
    while (i < slots_.size() && slots_[i].watch != event.wd) ++i;
    if (i == slots_.size()) return;
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
      Drop(i, (event.mask & IN_IGNORED) == 0);
      return;
    }
    if (event.len == 0) return;
    const std::string name(event.name);
    Kind kind = Kind::Hidden;
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      if (!IsWindowsName(name)) return;  // the files being written, among others
      kind = KindOf(slots_[i].dirFd, name.c_str(), DT_UNKNOWN);
    }
    Own(slots_[i]).Put(name, kind);
  }

  std::mutex mutex_;
  pid_t owner_ = 0;
  int notices_ = -1;
  uint64_t clock_ = 0;
  std::vector<Slot> slots_;
};

std::shared_ptr<const FolderIndex> IndexOf(const fs::path& dir, bool aliases) {
  return FolderCache::Instance().Get(dir, aliases);
}

// The 8.3 alias of a stored name in a host folder.
std::string ShortNameIn(const fs::path& folder, const std::string& name) {
  if (IsValidShortName(name)) return UpperText(name);
  const std::shared_ptr<const FolderIndex> index = IndexOf(folder, true);
  return index ? index->ShortNameOf(name) : UpperText(name);
}

// Visits the files (and with withFolders the folders too) of a host folder that the machine
// sees, in case-insensitive name order, with their aliases and details. The folder's names are
// read once (or come from its index); the details of each are read when it is visited. False
// when the folder cannot be opened.
using EntryVisitor = std::function<void(const std::string& name, const std::string& shortName,
                                        const struct stat&, int dirFd)>;

// The DOS attributes as stored (buffer holds n bytes of the record, n <= 0: none).
uint32_t AttributesFrom(char (&buffer)[32], ssize_t n, bool isDir) {
  uint32_t attributes = isDir ? kAttrDirectory : kAttrArchive;
  if (n > 0) {
    buffer[std::min<ssize_t>(n, 31)] = '\0';
    char* end = nullptr;
    const unsigned long value = std::strtoul(buffer, &end, 16);
    if (end != buffer) attributes = static_cast<uint32_t>(value & 0xFF);
  }
  attributes &= ~static_cast<uint32_t>(kAttrVolume);
  return isDir ? (attributes | kAttrDirectory)
               : (attributes & ~static_cast<uint32_t>(kAttrDirectory));
}

// The DOS attributes of an entry of an open folder. Hosts that can read an extended attribute
// relative to a folder (getxattrat) spare the walk down the whole path for every file.
uint32_t ReadAttributesAt(int dirFd, const fs::path& dir, const std::string& name, bool isDir) {
  char buffer[32];
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
  static std::atomic<bool> relativeReads{true};
  if (relativeReads.load(std::memory_order_relaxed)) {
    struct {
      uint64_t value;
      uint32_t size;
      uint32_t flags;
    } args{reinterpret_cast<uintptr_t>(buffer), sizeof buffer - 1, 0};
    constexpr long kGetxattrat = 464;
    const long n = ::syscall(kGetxattrat, dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, kAttributeName,
                             &args, sizeof args);
    if (n >= 0 || (errno != ENOSYS && errno != EINVAL && errno != EPERM))
      return AttributesFrom(buffer, n, isDir);
    relativeReads = false;
  }
#endif
  (void)dirFd;
  return AttributesFrom(
      buffer, ::lgetxattr((dir / name).c_str(), kAttributeName, buffer, sizeof buffer - 1), isDir);
}

bool WalkHostDir(const fs::path& dir, bool withFolders, const EntryVisitor& visit) {
  const std::shared_ptr<const FolderIndex> index = IndexOf(dir, true);
  if (!index) return false;
  const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct CloseFd {
    int fd;
    ~CloseFd() { ::close(fd); }
  } closer{fd};
  for (const FolderIndex::Item& item : index->items) {
    if (item.kind == Kind::Folder && !withFolders) continue;
    struct stat st {};
    if (::fstatat(fd, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    if (!S_ISREG(st.st_mode) && !(withFolders && S_ISDIR(st.st_mode))) continue;
    visit(item.name, index->ShortNameOf(item.name), st, fd);
  }
  return true;
}

// The entry a stored name stands for, when the machine sees it.
std::optional<Entry> VisibleEntry(const fs::path& dir, const std::string& stored) {
  Entry e;
  if (!IsWindowsName(stored)) return std::nullopt;
  if (::fstatat(AT_FDCWD, (dir / stored).c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  if (!S_ISREG(e.st.st_mode) && !S_ISDIR(e.st.st_mode)) return std::nullopt;
  e.name = stored;
  return e;
}

// The entries of a host folder that a name stands for, in name order: the stored names equal to
// it but for case, and the long name whose alias it is.
std::vector<Entry> EntriesNamed(const fs::path& dir, const std::string& name) {
  std::vector<Entry> found;
  const bool maybeAlias = name.find('~') != std::string::npos && IsValidShortName(name);
  const std::shared_ptr<const FolderIndex> index = IndexOf(dir, maybeAlias);
  if (!index) return found;
  const auto [begin, end] = index->Folded(name);
  for (auto it = begin; it != end; ++it)
    if (std::optional<Entry> entry = VisibleEntry(dir, it->name))
      found.push_back(std::move(*entry));
  if (maybeAlias) {
    const auto alias = index->nameOfAlias.find(UpperText(name));
    if (alias != index->nameOfAlias.end())
      if (std::optional<Entry> entry = VisibleEntry(dir, alias->second)) {
        found.push_back(std::move(*entry));
        std::sort(found.begin(), found.end(),
                  [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
      }
  }
  return found;
}

// The entry of a host folder that a name given in a Windows path stands for: the stored name
// matching without regard to case, else (for a name with "~") the one whose alias it is.
std::optional<Entry> FindEntry(const fs::path& dir, const std::string& name) {
  // The spelling given is the stored one, most of the time; else the name is often stored in
  // upper case (as Windows stores short names). Of the names equal but for case, the one in upper
  // case comes first in name order, so it is the entry the folder's index would give, found
  // without reading the folder.
  if (std::optional<Entry> exact = VisibleEntry(dir, name)) return exact;
  if (const std::string upper = UpperText(name); upper != name)
    if (std::optional<Entry> stored = VisibleEntry(dir, upper)) return stored;
  const bool maybeAlias = name.find('~') != std::string::npos && IsValidShortName(name);
  const std::shared_ptr<const FolderIndex> index = IndexOf(dir, maybeAlias);
  if (!index) return std::nullopt;
  const auto [begin, end] = index->Folded(name);
  for (auto it = begin; it != end; ++it)
    if (std::optional<Entry> entry = VisibleEntry(dir, it->name)) return entry;
  if (maybeAlias) {
    const auto alias = index->nameOfAlias.find(UpperText(name));
    if (alias != index->nameOfAlias.end()) return VisibleEntry(dir, alias->second);
  }
  return std::nullopt;
}
uint32_t ReadAttributes(const fs::path& host, bool isDir) {
  char buffer[32];
  return AttributesFrom(
      buffer, ::lgetxattr(host.c_str(), kAttributeName, buffer, sizeof buffer - 1), isDir);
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
  for (char c : {AsciiUpper(letter), AsciiLower(letter)}) {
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
    return ErrorFromErrno("Cannot set the attributes of " + host.string(), errno);
  return Status::Ok();
}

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
    return ErrorFromErrno("Cannot write beside " + std::string(path), error);
  }
  auto fail = [&](const std::string& what) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    files.ReportWriteFailure(path, std::strerror(error));
    return Status(ErrorFromErrno(what + " " + std::string(path), error));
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
  if (files.durability() == Durability::Synced) {
    if (::fsync(fd) != 0) return fail("Cannot write");
    beside::CallTestHook(beside::Point::FileSynced, target);
  }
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
  beside::SyncFolderOf(files, folder);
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
  if (fd < 0) return ErrorFromErrno("Cannot read " + std::string(path), errno);
  std::string data;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return ErrorFromErrno("Cannot read " + std::string(path), error);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace

// --- FileSystem ---

FileSystem::FileSystem(std::filesystem::path drivesRoot, const Clock& clock, Durability durability)
    : drivesRoot_(std::move(drivesRoot)), clock_(clock), durability_(durability) {}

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

Status FileSystem::SetFileTime(std::string_view path, const DateTime& modified) {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (!r->exists) return NotFound(path);
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(modified.ToHostTime());
  const struct timespec times[2] = {t, t};
  if (::utimensat(AT_FDCWD, r->host.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return ErrorFromErrno("Cannot set the time of " + std::string(path), errno);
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
    return ErrorFromErrno("Cannot delete " + std::string(path), errno);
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
    beside::SyncFolderOf(*this, destination.parent_path());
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
      return ErrorFromErrno("Cannot move " + std::string(source), errno);
    return Status::Ok();
  }
  return ErrorFromErrno("Cannot move " + std::string(source), error);
}

Status FileSystem::CreateDirectory(std::string_view path) {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (r->exists) return MakeError(kErrorAlreadyExists, "The folder exists: " + std::string(path));
  const KeepFolderTime keep(r->parentHost);
  if (::mkdir(r->host.c_str(), 0755) != 0)
    return ErrorFromErrno("Cannot create " + std::string(path), errno);
  const struct timespec t = MachineTime(clock_);
  const struct timespec times[2] = {t, t};
  ::utimensat(AT_FDCWD, r->host.c_str(), times, AT_SYMLINK_NOFOLLOW);
  beside::SyncFolderOf(*this, r->parentHost);
  return Status::Ok();
}

Status FileSystem::RemoveDirectory(std::string_view path) {
  Result<Resolved> r = ResolvePath(drivesRoot_, path);
  if (!r) return r.error();
  if (!r->exists) return NotFound(path);
  if (!r->isDir() || r->isRoot()) return Denied(path);
  if (ReadAttributes(r->host, true) & kAttrReadOnly) return Denied(path);
  const KeepFolderTime keep(r->parentHost);
  if (::rmdir(r->host.c_str()) != 0)
    return ErrorFromErrno("Cannot remove " + std::string(path), errno);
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
  auto take = [&](const std::string& name, const std::string& shortName, const struct stat& st,
                  uint32_t attributes) {
    if ((attributes & hiddenBits & ~includeAttributes) != 0) return;
    found.push_back(MakeInfo(name, shortName, st, attributes));
  };
  if (wildcard.find_first_of("*?") == std::string::npos && IsWindowsName(wildcard)) {
    // One name: looked up, not searched for.
    for (const Entry& e : EntriesNamed(host, wildcard))
      take(e.name, ShortNameIn(host, e.name), e.st, ReadAttributes(host / e.name, e.isDir()));
    return found;
  }
  WalkHostDir(
      host, true,
      [&](const std::string& name, const std::string& shortName, const struct stat& st, int dirFd) {
        if (!MatchesWildcard(wildcard, name) && !MatchesWildcard(wildcard, shortName)) return;
        take(name, shortName, st, ReadAttributesAt(dirFd, host, name, S_ISDIR(st.st_mode)));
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
      [&](const std::string& name, const std::string& shortName, const struct stat& st, int dirFd) {
        visit(MakeInfo(name, shortName, st, ReadAttributesAt(dirFd, r->host, name, false)));
      });
  if (!listed) return ErrorFromErrno("Cannot list " + std::string(folder), errno);
  return Status::Ok();
}

Result<size_t> FileSystem::CountFiles(std::string_view folder) const {
  Result<Resolved> r = ResolvePath(drivesRoot_, folder);
  if (!r) return r.error();
  if (!r->isDir()) return PathNotFound(folder);
  const std::shared_ptr<const FolderIndex> index = IndexOf(r->host, false);
  if (!index) return ErrorFromErrno("Cannot list " + std::string(folder), errno);
  return static_cast<size_t>(
      std::count_if(index->items.begin(), index->items.end(),
                    [](const FolderIndex::Item& item) { return item.kind == Kind::File; }));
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
