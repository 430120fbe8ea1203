// What the interface program does when the user clicks "Save Current Files": the live start-up
// files are copied into the backup store and their sizes recorded, so the boot check compares the
// machine with this state from now on. On Windows 95 the registry's .da0 files are refreshed first,
// as Windows 95 does at every start.
#pragma once

#include <iosfwd>

#include "platform/Machine.h"

namespace keepora::tools {

// Returns 0 when every copy was saved, 1 when one could not be (the others are saved).
int SaveCurrentFiles(platform::Machine& machine, std::ostream& out, std::ostream& err);

}  // namespace keepora::tools
