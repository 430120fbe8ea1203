/*
 * Gives a run on the Windows desktop a user through Win32 message boxes. MessageBox turns Buttons
 * and Icon into MB_ flags and maps the pressed ID back to an Answer. The input box, the file-open
 * dialog and WaitOn go through NotYet, which explains in a box and then throws RunAborted. Show,
 * Hide and Update do nothing, and DoEvents pumps the thread's message queue. ShowRunMessage shares
 * BoxText's line-end handling.
 */
#include "platform/win32/DesktopUi.h"

#include "platform/win32/Win32.h"

namespace keepora::platform::win32 {

namespace {

// The programs end lines with a lone carriage return; the box wants CR LF.
std::string BoxText(const std::string& text) {
  std::string out;
  // Leaves room for a few inserted line feeds; any more just grow the string.
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // A line feed is added only after a carriage return with none following: "a\rb" becomes
    // "a\r\nb", "a\r\n" is unchanged and a trailing "\r" gains "\n".
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out += '\n';
  }
  return out;
}

UINT ButtonFlags(Buttons buttons) {
  switch (buttons) {
    case Buttons::OK:
      return MB_OK;
    case Buttons::OKCancel:
      return MB_OKCANCEL;
    case Buttons::AbortRetryIgnore:
      return MB_ABORTRETRYIGNORE;
    case Buttons::YesNoCancel:
      return MB_YESNOCANCEL;
    case Buttons::YesNo:
      return MB_YESNO;
    case Buttons::RetryCancel:
      return MB_RETRYCANCEL;
  }
  // Reached only for a value outside the enumerators.
  return MB_OK;
}

UINT IconFlags(Icon icon) {
  switch (icon) {
    case Icon::None:
      return 0;
    case Icon::Critical:
      // MB_ICONHAND is the stop sign, and MB_ICONASTERISK the information sign.
      return MB_ICONHAND;
    case Icon::Question:
      return MB_ICONQUESTION;
    case Icon::Exclamation:
      return MB_ICONEXCLAMATION;
    case Icon::Information:
      return MB_ICONASTERISK;
  }
  return 0;
}

class DesktopUi : public UserInterface {
 public:
  Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                    const std::string& caption) override {
    const int pressed = ::MessageBoxA(nullptr, BoxText(text).c_str(), caption.c_str(),
                                      ButtonFlags(buttons) | IconFlags(icon) | MB_SETFOREGROUND);
    switch (pressed) {
      case IDOK:
        return Answer::OK;
      case IDCANCEL:
        return Answer::Cancel;
      case IDABORT:
        return Answer::Abort;
      case IDRETRY:
        return Answer::Retry;
      case IDIGNORE:
        return Answer::Ignore;
      case IDYES:
        return Answer::Yes;
      case IDNO:
        return Answer::No;
      default:
        // MessageBoxA returns 0 when it fails, which lands here, so the run ends instead of
        // inventing an answer.
        throw RunAborted{"the message box could not be shown"};
    }
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string&) override {
    // NotYet never returns, so no return value is needed.
    NotYet(caption, "the input box \"" + prompt + "\"");
  }
  FileDialogAnswer OpenFileDialog(const std::string& title, const std::string&, int) override {
    NotYet(title, "the file-open dialog");
  }
  void SetPointer(Pointer pointer) override {
    ::SetCursor(::LoadCursorA(nullptr, pointer == Pointer::Hourglass ? IDC_WAIT : IDC_ARROW));
  }
  // A window shown only to be looked at (the wait window, a tip) is not drawn yet.
  void Show(Window&) override {}
  void Hide(Window&) override {}
  void Update(Window&) override {}
  void DoEvents() override {
    MSG msg;
    // PM_REMOVE takes each message off the queue without waiting; the loop ends once the queue is
    // empty.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  void WaitOn(Window& window, const std::function<bool()>&) override {
    NotYet(window.caption, "the window \"" + window.caption + "\"");
  }

 private:
  [[noreturn]] static void NotYet(const std::string& caption, const std::string& what) {
    const std::string text = "Keepora 2001 cannot show " + what +
                             " on Windows yet: its windows come with a later version. Run it with "
                             "--ui script:FILE to give the answers from a file.";
    // The box is shown before the throw, so the desktop user sees why the run ended.
    ShowRunMessage(caption.empty() ? "Keepora 2001" : caption, text);
    throw RunAborted{text};
  }
};

}  // namespace

std::unique_ptr<UserInterface> MakeDesktopUi() {
  return std::make_unique<DesktopUi>();
}

void ShowRunMessage(const std::string& caption, const std::string& text) {
  ::MessageBoxA(nullptr, BoxText(text).c_str(), caption.c_str(),
                MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
}

}  // namespace keepora::platform::win32
