// Not built yet: the browser-hijack guard does nothing until its own work lands.
#include "common/Module1.h"

namespace keepora {

void CheckBrowserHijack(Program&, int16_t) {}
void RecordBrowserPath(Program&) {}
std::string LocateBrowser(Program&) {
  return "";
}

}  // namespace keepora
