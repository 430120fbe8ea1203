// Text helpers of the whole tree, in the manner of a string-extras header. Case folding says
// which letters it folds:
//  - Ascii…: the letters A-Z only, whatever the host's locale (names of files, command words);
//  - Cp1252…: the letters of the Windows-1252 code page as Windows folds registry key and value
//    names and profile section and key names (A-Z, the accented capitals, Š, Œ, Ž, Ÿ).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keepora::platform {

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);
bool StartsWithAsciiNoCase(std::string_view text, std::string_view prefix);
// Order without regard to ASCII case; names equal but for case compare equal.
bool AsciiLessNoCase(std::string_view a, std::string_view b);

unsigned char Cp1252Fold(unsigned char c);  // to lower case
std::string Cp1252Fold(std::string_view text);
bool EqualsCp1252NoCase(std::string_view a, std::string_view b);

// One line of a text and what ended it.
struct TextLine {
  std::string_view text;        // without its end
  std::string_view terminator;  // "\r\n", "\n", "\r" or "" (a last line without one)
};
// The lines of a text, cut at CR LF, LF or a lone CR. A text ending in a line end has no empty
// line after it.
std::vector<TextLine> SplitLines(std::string_view text);

}  // namespace keepora::platform
