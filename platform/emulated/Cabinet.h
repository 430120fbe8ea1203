// Cabinet (.cab) files read in memory with libmspack: the machine's EXTRACT program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace keepora::platform {

struct CabinetEntry {
  std::string name;  // as stored, folders separated by backslashes
  uint64_t size = 0;
};

// The files of a cabinet held in memory.
Result<std::vector<CabinetEntry>> ListCabinet(std::string_view cabinet);

// Unpacks every file for which want returns true and hands its content to sink, in stored
// order. Fails (invalid data) when the cabinet cannot be read; a file that cannot be unpacked
// fails the call after the files before it were handed over.
Status ExtractCabinet(std::string_view cabinet, const std::function<bool(const std::string&)>& want,
                      const std::function<Status(const std::string&, std::string)>& sink);

}  // namespace keepora::platform
