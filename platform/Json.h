// JSON text for the transcript: strings are the machine's 8-bit text (Windows-1252), written as
// pure ASCII JSON with \u escapes so that any JSON reader sees the right characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keepora::platform::json {

// How control characters are written: the short escapes JSON has for some (\r, \n, \t, \b, \f)
// and \u escapes for the rest, or \u escapes for all of them.
enum class Controls { Short, Unicode };

// "text" with JSON escapes; bytes above 127 as the \u escape of their Windows-1252 character.
std::string Quote(std::string_view text, Controls controls = Controls::Short);

// The machine's text for one Unicode code point read back from JSON: the Windows-1252 byte when
// there is one, else the code point in UTF-8.
std::string FromCodePoint(uint32_t codePoint);

}  // namespace keepora::platform::json
