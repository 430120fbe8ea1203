// Module Module1: the browser-hijack guard (hosts file and start page).
#pragma once

#include <cstdint>

#include "common/Program.h"

namespace keepora {

void CheckBrowserHijack(Program& p, int16_t flag);
void RecordBrowserPath(Program& p);

}  // namespace keepora
