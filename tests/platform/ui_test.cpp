// The user interface backends and the transcript.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Json.h"
#include "platform/ui/ConsoleUi.h"
#include "platform/ui/ScriptUi.h"
#include "platform/ui/Transcript.h"
#include "platform/ui/UserInterface.h"
#include "tests/support/Support.h"

namespace keepora::platform {
namespace {

using test::ParseJsonObject;
using test::TempDir;

// Builds the control from the given fields and hands it to Window::Add, returning the reference
// Window::Add gives back, so callers can set value, items or visible on the added control in the
// same statement.
Control& Add(Window& window, std::string name, ControlKind kind, std::string text = "",
             std::function<void()> onClick = {}) {
  Control c;
  c.name = std::move(name);
  c.kind = kind;
  c.text = std::move(text);
  c.onClick = std::move(onClick);
  return window.Add(std::move(c));
}

// A small dialog: OK hides it, and every handler leaves a trace.
struct Dialog {
  // The caption is the text the console test expects in the drawn header, while "Form1" is the
  // name that abort messages must quote and the console must never show.
  Window form{"Form1", "Keepora 2001"};
  // Each handler appends its control's name here in firing order, so tests can compare whole
  // sequences and see which handlers did not run.
  std::vector<std::string> calls;

  Dialog() {
    // Each handler keeps its own copy of the name and writes through this, so the handlers always
    // fill the calls of the Dialog that built them.
    auto trace = [this](std::string what) { return [this, what] { calls.push_back(what); }; };
    // The carriage return splits the label: the console test expects two indented lines, "Status"
    // and "line two".
    Add(form, "Label1", ControlKind::Label, "Status\rline two");
    // Option1 starts selected, so tests can check that selecting Option2 clears it and that a
    // rejected event leaves it at 1.
    Add(form, "Option1", ControlKind::OptionButton, "Shut Down Windows", trace("Option1")).value =
        1;
    Add(form, "Option2", ControlKind::OptionButton, "Restart", trace("Option2"));
    Add(form, "Check1", ControlKind::CheckBox, "Watch", trace("Check1"));
    // Two lines with indexes 0 and 1, so "listclick List1 1" selects the last line and "listclick
    // List1 2" is out of range.
    Add(form, "List1", ControlKind::ListBox, "", trace("List1")).items = {"C:\\A.TXT", "C:\\B.TXT"};
    Add(form, "Text1", ControlKind::TextBox, "", trace("Text1"));
    // Invisible, so a script click on it must abort with "not visible", and the console must draw
    // neither its text nor its name.
    Add(form, "Command1(2)", ControlKind::Button, "Hidden", trace("Command1(2)")).visible = false;
    // Hiding the form is what ends every WaitOn below, because each of them waits until the form
    // is no longer visible.
    Add(form, "Command1(0)", ControlKind::Button, "OK", [this] {
      calls.push_back("OK");
      form.visible = false;
    });
  }
};

// Binary mode keeps line endings untranslated, and getline strips only the '\n'. A transcript line
// is never split by a carriage return in the text, because the transcript writes it as the escape
// \r.
std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ScriptUi, MessageBoxTakesOnlyTheBoxButtons) {
  struct Case {
    Buttons buttons;
    std::string answer;
    std::optional<Answer> expected;  // nothing: the run is aborted
  };
  // Matching ignores case ("yes" gives Yes). An answer naming a button the box lacks, or a line
  // meant for another kind of prompt, must abort the run instead of being taken.
  const Case cases[] = {
      {Buttons::OK, "OK", Answer::OK},
      {Buttons::OKCancel, "Cancel", Answer::Cancel},
      {Buttons::YesNo, "yes", Answer::Yes},
      {Buttons::YesNoCancel, "No", Answer::No},
      {Buttons::AbortRetryIgnore, "Ignore", Answer::Ignore},
      {Buttons::RetryCancel, "Retry", Answer::Retry},
      {Buttons::OK, "Yes", std::nullopt},
      {Buttons::YesNo, "OK", std::nullopt},
      {Buttons::OKCancel, "input x", std::nullopt},
      {Buttons::OK, "click Command1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ButtonsName(c.buttons)) + " <- " + c.answer);
    std::ostringstream err;
    // Each case gets a fresh ScriptUi holding only its one answer, so a wrong answer cannot be
    // skipped in favour of a later one.
    ScriptUi ui({c.answer}, err);
    if (c.expected) {
      EXPECT_EQ(ui.MessageBox("Text", c.buttons, Icon::Question, "Cap"), *c.expected);
    } else {
      try {
        // The abort message must quote the rejected answer and the box text, with the carriage
        // return shown as " / ".
        ui.MessageBox("Line one\rLine two", c.buttons, Icon::Question, "Cap");
        ADD_FAILURE() << "the answer was taken";
      } catch (const RunAborted& e) {
        EXPECT_NE(e.message.find(c.answer), std::string::npos) << e.message;
        EXPECT_NE(e.message.find("Line one / Line two"), std::string::npos) << e.message;
      }
    }
  }
}

TEST(ScriptUi, InputBoxAndFileDialogAnswers) {
  std::ostringstream err;
  // After the word "input" and one blank, the rest is kept exactly. "input  two blanks kept "
  // gives " two blanks kept ", and a bare "input" gives "". "cancel" gives no answer. A bare
  // "file" gives NoFile, and "CANCEL" shows that the word is matched regardless of case.
  ScriptUi ui(
      {"input  two blanks kept ", "input", "cancel", "file C:\\WINDOWS\\X.CAB", "file", "CANCEL"},
      err);
  EXPECT_EQ(ui.InputBox("Name?", "Cap", "def"), std::optional<std::string>(" two blanks kept "));
  EXPECT_EQ(ui.InputBox("Name?", "Cap", "def"), std::optional<std::string>(""));
  EXPECT_EQ(ui.InputBox("Name?", "Cap", "def"), std::nullopt);
  auto chosen = ui.OpenFileDialog("Find", "Cabinets|*.cab", 0);
  EXPECT_EQ(chosen.kind, FileDialogAnswer::Chosen);
  EXPECT_EQ(chosen.path, "C:\\WINDOWS\\X.CAB");
  EXPECT_EQ(ui.OpenFileDialog("Find", "", 0).kind, FileDialogAnswer::NoFile);
  EXPECT_EQ(ui.OpenFileDialog("Find", "", 0).kind, FileDialogAnswer::Cancelled);
  // All six answers were consumed, one per call.
  EXPECT_EQ(ui.Remaining(), 0u);

  // Neither call can be satisfied: whichever answer comes next is of another kind, so both calls
  // abort.
  ScriptUi wrongKind({"OK", "input x"}, err);
  EXPECT_THROW(wrongKind.InputBox("Name?", "Cap", ""), RunAborted);
  EXPECT_THROW(wrongKind.OpenFileDialog("Find", "", 0), RunAborted);
}

TEST(ScriptUi, WindowEventsUpdateValuesThenRunHandlers) {
  Dialog d;
  std::ostringstream err;
  ScriptUi ui({"check Check1", "select Option2", "listclick List1 1", "type Text1 hello  world",
               "uncheck Check1", "click Command1(0)"},
              err);
  ui.Show(d.form);
  std::vector<int> checkSeen;
  // Replacing Check1's handler records the value seen when it runs. The expected {1, 0} shows that
  // each event updates the value before it calls the handler.
  d.form["Check1"].onClick = [&] { checkSeen.push_back(d.form["Check1"].value); };
  ui.WaitOn(d.form, [&] { return !d.form.visible; });

  EXPECT_EQ(checkSeen, (std::vector<int>{1, 0}));  // the handler sees the new value
  EXPECT_EQ(d.form["Option1"].value, 0);
  EXPECT_EQ(d.form["Option2"].value, 1);
  EXPECT_EQ(d.form["List1"].listIndex, 1);
  EXPECT_EQ(d.form["Text1"].text, "hello  world");
  // Check1 is absent because its tracing handler was replaced above.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Option2", "List1", "Text1", "OK"}));
  EXPECT_FALSE(d.form.visible);
  // Finish writes any unused answers to err. Nothing is written here because the script was used
  // up exactly.
  ui.Finish();
  EXPECT_EQ(err.str(), "");
}

TEST(ScriptUi, CloseBoxCallsOnCloseOrHides) {
  Dialog d;
  std::ostringstream err;
  // Without onClose, "close" hides the window itself.
  ScriptUi hides({"close"}, err);
  hides.Show(d.form);
  hides.WaitOn(d.form, [&] { return !d.form.visible; });
  EXPECT_FALSE(d.form.visible);

  bool closed = false;
  d.form.onClose = [&] { closed = true; };
  ScriptUi calls({"close"}, err);
  calls.Show(d.form);
  // The wait ends on the flag, because onClose leaves the window visible.
  calls.WaitOn(d.form, [&] { return closed; });
  EXPECT_TRUE(d.form.visible);  // the program's close handler decides
}

TEST(ScriptUi, WindowEventsThatDoNotFitAbortTheRun) {
  const std::pair<std::string, std::string> cases[] = {
      {"click Command9", "no control \"Command9\""},
      {"click Command1(2)", "not visible"},
      {"check Option1", "not a check box"},
      {"select Check1", "not an option button"},
      {"type List1 x", "not a text box"},
      {"listclick List1 2", "has no line 2"},
      {"listclick List1 one", "needs a line number"},
      {"press Command1(0)", "not a window event"},
      {"OK", "not a window event"},
  };
  // Each case builds a fresh Dialog. After a rejection, no handler may have run, Option1 must
  // still be selected, and the message must give the reason and the form's name.
  for (const auto& [line, why] : cases) {
    SCOPED_TRACE(line);
    Dialog d;
    std::ostringstream err;
    ScriptUi ui({line}, err);
    ui.Show(d.form);
    try {
      ui.WaitOn(d.form, [&] { return !d.form.visible; });
      ADD_FAILURE() << "the event was applied";
    } catch (const RunAborted& e) {
      EXPECT_NE(e.message.find(why), std::string::npos) << e.message;
      EXPECT_NE(e.message.find("Form1"), std::string::npos) << e.message;
    }
    EXPECT_TRUE(d.calls.empty());
    EXPECT_EQ(d.form["Option1"].value, 1);
  }
}

TEST(ScriptUi, RunningDryAbortsAndLeftoversAreNamed) {
  Dialog d;
  std::ostringstream err;
  ScriptUi dry({}, err);
  dry.Show(d.form);
  // DoEvents with an empty script neither consumes nor aborts. Only WaitOn and the boxes need an
  // answer.
  dry.DoEvents();  // consumes nothing, asks nothing
  try {
    dry.WaitOn(d.form, [&] { return !d.form.visible; });
    ADD_FAILURE();
  } catch (const RunAborted& e) {
    EXPECT_NE(e.message.find("no answer left"), std::string::npos) << e.message;
  }
  EXPECT_THROW(dry.MessageBox("Hi", Buttons::OK, Icon::None, "Safe"), RunAborted);

  ScriptUi extra({"OK", "Yes", "cancel"}, err);
  // DoEvents leaves the answers alone here too, so the box still receives "OK".
  extra.DoEvents();
  EXPECT_EQ(extra.MessageBox("Hi", Buttons::OK, Icon::None, "Safe"), Answer::OK);
  // The unused answers are numbered by their place in the whole script, counting from 1, so "Yes"
  // is answer 2.
  extra.Finish();
  EXPECT_NE(err.str().find("Unused script answers (2)"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("answer 2: \"Yes\""), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("answer 3: \"cancel\""), std::string::npos) << err.str();
}

TEST(Transcript, ExactLinesForBoxes) {
  TempDir dir;
  UiOptions options;
  options.kind = UiOptions::Script;
  // In order, the answers are Yes for the message box, cancel for the input box, a bare file, a
  // file path holding quotes, and "No". The fifth box has only OK, so "No" aborts it.
  options.scriptLines = {"Yes", "cancel", "file", "file C:\\A \"B\".CAB", "No"};
  options.transcript = dir.path() / "t.jsonl";
  std::ostringstream err;
  options.err = &err;
  // MakeUserInterface opens the transcript file and writes one JSON object per line for each
  // prompt.
  auto ui = MakeUserInterface(options);
  ui->MessageBox("Line one\rLine \"two\"\\", Buttons::YesNo, Icon::Exclamation, "Keepora 2001");
  ui->InputBox("Enter:", "Velmora Utilities", "C:\\X");
  ui->OpenFileDialog("Find", "Cab|*.cab", 0);
  ui->OpenFileDialog("Find", "", 0);
  EXPECT_THROW(ui->MessageBox("Sure?", Buttons::OK, Icon::None, "Safe"), RunAborted);

  auto lines = ReadLines(options.transcript);
  ASSERT_EQ(lines.size(), 5u);
  // The key order is fixed: kind, caption, icon, buttons, text, then answer. The carriage return,
  // quotes and backslash in the text are written as JSON escapes.
  EXPECT_EQ(lines[0],
            R"({"kind":"msgbox","caption":"Keepora 2001","icon":"exclamation","buttons":"YesNo",)"
            R"("text":"Line one\rLine \"two\"\\","answer":"Yes"})");
  // A cancelled input box is written with a null answer.
  EXPECT_EQ(lines[1], R"({"kind":"inputbox","caption":"Velmora Utilities","prompt":"Enter:",)"
                      R"("default":"C:\\X","answer":null})");
  // A bare "file" answer, meaning no file, is written as an empty string. A cancelled dialog would
  // be written differently.
  EXPECT_EQ(lines[2], R"({"kind":"filedialog","title":"Find","filter":"Cab|*.cab","answer":""})");
  // Parsed back, the path with its quotes comes out unchanged.
  EXPECT_EQ(ParseJsonObject(lines[3])["answer"], "C:\\A \"B\".CAB");
  // The box at which the run stopped is kept, marked.
  EXPECT_EQ(lines[4],
            R"({"kind":"msgbox","caption":"Safe","icon":"none","buttons":"OK","text":"Sure?",)"
            R"("answer":null,"aborted":true})");
}

TEST(Transcript, WindowShowStateAndHideLines) {
  TempDir dir;
  UiOptions options;
  options.kind = UiOptions::Script;
  // The check runs Check1's empty handler, and the click runs OK's handler, which hides the
  // window.
  options.scriptLines = {"check Check1", "click Command1(0)"};
  options.transcript = dir.path() / "t.jsonl";
  std::ostringstream err;
  options.err = &err;
  auto ui = MakeUserInterface(options);
  Window w("Form3", "Cap");
  Add(w, "Check1", ControlKind::CheckBox, "Don't show");
  Add(w, "Option1", ControlKind::OptionButton, "A").value = 1;
  Control& list = Add(w, "List1", ControlKind::ListBox);
  list.items = {"x\ry"};
  list.listIndex = 0;
  // Hiding through the interface, rather than setting visible, is what writes the "hide" line.
  Add(w, "Command1(0)", ControlKind::Button, "OK", [&] { ui->Hide(w); });
  ui->Show(w);
  ui->WaitOn(w, [&] { return !w.visible; });

  auto lines = ReadLines(options.transcript);
  // The controls are written per kind. A check box has its value as a number, an option button as
  // a boolean, a list box has items and index, and a button has only text and visible.
  ASSERT_EQ(lines.size(), 5u);  // show, state (wait), state (check), hide (by OK), state (OK)
  EXPECT_EQ(lines[0],
            R"j({"kind":"window","form":"Form3","event":"show","caption":"Cap","visible":true,)j"
            R"j("controls":{"Check1":{"text":"Don't show","visible":true,"value":0},)j"
            R"j("Option1":{"text":"A","visible":true,"value":true},)j"
            R"j("List1":{"text":"","visible":true,"items":["x\ry"],"index":0},)j"
            R"j("Command1(0)":{"text":"OK","visible":true}}})j");
  auto shown = ParseJsonObject(lines[0]);
  EXPECT_EQ(shown["form"], "Form3");
  // ParseJsonObject returns nested objects as their raw JSON text rather than parsing them.
  EXPECT_EQ(shown["controls"].substr(0, 11), R"({"Check1":{)");  // nested objects stay raw
  EXPECT_EQ(ParseJsonObject(lines[1])["event"], "state");
  EXPECT_NE(lines[2].find(R"("Check1":{"text":"Don't show","visible":true,"value":1})"),
            std::string::npos)
      << lines[2];
  EXPECT_EQ(ParseJsonObject(lines[3])["event"], "hide");
  // The last state line shows the window already hidden.
  EXPECT_EQ(ParseJsonObject(lines[4])["visible"], "false");
}

TEST(Transcript, EightBitTextRoundTrips) {
  // The text mixes bytes above 0x7F with a control byte.
  std::string text = "Caf\xE9 \x93quoted\x94 \x01";
  std::string line = "{\"text\":" + json::Quote(text) + "}";
  EXPECT_EQ(line, R"({"text":"Caf\u00e9 \u201cquoted\u201d \u0001"})");
  EXPECT_EQ(ParseJsonObject(line)["text"], text);
}

TEST(Transcript, UnwritableFileIsRefused) {
  UiOptions options;
  options.kind = UiOptions::Script;
  options.transcript = "/nonexistent-folder/t.jsonl";
  // A transcript that cannot be opened must stop the creation with runtime_error, because the
  // parent folder does not exist.
  EXPECT_THROW(MakeUserInterface(options), std::runtime_error);
}

TEST(ConsoleUi, AnswersByKeyAndEndOfInputAborts) {
  // The input lines are "x" (not a key of the box), "y", "/cancel", an empty line and a path.
  // After that the input ends.
  std::istringstream in("x\ny\n/cancel\n\nC:\\F.CAB\n");
  std::ostringstream out;
  ConsoleUi ui(in, out);
  // "x" brings the "Please press one of the keys" prompt and a second read, and "y" then answers
  // Yes. Each text line is printed after "| ".
  EXPECT_EQ(ui.MessageBox("First\rSecond", Buttons::YesNoCancel, Icon::Question, "Keepora 2001"),
            Answer::Yes);
  EXPECT_NE(out.str().find("| First"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("| Second"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("[Y]es  [N]o  [C]ancel"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Please press one of the keys"), std::string::npos);
  // "/cancel" cancels the input box, and the empty line that follows accepts the default.
  EXPECT_EQ(ui.InputBox("Name", "Cap", "def"), std::nullopt);
  EXPECT_EQ(ui.InputBox("Name", "Cap", "def"), std::optional<std::string>("def"));
  EXPECT_EQ(ui.OpenFileDialog("Find", "*.cab", 0).path, "C:\\F.CAB");
  // Once the input is used up, the next box aborts the run instead of waiting.
  EXPECT_THROW(ui.MessageBox("Again", Buttons::OK, Icon::None, "Safe"), RunAborted);
}

// A window is shown as a person sees it: its caption and texts, never the program's names for
// the window and its controls; actions are picked by number (script words work too).
TEST(ConsoleUi, WindowDrawnWithActions) {
  Dialog d;
  std::istringstream in("click Nothing\n9\n1\n3 1\n5\n");
  std::ostringstream out;
  ConsoleUi ui(in, out);
  ui.Show(d.form);
  ui.WaitOn(d.form, [&] { return !d.form.visible; });
  const std::string shown = out.str();
  // The texts include Option1's selected mark, the hidden-free button row, the numbered actions
  // with 0 for closing, and the two refusals, each worded for the user.
  for (const char* part : {"=== Keepora 2001 ===", "  Status\n  line two", "(*) Shut Down Windows",
                           "  [ OK ]\n", "1  choose (Restart)", "2  tick \"Watch\"", "5  [ OK ]",
                           "0  close the window", "no control \"Nothing\"", "There is no action 9"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
  // Program names must never appear, and neither may the hidden button's text.
  for (const char* internal : {"Hidden", "Form1", "Command1", "Option2", "List1", "Text1"})
    EXPECT_EQ(shown.find(internal), std::string::npos) << internal << "\n" << shown;
  EXPECT_EQ(d.form["Option2"].value, 1);
  EXPECT_EQ(d.form["List1"].listIndex, 1);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Option2", "List1", "OK"}));
}

// A row of pictures shown one at a time is an indicator; when it alone moves on, only its line
// is written again.
TEST(ConsoleUi, IndicatorUpdatedAlone) {
  // The empty caption makes the header a plain row of 64 '=' instead of a titled one.
  Window wait{"Form2", ""};
  wait.Add("Label1", ControlKind::Label, "Please Wait!", 0, 0, 0, 0);
  wait.Add("Image1(0)", ControlKind::Picture, "", 0, 0, 0, 0, true);
  wait.Add("Image1(1)", ControlKind::Picture, "", 0, 0, 0, 0, false);
  wait.Add("Image1(2)", ControlKind::Picture, "", 0, 0, 0, 0, false);
  std::istringstream in;
  std::ostringstream out;
  ConsoleUi ui(in, out);
  ui.Show(wait);
  // Moving visibility from the first picture to the second is the only change, so Update writes
  // just the indicator line again: "[#..]" becomes "[##.]".
  wait["Image1(0)"].visible = false;
  wait["Image1(1)"].visible = true;
  ui.Update(wait);
  EXPECT_EQ(out.str(), "\n" + std::string(64, '=') + "\n  Please Wait!\n  [#..]\n  [##.]\n");
  EXPECT_EQ(out.str().find("Image1"), std::string::npos);
}

}  // namespace
}  // namespace keepora::platform

namespace keepora::platform {
namespace {

TEST(ConsoleViewer, RunsTheEditorDirectlyOrPrintsTheFile) {
  test::TempDir dir;
  auto file = dir.path() / "HOSTS";
  auto source = dir.path() / "source";
  std::ofstream(file, std::ios::binary) << "127.0.0.1 localhost\r\nline two\r\n";
  std::ofstream(source, std::ios::binary) << "edited";

  // With neither variable set, the file is printed, and its CRLF endings become plain newlines.
  unsetenv("VISUAL");
  unsetenv("EDITOR");
  std::ostringstream printed;
  ViewFileOnConsole(file.string(), printed);
  EXPECT_NE(printed.str().find("\n127.0.0.1 localhost\nline two\n"), std::string::npos)
      << printed.str();

  // The editor's words are split on blanks and the program is run without a shell: here
  // "cp SOURCE" is given the file as its last argument.
  setenv("EDITOR", ("cp  " + source.string()).c_str(), 1);
  std::ostringstream quiet;
  ViewFileOnConsole(file.string(), quiet);
  // Unset again so later tests do not run cp.
  unsetenv("EDITOR");
  std::ifstream in(file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "edited");
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace keepora::platform
