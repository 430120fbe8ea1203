// Set-up unpacks the product's cabinet Mva.dll through Extract.pif, and on Windows 98 and ME takes
// a missing ATTRIB.EXE out of Ebd.cab inside the installation cabinet (BASE4.CAB, BASE2.CAB) the
// user points at.
#include "tools/ExtractionFiles.h"

#include <cstdint>
#include <string>

namespace keepora::tools {

namespace {

void Put(std::string& data, std::size_t at, const std::string& text, std::size_t field) {
  for (std::size_t i = 0; i < field && i < text.size(); ++i) data[at + i] = text[i];
}
void Put16(std::string& data, std::size_t at, uint16_t value) {
  data[at] = static_cast<char>(value & 0xFF);
  data[at + 1] = static_cast<char>(value >> 8);
}

// A section heading: its name, the offset of the next heading (0xFFFF for the last), and the
// offset and length of its data.
void Heading(std::string& data, std::size_t at, const std::string& name, uint16_t next,
             uint16_t offset, uint16_t length) {
  Put(data, at, name, 16);
  Put16(data, at + 16, next);
  Put16(data, at + 18, offset);
  Put16(data, at + 20, length);
}

constexpr std::size_t kBasicLength = 0x171;
constexpr std::size_t kHeadingLength = 22;
constexpr std::size_t kEnhancedLength = 0x68;
constexpr std::size_t kWindows4Length = 0x1AC;

}  // namespace

std::string MakePif(const std::string& title, const std::string& program) {
  const std::size_t enhancedHeading = kBasicLength + kHeadingLength;
  const std::size_t enhancedData = enhancedHeading + kHeadingLength;
  const std::size_t windows4Heading = enhancedData + kEnhancedLength;
  const std::size_t windows4Data = windows4Heading + kHeadingLength;
  std::string data(windows4Data + kWindows4Length, '\0');

  // The basic section: title (blank-padded), memory, program, flags, rows and columns.
  Put(data, 0x02, std::string(30, ' '), 30);
  Put(data, 0x02, title, 30);
  Put16(data, 0x20, 640);  // most conventional memory, KB
  Put16(data, 0x22, 128);  // least
  Put(data, 0x24, program, 62);
  data[0x63] = 0x10;  // close the window on exit
  data[0xE5] = 1;     // text pages
  data[0xE7] = static_cast<char>(0xFF);
  data[0xE8] = 25;
  data[0xE9] = 80;
  uint8_t sum = 0;
  for (std::size_t i = 0x02; i < kBasicLength; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  data[0x01] = static_cast<char>(sum);

  Heading(data, kBasicLength, "MICROSOFT PIFEX", static_cast<uint16_t>(enhancedHeading), 0,
          static_cast<uint16_t>(kBasicLength));
  Heading(data, enhancedHeading, "WINDOWS 386 3.0", static_cast<uint16_t>(windows4Heading),
          static_cast<uint16_t>(enhancedData), static_cast<uint16_t>(kEnhancedLength));
  Put16(data, enhancedData + 0x00, 640);  // memory limit
  Put16(data, enhancedData + 0x02, 128);  // memory required
  Put16(data, enhancedData + 0x04, 50);   // foreground priority
  Put16(data, enhancedData + 0x06, 50);   // background priority
  Heading(data, windows4Heading, "WINDOWS VMM 4.0", 0xFFFF, static_cast<uint16_t>(windows4Data),
          static_cast<uint16_t>(kWindows4Length));
  return data;
}

platform::Status InstallExtractionFiles(platform::FileSystem& files, const MachineSpec& recipe,
                                        const std::string& windowsDirectory,
                                        const platform::DateTime& productTime) {
  const std::string pif = "C:\\Keepora\\Extract.pif";
  if (auto written = files.WriteFile(pif, MakePif("Extract", "C:\\KEEPORA\\EXTRACT.EXE"));
      !written.ok())
    return written;
  if (auto dated = files.SetFileTime(pif, productTime); !dated.ok()) return dated;
  if (recipe.attribInCommandFolder) return {};
  const std::string attrib = windowsDirectory + "\\COMMAND\\ATTRIB.EXE";
  if (!files.Stat(attrib).ok()) return {};
  return files.DeleteFile(attrib);
}

}  // namespace keepora::tools
