// The platform's contract table on the Windows computer the program runs on (under Wine in the
// tests): the Win32 host answers each case. A case Wine is known to answer otherwise is run and
// its answer shown, but not compared. Exit status: 0 when every compared case gave the Windows 9x
// answer, 1 otherwise.
#include <cstdio>

#include "tests/contract/PlatformContract.h"

int main() {
  using namespace keepora;
  auto computer = platform::Machine::OpenThisComputer("C:\\KPCHECK");
  if (!computer) {
    std::fprintf(stderr, "%s\n", computer.error().message.c_str());
    return 2;
  }
  int failed = 0, differs = 0;
  const auto& cases = contract::Cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const contract::Case& c = cases[i];
    char number[8];
    std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(i));
    contract::Place place{**computer, std::string("C:\\KPCHECK\\") + number,
                          std::string("Software\\KeeporaCheck\\") + number};
    contract::Prepare(place);
    const std::string answer = c.run(place);
    contract::CleanUp(place);
    if (answer == c.expected) {
      std::printf("ok      %s: %s\n", c.area, c.name);
    } else if (c.wineDiffers != nullptr) {
      ++differs;
      std::printf("differs %s: %s\n        Windows 9x: \"%s\"  Wine: \"%s\" (%s)\n", c.area, c.name,
                  c.expected, answer.c_str(), c.wineDiffers);
    } else {
      ++failed;
      std::printf("FAILED  %s: %s\n        expected \"%s\", got \"%s\"\n", c.area, c.name,
                  c.expected, answer.c_str());
    }
  }
  // The cases' folders are gone; the event log of the run is the last file of C:\KPCHECK.
  (void)(*computer)->files().DeleteFile("C:\\KPCHECK\\Events.log");
  (void)(*computer)->files().RemoveDirectory("C:\\KPCHECK");
  std::printf("%zu cases: %zu as Windows 9x, %d known to differ on Wine, %d failed\n", cases.size(),
              cases.size() - failed - differs, differs, failed);
  return failed == 0 ? 0 : 1;
}
