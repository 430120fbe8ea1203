/*
 * Wraps the host calls the emulated file system needs: an exclusive flock on a file opened through
 * HostFolder, a stamp of a regular file's identity, size and times, a folder sync, a mapping from
 * errno to Windows error codes, and saving and restoring a folder's modification time.
 * TakeFolderTime is meant to run before a change in the folder and PutFolderTimeBack after it.
 */
#include "platform/emulated/HostFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/emulated/HostFolder.h"

namespace keepora::platform::host {

HostLock::HostLock(const std::filesystem::path& file, Mode mode) {
  // An empty path counts as held with no descriptor, so the destructor has nothing to close.
  if (file.empty()) {
    held_ = true;
    return;
  }
  // Never through a link: one in the lock's place could lead out of the machine folder.
  const Result<int> opened =
      HostFolder(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."))
          .Open(file.filename(), O_RDWR | O_CREAT);
  if (!opened) return;
  fd_ = *opened;
  const int operation = mode == TryOnly ? LOCK_EX | LOCK_NB : LOCK_EX;
  int rc = 0;
  // The call is retried when a signal interrupts it; with TryOnly a lock held elsewhere fails at
  // once, leaving held_ false while fd_ stays open until destruction.
  while ((rc = ::flock(fd_, operation)) != 0 && errno == EINTR) {
  }
  held_ = rc == 0;
}

// The source gives up its descriptor and held flag, so only one object ever closes the descriptor.
HostLock::HostLock(HostLock&& other) noexcept : fd_(other.fd_), held_(other.held_) {
  other.fd_ = -1;
  other.held_ = false;
}

HostLock::~HostLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

HostStamp StampOf(const std::filesystem::path& file) {
  struct stat st {};
  // Missing files, links and anything that is not a regular file all yield a default stamp.
  if (file.empty() || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  HostStamp s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  // Times fold into nanoseconds: 2 s and 500 ns give 2000000500.
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return s;
}

// An open or sync failure is silently ignored.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

uint32_t WindowsCodeOf(int error) {
  switch (error) {
    case ENOENT:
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
      // Any errno not listed, such as EACCES or EIO, reads as access denied.
      return kErrorAccessDenied;
  }
}

Error ErrorFromErrno(const std::string& what, int error) {
  return MakeError(WindowsCodeOf(error), what + ": " + std::strerror(error));
}

FolderTime TakeFolderTime(const std::filesystem::path& folder) {
  struct stat st {};
  FolderTime time;
  // When lstat fails, the times are read from the zeroed stat and kept is false, so
  // PutFolderTimeBack ignores them.
  time.kept = ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  time.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  time.nanoseconds = st.st_mtim.tv_nsec;
  return time;
}

void PutFolderTimeBack(const std::filesystem::path& folder, const FolderTime& time) {
  if (!time.kept) return;
  struct timespec times[2]{};
  // UTIME_OMIT leaves the access time alone, so only the modification time is put back, without
  // following a link.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = time.nanoseconds;
  ::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace keepora::platform::host
