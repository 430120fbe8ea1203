// A user for benchmarks who is never asked anything: any box, input box, file dialog or wait on a
// window aborts the run, so a benchmark proves it measured a quiet pass.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/UserInterface.h"

namespace keepora::bench {

class SilentUi : public platform::UserInterface {
 public:
  platform::Answer MessageBox(const std::string& text, platform::Buttons, platform::Icon,
                              const std::string&) override {
    throw platform::RunAborted{"a message box: " + text};
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&,
                                      const std::string&) override {
    throw platform::RunAborted{"an input box"};
  }
  platform::FileDialogAnswer OpenFileDialog(const std::string&, const std::string&, int) override {
    throw platform::RunAborted{"a file dialog"};
  }
  void SetPointer(platform::Pointer) override {}
  void Show(platform::Window& w) override { w.visible = true; }
  void Hide(platform::Window& w) override { w.visible = false; }
  void Update(platform::Window&) override {}
  void DoEvents() override {}
  void WaitOn(platform::Window&, const std::function<bool()>&) override {
    throw platform::RunAborted{"a window"};
  }
};

}  // namespace keepora::bench
