// The files of the Windows computer itself, through the ANSI file functions that Windows 95
// has. A whole-file write goes to a file beside its target first; the target is renamed aside,
// the new file renamed into its place and only then is the old one deleted (Windows 9x has no
// MoveFileExA to replace a file in one step), so a crash leaves the old or the new file whole.
#include <algorithm>
#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "platform/WindowsNames.h"
#include "platform/win32/Win32.h"

namespace keepora::platform {

namespace {

constexpr uint32_t kDosAttributes =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;

// The files being written beside their targets: "~keepora-PID-N.tmp" (PID in hexadecimal).
constexpr const char* kTempPrefix = "~keepora-";

// Drops trailing slashes only while more than three characters remain, so "C:\WINDOWS\" becomes
// "C:\WINDOWS" and "C:\" stays a drive root.
std::string Trimmed(std::string_view path) {
  std::string p(path);
  // "C:\" stays as it is; "C:\WINDOWS\" names the folder.
  while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  return p;
}

// True for "C:", "C:\" and "C:/"; the letter itself is not checked here, and Stat asks DriveExists
// for that.
bool IsDriveRoot(std::string_view p) {
  return (p.size() == 2 || (p.size() == 3 && (p[2] == '\\' || p[2] == '/'))) && p[1] == ':';
}

// The folder part of a path: "C:\A\B.TXT" gives "C:\A", "C:\B.TXT" keeps the separator and gives
// "C:\", and a bare name gives ".".
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  if (cut == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, cut);
}

// Adds a backslash only when folder is non-empty and does not already end in one: "C:\" and "X"
// give "C:\X", and an empty folder gives the name alone.
std::string Join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (!out.empty() && out.back() != '\\') out += '\\';
  return out + std::string(name);
}

FileInfo InfoOf(const WIN32_FIND_DATAA& found) {
  FileInfo info;
  info.name = found.cFileName;
  info.shortName =
      found.cAlternateFileName[0] != '\0' ? found.cAlternateFileName : AsciiUpper(info.name);
  info.shortName = AsciiUpper(info.shortName);
  info.attributes = found.dwFileAttributes & kDosAttributes;
  // Folders report size 0; a file joins the two 32-bit halves, so high 1 and low 5 give
  // 4294967301.
  info.size = info.isDirectory() ? 0
                                 : (static_cast<uint64_t>(found.nFileSizeHigh) << 32) |
                                       static_cast<uint64_t>(found.nFileSizeLow);
  info.modified = win32::LocalTimeOf(found.ftLastWriteTime);
  return info;
}

bool IsDotName(const char* name) {
  return std::string_view(name) == "." || std::string_view(name) == "..";
}

bool HasWildcards(std::string_view path) {
  return path.find_first_of("*?") != std::string_view::npos;
}

// Calls visit for every entry a search pattern finds ("." and ".." left out). False when the
// search could not start for another reason than finding nothing.
template <class Visit>
bool Search(const std::string& pattern, Visit visit) {
  WIN32_FIND_DATAA found;
  HANDLE h = ::FindFirstFileA(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A pattern that matched nothing counts as success with no visits; any other error returns
    // false, and the callers then report the last Windows error.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
  }
  do {
    if (!IsDotName(found.cFileName)) visit(found);
  } while (::FindNextFileA(h, &found));
  ::FindClose(h);
  return true;
}

Error NotFound(std::string_view path) {
  return MakeError(kErrorFileNotFound, "The file cannot be found: " + std::string(path));
}

Error Denied(std::string_view path) {
  return MakeError(kErrorAccessDenied, "Access is denied: " + std::string(path));
}

// True while the process that a temporary name's PID names is running.
bool OwnerRunning(DWORD pid) {
  // The own process counts as running, so the files this process is still writing are never taken
  // for stale.
  if (pid == ::GetCurrentProcessId()) return true;
  HANDLE h = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  // A process that cannot be opened is taken as gone, so its temporary files are removed.
  if (h == nullptr) return false;
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  ::CloseHandle(h);
  return running;
}

