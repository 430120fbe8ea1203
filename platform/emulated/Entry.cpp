/*
 * Shared entry of the programs. ProgramEntry parses the arguments with ParseEntryArguments,
 * answers help and version, and passes the options to RunProgram. RunProgram chooses the interface
 * kind, opens the machine, and builds the interface in layers: the backend, a transcript into a
 * new record under runs/, and RunUi, which remembers the last message box. It then logs run-start,
 * runs the program, maps how it ended to an exit status and logs run-end. RunUi's last box and
 * KeepfaceHint together turn a start of the interface program into a note naming the matching
 * command.
 */
#include "platform/Entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "platform/EventLog.h"
#include "platform/Processes.h"
#include "platform/Text.h"
#include "platform/emulated/HostFolder.h"
#include "platform/ui/ConsoleUi.h"
#include "platform/ui/Transcript.h"
#include "platform/ui/WindowUi.h"

namespace keepora::platform {

namespace {

// "PROGRAM" is replaced by the program's own name in ProgramEntry when an argument error is
// printed.
constexpr const char* kUsage =
    "usage: PROGRAM [--machine DIR] [--ui window|console|script:FILE|window+script:FILE] "
    "[--transcript FILE] [WORDS...]";

// Argument errors carry the invalid-parameter code and end with the usage line.
Error BadArguments(const std::string& why) {
  return MakeError(kErrorInvalidParameter, why + "\n" + kUsage);
}

// A machine folder as a host shell would need it typed.
std::string ShellWord(const std::string& word) {
  // A word made only of these characters is typed as it is; "machine" stays machine.
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_-./=:,+@") == std::string::npos)
    return word;
  // Any other word is single-quoted, each quote written as '\'' (close, escaped quote, reopen):
  // "it's" becomes 'it'\''s', and an empty word becomes ''.
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Around the run's interface: remembers the last box, so that a start of the interface program
// can be explained by what the box asked.
class RunUi : public UserInterface {
 public:
  // echo: where a note is printed as well, for an interface that has no line of its own for it
  // (the windows and the script); null for the console, which prints it itself.
  RunUi(std::unique_ptr<UserInterface> inner, std::ostream* echo)
      : inner_(std::move(inner)), echo_(echo) {}
  // The text is kept before forwarding, so it is remembered even when the inner interface throws.
  Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                    const std::string& caption) override {
    lastBox_ = text;
    return inner_->MessageBox(text, buttons, icon, caption);
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& defaultText) override {
    return inner_->InputBox(prompt, caption, defaultText);
  }
  FileDialogAnswer OpenFileDialog(const std::string& title, const std::string& filter,
                                  int flags) override {
    return inner_->OpenFileDialog(title, filter, flags);
  }
  void SetPointer(Pointer pointer) override { inner_->SetPointer(pointer); }
  void Show(Window& window) override { inner_->Show(window); }
  void Hide(Window& window) override { inner_->Hide(window); }
  void Update(Window& window) override { inner_->Update(window); }
  void DoEvents() override { inner_->DoEvents(); }
  void WaitOn(Window& window, const std::function<bool()>& done) override {
    inner_->WaitOn(window, done);
  }
  // The inner interface shows the note first; the echo prefixes it with ">> " and indents
  // continuation lines by three spaces, so "a\nb" prints ">> a" then "   b". It flushes so the
  // note comes before later output.
  void Note(const std::string& text) override {
    inner_->Note(text);
    if (echo_) {
      std::string line = ">> ";
      // Each newline is followed by three spaces, aligning later lines under the text after ">> ".
      for (char c : text) line += c == '\n' ? std::string("\n   ") : std::string(1, c);
      *echo_ << line << '\n';
      echo_->flush();
    }
  }
  void Finish() override { inner_->Finish(); }
  const std::string& lastBox() const { return lastBox_; }

 private:
  std::unique_ptr<UserInterface> inner_;
  std::ostream* echo_ = nullptr;
  std::string lastBox_;
};

// MACHINE/runs/NNNNNN-PROGRAM.jsonl, made anew for this run (a number no other run took), open
// for appending; the oldest runs beyond kRunsKept are removed. Every step goes through the machine
// folder's own file layer, so a link at runs/ or at a record is refused and never followed.
using RunFile = RunRecord;
Result<RunFile> NewRunFile(const std::filesystem::path& machineDir, const std::string& program,
                           int& number) {
  const host::HostFolder folder(machineDir);
  if (Status made = folder.MakeFolders("runs"); !made) return made.error();
  Result<std::vector<std::string>> listed = folder.List("runs");
  if (!listed) return listed.error();
  std::vector<std::string> names;
  int highest = 0;
  for (const std::string& name : *listed) {
    // Only names of six digits followed by '-' are run records; other entries are neither counted
    // nor removed.
    if (name.size() < 7 || name[6] != '-' ||
        name.substr(0, 6).find_first_not_of("0123456789") != std::string::npos)
      continue;
    names.push_back(name);
    // The first six characters are digits here, so stoi reads them as the run number.
    highest = std::max(highest, std::stoi(name.substr(0, 6)));
  }
  // With kRunsKept K and M record names, the first M-K+1 names in listing order are removed,
  // leaving K-1 plus the new one; a removal that fails is ignored.
  for (std::size_t i = 0; i + kRunsKept <= names.size(); ++i)
    (void)folder.Remove(std::filesystem::path("runs") / names[i]);
  // O_EXCL makes the open fail with already-exists when another run took the number, so up to 100
  // following numbers are tried. Numbers wrap modulo 1000000 to stay six digits: after 999999
  // comes 000000. Any other error ends the search at once.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "%06d-", (highest + attempt) % 1000000);
    const std::filesystem::path rel = std::filesystem::path("runs") / (leaf + program + ".jsonl");
    Result<int> opened = folder.Open(rel, O_RDWR | O_APPEND | O_CREAT | O_EXCL);
    if (opened) {
      number = (highest + attempt) % 1000000;
      return RunFile{machineDir / rel, *opened, number};
    }
    if (opened.code() != kErrorAlreadyExists) return opened.error();
  }
  return MakeError(kErrorAlreadyExists, "no free run number in " + (machineDir / "runs").string());
}

// The answer lines of a script file (CR LF or LF); blank lines are left out.
Result<std::vector<std::string>> ReadScript(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return BadArguments("cannot read the script " + file.string());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// Options and words may be mixed. Anything not starting with "--", except "-h", is a word, and
// after "--" every argument is a word. A value is given as "--opt=value" or as the next argument.
// Of several --ui options the last wins; --machine falls back to KEEPORA_MACHINE, then "machine".
Result<EntryOptions> ParseEntryArguments(const std::vector<std::string>& args) {
  EntryOptions options;
  std::optional<std::filesystem::path> machine;
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "-h") {
      options.help = true;
      continue;
    }
    // rfind with position 0 only tests for the "--" prefix.
    if (optionsEnded || arg.rfind("--", 0) != 0) {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // Only these three options take values; any other is refused by the part before '='.
    if (name != "--machine" && name != "--ui" && name != "--transcript")
      return BadArguments("unknown option " + name);
    if (!value) {
      if (i + 1 >= args.size()) return BadArguments("the option " + name + " needs a value");
      // The next argument is taken even when it starts with "--": "--machine --ui" sets the
      // machine folder to "--ui".
      value = args[++i];
    }
    // An empty value is refused in both forms, e.g. "--machine=".
    if (value->empty()) return BadArguments("the option " + name + " needs a value");
    if (name == "--machine") {
      machine = *value;
    } else if (name == "--transcript") {
      options.ui.transcript = *value;
    } else if (*value == "console") {
      options.ui.kind = UiOptions::Console;
      // Choosing console or window drops lines read for an earlier script choice.
      options.ui.scriptLines.clear();
      options.ui.chosen = true;
    } else if (*value == "window") {
      options.ui.kind = UiOptions::Window;
      options.ui.scriptLines.clear();
      options.ui.windowScript = false;
      options.ui.chosen = true;
    } else if (value->rfind("script:", 0) == 0 && value->size() > 7) {
      // The size check above requires a file name, so a bare "script:" falls to the error branch.
      auto lines = ReadScript(value->substr(7));
      if (!lines) return lines.error();
      options.ui.kind = UiOptions::Script;
      options.ui.scriptLines = std::move(*lines);
      options.ui.chosen = true;
    } else if (value->rfind("window+script:", 0) == 0 && value->size() > 14) {
      // The windows are shown but answered from the script, which windowScript marks.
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
  // An empty KEEPORA_MACHINE counts as unset.
  if (!machine) {
    const char* env = std::getenv("KEEPORA_MACHINE");
    machine = (env && *env) ? std::filesystem::path(env) : std::filesystem::path("machine");
  }
  options.machineDir = *machine;
  // The words are joined by single spaces: "save" and "C:\X" give "save C:\X". Their original
  // spacing and quoting are lost.
  for (size_t i = 0; i < words.size(); ++i) options.commandLine += (i ? " " : "") + words[i];
  return options;
}

// Only a program whose last part (after \, / or :) is keepface or keepface.exe, in any case, gets
// a hint; any other program gets "". The labels are looked for anywhere in the last box, ignoring
// case, and the first label in kButtons order wins. A box naming "Save VMM32" hints "keepface
// save-vmm DIR".
std::string KeepfaceHint(const std::string& program, const std::string& lastBoxText,
                         const std::filesystem::path& machineDir) {
  std::string leaf = AsciiLower(program);
  if (auto slash = leaf.find_last_of("\\/:"); slash != std::string::npos)
    leaf = leaf.substr(slash + 1);
  if (leaf != "keepface.exe" && leaf != "keepface") return "";
  const std::string dir = ShellWord(machineDir.string());
  struct Button {
    const char* label;
    const char* command;
  };
  static const Button kButtons[] = {
      {"Save Current Files", "save"},
      {"Backup File Report", "report"},
      {"Save VMM32", "save-vmm"},
  };
  const std::string box = AsciiLower(lastBoxText);
  for (const auto& button : kButtons)
    if (box.find(AsciiLower(button.label)) != std::string::npos)
      return std::string("The interface program started. Its \"") + button.label +
             "\" is this command: keepface " + button.command + " " + dir;
  return "The interface program started. Its buttons are the keepface command: keepface --help "
         "(keepface save " +
         dir + " saves the current files)";
}

// The same record as a run makes, with its number discarded.
Result<RunRecord> NewRunRecord(const std::filesystem::path& machineDir,
                               const std::string& program) {
  int number = 0;
  return NewRunFile(machineDir, program, number);
}

// Empty unless words were given, verbs are declared and the whole line matches no verb exactly
// (case counts). With verbs save, report and save-vmm and the words "Save", it lists "save, report
// or save-vmm" and names withoutVerb as what ran.
std::string UnknownWordsNotice(const EntryOptions& options) {
  const std::string& words = options.commandLine;
  if (words.empty() || options.verbs.empty() ||
      std::find(options.verbs.begin(), options.verbs.end(), words) != options.verbs.end())
    return "";
  std::string list;
  for (std::size_t i = 0; i < options.verbs.size(); ++i)
    list += (i == 0 ? "" : i + 1 == options.verbs.size() ? " or " : ", ") + options.verbs[i];
  return options.program + ": \"" + words + "\" is not a command word (" + list +
         ", typed exactly so); " + options.withoutVerb + " ran instead.";
}

int RunProgram(const EntryOptions& chosen, const ProgramMain& main, std::ostream& err) {
  // A copy, so the default interface kind can be changed. Only when no --ui was given and the kind
  // is still Console are windows used, and only where the build has them and a display exists.
  EntryOptions options = chosen;
  // Without --ui: windows when there is a display and the build has them, else the console.
  if (!options.ui.chosen && options.ui.kind == UiOptions::Console && WindowUiBuilt() &&
      DisplayAvailable())
    options.ui.kind = UiOptions::Window;
  // Windows, whether chosen or defaulted, that cannot open give their reason and exit status 2.
  if (options.ui.kind == UiOptions::Window) {
    if (auto why = WindowUiUnavailable()) {
      err << *why << '\n';
      return 2;
    }
  }
  const std::string& name = options.program;
  // Only the defaulted console needs a terminal; an explicit --ui console reads standard input as
  // it is.
  if (options.ui.kind == UiOptions::Console && !options.ui.chosen && !isatty(STDIN_FILENO)) {
    err << name
        << ": there is no terminal to ask the user (standard input is not a terminal).\n"
           "Give --ui script:FILE with the answers, or --ui console to answer on standard "
           "input.\n";
    return 2;
  }
  auto machine = Machine::Open(options.machineDir);
  if (!machine) {
    err << name << ": " << machine.error().message << '\n';
    return 2;
  }
  UiOptions uiOptions = options.ui;
  uiOptions.err = &err;
  // The backend gets the error stream and the machine's file layer, so it can read the files it is
  // asked about.
  uiOptions.files = &(*machine)->files();
  std::unique_ptr<UserInterface> backend;
  // An exception while building the interface is reported as exit status 2.
  try {
    backend = MakeUserInterface(uiOptions);
  } catch (const std::exception& e) {
    err << name << ": " << e.what() << '\n';
    return 2;
  }
  // The run's own record in the machine folder, whatever --transcript says.
  int runNumber = 0;
  std::filesystem::path runFile;
  // TranscriptUi wraps the backend, so every exchange is written to the run's record through its
  // open descriptor.
  if (Result<RunFile> made = NewRunFile(options.machineDir, name, runNumber); made) {
    runFile = made->path;
    backend = std::make_unique<TranscriptUi>(std::move(backend),
                                             std::make_shared<TranscriptWriter>(made->fd));
  } else if (made.code() == kErrorAccessDenied) {
    // A link in the records' place is refused, as the machine refuses one in place of any of
    // its own files; a record that cannot be made on a full disk only goes unrecorded.
    err << name << ": " << made.error().message << '\n';
    return 2;
  }
  // Any other failure to make the record leaves runNumber 0 and runFile empty, so run-start
  // records an empty transcript. The console gets no echo, since it prints notes itself.
  auto ui = std::make_unique<RunUi>(std::move(backend),
                                    options.ui.kind == UiOptions::Console ? nullptr : &err);
  Machine& m = **machine;
  // The transcript is named relative to the machine folder.
  m.events().Append(
      "run-start",
      {{"program", name},
       {"words", options.commandLine},
       {"run", static_cast<long long>(runNumber)},
       {"transcript", runFile.empty() ? std::string() : "runs/" + runFile.filename().string()}});

  m.processes().SetProgramFolder(options.programFolder);
  // Only the console shows a viewed file, on standard output; the other interfaces view nothing.
  if (options.ui.kind == UiOptions::Console)
    m.processes().SetViewer(
        [](const std::string& hostPath) { ViewFileOnConsole(hostPath, std::cout); });
  else
    m.processes().SetViewer([](const std::string&) {});
  RunUi* runUi = ui.get();
  // The hook captures the local options and the RunUi; it is cleared after main returns, while
  // both still exist.
  m.processes().SetOnStart([runUi, &options](const std::string& program, const std::string&) {
    const std::string hint = KeepfaceHint(program, runUi->lastBox(), options.machineDir);
    if (!hint.empty()) runUi->Note(hint);
  });

  // Every write the host could not carry out was skipped as a failed step; the run names each
  // one at its end and, when it otherwise ended in order, ends with a status of its own.
  auto reportFailedWrites = [&] {
    // Names every failed write and returns whether there was any; each ending path calls it once.
    for (const Machine::FailedWrite& failed : (*machine)->FailedWrites())
      err << "Not written: " << failed.file << " (" << failed.reason << ")\n";
    return !(*machine)->FailedWrites().empty();
  };
  // An uncaught ProgramEnded counts as an orderly end with status 0; an abort gives 3, any other
  // exception 1.
  int status = 0;
  try {
    main(m, *ui, options.commandLine);
  } catch (const ProgramEnded&) {
  } catch (const RunAborted& aborted) {
    reportFailedWrites();
    err << "Run aborted: " << aborted.message << '\n';
    status = 3;
  } catch (const std::exception& e) {
    reportFailedWrites();
    err << "The program failed: " << e.what() << '\n';
    status = 1;
  } catch (...) {
    reportFailedWrites();
    err << "The program failed with an unknown error.\n";
    status = 1;
  }
  // Cleared before the checks below, so no later start reaches the hook.
  m.processes().SetOnStart(nullptr);
  // The notice about unknown words is printed whatever the status.
  if (const std::string notice = UnknownWordsNotice(options); !notice.empty())
    err << notice << '\n';
  // Only an orderly end finishes the interface; failed writes then turn status 0 into
  // kStatusWritesLeftUndone.
  if (status == 0) {
    ui->Finish();
    if (reportFailedWrites()) status = kStatusWritesLeftUndone;
  }
  // run-end carries the final status, including one changed by failed writes.
  m.events().Append("run-end", {{"program", name},
                                {"run", static_cast<long long>(runNumber)},
                                {"status", static_cast<long long>(status)}});
  return status;
}

// The about text is given a final newline when it lacks one and is followed by one blank line; an
// empty about adds nothing.
std::string ProgramUsage(const std::string& program, const std::string& about) {
  std::string text = "Usage: " + program +
                     " [--machine DIR] [--ui window|console|script:FILE|window+script:FILE]\n"
                     "    [--transcript FILE] [WORDS...]\n\n";
  text += about;
  if (!about.empty() && about.back() != '\n') text += '\n';
  if (!about.empty()) text += '\n';
  text +=
      "Options:\n"
      "  --machine DIR        the machine folder (default: $KEEPORA_MACHINE, then ./machine)\n"
      "  --ui window          boxes and windows on the desktop (the default where there is a\n"
      "                       display and the build has Qt)\n"
      "  --ui console         ask at this terminal (the default on a terminal otherwise): press\n"
      "                       the key in brackets\n"
      "  --ui script:FILE     take the answers from FILE, one a line (OK, Cancel, Yes, No,\n"
      "                       input TEXT, file C:\\PATH, click CONTROL, close, ...)\n"
      "  --ui window+script:FILE  the windows, answered from FILE\n"
      "  --transcript FILE    also write what was shown and answered to FILE (JSON Lines)\n"
      "  -h, --help           this text;  --version  the version\n"
      "  --                   the words after it reach the program's command line as they are\n"
      "\n"
      "Every run is recorded in the machine folder: keepora-machine log DIR shows the last runs.\n"
      "Exit status: 0 orderly end, 1 an unexpected error, 2 a machine or arguments that cannot\n"
      "be used, 3 a run aborted for want of an answer, 4 an orderly end that left a write\n"
      "undone (each is named on standard error).\n";
  return text;
}

// Returns 2 for bad arguments, 0 after help or version, and otherwise RunProgram's status.
int ProgramEntry(int argc, char** argv, const ProgramMain& main, const std::string& about,
                 const std::vector<std::string>& verbs, const std::string& withoutVerb) {
  // A file-size limit then fails the write (and the run says so) instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // The name is the last part of argv[0]; without arguments it is "program".
  std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "program";
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto options = ParseEntryArguments(args);
  if (!options) {
    std::string message = options.error().message;
    // Puts the program's name in place of the first "PROGRAM" in the usage line.
    if (auto at = message.find("PROGRAM"); at != std::string::npos) message.replace(at, 7, program);
    std::cerr << program << ": " << message << "\nRun \"" << program
              << " --help\" for the usage.\n";
    return 2;
  }
  if (options->help) {
    std::cout << ProgramUsage(program, about);
    return 0;
  }
  // Help is tested first, so giving both prints only the help.
  if (options->version) {
    std::cout << program << " (Keepora 2001) 1.0\n";
    return 0;
  }
  // These are set only here, since ParseEntryArguments does not know the program, its verbs or
  // what runs without one.
  options->program = program;
  options->verbs = verbs;
  options->withoutVerb = withoutVerb;
  int status = RunProgram(*options, main, std::cerr);
  // Flushes standard error so every message is out before the status is returned.
  std::cerr.flush();
  return status;
}

}  // namespace keepora::platform
