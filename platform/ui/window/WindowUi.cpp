/*
 * Implements the Qt window backend and the table of entry points the module exports.
 * EnsureApplication creates one process-wide QApplication. WindowUi keeps one FormView per Window,
 * keyed by address and made on first Show or WaitOn. Views push the user's events into pending_,
 * and WaitOn applies them one by one. With a script, each box is shown and then answered by
 * clicking the button the script names; without one, the box's own Ask runs it. The Render
 * functions draw a window or box into a PNG without taking input.
 */
#include "platform/ui/WindowUi.h"
#include "platform/ui/WindowModule.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "platform/ui/window/Boxes.h"
#include "platform/ui/window/Look.h"
#include "platform/ui/window/WindowBackend.h"

namespace keepora::platform {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as not set.
  return value && *value;
}

// Whether windows can be shown from inside the module: besides what the programs check before
// loading it (a display, or a platform named in QT_QPA_PLATFORM), an application object that
// already exists will do.
std::optional<std::string> ModuleUnavailable() {
  // Returns no reason when windows can be shown; otherwise it returns the kNoDisplay message.
  if (DisplayAvailable() || Set("QT_QPA_PLATFORM") || QApplication::instance()) return std::nullopt;
  return std::string(kNoDisplay);
}

}  // namespace

