// A program of the common library on a test machine, with a user interface that records what
// the user was shown and answers OK to every box.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Program.h"
#include "common/Registry.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/Support.h"

namespace keepora::test {

// A test machine opened once, and a program on it with its facts read as start-up reads them.
struct ProgramOnMachine {
  explicit ProgramOnMachine(tools::MachineSpec recipe = TestMachine::DefaultSpec())
      : testMachine(recipe), machine(testMachine.Open()), program(*machine, ui, "Safe", "") {
    ui.answer = platform::Answer::OK;
    ReadWindowsDirectory(program);
    ReadSystemDirectory(program);
    ReadWindowsVersion(program);
  }
  static tools::MachineSpec Recipe(const std::string& edition, int platformId = 1) {
    auto recipe = TestMachine::DefaultSpec(edition);
    recipe.platformId = platformId;
    return recipe;
  }
  TestMachine testMachine;
  std::unique_ptr<platform::Machine> machine;
  RecordingUi ui;
  Program program;
};

// A program on a machine with nothing on its drives, for tests of the program's own mechanisms
// (steps, orderly ends, boxes, dates) that read and write nothing.
struct ProgramWithoutDrive {
  ProgramWithoutDrive() : machine(bare.Open()), program(*machine, ui, "Safe", "") {
    ui.answer = platform::Answer::OK;
  }
  BareMachine bare;
  std::unique_ptr<platform::Machine> machine;
  RecordingUi ui;
  Program program;
};

}  // namespace keepora::test
