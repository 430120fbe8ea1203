// What the file system does the same on either host: the durability of the file systems a
// process makes (machines made for tests write without syncing to disk; the Windows host flushes
// every write it renames into place whatever the setting), and the details read through Stat.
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

Result<uint64_t> FileSystem::FileLength(std::string_view path) const {
  Result<FileInfo> info = Stat(path);
  if (!info) return info.error();
  return info->size;
}

Result<DateTime> FileSystem::FileTime(std::string_view path) const {
  Result<FileInfo> info = Stat(path);
  if (!info) return info.error();
  return info->modified;
}

}  // namespace keepora::platform