QApplication& EnsureApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  // This must happen before QApplication is built, because the platform plugin is chosen then. A
  // platform the user already named is left alone.
  if (!DisplayAvailable() && !Set("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // These are static because QApplication keeps using argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "keepora";
  static char* argv[] = {name, nullptr};
  // Kept for the rest of the process: Qt does not allow a second application object to follow
  // the first in every case, and the windows of a run may outlive the program's objects.
  static QApplication* app = new QApplication(argc, argv);
  look::Apply(*app);
  // Without this, closing the last visible window would make the application quit.
  app->setQuitOnLastWindowClosed(false);
  return *app;
}

WindowUi::WindowUi(const UiOptions& options, WindowObserver afterEvent)
    : afterEvent_(std::move(afterEvent)), files_(options.files) {
  // The application must exist before any widget is created.
  EnsureApplication();
  if (options.windowScript) {
    // The script's window events are applied here, with the views following each one.
    script_ = std::make_unique<ScriptUi>(
        options.scriptLines, options.err ? *options.err : std::cerr, [this](Window& window) {
          // The view is updated and the events are settled before the observer sees the window.
          if (FormView* view = ViewOf(window)) view->Sync(window);
          Settle();
          if (afterEvent_) afterEvent_(window);
        });
  }
}

WindowUi::~WindowUi() {
  // Override cursors stack, so one left on at destruction is popped here.
  if (hourglass_) QGuiApplication::restoreOverrideCursor();
}

void WindowUi::Settle() {
  // Handles what is queued, for at most 20 ms, so the screen catches up without blocking.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

Answer WindowUi::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                            const std::string& caption) {
  MessageBoxWindow box(text, buttons, icon, caption);
  if (!script_) {
    // Without a script, onBox sees the box on screen before Ask takes over.
    if (onBox) {
      box.show();
      Settle();
      onBox(box);
    }
    return box.Ask();
  }
  box.show();
  Settle();
  if (onBox) onBox(box);
  const Answer wanted = script_->MessageBox(text, buttons, icon, caption);
  // Clicking makes the box record the answer itself. If it has no such button, or records nothing,
  // the script's answer is returned as is.
  if (QPushButton* button = box.ButtonFor(wanted)) button->click();
  box.hide();
  return box.answer().value_or(wanted);
}

std::optional<std::string> WindowUi::InputBox(const std::string& prompt, const std::string& caption,
                                              const std::string& defaultText) {
  InputBoxWindow box(prompt, caption, defaultText);
  if (!script_) {
    if (onBox) {
      box.show();
      Settle();
      onBox(box);
    }
    return box.Ask();
  }
  box.show();
  Settle();
  if (onBox) onBox(box);
  auto answer = script_->InputBox(prompt, caption, defaultText);
  if (answer) {
    // The script's bytes are read in the local 8-bit encoding.
    box.edit()->setText(QString::fromLocal8Bit(answer->data(), answer->size()));
    box.ok()->click();
  } else {
    box.cancel()->click();
  }
  box.hide();
  return box.result();
}

FileDialogAnswer WindowUi::OpenFileDialog(const std::string& title, const std::string& filter,
                                          int flags) {
  FileDialogWindow dialog(title, filter, files_);
  if (!script_) {
    if (onBox) {
      dialog.show();
      Settle();
      onBox(dialog);
    }
    return dialog.Ask();
  }
  dialog.show();
  Settle();
  if (onBox) onBox(dialog);
  // The answer comes from the script; the dialog is only on screen for onBox.
  FileDialogAnswer answer = script_->OpenFileDialog(title, filter, flags);
  dialog.hide();
  return answer;
}

void WindowUi::SetPointer(Pointer pointer) {
  const bool wait = pointer == Pointer::Hourglass;
  // Only a change is acted on, so each setOverrideCursor stays paired with one
  // restoreOverrideCursor.
  if (wait == hourglass_) return;
  if (wait)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
  hourglass_ = wait;
  Settle();
}

FormView* WindowUi::ViewOf(const Window& window) {
  auto it = views_.find(&window);
  return it == views_.end() ? nullptr : it->second.get();
}

FormView& WindowUi::ViewFor(Window& window) {
  if (FormView* view = ViewOf(window)) return *view;
  const Window* key = &window;
  auto view = std::make_unique<FormView>(
      window, [this, key](const std::string& line) { pending_.emplace_back(key, line); });
  return *views_.emplace(&window, std::move(view)).first->second;
}

void WindowUi::Show(Window& window) {
  // visible is set first so Sync puts the view on screen.
  window.visible = true;
  ViewFor(window).Sync(window);
  Settle();
}

void WindowUi::Hide(Window& window) {
  window.visible = false;
  if (FormView* view = ViewOf(window)) view->Sync(window);
  Settle();
}

void WindowUi::Update(Window& window) {
  if (FormView* view = ViewOf(window)) view->Sync(window);
  Settle();
}

void WindowUi::DoEvents() {
  Settle();
}

void WindowUi::WaitOn(Window& window, const std::function<bool()>& done) {
  FormView& view = ViewFor(window);
  view.Sync(window);
  Settle();
  if (script_) {
    script_->WaitOn(window, done);
    return;
  }
  while (!done()) {
    if (pending_.empty()) {
      // Blocks until something arrives, which may be a view queuing an event line.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      continue;
    }
    // The entry is copied out before pop_front destroys it.
    auto [target, line] = pending_.front();
    pending_.pop_front();
    // Only the window waited on takes events; a click on another window is not delivered.
    if (target != &window) continue;
    // The handler runs here, outside the window system's dispatch, so that it may end the
    // program or ask the user in turn. An event that no longer fits (a control hidden
    // meanwhile) is dropped.
    ApplyWindowEvent(window, line);
    view.Sync(window);
    if (afterEvent_) afterEvent_(window);
  }
  // One last sync, so the view shows the state in which done() became true.
  view.Sync(window);
}

void WindowUi::Finish() {
  if (script_) script_->Finish();
  // Destroys every view; a later Show would build a new one.
  views_.clear();
}

// Pictures.

namespace {

std::optional<std::string> Save(QWidget& widget, const std::filesystem::path& file) {
  widget.ensurePolished();
  // Polishing and a round of events apply style and layout before the grab.
  QCoreApplication::processEvents();
  QPixmap picture = widget.grab();
  // A null grab, such as from a widget with no size, is reported rather than saved.
  if (picture.isNull()) return "nothing to draw for " + file.string();
  if (!picture.save(QString::fromStdString(file.string()), "PNG"))
    return "cannot write " + file.string();
  return std::nullopt;
}

std::unique_ptr<UserInterface> MakeUi(const UiOptions& options,
                                      std::function<void(Window&)> afterEvent) {
  // Throws so the caller gets the reason windows cannot be shown.
  if (auto why = ModuleUnavailable()) throw std::runtime_error(*why);
  return std::make_unique<WindowUi>(options, std::move(afterEvent));
}

std::optional<std::string> RenderWindow(const Window& window, const std::filesystem::path& file) {
  EnsureApplication();
  Window shown = window;
  shown.visible = false;  // drawn without being put on the screen
  // Events are discarded, since a rendered picture takes no input.
  FormView view(shown, [](const std::string&) {});
  return Save(view.frame(), file);
}

std::optional<std::string> RenderMessageBox(const std::string& text, Buttons buttons, Icon icon,
                                            const std::string& caption,
                                            const std::filesystem::path& file) {
  EnsureApplication();
  MessageBoxWindow box(text, buttons, icon, caption);
  return Save(box, file);
}

std::optional<std::string> RenderInputBox(const std::string& prompt, const std::string& caption,
                                          const std::string& defaultText,
                                          const std::filesystem::path& file) {
  EnsureApplication();
  InputBoxWindow box(prompt, caption, defaultText);
  return Save(box, file);
}

std::optional<std::string> RenderFileDialog(const std::string& title, const std::string& filter,
                                            const FileSystem* files, const std::string& folder,
                                            const std::filesystem::path& file) {
  EnsureApplication();
  FileDialogWindow dialog(title, filter, files, folder);
  return Save(dialog, file);
}

// Aggregate initialization, so the order must follow WindowModule's fields.
constexpr WindowModule kModule = {kWindowModuleVersion, ModuleUnavailable, MakeUi,
                                  RenderWindow,         RenderMessageBox,  RenderInputBox,
                                  RenderFileDialog};

}  // namespace

}  // namespace keepora::platform

// extern "C" keeps the name unmangled so the loader can look it up, and default visibility exports
// it from the library.
extern "C" __attribute__((visibility("default"))) const keepora::platform::WindowModule*
keepora_window_module() {
  return &keepora::platform::kModule;
}
