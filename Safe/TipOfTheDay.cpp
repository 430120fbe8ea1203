// Not built yet: each stage below does nothing until its own work lands.
#include "Safe/Stages.h"

namespace keepora::safe {

void ShowTipOfTheDay(SafeApp&) {}

}  // namespace keepora::safe
