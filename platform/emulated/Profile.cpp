// The machine's profile (INI) functions. A file is parsed once and read again only when its host
// file changed; writes change only the line they concern (or add one), under a host lock, and
// replace the file atomically.
#include "platform/Profile.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "platform/emulated/HostFile.h"

namespace keepora::platform {

namespace {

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

// Where the line that starts at from ends (a CR or an LF), or npos.
size_t LineEnd(std::string_view content, size_t from) {
  return content.find_first_of("\r\n", from);
}

using Line = TextLine;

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
    if (EqualsCp1252NoCase(*name, wanted)) {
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
    if (k && EqualsCp1252NoCase(k->name, wanted)) return i;
  }
  return std::nullopt;
}

std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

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

namespace {

std::string Folded(std::string_view text) {
  return Cp1252Fold(text);
}

// Calls see(text) for each line of content[begin, end), as SplitLines cuts them.
template <class See>
void ForEachLine(std::string_view content, size_t begin, size_t end, See see) {
  const std::string_view part = content.substr(begin, end - begin);
  size_t i = 0;
  while (i < part.size()) {
    const size_t stop = LineEnd(part, i);
    if (stop == std::string_view::npos) {
      see(part.substr(i), begin + part.size());
      return;
    }
    size_t next = stop + 1;
    if (part[stop] == '\r' && next < part.size() && part[next] == '\n') ++next;
    see(part.substr(i, stop - i), begin + next);
    i = next;
  }
}

// One file's content with the value each lookup finds, as ini::Find finds it: the first section
// of a name, the first key of a name in it, the unnamed section before the first header. The keys
// of a section are gathered when it is first read, so a large section never read costs one scan.
class ParsedFile {
 public:
  explicit ParsedFile(std::string text) : content_(std::move(text)) {
    Section* open = &unnamed_;
    ForEachLine(content_, 0, content_.size(), [&](std::string_view line, size_t next) {
      const std::optional<std::string_view> name = SectionName(line);
      if (!name) return;
      const size_t start = static_cast<size_t>(line.data() - content_.data());
      if (open != nullptr) open->end = start;
      const auto [at, added] = sections_.try_emplace(Folded(*name));
      open = added ? &at->second : nullptr;  // a later section of the same name is never read
      if (open != nullptr) open->begin = open->end = next;
    });
    if (open != nullptr) open->end = content_.size();
  }

  ini::Lookup Find(std::string_view section, std::string_view key) const {
    ini::Lookup result;
    const std::string_view wanted = Trim(section);
    const Section* found = &unnamed_;
    if (!wanted.empty()) {
      const auto at = sections_.find(Folded(wanted));
      if (at == sections_.end()) return result;
      found = &at->second;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const Keys& keys = KeysOf(*found);
    const auto value = keys.find(Folded(Trim(key)));
    if (value == keys.end()) return result;
    result.found = true;
    result.value = std::string(value->second);
    return result;
  }

 private:
  using Keys = std::unordered_map<std::string, std::string_view>;  // folded key -> raw value
  struct Section {
    size_t begin = 0;  // the lines after the header
    size_t end = 0;
    mutable std::optional<Keys> keys;
  };

  const Keys& KeysOf(const Section& section) const {
    if (!section.keys) {
      Keys keys;
      ForEachLine(content_, section.begin, section.end, [&](std::string_view line, size_t) {
        if (const std::optional<KeyLine> key = ParseKey(line))
          keys.try_emplace(Folded(key->name), key->value);
      });
      section.keys = std::move(keys);
    }
    return *section.keys;
  }

  std::string content_;
  Section unnamed_;
  std::unordered_map<std::string, Section> sections_;  // by folded name
  mutable std::mutex mutex_;
};

using host::HostLock;
using host::HostStamp;

// The stamp of the host file behind a Windows path; unknown when there is none.
HostStamp StampOf(const Result<std::filesystem::path>& file) {
  return file ? host::StampOf(*file) : HostStamp{};
}

}  // namespace

struct ProfileFiles::ReadCache {
  struct Entry {
    HostStamp stamp;
    std::shared_ptr<const ParsedFile> parsed;
  };
  static constexpr size_t kFiles = 16;
  std::mutex mutex;
  std::unordered_map<std::string, Entry> files;  // by Windows path as resolved, folded

