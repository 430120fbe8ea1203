/*
 * Implements the case-folding, comparison and line-splitting helpers declared in Text.h. The ASCII
 * helpers fold byte by byte through the constexpr AsciiLower and AsciiUpper, so only A-Z change.
 * The Cp1252 helpers fold through Cp1252Fold, which works on unsigned bytes so that code-page
 * letters above 0x7F are compared as such. SplitLines returns views into the caller's text, which
 * must stay alive while the lines are used.
 */
#include "platform/Text.h"

#include <algorithm>

namespace keepora::platform {

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// Folding maps each byte to exactly one byte, so texts of different lengths can never be equal and
// are rejected before the loop.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool StartsWithAsciiNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

// Bytes are compared as unsigned so letters above 0x7F sort after ASCII. On a common prefix the
// shorter name sorts first, e.g. "ab" before "ABC"; "abc" and "ABC" are each not less than the
// other.
bool AsciiLessNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

unsigned char Cp1252Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // 0xC0-0xDE are the accented capitals, each 32 below its small letter; 0xD7 is the
  // multiplication sign and has no small form, so it is skipped.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A:
      return 0x9A;  // S caron
    case 0x8C:
      return 0x9C;  // OE
    case 0x8E:
      return 0x9E;  // Z caron
    case 0x9F:
      return 0xFF;  // Y diaeresis
    default:
      return c;
  }
}

std::string Cp1252Fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Cp1252Fold(static_cast<unsigned char>(c)));
  return out;
}

bool EqualsCp1252NoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Cp1252Fold(static_cast<unsigned char>(a[i])) !=
        Cp1252Fold(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Example: "a\r\nb\rc\n" gives ("a","\r\n"), ("b","\r"), ("c","\n"), and no fourth empty line
// because the loop stops once i reaches the end. An empty text gives no lines at all.
std::vector<TextLine> SplitLines(std::string_view text) {
  std::vector<TextLine> lines;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(i), {}});
      break;
    }
    size_t next = end + 1;
    // CR LF is taken as one line end; "\n\r" is two, so it yields an empty line ended by the "\r".
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    lines.push_back({text.substr(i, end - i), text.substr(end, next - end)});
    i = next;
  }
  return lines;
}

}  // namespace keepora::platform
