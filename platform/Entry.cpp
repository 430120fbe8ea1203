/*
 * Turns host arguments into EntryOptions and runs one program on a machine through a chosen user
 * interface, mapping each way the run ends to an exit status. ProgramEntry parses argv with
 * ParseEntryArguments and hands the options to RunProgram. RunProgram picks the interface kind,
 * opens the machine and builds the interface from it, sets the viewer, then calls main. Writes the
 * machine could not carry out are named on err once main has been entered, whichever way it ends.
 */
#include "platform/Entry.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "platform/ui/ConsoleUi.h"
#include "platform/ui/WindowUi.h"

namespace keepora::platform {

namespace {

constexpr const char* kUsage =
    "usage: PROGRAM [--machine DIR] [--ui window|console|script:FILE|window+script:FILE] "
    "[--transcript FILE] [WORDS...]";

// The usage keeps the literal PROGRAM; only ProgramEntry swaps in the real program name before
// printing.
Error BadArguments(const std::string& why) {
  return MakeError(kErrorInvalidParameter, why + "\n" + kUsage);
}

// The answer lines of a script file (CR LF or LF); blank lines are left out.
Result<std::vector<std::string>> ReadScript(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return BadArguments("cannot read the script " + file.string());
  std::vector<std::string> lines;
  // getline splits on LF only, so one trailing CR is stripped to read CR LF files alike; lines of
  // only blanks and tabs are dropped, so a script cannot hold an empty answer.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

Result<EntryOptions> ParseEntryArguments(const std::vector<std::string>& args) {
  EntryOptions options;
  std::optional<std::filesystem::path> machine;
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Anything not starting with "--" is a word, so "-h" is a word here; after a bare "--" every
    // argument is a word, even "--ui".
    if (optionsEnded || arg.rfind("--", 0) != 0) {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    // Both "--ui=console" and "--ui console" are taken; the "=" form never consumes the next
    // argument.
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name != "--machine" && name != "--ui" && name != "--transcript")
      return BadArguments("unknown option " + name);
    if (!value) {
      if (i + 1 >= args.size()) return BadArguments("the option " + name + " needs a value");
      value = args[++i];
    }
    // Refuses "--machine=" as well as a following empty argument.
    if (value->empty()) return BadArguments("the option " + name + " needs a value");
    if (name == "--machine") {
      machine = *value;
    } else if (name == "--transcript") {
      options.ui.transcript = *value;
    } else if (*value == "console") {
      options.ui.kind = UiOptions::Console;
      options.ui.scriptLines.clear();
      options.ui.chosen = true;
    } else if (*value == "window") {
      options.ui.kind = UiOptions::Window;
      options.ui.scriptLines.clear();
      options.ui.windowScript = false;
      options.ui.chosen = true;
    } else if (value->rfind("script:", 0) == 0 && value->size() > 7) {
      auto lines = ReadScript(value->substr(7));
      if (!lines) return lines.error();
      options.ui.kind = UiOptions::Script;
      options.ui.scriptLines = std::move(*lines);
      options.ui.chosen = true;
    } else if (value->rfind("window+script:", 0) == 0 && value->size() > 14) {
      auto lines = ReadScript(value->substr(14));
      if (!lines) return lines.error();
      options.ui.kind = UiOptions::Window;
      options.ui.scriptLines = std::move(*lines);
      options.ui.windowScript = true;
      options.ui.chosen = true;
    } else {
      return BadArguments(
          "--ui takes \"window\", \"console\", \"script:FILE\" or \"window+script:FILE\", not "
          "\"" +
          *value + "\"");
    }
  }
  // Without --machine, a non-empty KEEPORA_MACHINE is used, else the relative folder "machine".
  if (!machine) {
    const char* env = std::getenv("KEEPORA_MACHINE");
    machine = (env && *env) ? std::filesystem::path(env) : std::filesystem::path("machine");
  }
  options.machineDir = *machine;
  // Example: words {"add", "x"} give "add x"; no words leave it empty.
  for (size_t i = 0; i < words.size(); ++i) options.commandLine += (i ? " " : "") + words[i];
  return options;
}

int RunProgram(const EntryOptions& chosen, const ProgramMain& main, std::ostream& err) {
  EntryOptions options = chosen;
  // Without --ui: windows when there is a display and the build has them, else the console.
  if (!options.ui.chosen && options.ui.kind == UiOptions::Console && WindowUiBuilt() &&
      DisplayAvailable())
    options.ui.kind = UiOptions::Window;
  if (options.ui.kind == UiOptions::Window) {
    if (auto why = WindowUiUnavailable()) {
      err << *why << '\n';
      return 2;
    }
  }
  // A default console with no terminal on standard input is refused; an explicit --ui console
  // reads answers from standard input.
  if (options.ui.kind == UiOptions::Console && !options.ui.chosen && !isatty(STDIN_FILENO)) {
    err << "There is no terminal to ask the user: standard input is not a terminal. Give "
           "--ui script:FILE with the answers, or --ui console to answer on standard input.\n";
    return 2;
  }
  auto machine = Machine::Open(options.machineDir);
  if (!machine) {
    err << machine.error().message << '\n';
    return 2;
  }
  UiOptions uiOptions = options.ui;
  uiOptions.err = &err;
  // The interface keeps a pointer into the machine; ui is declared after machine, so it is
  // destroyed first.
  uiOptions.files = &(*machine)->files();
  std::unique_ptr<UserInterface> ui;
  try {
    ui = MakeUserInterface(uiOptions);
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return 2;
  }
  (*machine)->processes().SetProgramFolder(options.programFolder);
  if (options.ui.kind == UiOptions::Console)
    (*machine)->processes().SetViewer(
        [](const std::string& hostPath) { ViewFileOnConsole(hostPath, std::cout); });
  else
    (*machine)->processes().SetViewer([](const std::string&) {});

  // Every write the host could not carry out was skipped as a failed step; the run names each
  // one at its end and, when it otherwise ended in order, ends with a status of its own.
  auto reportFailedWrites = [&] {
    // Each failed write is printed; the list is read again to say whether any write failed.
    for (const Machine::FailedWrite& failed : (*machine)->FailedWrites())
      err << "Not written: " << failed.file << " (" << failed.reason << ")\n";
    return !(*machine)->FailedWrites().empty();
  };
  try {
    main(**machine, *ui, options.commandLine);
  } catch (const ProgramEnded&) {
  } catch (const RunAborted& aborted) {
    reportFailedWrites();
    err << "Run aborted: " << aborted.message << '\n';
    return 3;
  } catch (const std::exception& e) {
    reportFailedWrites();
    err << "The program failed: " << e.what() << '\n';
    return 1;
  } catch (...) {
    reportFailedWrites();
    err << "The program failed with an unknown error.\n";
    return 1;
  }
  // Reached only after main returns or throws ProgramEnded.
  ui->Finish();
  // Example: an orderly end with one failed write returns kStatusWritesLeftUndone (4).
  return reportFailedWrites() ? kStatusWritesLeftUndone : 0;
}

int ProgramEntry(int argc, char** argv, const ProgramMain& main) {
  // A file-size limit then fails the write (and the run says so) instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "program";
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto options = ParseEntryArguments(args);
  if (!options) {
    std::string message = options.error().message;
    // 7 is the length of "PROGRAM", so only its first occurrence is replaced.
    if (auto at = message.find("PROGRAM"); at != std::string::npos) message.replace(at, 7, program);
    std::cerr << program << ": " << message << '\n';
    return 2;
  }
  int status = RunProgram(*options, main, std::cerr);
  std::cerr.flush();
  return status;
}

}  // namespace keepora::platform
