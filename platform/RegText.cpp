/*
 * Turns registry export text into sections of parsed values, and turns an in-memory key tree back
 * into such text. ParseRegText decodes any byte order mark, splits the lines and checks the
 * header. It then opens a TextSection for each key line and passes each value line, with its
 * continuations joined, through ReadQuoted and ParseData. Node keeps subkeys and values in
 * insertion order, with case-folded hash indexes that are built only once a list reaches
 * kIndexedFrom entries; every add or remove has to keep those indexes in step. FormatValueLine,
 * AppendSection and AppendTree write keys back with CR LF line ends.
 */
#include "platform/RegText.h"

#include <cstdio>

#include "platform/Text.h"

namespace keepora::platform::reg {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A return of -1 marks a character that is not hexadecimal, and every caller treats it as a parse
// failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-16LE (after its byte order mark) to 8-bit text: Latin-1 range kept, the Windows-1252
// characters mapped back, anything else becomes '?'.
std::string FromUtf16(std::string_view bytes) {
  // Code units that are not Latin-1 bytes are looked up here: entry k holds the character that
  // byte 0x80+k stands for, so a match yields that byte.
  static const uint16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() / 2);
  // A trailing odd byte is dropped, because only whole two-byte units are read.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint16_t u = static_cast<uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    // Units below 0x80 and from 0xA0 to 0xFF keep their number as the byte, e.g. 0x00E9 becomes
    // byte 0xE9.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] == u && u != 0) mapped = static_cast<char>(0x80 + k);
    out.push_back(mapped);
  }
  return out;
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(std::string_view s, std::size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    // Only a backslash before another backslash or a quote is an escape. Any other backslash is
    // kept as it is, so a backslash followed by n stays two characters.
    if (c == '\\' && pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) {
      out.push_back(s[pos++]);
      continue;
    }
    out.push_back(c);
  }
  // Text that ends without a closing quote fails, and out is left holding the partial text.
  return false;
}

// Items are separated by commas, and each is one or two hex digits with optional blanks; "41, 0"
// appends 0x41 then 0x00. A blank input succeeds with no bytes, but an empty item fails, which
// includes a trailing comma.
bool ParseHexBytes(std::string_view s, std::string& out) {
  s = Trim(s);
  if (s.empty()) return true;
  std::size_t pos = 0;
  while (true) {
    std::string_view rest = s.substr(pos);
    std::size_t comma = rest.find(',');
    std::string_view item = Trim(rest.substr(0, comma));
    if (item.empty() || item.size() > 2) return false;
    int value = 0;
    for (char c : item) {
      int d = HexDigit(c);
      if (d < 0) return false;
      value = value * 16 + d;
    }
    out.push_back(static_cast<char>(value));
    if (comma == std::string_view::npos) return true;
    pos += comma + 1;
  }
}

