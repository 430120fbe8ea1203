// Module FileOperations: file tests and the file primitives of the programs.
#include "common/FileOperations.h"

namespace keepora {

namespace {

// Gives back the value of a good result; on an error it calls FailStep, which throws StepFailed
// with the step name and the error text, so the caller's Program::Step skips the rest of that
// step.
template <class T>
T Must(platform::Result<T> result, const std::string& what) {
  if (!result) FailStep(what + ": " + result.error().message);
  return std::move(result.value());
}

void Must(const platform::Status& status, const std::string& what) {
  if (!status) FailStep(what + ": " + status.error().message);
}

// The four dotted numbers of a program file's version, from its fixed version record: the
// signature FEEF04BD, the record version 1.0, then the file version as two 32-bit halves.
std::string VersionFromContent(const std::string& content) {
  // Reads four bytes from offset at as a little-endian 32-bit word; the loop below checks that 16
  // bytes remain before calling it.
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(static_cast<unsigned char>(content[at + i])) << (8 * i);
    return v;
  };
  static const std::string kSignature("\xBD\x04\xEF\xFE", 4);
  for (size_t at = content.find(kSignature); at != std::string::npos;
       at = content.find(kSignature, at + 1)) {
    // A hit too near the end, or whose next word is not the record version 0x00010000, is passed
    // over and the search goes on from the next byte.
    if (at + 16 > content.size() || word(at + 4) != 0x00010000u) continue;
    const uint32_t ms = word(at + 8), ls = word(at + 12);
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
           std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF);
  }
  // Content with no usable record has no version.
  return "";
}

}  // namespace

bool FileExists(Program& p, const std::string& path) {
  std::string name = path;
  // One trailing backslash is dropped, so "C:\A\" is looked up as "C:\A"; a path that is only "\"
  // gives an empty name and so false.
  if (!name.empty() && name.back() == '\\') name.pop_back();
  if (name.empty()) return false;
  auto& files = p.machine.files();
  // Opening for reading succeeds for any file that is there, whatever its attributes.
  if (auto info = files.Stat(name); info && !info->isDirectory()) return true;
  // Then the directory search with normal attributes.
  auto found = files.Find(name, platform::kAttrNormal);
  // True only when the search matched at least one entry.
  return found && !found->empty();
}

bool FolderExists(Program& p, const std::string& path) {
  std::string pattern = path;
  // Up to four trailing blanks are trimmed; a fifth would stay.
  for (int i = 0; i < 4 && !pattern.empty() && pattern.back() == ' '; ++i) pattern.pop_back();
  if (pattern.empty()) return false;
  // "C:\A" becomes "C:\A\*.*", and "C:\A\" becomes the same pattern through the next test.
  if (pattern.back() != '\\') pattern += "\\*.*";
  // The directory search appends "*.*" to a path that ends in a backslash.
  if (pattern.back() == '\\') pattern += "*.*";
  auto& files = p.machine.files();
  auto found = files.Find(pattern, platform::kAttrDirectory);
  if (found && !found->empty()) return true;
  // Every folder below a drive's root holds the entry "." that such a search finds, so an empty
  // folder, or one with only hidden files, exists too.
  const size_t slash = pattern.rfind('\\');
  const std::string folder = pattern.substr(0, slash);
  const std::string last = pattern.substr(slash + 1);
  const bool isRoot = folder.size() == 2 && folder[1] == ':';
  // A drive root such as "C:" has no "." entry, and a last part that cannot match "." would not
  // have found it either; both give false.
  if (isRoot || !platform::MatchesWildcard(last, ".")) return false;
  // The "." case is settled by checking that the folder part is itself a directory.
  auto info = files.Stat(folder);
  return info && info->isDirectory();
}

std::string ShortPathOf(Program& p, const std::string& path) {
  auto shortPath = p.machine.files().ShortPathOf(path);
  // Failure or a short path of 300 characters or more gives "".
  if (!shortPath || shortPath->size() >= 300) return "";
  return *shortPath;
}

std::string FileVersionOf(Program& p, const std::string& path) {
  auto content = p.machine.files().ReadFile(path);
  // A file that cannot be read has no version.
  if (!content) return "";
  return VersionFromContent(*content);
}

// These primitives fail the step with the operation's name and its path, or both paths, in the
// message.
uint32_t GetAttr(Program& p, const std::string& path) {
  return Must(p.machine.files().GetAttributes(path), "GetAttr " + path);
}

void SetAttr(Program& p, const std::string& path, uint32_t attributes) {
  Must(p.machine.files().SetAttributes(path, attributes), "SetAttr " + path);
}

uint64_t FileLen(Program& p, const std::string& path) {
  return Must(p.machine.files().FileLength(path), "FileLen " + path);
}

platform::DateTime FileDateTime(Program& p, const std::string& path) {
  return Must(p.machine.files().FileTime(path), "FileDateTime " + path);
}

void FileCopy(Program& p, const std::string& source, const std::string& target) {
  Must(p.machine.files().CopyFile(source, target), "FileCopy " + source + " " + target);
}

void Kill(Program& p, const std::string& path) {
  Must(p.machine.files().DeleteFile(path), "Kill " + path);
}

void MkDir(Program& p, const std::string& path) {
  Must(p.machine.files().CreateDirectory(path), "MkDir " + path);
}

void RenameFile(Program& p, const std::string& source, const std::string& target) {
  Must(p.machine.files().MoveFile(source, target), "Name " + source + " As " + target);
}

std::string ReadTextFile(Program& p, const std::string& path) {
  return Must(p.machine.files().ReadFile(path), "Open " + path);
}

void WriteTextLines(Program& p, const std::string& path, const std::vector<std::string>& lines) {
  std::string content;
  for (const auto& line : lines) {
    content += line;
    // Each line, the last included, ends in CR LF; an empty list writes an empty file.
    content += "\r\n";
  }
  WriteTextFile(p, path, content);
}

void WriteTextFile(Program& p, const std::string& path, const std::string& content) {
  Must(p.machine.files().WriteFile(path, content), "Write " + path);
}

void AppendTextFile(Program& p, const std::string& path, const std::string& content) {
  Must(p.machine.files().AppendFile(path, content), "Append " + path);
}

std::vector<platform::FileInfo> ListFolderFiles(Program& p, const std::string& folder) {
  return p.machine.files().ListFiles(folder);
}

// Whatever ForEachFile reports is discarded, so a missing folder visits nothing.
void ForEachFolderFile(Program& p, const std::string& folder,
                       const std::function<void(const platform::FileInfo&)>& visit) {
  (void)p.machine.files().ForEachFile(folder, visit);
}

std::size_t CountFolderFiles(Program& p, const std::string& folder) {
  // A count that fails reads as zero.
  return p.machine.files().CountFiles(folder).value_or(0);
}

std::vector<std::string> DirSearch(Program& p, const std::string& pattern,
                                   uint32_t includeAttributes) {
  std::vector<std::string> names;
  auto found = p.machine.files().Find(pattern, includeAttributes);
  // A failed search gives an empty list, the same as a search with no matches.
  if (!found) return names;
  for (const auto& info : *found) names.push_back(info.name);
  return names;
}

}  // namespace keepora