// Removes the files being written that processes which no longer run left in folder (once per
// folder and process).
void RemoveStaleTemps(const std::string& folder) {
  // Folders already cleaned in this process, uppercased so "c:\data" and "C:\DATA" count once; the
  // list only grows.
  static std::vector<std::string> cleaned;
  const std::string key = AsciiUpper(folder);
  if (std::find(cleaned.begin(), cleaned.end(), key) != cleaned.end()) return;
  cleaned.push_back(key);
  std::vector<std::string> stale;
  Search(Join(folder, std::string(kTempPrefix) + "*.tmp"), [&](const WIN32_FIND_DATAA& found) {
    unsigned long pid = 0;
    // Reads the hexadecimal PID after the prefix: "~keepora-1a4-3.tmp" gives 0x1A4. A name with no
    // hex digit there is left alone.
    if (std::sscanf(found.cFileName + std::char_traits<char>::length(kTempPrefix), "%lx", &pid) ==
            1 &&
        !OwnerRunning(static_cast<DWORD>(pid)))
      stale.push_back(Join(folder, found.cFileName));
  });
  // Deletion waits until the search handle is closed, and read-only is cleared first because
  // DeleteFileA refuses read-only files.
  for (const std::string& file : stale) {
    ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(file.c_str());
  }
}

