// A file written piece by piece beside its target and renamed into place at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"

namespace keepora::platform {

namespace {

// A colon cannot appear in a Windows name, so no Windows path or search ever sees the file
// being written.
constexpr const char* kTempPrefix = "::keepora-part-";
// A piece that would push buffer_ past this size flushes what is buffered first. A piece of at
// least this size is written straight through and not held.
constexpr size_t kBufferSize = 64 * 1024;

// Shared by all writers in the process. Together with the process id it gives every temporary name
// a distinct suffix, and being atomic it stays distinct when writers open at the same time.
std::atomic<unsigned> partCounter{0};

// Anything other than a full disk or quota, a file too large, or a missing path reads as access
// denied. For example, ENOSPC yields kErrorDiskFull with the host's message appended.
Error HostError(const std::string& what, int error) {
  uint32_t code = kErrorAccessDenied;
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) code = kErrorDiskFull;
  if (error == ENOENT || error == ENOTDIR) code = kErrorPathNotFound;
  return MakeError(code, what + ": " + std::strerror(error));
}

// The fsync of the folder is what makes the rename itself survive a power cut. If the folder
// cannot be opened, the step is skipped silently.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

FileWriter::~FileWriter() {
  Discard();
}

Status FileWriter::Open(FileSystem& files, const Clock& clock, std::string_view path) {
  // Drops any file this writer had started and not committed, so a reopened writer never leaves an
  // orphaned temporary file.
  Discard();
  Result<std::filesystem::path> host = files.HostPath(path);
  if (!host) return host.error();
  uint32_t attributes = kAttrArchive;
  // A replaced file keeps its attributes plus archive, and a missing file stays archive alone. Any
  // Stat failure other than file-not-found ends Open.
  if (Result<FileInfo> existing = files.Stat(path)) {
    if (existing->isDirectory() || (existing->attributes & kAttrReadOnly))
      return MakeError(kErrorAccessDenied, "Access is denied: " + std::string(path));
    attributes = existing->attributes | kAttrArchive;
  } else if (existing.code() != kErrorFileNotFound) {
    return existing.error();
  }
  const std::filesystem::path folder = host->parent_path();
  // Windows 9x folders keep their time when their contents change; the host's do not.
  struct stat folderStat {};
  // The folder's time is read before the temporary file is created, because creating that file
  // changes the folder's time on the host.
  const bool folderTimeKept =
      ::lstat(folder.c_str(), &folderStat) == 0 && S_ISDIR(folderStat.st_mode);
  std::filesystem::path temp;
  int fd = -1;
  // Up to 100 names are tried. O_EXCL never reuses an existing file, and O_NOFOLLOW refuses a
  // link. Any error other than EEXIST stops the loop at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder / (std::string(kTempPrefix) + std::to_string(::getpid()) + "-" +
                     std::to_string(partCounter++));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return HostError("Cannot write beside " + std::string(path), errno);
  files_ = &files;
  clock_ = &clock;
  path_ = std::string(path);
  target_ = *host;
  temp_ = temp;
  attributes_ = attributes;
  fd_ = fd;
  folderTimeKept_ = folderTimeKept;
  // If lstat failed, folderStat stays zeroed. These values are only used when folderTimeKept_ is
  // true.
  folderSeconds_ = static_cast<int64_t>(folderStat.st_mtim.tv_sec);
  folderNanoseconds_ = folderStat.st_mtim.tv_nsec;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  return Status::Ok();
}

Status FileWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    // write may take only part of the buffer, so the loop goes on from done. A write interrupted
    // by a signal is retried.
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HostError("Cannot write " + path_, errno);
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
  return Status::Ok();
}

Status FileWriter::Write(std::string_view data) {
  if (fd_ < 0) return MakeError(kErrorInvalidHandle, "The file is not open: " + path_);
  // With 60 KiB buffered, a 10 KiB piece flushes the buffer and is then appended. A 100 KiB piece
  // flushes the buffer and is then written at once.
  if (buffer_.size() + data.size() > kBufferSize) {
    if (Status flushed = Flush(); !flushed) return flushed;
  }
  if (data.size() >= kBufferSize) {
    buffer_.assign(data);
    return Flush();
  }
  buffer_.append(data);
  return Status::Ok();
}

Status FileWriter::Commit() {
  if (fd_ < 0) return MakeError(kErrorInvalidHandle, "The file is not open: " + path_);
  // The error is built from errno before Discard runs, because Discard's close and unlink could
  // change errno.
  auto fail = [this](const std::string& what) {
    const Error error = HostError(what + " " + path_, errno);
    Discard();
    return Status(error);
  };
  if (Status flushed = Flush(); !flushed) {
    Discard();
    return flushed;
  }
  // The content reaches the disk before the rename, so the target name never points at a partly
  // stored file.
  if (::fsync(fd_) != 0) return fail("Cannot write");
  struct timespec stamp {};
  // The file gets whole seconds of the machine's time, with nanoseconds zero, as both its access
  // and modification time.
  stamp.tv_sec = static_cast<time_t>(clock_->Now().ToHostTime());
  const struct timespec times[2] = {stamp, stamp};
  if (::futimens(fd_, times) != 0) return fail("Cannot set the time of");
  // fd_ is cleared before close, so a close that fails is not closed a second time by Discard
  // inside fail.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail("Cannot write");
  // The rename replaces the target in one step. If it fails, fail unlinks the temporary file and
  // the target keeps its old content.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail("Cannot replace");
  // Clearing the path keeps a later Discard from unlinking or restoring anything again.
  temp_.clear();
  SyncFolder(target_.parent_path());
  RestoreFolderTime();
  buffer_ = std::string();
  // A new file is archive alone, which is also what a file without recorded attributes reads as;
  // a replaced file keeps its own attributes.
  if (attributes_ != kAttrArchive) return files_->SetAttributes(path_, attributes_);
  return Status::Ok();
}

// Safe to call repeatedly: each step runs only while its descriptor or path is still set.
void FileWriter::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
    RestoreFolderTime();
  }
  buffer_ = std::string();
}

void FileWriter::RestoreFolderTime() {
  // The flag is cleared first, so the folder time is put back at most once per Open.
  if (!folderTimeKept_) return;
  folderTimeKept_ = false;
  struct timespec times[2]{};
  // UTIME_OMIT leaves the folder's access time as it is and puts back only the saved modification
  // time.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(folderSeconds_);
  times[1].tv_nsec = folderNanoseconds_;
  ::utimensat(AT_FDCWD, target_.parent_path().c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace keepora::platform
