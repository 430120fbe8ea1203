// The platform's contract: what a program sees of files, attributes, short names, profile files
// and the registry, as one table of cases with the answer Windows 9x gives. The same table runs
// on the emulated computer (platform_tests) and, built for Windows, on the Win32 host under Wine
// (tests/win32). Nothing here may touch host paths or host APIs: each case works through the
// machine's facilities alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace keepora::contract {

// Where a case works: a folder of its own on drive C (made empty for it) and a registry key of its
// own under HKEY_CURRENT_USER (removed after it).
struct Place {
  platform::Machine& machine;
  std::string folder;  // "C:\KPCHECK\07"
  std::string key;     // "Software\KeeporaCheck\07"
  std::string File(const std::string& name) const { return folder + "\\" + name; }
};

struct Case {
  const char* area;  // files, attributes, short names, search, profile, registry
  const char* name;
  // The answer Windows 95 and 98 give, as the case words it.
  const char* expected;
  std::function<std::string(Place&)> run;
  // Why Wine answers otherwise (its answer is then not compared), or nullptr.
  const char* wineDiffers = nullptr;
};

const std::vector<Case>& Cases();

// Makes the case's folder (empty) and key (absent); removes them again afterwards.
void Prepare(Place& place);
void CleanUp(Place& place);

}  // namespace keepora::contract
