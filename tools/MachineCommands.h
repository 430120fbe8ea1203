// The commands of keepora-machine: create a machine and look inside it without the programs.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace keepora::tools {

// The usage text printed for "help" and after a wrong command line.
std::string MachineUsage();

// Runs one command (args without the program name). Returns the exit status: 0 on success,
// 1 when the command failed, 2 for a wrong command line.
int RunMachineCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace keepora::tools
