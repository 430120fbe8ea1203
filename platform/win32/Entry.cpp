// The program entry on the Windows computer: Safe.exe and Exit.exe act on the computer they run
// on (there is no --machine), talk through message boxes, or take the answers from a script
// (--ui script:FILE) and write what was shown and answered to a transcript (--transcript FILE),
// as on the emulated computer. Every run is recorded in the event log beside the program.
#include <cstdio>
#include <iostream>

#include "platform/Entry.h"
#include "platform/EventLog.h"
#include "platform/Text.h"
#include "platform/ui/ScriptUi.h"
#include "platform/ui/Transcript.h"
#include "platform/win32/DesktopUi.h"
#include "platform/win32/Win32.h"

namespace keepora::platform {

namespace {

struct Arguments {
  bool help = false;
  bool version = false;
  std::string script;      // --ui script:FILE
  std::string transcript;  // --transcript FILE
  std::string words;       // the program's command line
};

Result<Arguments> Parse(const std::vector<std::string>& args) {
  Arguments parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.rfind("--", 0) != 0) {
      if (!optionsEnded && arg == "-h") {
        parsed.help = true;
        continue;
      }
      parsed.words += (parsed.words.empty() ? "" : " ") + arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "--version") {
      (arg == "--help" ? parsed.help : parsed.version) = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (const size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name == "--machine")
      return MakeError(kErrorInvalidParameter,
                       "--machine names an emulated computer; on Windows the program acts on the "
                       "computer it runs on");
    if (name != "--ui" && name != "--transcript")
      return MakeError(kErrorInvalidParameter, "unknown option " + name);
    if (!value) {
      if (i + 1 >= args.size())
        return MakeError(kErrorInvalidParameter, "the option " + name + " needs a value");
      value = args[++i];
    }
    if (value->empty())
      return MakeError(kErrorInvalidParameter, "the option " + name + " needs a value");
    if (name == "--transcript") {
      parsed.transcript = *value;
    } else if (*value == "window") {
      parsed.script.clear();
    } else if (value->rfind("script:", 0) == 0 && value->size() > 7) {
      parsed.script = value->substr(7);
    } else {
      return MakeError(
          kErrorInvalidParameter,
          "--ui takes \"window\" or \"script:FILE\" on Windows, not \"" + *value + "\"");
    }
  }
  return parsed;
}

// "Safe" of "C:\Keepora\Safe.exe".
std::string ProgramName(const char* argv0) {
  std::string name = argv0 != nullptr ? argv0 : "program";
  if (const size_t cut = name.find_last_of("\\/:"); cut != std::string::npos)
    name = name.substr(cut + 1);
  if (name.size() > 4 && AsciiUpper(name.substr(name.size() - 4)) == ".EXE")
    name.resize(name.size() - 4);
  return name;
}

// True when the program was given a standard error to write to (started from a console or by a
// test); a program started from the desktop has none.
bool HasStandardError() {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  return err != nullptr && err != INVALID_HANDLE_VALUE;
}

// Text for the user: on standard error when the program has one, else (when it matters to a user
// at the desktop) in a box.
void Tell(const std::string& program, const std::string& text, bool inBox) {
  if (HasStandardError())
    std::cerr << text << std::flush;
  else if (inBox)
    win32::ShowRunMessage(program, text);
}

// What the user asked to see (the usage, the version): on standard output, or in a box.
void Show(const std::string& program, const std::string& text) {
  if (HasStandardError())
    std::cout << text << std::flush;
  else
    win32::ShowRunMessage(program, text);
}

}  // namespace

std::string win32::ProgramFolder() {
  char buffer[MAX_PATH + 1];
  const DWORD n = ::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  std::string path(buffer, n < sizeof buffer ? n : 0);
  const size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string("C:\\Keepora") : path.substr(0, cut);
}

