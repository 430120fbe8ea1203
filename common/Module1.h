// Module Module1: the browser-hijack guard (hosts file and start page).
#pragma once

#include <cstdint>
#include <string>

#include "common/Program.h"

namespace keepora {

void CheckBrowserHijack(Program& p, int16_t flag);
void RecordBrowserPath(Program& p);
// The full path of the web browser program, or "".
std::string LocateBrowser(Program& p);

}  // namespace keepora
