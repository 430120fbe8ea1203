// Optional files: adding through the exit dialog's Optional Files button, the list window, the
// watch-out list's ADD, and the check before leaving Windows with what the dialog then shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Exit/ExitApp.h"
#include "common/Settings.h"
#include "platform/FileSystem.h"
#include "tests/support/ExitRig.h"
#include "tests/support/RecordingUi.h"

namespace keepora {
namespace {

namespace key = settings::key;
namespace section = settings::section;
using test::ExitRig;
using test::RunResult;

// Each event names a control by its form name: Command2 and Command3 belong to the exit dialog,
// Form1, while the Command1 array belongs to the window that Command3 opens. In that window, index
// 1 adds a file and index 0 views the list.
constexpr const char* kCancel = "click Command2";
constexpr const char* kOptionalButton = "click Command3";
constexpr const char* kAddToList = "click Command1(1)";
constexpr const char* kViewList = "click Command1(0)";

// Reads a control's text from the last recorded state of the exit dialog, so the result is what
// the dialog showed when the run ended. A run that never showed the dialog yields the marker
// string rather than reaching back() on an empty list.
std::string Form1Text(const RunResult& run, const std::string& control) {
  const auto states = test::WindowStates(run, "Form1");
  if (states.empty()) return "<no dialog>";
  return test::ControlState(states.back(), control)["text"];
}

// The index of the traffic light shown last (-1 none).
int Light(const RunResult& run) {
  const auto states = test::WindowStates(run, "Form1");
  if (states.empty()) return -1;
  // Only Image1(0) to Image1(2) are examined, in order, so the lowest visible index wins. In the
  // tests below, 0 goes with files that appear OK, 1 with a changed file and 2 with a missing one.
  for (int i = 0; i < 3; ++i)
    if (test::ControlState(states.back(), "Image1(" + std::to_string(i) + ")")["visible"] == "true")
      return i;
  return -1;
}

// A machine Exit has run on once, with files the user can watch.
class OptionalRig : public ExitRig {
 public:
  // One cancelled run first lets Exit record the machine as it finds it. Then eleven documents are
  // written, Doc(i) holding 100 + i bytes (101 to 111), which is the size Watch records for a
  // slot.
  OptionalRig() {
    Run("", {kCancel});
    for (int i = 1; i <= 11; ++i) Write(Doc(i), std::string(100 + i, 'd'));
  }
  static std::string Doc(int i) { return "C:\\My Documents\\Letter" + std::to_string(i) + ".doc"; }
  // The slot records hold upper-case paths, so expectations are built through this. The cast
  // through unsigned char keeps toupper defined for bytes above 127.
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  // Slot n watches Doc(n) with its present size.
  void Watch(int n) {
    // Slot n keeps its path under key n and its recorded size under key An. Watch leaves the count
    // key alone, so each test sets that itself.
    Setting(section::kOther, std::to_string(n), Upper(Doc(n)));
    Setting(section::kOther, "A" + std::to_string(n), std::to_string(100 + n));
  }
  // In one run: open the optional-files window, press its add button, pick path in the file
  // dialog, answer the message that follows (OK unless given) and cancel the exit dialog, so
  // nothing leaves Windows.
  RunResult Add(const std::string& path, const std::string& answer = "OK") {
    return Run("", {kOptionalButton, kAddToList, "file " + path, answer, kCancel});
  }
};

TEST(OptionalFiles, AddedFileIsRecordedAndItsChangeReported) {
  OptionalRig rig;
  // The hidden and read-only bits are set so the check below shows that adding the file leaves it
  // with only the archive bit.
  rig.SetAttributes(OptionalRig::Doc(1), platform::kAttrHidden | platform::kAttrReadOnly);
  RunResult run = rig.Add(OptionalRig::Doc(1));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string upper = OptionalRig::Upper(OptionalRig::Doc(1));
  EXPECT_EQ(run.MessageTexts(),
            std::vector<std::string>{upper + " has been added to the Optional Files List"});
  EXPECT_EQ(run.MessageBoxes()[0].caption, "Velmora Utilities");
  // Into an empty list the file takes slot 1: its upper-cased path, its size 100 + 1 = 101 under
  // A1, and a count of 1.
  EXPECT_EQ(rig.Setting(section::kOther, "1"), upper);
  EXPECT_EQ(rig.Setting(section::kOther, "A1"), "101");
  EXPECT_EQ(rig.Setting(section::kOther, key::kSet), "1");
  EXPECT_EQ(rig.Attributes(OptionalRig::Doc(1)), platform::kAttrArchive);
  EXPECT_EQ(Form1Text(run, "Label1"), "Optional Files Added");

  // With the file unchanged, a second run raises no message and shows light 0.
  run = rig.Run("", {kCancel});
  EXPECT_TRUE(run.MessageTexts().empty());
  EXPECT_EQ(Form1Text(run, "Label1"), "Optional files appear OK");
  EXPECT_EQ(Light(run), 0);

  // Changed and updated: the record is current, but the dialog still says changed.
  rig.Write(OptionalRig::Doc(1), "shorter");
  // Answers Yes to the critical question and OK to the confirmation, then Cancel. The new content
  // "shorter" is 7 bytes, which is what A1 must hold afterwards.
  run = rig.Run("", {"Yes", "OK", kCancel});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(),
            (std::vector<std::string>{
                "The file " + upper +
                    " has been changed.  You should abort Shut down and check the file; or do you "
                    "want Keepora 2001 to update this information?",
                upper + " has been updated."}));
  EXPECT_EQ(run.MessageBoxes()[0].icon, "critical");
  EXPECT_EQ(rig.Setting(section::kOther, "A1"), "7");
  EXPECT_EQ(Form1Text(run, "Label1"), "Optional files have changed");
  EXPECT_EQ(Light(run), 1);
}

TEST(OptionalFiles, TenthSlotIsListedButNotCheckedAndThereIsNoEleventh) {
  OptionalRig rig;
  // Slots 1 to 9 are filled and the count set to 9, so the next add lands in slot 10 and raises
  // the count to 10.
  for (int n = 1; n <= 9; ++n) rig.Watch(n);
  rig.Setting(section::kOther, key::kSet, "9");
  RunResult run = rig.Add(OptionalRig::Doc(10));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rig.Setting(section::kOther, "10"), OptionalRig::Upper(OptionalRig::Doc(10)));
  EXPECT_EQ(rig.Setting(section::kOther, key::kSet), "10");

