// The platform's contract table on the emulated computer (the same table runs on the Win32 host
// under Wine: tests/win32).
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/contract/PlatformContract.h"
#include "tests/support/Support.h"

namespace keepora::contract {
namespace {

// The parameter is an index into Cases(). One machine is opened in SetUpTestSuite and shared by
// every case, then freed in TearDownTestSuite.
class ContractTest : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() {
    computer_ = new test::TestMachine();
    machine_ = computer_->Open().release();
  }
  static void TearDownTestSuite() {
    // The machine is deleted before the TestMachine it was opened from.
    delete machine_;
    delete computer_;
    machine_ = nullptr;
    computer_ = nullptr;
  }
  static test::TestMachine* computer_;
  static platform::Machine* machine_;
};

test::TestMachine* ContractTest::computer_ = nullptr;
platform::Machine* ContractTest::machine_ = nullptr;

TEST_P(ContractTest, AnswersAsWindows9x) {
  const Case& c = Cases()[GetParam()];
  char number[8];
  // Each case works in its own numbered folder and registry key, so leftovers of one case cannot
  // change another case's answer.
  std::snprintf(number, sizeof number, "%02zu", GetParam());
  Place place{*machine_, std::string("C:\\KPCHECK\\") + number,
              std::string("Software\\KeeporaCheck\\") + number};
  Prepare(place);
  // The answer is taken before CleanUp and compared after it, so a mismatch never skips the
  // cleanup.
  const std::string answer = c.run(place);
  CleanUp(place);
  EXPECT_EQ(answer, c.expected) << c.area << ": " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ContractTest, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // Test names are the case's area with spaces turned into underscores.
                           // The index is appended to keep the names apart when cases share an
                           // area.
                           std::string name = Cases()[info.param].area;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name + "_" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace keepora::contract
