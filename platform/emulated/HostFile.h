// The host-file helpers every facility of the emulated machine shares: one lock, one "has the
// file changed" stamp, one folder sync, one table of host errors to Windows error codes, and the
// folder time Windows 9x keeps while a folder's contents change.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Result.h"

namespace keepora::platform::host {

// An exclusive lock on a host file (made when missing, never through a link), held for the
// object's lifetime. An empty path needs no lock and is always held.
class HostLock {
 public:
  enum Mode {
    Blocking,  // waits for another holder to let go
    TryOnly,   // fails at once when another holder has it
  };
  explicit HostLock(const std::filesystem::path& file, Mode mode = Blocking);
  ~HostLock();
  HostLock(HostLock&& other) noexcept;
  HostLock& operator=(HostLock&&) = delete;
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
  // True when the lock is held. False when another holder has it (TryOnly), and when the file
  // cannot be opened or locked.
  bool held() const { return held_; }
  // True when the lock file could not be opened at all (no lock can be taken there).
  bool unavailable() const { return fd_ < 0; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// What a host file looked like when it was read: a change of any of these means it has to be
// read again (a copy put back keeps size and time, but not inode and change time).
struct HostStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  long long mtimeNs = 0;
  long long ctimeNs = 0;
  bool operator==(const HostStamp&) const = default;
  bool known() const { return size >= 0; }
};

// The stamp of a host file (not followed through a link); unknown when it is no regular file.
HostStamp StampOf(const std::filesystem::path& file);

// Makes a folder's entries durable (the rename of a file into it).
void SyncFolder(const std::filesystem::path& folder);

// The Windows error code for a host errno.
uint32_t WindowsCodeOf(int error);
// An error for what could not be done, with the host's reason.
Error ErrorFromErrno(const std::string& what, int error);

// A folder's modification time, as taken before a change inside it.
struct FolderTime {
  bool kept = false;  // false: the folder was not there, nothing is put back
  int64_t seconds = 0;
  long nanoseconds = 0;
};
FolderTime TakeFolderTime(const std::filesystem::path& folder);
void PutFolderTimeBack(const std::filesystem::path& folder, const FolderTime& time);

// A Windows 9x folder keeps the time it was made with whatever happens to its contents, while
// the host dates a folder at every change of it: a change inside a folder puts its time back
// when this object ends.
class FolderTimeKeeper {
 public:
  explicit FolderTimeKeeper(std::filesystem::path folder)
      : folder_(std::move(folder)), time_(TakeFolderTime(folder_)) {}
  ~FolderTimeKeeper() { PutFolderTimeBack(folder_, time_); }
  FolderTimeKeeper(const FolderTimeKeeper&) = delete;
  FolderTimeKeeper& operator=(const FolderTimeKeeper&) = delete;

 private:
  std::filesystem::path folder_;
  FolderTime time_;
};

}  // namespace keepora::platform::host
