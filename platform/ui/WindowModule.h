// What the window backend's module offers the programs. The backend (Qt Widgets) is a module of
// its own, opened by the programs the first time a window or box is to be shown, so that a run
// that shows none (a quiet boot, --version, the console and script interfaces) never loads the
// window system's libraries. Both sides are built from this header; kWindowModuleVersion changes
// whenever the table does, so that a module from another build is refused rather than called.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UserInterface.h"

namespace keepora::platform {

class FileSystem;

inline constexpr int kWindowModuleVersion = 1;

inline constexpr const char* kNoDisplay =
    "There is no display to show windows on (neither DISPLAY nor WAYLAND_DISPLAY is set). Use "
    "--ui console or --ui script:FILE, or set QT_QPA_PLATFORM=offscreen to draw the windows "
    "off the screen.";

struct WindowModule {
  int version;
  // Why windows cannot be shown, or nothing when they can (the module's own view: an
  // application object already made counts as a display).
  std::optional<std::string> (*unavailable)();
  std::unique_ptr<UserInterface> (*make)(const UiOptions& options,
                                         std::function<void(Window&)> afterEvent);
  std::optional<std::string> (*renderWindow)(const Window& window,
                                             const std::filesystem::path& file);
  std::optional<std::string> (*renderMessageBox)(const std::string& text, Buttons buttons,
                                                 Icon icon, const std::string& caption,
                                                 const std::filesystem::path& file);
  std::optional<std::string> (*renderInputBox)(const std::string& prompt,
                                               const std::string& caption,
                                               const std::string& defaultText,
                                               const std::filesystem::path& file);
  std::optional<std::string> (*renderFileDialog)(const std::string& title,
                                                 const std::string& filter, const FileSystem* files,
                                                 const std::string& folder,
                                                 const std::filesystem::path& file);
};

}  // namespace keepora::platform

// The module's one exported symbol.
#define KEEPORA_WINDOW_MODULE_ENTRY "keepora_window_module"
extern "C" const keepora::platform::WindowModule* keepora_window_module();
