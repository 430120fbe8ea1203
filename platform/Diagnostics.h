// Diagnostics of a run for its developer: with KEEPORA_TRACE set in the host environment, each
// step that failed and was skipped is named on standard error.
#pragma once

#include <string_view>

namespace keepora::platform {

void TraceStepFailure(std::string_view program, std::string_view step, std::string_view reason);

}  // namespace keepora::platform
