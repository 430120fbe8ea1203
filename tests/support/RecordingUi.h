// A user interface for tests that call the programs' code directly: it remembers the message boxes
// and the windows it was asked about, and answers from the test's list.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UserInterface.h"

namespace keepora::test {

struct ShownBox {
  std::string text, caption;
  platform::Buttons buttons;
  platform::Icon icon;
};

// Message boxes are answered from `answers` in order; once they run out, with `answer` when it is
// set, else the run aborts (so a test with no answers proves that nothing was shown). Input boxes,
// file dialogs and waits on a window abort the run: no test of direct calls has a user for them.
class RecordingUi : public platform::UserInterface {
 public:
  std::vector<ShownBox> boxes;
  std::deque<platform::Answer> answers;
  std::optional<platform::Answer> answer;
  std::vector<std::string> hidden, updated;  // window names, in order
  int yields = 0;
  // Runs at every yield (a test may move the world on while the program waits).
  std::function<void()> onYield;

  // The texts of the boxes shown, in order.
  std::vector<std::string> Texts() const;

  platform::Answer MessageBox(const std::string& text, platform::Buttons buttons,
                              platform::Icon icon, const std::string& caption) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& defaultText) override;
  platform::FileDialogAnswer OpenFileDialog(const std::string& title, const std::string& filter,
                                            int flags) override;
  void SetPointer(platform::Pointer) override {}
  void Show(platform::Window& window) override;
  void Hide(platform::Window& window) override;
  void Update(platform::Window& window) override;
  void DoEvents() override;
  void WaitOn(platform::Window& window, const std::function<bool()>& done) override;
};

}  // namespace keepora::test
