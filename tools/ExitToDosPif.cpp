#include "tools/ExitToDosPif.h"

#include <cstdint>

#include "platform/ProgramInfoFile.h"

namespace keepora::tools {

namespace pif = platform::pif;

namespace {

class Bytes {
 public:
  explicit Bytes(std::size_t size) : data_(size, '\0') {}
  void Word(std::size_t at, uint16_t value) {
    data_[at] = static_cast<char>(value & 0xFF);
    data_[at + 1] = static_cast<char>(value >> 8);
  }
  void Byte(std::size_t at, uint8_t value) { data_[at] = static_cast<char>(value); }
  // Text into a field of the size, cut to fit and padded with pad.
  void Text(std::size_t at, std::size_t size, const std::string& text, char pad) {
    for (std::size_t i = 0; i < size; ++i) data_[at + i] = i < text.size() ? text[i] : pad;
  }
  void Heading(std::size_t at, const char* name, std::size_t next, std::size_t start,
               std::size_t length) {
    Text(at, pif::kHeadingNameSize, name, '\0');
    Word(at + pif::kHeadingNameSize, static_cast<uint16_t>(next));
    Word(at + pif::kHeadingNameSize + 2, static_cast<uint16_t>(start));
    Word(at + pif::kHeadingNameSize + 4, static_cast<uint16_t>(length));
  }
  std::string& data() { return data_; }

 private:
  std::string data_;
};

}  // namespace

std::string ExitToDosPif(const std::string& windowsDirectory) {
  // The basic section, then each heading followed by its section's data.
  const std::size_t basicHeading = pif::kBasicSize;
  const std::size_t enhanced = basicHeading + pif::kHeadingSize;
  const std::size_t enhancedStart = enhanced + pif::kHeadingSize;
  const std::size_t vmm = enhancedStart + pif::kEnhancedSize;
  const std::size_t vmmStart = vmm + pif::kHeadingSize;
  Bytes b(vmmStart + pif::kVmmSize);

  // Basic section: the command interpreter in 640 kB, its window closed when it ends.
  b.Text(pif::kTitleAt, pif::kTitleSize, "Exit To Dos", ' ');
  b.Word(pif::kMaxMemoryAt, 640);
  b.Word(pif::kMinMemoryAt, 128);
  b.Text(pif::kProgramAt, pif::kProgramSize, windowsDirectory + "\\COMMAND.COM", '\0');
  b.Byte(0x63, 0x10);  // close the window on exit
  b.Text(pif::kFolderAt, pif::kFolderSize, windowsDirectory, '\0');
  b.Text(pif::kParametersAt, pif::kParametersSize, "", '\0');
  b.Byte(0xE6, 1);     // screen pages
  b.Byte(0xE8, 0xFF);  // last interrupt vector
  b.Byte(0xE9, 25);    // rows
  b.Byte(0xEA, 80);    // columns
  unsigned sum = 0;
  for (std::size_t i = pif::kTitleAt; i < pif::kBasicSize; ++i)
    sum += static_cast<unsigned char>(b.data()[i]);
  b.Byte(pif::kChecksumAt, static_cast<uint8_t>(sum & 0xFF));

  // Headings: the basic section, the 386 enhanced section, the 4.0 section.
  b.Heading(basicHeading, pif::kBasicHeading, enhanced, 0, pif::kBasicSize);
  b.Heading(enhanced, pif::kEnhancedHeading, vmm, enhancedStart, pif::kEnhancedSize);
  b.Word(enhancedStart + 0, 640);  // memory: at most 640 kB
  b.Word(enhancedStart + 2, 128);  // at least 128 kB
  b.Word(enhancedStart + 4, 100);  // foreground priority
  b.Word(enhancedStart + 6, 50);   // background priority
  b.Heading(vmm, pif::kVmmHeading, pif::kLastHeading, vmmStart, pif::kVmmSize);
  b.Word(vmmStart + pif::kVmmProgramFlagsAt, pif::kMsDosModeFlag);
  return b.data();
}

}  // namespace keepora::tools
