// The window backend itself (see platform/ui/WindowUi.h), for code that looks at its widgets.
#pragma once

#include <QApplication>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/ScriptUi.h"
#include "platform/ui/UserInterface.h"
#include "platform/ui/window/FormView.h"

namespace keepora::platform {

// The application object every window needs: created on first use (off the screen when there is
// no display) and kept for the rest of the process.
QApplication& EnsureApplication();

class WindowUi : public UserInterface {
 public:
  WindowUi(const UiOptions& options, WindowObserver afterEvent);
  ~WindowUi() override;

  Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                    const std::string& caption) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& defaultText) override;
  FileDialogAnswer OpenFileDialog(const std::string& title, const std::string& filter,
                                  int flags) override;
  void SetPointer(Pointer pointer) override;
  void Show(Window& window) override;
  void Hide(Window& window) override;
  void Update(Window& window) override;
  void DoEvents() override;
  void WaitOn(Window& window, const std::function<bool()>& done) override;
  void Finish() override;

  // The view of a window that has been shown (nullptr before).
  FormView* ViewOf(const Window& window);
  // Told whenever a box is on the screen, before it is answered (pictures, tests).
  std::function<void(QWidget& box)> onBox;

 private:
  FormView& ViewFor(Window& window);
  void Settle();
  void BoxOpens();

  std::unique_ptr<ScriptUi> script_;
  WindowObserver afterEvent_;
  const FileSystem* files_;
  std::map<const Window*, std::unique_ptr<FormView>> views_;
  // The user's events, not yet applied, with the window they were given to.
  std::deque<std::pair<const Window*, std::string>> pending_;
  bool hourglass_ = false;
  int waitDepth_ = 0;  // WaitOn calls in progress
};

}  // namespace keepora::platform
