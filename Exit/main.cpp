/*
 * Entry point of the shutdown guard: main passes the command line to ProgramEntry with ExitMain,
 * the help text, the accepted command words and kWithoutCommandWord, and returns whatever
 * ProgramEntry returns.
 */
#include "Exit/ExitApp.h"
#include "platform/Entry.h"

namespace {

// Help text handed to ProgramEntry together with the command words it describes.
constexpr const char* kAbout =
    "The shutdown guard: checks the machine against the records of the boot guard before the\n"
    "user leaves Windows, then offers shut down, restart, MS-DOS mode or log off. WORDS are the\n"
    "program's command line:\n"
    "  (none)     the checks and the exit dialog\n"
    "  startup    puts the boot guard back in the start-up list\n"
    "  update     records today as the install date\n"
    "  browse     records the web browser's path\n"
    "  icon       sets Explorer's icon cache size\n"
    "  Uninstall  removes the product\n";

}  // namespace

int main(int argc, char** argv) {
  return keepora::platform::ProgramEntry(argc, argv, keepora::exitguard::ExitMain, kAbout,
                                         keepora::exitguard::kCommandWords,
                                         keepora::exitguard::kWithoutCommandWord);
}
