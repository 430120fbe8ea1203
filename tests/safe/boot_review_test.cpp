// Review of the boot check's edges: the wait that a boot with the registry in use raises, and
// the close-time check and start-up on odd machines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "common/Settings.h"
#include "platform/Machine.h"
#include "tests/support/Support.h"

namespace keepora {
namespace {

namespace key = settings::key;
namespace section = settings::section;
using test::RunResult;
using test::RunSafeStage;
using test::TestMachine;

std::string Get(const TestMachine& tm, const char* s, const char* k) {
  return tm.Open()->profiles().GetString(settings::kFile, s, k, "", 255);
}
void Set(const TestMachine& tm, const char* s, const char* k, const std::string& v) {
  ASSERT_TRUE(tm.Open()->profiles().WriteString(settings::kFile, s, k, v));
}

// Change detection on a Windows 98 machine whose boot measured User.dat as "0" (the registry was
// still in use) and whose wait-time message is silenced: the stage only raises the wait, within
// its bound, and closes.
TEST(RegistryInUse, RaisesTheWaitWithoutEverShorteningIt) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"3", "4"},
      {" 12 ", "13"},
      {"abc", "1"},
      {"-4", "1"},
      {"1000", "1000"},
      // Too long to read as a number, and far beyond the bound: a wait the user chose stays.
      {"99999999999", "99999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    TestMachine tm;
    {
      auto m = tm.Open();
      auto length = m->files().FileLength("C:\\Dblspace.ini");
      Set(tm, section::kInstallLog, key::kCompressed, length ? std::to_string(*length) : "");
    }
    Set(tm, section::kInstallLog, key::kBackupDone, "1");
    Set(tm, section::kLog, key::kLogUserDat, "0");
    Set(tm, section::kLog, key::kLogSystemDat, "1000");
    Set(tm, section::kStart, key::kNoWaitMessage, "1");
    Set(tm, section::kStart, key::kDiagnostic, "0FF");
    Set(tm, section::kStart, key::kWaitSeconds, c.before);

    RunResult run = RunSafeStage(tm.dir(), "", {}, [](safe::SafeApp& app) {
      app.RegistrySystemFile = app.WindowsDirectory + "\\System.dat";
      app.RegistryUserFile = app.WindowsDirectory + "\\User.dat";
      safe::DetectChanges(app);
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.MessageTexts().empty());
    EXPECT_EQ(Get(tm, section::kStart, key::kWaitSeconds), c.after);
  }
}

}  // namespace
}  // namespace keepora
