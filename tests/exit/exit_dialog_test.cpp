// The exit dialog: what it shows for the checks' results, its buttons, and the calls that leave
// Windows as the machine's event log records them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Exit/Checks.h"
#include "Exit/ExitApp.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Entry.h"
#include "tests/support/ExitRig.h"
#include "tests/support/RecordingUi.h"

namespace keepora {
namespace {

namespace section = settings::section;
namespace key = settings::key;
using test::ExitRig;
using test::RunResult;

// --- the presentation step, called directly ---------------------------------------------------

TEST(ExitDialog, PresentationShowsTheStateOfTheFilesAndPreselectsTheLastChoice) {
  // testNum and optionalState are set on the app directly, while set and shutDown are written to
  // [Other]. The remaining fields are the expected two labels, the index of the one visible light,
  // and the option button that holds value 1.
  struct Case {
    int testNum, optionalState;
    std::string set, shutDown;
    std::string line1, line2;
    int light;
    std::string selected;
  };
  // The worse state wins. For 9/2, optional missing and registry changed give light 2. TestNum 10
  // replaces both lines, whatever optionalState is. With Set empty, the first line reads "No
  // Optional files selected" and Option3 is chosen. A ShutDown of 1, 2 or 4 selects that option,
  // while an empty or unknown record such as "x" selects Option3.
  const std::vector<Case> cases = {
      {0, 0, "", "", "No Optional files selected", "System files appear OK", 0, "Option3"},
      {0, 0, "1", "1", "Optional files appear OK", "System files appear OK", 0, "Option1"},
      {0, 1, "1", "2", "Optional files have changed", "System files appear OK", 1, "Option2"},
      {0, 2, "1", "3", "Optional files are missing!", "System files appear OK", 2, "Option3"},
      {10, 0, "1", "4", "System files changed!", "You should check the files!", 2, "Option4"},
      {9, 0, "1", "x", "Optional files appear OK", "The Registry changed!", 1, "Option3"},
      {9, 2, "1", "1", "Optional files are missing!", "The Registry changed!", 2, "Option1"},
      {10, 1, "1", "1", "System files changed!", "You should check the files!", 2, "Option1"},
  };
  for (const Case& c : cases) {
    // A fresh machine for each row, so one row's [Other] records cannot carry into the next.
    test::MachineRig rig;
    rig.Setting(section::kOther, key::kSet, c.set);
    rig.Setting(section::kOther, key::kShutDown, c.shutDown);
    test::RecordingUi ui;
    // The app is built directly on a recording interface, with no whole run. Presentation is the
    // only step exercised.
    exitguard::ExitApp app(rig.machine(), ui, "");
    // These two reads fill the app's Windows directory and version before presentation, as the ME
    // test below also does.
    ReadWindowsDirectory(app);
    ReadWindowsVersion(app);
    app.TestNum = static_cast<int16_t>(c.testNum);
    app.OptionalState = static_cast<int16_t>(c.optionalState);
    exitguard::PresentExitDialog(app);
    const std::string what = std::to_string(c.testNum) + "/" + std::to_string(c.optionalState);
    EXPECT_EQ(app.Form1["Label1"].text, c.line1) << what;
    EXPECT_EQ(app.Form1["Label2"].text, c.line2) << what;
    // Exactly one of the three lights is visible: the one at the row's index.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(app.Form1["Image1(" + std::to_string(i) + ")"].visible, i == c.light)
          << what << " light " << i;
    // Exactly one option button holds value 1. Every other button holds 0.
    for (const char* option : {"Option1", "Option2", "Option3", "Option4"})
      EXPECT_EQ(app.Form1[option].value, c.selected == option ? 1 : 0) << what << " " << option;
    EXPECT_TRUE(app.Form1["Option3"].visible);
    EXPECT_TRUE(app.Form1.topmost);
  }
}

TEST(ExitDialog, WindowsMeHidesTheMsDosOptionButStillSelectsIt) {
  // The same presentation on a machine whose spec is built for Windows Me.
  test::MachineRig rig(test::TestMachine::DefaultSpec("ME"));
  test::RecordingUi ui;
  exitguard::ExitApp app(rig.machine(), ui, "");
  ReadWindowsDirectory(app);
  ReadWindowsVersion(app);
  exitguard::PresentExitDialog(app);
  EXPECT_FALSE(app.Form1["Option3"].visible);
  // The button is hidden yet still holds value 1, so a click on Command1 without a new selection
  // would still take the MS-DOS path.
  EXPECT_EQ(app.Form1["Option3"].value, 1);
}

// --- the buttons, through whole runs -----------------------------------------------------------

TEST(ExitDialog, EachExitCallsTheSystemWithItsFlags) {
  // One row per exit choice: the option to select, any answers after the click, the digit
  // remembered in [Other] ShutDown, and the flags passed to ExitWindowsEx.
  struct Case {
    std::string option;
    std::vector<std::string> answers;
    std::string remembered;
    long long flags;
  };
  const std::vector<Case> cases = {
      {"Option1", {}, "1", 1}, {"Option2", {}, "2", 2}, {"Option4", {"Yes"}, "4", 0}};
  for (const Case& c : cases) {
    ExitRig rig;
    // Selecting first and then clicking Command1 is the order a user would take. The row's answers
    // follow for any question the click raises.
    std::vector<std::string> answers = {"select " + c.option, "click Command1"};
    answers.insert(answers.end(), c.answers.begin(), c.answers.end());
    const RunResult run = rig.Run("", answers);
    ASSERT_EQ(run.status, 0) << c.option << run.err;
    EXPECT_EQ(rig.Setting(section::kOther, key::kShutDown), c.remembered);
    // Events filters the machine's event log by event name. Exactly one exit call is expected,
    // never a retry.
    const auto calls = rig.Events("ExitWindowsEx");
    ASSERT_EQ(calls.size(), 1u) << c.option;
    EXPECT_EQ(calls[0].at("flags"), std::to_string(c.flags)) << c.option;
    EXPECT_EQ(calls[0].at("reserved"), "1");
    EXPECT_TRUE(rig.Events("privilege").empty()) << "no privilege on Windows 9x";
    // The dialog was hidden before Windows was asked to close.
    const auto states = test::WindowStates(run, "Form1");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().at("event"), "hide");
  }
}

TEST(ExitDialog, NtFamilyEnablesTheShutDownPrivilegeFirst) {
  tools::MachineSpec recipe = test::TestMachine::DefaultSpec("98");
  // Platform id 2 puts the machine in the NT family, which takes the privilege step before
  // exiting.
  recipe.platformId = 2;
  test::MachineRig machine(recipe);
  test::RecordingUi ui;
  exitguard::ExitApp app(machine.machine(), ui, "");
  ReadWindowsVersion(app);
  // The choice is made on the buttons' values by hand. Option1 is cleared so that Option2 is the
  // only one set.
  app.Form1["Option2"].value = 1;
  app.Form1["Option1"].value = 0;
  // OkClicked leaves through the ProgramEnded exception. The event log is therefore read only
  // after the throw is caught.
  EXPECT_THROW(exitguard::OkClicked(app), platform::ProgramEnded);
  // The raw log text is searched, so the offsets of the two events give their order. The field
  // checks below depend on fields being written adjacently in that order.
  const std::string log = test::HostRead(machine.dir() / "events.log");
  const auto privilege = log.find("\"event\":\"privilege\"");
  const auto exit = log.find("\"event\":\"ExitWindowsEx\"");
  ASSERT_NE(privilege, std::string::npos);
  ASSERT_NE(exit, std::string::npos);
  EXPECT_LT(privilege, exit);
  EXPECT_NE(log.find("\"disableAll\":0,\"attributes\":2"), std::string::npos);
  EXPECT_NE(log.find("\"flags\":2,\"reserved\":1"), std::string::npos);
}

TEST(ExitDialog, LogOffAnsweredNoEndsWithTheChoiceRemembered) {
  ExitRig rig;
  const RunResult run = rig.Run("", {"select Option4", "click Command1", "No"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto boxes = run.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Are you sure you want to log off?");
  EXPECT_EQ(boxes[0].caption, "Log Off Windows");
  EXPECT_EQ(boxes[0].buttons, "YesNo");
  // The choice is stored before the confirmation, so a No still leaves "4" and no exit call.
  EXPECT_EQ(rig.Setting(section::kOther, key::kShutDown), "4");
  EXPECT_TRUE(rig.Events("ExitWindowsEx").empty());
}

TEST(ExitDialog, MsDosModeStartsTheWindowsProgramInformationFile) {
  ExitRig rig;
  // A first run selects MS-DOS mode.
  const RunResult run = rig.Run("", {"click Command1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rig.Setting(section::kOther, key::kShutDown), "3");
  auto starts = rig.Events("start");
  ASSERT_EQ(starts.size(), 1u);
  // The program started is the short-name form of the Windows folder's "Exit To Dos.pif".
  EXPECT_EQ(starts[0]["program"], rig.W() + "\\Exitto~1.pif");
  EXPECT_EQ(starts[0]["style"], "hidden");
  EXPECT_EQ(rig.Events("restartInMsDosMode").size(), 1u);
  EXPECT_TRUE(rig.Events("ExitWindowsEx").empty());
}

TEST(ExitDialog, MsDosModeCopiesTheProductsFileWhenWindowsHasNone) {
  ExitRig rig;
  // RecountFolders after the removal stops the Windows folder count from reporting the removed
  // file as a deletion. The test expects no messages.
  rig.Remove(rig.W() + "\\Exit To Dos.pif");
  rig.RecountFolders();
  const RunResult run = rig.Run("", {"select Option3", "click Command1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  // The copy in the Windows folder is byte for byte the product's file in C:\Keepora.
  EXPECT_EQ(rig.Read(rig.W() + "\\Exit To Dos.pif"), rig.Read("C:\\Keepora\\Exit To Dos.pif"));
  auto starts = rig.Events("start");
  ASSERT_EQ(starts.size(), 1u);
  // Only the folder prefix is checked, not the exact name the copy is started under.
  EXPECT_EQ(starts[0]["program"].rfind(rig.W() + "\\", 0), 0u);
  auto restarts = rig.Events("restartInMsDosMode");
  ASSERT_EQ(restarts.size(), 1u);
  // The restart into MS-DOS mode names COMMAND.COM in the Windows folder.
  EXPECT_EQ(restarts[0]["program"], rig.W() + "\\COMMAND.COM");
}

TEST(ExitDialog, MsDosModeWithoutAFileTellsTheUserOnceAndTheDialogStays) {
  const test::ExpectedFailedSteps expected{
      {"copy the product's file", "the test removes the product's program information file"}};
  // No file anywhere; and a copy that cannot be made (a folder holds the name).
  for (const bool blocked : {false, true}) {
    ExitRig rig;
    rig.Remove(rig.W() + "\\Exit To Dos.pif");
    if (blocked)
      ASSERT_TRUE(rig.files().CreateDirectory(rig.W() + "\\Exit To Dos.pif"));
    else
      rig.Remove("C:\\Keepora\\Exit To Dos.pif");
    rig.RecountFolders();
    // In the unblocked case a file has left C:\Keepora. With an empty record the backup count is
    // made afresh, so that folder check asks nothing.
    rig.Setting(section::kVerify, key::kFolder, "");  // the backup folder is counted afresh
    // OK dismisses the "file missing" box. The dialog is still up after it, so the Command2 click
    // closes it.
    const RunResult run = rig.Run("", {"select Option3", "click Command1", "OK", "click Command2"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.MessageBoxes().size(), 1u) << blocked;
    EXPECT_EQ(run.MessageBoxes()[0].text, "Unable to exit to dos. File missing.");
    EXPECT_EQ(run.MessageBoxes()[0].caption, "Keepora 2001");
    // "<absent>" means the ShutDown record was never written. A failed MS-DOS exit remembers no
    // choice, unlike a declined log-off.
    EXPECT_EQ(rig.Setting(section::kOther, key::kShutDown), "<absent>");
    EXPECT_TRUE(rig.Events("start").empty());
  }
}

TEST(ExitDialog, OptionalFilesButtonLeavesTheDialogOpen) {
  ExitRig rig;
  // Cancel in the optional-files dialog, then Cancel in the exit dialog.
  const RunResult run = rig.Run("", {"click Command3", "click Command1(2)", "click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
}

TEST(ExitDialog, HintIsShownTheFirstTimeOnly) {
  // The rig is built with the hint not yet seen. The first run then shows it before the dialog,
  // and that OK answers it.
  ExitRig rig("98", /*hintSeen=*/false);
  const RunResult first = rig.Run("", {"OK", "click Command2"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(first.MessageBoxes().size(), 1u);
  EXPECT_EQ(first.MessageBoxes()[0].text,
            "If you click on the Optional Files button you can add files to the Optional File "
            "List for Velmora Utilities to verify before shutting down.");
  EXPECT_EQ(first.MessageBoxes()[0].caption, "Velmora Utilities");
  // The [Other] Left record of "1" marks the hint as shown, so the second run has no message at
  // all.
  EXPECT_EQ(rig.Setting(section::kOther, key::kLeft), "1");
  const RunResult second = rig.Run("", {"click Command2"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(second.MessageTexts().empty());
}

}  // namespace
}  // namespace keepora
