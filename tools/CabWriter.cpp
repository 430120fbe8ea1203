// Cabinet layout: header, one folder entry, the file entries, then the data blocks of the folder
// (at most 32768 bytes each, stored as they are, no checksum).
#include "tools/CabWriter.h"

#include <algorithm>
#include <cstdint>

namespace keepora::tools {

namespace {

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

constexpr std::size_t kBlock = 32768;

}  // namespace

std::string MakeCabinet(const std::vector<CabFile>& files) {
  std::string data;
  std::string entries;
  for (const auto& file : files) {
    Put32(entries, static_cast<uint32_t>(file.data.size()));
    Put32(entries, static_cast<uint32_t>(data.size()));
    Put16(entries, 0);  // folder 0
    const auto& t = file.modified;
    const int year = t.year < 1980 ? 1980 : t.year;
    Put16(entries, static_cast<uint32_t>(((year - 1980) << 9) | (t.month << 5) | t.day));
    Put16(entries, static_cast<uint32_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2)));
    Put16(entries, 0x20);  // archive
    entries += file.name;
    entries += '\0';
    data += file.data;
  }
  const std::size_t blocks = data.empty() ? 0 : (data.size() + kBlock - 1) / kBlock;
  const std::size_t headerSize = 36, folderSize = 8;
  const std::size_t dataStart = headerSize + folderSize + entries.size();
  const std::size_t total = dataStart + blocks * 8 + data.size();

  std::string out;
  out += "MSCF";
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(total));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(headerSize + folderSize));  // first file entry
  Put32(out, 0);
  out += static_cast<char>(3);  // version 1.3
  out += static_cast<char>(1);
  Put16(out, 1);  // folders
  Put16(out, static_cast<uint32_t>(files.size()));
  Put16(out, 0);       // flags
  Put16(out, 0x2001);  // set id
  Put16(out, 0);       // number in set
  Put32(out, static_cast<uint32_t>(dataStart));
  Put16(out, static_cast<uint32_t>(blocks));
  Put16(out, 0);  // stored, no compression
  out += entries;
  for (std::size_t at = 0; at < data.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, data.size() - at);
    Put32(out, 0);  // no checksum
    Put16(out, static_cast<uint32_t>(n));
    Put16(out, static_cast<uint32_t>(n));
    out.append(data, at, n);
  }
  return out;
}

}  // namespace keepora::tools
