/*
 * Passes the words after the program name to RunKeepface and returns its exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/Keepface.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return keepora::tools::RunKeepface(args, std::cout, std::cerr);
}
