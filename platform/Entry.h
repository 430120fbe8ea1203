// The program entry: turns a host command line into a run of a program on a machine.
//   PROGRAM [--machine DIR] [--ui window|console|script:FILE|window+script:FILE] [--transcript
//   FILE] [WORDS…]
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "platform/ui/UserInterface.h"

namespace keepora::platform {

// Thrown to end the program in order (exit status 0). Not a std::exception, so that no guarded
// step can swallow it.
struct ProgramEnded {};

struct EntryOptions {
  std::string program = "program";  // the program's name for messages and run records
  bool help = false;                // --help or -h: print the usage and run nothing
  bool version = false;             // --version
  std::filesystem::path machineDir;
  UiOptions ui;
  std::string commandLine;  // the words, joined by single blanks
  // The folder the program runs from on the machine: a bare program name it starts is looked up
  // there first, and the machine's own programs take it as their current folder.
  std::string programFolder = "C:\\Keepora";
  // The program's command words, matched exactly, and what it does for any other words; with
  // words that match none, the run says so on standard error at its end.
  std::vector<std::string> verbs;
  std::string withoutVerb;
};

// The line that names words the program did not take as a command ("" when they were one or
// when the program has no command words).
std::string UnknownWordsNotice(const EntryOptions& options);

// The program: runs on the machine, talks to the user, sees the command line.
using ProgramMain =
    std::function<void(Machine& machine, UserInterface& ui, const std::string& commandLine)>;

inline constexpr int kRunsKept = 50;

// A new run record MACHINE/runs/NNNNNN-PROGRAM.jsonl, open for appending (the caller closes fd);
// the oldest records beyond kRunsKept are removed. A link at runs/ or in a record's place is
// refused (kErrorAccessDenied), never followed.
struct RunRecord {
  std::filesystem::path path;
  int fd = -1;
  int number = 0;
};
Result<RunRecord> NewRunRecord(const std::filesystem::path& machineDir, const std::string& program);

// Parses the host arguments (argv[0] excluded). On bad arguments returns an error message.
Result<EntryOptions> ParseEntryArguments(const std::vector<std::string>& args);

// The exit status of a run that ended in order but left a write undone (a full disk).
constexpr int kStatusWritesLeftUndone = 4;

// Opens the machine, makes the user interface and runs main. Returns the exit status: 0 for an
// orderly end, 1 for a program that failed, 2 for a machine or argument that cannot be used, 3 for
// a run aborted by the user interface, 4 (kStatusWritesLeftUndone) for an orderly end that left
// a write undone. Each write left undone is named in err ("Not written: FILE (REASON)") and in
// the events log. Messages go to err. Every run on a machine is recorded: "run-start" and
// "run-end" in events.log, and what the user saw and answered in MACHINE/runs/ (the last
// kRunsKept runs).
int RunProgram(const EntryOptions& options, const ProgramMain& main, std::ostream& err);

// main() of a program. about: the program's own lines of the --help text (its verbs).
// verbs and withoutVerb: as in EntryOptions.
int ProgramEntry(int argc, char** argv, const ProgramMain& main, const std::string& about = "",
                 const std::vector<std::string>& verbs = {}, const std::string& withoutVerb = "");

// The --help text of a program.
std::string ProgramUsage(const std::string& program, const std::string& about);

// What the console says when a program starts the interface program: the keepface command that
// does what the last box asked ("" when the program started is not the interface program).
std::string KeepfaceHint(const std::string& program, const std::string& lastBoxText,
                         const std::filesystem::path& machineDir);

}  // namespace keepora::platform
