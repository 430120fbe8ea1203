// The machine's drives: Windows paths resolved inside MACHINE/drives/<letter>, DOS attributes,
// 8.3 short names, directory search, and writes that never leave a torn file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/Result.h"

namespace keepora::platform {

enum Attribute : uint32_t {
  kAttrNormal = 0,
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrVolume = 8,
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

struct FileInfo {
  std::string name;       // the long name as stored on disk
  std::string shortName;  // its 8.3 alias, upper case
  uint32_t attributes = 0;
  uint64_t size = 0;  // 0 for folders
  DateTime modified;  // machine local time
  bool isDirectory() const { return (attributes & kAttrDirectory) != 0; }
};

// Whether a write waits until the disk holds it: Synced (the file before it is renamed into
// place, then its folder) survives a power cut; Unsynced leaves the flush to the host, which is
// enough against a killed process and is what machines made for tests use.
enum class Durability { Synced, Unsynced };
// The durability of the file systems made from now on in this process (Synced until changed).
void SetDefaultDurability(Durability durability);
Durability DefaultDurability();

class FileSystem {
 public:
  // drivesRoot: MACHINE/drives. clock stamps the files the machine writes.
  FileSystem(std::filesystem::path drivesRoot, const Clock& clock,
             Durability durability = DefaultDurability());
  Durability durability() const { return durability_; }

  bool DriveExists(char letter) const;

  // Information on one file or folder (a drive root such as "C:\" is a folder).
  Result<FileInfo> Stat(std::string_view path) const;
  Result<uint32_t> GetAttributes(std::string_view path) const;
  // Sets the DOS attributes (directory bit ignored). Works on read-only files too.
  Status SetAttributes(std::string_view path, uint32_t attributes);
  Result<uint64_t> FileLength(std::string_view path) const;
  Result<DateTime> FileTime(std::string_view path) const;
  Status SetFileTime(std::string_view path, const DateTime& modified);

  // Whole content of a file (8-bit bytes).
  Result<std::string> ReadFile(std::string_view path) const;
  // Creates or replaces a file with data: written beside and renamed into place, stamped with
  // the machine's time. Fails (access denied) on a read-only file, on a folder, on a missing
  // parent folder or drive. A replaced file keeps its attributes and gains archive; a new file
  // is archive.
  Status WriteFile(std::string_view path, std::string_view data);
  // Appends data (the whole file is rewritten beside and renamed into place).
  Status AppendFile(std::string_view path, std::string_view data);
  // Copies a file as Windows does: the copy keeps the source's attributes (plus archive) and its
  // modification time; a read-only target is not replaced (access denied).
  Status CopyFile(std::string_view source, std::string_view target);
  // Deletes a file; a read-only file is not deleted (access denied).
  Status DeleteFile(std::string_view path);
  // Renames or moves a file or folder; the target must not exist.
  Status MoveFile(std::string_view source, std::string_view target);
  Status CreateDirectory(std::string_view path);
  Status RemoveDirectory(std::string_view path);  // empty folders only

  // Directory search with DOS wildcards in the last component ("C:\WINDOWS\*.*").
  // includeAttributes: which of hidden, system and directory entries the search sees besides
  // normal files (0 = "normal attributes": no hidden, no system, no folders). "." and ".." are
  // never returned. Results in case-insensitive name order.
  Result<std::vector<FileInfo>> Find(std::string_view pattern, uint32_t includeAttributes) const;
  // The file list control: the files of one folder, hidden and system included, no folders,
  // case-insensitive name order. Empty when the folder does not exist.
  std::vector<FileInfo> ListFiles(std::string_view folder) const;
  // The same files given one at a time, in the same order and with the same details, holding
  // only the folder's names (read once, about 40 bytes a name), never their details. Fails (path
  // not found) when the folder does not exist; visit may throw, which ends the listing.
  Status ForEachFile(std::string_view folder,
                     const std::function<void(const FileInfo&)>& visit) const;
  // How many files the file list shows for the folder, counted without holding their names.
  Result<size_t> CountFiles(std::string_view folder) const;

  // Short (8.3) form of an existing path, built component by component ("C:\PROGRA~1\...").
  Result<std::string> ShortPathOf(std::string_view path) const;
  // Long form of an existing path, with each component as stored on disk.
  Result<std::string> LongPathOf(std::string_view path) const;

  // For the machine's own programs only (registry editor, notepad, extract): the host path of a
  // Windows path, confined to the drives. A missing last component is allowed when its folder
  // exists (the path of a file about to be created).
  Result<std::filesystem::path> HostPath(std::string_view path) const;

  const std::filesystem::path& DrivesRoot() const { return drivesRoot_; }

  // A write that the host could not carry out (a full disk, a file-size limit, an I/O error)
  // after the machine's own checks let it through: the target keeps its old content, the call
  // fails, and the handler is told the file and the reason. Refusals the programs expect of
  // Windows (a read-only file, a missing folder) are not reported.
  using WriteFailureHandler = std::function<void(std::string_view path, std::string_view reason)>;
  void SetWriteFailureHandler(WriteFailureHandler handler) { onWriteFailure_ = std::move(handler); }
  void ReportWriteFailure(std::string_view path, std::string_view reason) const {
    if (onWriteFailure_) onWriteFailure_(path, reason);
  }

 private:
  std::filesystem::path drivesRoot_;
  const Clock& clock_;
  Durability durability_;
  WriteFailureHandler onWriteFailure_;
};

// A file written piece by piece, for output too large to hold in memory (the boot check's folder
// listing). The pieces go to a temporary file beside the target that no Windows path or search
// sees; Commit renames it into place, stamped with the machine's time, with the attributes
// WriteFile would give. A writer destroyed without Commit removes its temporary file, so an
// interrupted run never leaves a torn target.
class FileWriter {
 public:
  FileWriter() = default;
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Starts the file; fails as WriteFile would (read-only target, folder, missing parent folder).
  Status Open(FileSystem& files, const Clock& clock, std::string_view path);
  bool IsOpen() const;
  Status Write(std::string_view data);
  // Puts the file in place; the writer is closed afterwards, whatever the outcome.
  Status Commit();
  // Drops the temporary file (also done by the destructor).
  void Discard();

 private:
  Status Flush();
  FileSystem* files_ = nullptr;
  const Clock* clock_ = nullptr;
  std::string path_;
  uint32_t attributes_ = kAttrArchive;
  std::string buffer_;
  // The host's side of the file being written.
#if defined(KEEPORA_HOST_WIN32)
  void* handle_ = nullptr;  // the temporary file's handle
  std::string temp_;        // its Windows path
#else
  void RestoreFolderTime();
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  // The time of the target's folder before the writer touched it, put back when it is done.
  bool folderTimeKept_ = false;
  int64_t folderSeconds_ = 0;
  long folderNanoseconds_ = 0;
#endif
};

// Short-name helpers, exposed for tests and the machine tool.
bool IsValidShortName(std::string_view name);
// The alias Windows 9x gives longName among the names already taken in its folder (taken holds
// upper-case short names).
std::string GenerateShortName(std::string_view longName, const std::vector<std::string>& taken);
// DOS wildcard match of one name (case-insensitive; "*.*" matches names without a dot too).
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace keepora::platform
