/*
 * Adds controls to a Window and finds them by name, and gives the fixed names of the Buttons, Icon
 * and Answer values. Controls are kept in a vector in display order, and lookups search it by
 * exact name. AnswerName also names the box buttons that the window backend creates.
 */
#include "platform/ui/UserInterface.h"

#include <iostream>
#include <stdexcept>

namespace keepora::platform {

// The returned reference points into controls, so it is valid only until the next Add, because
// push_back may reallocate the vector.
Control& Window::Add(Control control) {
  controls.push_back(std::move(control));
  return controls.back();
}

Control& Window::Add(std::string controlName, ControlKind kind, std::string text, int left, int top,
                     int width, int height, bool visible) {
  Control control;
  control.name = std::move(controlName);
  control.kind = kind;
  control.text = std::move(text);
  control.left = left;
  control.top = top;
  control.width = width;
  control.height = height;
  control.visible = visible;
  return Add(std::move(control));
}

// A linear, case-sensitive search. If two controls share a name, the earlier one is found. The
// result is nullptr when no control has the name.
Control* Window::Find(std::string_view controlName) {
  for (auto& c : controls)
    if (c.name == controlName) return &c;
  return nullptr;
}

// The exception message names both the control and the window, for example "no control Command1 on
// Form1".
Control& Window::operator[](std::string_view controlName) {
  if (Control* c = Find(controlName)) return *c;
  throw std::out_of_range("no control " + std::string(controlName) + " on " + name);
}

std::string_view ButtonsName(Buttons buttons) {
  switch (buttons) {
    case Buttons::OK:
      return "OK";
    case Buttons::OKCancel:
      return "OKCancel";
    case Buttons::AbortRetryIgnore:
      return "AbortRetryIgnore";
    case Buttons::YesNoCancel:
      return "YesNoCancel";
    case Buttons::YesNo:
      return "YesNo";
    case Buttons::RetryCancel:
      return "RetryCancel";
  }
  // Reached only for a value outside the enumerators, such as a cast integer. The first name is
  // returned, so the result is never empty.
  return "OK";
}

std::string_view IconName(Icon icon) {
  switch (icon) {
    case Icon::None:
      return "none";
    case Icon::Critical:
      return "critical";
    case Icon::Question:
      return "question";
    case Icon::Exclamation:
      return "exclamation";
    case Icon::Information:
      return "information";
  }
  // As with ButtonsName, a value that is not an enumerator falls back to the first name.
  return "none";
}

std::string_view AnswerName(Answer answer) {
  switch (answer) {
    case Answer::OK:
      return "OK";
    case Answer::Cancel:
      return "Cancel";
    case Answer::Abort:
      return "Abort";
    case Answer::Retry:
      return "Retry";
    case Answer::Ignore:
      return "Ignore";
    case Answer::Yes:
      return "Yes";
    case Answer::No:
      return "No";
  }
  // A value outside Answer's enumerators gets "OK" instead of an empty name.
  return "OK";
}

}  // namespace keepora::platform
