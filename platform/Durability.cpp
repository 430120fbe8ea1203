// The durability of the file systems a process makes, on either host: machines made for tests
// write without syncing to disk. (The Windows host flushes every write it renames into place
// whatever the setting.)
#include <atomic>

#include "platform/FileSystem.h"

namespace keepora::platform {

namespace {
std::atomic<Durability> defaultDurability{Durability::Synced};
}  // namespace

void SetDefaultDurability(Durability durability) {
  defaultDurability = durability;
}

Durability DefaultDurability() {
  return defaultDurability;
}

}  // namespace keepora::platform
