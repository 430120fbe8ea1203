// The user: message boxes, the input box, the file-open dialog, the mouse pointer and windows
// with controls. Backends: console (an interactive terminal), script (answers from a file) and
// window (real windows, when the build has Qt; answers from the user or from a script); any
// backend can write a transcript (JSON Lines) of what the user saw and answered.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keepora::platform {

enum class Buttons {
  OK = 0,
  OKCancel = 1,
  AbortRetryIgnore = 2,
  YesNoCancel = 3,
  YesNo = 4,
  RetryCancel = 5
};
enum class Icon { None, Critical, Question, Exclamation, Information };
enum class Answer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

enum class ControlKind {
  Label,
  Button,
  CheckBox,
  OptionButton,
  ListBox,
  TextBox,
  Picture,
  Frame,
  FileList
};

struct Control {
  std::string name;  // as the program names it: "Command1", "Label1(0)", "Image1(2)"
  ControlKind kind = ControlKind::Label;
  std::string text;
  bool visible = true;
  bool enabled = true;
  int value = 0;                   // check box 0/1; option button 0/1
  std::vector<std::string> items;  // list box lines
  int listIndex = -1;              // selected line of a list box
  // Place and size in twips (15 to a pixel at 96 dpi), relative to the window's client area, or
  // to the frame named by container. All 0: the control has no place of its own (invisible tools).
  int left = 0, top = 0, width = 0, height = 0;
  std::string container;  // the frame that holds the control ("" = the window)
  // Looks: alignment of a label's text, colours as 0xRRGGBB (-1 = the system's), font in points
  // (0 = the window's), a border around a label.
  enum class Align { Left, Center, Right } align = Align::Left;
  int foreColor = -1, backColor = -1;
  double fontSize = 0;
  bool bold = false;
  bool bordered = false;
  // A button's Default and Cancel: Enter presses the default button (when no other button has
  // the focus), Escape the cancel button.
  bool defaultButton = false, cancelButton = false;
  // The project's drawing a picture shows: "light:green", "light:yellow", "light:red", "wait:0" to
  // "wait:2" (the wait window's frames), "tip" (a bulb), "line:shadow" and "line:highlight" (the
  // two lines of an etched double line). Empty: only its background.
  std::string picture;
  // The program's handler: button click, check box toggled, option selected, list line clicked,
  // text typed.
  std::function<void()> onClick;
};

class Window {
 public:
  Window(std::string name, std::string caption)
      : name(std::move(name)), caption(std::move(caption)) {}
  std::string name;  // "Form1", "Form2", "frmTip"
  std::string caption;
  bool visible = false;
  bool topmost = false;
  // Outer size in twips, centred on the screen when shown; without a control box the caption bar
  // has no close button and no system menu.
  int width = 0, height = 0;
  bool controlBox = true;
  bool minButton = true, maxButton = true;
  std::vector<Control> controls;  // in display order
  // The close box. Empty: the window is hidden.
  std::function<void()> onClose;

  Control& Add(Control control);
  // A control with its kind, text and place (twips: left, top, width × height).
  Control& Add(std::string controlName, ControlKind kind, std::string text, int left, int top,
               int width, int height, bool visible = true);
  Control& operator[](std::string_view controlName);  // throws std::out_of_range
  Control* Find(std::string_view controlName);
};

enum class Pointer { Default, Hourglass };

struct FileDialogAnswer {
  enum Kind { Chosen, NoFile, Cancelled } kind = Cancelled;
  std::string path;  // when Chosen
};

// Thrown when the run cannot go on for want of a user: a script that ran dry, an answer that does
// not fit the question. The entry reports the message and exits with status 3.
struct RunAborted {
  std::string message;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  virtual Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                            const std::string& caption) = 0;
  // The text entered, or nothing when cancelled.
  virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& caption,
                                              const std::string& defaultText) = 0;
  virtual FileDialogAnswer OpenFileDialog(const std::string& title, const std::string& filter,
                                          int flags) = 0;
  virtual void SetPointer(Pointer pointer) = 0;
  virtual void Show(Window& window) = 0;
  virtual void Hide(Window& window) = 0;
  // The program changed what a shown window displays.
  virtual void Update(Window& window) = 0;
  // Yields to the window system without waiting for the user.
  virtual void DoEvents() = 0;
  // Delivers the user's events to window (its handlers run) until done() is true.
  virtual void WaitOn(Window& window, const std::function<bool()>& done) = 0;
  // A line of the run's own, not a box: what the user can do about something the program did
  // (the console prints it; the transcript records it as a "note").
  virtual void Note(const std::string& text) { (void)text; }
  // Called when the program ends in order (the script backend names unused answers).
  virtual void Finish() {}
};

class FileSystem;

struct UiOptions {
  enum Kind { Console, Script, Window } kind = Console;
  std::vector<std::string> scriptLines;  // Script: the answers, one per line
  bool windowScript = false;             // Window: the answers come from scriptLines
  const FileSystem* files = nullptr;     // Window: the drives the file dialog browses
  std::string windowsVersion;            // Window: "4.00" (Windows 95) draws flat captions
  std::filesystem::path transcript;      // empty: none
  bool chosen = false;                   // the user chose the interface (--ui) explicitly
  std::ostream* err = nullptr;           // Script: where unused answers are named (null: stderr)
};

// Throws std::runtime_error when the transcript file cannot be written.
std::unique_ptr<UserInterface> MakeUserInterface(const UiOptions& options);

std::string_view ButtonsName(Buttons buttons);  // "OK", "OKCancel", "YesNo", …
std::string_view IconName(Icon icon);           // "none", "critical", …
std::string_view AnswerName(Answer answer);     // "OK", "Cancel", "Yes", …

}  // namespace keepora::platform
