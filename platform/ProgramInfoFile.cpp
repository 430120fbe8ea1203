/*
 * Reads a .pif image held in memory. The title and program come from fixed offsets of the basic
 * section. The chain of headings that starts right after the basic section is then walked, to
 * confirm the basic heading is there and to read the MS-DOS mode flag from the 4.0 section. Words
 * are read little-endian, and text fields end at their first NUL and lose trailing blanks.
 */
#include "platform/ProgramInfoFile.h"

namespace keepora::platform::pif {

namespace {

uint16_t Word(std::string_view data, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                               (static_cast<unsigned char>(data[at + 1]) << 8));
}

std::string Text(std::string_view data, std::size_t at, std::size_t size) {
  std::string_view field = data.substr(at, size);
  field = field.substr(0, field.find('\0'));
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return std::string(field);
}

}  // namespace

std::optional<ProgramInfo> ReadProgramInfo(std::string_view data) {
  if (data.size() < kBasicSize + kHeadingSize) return std::nullopt;
  ProgramInfo info;
  info.title = Text(data, kTitleAt, kTitleSize);
  info.program = Text(data, kProgramAt, kProgramSize);
  // Walk the headings; a heading outside the file, or a chain longer than the file could hold,
  // ends the walk.
  std::size_t at = kBasicSize;
  bool basic = false;
  // The 32-hop cap and the forward-only check below both bound the walk, even when a chain points
  // back into itself.
  for (int hops = 0; hops < 32 && at != kLastHeading && at + kHeadingSize <= data.size(); ++hops) {
    const std::string name = Text(data, at, kHeadingNameSize);
    const uint16_t next = Word(data, at + kHeadingNameSize);
    const uint16_t start = Word(data, at + kHeadingNameSize + 2);
    const uint16_t length = Word(data, at + kHeadingNameSize + 4);
    if (name == kBasicHeading) basic = true;
    // The flag is read only when the section's stated length covers the flags word and the whole
    // section lies inside the data.
    if (name == kVmmHeading && length >= kVmmProgramFlagsAt + 2 &&
        std::size_t{start} + length <= data.size())
      info.msDosMode = (Word(data, start + kVmmProgramFlagsAt) & kMsDosModeFlag) != 0;
    // A next offset at or before the current heading would revisit bytes already read, so the walk
    // stops there. For example, a heading at 0x171 that points to 0x100 ends it.
    if (next <= at) break;
    at = next;
  }
  if (!basic) return std::nullopt;
  return info;
}

}  // namespace keepora::platform::pif
