// The start-up entry checks, seen through whole runs of Exit on a set-up and booted machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Registry.h"
#include "common/Settings.h"
#include "tests/support/ExitRig.h"

namespace keepora {
namespace {

namespace section = settings::section;
namespace key = settings::key;
using test::ExitRig;
using test::RunResult;

// Both roots are checked under this path: the local machine's Run key and the user's Run key both
// appear in the tests below. Messages about a Run key end with kFolderClosing, and messages about
// a RunServices key end with kGroupClosing.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kServicesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
// The closing for questions about a Run key. A message about the local machine's Run key is this
// closing appended straight after the key's full path.
const std::string kFolderClosing =
    ". If you are not aware of this you should abort shut down and check the Startup Folder. "
    "Would you like to abort shut down?";
// The closing for questions about a RunServices key, under either root, as the deletion messages
// below show.
const std::string kGroupClosing =
    ". If you are not aware of this you should abort shut down and check the Startup Group. "
    "Would you like to abort shut down?";

// Any show event of Form1 counts, even one the run later hides. A run that ended before the exit
// dialog has none.
bool DialogShown(const RunResult& run) {
  for (const auto& e : run.transcript)
    if (e.kind == "window" && e.form == "Form1" && e.event == "show") return true;
  return false;
}

// Answers are handed to the run's prompts in order. One OK is enough because the alarm's box is
// the only prompt: Exit ends before the exit dialog would take a click.
TEST(EntryChecks, ChangedProgramStartCommandIsAnAlarmThatEndsExitWithoutAQuestion) {
  ExitRig rig;
  // The empty value name sets the key's default value, the one the open command of .exe files
  // uses.
  rig.SetValue(kHkeyClassesRoot, "exefile\\shell\\open\\command", "", "C:\\WINDOWS\\TROJAN.EXE %1");
  const RunResult run = rig.Run("", {"OK"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto boxes = run.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Shut Down will be ABORTED!!!\r\rA trogan or virus has been detected. You will not be "
            "able to run any programs. The Key ExeFile\\Shell\\Open\\Command has been changed. "
            "RESTORE YOUR FILES! ! ! ! ");
  EXPECT_EQ(boxes[0].icon, "critical");
  EXPECT_EQ(boxes[0].buttons, "OK");
  EXPECT_EQ(boxes[0].caption, "Keepora 2001");
  EXPECT_FALSE(DialogShown(run));
}

TEST(EntryChecks, ChangedShellLineIsAnAlarm) {
  ExitRig rig;
  // WriteString goes through the machine's profile facility, so the Shell line changes while
  // System.ini stays in the form the checks read.
  ASSERT_TRUE(rig.machine().profiles().WriteString("System.ini", "boot", "Shell",
                                                   "Explorer.exe C:\\EVIL.EXE"));
  const RunResult run = rig.Run("", {"OK"});
  ASSERT_EQ(run.MessageTexts().size(), 1u) << run.err;
  EXPECT_EQ(run.MessageTexts()[0],
            "Shut Down will be ABORTED!!!\r\rA trogan or virus has been detected. You will not be "
            "able to reboot to Windows. The Shell value in the System.ini file has changed. "
            "RESTORE YOUR FILES! ! ! ! ");
  EXPECT_FALSE(DialogShown(run));
}

// The record for the Run line starts empty. Any non-empty Run= line then differs from it and asks
// one YesNo question. No continues to the exit dialog, and Yes aborts before it.
TEST(EntryChecks, RunLineChangedFromEmptyAsksAndNoGoesOn) {
  ExitRig rig;
  ASSERT_EQ(rig.Setting(section::kSystemCheck, key::kRunIni), "");
  ASSERT_TRUE(rig.machine().profiles().WriteString("Win.ini", "Windows", "Run", "C:\\AGENT.EXE"));
  // This is taken after the Win.ini write. Without it, the size change the write made would add a
  // Win.ini size question, as the Win.ini case in file_checks_test shows, and the one-box count
  // would fail.
  rig.RecordCurrentSizes();
  // No goes on past the question, so the exit dialog comes up and needs the Command2 click to
  // close.
  const RunResult no = rig.Run("", {"No", "click Command2"});
  ASSERT_EQ(no.status, 0) << no.err;
  ASSERT_EQ(no.MessageBoxes().size(), 1u);
  EXPECT_EQ(no.MessageBoxes()[0].text,
            "The Run line in the Win.ini file has changed. If you are not aware of this you should "
            "abort shut down and check the section Windows and the Line Run=. Would you like to "
            "abort shut down?");
  EXPECT_EQ(no.MessageBoxes()[0].buttons, "YesNo");
  EXPECT_EQ(no.MessageBoxes()[0].icon, "none");
  EXPECT_TRUE(DialogShown(no));

  // The same rig again: the first run's No left the Run line record unchanged, so the question
  // comes a second time. Yes now ends the run before the dialog.
  const RunResult yes = rig.Run("", {"Yes"});
  ASSERT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(yes.MessageBoxes().size(), 1u);
  EXPECT_FALSE(DialogShown(yes));
}

TEST(EntryChecks, StartupFolderAddedOrDeletedAsks) {
  ExitRig rig;
  // The Startup folder lies under the Windows directory the rig reports. The .lnk written there is
  // one item more than the count recorded at boot.
  const std::string startup = rig.W() + "\\Start Menu\\Programs\\StartUp";
  rig.Write(startup + "\\Agent.lnk", "L");
  const RunResult added = rig.Run("", {"No", "click Command2"});
  ASSERT_EQ(added.status, 0) << added.err;
  ASSERT_EQ(added.MessageTexts().size(), 1u);
  EXPECT_EQ(added.MessageTexts()[0],
            "Items have been added to the Startup Folder. If you are not aware of this you should "
            "abort shut down and check the Startup Folder. Would you like to abort shut down?");

  // A count record that is no number reads as items added; a larger one as items deleted.
  rig.Remove(startup + "\\Agent.lnk");
  // After the removal the folder is back to its booted count. Only the stored record then decides
  // the wording: an empty or non-numeric record reads as "added", and 3 reads as "deleted".
  for (const auto& [record, opening] :
       std::vector<std::pair<std::string, std::string>>{{"", "Items have been added"},
                                                        {"x", "Items have been added"},
                                                        {"3", "Items have been deleted"}}) {
    // The three-argument Setting writes the record; the two-argument form reads it, as in the
    // asserts elsewhere.
    rig.Setting(section::kSystemCheck, key::kStartMenuCount, record);
    const RunResult run = rig.Run("", {"No", "click Command2"});
    ASSERT_EQ(run.MessageTexts().size(), 1u) << record << run.err;
    // Both continuations are accepted because the message says "added to" for additions and
    // "deleted from" for deletions.
    EXPECT_EQ(run.MessageTexts()[0].rfind(opening + " to", 0) == 0 ||
                  run.MessageTexts()[0].rfind(opening + " from", 0) == 0,
              true)
        << record << ": " << run.MessageTexts()[0];
  }
}

TEST(EntryChecks, RunKeyWithOneMoreValueAsksWithTheFolderClosingAndNoGoesOnToTheNextKey) {
  ExitRig rig;
  rig.SetValue(kHkeyLocalMachine, kRunKey, "Agent", "C:\\AGENT.EXE");
  // A deleted value under the user's RunServices key as well: the next questions still come.
  rig.DeleteKey(kHkeyCurrentUser, kServicesKey);
  // Taken after both registry changes, so the registry files' new sizes raise no size questions
  // and only the two key questions come.
  rig.RecordCurrentSizes();
  // There is one No for each key question, in the order the keys are checked: the local Run key
  // first, then the user's RunServices key.
  const RunResult run = rig.Run("", {"No", "No", "click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto texts = run.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Items have been added to the Startup group at HKEY_LOCAL_MACHINE\\" +
                          std::string(kRunKey) + kFolderClosing);
  EXPECT_EQ(texts[1], "Items have been deleted from the Startup group at HKEY_CURRENT_USER\\" +
                          std::string(kServicesKey) + kGroupClosing);
  EXPECT_TRUE(DialogShown(run));
}

TEST(EntryChecks, MissingRunServicesKeyAgainstARecordOfTwoIsADeletion) {
  ExitRig rig;
  // The booted record for the local machine's RunServices key is 2. A missing key reads as zero
  // values against it, which gives the deletion wording.
  ASSERT_EQ(rig.Setting(section::kSystemCheck, key::kLocalServices), "2");
  rig.DeleteKey(kHkeyLocalMachine, kServicesKey);
  // A single Yes aborts at the first question, so no further prompt and no dialog come.
  const RunResult run = rig.Run("", {"Yes"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.MessageTexts().size(), 1u);
  EXPECT_EQ(run.MessageTexts()[0],
            "Items have been deleted from the Startup group at HKEY_LOCAL_MACHINE\\" +
                std::string(kServicesKey) + kGroupClosing);
  EXPECT_FALSE(DialogShown(run));  // Yes: the user stays in Windows
}

// The user's Run key gets one value added and one taken away, so its count equals the record. The
// checks compare counts only, and so no question comes.
TEST(EntryChecks, SameCountsWithDifferentEntriesAskNothing) {
  ExitRig rig;
  rig.SetValue(kHkeyCurrentUser, kRunKey, "Other", "C:\\OTHER.EXE");
  // The user's Run key had one value at boot: take the old one away.
  std::string old;
  {
    auto& registry = rig.machine().registry();
    // The names are read through the machine's registry facility. The check needs exactly two: the
    // booted value and "Other".
    auto names = registry.ValueNames(platform::RootKey::CurrentUser, kRunKey);
    ASSERT_TRUE(names.ok());
    ASSERT_EQ(names->size(), 2u);
    // Whichever of the two names is not "Other" is the value present at boot.
    old = (*names)[0] == "Other" ? (*names)[1] : (*names)[0];
  }
  rig.DeleteValue(kHkeyCurrentUser, kRunKey, old);
  rig.RecordCurrentSizes();
  // Only the Cancel click is given, because the expectation is that the run asks nothing before
  // the dialog.
  const RunResult run = rig.Run("", {"click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
}

}  // namespace
}  // namespace keepora
