/*
 * Opens, makes, lists, renames and deletes entries below a root folder through descriptors, so
 * that no step of a path goes through a symbolic link. Each public method except FindLinks goes
 * through OpenParent, which splits a relative path into names and opens the folder that holds the
 * last one through OpenFolder. The method then acts on that last name relative to the descriptor,
 * using O_NOFOLLOW or AT_SYMLINK_NOFOLLOW. OpenFolder tries openat2 first and falls back to
 * opening one name at a time. Host errno values become Error results through Failed, and when a
 * failed call turns out to have met a link, LinkRefused reports that instead.
 */
#include "platform/emulated/HostFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
// This only says the header was there at build time; a kernel without the call is met at run time
// through ENOSYS below.
#define KEEPORA_HAVE_OPENAT2 1
#endif

namespace keepora::platform::host {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  // Takes ownership of fd; a negative value means there is nothing to close.
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes the held descriptor before taking fd, which lets the walk in OpenFolder step from one
  // folder to the next without leaving the previous one open.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor out without closing it, so a Result<int> can pass ownership to the
  // caller.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Called only after a call has failed, to tell a link in the way from any other reason; a failing
// fstatat counts as no link.
bool IsLinkAt(int folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The names of rel, refusing "..", a root or an empty name (a machine's own paths never have
// them).
bool Components(const fs::path& rel, std::vector<std::string>& names) {
  // Joining an absolute path to the root would replace the root, so one is refused.
  if (rel.is_absolute()) return false;
  for (const auto& part : rel) {
    const std::string name = part.string();
    // Empty parts and "." are skipped, so "a/./b" gives a, b, while "" or "." gives no names at
    // all, which callers take as the root itself.
    if (name.empty() || name == ".") continue;
    if (name == "..") return false;
    names.push_back(name);
  }
  return true;
}

// Deletes the entry name of the folder, everything in it first when it is a folder; a link is
// deleted as a link.
int RemoveAt(int folder, const std::string& name) {
  // Returns an errno value rather than an Error, with 0 for success; an entry that is already
  // missing counts as deleted.
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno;
  // O_NOFOLLOW keeps the descent out of any folder a link points to; links themselves go through
  // the unlinkat above, because lstat-style fstatat reports them as links.
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  // On success the DIR owns fd and closedir closes it; fd is closed by hand only when fdopendir
  // fails.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  // All names are read before any is deleted, so the deletions do not change the listing while
  // readdir walks it.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string child = entry->d_name;
    if (child != "." && child != "..") names.push_back(child);
  }
  int error = 0;
  // Keeps the first error but still tries every other child, so as much as possible is deleted.
  for (const std::string& child : names)
    if (const int e = RemoveAt(::dirfd(dir), child); e != 0 && error == 0) error = e;
  ::closedir(dir);
  // The folder itself is deleted only once it is empty; with any child left, unlinkat with
  // AT_REMOVEDIR would fail anyway.
  if (error != 0) return error;
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

Error LinkRefused(const fs::path& where) {
  return MakeError(kErrorAccessDenied, where.string() +
                                           " is a symbolic link: the files and folders of a "
                                           "machine folder may not be links");
}

// An empty root becomes ".", the current folder, so the open() in OpenFolder has a name to open.
HostFolder::HostFolder(fs::path root) : root_(root.empty() ? fs::path(".") : std::move(root)) {}

Error HostFolder::Failed(const fs::path& rel, const std::string& what, int error) const {
  // Only four errno values get their own Windows code; any other, such as ENOTDIR or ELOOP, is
  // reported as access denied.
  const uint32_t code = error == ENOENT   ? kErrorFileNotFound
                        : error == ENOSPC ? kErrorDiskFull
                        : error == EEXIST ? kErrorAlreadyExists
                                          : kErrorAccessDenied;
  return MakeError(code,
                   "cannot " + what + " " + (root_ / rel).string() + ": " + std::strerror(error));
}

Result<int> HostFolder::OpenFolder(const fs::path& rel) const {
  std::vector<std::string> names;
  if (!Components(rel, names))
    return MakeError(kErrorBadPathname, (root_ / rel).string() + " leaves the machine folder");
  // Only the root is opened without O_NOFOLLOW; each name below it is checked.
  Fd root(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return Failed("", "open", errno);
  // No names ("" or ".") means the root itself, whose descriptor passes to the caller.
  if (names.empty()) return root.release();
#ifdef KEEPORA_HAVE_OPENAT2
  {
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // RESOLVE_BENEATH refuses ".." and absolute links, and RESOLVE_NO_SYMLINKS refuses any link on
    // the way, so this one call covers the whole walk.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, root.get(), rel.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // A link on the way (ELOOP, EXDEV) is named by the walk below; a host without openat2
    // (ENOSYS, or a filter that refuses it) walks as well.
    if (errno != ELOOP && errno != EXDEV && errno != ENOSYS && errno != EPERM && errno != E2BIG &&
        errno != EINVAL)
      return Failed(rel, "open", errno);
  }
#endif
  // Each folder on the way in turn, never through a link.
  Fd folder(root.release());
  // walked grows one name at a time, so an error names the exact step that failed; for example, it
  // gives root/a for rel a/b when a is missing.
  fs::path walked;
  for (const std::string& name : names) {
    walked /= name;
    // O_DIRECTORY with O_NOFOLLOW fails both on a link and on anything that is not a folder, so
    // each step lands on a real folder.
    Fd next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      // errno is saved before IsLinkAt runs, because its own fstatat may change it.
      const int error = errno;
      if (IsLinkAt(folder.get(), name)) return LinkRefused(root_ / walked);
      return Failed(walked, "open", error);
    }
    folder.reset(next.release());
  }
  return folder.release();
}

Result<int> HostFolder::OpenParent(const fs::path& rel, std::string& leaf) const {
  std::vector<std::string> names;
  // An empty path or "." has no last name, so it is refused here rather than taken as the root.
  if (!Components(rel, names) || names.empty())
    return MakeError(kErrorBadPathname, (root_ / rel).string() + " is not a path in the folder");
  // For "a/b/c" the leaf is "c" and the folder opened is "a/b"; for "c" the parent is empty and
  // OpenFolder returns the root.
  leaf = names.back();
  fs::path parent;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) parent /= names[i];
  return OpenFolder(parent);
}

Result<int> HostFolder::Open(const fs::path& rel, int flags, mode_t mode) const {
  std::string leaf;
  Result<int> parent = OpenParent(rel, leaf);
  if (!parent) return parent.error();
  Fd folder(*parent);
  // O_NOFOLLOW is added whatever the caller passed, so the last name is never followed either;
  // with O_CREAT, a new file is made in the folder that was already checked.
  const int fd = ::openat(folder.get(), leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) return fd;
  const int error = errno;
  // A failed open on a link gives ELOOP; IsLinkAt turns that into the link message, while any
  // other failure keeps the saved errno.
  if (IsLinkAt(folder.get(), leaf)) return LinkRefused(root_ / rel);
  return Failed(rel, "open", error);
}

Result<std::optional<struct stat>> HostFolder::Stat(const fs::path& rel) const {
  std::string leaf;
  Result<int> parent = OpenParent(rel, leaf);
  if (!parent) {
    // A missing folder on the way means the entry is missing too, so the result is nothing rather
    // than an error; a link on the way still fails.
    if (parent.code() == kErrorFileNotFound) return std::optional<struct stat>();
    return parent.error();
  }
  Fd folder(*parent);
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW reports a link as a link, so callers such as CheckOwnEntry can refuse it.
  if (::fstatat(folder.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<struct stat>();
    return Failed(rel, "look at", errno);
  }
  return std::optional<struct stat>(st);
}

Status HostFolder::MakeFolders(const fs::path& rel) const {
  std::vector<std::string> names;
  if (!Components(rel, names))
    return MakeError(kErrorBadPathname, (root_ / rel).string() + " leaves the machine folder");
  fs::path walked;
  for (const std::string& name : names) {
    std::string leaf;
    // Each step reopens from the root through OpenParent, so a link put in place of a folder
    // already made is still caught at the next step.
    Result<int> parent = OpenParent(walked / name, leaf);
    if (!parent) return parent.error();
    Fd folder(*parent);
    walked /= name;
    // A folder that already exists also fails mkdirat, with EEXIST; the fstatat below tells that
    // case apart from a link or a file in the way.
    if (::mkdirat(folder.get(), leaf.c_str(), 0755) == 0) continue;
    const int error = errno;
    struct stat st {};
    if (::fstatat(folder.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) return LinkRefused(root_ / walked);
      if (S_ISDIR(st.st_mode)) continue;
    }
    // A file of the same name, or a failed mkdirat with nothing there, is reported with mkdirat's
    // errno; for example, EEXIST gives already exists.
    return Failed(walked, "make the folder", error);
  }
  // An empty rel has no names and succeeds without making anything.
  return Status::Ok();
}

Result<std::vector<std::string>> HostFolder::List(const fs::path& rel) const {
  Result<int> opened = OpenFolder(rel);
  if (!opened) return opened.error();
  // The DIR takes over the descriptor from OpenFolder, and closedir closes it.
  DIR* dir = ::fdopendir(*opened);
  if (!dir) {
    const int error = errno;
    ::close(*opened);
    return Failed(rel, "list", error);
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir gives no set order, so the names are sorted to make the listing repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

Status HostFolder::Remove(const fs::path& rel) const {
  std::string leaf;
  Result<int> parent = OpenParent(rel, leaf);
  if (!parent) return parent.error();
  Fd folder(*parent);
  struct stat st {};
  if (::fstatat(folder.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Failed(rel, "delete", errno);
  if (S_ISLNK(st.st_mode)) return LinkRefused(root_ / rel);
  // A folder is deleted with AT_REMOVEDIR, which fails when the folder is not empty; anything else
  // is unlinked.
  if (::unlinkat(folder.get(), leaf.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
    return Failed(rel, "delete", errno);
  return Status::Ok();
}

Status HostFolder::RemoveTree(const fs::path& rel) const {
  std::string leaf;
  Result<int> parent = OpenParent(rel, leaf);
  // A missing folder on the way means there is nothing to delete; RemoveAt also returns 0 when the
  // leaf itself is missing.
  if (!parent) return parent.code() == kErrorFileNotFound ? Status::Ok() : Status(parent.error());
  Fd folder(*parent);
  // Checked here as well, because RemoveAt would delete a link in rel's place as a link rather
  // than refuse it.
  if (IsLinkAt(folder.get(), leaf)) return LinkRefused(root_ / rel);
  if (const int error = RemoveAt(folder.get(), leaf); error != 0)
    return Failed(rel, "delete", error);
  return Status::Ok();
}

Status HostFolder::Rename(const fs::path& from, const fs::path& to) const {
  std::string fromLeaf, toLeaf;
  Result<int> fromParent = OpenParent(from, fromLeaf);
  if (!fromParent) return fromParent.error();
  Fd fromFolder(*fromParent);
  Result<int> toParent = OpenParent(to, toLeaf);
  if (!toParent) return toParent.error();
  Fd toFolder(*toParent);
  // Both names are checked before the rename; renameat does not follow the last names itself, so
  // these checks are what turn a link into a refusal.
  if (IsLinkAt(fromFolder.get(), fromLeaf)) return LinkRefused(root_ / from);
  if (IsLinkAt(toFolder.get(), toLeaf)) return LinkRefused(root_ / to);
  // Any failure is named by the source path, even when the target side caused it.
  if (::renameat(fromFolder.get(), fromLeaf.c_str(), toFolder.get(), toLeaf.c_str()) != 0)
    return Failed(from, "rename", errno);
  return Status::Ok();
}

std::vector<fs::path> FindLinks(const fs::path& folder) {
  std::vector<fs::path> links;
  std::error_code ec;
  // An error while opening or stepping through the tree ends the walk quietly, returning the links
  // found so far.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_symlink(ec)) {
      // Paths come out relative to folder; for example, folder/drives/C/x gives drives/C/x.
      links.push_back(it->path().lexically_relative(folder));
      // A link to a folder is not entered, so nothing outside folder is listed.
      it.disable_recursion_pending();
    }
  }
  std::sort(links.begin(), links.end());
  return links;
}

}  // namespace keepora::platform::host
