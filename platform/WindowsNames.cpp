/*
 * Implements the 9x naming rules. AliasParts cleans a long name into the parts of an alias,
 * GenerateShortName seeds an upper-cased taken set and lets NextAlias choose the first free
 * STEM~N, and IsValidShortName tells whether a name already fits 8.3. MatchesWildcard compiles a
 * DOS pattern into operations and matches them against a name with a table filled from the end.
 * NameLess gives the order of listings.
 */
#include "platform/WindowsNames.h"

#include <cctype>
#include <unordered_set>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace keepora::platform {

namespace {

// Characters an alias drops, besides control characters and DEL.
constexpr std::string_view kDropped = " .+,;=[]\"*/:<>?\\|";

// These characters are removed from an alias rather than replaced.
bool DroppedFromAlias(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || u == 0x7F || kDropped.find(c) != std::string_view::npos;
}

// Pattern elements after the Windows conversion of a search pattern: '?' before a dot or at the
// end may match nothing, a '.' followed by '?' or '*' also matches the end of a name.
enum class Op { Char, Star, Qm, DosDot };
// One compiled pattern element; c is used only by Char (lower-cased) and DosDot.
struct PatternOp {
  Op op;
  char c;
};

}  // namespace

// Case-insensitive name order; names equal but for case keep a stable byte order.
bool NameLess(std::string_view a, std::string_view b) {
  // Unlike AsciiLessNoCase, names equal but for case are ordered by their bytes as a last step,
  // e.g. "A" before "a", so no two different names compare equal.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
    const unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Leading dots are stripped first, so ".profile" has base "PROFILE" and no extension. The last dot
// splits the parts: "my file.tar.gz" gives base "MYFILETAR" (space and inner dot dropped) and
// extension "GZ". The base is left uncut; NextAlias shortens it.
std::pair<std::string, std::string> AliasParts(std::string_view longName) {
  std::string_view name = longName;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const size_t dot = name.rfind('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto clean = [](std::string_view text, size_t keep) {
    std::string out;
    for (char c : text) {
      // The length is checked before a character is added, so the extension never exceeds three
      // characters.
      if (out.size() == keep) break;
      if (!DroppedFromAlias(c)) out += AsciiUpper(c);
    }
    return out;
  };
  return {clean(base, std::string::npos), clean(ext, 3)};
}

// At most one dot, a base of 1-8 and an extension of 0-3 characters; a trailing dot fails.
// "README.TXT" passes, "A.B.C" and "NAME." fail. Lower-case letters pass as well.
bool IsValidShortName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos)
    return false;
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  static const std::string_view kSpecial = "$%'-_@~`!(){}^#&";
  for (std::string_view part : {base, ext})
    for (char c : part) {
      const unsigned char u = static_cast<unsigned char>(c);
      // The unsigned byte goes to std::isalnum because a negative char is outside its defined
      // input; any byte from 0x80 is accepted.
      if (u >= 0x80 || std::isalnum(u) || kSpecial.find(c) != std::string_view::npos) continue;
      return false;
    }
  return true;
}

// Taken names are upper-cased to match the upper-case candidates, and counting starts at 1.
// Example: "Program Files" with taken {"progra~1"} has base "PROGRAMFILES", tries "PROGRA~1"
// (taken) and returns "PROGRA~2".
std::string GenerateShortName(std::string_view longName, const std::vector<std::string>& taken) {
  std::unordered_set<std::string> names;
  for (const std::string& t : taken) names.insert(AsciiUpper(t));
  unsigned next = 1;
  return NextAlias(longName, names, &next);
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // "*" and "*.*" match every name, including names without a dot.
  if (pattern == "*" || pattern == "*.*") return true;
  // "*." and "abc." match names without an extension only.
  if (!pattern.empty() && pattern.back() == '.' &&
      pattern.find_first_not_of('.') != std::string_view::npos) {
    // A pattern ending in a dot (but not made only of dots, like "." or "..") rejects any name
    // holding a dot; the trailing dots are then dropped, so "*." matches "README" but not "A.TXT".
    if (name.find('.') != std::string_view::npos) return false;
    while (!pattern.empty() && pattern.back() == '.') pattern.remove_suffix(1);
  }
  std::vector<PatternOp> ops;
  // A dot becomes DosDot only before '?' or '*'; any other dot is a literal Char. Literal
  // characters are lower-cased to match the lower-cased name characters.
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*')
      ops.push_back({Op::Star, 0});
    else if (c == '?')
      ops.push_back({Op::Qm, 0});
    else if (c == '.' && i + 1 < pattern.size() && (pattern[i + 1] == '?' || pattern[i + 1] == '*'))
      ops.push_back({Op::DosDot, '.'});
    else
      ops.push_back({Op::Char, AsciiLower(c)});
  }
  // match[i][j]: ops[i..] match name[j..].
  const size_t P = ops.size(), N = name.size();
  // Filled from the end backwards; only at(P, N) starts true, since name characters left over once
  // the operations run out never match.
  std::vector<char> match((P + 1) * (N + 1), 0);
  auto at = [&](size_t i, size_t j) -> char& { return match[i * (N + 1) + j]; };
  at(P, N) = 1;
  for (size_t i = P; i-- > 0;) {
    for (size_t j = N + 1; j-- > 0;) {
      const bool more = j < N;
      bool m = false;
      switch (ops[i].op) {
        case Op::Char:
          m = more && AsciiLower(name[j]) == ops[i].c && at(i + 1, j + 1);
          break;
        case Op::Star:
          // A star either matches nothing here or takes one character and stays on the same
          // operation.
          m = at(i + 1, j) || (more && at(i, j + 1));
          break;
        case Op::Qm:
          // A '?' takes one character other than a dot, or matches nothing at the end or before a
          // dot: "FILE?.TXT" matches both "FILE1.TXT" and "FILE.TXT".
          m = (more && name[j] != '.' && at(i + 1, j + 1)) ||
              ((!more || name[j] == '.') && at(i + 1, j));
          break;
        case Op::DosDot:
          // Matches a dot or the end of the name, so "A.*" also matches "A".
          m = (more && name[j] == '.' && at(i + 1, j + 1)) || (!more && at(i + 1, j));
          break;
      }
      at(i, j) = m ? 1 : 0;
    }
  }
  return at(0, 0) != 0;
}

}  // namespace keepora::platform
