// The machine's profile (INI) functions. Reads parse the current file each time; writes change
// only the line they concern (or add one), under a host lock, and replace the file atomically.
#include "platform/Profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/FileSystem.h"

namespace keepora::platform {

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\x1a';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

// A NUL byte ends the name or value it stands in.
std::string_view CutAtNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

struct Line {
  std::string_view text;        // without its end
  std::string_view terminator;  // "\r\n", "\n", "\r" or "" (last line)
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  size_t i = 0;
  while (i < content.size()) {
    const size_t end = content.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines.push_back({content.substr(i), {}});
      break;
    }
    size_t next = end + 1;
    if (content[end] == '\r' && next < content.size() && content[next] == '\n') ++next;
    lines.push_back({content.substr(i, end - i), content.substr(end, next - end)});
    i = next;
  }
  return lines;
}

// The name of a section header line, or nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const size_t close = t.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(CutAtNul(t.substr(1, close - 1)));
}

struct KeyLine {
  std::string_view name;
  std::string_view value;
};

std::optional<KeyLine> ParseKey(std::string_view line) {
  const std::string_view t = Trim(line);
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(CutAtNul(t.substr(0, eq))), Trim(CutAtNul(t.substr(eq + 1)))};
}

// Where a section stands in the lines: its header (npos for the unnamed section before the first
// header) and the index past its last line. Found = false when the section is missing.
struct SectionSpan {
  bool found = false;
  size_t header = std::string_view::npos;
  size_t begin = 0;  // first line after the header
  size_t end = 0;    // one past the last line of the section
};

SectionSpan FindSection(const std::vector<Line>& lines, std::string_view section) {
  SectionSpan span;
  const std::string_view wanted = Trim(section);
  // The unnamed section: lines before the first header.
  bool inWanted = wanted.empty();
  if (inWanted) {
    span.found = true;
    span.begin = 0;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::string_view> name = SectionName(lines[i].text);
    if (!name) continue;
    if (inWanted) {
      span.end = i;
      return span;
    }
    if (IEquals(*name, wanted)) {
      span.found = true;
      span.header = i;
      span.begin = i + 1;
      inWanted = true;
    }
  }
  span.end = lines.size();
  return span;
}

std::optional<size_t> FindKey(const std::vector<Line>& lines, const SectionSpan& span,
                              std::string_view key) {
  const std::string_view wanted = Trim(key);
  for (size_t i = span.begin; i < span.end; ++i) {
    const std::optional<KeyLine> k = ParseKey(lines[i].text);
    if (k && IEquals(k->name, wanted)) return i;
  }
  return std::nullopt;
}

std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

// Holds an exclusive lock on a host file for its lifetime.
class HostLock {
 public:
  explicit HostLock(const std::filesystem::path& file) {
    if (file.empty()) {
      ok_ = true;
      return;
    }
    // Never through a link: one in the lock's place could lead out of the machine folder.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0)
      if (errno != EINTR) return;
    ok_ = true;
  }
  ~HostLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
  }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

}  // namespace

namespace ini {

Lookup Find(std::string_view content, std::string_view section, std::string_view key) {
  const std::vector<Line> lines = SplitLines(content);
  const SectionSpan span = FindSection(lines, section);
  Lookup result;
  if (!span.found) return result;
  const std::optional<size_t> index = FindKey(lines, span, key);
  if (!index) return result;
  result.found = true;
  result.value = std::string(ParseKey(lines[*index].text)->value);
  return result;
}

std::string Set(std::string_view content, std::string_view section, std::string_view key,
                std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  const std::string_view sectionName = Trim(section);
  const std::string_view keyName = Trim(key);
  const std::vector<Line> lines = SplitLines(content);
  const SectionSpan span = FindSection(lines, section);

  // The content with line index replaced by text.
  auto replaced = [&](size_t index, const std::string& text) {
    std::string out;
    out.reserve(content.size() + text.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == index) {
        out += text;
        continue;
      }
      out += lines[i].text;
      out += lines[i].terminator;
    }
    return out;
  };
  // The content with text inserted after line index (npos: at the very start).
  auto inserted = [&](size_t index, const std::string& text) {
    std::string out;
    out.reserve(content.size() + text.size() + 2);
    if (index == std::string_view::npos) out += text;
    for (size_t i = 0; i < lines.size(); ++i) {
      out += lines[i].text;
      if (i == index) {
        out += lines[i].terminator.empty() ? std::string_view("\r\n") : lines[i].terminator;
        out += text;
        continue;
      }
      out += lines[i].terminator;
    }
    return out;
  };