  // Doc(10) is deleted before the next run, yet no missing-file message appears, which shows that
  // the check before leaving stops short of slot 10.
  rig.Remove(OptionalRig::Doc(10));
  run = rig.Run("", {kCancel});
  EXPECT_TRUE(run.MessageTexts().empty()) << "slot 10 is never examined";
  EXPECT_EQ(Form1Text(run, "Label1"), "Optional files appear OK");

  // With ten slots taken, an eleventh add is refused with the room message.
  run = rig.Add(OptionalRig::Doc(11));
  EXPECT_EQ(run.MessageTexts(),
            std::vector<std::string>{"There is no more room in the Optional Files List. You will "
                                     "need to edit the Keepora.ini file."});

  // A path that differs from a watched one only in case is the same file.
  run = rig.Add("c:\\my documents\\letter3.DOC");
  // The list is full here, yet the duplicate message is the one shown, so the duplicate test runs
  // before the room test.
  EXPECT_EQ(run.MessageTexts(),
            std::vector<std::string>{"This file is already being verified by Velmora Utilities"});
}

TEST(OptionalFiles, FreedSlotIsTakenAgainAndSetGrows) {
  OptionalRig rig;
  for (int n = 1; n <= 3; ++n) rig.Watch(n);
  rig.Setting(section::kOther, key::kSet, "3");
  // Blanking key 3 and A3 frees the last slot while the count stays 3. The add takes slot 3, not
  // slot 4, and the count still rises by one to 4.
  rig.Setting(section::kOther, "3", "");
  rig.Setting(section::kOther, "A3", "");
  const RunResult run = rig.Add(OptionalRig::Doc(5));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rig.Setting(section::kOther, "3"), OptionalRig::Upper(OptionalRig::Doc(5)));
  EXPECT_EQ(rig.Setting(section::kOther, key::kSet), "4");
}

