#include <iostream>

int main() {
  std::cerr << "keepora-machine: not built yet\n";
  return 1;
}