  const std::string keyLine = std::string(keyName) + "=" + std::string(value) + "\r\n";
  if (!span.found) {
    std::string out(content);
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
    out += "[" + std::string(sectionName) + "]\r\n" + keyLine;
    return out;
  }
  if (const std::optional<size_t> index = FindKey(lines, span, key)) {
    const KeyLine existing = *ParseKey(lines[*index].text);
    if (existing.value == value) return std::string(content);  // nothing changes
    return replaced(*index, std::string(existing.name) + "=" + std::string(value) + "\r\n");
  }
  // A new key goes after the last line of its section that is not blank.
  size_t after = span.header;
  for (size_t i = span.begin; i < span.end; ++i)
    if (!Trim(lines[i].text).empty()) after = i;
  return inserted(after, keyLine);
}

}  // namespace ini

ProfileFiles::ProfileFiles(FileSystem& files, std::string windowsDirectory,
                           std::filesystem::path lockFile)
    : files_(files),
      windowsDirectory_(std::move(windowsDirectory)),
      lockFile_(std::move(lockFile)) {
  while (!windowsDirectory_.empty() &&
         (windowsDirectory_.back() == '\\' || windowsDirectory_.back() == '/'))
    windowsDirectory_.pop_back();
}

std::string ProfileFiles::ResolveName(std::string_view file) const {
  if (file.size() >= 2 && file[1] == ':') return std::string(file);
  if (!file.empty() && (file.front() == '\\' || file.front() == '/'))
    return (windowsDirectory_.size() >= 2 ? windowsDirectory_.substr(0, 2) : std::string("C:")) +
           std::string(file);
  return windowsDirectory_ + "\\" + std::string(file);
}

std::string ProfileFiles::GetString(std::string_view file, std::string_view section,
                                    std::string_view key, std::string_view defaultValue,
                                    std::size_t bufferSize) const {
  if (bufferSize == 0) return std::string();
  const Result<std::string> content = files_.ReadFile(ResolveName(file));
  std::string value(defaultValue);
  if (content) {
    ini::Lookup lookup = ini::Find(*content, section, key);
    if (lookup.found) value = Unquote(lookup.value);
  }
  if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
  return value;
}

uint32_t ProfileFiles::GetInt(std::string_view file, std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  // The value is read through a small buffer, as the Windows call does.
  const std::string value = GetString(file, section, key, "", 30);
  if (value.empty()) return static_cast<uint32_t>(defaultValue);
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  uint32_t number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    number = number * 10u + static_cast<uint32_t>(value[i] - '0');
  return negative ? 0u - number : number;
}

bool ProfileFiles::WriteString(std::string_view file, std::string_view section,
                               std::string_view key, std::string_view value) {
  const std::string path = ResolveName(file);
  HostLock lock(lockFile_);
  if (!lock.ok()) return false;
  Result<std::string> content = files_.ReadFile(path);
  if (!content && content.code() != kErrorFileNotFound) return false;
  const std::string old = content ? std::move(*content) : std::string();
  const std::string updated = ini::Set(old, section, key, value);
  if (content.ok() && updated == old) {
    // Nothing changes; a read-only file still refuses the write, as on Windows.
    Result<uint32_t> attributes = files_.GetAttributes(path);
    return attributes && (*attributes & kAttrReadOnly) == 0;
  }
  return files_.WriteFile(path, updated).ok();
}

}  // namespace keepora::platform
