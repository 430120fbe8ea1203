// Not built yet: each stage below does nothing until its own work lands.
#include "Safe/Stages.h"

namespace keepora::safe {

void ExportRegistryText(SafeApp&) {}

}  // namespace keepora::safe
