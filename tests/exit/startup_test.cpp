// Exit's start-up on a machine that Safe has set up and booted: the settled path to the dialog.
#include <gtest/gtest.h>

#include "tests/support/ExitRig.h"

namespace keepora {
namespace {

TEST(ExitStartup, SettledMachineShowsTheDialogAndCancelLeavesWindowsAlone) {
  test::ExitRig rig("98");
  const test::RunResult run = rig.Run("", {"click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  const auto states = test::WindowStates(run, "Form1");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(test::ControlState(states.back(), "Label2")["text"], "System files appear OK");
  EXPECT_TRUE(rig.Events("ExitWindowsEx").empty());
}

}  // namespace
}  // namespace keepora
