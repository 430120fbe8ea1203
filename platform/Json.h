// JSON text for the transcript: strings are the machine's 8-bit text (Windows-1252), written as
// pure ASCII JSON with \u escapes so that any JSON reader sees the right characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keepora::platform::json {

// "text" with JSON escapes; carriage returns as \r, bytes above 127 as their Unicode \u escape.
std::string Quote(std::string_view text);

// The machine's text for one Unicode code point read back from JSON: the Windows-1252 byte when
// there is one, else the code point in UTF-8.
std::string FromCodePoint(uint32_t codePoint);

}  // namespace keepora::platform::json
