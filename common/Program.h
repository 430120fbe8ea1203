// One run of a program on the machine: its program-wide values, the guarded step, and the two
// orderly ends ("end the program" and "close the main window").
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Entry.h"
#include "platform/Machine.h"
#include "platform/ui/UserInterface.h"

namespace keepora {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// A step's own failure (the error a Windows call would raise). Caught by Program::Step.
class StepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
[[noreturn]] void FailStep(const std::string& what);

class Program {
 public:
  Program(platform::Machine& machine, platform::UserInterface& ui, std::string appTitle,
          std::string commandLine);
  virtual ~Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  platform::Machine& machine;
  platform::UserInterface& ui;
  const std::string appTitle;     // "Safe" or "Shutaway": caption of boxes without their own
  const std::string commandLine;  // the whole argument text

  // Program-wide facts, filled once by start-up.
  std::string WindowsDirectory;
  std::string SystemDirectory;
  int32_t PlatformId = 0;
  std::string WindowsVersion;
  std::string ProductTitle;
  // The registry layer's shell library verdict: "", then "OK" or "BAD" for the rest of the run.
  std::string ShellLibraryVerdict;

  // A step that fails is skipped and the next one runs: runs body, and returns false when it
  // failed (a StepFailed or any other std::exception from inside it). The two orderly ends pass
  // through.
  bool Step(std::string_view what, const std::function<void()>& body);
  // Names of the steps that failed in this run (for diagnostics).
  const std::vector<std::string>& FailedSteps() const { return failedSteps_; }

  // Ends the program at once: nothing more runs.
  [[noreturn]] void EndProgram();
  // Closes the main window: the close-time check runs (mainWindowUnload), then the program ends.
  [[noreturn]] void CloseMainWindow();
  std::function<void()> mainWindowUnload;
  // The program's main window (Form1), for the common steps that take it out of the topmost band
  // while another program has the user's attention; null when the program has none.
  platform::Window* mainWindow = nullptr;
  // The program's windows, main window first (for pictures of every window).
  virtual std::vector<platform::Window*> Windows() { return {}; }

  // A message box; an empty caption shows the program's application title.
  Answer MsgBox(const std::string& text, Buttons buttons = Buttons::OK, Icon icon = Icon::None,
                const std::string& caption = "");

  // The machine's date and time in the system's short formats.
  platform::DateTime Now() const;
  std::string TodayText() const;                            // short date of today
  std::string TimeText() const;                             // time of day
  std::string DateText(const platform::DateTime& d) const;  // short date of d
  // The system's date conversion of a text; nothing when the text is not a date.
  std::optional<platform::DateTime> ParseDate(const std::string& text) const;

 private:
  std::vector<std::string> failedSteps_;
  bool closing_ = false;
};

}  // namespace keepora