// Parses the data after '=' of a value line.
bool ParseData(std::string_view data, TextValue& v, std::string& why) {
  data = Trim(data);
  // A removal carries no type or data, so v.value is left untouched.
  if (data == "-") {
    v.remove = true;
    return true;
  }
  if (!data.empty() && data.front() == '"') {
    std::size_t pos = 0;
    std::string text;
    // Anything other than blanks after the closing quote makes the line unreadable.
    if (!ReadQuoted(data, pos, text) || !Trim(data.substr(pos)).empty()) {
      why = "a string that does not end in a quote";
      return false;
    }
    v.value.type = kRegSz;
    v.value.data = std::move(text);
    // Stored string data keeps its terminating NUL, which IsPlainString requires when the value is
    // written back.
    v.value.data.push_back('\0');
    return true;
  }
  auto startsWith = [&](std::string_view p) {
    if (data.size() < p.size()) return false;
    return EqualsCp1252NoCase(data.substr(0, p.size()), p);
  };
  if (startsWith("dword:")) {
    std::string_view digits = Trim(data.substr(6));
    // At most 8 digits keeps n within 32 bits. For example, dword:0000ffff gives n = 65535, which
    // is stored low byte first as ff ff 00 00.
    if (digits.empty() || digits.size() > 8) {
      why = "a dword that is not 1 to 8 hexadecimal digits";
      return false;
    }
    uint32_t n = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) {
        why = "a dword that is not hexadecimal";
        return false;
      }
      n = n * 16 + static_cast<uint32_t>(d);
    }
    v.value.type = kRegDword;
    v.value.data.clear();
    for (int i = 0; i < 4; ++i) v.value.data.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return true;
  }
  if (startsWith("hex")) {
    std::string_view rest = data.substr(3);
    uint32_t type = kRegBinary;
    if (!rest.empty() && rest.front() == '(') {
      std::size_t close = rest.find(')');
      // close == 1 means empty parentheses, and close > 9 would mean more than 8 digits. hex(7):
      // gives type 7, and rest then starts at the colon.
      if (close == std::string_view::npos || close == 1 || close > 9) {
        why = "a hex(N) type that cannot be read";
        return false;
      }
      type = 0;
      for (char c : rest.substr(1, close - 1)) {
        int d = HexDigit(c);
        if (d < 0) {
          why = "a hex(N) type that is not hexadecimal";
          return false;
        }
        type = type * 16 + static_cast<uint32_t>(d);
      }
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') {
      why = "hex data without a colon";
      return false;
    }
    v.value.type = type;
    v.value.data.clear();
    // On failure, v.value.data may already hold the bytes read before the bad item.
    if (!ParseHexBytes(rest.substr(1), v.value.data)) {
      why = "hex bytes that cannot be read";
      return false;
    }
    return true;
  }
  why = "a value of unknown form";
  return false;
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
}

// A value can be written as a quoted string only if it is NUL-terminated with no inner NUL, CR or
// LF. Any other value falls back to the hex(N) form.
bool IsPlainString(const RegValue& value) {
  const std::string& d = value.data;
  if (d.empty() || d.back() != '\0') return false;
  for (std::size_t i = 0; i + 1 < d.size(); ++i)
    if (d[i] == '\0' || d[i] == '\r' || d[i] == '\n') return false;
  return true;
}

}  // namespace

// ---- Node

// A key with few subkeys or values finds them by a look along the list; an index by folded name
// is kept only from kIndexedFrom on. Most keys of a registry hold a handful of each, and a
// registry file of tens of thousands of keys is read without a hash table per key.
namespace {
constexpr std::size_t kIndexedFrom = 12;
}

// Below the threshold childIndex_ is not consulted, so a linear case-insensitive scan does the
// lookup.
Node* Node::Child(std::string_view name) const {
  if (children_.size() < kIndexedFrom) {
    for (const auto& c : children_)
      if (EqualsCp1252NoCase(c->name_, name)) return c.get();
    return nullptr;
  }
  auto it = childIndex_.find(Cp1252Fold(name));
  return it == childIndex_.end() ? nullptr : it->second;
}

// The index is rebuilt from scratch. Below kIndexedFrom it stays empty.
void Node::IndexChildren() {
  childIndex_.clear();
  if (children_.size() < kIndexedFrom) return;
  childIndex_.reserve(children_.size());
  for (const auto& c : children_) childIndex_.emplace(Cp1252Fold(c->name_), c.get());
}

void Node::IndexValues() {
  valueIndex_.clear();
  if (values_.size() < kIndexedFrom) return;
  valueIndex_.reserve(values_.size());
  for (std::size_t i = 0; i < values_.size(); ++i)
    valueIndex_.emplace(Cp1252Fold(values_[i].first), i);
}

std::optional<std::size_t> Node::ValueAt(std::string_view name) const {
  if (values_.size() < kIndexedFrom) {
    for (std::size_t i = 0; i < values_.size(); ++i)
      if (EqualsCp1252NoCase(values_[i].first, name)) return i;
    return std::nullopt;
  }
  auto it = valueIndex_.find(Cp1252Fold(name));
  if (it == valueIndex_.end()) return std::nullopt;
  return it->second;
}

Node& Node::AddChild(std::string_view name, bool* created) {
  Node* found = Child(name);
  if (created) *created = found == nullptr;
  if (found) return *found;
  children_.push_back(std::make_unique<Node>(std::string(name)));
  Node* child = children_.back().get();
  // Reaching exactly kIndexedFrom builds the whole index at once, and after that each new child is
  // added to it alone. The 12th child, for example, makes IndexChildren index all 12.
  if (children_.size() == kIndexedFrom)
    IndexChildren();
  else if (children_.size() > kIndexedFrom)
    childIndex_.emplace(Cp1252Fold(name), child);
  return *child;
}

