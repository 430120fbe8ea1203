// The program entry: host arguments, and what a run ends with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Entry.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "tests/support/Support.h"

namespace keepora::platform {
namespace {

using test::TempDir;

// Runs with standard input taken from /dev/null (no terminal), whatever runs the tests.
class NoTerminal {
 public:
  // saved_ keeps a duplicate of the real standard input. Descriptor 0 is pointed at /dev/null, and
  // the extra descriptor from open is closed.
  NoTerminal() : saved_(dup(STDIN_FILENO)) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
  }
  ~NoTerminal() {
    // Restores the real standard input when the scope ends, then closes the saved copy.
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(ParseEntryArguments, OptionsAndWords) {
  // KEEPORA_MACHINE supplies the machine folder whenever no --machine option is given.
  setenv("KEEPORA_MACHINE", "/env/machine", 1);
  struct Case {
    std::vector<std::string> args;
    std::string machine, commandLine, transcript;
    bool console;
  };
  // Options may come before or after words, and --machine=V equals --machine V. Words that are not
  // options are joined with single spaces into the command line. After "--" every argument is a
  // word, and "/s" and "-x" are words too. The console UI is the default.
  const Case cases[] = {
      {{}, "/env/machine", "", "", true},
      {{"setup"}, "/env/machine", "setup", "", true},
      {{"--machine", "M", "log", "extra", "words"}, "M", "log extra words", "", true},
      {{"--machine=M2", "--transcript", "t.jsonl", "Uninstall"},
       "M2",
       "Uninstall",
       "t.jsonl",
       true},
      {{"--ui", "console", "--", "--machine", "x"}, "/env/machine", "--machine x", "", true},
      {{"update", "--machine", "M"}, "M", "update", "", true},
      {{"/s", "-x"}, "/env/machine", "/s -x", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto parsed = ParseEntryArguments(c.args);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed->machineDir, c.machine);
    EXPECT_EQ(parsed->commandLine, c.commandLine);
    EXPECT_EQ(parsed->ui.transcript, c.transcript);
    EXPECT_EQ(parsed->ui.kind == UiOptions::Console, c.console);
  }
  // ui.chosen is set only when --ui is given explicitly.
  EXPECT_FALSE(ParseEntryArguments({"setup"})->ui.chosen);
  // -h is help, never a boot; after "--" it is a word of the command line.
  EXPECT_TRUE(ParseEntryArguments({"-h"})->help);
  // --help after a word still asks for help.
  EXPECT_TRUE(ParseEntryArguments({"log", "--help"})->help);
  EXPECT_TRUE(ParseEntryArguments({"--version"})->version);
  auto passed = ParseEntryArguments({"--", "-h", "--help"});
  EXPECT_FALSE(passed->help);
  EXPECT_EQ(passed->commandLine, "-h --help");
  EXPECT_TRUE(ParseEntryArguments({"--ui", "console"})->ui.chosen);

  // With neither the option nor the variable, the machine folder defaults to "machine".
  unsetenv("KEEPORA_MACHINE");
  EXPECT_EQ(ParseEntryArguments({})->machineDir, "machine");
}

TEST(ParseEntryArguments, BadArgumentsAreRefused) {
  // Each refusal names its reason and includes the usage text. An empty value after "=" and an
  // empty script path count as missing, and an unreadable script file is refused here, before any
  // run.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--verbose"}, "unknown option --verbose"},
      {{"--machine"}, "needs a value"},
      {{"--transcript="}, "needs a value"},
      {{"--ui", "windows"}, "--ui takes"},
      {{"--ui", "script:"}, "--ui takes"},
      {{"--ui", "script:/nonexistent/answers.txt"}, "cannot read the script"},
  };
  for (const auto& [args, why] : cases) {
    SCOPED_TRACE(why);
    auto parsed = ParseEntryArguments(args);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().message.find(why), std::string::npos) << parsed.error().message;
    EXPECT_NE(parsed.error().message.find("usage:"), std::string::npos);
  }
}

TEST(ParseEntryArguments, ScriptFileLinesInCrLfOrLf) {
  TempDir dir;
  // Mixed line ends: CRLF and LF both end a line, the empty line is dropped, inner and trailing
  // spaces are kept, and the last line needs no line end.
  std::ofstream(dir.path() / "answers.txt", std::ios::binary)
      << "OK\r\ninput two  words \r\n\r\nfile C:\\X.CAB\nclick Command1(2)";
  auto parsed = ParseEntryArguments({"--ui", "script:" + (dir.path() / "answers.txt").string()});
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(parsed->ui.kind, UiOptions::Script);
  EXPECT_TRUE(parsed->ui.chosen);
  EXPECT_EQ(
      parsed->ui.scriptLines,
      (std::vector<std::string>{"OK", "input two  words ", "file C:\\X.CAB", "click Command1(2)"}));
}

// Both refusals happen before the program starts and give status 2. One is a console UI with no
// terminal, the other a machine folder that does not exist; main is not called in either case.
TEST(RunProgram, RefusesWithoutATerminalOrAMachine) {
  TempDir dir;
  bool ran = false;
  ProgramMain main = [&](Machine&, UserInterface&, const std::string&) { ran = true; };

  EntryOptions console;
  console.machineDir = dir.path();
  std::ostringstream err;
  {
    // The scope restores standard input before the second part.
    NoTerminal noTerminal;
    EXPECT_EQ(RunProgram(console, main, err), 2);
  }
  EXPECT_NE(err.str().find("no terminal"), std::string::npos) << err.str();

  EntryOptions script;
  script.machineDir = dir.path() / "not-a-machine";
  script.ui.kind = UiOptions::Script;
  script.ui.chosen = true;
  std::ostringstream err2;
  EXPECT_EQ(RunProgram(script, main, err2), 2);
  EXPECT_FALSE(err2.str().empty());
  EXPECT_FALSE(ran);
}

// How a run ends, on a real machine.
class RunEnds : public testing::Test {
 protected:
  // A fresh machine for each test. Options makes script-driven runs with the command line "setup".
  test::TestMachine machine;
  std::ostringstream err;
  EntryOptions Options(std::vector<std::string> answers) {
    EntryOptions o;
    o.machineDir = machine.dir();
    o.ui.kind = UiOptions::Script;
    o.ui.chosen = true;
    o.ui.scriptLines = std::move(answers);
    o.commandLine = "setup";
    return o;
  }
};

// Status 0 means every box was answered. Status 3 means the script ran out or gave an answer the
// box's buttons do not have, as "Yes" does for an OK box.
TEST_F(RunEnds, StatusPerEnd) {
  auto askTwice = [](Machine&, UserInterface& ui, const std::string& commandLine) {
    EXPECT_EQ(commandLine, "setup");
    ui.MessageBox("One", Buttons::OK, Icon::None, "Safe");
    ui.MessageBox("Two", Buttons::OK, Icon::None, "Safe");
  };
  EXPECT_EQ(RunProgram(Options({"OK", "OK"}), askTwice, err), 0);
  EXPECT_EQ(err.str(), "");

  // Clears the error stream so each run is judged on its own output.
  err.str("");
  EXPECT_EQ(RunProgram(Options({"OK"}), askTwice, err), 3);
  EXPECT_NE(err.str().find("Run aborted: the script has no answer left"), std::string::npos)
      << err.str();

  err.str("");
  EXPECT_EQ(RunProgram(Options({"Yes"}), askTwice, err), 3);
  EXPECT_NE(err.str().find("does not fit"), std::string::npos) << err.str();

  err.str("");
  auto ends = [](Machine&, UserInterface& ui, const std::string&) {
    ui.MessageBox("Bye", Buttons::OK, Icon::None, "Safe");
    throw ProgramEnded{};
  };
  // ProgramEnded ends the run normally with 0. The two answers left over are still reported.
  EXPECT_EQ(RunProgram(Options({"OK", "Yes", "No"}), ends, err), 0);
  EXPECT_NE(err.str().find("Unused script answers (2)"), std::string::npos) << err.str();

  err.str("");
  auto fails = [](Machine&, UserInterface&, const std::string&) {
    throw std::logic_error("broken");
  };
  // Any other exception gives status 1, and its message reaches the error stream.
  EXPECT_EQ(RunProgram(Options({}), fails, err), 1);
  EXPECT_NE(err.str().find("broken"), std::string::npos) << err.str();
}

// A write the host refused is skipped like any failed step, but the run names it at its end and
// ends with a status of its own when it otherwise ended in order.
TEST_F(RunEnds, WritesLeftUndoneAreNamedAndGiveTheirOwnStatus) {
  auto refused = [](Machine& m, UserInterface& ui, const std::string&) {
    m.files().ReportWriteFailure("C:\\Keepora\\Vmm32.vxd", "File too large");
    m.files().ReportWriteFailure("C:\\WINDOWS\\Keepora.ini", "No space left on device");
    ui.MessageBox("Done", Buttons::OK, Icon::None, "Safe");
    throw ProgramEnded{};
  };
  EXPECT_EQ(RunProgram(Options({"OK"}), refused, err), kStatusWritesLeftUndone);
  EXPECT_EQ(err.str(),
            "Not written: C:\\Keepora\\Vmm32.vxd (File too large)\n"
            "Not written: C:\\WINDOWS\\Keepora.ini (No space left on device)\n");
  // An aborted run keeps its own status, and still names what it left undone.
  err.str("");
  // With no answers the run aborts at the first box, so it keeps status 3 instead of
  // kStatusWritesLeftUndone.
  EXPECT_EQ(RunProgram(Options({}), refused, err), 3);
  EXPECT_NE(err.str().find("Not written: C:\\Keepora\\Vmm32.vxd"), std::string::npos) << err.str();
}

// The transcript is never written through a link.
TEST_F(RunEnds, ATranscriptThatIsALinkIsRefused) {
  test::TempDir outside;
  const std::filesystem::path link = outside.path() / "transcript.jsonl";
  // The link points at a file that does not exist. The run must not create that file through the
  // link.
  std::filesystem::create_symlink(outside.path() / "elsewhere.jsonl", link);
  EntryOptions o = Options({});
  o.ui.transcript = link;
  bool ran = false;
  EXPECT_EQ(RunProgram(
                o, [&](Machine&, UserInterface&, const std::string&) { ran = true; }, err),
            2);
  EXPECT_FALSE(ran);
  EXPECT_NE(err.str().find("symbolic link"), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "elsewhere.jsonl"));
}

// The program runs from C:\Keepora: a bare name it starts is found there before the Windows
// folders, and the machine's own programs work in that folder.
TEST_F(RunEnds, ProgramsStartFromTheProductFolder) {
  auto starts = [](Machine& m, UserInterface&, const std::string&) {
    // The bare name Keepface.exe resolves to the product folder, as events.log shows. The log
    // writes the path as JSON, so the expected text doubles each backslash.
    auto started = m.processes().Start("Keepface.exe /setup", kShowNormalFocus, false);
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error().message);
    // regedit /e gives a relative file name. Here.reg landing in C:\Keepora shows the started
    // program works in the product folder.
    EXPECT_TRUE(m.processes().Start("regedit /e Here.reg HKEY_CURRENT_USER", kShowHide, true).ok());
  };
  EXPECT_EQ(RunProgram(Options({}), starts, err), 0) << err.str();
  auto m = machine.Open();
  EXPECT_TRUE(m->files().Stat("C:\\Keepora\\Here.reg").ok());
  std::ifstream log(machine.dir() / "events.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("\"program\":\"C:\\\\Keepora\\\\Keepface.exe\""), std::string::npos)
      << text.str();
}

}  // namespace
}  // namespace keepora::platform