std::string ProgramUsage(const std::string& program, const std::string& about) {
  std::string text =
      "Usage: " + program + " [--ui window|script:FILE] [--transcript FILE] [WORDS...]\n\n";
  text += about;
  if (!about.empty() && about.back() != '\n') text += '\n';
  if (!about.empty()) text += '\n';
  text +=
      "Options:\n"
      "  --ui window          message boxes on the desktop (the default)\n"
      "  --ui script:FILE     take the answers from FILE, one a line (OK, Cancel, Yes, No, ...)\n"
      "  --transcript FILE    also write what was shown and answered to FILE (JSON Lines)\n"
      "  -h, --help           this text;  --version  the version\n\n"
      "The program acts on this computer. Each run is recorded in Events.log beside it.\n";
  return text;
}

int ProgramEntry(int argc, char** argv, const ProgramMain& main, const std::string& about,
                 const std::vector<std::string>& /*verbs*/, const std::string& /*withoutVerb*/) {
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Result<Arguments> parsed = Parse(args);
  if (!parsed) {
    Tell(program,
         program + ": " + parsed.error().message + "\nRun \"" + program +
             " --help\" for the usage.\n",
         true);
    return 2;
  }
  if (parsed->help) {
    Show(program, ProgramUsage(program, about));
    return 0;
  }
  if (parsed->version) {
    Show(program, program + " (Keepora 2001) 1.0\n");
    return 0;
  }
  const bool desktop = parsed->script.empty();
  const std::string folder = win32::ProgramFolder();
  auto machine = Machine::OpenThisComputer(folder);
  if (!machine) {
    Tell(program, program + ": " + machine.error().message + "\n", desktop);
    return 2;
  }
  Machine& m = **machine;
  std::unique_ptr<UserInterface> ui;
  try {
    // The transcript also records each window's state after an event the user applied to it, as
    // on the emulated computer.
    std::shared_ptr<TranscriptWriter> writer;
    WindowObserver afterEvent;
    if (!parsed->transcript.empty()) {
      writer = std::make_shared<TranscriptWriter>(parsed->transcript);
      afterEvent = [writer](Window& window) { writer->WindowLine(window, "state"); };
    }
    if (desktop) {
      ui = win32::MakeDesktopUi();
    } else {
      Result<std::string> text = m.files().ReadFile(parsed->script);
      if (!text) {
        Tell(program, program + ": cannot read the script " + parsed->script + "\n", false);
        return 2;
      }
      std::vector<std::string> lines;
      for (const TextLine& line : SplitLines(*text))
        if (line.text.find_first_not_of(" \t") != std::string_view::npos)
          lines.emplace_back(line.text);
      ui = std::make_unique<ScriptUi>(std::move(lines), std::cerr, afterEvent);
    }
    if (writer) ui = std::make_unique<TranscriptUi>(std::move(ui), writer);
  } catch (const std::exception& e) {
    Tell(program, program + ": " + e.what() + "\n", desktop);
    return 2;
  }
  m.events().Append("run-start", {{"program", program}, {"words", parsed->words}});

  auto reportFailedWrites = [&] {
    std::string named;
    for (const Machine::FailedWrite& failed : m.FailedWrites())
      named += "Not written: " + failed.file + " (" + failed.reason + ")\n";
    if (!named.empty()) Tell(program, named, desktop);
    return !named.empty();
  };
  int status = 0;
  try {
    main(m, *ui, parsed->words);
  } catch (const ProgramEnded&) {
  } catch (const RunAborted& aborted) {
    reportFailedWrites();
    std::cerr << "Run aborted: " << aborted.message << '\n';
    status = 3;
  } catch (const std::exception& e) {
    reportFailedWrites();
    Tell(program, std::string("The program failed: ") + e.what() + "\n", desktop);
    status = 1;
  } catch (...) {
    reportFailedWrites();
    Tell(program, "The program failed with an unknown error.\n", desktop);
    status = 1;
  }
  if (status == 0) {
    ui->Finish();
    if (reportFailedWrites()) status = kStatusWritesLeftUndone;
  }
  m.events().Append("run-end", {{"program", program}, {"status", static_cast<long long>(status)}});
  std::cerr.flush();
  return status;
}

}  // namespace keepora::platform
