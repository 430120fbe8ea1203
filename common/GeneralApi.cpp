// Module GeneralApi: window helpers.
#include "common/GeneralApi.h"

namespace keepora {

void SetTopmost(Program& p, platform::Window& window, int16_t flag) {
  if (flag == -1) {
    window.topmost = true;
  } else if (flag == 0) {
    window.topmost = false;
  } else {
    return;
  }
  p.ui.Update(window);
}

}  // namespace keepora