bool Node::RemoveChild(std::string_view name) {
  Node* child = Child(name);
  if (!child) return false;
  for (auto c = children_.begin(); c != children_.end(); ++c)
    if (c->get() == child) {
      children_.erase(c);
      break;
    }
  // The index is rebuilt so that it drops the removed name and stays empty if the count falls
  // below kIndexedFrom.
  IndexChildren();
  return true;
}

const RegValue* Node::Value(std::string_view name) const {
  auto at = ValueAt(name);
  return at ? &values_[*at].second : nullptr;
}

bool Node::SetValue(std::string_view name, const RegValue& value) {
  if (auto at = ValueAt(name)) {
    RegValue& old = values_[*at].second;
    // Overwriting keeps the value's position and the spelling of its first name.
    if (old.type == value.type && old.data == value.data) return false;
    old = value;
    return true;
  }
  values_.emplace_back(std::string(name), value);
  if (values_.size() == kIndexedFrom)
    IndexValues();
  else if (values_.size() > kIndexedFrom)
    valueIndex_.emplace(Cp1252Fold(name), values_.size() - 1);
  return true;
}

bool Node::RemoveValue(std::string_view name) {
  auto at = ValueAt(name);
  if (!at) return false;
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(*at));
  // valueIndex_ stores positions, and erasing one shifts every later value down by one, so the
  // whole index is rebuilt.
  IndexValues();
  return true;
}

void Node::ReplaceContent(const Node& other) {
  children_.clear();
  values_.clear();
  values_ = other.values_;
  IndexValues();
  // Subkeys are deep copies made through Clone, so the two trees share no Node afterwards.
  for (const auto& c : other.children_) children_.push_back(c->Clone());
  IndexChildren();
}

std::unique_ptr<Node> Node::Clone() const {
  auto copy = std::make_unique<Node>(name_);
  copy->ReplaceContent(*this);
  return copy;
}

// ---- Parsing

Result<std::vector<TextSection>> ParseRegText(std::string_view input) {
  // converted owns the decoded text, so that input can point into it for the rest of the function.
  std::string converted;
  if (input.size() >= 2 && static_cast<unsigned char>(input[0]) == 0xFF &&
      static_cast<unsigned char>(input[1]) == 0xFE) {
    converted = FromUtf16(input.substr(2));
    input = converted;
  } else if (input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF") {
    input.remove_prefix(3);
  }

  std::vector<std::string_view> lines;
  // Using pos <= size lets text that ends in a newline yield one last empty line, and line numbers
  // are index + 1.
  for (std::size_t pos = 0; pos <= input.size();) {
    std::size_t nl = input.find('\n', pos);
    std::string_view line =
        input.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }

  auto fail = [](int line, const std::string& why) -> Result<std::vector<TextSection>> {
    return MakeError(kErrorBadFormat, "line " + std::to_string(line) + ": " + why);
  };

  std::size_t i = 0;
  while (i < lines.size() && Trim(lines[i]).empty()) ++i;
  // Blank lines before the header are skipped, and only the first nonblank line may hold the
  // header.
  if (i == lines.size()) return fail(1, "no REGEDIT4 header");
  std::string_view header = Trim(lines[i]);
  if (header != "REGEDIT4" && header != "Windows Registry Editor Version 5.00")
    return fail(static_cast<int>(i + 1), "no REGEDIT4 header");
  ++i;

  std::vector<TextSection> sections;
  for (; i < lines.size(); ++i) {
    int lineNo = static_cast<int>(i + 1);
    std::string_view raw = Trim(lines[i]);
    if (raw.empty() || raw.front() == ';') continue;
    if (raw.front() == '[') {
      if (raw.back() != ']') return fail(lineNo, "a key line without a closing bracket");
      std::string_view name = raw.substr(1, raw.size() - 2);
      TextSection section;
      section.line = lineNo;
      if (!name.empty() && name.front() == '-') {
        section.remove = true;
        name.remove_prefix(1);
      }
      name = Trim(name);
      if (name.empty()) return fail(lineNo, "an empty key name");
      section.keyName = std::string(name);
      sections.push_back(std::move(section));
      continue;
    }
    // A value line, joined with its continuation lines.
    std::string joined;
    std::string_view line = raw;
    while (!line.empty() && line.back() == '\\' && i + 1 < lines.size()) {
      joined.append(line.substr(0, line.size() - 1));
      line = Trim(lines[++i]);
    }
    joined.append(line);
    if (sections.empty()) return fail(lineNo, "a value before the first key");
    TextValue value;
    std::size_t pos = 0;
    // The @ sign names the default value, which is left with an empty name.
    if (joined[0] == '@') {
      pos = 1;
    } else if (joined[0] == '"') {
      if (!ReadQuoted(joined, pos, value.name)) return fail(lineNo, "a value name without an end");
    } else {
      return fail(lineNo, "a line that is neither a key nor a value");
    }
    while (pos < joined.size() && (joined[pos] == ' ' || joined[pos] == '\t')) ++pos;
    if (pos >= joined.size() || joined[pos] != '=') return fail(lineNo, "a value without '='");
    std::string why;
    if (!ParseData(std::string_view(joined).substr(pos + 1), value, why)) return fail(lineNo, why);
    sections.back().values.push_back(std::move(value));
  }
  return sections;
}

