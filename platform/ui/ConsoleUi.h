// The console backend: an interactive terminal. Message boxes are drawn as boxes with their
// buttons and the keys that answer them; windows are drawn as text with their visible controls
// and the events the user can give (the same words as the script backend). End of input aborts
// the run (RunAborted).
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/ScriptUi.h"
#include "platform/ui/UserInterface.h"

namespace keepora::platform {

class ConsoleUi : public UserInterface {
 public:
  // On standard input from a terminal a box is answered by one key press, without Enter;
  // on standard output to a terminal a window's changed last line is rewritten in place.
  ConsoleUi(std::istream& in, std::ostream& out, WindowObserver afterEvent = {});

  Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                    const std::string& caption) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& defaultText) override;
  FileDialogAnswer OpenFileDialog(const std::string& title, const std::string& filter,
                                  int flags) override;
  void SetPointer(Pointer) override {}
  void Show(Window& window) override;
  void Hide(Window& window) override;
  void Update(Window& window) override;
  void DoEvents() override {}
  void WaitOn(Window& window, const std::function<bool()>& done) override;
  void Note(const std::string& text) override;

 private:
  std::string ReadLine(const std::string& what);
  // One key from the terminal; throws RunAborted at the end of input or on Ctrl-C.
  char ReadKey(const std::string& what);
  void Draw(const Window& window, bool force);
  // Something other than a window drawing goes to the output.
  void Print(const std::string& text);

  bool keys_ = false;      // input is a terminal: one key answers a box
  bool terminal_ = false;  // output is a terminal: lines can be rewritten in place
  std::string lastDrawn_;  // the window whose drawing is the last thing on the output

  std::istream& in_;
  std::ostream& out_;
  WindowObserver afterEvent_;
  std::map<std::string, std::string> drawn_;  // window name -> what was last drawn
};

// Draws a window as text: caption, visible controls with their values.
std::string RenderWindow(const Window& window);
// The events the user can give to a window: what a person reads, and the event it stands for
// (in the words of the script backend).
struct WindowAction {
  std::string shown;
  std::string event;  // "click Command1", "listclick List1" (a line number follows), …
  bool takesValue = false;
};
std::vector<WindowAction> WindowActionList(const Window& window);
// The actions numbered, one per line, as the console offers them.
std::string WindowActions(const Window& window);

// Notepad's viewer on the console: opens hostPath in $VISUAL or $EDITOR (run directly, never
// through a shell, and waited for); with neither set, or when the editor cannot start, prints the
// file on out.
void ViewFileOnConsole(const std::string& hostPath, std::ostream& out);

}  // namespace keepora::platform