// A new file beside target, open for writing; its path in temp.
HANDLE CreateTemp(const std::string& target, std::string& temp) {
  // Shared by every temporary name this process makes and bumped on each attempt, so with the PID
  // it names a file that was not there a moment ago.
  static unsigned counter = 0;
  const std::string folder = FolderOf(target);
  RemoveStaleTemps(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    // PID 420 and counter 3 give "~keepora-1a4-3.tmp".
    std::snprintf(name, sizeof name, "%s%lx-%u.tmp", kTempPrefix,
                  static_cast<unsigned long>(::GetCurrentProcessId()), counter++);
    temp = Join(folder, name);
    // CREATE_NEW fails on a name that already exists, so a taken name moves on to the next
    // counter; share mode 0 keeps other openers out while it is written.
    HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    // Only name collisions retry, up to 100 times; any other failure stops at once and leaves
    // GetLastError for the caller's message.
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    DWORD written = 0;
    // At most 1 MiB goes to one WriteFile call; a call that succeeds but writes nothing ends the
    // loop as a failure instead of spinning forever.
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1 << 20));
    if (!::WriteFile(h, data.data() + done, piece, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// Puts a complete file that stands beside target in its place: the old target is renamed aside
// first and deleted only once the new file holds its name, and the attributes are set last.
Status PutInPlace(const FileSystem& files, std::string_view path, const std::string& temp,
                  uint32_t attributes) {
  const std::string target(path);
  std::string aside;
  // Only an existing target needs a name aside; a new target just takes the temporary file's name.
  if (::GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // CreateTemp only finds a free name here; MoveFileA fails when its destination exists, so the
    // reserved empty file is deleted before the old target moves onto that name.
    HANDLE h = CreateTemp(target, aside);  // reserves a free name beside the target
    if (h == INVALID_HANDLE_VALUE) {
      files.ReportWriteFailure(path, win32::LastError("no name beside it").message);
      ::DeleteFileA(temp.c_str());
      return win32::LastError("Cannot replace " + target);
    }
    ::CloseHandle(h);
    ::DeleteFileA(aside.c_str());
    if (!::MoveFileA(target.c_str(), aside.c_str())) {
      const Error error = win32::LastError("Cannot replace " + target);
      ::DeleteFileA(temp.c_str());
      return error;
    }
  }
  if (!::MoveFileA(temp.c_str(), target.c_str())) {
    const Error error = win32::LastError("Cannot replace " + target);
    // Puts the old file back under its name, so a failed swap leaves the target as it was.
    if (!aside.empty()) ::MoveFileA(aside.c_str(), target.c_str());
    ::DeleteFileA(temp.c_str());
    files.ReportWriteFailure(path, error.message);
    return error;
  }
  // The old file may be read-only, hidden or system; its attributes are cleared so that
  // DeleteFileA can remove it.
  if (!aside.empty()) {
    ::SetFileAttributesA(aside.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(aside.c_str());
  }
  // Zero becomes FILE_ATTRIBUTE_NORMAL. The attributes are set after the rename, so a read-only
  // result cannot get in the way of the swap.
  const DWORD wanted = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!::SetFileAttributesA(target.c_str(), wanted))
    return win32::LastError("Cannot set the attributes of " + target);
  return Status::Ok();
}

// The attributes a write gives its target (a replaced file keeps its own and gains archive; a new
// one is archive), or the refusal Windows gives (read-only file, folder).
Result<uint32_t> AttributesForWrite(std::string_view path) {
  const DWORD existing = ::GetFileAttributesA(Trimmed(path).c_str());
  if (existing == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    // Only a missing file means a new one, which gets archive; a missing folder or any other error
    // refuses the write.
    if (error == ERROR_FILE_NOT_FOUND) return kAttrArchive;
    return win32::ErrorOf(error, "Cannot write " + std::string(path));
  }
  if (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return Denied(path);
  // A hidden file being replaced keeps hidden and gains archive.
  return (existing & kDosAttributes) | kAttrArchive;
}

Status WriteWhole(const FileSystem& files, std::string_view path, std::string_view data) {
  // Checked before any temporary file exists, so a refused write leaves nothing beside the target.
  Result<uint32_t> attributes = AttributesForWrite(path);
  if (!attributes) return attributes.error();
  std::string temp;
  HANDLE h = CreateTemp(std::string(path), temp);
  if (h == INVALID_HANDLE_VALUE)
    return win32::LastError("Cannot write beside " + std::string(path));
  const bool written = WriteAll(h, data) && ::FlushFileBuffers(h);
  // Taken before CloseHandle so that the close cannot overwrite the error code of a failed write
  // or flush.
  const Error failure = win32::LastError("Cannot write " + std::string(path));
  ::CloseHandle(h);
  if (!written) {
    ::DeleteFileA(temp.c_str());
    files.ReportWriteFailure(path, failure.message);
    return failure;
  }
  return PutInPlace(files, path, temp, *attributes);
}

// The entries of a folder as the file list shows them: files only, hidden and system included.
template <class Visit>
Status FilesOf(std::string_view folder, Visit visit) {
  const std::string f = Trimmed(folder);
  const DWORD attributes = ::GetFileAttributesA(f.c_str());
  // A missing path and a path that names a file both give path-not-found.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return MakeError(kErrorPathNotFound, "The path cannot be found: " + std::string(folder));
  std::vector<FileInfo> found;
  // "*.*" matches every name; folders are dropped here, while hidden and system files stay in.
  if (!Search(Join(f, "*.*"), [&](const WIN32_FIND_DATAA& entry) {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found.push_back(InfoOf(entry));
      }))
    return win32::LastError("Cannot list " + std::string(folder));
  // Everything is collected and sorted before the first visit, so callers see entries in NameLess
  // order and only after the whole search has ended.
  std::sort(found.begin(), found.end(),
            [](const FileInfo& a, const FileInfo& b) { return NameLess(a.name, b.name); });
  for (const FileInfo& info : found) visit(info);
  return Status::Ok();
}

}  // namespace

FileSystem::FileSystem(std::filesystem::path drivesRoot, const Clock& clock, Durability durability)
    : drivesRoot_(std::move(drivesRoot)), clock_(clock), durability_(durability) {}

bool FileSystem::DriveExists(char letter) const {
  // GetLogicalDrives sets bit 0 for A:, so 'c' becomes 'C' and tests bit 2.
  const char upper = AsciiUpper(letter);
  if (upper < 'A' || upper > 'Z') return false;
  return (::GetLogicalDrives() >> (upper - 'A')) & 1;
}

Result<FileInfo> FileSystem::Stat(std::string_view path) const {
  const std::string p = Trimmed(path);
  // A pattern or an empty path counts as not found instead of giving the first match.
  if (HasWildcards(p) || p.empty()) return NotFound(path);
  if (IsDriveRoot(p)) {
    if (!DriveExists(p[0]))
      return MakeError(kErrorPathNotFound, "The path cannot be found: " + std::string(path));
    FileInfo root;
    // A drive root gets the name "C:\", the directory attribute and no size or time.
    root.name = p.substr(0, 2) + "\\";
    root.shortName = AsciiUpper(root.name);
    root.attributes = kAttrDirectory;
    return root;
  }
  WIN32_FIND_DATAA found;
  // FindFirstFileA on the exact path fills the same data a listing does, so Stat, Find and the
  // file lists agree on name, size and time.
  HANDLE h = ::FindFirstFileA(p.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return NotFound(path);
    return win32::ErrorOf(error, "Cannot find " + std::string(path));
  }
  ::FindClose(h);
  return InfoOf(found);
}

Result<uint32_t> FileSystem::GetAttributes(std::string_view path) const {
  const DWORD attributes = ::GetFileAttributesA(Trimmed(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::LastError(std::string(path));
  return static_cast<uint32_t>(attributes & kDosAttributes);
}

Status FileSystem::SetAttributes(std::string_view path, uint32_t attributes) {
  // The directory bit can be neither set nor cleared; only the other DOS bits pass, and when none
  // are left FILE_ATTRIBUTE_NORMAL is sent instead.
  const uint32_t wanted = attributes & (kDosAttributes & ~kAttrDirectory);
  if (!::SetFileAttributesA(Trimmed(path).c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted))
    return win32::LastError("Cannot set the attributes of " + std::string(path));
  return Status::Ok();
}

Status FileSystem::SetFileTime(std::string_view path, const DateTime& modified) {
  FILETIME utc;
  // The local DateTime is turned into the UTC FILETIME that Windows stores; only the last-write
  // time changes, creation and access times are passed as null.
  if (!win32::FileTimeOf(modified, utc))
    return MakeError(kErrorInvalidParameter, "Not a time: " + modified.ToIso());
  HANDLE h = ::CreateFileA(Trimmed(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return win32::LastError("Cannot set the time of " + std::string(path));
  const bool set = ::SetFileTime(h, nullptr, nullptr, &utc);
  // Captured before CloseHandle, which could otherwise change the last error before it is
  // returned.
  const Error error = win32::LastError("Cannot set the time of " + std::string(path));
  ::CloseHandle(h);
  if (!set) return error;
  return Status::Ok();
}

Result<std::string> FileSystem::ReadFile(std::string_view path) const {
  HANDLE h = ::CreateFileA(Trimmed(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::LastError("Cannot read " + std::string(path));
  std::string data;
  // Reads in 64 KiB pieces until ReadFile reports zero bytes, which marks the end of the file.
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
      const Error error = win32::LastError("Cannot read " + std::string(path));
      ::CloseHandle(h);
      return error;
    }
    if (got == 0) break;
    data.append(buffer, got);
  }
  ::CloseHandle(h);
  return data;
}

Status FileSystem::WriteFile(std::string_view path, std::string_view data) {
  return WriteWhole(*this, path, data);
}

Status FileSystem::AppendFile(std::string_view path, std::string_view data) {
  std::string content;
  // A missing file starts from empty content; any other read error stops the append with that
  // error.
  if (Result<std::string> old = ReadFile(path))
    content = std::move(*old);
  else if (old.code() != kErrorFileNotFound)
    return old.error();
  content.append(data);
  // The whole file is rewritten through a temporary file and a rename, so an append costs a read
  // and a write of everything, but a crash never leaves half a line appended.
  return WriteWhole(*this, path, content);
}

Status FileSystem::CopyFile(std::string_view source, std::string_view target) {
  // The target is checked first, so nothing is copied toward a read-only file or a folder.
  Result<uint32_t> attributes = AttributesForWrite(target);
  if (!attributes) return attributes.error();
  const DWORD sourceAttributes = ::GetFileAttributesA(Trimmed(source).c_str());
  if (sourceAttributes == INVALID_FILE_ATTRIBUTES)
    return win32::LastError("Cannot copy " + std::string(source));
  if (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) return Denied(source);
  std::string temp;
  // The temporary file only reserves a name; it is closed so that CopyFileA, with FALSE to allow
  // overwriting, can write into it.
  HANDLE h = CreateTemp(std::string(target), temp);
  if (h == INVALID_HANDLE_VALUE)
    return win32::LastError("Cannot write beside " + std::string(target));
  ::CloseHandle(h);
  // The copy keeps the source's attributes and time; the temporary name is replaced.
  if (!::CopyFileA(Trimmed(source).c_str(), temp.c_str(), FALSE)) {
    const Error error = win32::LastError("Cannot copy " + std::string(source));
    ::DeleteFileA(temp.c_str());
    // Only a full disk is passed to ReportWriteFailure; other copy errors are just returned.
    if (error.code == ERROR_DISK_FULL || error.code == ERROR_HANDLE_DISK_FULL)
      ReportWriteFailure(target, error.message);
    return error;
  }
  ::SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  // The temporary copy's own attributes were cleared just above; the target then gets the source's
  // DOS bits without directory, plus archive, so a read-only source gives a read-only, archive
  // copy.
  return PutInPlace(*this, target, temp,
                    (sourceAttributes & (kDosAttributes & ~kAttrDirectory)) | kAttrArchive);
}

Status FileSystem::DeleteFile(std::string_view path) {
  if (!::DeleteFileA(Trimmed(path).c_str()))
    return win32::LastError("Cannot delete " + std::string(path));
  return Status::Ok();
}

Status FileSystem::MoveFile(std::string_view source, std::string_view target) {
  // MoveFileA fails when the target exists, so a move never replaces a file.
  if (!::MoveFileA(Trimmed(source).c_str(), Trimmed(target).c_str()))
    return win32::LastError("Cannot move " + std::string(source));
  return Status::Ok();
}

Status FileSystem::CreateDirectory(std::string_view path) {
  if (!::CreateDirectoryA(Trimmed(path).c_str(), nullptr))
    return win32::LastError("Cannot create " + std::string(path));
  return Status::Ok();
}

Status FileSystem::RemoveDirectory(std::string_view path) {
  if (!::RemoveDirectoryA(Trimmed(path).c_str()))
    return win32::LastError("Cannot remove " + std::string(path));
  return Status::Ok();
}

Result<std::vector<FileInfo>> FileSystem::Find(std::string_view pattern,
                                               uint32_t includeAttributes) const {
  const std::string p(pattern);
  const size_t cut = p.find_last_of("\\/");
  // Everything before the last separator: "C:\DOS\*.EXE" gives "C:\DOS", while "*.TXT" gives an
  // empty folder, which is not checked.
  const std::string folder = cut == std::string::npos ? "" : p.substr(0, cut);
  // "C:\*.*" gives the folder "C:", which with a backslash is a drive root and skips the check.
  if (!folder.empty() && !IsDriveRoot(folder + "\\")) {
    const DWORD attributes = ::GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return MakeError(kErrorPathNotFound, "The path cannot be found: " + std::string(pattern));
  }
  std::vector<FileInfo> found;
  const uint32_t hidden = kAttrHidden | kAttrSystem | kAttrDirectory;
  if (!Search(p, [&](const WIN32_FIND_DATAA& entry) {
        const FileInfo info = InfoOf(entry);
        // Hidden files, system files and folders stay only when includeAttributes names their bit:
        // a hidden file is dropped with includeAttributes 0 and kept with kAttrHidden.
        if ((info.attributes & hidden & ~includeAttributes) == 0) found.push_back(info);
      }))
    return win32::LastError("Cannot search " + std::string(pattern));
  std::sort(found.begin(), found.end(),
            [](const FileInfo& a, const FileInfo& b) { return NameLess(a.name, b.name); });
  return found;
}

std::vector<FileInfo> FileSystem::ListFiles(std::string_view folder) const {
  std::vector<FileInfo> files;
  (void)FilesOf(folder, [&](const FileInfo& info) { files.push_back(info); });
  return files;
}

Status FileSystem::ForEachFile(std::string_view folder,
                               const std::function<void(const FileInfo&)>& visit) const {
  return FilesOf(folder, visit);
}

Result<size_t> FileSystem::CountFiles(std::string_view folder) const {
  size_t count = 0;
  if (Status listed = FilesOf(folder, [&](const FileInfo&) { ++count; }); !listed)
    return listed.error();
  return count;
}

Result<std::string> FileSystem::ShortPathOf(std::string_view path) const {
  char buffer[MAX_PATH + 1];
  const DWORD n = ::GetShortPathNameA(win32::Z(path).c_str(), buffer, sizeof buffer);
  // A return of the buffer size or more means the buffer was too small, and is treated as a
  // failure like 0.
  if (n == 0 || n >= sizeof buffer)
    return win32::LastError("No short form of " + std::string(path));
  return std::string(buffer, n);
}

Result<std::string> FileSystem::LongPathOf(std::string_view path) const {
  // Windows 95 has no GetLongPathNameA: each component is looked up in its folder.
  const std::string p = Trimmed(path);
  // Only paths that begin with a drive letter can be walked component by component.
  if (p.size() < 2 || p[1] != ':') return NotFound(path);
  std::string out = std::string(1, AsciiUpper(p[0])) + ":";
  size_t at = 2;
  // Each pass skips repeated backslashes, then takes the component up to the next backslash or the
  // end.
  while (at < p.size()) {
    while (at < p.size() && p[at] == '\\') ++at;
    if (at >= p.size()) break;
    const size_t end = std::min(p.find('\\', at), p.size());
    const std::string component = p.substr(at, end - at);
    WIN32_FIND_DATAA found;
    // The component is looked up inside the long path built so far, and cFileName holds its long
    // name, so each short component is replaced by the name Windows finds.
    HANDLE h = ::FindFirstFileA((out + "\\" + component).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return win32::LastError("No long form of " + std::string(path));
    ::FindClose(h);
    out += "\\";
    out += found.cFileName;
    at = end;
  }
  // A bare drive such as "C:" or "C:\" ends as "C:\".
  if (out.size() == 2) out += "\\";
  return out;
}

// Always an error: the files of this computer are never mapped under a host folder.
Result<std::filesystem::path> FileSystem::HostPath(std::string_view path) const {
  // The Windows computer has no host of its own under its files.
  return MakeError(kErrorInvalidFunction, "No host path on Windows: " + std::string(path));
}

// --- FileWriter ---

bool FileWriter::IsOpen() const {
  // A null handle_ means no write is open: before Open, after Commit and after Discard.
  return handle_ != nullptr;
}

// An uncommitted write is thrown away, so destroying an open writer leaves the target untouched
// and deletes its temporary file.
FileWriter::~FileWriter() {
  Discard();
}

Status FileWriter::Open(FileSystem& files, const Clock& clock, std::string_view path) {
  // Opening again first drops any earlier uncommitted temporary file.
  Discard();
  Result<uint32_t> attributes = AttributesForWrite(path);
  if (!attributes) return attributes.error();
  std::string temp;
  HANDLE h = CreateTemp(std::string(path), temp);
  if (h == INVALID_HANDLE_VALUE) {
    const Error error = win32::LastError("Cannot write beside " + std::string(path));
    files.ReportWriteFailure(path, error.message);
    return error;
  }
  // The members are set only after the temporary file exists, so a failed Open leaves the writer
  // closed.
  files_ = &files;
  clock_ = &clock;
  path_ = std::string(path);
  attributes_ = *attributes;
  handle_ = h;
  temp_ = temp;
  buffer_.clear();
  return Status::Ok();
}

Status FileWriter::Flush() {
  // Flushing an empty buffer writes nothing and succeeds.
  if (!WriteAll(static_cast<HANDLE>(handle_), buffer_)) {
    // A piece that could not be written spoils the whole file: nothing torn is put in place.
    const Error error = win32::LastError("Cannot write " + path_);
    files_->ReportWriteFailure(path_, error.message);
    Discard();
    return error;
  }
  buffer_.clear();
  return Status::Ok();
}

Status FileWriter::Write(std::string_view data) {
  if (handle_ == nullptr) return MakeError(kErrorInvalidHandle, "The file is not open: " + path_);
  buffer_.append(data);
  // Data gathers in buffer_ until 64 KiB; three writes of 30 KiB flush 90 KiB at once on the
  // third.
  if (buffer_.size() >= 64 * 1024) return Flush();
  return Status::Ok();
}

Status FileWriter::Commit() {
  if (handle_ == nullptr) return MakeError(kErrorInvalidHandle, "The file is not open: " + path_);
  if (Status flushed = Flush(); !flushed) return flushed;
  HANDLE h = static_cast<HANDLE>(handle_);
  // handle_ is cleared before any failure path, so later calls see the writer as closed and the
  // handle is closed only once.
  handle_ = nullptr;
  const bool synced = ::FlushFileBuffers(h);
  const Error error = win32::LastError("Cannot write " + path_);
  ::CloseHandle(h);
  // temp_ is emptied so a later Discard finds no temporary name to delete, whether the swap below
  // succeeds or fails.
  const std::string temp = std::move(temp_);
  temp_.clear();
  buffer_ = std::string();
  if (!synced) {
    ::DeleteFileA(temp.c_str());
    files_->ReportWriteFailure(path_, error.message);
    return error;
  }
  return PutInPlace(*files_, path_, temp, attributes_);
}

void FileWriter::Discard() {
  if (handle_ != nullptr) {
    ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
  }
  if (!temp_.empty()) {
    ::DeleteFileA(temp_.c_str());
    temp_.clear();
  }
  // buffer_ is replaced by a new string instead of cleared, which also gives back its memory.
  buffer_ = std::string();
}

}  // namespace keepora::platform