// ---- Writing

std::string FormatValueLine(std::string_view name, const RegValue& value) {
  std::string out;
  // An empty name is written as @, which mirrors how ParseRegText reads it.
  if (name.empty()) {
    out = "@=";
  } else {
    out = "\"";
    AppendEscaped(out, name);
    out += "\"=";
  }
  if (value.type == kRegSz && IsPlainString(value)) {
    out += '"';
    // The terminating NUL is not written inside the quotes.
    AppendEscaped(out, std::string_view(value.data).substr(0, value.data.size() - 1));
    out += "\"\r\n";
    return out;
  }
  // A dword whose data is not exactly 4 bytes falls through to the hex(N) form. The bytes are put
  // back together low byte first.
  if (value.type == kRegDword && value.data.size() == 4) {
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(value.data[i]);
    char buf[24];
    std::snprintf(buf, sizeof buf, "dword:%08x\r\n", n);
    out += buf;
    return out;
  }
  if (value.type == kRegBinary) {
    out += "hex:";
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
    out += buf;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::size_t lineLength = out.size();
  // Each byte takes 3 columns ("xx,"), or 2 if it is the last. A byte that would push the line
  // past 77 columns starts a new line after a backslash, indented by two blanks. With "@=hex:" (6
  // columns), 23 bytes reach 75 columns and the 24th starts a new line.
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    bool last = i + 1 == value.data.size();
    std::size_t pieceLength = last ? 2 : 3;
    if (i > 0 && lineLength + pieceLength > 77) {
      out += "\\\r\n  ";
      lineLength = 2;
    }
    unsigned char b = static_cast<unsigned char>(value.data[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    if (!last) out += ',';
    lineLength += pieceLength;
  }
  out += "\r\n";
  return out;
}

void AppendSection(std::string& out, std::string_view fullName, const Node& node) {
  out += '[';
  out += fullName;
  out += "]\r\n";
  for (const auto& [name, value] : node.values()) out += FormatValueLine(name, value);
  out += "\r\n";
}

void AppendTree(std::string& out, const std::string& fullName, const Node& node, bool isRoot) {
  // Only the top call can count as a root, because recursive calls pass isRoot as false. Subkeys
  // are written depth first in stored order, with full names joined by backslashes.
  if (!isRoot || !node.values().empty()) AppendSection(out, fullName, node);
  for (const auto& child : node.children())
    AppendTree(out, fullName + "\\" + child->name(), *child);
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t bs = path.find('\\', pos);
    std::string_view part =
        path.substr(pos, bs == std::string_view::npos ? std::string_view::npos : bs - pos);
    if (!part.empty()) parts.emplace_back(part);
    if (bs == std::string_view::npos) break;
    pos = bs + 1;
  }
  return parts;
}

}  // namespace keepora::platform::reg
