// Files of JSON Lines that runs append to (events.log, the run records in runs/): a line is
// written whole or not at all, so that a full disk or a kill never leaves half a line that the
// next line would be glued to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keepora::platform {

// Appends line (without its line break) to the file open at fd (O_RDWR | O_APPEND: its last byte
// is read) in one write, under an
// exclusive lock so that programs writing at once keep their lines apart. A file whose last line
// was torn (it does not end in a line break) gets one first, so that the new line starts on a
// line of its own. A write the host cuts short is taken back: the file is cut to its length
// before. False when the line is not in the file.
bool AppendJsonLine(int fd, std::string_view line);

// The whole lines of a JSON Lines text; a torn last line (no line break after it) is left out.
std::vector<std::string> WholeJsonLines(std::string_view text);

}  // namespace keepora::platform
