// The folder contents checks before leaving Windows: pending Wininit.ini changes, the counts of
// the System and Windows folders and of C:\, the backup folder and the vmm32 list.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "platform/FileSystem.h"
#include "platform/emulated/WriteBeside.h"
#include "tests/support/ExitRig.h"

namespace keepora {
namespace {

namespace key = settings::key;
namespace section = settings::section;
using test::ExitRig;
using test::RunResult;

// Command2 closes the exit dialog without leaving Windows, and ends each run that reaches it.
constexpr const char* kCancel = "click Command2";
constexpr const char* kPending =
    "A program you recently ran is about to make changes to your system when you reboot. Would "
    "you like to see the changes to be made?";
constexpr const char* kTail =
    ". If you are not aware of this you should abort shut down and have Keepora do a System File "
    "Report. Would you like to abort shut down?";
constexpr const char* kKeeporaDeleted =
    "Files have been deleted from the Keepora Folder. Do you want to Abort shut down?";
constexpr const char* kSaveNew = "Do you want Keepora 2001 to save the new information?";
constexpr const char* kKeeporaAdded =
    "Files have been added to the Keepora Folder. Do you want Keepora 2001 to save the new "
    "information?";
// The attributes the backup copies in C:\Keepora carry after a run that reached the dialog. The
// BackupFolderCount cases expect 0 when a run ends before it.
constexpr uint32_t kCopyAttributes = platform::kAttrReadOnly | platform::kAttrHidden |
                                     platform::kAttrSystem | platform::kAttrArchive;

// Unlike entry_checks_test, any recorded Form1 state counts here, not only a show.
bool DialogShown(const RunResult& run) {
  return !test::WindowStates(run, "Form1").empty();
}

// A machine Exit has run on once, so that its own records are made.
class FolderRig : public ExitRig {
 public:
  // The construction run makes Exit's own records: the backup count and the vmm32 list.
  FolderRig() {
    const RunResult first = Run("", {kCancel});
    // The streamed message is evaluated only when the expectation fails, so [0] is read only when
    // there is a message.
    EXPECT_TRUE(first.MessageTexts().empty()) << first.MessageTexts()[0];
  }
};

TEST(FolderChecks, FirstRunRecordsWithoutAQuestion) {
  ExitRig rig;
  ASSERT_EQ(rig.Setting(section::kFolders, key::kSet), "<absent>");
  const RunResult run = rig.Run("", {kCancel});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  EXPECT_EQ(rig.Setting(section::kVerify, key::kFolder),
            std::to_string(rig.files().ListFiles("C:\\Keepora").size()));
  const auto vmm = rig.files().ListFiles(rig.S() + "\\VMM32");
  ASSERT_FALSE(vmm.empty());
  EXPECT_EQ(rig.Setting(section::kFolders, key::kSet), std::to_string(vmm.size()));
  EXPECT_EQ(rig.Setting(section::kFolders, "1"), vmm[0].name);
  EXPECT_EQ(rig.Setting(section::kFolders, vmm[0].name), std::to_string(vmm[0].size));
  EXPECT_EQ(rig.Attributes("C:\\Keepora\\System.da0"), kCopyAttributes);
}

// A first shutdown killed at any write of Keepora.ini leaves the vmm32 list whole or not made:
// the next shutdown never takes a file it had listed, or was about to list, for a new one.
TEST(FolderChecks, AShutdownKilledWhileRecordingLeavesTheVmmListWholeOrAbsent) {
  namespace fs = std::filesystem;
  namespace beside = platform::beside;
  // The name is lowered before comparing, so any spelling of Keepora.ini counts as the settings
  // file.
  auto isSettings = [](const fs::path& target) {
    std::string name = target.filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "keepora.ini";
  };
  ExitRig rig;
  test::TempDir work;
  int writes = 0;
  {
    const fs::path reference = work.path() / "reference";
    test::CopyMachine(rig.dir(), reference);
    // AfterRename counts each write of Keepora.ini that completed. That count is how many kill
    // points there are.
    beside::SetTestHook([&](beside::Point point, const fs::path& target) {
      if (point == beside::Point::AfterRename && isSettings(target)) ++writes;
    });
    const RunResult whole = test::RunExit(reference, "", {kCancel});
    // The hook is cleared before the assertion, so it does not stay installed if the assertion
    // returns early.
    beside::SetTestHook(nullptr);
    ASSERT_EQ(whole.status, 0) << whole.err;
  }
  ASSERT_GE(writes, 1);
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
    // Each kill point gets a fresh copy of the booted machine, which is removed at the end of the
    // loop.
    const fs::path machine = work.path() / ("m" + std::to_string(n));
    test::CopyMachine(rig.dir(), machine);
    const pid_t child = ::fork();
    // The child installs a hook that kills its own process just before the nth rename, so writes 1
    // to n-1 have landed and the nth has not. If the hook never fires, _exit(0) ends the child
    // without running the parent's destructors, and the SIGKILL check then fails.
    if (child == 0) {
      int count = 0;
      beside::SetTestHook([&](beside::Point point, const fs::path& target) {
        if (point == beside::Point::BeforeRename && isSettings(target) && ++count == n)
          ::kill(::getpid(), SIGKILL);
      });
      (void)test::RunExit(machine, "", {kCancel});
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by SIGKILL shows the child stopped at the hook, not by finishing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The next shutdown runs on the machine left half recorded. Any "added to the VMM32 folder"
    // message would mean a listed file was taken as new.
    const RunResult next = test::RunExit(machine, "", {kCancel});
    for (const std::string& text : next.MessageTexts())
      EXPECT_EQ(text.find("has been added to the VMM32 folder"), std::string::npos) << text;
    fs::remove_all(machine);
  }
}

TEST(FolderChecks, WindowsFolderCountAndPendingChanges) {
  struct Case {
    const char* name;
    int added;  // files added to the Windows folder besides Wininit.ini
    std::vector<std::string> answers;
    std::vector<std::string> messages;
    bool dialog;
  };
  const std::string added = std::string("Files have been added to the Windows Folder") + kTail;
  const std::vector<Case> cases = {
      {"Wininit.ini is the one new file", 0, {"No", kCancel}, {kPending}, true},
      {"one more besides it, go on", 1, {"No", "No", kCancel}, {kPending, added}, true},
      {"one more besides it, abort", 1, {"No", "Yes"}, {kPending, added}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FolderRig rig;
    // Wininit.ini with a [Rename] section raises the pending-changes question. As the first row
    // shows, Wininit.ini itself is not counted as a file added.
    rig.Write(rig.W() + "\\Wininit.ini", "[Rename]\r\nNUL=C:\\x.tmp\r\n");
    for (int i = 0; i < c.added; ++i)
      rig.Write(rig.W() + "\\New" + std::to_string(i) + ".dll", "x");
    const RunResult run = rig.Run("", c.answers);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.MessageTexts(), c.messages);
    // The first box is always the pending-changes question, with an exclamation icon.
    EXPECT_EQ(run.MessageBoxes()[0].icon, "exclamation");
    EXPECT_EQ(DialogShown(run), c.dialog);
  }
}

TEST(FolderChecks, RootAndSystemCountsAsk) {
  FolderRig rig;
  // Three root files are removed and one file is added to the System folder. The System folder
  // question comes before the root question.
  for (const char* name : {"C:\\BOOTLOG.TXT", "C:\\SYSTEM.1ST", "C:\\DBLSPACE.INI"})
    rig.Remove(name);
  rig.Write(rig.S() + "\\Dropped.dll", "x");
  const RunResult run = rig.Run("", {"No", "No", kCancel});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(),
            (std::vector<std::string>{
                std::string("Files have been added to the System Folder") + kTail,
                std::string("Files have been deleted from the Root Drive (C:\\)") + kTail}));
  EXPECT_TRUE(DialogShown(run));
}

TEST(FolderChecks, BackupFolderCount) {
  struct Case {
    const char* name;
    int change;  // files removed (<0) or added (>0) in C:\Keepora
    std::vector<std::string> answers;
    std::vector<std::string> messages;
    bool dialog;
    bool recordUpdated;
  };
  const std::vector<Case> cases = {
      {"deleted, abort", -1, {"Yes"}, {kKeeporaDeleted}, false, false},
      {"deleted, go on and save",
       -1,
       {"No", "Yes", kCancel},
       {kKeeporaDeleted, kSaveNew},
       true,
       true},
      {"deleted, go on, keep", -1, {"No", "No", kCancel}, {kKeeporaDeleted, kSaveNew}, true, false},
      {"two added, keep", 2, {"No", kCancel}, {kKeeporaAdded}, true, false},
      {"two added, save", 2, {"Yes", kCancel}, {kKeeporaAdded}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FolderRig rig;
    // For example, a saved removal from a record of n leaves n-1, two saved additions leave n+2,
    // and any answer that keeps the record leaves n.
    const int before = std::stoi(rig.Setting(section::kVerify, key::kFolder));
    // Only the negative rows remove a file: the loop below runs only when change is positive.
    if (c.change < 0) rig.Remove("C:\\Keepora\\Restore.txt");
    for (int i = 0; i < c.change; ++i)
      rig.Write("C:\\Keepora\\Extra" + std::to_string(i) + ".txt", "x");
    const RunResult run = rig.Run("", c.answers);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.MessageTexts(), c.messages);
    EXPECT_EQ(run.MessageBoxes()[0].caption, "Velmora Utilities");
    // The deletion question uses the critical icon, and the addition question uses the question
    // icon.
    EXPECT_EQ(run.MessageBoxes()[0].icon, c.change < 0 ? "critical" : "question");
    EXPECT_EQ(DialogShown(run), c.dialog);
    EXPECT_EQ(rig.Setting(section::kVerify, key::kFolder),
              std::to_string(c.recordUpdated ? before + c.change : before));
    // Ending at the deleted question leaves the copies open; every other way closes them.
    EXPECT_EQ(rig.Attributes("C:\\Keepora\\User.da0"), c.dialog ? kCopyAttributes : 0u);
  }
}

TEST(FolderChecks, VmmListReportsNewChangedAndMissingFiles) {
  FolderRig rig;
  const std::string vmm = rig.S() + "\\VMM32";
  const std::string first = rig.Setting(section::kFolders, "1");
  const std::string second = rig.Setting(section::kFolders, "2");

  // A listed file that is hidden and system is still there: nothing is said.
  rig.SetAttributes(vmm + "\\" + first, platform::kAttrHidden | platform::kAttrSystem);
  // A new file the user does not add is reported again on every run.
  rig.Write(vmm + "\\ROGUE.VXD", "rogue");
  const std::string newFile =
      "ROGUE.VXD has been added to the VMM32 folder. If you have a problem rebooting or encounter "
      "other problems you will need to remove this file!";
  const std::string addIt =
      "Would you like Keepora 2001 to add this file to it's Vmm32 folder list now?";
  // The new-file report is followed by the offer to add the file. Answering No on both runs shows
  // that the same two messages come each time.
  for (int i = 0; i < 2; ++i) {
    const RunResult run = rig.Run("", {"OK", "No", kCancel});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{newFile, addIt}));
  }

  // Added, then changed: the size question; then deleted: the run ends.
  RunResult run = rig.Run("", {"OK", "Yes", kCancel});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rig.Setting(section::kFolders, "ROGUE.VXD"), "5");
  // Six bytes now against the recorded 5, which raises the changed question. Yes updates the
  // record to 6.
  rig.Write(vmm + "\\ROGUE.VXD", "rogue2");
  run = rig.Run("", {"Yes", kCancel});
  EXPECT_EQ(run.MessageTexts().back(),
            "ROGUE.VXD has changed in the VMM32 folder. If you have a problem rebooting or "
            "encounter other problems you will need to remove this file! Would you like Keepora "
            "2001 to update this information now?");
  EXPECT_EQ(rig.Setting(section::kFolders, "ROGUE.VXD"), "6");

  rig.Remove(vmm + "\\" + second);
  // A listed file that is gone ends the run after one OK, and the dialog never shows.
  run = rig.Run("", {"OK"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(),
            std::vector<std::string>{
                second +
                " is missing in the Vmm32 folder, Shut Down will be aborted! You need to replace "
                "this file! If you wish to remove this file from Keepora.ini's VMM32 list read the "
                "help file about Removing Vmm Files"});
  EXPECT_FALSE(DialogShown(run));
}

}  // namespace
}  // namespace keepora
