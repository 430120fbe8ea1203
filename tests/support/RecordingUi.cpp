/*
 * Implements the recording interface's calls. Each message box is stored and then answered from
 * the test's list, hides and updates are logged by window name, and yields are counted. Input
 * boxes, file dialogs and window waits throw RunAborted.
 */
#include "tests/support/RecordingUi.h"

namespace keepora::test {

using platform::Answer;
using platform::RunAborted;

std::vector<std::string> RecordingUi::Texts() const {
  std::vector<std::string> texts;
  for (const ShownBox& box : boxes) texts.push_back(box.text);
  return texts;
}

Answer RecordingUi::MessageBox(const std::string& text, platform::Buttons buttons,
                               platform::Icon icon, const std::string& caption) {
  // The box is stored before any answer is chosen, so a box that aborts the run still appears in
  // boxes and Texts().
  boxes.push_back({text, caption, buttons, icon});
  if (!answers.empty()) {
    const Answer next = answers.front();
    answers.pop_front();
    return next;
  }
  // The fixed answer serves every box once the queue is empty, however many boxes follow.
  if (answer) return *answer;
  throw RunAborted{"no answer for: " + text};
}

std::optional<std::string> RecordingUi::InputBox(const std::string& prompt, const std::string&,
                                                 const std::string&) {
  throw RunAborted{"input box: " + prompt};
}

platform::FileDialogAnswer RecordingUi::OpenFileDialog(const std::string& title, const std::string&,
                                                       int) {
  throw RunAborted{"file dialog: " + title};
}

// Showing only sets the flag; unlike Hide, nothing records it.
void RecordingUi::Show(platform::Window& window) {
  window.visible = true;
}

void RecordingUi::Hide(platform::Window& window) {
  window.visible = false;
  hidden.push_back(window.name);
}

void RecordingUi::Update(platform::Window& window) {
  updated.push_back(window.name);
}

void RecordingUi::DoEvents() {
  ++yields;
  if (onYield) onYield();
}

void RecordingUi::WaitOn(platform::Window& window, const std::function<bool()>&) {
  throw RunAborted{"window wait: " + window.name};
}

}  // namespace keepora::test
