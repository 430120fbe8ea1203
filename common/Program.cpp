// One run of a program: the guarded step, the two orderly ends, message boxes and the machine's
// date and time texts.
#include "common/Program.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <variant>

#include "platform/Diagnostics.h"

namespace keepora {

void FailStep(const std::string& what) {
  throw StepFailed(what);
}

Program::Program(platform::Machine& machine, platform::UserInterface& ui, std::string appTitle,
                 std::string commandLine)
    : machine(machine),
      ui(ui),
      appTitle(std::move(appTitle)),
      commandLine(std::move(commandLine)) {}

namespace {

// The standard's signs of a bug in the program rather than of a failure of the machine: a
// misspelt control name (out_of_range), the value of a failed result (bad_variant_access).
bool IsLogicError(const std::exception& e) {
  return dynamic_cast<const std::logic_error*>(&e) != nullptr ||
         dynamic_cast<const std::bad_variant_access*>(&e) != nullptr ||
         dynamic_cast<const std::bad_optional_access*>(&e) != nullptr ||
         dynamic_cast<const std::bad_function_call*>(&e) != nullptr ||
         dynamic_cast<const std::bad_cast*>(&e) != nullptr;
}

}  // namespace

bool Program::Step(std::string_view what, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    // ProgramEnded and RunAborted are no std::exceptions: they leave through here untouched.
    // Where steps are strict (tests, the sanitizer build), a bug leaves too.
    if (platform::StrictSteps() && IsLogicError(e)) throw;
    failedSteps_.emplace_back(what);
    platform::TraceStepFailure(appTitle, what, e.what());
    return false;
  }
}

void Program::EndProgram() {
  throw platform::ProgramEnded{};
}

void Program::CloseMainWindow() {
  // The unload event runs once: a close asked for from inside the close-time check only ends.
  if (!closing_) {
    closing_ = true;
    if (mainWindowUnload) {
      Step("close-time check", mainWindowUnload);
    }
  }
  EndProgram();
}

Answer Program::MsgBox(const std::string& text, Buttons buttons, Icon icon,
                       const std::string& caption) {
  return ui.MessageBox(text, buttons, icon, caption.empty() ? appTitle : caption);
}

platform::DateTime Program::Now() const {
  return machine.clock().Now();
}

std::string Program::TodayText() const {
  return machine.locale().FormatShortDate(Now());
}

std::string Program::TimeText() const {
  return machine.locale().FormatTime(Now());
}

std::string Program::DateText(const platform::DateTime& d) const {
  return machine.locale().FormatShortDate(d);
}

std::optional<platform::DateTime> Program::ParseDate(const std::string& text) const {
  return machine.locale().ParseDate(text);
}

}  // namespace keepora
