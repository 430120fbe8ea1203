/*
 * Converts the machine's Windows-1252 text into JSON string literals that hold only ASCII, and
 * turns code points read back from JSON into machine text. Quote works byte by byte: it maps
 * 0x80..0x9F through kHigh1252 and writes every other high byte as its own code point.
 * FromCodePoint undoes that mapping and falls back to UTF-8 for code points that have no
 * Windows-1252 byte.
 */
#include "platform/Json.h"

#include <array>
#include <cstdio>

namespace keepora::platform::json {

namespace {

// Unicode code points of the Windows-1252 bytes 0x80..0x9F (the undefined ones map to
// themselves, as Windows does).
constexpr std::array<uint16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The table is indexed by byte minus 0x80. Every other byte is its Latin-1 code point, so 0xE9
// gives U+00E9 and 0x41 gives U+0041.
uint32_t CodePointOf(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh1252[byte - 0x80];
  return byte;
}

void AppendEscape(std::string& out, uint32_t codePoint) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(codePoint));
  out += buffer;
}

}  // namespace

std::string Quote(std::string_view text, Controls controls) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 && controls == Controls::Unicode) {
      AppendEscape(out, byte);
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7F)
          AppendEscape(out, CodePointOf(byte));
        else
          out += ch;
    }
  }
  out += '"';
  return out;
}

std::string FromCodePoint(uint32_t cp) {
  // Code points in 0x80..0x9F are not taken here. They become a single byte only through the table
  // search below, and that search succeeds for the undefined bytes because they map to themselves.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return std::string(1, static_cast<char>(cp));
  for (size_t i = 0; i < kHigh1252.size(); ++i)
    if (kHigh1252[i] == cp) return std::string(1, static_cast<char>(0x80 + i));
  std::string out;
  // Two-byte UTF-8 form. For example, U+0100 gives 0xC4 (0xC0 | 4) followed by 0x80 (0x80 | 0).
  if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace keepora::platform::json
