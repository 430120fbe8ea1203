// Not built yet: the change report ends the program until its own work lands.
#include "Safe/Stages.h"

namespace keepora::safe {

void WriteChangeReport(SafeApp& app) {
  app.EndProgram();
}

}  // namespace keepora::safe
