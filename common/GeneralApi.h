// Module GeneralApi: window helpers.
#pragma once

#include <cstdint>

#include "common/Program.h"

namespace keepora {

// Flag -1 puts the window above all non-topmost windows, 0 takes it out of that band; any other
// flag does nothing.
void SetTopmost(Program& p, platform::Window& window, int16_t flag);

}  // namespace keepora
