#include "Safe/SafeApp.h"
#include "platform/Entry.h"

int main(int argc, char** argv) {
  return keepora::platform::ProgramEntry(argc, argv, keepora::safe::SafeMain);
}
