/*
 * Keeps a window's controls in the order they were added and finds them by exact, case-sensitive
 * name: Find returns null when none matches, while operator[] throws std::out_of_range naming the
 * control and the window.
 */
#include "platform/UserInterface.h"

#include <stdexcept>

namespace keepora::platform {

Control& Window::Add(Control control) {
  controls.push_back(std::move(control));
  return controls.back();
}

Control* Window::Find(std::string_view controlName) {
  for (auto& c : controls)
    if (c.name == controlName) return &c;
  return nullptr;
}

Control& Window::operator[](std::string_view controlName) {
  if (Control* c = Find(controlName)) return *c;
  throw std::out_of_range("no control " + std::string(controlName) + " on " + name);
}

}  // namespace keepora::platform
