#include "platform/Diagnostics.h"

#include <cstdlib>
#include <iostream>

namespace keepora::platform {

void TraceStepFailure(std::string_view program, std::string_view step, std::string_view reason) {
  if (std::getenv("KEEPORA_TRACE") == nullptr) return;
  std::cerr << program << ": step \"" << step << "\" failed: " << reason << '\n';
}

}  // namespace keepora::platform
