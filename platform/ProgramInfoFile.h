// Program information files (.pif): how Windows is told to run an MS-DOS program. The file is a
// basic section followed by headed sections ("MICROSOFT PIFEX", "WINDOWS 386 3.0",
// "WINDOWS VMM 4.0"); the 4.0 section carries the flag that makes Windows restart the computer in
// MS-DOS mode to run the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keepora::platform::pif {

// The basic section.
inline constexpr std::size_t kBasicSize = 0x171;
inline constexpr std::size_t kChecksumAt = 0x01;  // sum of the bytes 0x02..0x170, modulo 256
inline constexpr std::size_t kTitleAt = 0x02;     // 30 bytes, padded with blanks
inline constexpr std::size_t kTitleSize = 30;
inline constexpr std::size_t kMaxMemoryAt = 0x20;  // kilobytes, 16-bit
inline constexpr std::size_t kMinMemoryAt = 0x22;
inline constexpr std::size_t kProgramAt = 0x24;  // 63 bytes, NUL-terminated
inline constexpr std::size_t kProgramSize = 63;
inline constexpr std::size_t kFolderAt = 0x65;  // working folder, 64 bytes
inline constexpr std::size_t kFolderSize = 64;
inline constexpr std::size_t kParametersAt = 0xA5;  // 64 bytes
inline constexpr std::size_t kParametersSize = 64;

// A section heading: a 16-byte NUL-padded name, then the offsets of the next heading and of the
// section's data and the data's length, each 16-bit; the last heading's next offset is 0xFFFF.
inline constexpr std::size_t kHeadingSize = 22;
inline constexpr std::size_t kHeadingNameSize = 16;
inline constexpr uint16_t kLastHeading = 0xFFFF;
inline constexpr const char* kBasicHeading = "MICROSOFT PIFEX";
inline constexpr const char* kEnhancedHeading = "WINDOWS 386 3.0";
inline constexpr std::size_t kEnhancedSize = 0x68;
inline constexpr const char* kVmmHeading = "WINDOWS VMM 4.0";
inline constexpr std::size_t kVmmSize = 0x1AC;

// In the 4.0 section: the 16-bit program flags, and the MS-DOS mode flag among them.
inline constexpr std::size_t kVmmProgramFlagsAt = 0x88;
inline constexpr uint16_t kMsDosModeFlag = 0x0020;

// What a program information file says, as far as the machine needs it.
struct ProgramInfo {
  std::string title;
  std::string program;
  bool msDosMode = false;
};

// Nothing when the bytes are not a program information file.
std::optional<ProgramInfo> ReadProgramInfo(std::string_view data);

}  // namespace keepora::platform::pif