  void Forget(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    files.erase(Folded(path));
  }

  // Keeps the text just written as the file's parsed content.
  void Put(FileSystem& fs, const std::string& path, std::string text) {
    const HostStamp stamp = StampOf(fs.HostPath(path));
    if (!stamp.known() || static_cast<size_t>(stamp.size) != text.size()) return;
    auto parsed = std::make_shared<const ParsedFile>(std::move(text));
    std::lock_guard<std::mutex> lock(mutex);
    if (files.size() >= kFiles) files.clear();
    files[Folded(path)] = {stamp, std::move(parsed)};
  }

  // The file parsed, read again only when its host file is not the one that was read. Null when
  // it cannot be read.
  std::shared_ptr<const ParsedFile> Get(FileSystem& fs, const std::string& path) {
    const HostStamp stamp = StampOf(fs.HostPath(path));
    const std::string folded = Folded(path);
    if (stamp.known()) {
      std::lock_guard<std::mutex> lock(mutex);
      const auto cached = files.find(folded);
      if (cached != files.end() && cached->second.stamp == stamp) return cached->second.parsed;
    }
    Result<std::string> content = fs.ReadFile(path);
    if (!content) return nullptr;
    auto parsed = std::make_shared<const ParsedFile>(std::move(*content));
    // Kept under the stamp taken before the read: a change in between is read again next time.
    if (stamp.known()) {
      std::lock_guard<std::mutex> lock(mutex);
      if (files.size() >= kFiles) files.clear();
      files[folded] = {stamp, parsed};
    }
    return parsed;
  }
};

ProfileFiles::ProfileFiles(FileSystem& files, std::string windowsDirectory,
                           std::filesystem::path lockFile)
    : files_(files),
      windowsDirectory_(std::move(windowsDirectory)),
      lockFile_(std::move(lockFile)),
      readCache_(std::make_shared<ReadCache>()) {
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
  const std::shared_ptr<const ParsedFile> parsed = readCache_->Get(files_, ResolveName(file));
  std::string value(defaultValue);
  if (parsed) {
    ini::Lookup lookup = parsed->Find(section, key);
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
  // A value already in place changes nothing (a read-only file still refuses the write, as on
  // Windows), whatever else the file holds.
  if (const std::shared_ptr<const ParsedFile> parsed = readCache_->Get(files_, path)) {
    std::string_view wanted = value;
    while (!wanted.empty() && (wanted.front() == ' ' || wanted.front() == '\t'))
      wanted.remove_prefix(1);
    const ini::Lookup lookup = parsed->Find(section, key);
    if (lookup.found && lookup.value == wanted) {
      Result<uint32_t> attributes = files_.GetAttributes(path);
      return attributes && (*attributes & kAttrReadOnly) == 0;
    }
  }
  return WriteStrings(file,
                      {ProfileWrite{std::string(section), std::string(key), std::string(value)}});
}

bool ProfileFiles::WriteStrings(std::string_view file, const std::vector<ProfileWrite>& writes) {
  if (writes.empty()) return true;
  const std::string path = ResolveName(file);
  readCache_->Forget(path);
  HostLock lock(lockFile_);
  if (!lock.held()) return false;
  Result<std::string> content = files_.ReadFile(path);
  if (!content && content.code() != kErrorFileNotFound) return false;
  const std::string old = content ? std::move(*content) : std::string();
  std::string updated = old;
  for (const ProfileWrite& write : writes)
    updated = ini::Set(updated, write.section, write.key, write.value);
  if (content.ok() && updated == old) {
    // Nothing changes; a read-only file still refuses the write, as on Windows.
    Result<uint32_t> attributes = files_.GetAttributes(path);
    return attributes && (*attributes & kAttrReadOnly) == 0;
  }
  if (!files_.WriteFile(path, updated).ok()) return false;
  // Still under the lock, so no other writer came in between: what was written is what the next
  // read would parse.
  readCache_->Put(files_, path, updated);
  return true;
}

}  // namespace keepora::platform
