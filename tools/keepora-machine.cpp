/*
 * Passes the words after the program name to RunMachineCommand and returns its exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/MachineCommands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return keepora::tools::RunMachineCommand(args, std::cout, std::cerr);
}
