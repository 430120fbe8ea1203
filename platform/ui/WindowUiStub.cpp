// The window backend's entry points in a build without Qt: it is not there, and says so.
#include "platform/ui/WindowUi.h"

#ifndef KEEPORA_WITH_QT

#include <stdexcept>

namespace keepora::platform {

namespace {
// Word for word the loader's message for a build without the module, so the user sees the same
// text from either source.
constexpr const char* kNotBuilt =
    "This build has no window interface: it was built without Qt 6 Widgets (Debian package "
    "qt6-base-dev). Use --ui console or --ui script:FILE, or rebuild with Qt installed.";
}

bool WindowUiBuilt() {
  return false;
}
// Never reports that windows can be shown. The reason given is the same message that every entry
// point here returns or throws.
std::optional<std::string> WindowUiUnavailable() {
  return std::string(kNotBuilt);
}
// Answers false whether or not DISPLAY or WAYLAND_DISPLAY is set.
bool DisplayAvailable() {
  return false;
}
// Throws as the header promises, so a caller gets no backend object at all.
std::unique_ptr<UserInterface> MakeWindowUi(const UiOptions&, std::function<void(Window&)>) {
  throw std::runtime_error(kNotBuilt);
}
// The render functions report the absence as their error result rather than throwing, as each
// one's contract asks.
std::optional<std::string> RenderWindowPng(const Window&, const std::filesystem::path&) {
  return std::string(kNotBuilt);
}
std::optional<std::string> RenderMessageBoxPng(const std::string&, Buttons, Icon,
                                               const std::string&, const std::filesystem::path&) {
  return std::string(kNotBuilt);
}
std::optional<std::string> RenderInputBoxPng(const std::string&, const std::string&,
                                             const std::string&, const std::filesystem::path&) {
  return std::string(kNotBuilt);
}
std::optional<std::string> RenderFileDialogPng(const std::string&, const std::string&,
                                               const FileSystem*, const std::string&,
                                               const std::filesystem::path&) {
  return std::string(kNotBuilt);
}

}  // namespace keepora::platform

#endif
