// The window backend: the programs' boxes and windows as real windows in the Windows 9x look
// (Qt 6 Widgets). Built only when the build has Qt; the functions below say whether it can run.
// The user answers with the mouse and keyboard, or a script answers through the same windows:
// each answer presses the box's button or is applied to the window as the user's event would be.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UserInterface.h"

namespace keepora::platform {

// Whether this build has the window backend.
bool WindowUiBuilt();
// Why windows cannot be shown here (no Qt in the build, no display), or nothing when they can.
std::optional<std::string> WindowUiUnavailable();
// A display to show windows on: DISPLAY or WAYLAND_DISPLAY is set.
bool DisplayAvailable();

// Makes the window backend (throws std::runtime_error when it is not built or cannot run).
// With options.windowScript the answers come from options.scriptLines (the script backend's
// words), else from the user. afterEvent is told after each event applied to a window.
std::unique_ptr<UserInterface> MakeWindowUi(const UiOptions& options,
                                            std::function<void(Window&)> afterEvent = {});

// Pictures of the boxes and windows, drawn off the screen (PNG files). Each returns an error
// message, or nothing when the file was written.
std::optional<std::string> RenderWindowPng(const Window& window, const std::filesystem::path& file);
std::optional<std::string> RenderMessageBoxPng(const std::string& text, Buttons buttons, Icon icon,
                                               const std::string& caption,
                                               const std::filesystem::path& file);
std::optional<std::string> RenderInputBoxPng(const std::string& prompt, const std::string& caption,
                                             const std::string& defaultText,
                                             const std::filesystem::path& file);
// The file-open dialog showing folder of the machine whose drives are files.
std::optional<std::string> RenderFileDialogPng(const std::string& title, const std::string& filter,
                                               const class FileSystem* files,
                                               const std::string& folder,
                                               const std::filesystem::path& file);

}  // namespace keepora::platform
