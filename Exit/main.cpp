#include "Exit/ExitApp.h"
#include "platform/Entry.h"

int main(int argc, char** argv) {
  return keepora::platform::ProgramEntry(argc, argv, keepora::exitguard::ExitMain);
}
