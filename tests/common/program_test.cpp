// The guarded step, the two orderly ends, message boxes, waits and processes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include "common/Getuse.h"
#include "platform/Diagnostics.h"
#include "tests/common/CommonFixture.h"

namespace keepora::test {
namespace {

TEST(ProgramSteps, FailedStepsAreSkippedAndOrderlyEndsPassThrough) {
  ProgramWithoutDrive env;
  Program& p = env.program;
  int after = 0;
  EXPECT_FALSE(p.Step("fails", [] { FailStep("no such file"); }));
  EXPECT_FALSE(p.Step("host error", [] { throw std::runtime_error("disk gone"); }));
  EXPECT_TRUE(p.Step("works", [&] { ++after; }));
  EXPECT_EQ(after, 1);
  EXPECT_EQ(p.FailedSteps(), (std::vector<std::string>{"fails", "host error"}));
  EXPECT_THROW(p.Step("ends", [&] { p.EndProgram(); }), platform::ProgramEnded);
  EXPECT_THROW(p.Step("aborted", [] { throw platform::RunAborted{"script ran dry"}; }),
               platform::RunAborted);
}

// A bug in the program (a misspelt control name, the value of a failed result) is skipped like
// any failure in a release build, but ends the run where steps are strict, as in every test.
TEST(ProgramSteps, LogicErrorsLeaveStrictStepsOnly) {
  const std::vector<std::pair<std::string, std::function<void()>>> bugs = {
      {"out_of_range", [] { throw std::out_of_range("no control named Lable1"); }},
      {"invalid_argument", [] { throw std::invalid_argument("stoi"); }},
      {"bad_variant_access", [] { (void)std::get<int>(std::variant<int, std::string>("x")); }},
      {"bad_optional_access", [] { (void)std::optional<int>().value(); }},
  };
  ProgramWithoutDrive env;
  Program& p = env.program;
  ASSERT_TRUE(platform::StrictSteps());  // the test programs' set-up
  for (const auto& [name, bug] : bugs) {
    SCOPED_TRACE(name);
    EXPECT_ANY_THROW(p.Step(name, bug));
    platform::SetStrictSteps(false);
    EXPECT_FALSE(p.Step(name, bug));
    platform::SetStrictSteps(true);
  }
  EXPECT_EQ(p.FailedSteps().size(), bugs.size());
}

// Every run a test makes names the steps it skipped, and a step the test did not name fails it.
TEST(ProgramSteps, ARunFailsTheTestForAStepItDidNotName) {
  BareMachine bare;
  auto main = [](platform::Machine& machine, platform::UserInterface& ui, const std::string&) {
    Program p(machine, ui, "Safe", "");
    p.Step("expected", [] { FailStep("no such file"); });
    p.Step("unexpected", [] { FailStep("access denied"); });
  };
  {
    const ExpectedFailedSteps expected{{"expected", "the test provokes it"}};
    RunResult run;
    EXPECT_NONFATAL_FAILURE(run = RunProgramForTest(bare.dir(), main),
                            "skipped the step \"unexpected\"");
    EXPECT_EQ(run.FailedStepNames(), (std::vector<std::string>{"expected", "unexpected"}));
  }
  const ExpectedFailedSteps expected{{"expected", "the test provokes it"},
                                     {"unexp*", "the test provokes it too"}};
  EXPECT_EQ(RunProgramForTest(bare.dir(), main).failedSteps.size(), 2u);
}

TEST(ProgramSteps, ClosingTheMainWindowRunsTheUnloadOnceThenEnds) {
  ProgramWithoutDrive env;
  Program& p = env.program;
  int unloads = 0;
  p.mainWindowUnload = [&] {
    ++unloads;
    p.CloseMainWindow();  // a close from inside the close-time check only ends
  };
  EXPECT_THROW(p.CloseMainWindow(), platform::ProgramEnded);
  EXPECT_EQ(unloads, 1);
  EXPECT_THROW(p.CloseMainWindow(), platform::ProgramEnded);
  EXPECT_EQ(unloads, 1);

  // A close-time check that fails still ends the program.
  ProgramWithoutDrive other;
  other.program.mainWindowUnload = [] { FailStep("broken"); };
  EXPECT_THROW(other.program.CloseMainWindow(), platform::ProgramEnded);
}

TEST(ProgramSteps, MessageBoxWithoutCaptionCarriesTheApplicationTitle) {
  ProgramWithoutDrive env;
  env.ui.answer = platform::Answer::No;
  EXPECT_EQ(env.program.MsgBox("Text", Buttons::YesNo, Icon::Question), Answer::No);
  env.program.MsgBox("Other", Buttons::OK, Icon::None, "Keepora 2001");
  ASSERT_EQ(env.ui.boxes.size(), 2u);
  EXPECT_EQ(env.ui.boxes[0].caption, "Safe");
  EXPECT_EQ(env.ui.boxes[0].buttons, Buttons::YesNo);
  EXPECT_EQ(env.ui.boxes[0].icon, Icon::Question);
  EXPECT_EQ(env.ui.boxes[1].caption, "Keepora 2001");
}

TEST(ProgramSteps, DatesInTheMachinesShortFormat) {
  ProgramWithoutDrive env;  // clock fixed at 2001-06-15 09:30:00, default short date M/d/yyyy
  EXPECT_EQ(env.program.TodayText(), "6/15/2001");
  auto parsed = env.program.ParseDate("6/1/2001");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->day, 1);
  EXPECT_FALSE(env.program.ParseDate("not a date"));
}

tools::MachineSpec SpecAt(const std::string& now) {
  auto recipe = TestMachine::DefaultSpec();
  recipe.now = now;
  recipe.waits = "virtual";
  return recipe;
}

TEST(WaitSeconds, WaitsTheSecondsAndKeepsYielding) {
  ProgramOnMachine env(SpecAt("2001-06-15 10:00:00"));
  WaitSeconds(env.program, 3);
  const auto now = env.machine->clock().Now();
  EXPECT_EQ(now.hour, 10);
  EXPECT_EQ(now.minute, 0);
  EXPECT_GE(now.second, 3);
  EXPECT_LE(now.second, 4);
  EXPECT_GT(env.ui.yields, 0);
}

TEST(WaitSeconds, ZeroReturnsWithinHalfASecond) {
  ProgramOnMachine env(SpecAt("2001-06-15 10:00:00"));
  const double before = env.machine->clock().SecondsSinceMidnight();
  WaitSeconds(env.program, 0);
  EXPECT_LE(env.machine->clock().SecondsSinceMidnight() - before, 0.5);
}

TEST(WaitSeconds, EndsAcrossMidnight) {
  ProgramOnMachine env(SpecAt("2001-06-15 23:59:58"));
  WaitSeconds(env.program, 5);
  const auto now = env.machine->clock().Now();
  EXPECT_EQ(now.day, 16);
  EXPECT_EQ(now.hour, 0);
  EXPECT_EQ(now.minute, 0);
  EXPECT_GE(now.second, 3);
  EXPECT_LE(now.second, 4);
}

TEST(Processes, ProgramsThatCannotStartFailTheStep) {
  ProgramOnMachine env;
  Program& p = env.program;
  EXPECT_FALSE(p.Step("run", [&] { RunAndWait(p, "C:\\NoSuch\\Program.exe", 1); }));
  EXPECT_FALSE(p.Step("start", [&] { StartProgram(p, "NOSUCH.EXE", 1); }));
  EXPECT_FALSE(IsProcessRunning(p, 12345));
  // A program of the machine runs to its end.
  EXPECT_TRUE(p.Step("notepad", [&] { RunAndWait(p, "NOTEPAD.EXE C:\\WINDOWS\\WIN.INI", 1); }));
}

}  // namespace
}  // namespace keepora::test
