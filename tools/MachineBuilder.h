// Creates realistic emulated Windows 9x machines (keepora-machine create).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace keepora::tools {

struct MachineSpec {
  std::string edition = "98";     // "95", "98" or "ME"
  int platformId = 1;             // 2 makes an NT-family machine (for the NT code paths)
  std::optional<char> hostDrive;  // a second drive, the host of a compressed C:
  int fillerFiles = 0;            // filler files added to the System and Windows folders
  std::string now;                // machine.ini [Clock] Now ("" = host clock)
  std::string waits = "real";     // "real" or "virtual"
  // false: ATTRIB.EXE is only in the installation cabinet, as on a machine whose command folder
  // lost it (set-up then extracts it from the cabinet the user points at)
  bool attribInCommandFolder = true;

  bool operator==(const MachineSpec&) const = default;
  // Every field as one text: equal recipes, and only they, have the same key (a field added to
  // the recipe and left out here does not compile).
  std::string Key() const;
};

platform::Status CreateMachine(const std::filesystem::path& dir, const MachineSpec& recipe);

}  // namespace keepora::tools
