// Files written beside their targets: the temporary names and their clean-up, and FileWriter, a
// file written piece by piece beside its target and renamed into place at the end.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/FileSystem.h"
#include "platform/emulated/HostFile.h"
#include "platform/emulated/WriteBeside.h"

namespace keepora::platform {

namespace beside {

namespace {

// A colon cannot appear in a Windows name, so no Windows path or search ever sees the file
// being written. Its name carries the writer's process id: "::keepora-tmp-<pid>-<n>". Earlier
// versions named FileWriter's files "::keepora-part-<pid>-<n>"; those are cleaned up too.
constexpr std::string_view kPrefix = "::keepora-tmp-";
constexpr std::string_view kOldPrefix = "::keepora-part-";

std::atomic<unsigned> counter{0};

std::mutex cleanedMutex;
std::unordered_set<std::string> cleaned;  // host folders this process has cleaned up

std::mutex hookMutex;
Hook hook;

// The process id a temporary name carries, or 0.
pid_t OwnerOf(std::string_view name) {
  std::string_view rest;
  if (name.substr(0, kPrefix.size()) == kPrefix)
    rest = name.substr(kPrefix.size());
  else if (name.substr(0, kOldPrefix.size()) == kOldPrefix)
    rest = name.substr(kOldPrefix.size());
  else
    return 0;
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool ProcessExists(pid_t pid) {
  if (pid == ::getpid()) return true;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

bool IsTempName(std::string_view name) {
  return OwnerOf(name) > 0;
}

int RemoveStaleTemps(const std::filesystem::path& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const struct dirent* e = ::readdir(dir)) {
    const pid_t owner = OwnerOf(e->d_name);
    if (owner <= 0 || ProcessExists(owner)) continue;
    struct stat st {};
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (::unlinkat(dirFd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

int CreateTemp(const std::filesystem::path& folder, std::filesystem::path& temp) {
  bool first = false;
  {
    const std::lock_guard<std::mutex> lock(cleanedMutex);
    first = cleaned.insert(folder.string()).second;
  }
  if (first) RemoveStaleTemps(folder);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder /
           (std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

void SetTestHook(Hook newHook) {
  const std::lock_guard<std::mutex> lock(hookMutex);
  hook = std::move(newHook);
}

void CallTestHook(Point point, const std::filesystem::path& target) {
  Hook current;
  {
    const std::lock_guard<std::mutex> lock(hookMutex);
    if (!hook) return;
    current = hook;
  }
  current(point, target);
}

void SyncFolderOf(const FileSystem& files, const std::filesystem::path& folder) {
  if (files.durability() != Durability::Synced) return;
  host::SyncFolder(folder);
  CallTestHook(Point::FolderSynced, folder);
}

}  // namespace beside

namespace {

constexpr size_t kBufferSize = 64 * 1024;

using host::ErrorFromErrno;

}  // namespace

bool FileWriter::IsOpen() const {
  return fd_ >= 0;
}

FileWriter::~FileWriter() {
  Discard();
}

Status FileWriter::Open(FileSystem& files, const Clock& clock, std::string_view path) {
  Discard();
  Result<std::filesystem::path> host = files.HostPath(path);
  if (!host) return host.error();
  uint32_t attributes = kAttrArchive;
  if (Result<FileInfo> existing = files.Stat(path)) {
    if (existing->isDirectory() || (existing->attributes & kAttrReadOnly))
      return MakeError(kErrorAccessDenied, "Access is denied: " + std::string(path));
    attributes = existing->attributes | kAttrArchive;
  } else if (existing.code() != kErrorFileNotFound) {
    return existing.error();
  }
  const std::filesystem::path folder = host->parent_path();
  // Windows 9x folders keep their time when their contents change; the host's do not.
  const host::FolderTime folderTime = host::TakeFolderTime(folder);
  std::filesystem::path temp;
  const int fd = beside::CreateTemp(folder, temp);
  if (fd < 0) {
    const int error = errno;
    files.ReportWriteFailure(path, std::strerror(error));
    return ErrorFromErrno("Cannot write beside " + std::string(path), error);
  }
  files_ = &files;
  clock_ = &clock;
  path_ = std::string(path);
  target_ = *host;
  temp_ = temp;
  attributes_ = attributes;
  fd_ = fd;
  folderTimeKept_ = folderTime.kept;
  folderSeconds_ = folderTime.seconds;
  folderNanoseconds_ = folderTime.nanoseconds;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  return Status::Ok();
}

Status FileWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A piece that could not be written spoils the whole file: the writer drops it, so that
      // nothing torn is ever put in place and the target keeps its old content.
      const int error = errno;
      files_->ReportWriteFailure(path_, std::strerror(error));
      Discard();
      return ErrorFromErrno("Cannot write " + path_, error);
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
  return Status::Ok();
}

Status FileWriter::Write(std::string_view data) {
  if (fd_ < 0) return MakeError(kErrorInvalidHandle, "The file is not open: " + path_);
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
  auto fail = [this](const std::string& what) {
    const int code = errno;
    const Error error = ErrorFromErrno(what + " " + path_, code);
    files_->ReportWriteFailure(path_, std::strerror(code));
    Discard();
    return Status(error);
  };
  if (Status flushed = Flush(); !flushed) return flushed;
  if (files_->durability() == Durability::Synced) {
    if (::fsync(fd_) != 0) return fail("Cannot write");
    beside::CallTestHook(beside::Point::FileSynced, target_);
  }
  struct timespec stamp {};
  stamp.tv_sec = static_cast<time_t>(clock_->Now().ToHostTime());
  const struct timespec times[2] = {stamp, stamp};
  if (::futimens(fd_, times) != 0) return fail("Cannot set the time of");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail("Cannot write");
  beside::CallTestHook(beside::Point::BeforeRename, target_);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail("Cannot replace");
  temp_.clear();
  beside::CallTestHook(beside::Point::AfterRename, target_);
  beside::SyncFolderOf(*files_, target_.parent_path());
  RestoreFolderTime();
  buffer_ = std::string();
  // A new file is archive alone, which is also what a file without recorded attributes reads as;
  // a replaced file keeps its own attributes.
  if (attributes_ != kAttrArchive) return files_->SetAttributes(path_, attributes_);
  return Status::Ok();
}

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
  if (!folderTimeKept_) return;
  folderTimeKept_ = false;
  host::PutFolderTimeBack(target_.parent_path(), {true, folderSeconds_, folderNanoseconds_});
}

}  // namespace keepora::platform