TEST(OptionalFiles, MissingFileRemovedOnRequestKeepsTheRedLight) {
  // Declares, for this test, that a failed attributes step on an optional file is expected, with a
  // wildcard pattern and its reason, because the watched file is deleted.
  const test::ExpectedFailedSteps expected{
      {"attributes of optional file *", "the test removes an optional file"}};
  OptionalRig rig;
  rig.Watch(1);
  rig.Watch(2);
  rig.Setting(section::kOther, key::kSet, "2");
  rig.Remove(OptionalRig::Doc(1));
  const std::string upper = OptionalRig::Upper(OptionalRig::Doc(1));
  // Answers OK to the missing-file warning, Yes to the removal question and OK to the
  // confirmation, then Cancel.
  const RunResult run = rig.Run("", {"OK", "Yes", "OK", kCancel});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(),
            (std::vector<std::string>{
                "The file " + upper + " is missing. You should abort shut down and find the file!",
                "Would you like Velmora Utilities to remove it from the Optional Files List?",
                upper + " has been removed from the Optional Files List."}));
  // Removal blanks slot 1's path and size but leaves the count at 2. The dialog still shows light
  // 2 for this run.
  EXPECT_EQ(rig.Setting(section::kOther, "1"), "");
  EXPECT_EQ(rig.Setting(section::kOther, "A1"), "");
  EXPECT_EQ(rig.Setting(section::kOther, key::kSet), "2");
  EXPECT_EQ(Form1Text(run, "Label1"), "Optional files are missing!");
  EXPECT_EQ(Light(run), 2);
}

TEST(OptionalFiles, ListWindowShowsEverySlotAndTheSizesOfTheOneClicked) {
  const test::ExpectedFailedSteps expected{
      {"attributes of optional file *", "a slot of the list names a file that is not there"}};
  OptionalRig rig;
  // Slots 1, 2 and 4 are watched, slot 3 is never written and the count is set to 4. Doc(2) is
  // then deleted, so one listed file is missing.
  for (int n : {1, 2, 4}) rig.Watch(n);
  rig.Setting(section::kOther, key::kSet, "4");
  rig.Remove(OptionalRig::Doc(2));
  // OK and No dismiss the missing-file warning and decline removal. The list is then opened and
  // rows 1 and 3 are clicked; rows count from zero, so these are slots 2 and 4. Command1 closes
  // the window.
  const RunResult run = rig.Run("", {"OK", "No", kOptionalButton, kViewList, "listclick List1 1",
                                     "listclick List1 3", "click Command1", kCancel});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto states = test::WindowStates(run, "Form3");
  ASSERT_FALSE(states.empty());
  // The items as the transcript writes them (JSON, backslashes doubled).
  auto json = [](std::string path) {
    std::string out;
    for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "\"" + out + "\"";
  };
  // The list holds one item per slot up to the count, with an empty string for the unwritten slot
  // 3.
  EXPECT_EQ(test::ControlState(states.back(), "List1")["items"],
            "[" + json(OptionalRig::Upper(OptionalRig::Doc(1))) + "," +
                json(OptionalRig::Upper(OptionalRig::Doc(2))) + ",\"\"," +
                json(OptionalRig::Upper(OptionalRig::Doc(4))) + "]");
  std::vector<std::string> shown;  // original and present size after each click
  // Label3 and Label5 are paired for each recorded state. Empty pairs and repeats of the previous
  // pair are dropped, so each click adds one entry.
  for (const auto& state : states) {
    const std::string pair = test::ControlState(state, "Label3")["text"] + "/" +
                             test::ControlState(state, "Label5")["text"];
    if (pair != "/" && (shown.empty() || shown.back() != pair)) shown.push_back(pair);
  }
  // The missing Doc(2) shows its recorded 102 beside the missing text, and Doc(4) shows 104 on
  // both sides.
  EXPECT_EQ(shown, (std::vector<std::string>{"102/missing File", "104/104"}));
  // After Command1 the list window is hidden and the exit dialog is visible again.
  EXPECT_FALSE(states.back().at("visible") == "true");
  EXPECT_EQ(test::WindowStates(run, "Form1").back().at("visible"), "true");
}

TEST(OptionalFiles, ViewListWithNothingAddedSaysSo) {
  OptionalRig rig;
  // With no slot written, asking to view the list gives only this message, which is answered OK.
  const RunResult run = rig.Run("", {kOptionalButton, kViewList, "OK", kCancel});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(), std::vector<std::string>{"There are no optional files to view"});
  EXPECT_EQ(run.MessageBoxes()[0].caption, "Velmora Utilities");
}

