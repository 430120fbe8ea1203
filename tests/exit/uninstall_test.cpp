// Uninstall through Exit's verb, and the browser-hijack guard as Exit runs it before its checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "tests/support/ExitRig.h"

namespace keepora {
namespace {

namespace key = settings::key;
namespace section = settings::section;
using platform::RootKey;
using test::ExitRig;
using test::RunResult;

// The autostart value for the product, which must exist before the uninstall and be gone after it.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// A folder class key under ClassesRoot. It gets a DefaultIcon subkey below, and the key must still
// open after the uninstall.
constexpr const char* kFolderClass = "CLSID\\{05982009-760C-4c15-AE7C-4D880C7F27E9}";
constexpr const char* kQuestion = "Do you want to uninstall Keepora 2001?";
constexpr const char* kReboot = "To finish uninstalling Keepora 2001 you need to reboot.";

// Builds the [Rename] section that one uninstall is expected to append to Wininit.ini. Each NULL=
// line names a path that cannot go now and is queued for the next start, with files listed before
// the folders holding them.
std::string QueuedLines(bool me) {
  std::string text =
      "[Rename]\r\nNULL=C:\\Keepora\\Safe\\System.da0\r\nNULL=C:\\Keepora\\Safe\\User.da0\r\n"
      "NULL=C:\\Keepora\\Safe\\System.ini\r\nNULL=C:\\Keepora\\Safe\\Win.ini\r\n"
      "NULL=C:\\Keepora\\Keepface.exe\r\nNULL=C:\\Keepora\\Exit.exe\r\n";
  // Only the ME edition queues Classes.da0, so QueuedLines(true) is one line longer than
  // QueuedLines(false).
  if (me) text += "NULL=C:\\Keepora\\Safe\\Classes.da0\r\n";
  // The folders come last, the Safe sub-folder before the folder that contains it.
  return text + "NULL=C:\\Keepora\\Safe\r\nNULL=C:\\Keepora\r\n";
}

// Each edition gets a fresh rig, so the second edition starts from an untouched machine and its
// own Wininit.ini.
TEST(Uninstall, RemovesWhatItCanAndQueuesTheRestTwiceWhenRunTwice) {
  // Declares the "delete *" step as an expected failure for the whole test, since the read-only
  // copies make it fail on every run.
  const test::ExpectedFailedSteps expected{
      {"delete *", "the copies are read-only: what cannot go is queued for the next start"}};
  for (const char* edition : {"ME", "98"}) {
    SCOPED_TRACE(edition);
    ExitRig rig(edition);
    const bool me = std::string(edition) == "ME";
    // The product's folder class, with a subkey.
    rig.SetValue(kHkeyClassesRoot, std::string(kFolderClass) + "\\DefaultIcon", "",
                 "C:\\Keepora\\Safe.exe,0");
    ASSERT_TRUE(
        rig.machine().registry().QueryValue(RootKey::LocalMachine, kRunKey, "Keepora").ok());

    // One scripted answer per box: "Yes" to the question and "OK" to the reboot notice.
    RunResult run = rig.Run("Uninstall", {"Yes", "OK"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kQuestion, kReboot}));
    EXPECT_EQ(run.MessageBoxes()[1].caption, "Keepora 2001");
    EXPECT_FALSE(
        rig.machine().registry().QueryValue(RootKey::LocalMachine, kRunKey, "Keepora").ok());
    // A nonzero handle from OpenKey means the folder class key was left in place.
    EXPECT_NE(rig.machine().registry().OpenKey(RootKey::ClassesRoot, kFolderClass), 0u);
    bool exitLeft = false, interfaceLeft = false;
    // Exit.exe and Keepface.exe only have to be present. Every other file still in the folder must
    // be read-only, which shows the delete left nothing it could have removed.
    for (const auto& file : rig.files().ListFiles("C:\\Keepora")) {
      exitLeft = exitLeft || file.name == "Exit.exe";
      interfaceLeft = interfaceLeft || file.name == "Keepface.exe";
      if (file.name != "Exit.exe" && file.name != "Keepface.exe") {
        EXPECT_NE(file.attributes & platform::kAttrReadOnly, 0u)
            << file.name << " could have been deleted now";
      }
    }
    EXPECT_TRUE(exitLeft);
    EXPECT_TRUE(interfaceLeft);
    // Safe\System.da0 survives because the delete works on the top folder alone; the file is only
    // queued.
    EXPECT_TRUE(rig.Exists("C:\\Keepora\\Safe\\System.da0")) << "sub-folders are not entered";
    const std::string wininit = rig.W() + "\\Wininit.ini";
    EXPECT_EQ(rig.Read(wininit), QueuedLines(me));

    // A second run on the same rig asks and warns again, and it appends a whole new section rather
    // than merging it, so Wininit.ini ends up holding the lines twice.
    run = rig.Run("Uninstall", {"Yes", "OK"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kQuestion, kReboot}));
    EXPECT_EQ(rig.Read(wininit), QueuedLines(me) + QueuedLines(me));
  }
}

TEST(Uninstall, AnsweredNoChangesNothingAndAnUnendedWininitKeepsItsLastLine) {
  const test::ExpectedFailedSteps expected{
      {"delete *", "the copies are read-only: what cannot go is queued for the next start"}};
  ExitRig rig;
  const std::string wininit = rig.W() + "\\Wininit.ini";
  // The last line of this Wininit.ini has no CRLF after it.
  rig.Write(wininit, "[Rename]\r\nNUL=C:\\Setup.tmp");
  // With "No" as the only answer, the run ends after the question: Safe.exe stays and Wininit.ini
  // is byte for byte as written.
  RunResult run = rig.Run("Uninstall", {"No"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(rig.Exists("C:\\Keepora\\Safe.exe"));
  EXPECT_EQ(rig.Read(wininit), "[Rename]\r\nNUL=C:\\Setup.tmp");

  run = rig.Run("Uninstall", {"Yes", "OK"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The uninstall ends the unterminated line with CRLF before appending, so "NUL=C:\Setup.tmp"
  // stays a line of its own instead of running into the new "[Rename]".
  EXPECT_EQ(rig.Read(wininit), "[Rename]\r\nNUL=C:\\Setup.tmp\r\n" + QueuedLines(false));
}

TEST(ExitBrowserGuard, ChangedHostsFileIsShownBeforeTheChecksUnderExitsTitle) {
  ExitRig rig;
  // A hosts file of 900 '#' bytes is reported as changed, and its size, 900, is recorded under
  // kHosts in the install log.
  rig.Write(rig.W() + "\\hosts", std::string(900, '#'));
  rig.Setting(section::kSystemCheck, key::kCountWindows, "");  // folder counts stay quiet
  // An empty command line runs the checks. "OK" closes the hosts warning and "click Command2"
  // handles Form1.
  const RunResult run = rig.Run("", {"OK", "click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Exactly one box shows, so the hosts warning is the only message; its caption is Exit's title
  // rather than the product name.
  ASSERT_EQ(run.MessageBoxes().size(), 1u);
  EXPECT_EQ(run.MessageBoxes()[0].caption, "Shutaway");
  EXPECT_EQ(run.MessageTexts()[0].rfind("Keepora 2001 has found that your Host Table", 0), 0u);
  EXPECT_EQ(rig.Setting(section::kInstallLog, key::kHosts), "900");
  // Form1 still appears after the warning, so the checks carry on after the guard.
  EXPECT_FALSE(test::WindowStates(run, "Form1").empty());
}

}  // namespace
}  // namespace keepora
