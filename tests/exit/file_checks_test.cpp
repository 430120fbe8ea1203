// The start-up file checks, seen through whole runs of Exit on a set-up and booted machine: the
// messages, TestNum as the exit dialog shows it, and the attributes the pass leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/FileSystem.h"
#include "tests/support/ExitRig.h"

namespace keepora {
namespace {

namespace section = settings::section;
namespace key = settings::key;
using test::ExitRig;
using test::RunResult;

// The attributes a full pass leaves on the files that are not protected.
constexpr uint32_t kArchive = platform::kAttrArchive;
// The attributes a full pass leaves on the five protected files, as FullPassLeaves... checks.
constexpr uint32_t kProtected = 39;

// What the exit dialog showed when it came up: the two lines and the light's index (-1: none).
struct Dialog {
  bool shown = false;
  std::string line1, line2;
  int light = -1;
};

// Every show event of Form1 is read, and a later show overwrites an earlier one. If several lights
// were visible, the highest index would win.
Dialog DialogOf(const RunResult& run) {
  Dialog d;
  for (const auto& state : test::WindowStates(run, "Form1")) {
    if (state.at("event") != "show") continue;
    d.shown = true;
    d.line1 = test::ControlState(state, "Label1")["text"];
    d.line2 = test::ControlState(state, "Label2")["text"];
    for (int i = 0; i < 3; ++i)
      if (test::ControlState(state, "Image1(" + std::to_string(i) + ")")["visible"] == "true")
        d.light = i;
  }
  return d;
}

// Grows a registry file by a value written under a key of its own.
void GrowRegistry(ExitRig& rig, int root) {
  rig.SetValue(root, "Software\\Test", "Grown", std::string(40, 'x'));
}

TEST(FileChecks, SystemDatGrownToItsSavedSizeIsNoChange) {
  ExitRig rig;
  GrowRegistry(rig, kHkeyLocalMachine);
  // The size after growth is taken from the machine itself, so it is exact whatever the value
  // added.
  const std::string grown = std::to_string(rig.Size(rig.W() + "\\System.dat"));
  // The [LOG] record differs from the new size. The absence of any message then shows that the
  // [FailSafe] saved size is the one the check accepts.
  ASSERT_NE(rig.Setting(section::kLog, key::kLogSystemDat), grown);
  rig.Setting(section::kFailSafe, key::kSizeSystemDat, grown);
  const RunResult run = rig.Run("", {"click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  const Dialog d = DialogOf(run);
  EXPECT_EQ(d.line2, "System files appear OK");
  EXPECT_EQ(d.light, 0);
}

TEST(FileChecks, UserDatGrownIsARegistryChangeWithTheYellowLight) {
  ExitRig rig;
  GrowRegistry(rig, kHkeyCurrentUser);
  const std::string path = rig.W() + "\\User.dat";
  // The size is measured before the run, because the message quotes it. Note the two spaces after
  // "now" in the expected text.
  const std::string size = std::to_string(rig.Size(path));
  const RunResult run = rig.Run("", {"No", "click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto boxes = run.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, path + " has changed in size, it is now  " + size +
                               " bytes. This file is part of the Registry. It is normal for it to "
                               "grow in size.  Do you want to see the File Detail Report?");
  EXPECT_EQ(boxes[0].icon, "exclamation");
  EXPECT_EQ(boxes[0].caption, "Velmora Utilities");
  const Dialog d = DialogOf(run);
  EXPECT_EQ(d.line1, "No Optional files selected");
  EXPECT_EQ(d.line2, "The Registry changed!");
  EXPECT_EQ(d.light, 1);
}

TEST(FileChecks, BootFileChangedAfterUserDatKeepsTestNumTen) {
  ExitRig rig;
  // User.dat's change comes first and gives TestNum 9. Himem's later change must leave 10, the
  // value the presentation table shows as "System files changed!" with light 2.
  GrowRegistry(rig, kHkeyCurrentUser);
  const std::string himem = rig.W() + "\\Himem.sys";
  // The size recorded at boot in [LOG] is quoted in Himem's message.
  const std::string recorded = rig.Setting(section::kLog, key::kLogHimem);
  rig.Write(himem, std::string(1000, 'h'));
  // One No for each file question: User.dat first, then Himem.sys.
  const RunResult run = rig.Run("", {"No", "No", "click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto boxes = run.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, himem +
                               " has changed in size it is now  1000 bytes. This file at your last "
                               "monitored bootup was " +
                               recorded +
                               " bytes. You should abort exiting Windows and check the file. Do "
                               "you want to see the File Detail Report?");
  EXPECT_EQ(boxes[1].icon, "critical");
  const Dialog d = DialogOf(run);
  EXPECT_EQ(d.line1, "System files changed!");
  EXPECT_EQ(d.line2, "You should check the files!");
  EXPECT_EQ(d.light, 2);
}

TEST(FileChecks, WinIniChangedAsksButLeavesTheSystemFilesOk) {
  ExitRig rig;
  // Writing a Wallpaper line grows Win.ini, which counts as a normal-growth change with an
  // exclamation question.
  ASSERT_TRUE(rig.machine().profiles().WriteString("Win.ini", "Desktop", "Wallpaper", "x.bmp"));
  // Yes asks for the report, and OK dismisses the note that follows it. After that Exit ends
  // without showing the dialog.
  const RunResult run = rig.Run("", {"Yes", "OK"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto texts = run.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("Win.ini has changed in size, it is now  "), std::string::npos);
  EXPECT_NE(texts[0].find(" bytes. It is normal for it to grow in size.  Do you want"),
            std::string::npos);
  // Yes asked for the report: the interface program shows it, and Exit ends.
  EXPECT_EQ(texts[1], "Click on Backup File Report when the Keepora 2001 interface starts.");
  EXPECT_EQ(run.MessageBoxes()[1].caption, "Velmora Utilities");
  auto starts = rig.Events("start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["program"], "C:\\Keepora\\Keepface.exe");
  EXPECT_EQ(starts[0]["style"], "normal");
  EXPECT_FALSE(DialogOf(run).shown);
}

TEST(FileChecks, MissingRecordWarnsAndGoesOnToTheNextFile) {
  ExitRig rig;
  // The boot could not measure Win.com: [LOG] has no line for it.
  const std::string ini = rig.W() + "\\Keepora.ini";
  std::string text = rig.Read(ini);
  // This assert relies on the record line being spelt exactly "WIN.com=".
  const std::size_t line = text.find("WIN.com=");
  ASSERT_NE(line, std::string::npos);
  // The erase runs from the line's start through its CRLF, so the lines around it stay whole.
  text.erase(line, text.find("\r\n", line) + 2 - line);
  rig.Write(ini, text);
  // A later file is changed too, to show the missing record only warns and the pass still reaches
  // Dblbuff.sys.
  rig.Write(rig.W() + "\\Dblbuff.sys", "changed");
  const RunResult run = rig.Run("", {"OK", "No", "click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto texts = run.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "During bootup file " + rig.W() +
                          "\\Win.com was unable to be read. Keepora 2001 is now unable to tell if "
                          "this file changed!");
  EXPECT_EQ(run.MessageBoxes()[0].icon, "exclamation");
  // rfind with position 0 tests for a prefix: the message must begin with Dblbuff.sys's path.
  EXPECT_EQ(texts[1].rfind(rig.W() + "\\Dblbuff.sys has changed in size", 0), 0u);
}

TEST(FileChecks, MissingOrEmptyFilesEndExit) {
  const test::ExpectedFailedSteps expected{
      {"reset the attributes of *", "the test removes the file Exit checks"}};
  struct Case {
    std::string file;
    bool remove;
    std::string tail;
    // Most cases meet a single critical box. The User.dat case overrides this default with two
    // earlier answers.
    std::vector<std::string> answers = {"OK"};
  };
  // IO.sys is kept but emptied, which gives the zero-byte message. The others are removed. The
  // expected Himem tail starts with two spaces.
  const std::vector<Case> cases = {
      {"C:\\IO.sys", false, " is now a zero byte file. Windows Shut down will be aborted!"},
      // Without User.dat the user's Run keys are gone as well: two questions come first.
      {"C:\\WINDOWS\\User.dat",
       true,
       " is missing. Windows Shut down will be aborted!",
       {"No", "No", "OK"}},
      {"C:\\WINDOWS\\Win.ini", true, " is missing. Windows Shut down will be aborted!"},
      {"C:\\WINDOWS\\Himem.sys", true, "  is missing. Windows Shut down will be aborted!"},
  };
  for (const Case& c : cases) {
    ExitRig rig;
    if (c.remove)
      rig.Remove(c.file);
    else
      rig.Write(c.file, "");
    // This stops the removals from also being reported by the folder count checks.
    rig.RecountFolders();
    // Without User.dat the start page reads as none: recorded so, the browser guard asks nothing.
    if (c.file == "C:\\WINDOWS\\User.dat") rig.Setting("Anna", "Home", "No Page");
    const RunResult run = rig.Run("", c.answers);
    ASSERT_EQ(run.status, 0) << c.file << run.err;
    const auto boxes = run.MessageBoxes();
    // Each answer is taken by one box, so the box count must equal the answers given. The last box
    // is the file's own alarm.
    ASSERT_EQ(boxes.size(), c.answers.size()) << c.file;
    EXPECT_EQ(boxes.back().text, c.file + c.tail);
    EXPECT_EQ(boxes.back().icon, "critical");
    EXPECT_EQ(boxes.back().caption, "Velmora Utilities");
    EXPECT_FALSE(DialogOf(run).shown);
    // The pass stopped at the file: it keeps archive only, and the files after it are untouched.
    if (!c.remove) {
      // Only the emptied file still exists, so only it can be checked for attributes.
      EXPECT_EQ(rig.Attributes(c.file), kArchive);
    }
  }
}

TEST(FileChecks, FullPassLeavesTheProtectedFilesAt39AndTheOthersAt32) {
  ExitRig rig;
  const std::string w = rig.W(), s = rig.S();
  const std::vector<std::string> protectedFiles = {
      w + "\\System.dat", w + "\\User.dat", "C:\\Msdos.sys", "C:\\IO.sys", "C:\\DRVSPACE.BIN"};
  const std::vector<std::string> plainFiles = {
      w + "\\System.ini",  w + "\\Win.ini",    w + "\\Himem.sys", w + "\\Win.com",
      w + "\\Dblbuff.sys", w + "\\Ifshlp.sys", s + "\\Vmm32.vxd", "C:\\COMMAND.COM"};
  // The attributes are swapped before the run, so each file ends at its expected value only if the
  // pass sets every one.
  for (const auto& f : protectedFiles) rig.SetAttributes(f, kArchive);
  for (const auto& f : plainFiles) rig.SetAttributes(f, kProtected);
  const RunResult run = rig.Run("", {"click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  for (const auto& f : protectedFiles) EXPECT_EQ(rig.Attributes(f), kProtected) << f;
  for (const auto& f : plainFiles) EXPECT_EQ(rig.Attributes(f), kArchive) << f;
}

TEST(FileChecks, WindowsMeLeavesDrvspaceBinAlone) {
  ExitRig rig("ME");
  // A changed size and read-only attributes on Windows Me: the test expects no message, and the
  // attributes are left exactly as set.
  rig.Write("C:\\DRVSPACE.BIN", "not the recorded size");
  rig.SetAttributes("C:\\DRVSPACE.BIN", platform::kAttrReadOnly);
  rig.RecountFolders();
  const RunResult run = rig.Run("", {"click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  EXPECT_EQ(rig.Attributes("C:\\DRVSPACE.BIN"), platform::kAttrReadOnly);
  // System.dat reaching the protected value shows the pass still ran on Me.
  EXPECT_EQ(rig.Attributes(rig.W() + "\\System.dat"), kProtected);
}

}  // namespace
}  // namespace keepora