TEST(OptionalFiles, WatchOutListAddKeepsOneLinePerPath) {
  OptionalRig rig;
  // The same path is added twice, differing only in case. The second add is refused with a message
  // quoting it as typed, and the list file keeps one CRLF-ended line in the case typed first.
  const RunResult run =
      rig.Run("", {kOptionalButton, "click Command2", "type Text1 C:\\Windows\\Bad.dll",
                   "click Command2", "type Text1 c:\\windows\\BAD.DLL", "click Command2", "OK",
                   "click Command3", "click Command1(2)", kCancel});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(),
            std::vector<std::string>{
                "c:\\windows\\BAD.DLL is already in the list of file to watch out for."});
  EXPECT_EQ(run.MessageBoxes()[0].caption, "Shutaway");
  EXPECT_EQ(rig.Read("C:\\Keepora\\Lookfor.lib"), "C:\\Windows\\Bad.dll\r\n");
  const auto states = test::WindowStates(run, "Form2");
  // Later steps may replace the success label, so every recorded state of Form2 is searched, not
  // only the last.
  bool added = false;
  for (const auto& state : states)
    added = added || test::ControlState(state, "Label3")["text"] ==
                         "C:\\Windows\\Bad.dll has been successfully added";
  EXPECT_TRUE(added);
  // After the adds, the text box holds an upper-case folder prefix rather than the last path
  // typed.
  EXPECT_EQ(test::ControlState(states.back(), "Text1")["text"], "C:\\WINDOWS\\");
  // One of the later clicks must start a program with the list file as its argument; the program's
  // name is not checked.
  bool notepad = false;
  for (const auto& start : rig.Events("start"))
    notepad = notepad || start.at("args") == "C:\\Keepora\\Lookfor.lib";
  EXPECT_TRUE(notepad);
}

TEST(OptionalFiles, FormsCarryTheirPlaces) {
  // Builds the app on a bare machine rig without running it, so the forms' layout fields can be
  // read directly.
  test::MachineRig machine;
  test::RecordingUi ui;
  exitguard::ExitApp app(machine.machine(), ui, "");
  struct Place {
    const char* control;
    int left, top, width, height;
  };
  const std::pair<platform::Window*, std::vector<Place>> forms[] = {
      {&app.Form2,
       {{"Label1", 240, 240, 5415, 495},
        {"Command1(0)", 240, 960, 1575, 375},
        {"Command1(1)", 2160, 960, 1575, 375},
        {"Command1(2)", 4080, 960, 1575, 375},
        {"Label4", 240, 1560, 5415, 855},
        {"Command3", 1560, 2280, 3615, 375},
        {"Command2", 480, 2760, 735, 375},
        {"Text1", 1560, 2760, 3615, 375},
        {"Label2", 240, 3240, 5415, 495},
        {"Label3", 360, 3960, 5175, 375}}},
      {&app.Form3,
       {{"Label1", 1200, 120, 1815, 375},
        {"Label6", 600, 600, 3495, 255},
        {"List1", 120, 840, 4455, 2010},
        {"Label2", 720, 2880, 1095, 255},
        {"Label4", 3000, 2880, 1095, 255},
        {"Label3", 480, 3240, 1455, 255},
        {"Label5", 2760, 3240, 1455, 255},
        {"Command1", 1560, 3720, 1455, 495}}},
  };
  for (const auto& [form, places] : forms) {
    SCOPED_TRACE(form->name);
    EXPECT_EQ(form->caption, "Keepora 2001");
    EXPECT_FALSE(form->controlBox);
    // Comparing the control count as well means each form holds exactly the listed controls and no
    // others.
    EXPECT_EQ(form->controls.size(), places.size());
    for (const Place& p : places) {
      const platform::Control& c = (*form)[p.control];
      EXPECT_EQ((std::vector<int>{c.left, c.top, c.width, c.height}),
                (std::vector<int>{p.left, p.top, p.width, p.height}))
          << p.control;
    }
  }
  EXPECT_EQ(
      (std::vector<int>{app.Form2.width, app.Form2.height, app.Form3.width, app.Form3.height}),
      (std::vector<int>{5880, 4545, 4680, 4305}));
  EXPECT_TRUE(app.Form3["Label5"].bordered);
  EXPECT_EQ(app.Form2["Label1"].fontSize, 12);
}

}  // namespace
}  // namespace keepora
