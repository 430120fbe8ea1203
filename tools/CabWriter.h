// Writes cabinet files (uncompressed), as the installation files and the product's own cabinet.
#pragma once

#include <string>
#include <vector>

#include "platform/Clock.h"

namespace keepora::tools {

struct CabFile {
  std::string name;
  std::string data;
  platform::DateTime modified;
};

// One cabinet with one folder stored without compression; readable by any cabinet reader.
std::string MakeCabinet(const std::vector<CabFile>& files);

}  // namespace keepora::tools
