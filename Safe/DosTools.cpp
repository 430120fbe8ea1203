// Not built yet: each stage below does nothing until its own work lands.
#include "Safe/Stages.h"

namespace keepora::safe {

void GatherDosToolsFirstPart(SafeApp&) {}
void GatherDosToolsSecondPart(SafeApp&) {}

}  // namespace keepora::safe
