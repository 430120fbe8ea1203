// keepface: the product's interface program as a command. It does what the buttons of the
// interface do (save the current files, save Vmm32.vxd, refresh the second-level store, the
// backup file report) and sets the switches that only the interface writes in Keepora.ini.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace keepora::tools {

std::string KeepfaceUsage();

// Runs one command (args without the program name). Exit status: 0 done (report: every file
// matches its saved size), 1 failed or refused (report: a file differs), 2 wrong command line.
int RunKeepface(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace keepora::tools
