// A program of the common library on a test machine, with a user interface that records what
// the user was shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Program.h"
#include "common/Registry.h"
#include "tests/support/Support.h"

namespace keepora::test {

struct ShownBox {
  std::string text, caption;
  platform::Buttons buttons;
  platform::Icon icon;
};

class RecordingUi : public platform::UserInterface {
 public:
  std::vector<ShownBox> boxes;
  std::vector<std::string> hidden, updated;
  int yields = 0;
  platform::Answer answer = platform::Answer::OK;
  // Runs at every yield (a test may move the world on while the program waits).
  std::function<void()> onYield;

  platform::Answer MessageBox(const std::string& text, platform::Buttons buttons,
                              platform::Icon icon, const std::string& caption) override {
    boxes.push_back({text, caption, buttons, icon});
    return answer;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&,
                                      const std::string&) override {
    return std::nullopt;
  }
  platform::FileDialogAnswer OpenFileDialog(const std::string&, const std::string&, int) override {
    return {};
  }
  void SetPointer(platform::Pointer) override {}
  void Show(platform::Window& window) override { window.visible = true; }
  void Hide(platform::Window& window) override {
    window.visible = false;
    hidden.push_back(window.name);
  }
  void Update(platform::Window& window) override { updated.push_back(window.name); }
  void DoEvents() override {
    ++yields;
    if (onYield) onYield();
  }
  void WaitOn(platform::Window&, const std::function<bool()>&) override {}
};

// A test machine opened once, and a program on it with its facts read as start-up reads them.
struct ProgramOnMachine {
  explicit ProgramOnMachine(tools::MachineSpec spec = TestMachine::DefaultSpec())
      : testMachine(spec), machine(testMachine.Open()), program(*machine, ui, "Safe", "") {
    ReadWindowsDirectory(program);
    ReadSystemDirectory(program);
    ReadWindowsVersion(program);
  }
  static tools::MachineSpec Spec(const std::string& edition, int platformId = 1) {
    auto spec = TestMachine::DefaultSpec(edition);
    spec.platformId = platformId;
    return spec;
  }
  TestMachine testMachine;
  std::unique_ptr<platform::Machine> machine;
  RecordingUi ui;
  Program program;
};

}  // namespace keepora::test
