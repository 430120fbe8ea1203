// The script backend: the user's answers come from a list of lines, consumed in order.
//   message boxes   OK, Cancel, Yes, No, Abort, Retry, Ignore (one of the box's buttons)
//   input box       input TEXT, input (empty text), cancel
//   file dialog     file C:\PATH, file (closed with no file), cancel
//   window waits    click C, check C, uncheck C, select C, type C TEXT, listclick C INDEX, close
// Running dry or an answer that does not fit aborts the run (RunAborted).
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UserInterface.h"

namespace keepora::platform {

// Told after each user event applied to a window (the transcript writes the window's state).
using WindowObserver = std::function<void(Window&)>;

// The answers a box with these buttons offers, in the order they are shown.
std::vector<Answer> ButtonAnswers(Buttons buttons);
// "OK", "yes", "Cancel", … (any case) as an answer; nothing for another word.
std::optional<Answer> ParseAnswerWord(std::string_view word);

// Applies one window event line to window: updates the control's value, then runs its handler
// (or the close box). Returns why the line does not fit (nothing applied), or nothing when done.
std::optional<std::string> ApplyWindowEvent(Window& window, std::string_view line);

// A message box's text on one line, shortened, for messages about it.
std::string Excerpt(std::string_view text);

class ScriptUi : public UserInterface {
 public:
  explicit ScriptUi(std::vector<std::string> answers, std::ostream& err,
                    WindowObserver afterEvent = {});

  Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                    const std::string& caption) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& defaultText) override;
  FileDialogAnswer OpenFileDialog(const std::string& title, const std::string& filter,
                                  int flags) override;
  void SetPointer(Pointer) override {}
  void Show(Window& window) override { window.visible = true; }
  void Hide(Window& window) override { window.visible = false; }
  void Update(Window&) override {}
  void DoEvents() override {}
  void WaitOn(Window& window, const std::function<bool()>& done) override;
  void Finish() override;

  size_t Remaining() const { return answers_.size() - next_; }

 private:
  // The next answer for the question described; aborts the run when none is left.
  const std::string& Take(const std::string& question);
  [[noreturn]] void DoesNotFit(const std::string& question, const std::string& why) const;

  std::vector<std::string> answers_;
  size_t next_ = 0;
  std::ostream& err_;
  WindowObserver afterEvent_;
};

}  // namespace keepora::platform
