// The programs' side of the window backend: the backend is a module (keepora-window.so) opened
// the first time a window or box is shown, so that runs that show none never load the window
// system. The module is looked for beside the program, then where the build put it.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/ui/ScriptUi.h"
#include "platform/ui/WindowModule.h"
#include "platform/ui/WindowUi.h"

#ifdef KEEPORA_WINDOW_MODULE
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace keepora::platform {

namespace {

constexpr const char* kNotBuilt =
    "This build has no window interface: it was built without Qt 6 Widgets (Debian package "
    "qt6-base-dev). Use --ui console or --ui script:FILE, or rebuild with Qt installed.";
constexpr const char* kModuleName = "keepora-window.so";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

#ifdef KEEPORA_WINDOW_MODULE
// Where the module is: beside the running program (an installed layout), else where the build
// wrote it. Empty when neither holds it.
const std::filesystem::path& ModulePath() {
  static const std::filesystem::path path = [] {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      auto beside = self.parent_path() / kModuleName;
      if (::access(beside.c_str(), R_OK) == 0) return beside;
    }
    std::filesystem::path built = KEEPORA_WINDOW_MODULE;
    if (::access(built.c_str(), R_OK) == 0) return built;
    return std::filesystem::path();
  }();
  return path;
}
#endif

struct Loaded {
  const WindowModule* module = nullptr;
  std::string error;
};

Loaded& State() {
  static Loaded loaded;
  return loaded;
}

// Opens the module once per process (it stays open: the window system keeps state for the
// process's life). Throws std::runtime_error with the reason when it cannot be used.
const WindowModule& Module() {
  static std::once_flag once;
  std::call_once(once, [] {
    Loaded& state = State();
#ifdef KEEPORA_WINDOW_MODULE
    const auto& path = ModulePath();
    if (path.empty()) {
      state.error = std::string("The window interface is missing: ") + kModuleName +
                    " is neither beside the program nor at " + KEEPORA_WINDOW_MODULE +
                    ". Use --ui console or --ui script:FILE, or build the project again.";
      return;
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      state.error = "The window interface cannot be loaded (" + path.string() +
                    "): " + (why ? why : "unknown error");
      return;
    }
    using Entry = const WindowModule* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, KEEPORA_WINDOW_MODULE_ENTRY));
    const WindowModule* module = entry ? entry() : nullptr;
    if (!module || module->version != kWindowModuleVersion) {
      state.error = "The window interface " + path.string() +
                    " belongs to another build of the programs. Build the project again.";
      return;
    }
    state.module = module;
#else
    State().error = kNotBuilt;
#endif
  });
  const Loaded& state = State();
  if (!state.module) throw std::runtime_error(state.error);
  return *state.module;
}

bool ModuleLoaded() {
  return State().module != nullptr;
}

// The window interface until the first window or box: nothing has been shown, so a window hidden
// or updated before then needs nothing drawn. The module is loaded when something is to be shown.
class LazyWindowUi : public UserInterface {
 public:
  LazyWindowUi(const UiOptions& options, WindowObserver afterEvent)
      : options_(options), afterEvent_(std::move(afterEvent)) {}

  Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                    const std::string& caption) override {
    return Real().MessageBox(text, buttons, icon, caption);
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& defaultText) override {
    return Real().InputBox(prompt, caption, defaultText);
  }
  FileDialogAnswer OpenFileDialog(const std::string& title, const std::string& filter,
                                  int flags) override {
    return Real().OpenFileDialog(title, filter, flags);
  }
  void SetPointer(Pointer pointer) override {
    if (real_)
      real_->SetPointer(pointer);
    else
      pointer_ = pointer;
  }
  void Show(Window& window) override { Real().Show(window); }
  void Hide(Window& window) override {
    if (real_)
      real_->Hide(window);
    else
      window.visible = false;
  }
  void Update(Window& window) override {
    if (real_) real_->Update(window);
  }
  void DoEvents() override {
    if (real_) real_->DoEvents();
  }
  void WaitOn(Window& window, const std::function<bool()>& done) override {
    Real().WaitOn(window, done);
  }
  void Note(const std::string& text) override {
    if (real_) real_->Note(text);
  }
  void Finish() override {
    if (real_) {
      real_->Finish();
    } else if (options_.windowScript) {
      // No window was shown, so no answer was taken: the script's answers are all unused.
      ScriptUi(options_.scriptLines, options_.err ? *options_.err : std::cerr).Finish();
    }
  }

 private:
  UserInterface& Real() {
    if (!real_) {
      real_ = Module().make(options_, afterEvent_);
      if (pointer_ != Pointer::Default) real_->SetPointer(pointer_);
    }
    return *real_;
  }

  UiOptions options_;
  WindowObserver afterEvent_;
  std::unique_ptr<UserInterface> real_;
  Pointer pointer_ = Pointer::Default;
};

}  // namespace

bool WindowUiBuilt() {
#ifdef KEEPORA_WINDOW_MODULE
  return !ModulePath().empty();
#else
  return false;
#endif
}

bool DisplayAvailable() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

std::optional<std::string> WindowUiUnavailable() {
  if (!WindowUiBuilt()) {
    try {
      Module();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
  }
  if (DisplayAvailable() || Set("QT_QPA_PLATFORM")) return std::nullopt;
  if (ModuleLoaded()) return State().module->unavailable();
  return std::string(kNoDisplay);
}

std::unique_ptr<UserInterface> MakeWindowUi(const UiOptions& options,
                                            std::function<void(Window&)> afterEvent) {
  if (auto why = WindowUiUnavailable()) throw std::runtime_error(*why);
  return std::make_unique<LazyWindowUi>(options, std::move(afterEvent));
}

std::optional<std::string> RenderWindowPng(const Window& window,
                                           const std::filesystem::path& file) {
  try {
    return Module().renderWindow(window, file);
  } catch (const std::runtime_error& e) {
    return std::string(e.what());
  }
}

std::optional<std::string> RenderMessageBoxPng(const std::string& text, Buttons buttons, Icon icon,
                                               const std::string& caption,
                                               const std::filesystem::path& file) {
  try {
    return Module().renderMessageBox(text, buttons, icon, caption, file);
  } catch (const std::runtime_error& e) {
    return std::string(e.what());
  }
}

std::optional<std::string> RenderInputBoxPng(const std::string& prompt, const std::string& caption,
                                             const std::string& defaultText,
                                             const std::filesystem::path& file) {
  try {
    return Module().renderInputBox(prompt, caption, defaultText, file);
  } catch (const std::runtime_error& e) {
    return std::string(e.what());
  }
}

std::optional<std::string> RenderFileDialogPng(const std::string& title, const std::string& filter,
                                               const FileSystem* files, const std::string& folder,
                                               const std::filesystem::path& file) {
  try {
    return Module().renderFileDialog(title, filter, files, folder, file);
  } catch (const std::runtime_error& e) {
    return std::string(e.what());
  }
}

}  // namespace keepora::platform
