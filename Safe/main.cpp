/*
 * Starts the boot guard by passing the arguments, SafeMain, this help text and the accepted
 * command words to the platform's program entry.
 */
#include "Safe/SafeApp.h"
#include "platform/Entry.h"

namespace {

// Help text for the program entry, with one line for each command word.
constexpr const char* kAbout =
    "The boot guard: checks and repairs the start-up files of the machine, as at a Windows\n"
    "start. WORDS are the program's command line:\n"
    "  (none)   the boot check of a Windows start\n"
    "  setup    installs the product, or updates it, then runs the boot check\n"
    "  log      writes the change report C:\\Keepora\\Keepora.txt and opens it\n"
    "  delete   takes the boot guard out of the start-up list\n";

}  // namespace

int main(int argc, char** argv) {
  // The process exit status is whatever the entry returns.
  return keepora::platform::ProgramEntry(argc, argv, keepora::safe::SafeMain, kAbout,
                                         keepora::safe::kCommandWords,
                                         keepora::safe::kWithoutCommandWord);
}
