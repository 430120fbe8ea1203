// keepora-machine save: what "Save Current Files" of the interface program does.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "tests/support/Support.h"
#include "tools/MachineCommands.h"

namespace keepora::tools {
namespace {

namespace key = settings::key;
namespace section = settings::section;

TEST(SaveCurrentFiles, AfterSetUpAndASaveTheNextBootFindsNothingChanged) {
  for (const char* edition : {"95", "98", "ME"}) {
    test::TestMachine machine(test::TestMachine::DefaultSpec(edition));
    test::RunResult setup = test::RunSafe(machine.dir(), "setup", {"OK"});
    ASSERT_EQ(setup.status, 0) << edition << setup.err;

    std::ostringstream out, err;
    ASSERT_EQ(RunMachineCommand({"save", machine.dir().string()}, out, err), 0)
        << edition << err.str();
    {
      auto m = machine.Open();
      auto& profiles = m->profiles();
      EXPECT_EQ(
          profiles.GetString(settings::kFile, section::kInstallLog, key::kBackupDone, "", 255),
          "1");
      EXPECT_EQ(
          profiles.GetString(settings::kFile, section::kFailSafe, key::kSizeSystemDat, "", 255),
          std::to_string(*m->files().FileLength("C:\\Keepora\\System.da0")));
      ASSERT_TRUE(profiles.WriteString(settings::kFile, section::kBackup, key::kSpace, "0"));
    }

    // The lock-out notice comes at every start until the user ticks it away, and the first start
    // after the first save brings the once-only notice of the first-run counters; nothing is
    // reported as changed.
    test::RunResult boot =
        test::RunSafe(machine.dir(), "", {"check Check1", "click Command1", "OK"});
    EXPECT_EQ(boot.status, 0) << edition << boot.err;
    EXPECT_EQ(boot.MessageTexts(),
              std::vector<std::string>{
                  "You have restored Windows with Keepora. Do not save any files until you have "
                  "successfully rebooted to Windows at least twice."})
        << edition;
    // The start after it shows the tip of the day and no message.
    boot = test::RunSafe(machine.dir(), "", {"click cmdOK"});
    EXPECT_EQ(boot.status, 0) << edition << boot.err;
    EXPECT_TRUE(boot.MessageTexts().empty()) << edition << boot.MessageTexts().front();
  }
}

TEST(SaveCurrentFiles, RefusesAFolderThatIsNoMachine) {
  test::TempDir dir;
  std::ostringstream out, err;
  EXPECT_EQ(RunMachineCommand({"save", dir.path().string()}, out, err), 1);
  EXPECT_NE(err.str().find("machine.ini"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace keepora::tools
