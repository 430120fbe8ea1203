// Keepface.exe, the interface program on Windows: one window with the buttons the boot guard's
// boxes name (Save Current Files, Save VMM32, Update the Safe, Backup File Report) and the
// switches only it writes in Keepora.ini. It acts on the computer it runs on, in the folder it was
// started from (C:\Keepora).
//
// Given words, it runs one command without a window and writes what it did to standard output,
// as the emulated computer's keepface command does (tests and unattended use):
//   Keepface.exe save|save-vmm|update-safe [--force]
//   Keepface.exe report
//   Keepface.exe set [SWITCH on|off]
#include <cctype>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Keepface/Commands.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/win32/Win32.h"

namespace {

using keepora::platform::Machine;
namespace keepface = keepora::keepface;

// Window caption, also the title of every message box the program shows.
constexpr const char* kCaption = "Keepora 2001 Interface";
// Class name registered by RunWindow and used to create the main window.
constexpr const char* kClassName = "KeeporaInterface";

using keepora::platform::AsciiLower;

std::string Usage() {
  return "Usage: Keepface.exe [save|save-vmm|update-safe [--force] | report | set [SWITCH "
         "on|off]]\n"
         "Without words it opens its window.\n";
}

// One command from the command line. Exit status: 0 done (report: every file matches), 1 failed
// or refused (report: a file differs), 2 wrong command line.
int RunWords(Machine& machine, const std::vector<std::string>& args) {
  // --force may stand anywhere among the words and is taken out before they are matched: save
  // --force and --force save are the same.
  bool force = false;
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    if (arg == "--force")
      force = true;
    else
      words.push_back(arg);
  }
  const std::string command = AsciiLower(words.empty() ? std::string() : words[0]);
  const bool saving = command == "save" || command == "save-vmm" || command == "update-safe";
  // No command, or --force with a command that does not save, is a wrong command line: report
  // --force returns 2.
  if (words.empty() || (force && !saving)) {
    std::cerr << Usage();
    return 2;
  }
  // Each command accepts only its exact word count, so save with an extra word falls through to
  // the usage text.
  if (command == "save" && words.size() == 1)
    return keepface::Save(machine, force, std::cout, std::cerr);
  if (command == "save-vmm" && words.size() == 1)
    return keepface::SaveVmm32(machine, force, std::cout, std::cerr);
  if (command == "update-safe" && words.size() == 1)
    return keepface::UpdateTheSafe(machine, force, std::cout, std::cerr);
  if (command == "report" && words.size() == 1)
    return keepface::BackupFileReport(machine, std::cout);
  if (command == "set" && words.size() == 1) return keepface::ShowSwitches(machine, std::cout);
  // set with a switch name and a state: the name matches in any case and the state must be on or
  // off in any case, so set boot ON turns Boot on; anything else falls to the usage text.
  if (command == "set" && words.size() == 3) {
    const keepface::Switch* sw = keepface::FindSwitch(words[1]);
    const std::string state = AsciiLower(words[2]);
    if (sw && (state == "on" || state == "off"))
      return keepface::SetSwitch(machine, *sw, state == "on", std::cout, std::cerr);
  }
  std::cerr << Usage();
  return 2;
}

// --- the window ----------------------------------------------------------------------------

enum ControlId : int {
  kSave = 101,
  kSaveVmm = 102,
  kUpdateSafe = 103,
  kReport = 104,
  kOutput = 105,
  // Switch checkboxes take consecutive ids from here in the order of Switches(); WM_COMMAND maps
  // an id back by subtracting it.
  kFirstSwitch = 200,
};

struct Button {
  int id;
  const char* text;
};

constexpr Button kButtons[] = {
    {kSave, "Save &Current Files"},
    {kSaveVmm, "Save &VMM32"},
    {kUpdateSafe, "&Update the Safe"},
    {kReport, "Backup File &Report"},
};

// Set by main before the window is created; WindowProc and its helpers reach the machine only
// through it.
Machine* gMachine = nullptr;
// The output edit control, created in WM_CREATE; Show writes to it.
HWND gOutput = nullptr;

// The output box shows text with Windows' line breaks.
void Show(const std::string& text) {
  std::string shown;
  for (char c : text) {
    // The multiline edit control breaks lines only at CR LF, so each LF gets a CR before it.
    if (c == '\n') shown += '\r';
    shown += c;
  }
  ::SetWindowTextA(gOutput, shown.c_str());
}

void RefreshSwitches(HWND window) {
  const auto& switches = keepface::Switches();
  for (size_t i = 0; i < switches.size(); ++i) {
    // A box is checked only when the stored value is the switch's on value; off, not set or any
    // other value leaves it unchecked.
    const bool on = keepface::SwitchState(*gMachine, switches[i]) == "on";
    ::SendMessageA(::GetDlgItem(window, kFirstSwitch + static_cast<int>(i)), BM_SETCHECK,
                   on ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

// A saving button: a refusal (a missing, empty or damaged file) is shown, and the files are saved
// as they are only when the user confirms it.
void RunSaving(HWND window, int id) {
  auto run = [id](bool force, std::ostream& out, std::ostream& err) {
    if (id == kSave) return keepface::Save(*gMachine, force, out, err);
    if (id == kSaveVmm) return keepface::SaveVmm32(*gMachine, force, out, err);
    return keepface::UpdateTheSafe(*gMachine, force, out, err);
  };
  std::ostringstream out, err;
  int status = run(false, out, err);
  // A refusal is recognised as a failed status with nothing on out: refusing writes only to err,
  // while a forced save writes its warnings and saved lines to out.
  if (status != keepface::kDone && out.str().empty()) {
    const std::string question = err.str() + "\nSave the files as they are all the same?";
    Show(err.str());
    // MB_DEFBUTTON2 makes No the default, so Enter keeps the refusal.
    if (::MessageBoxA(window, question.c_str(), kCaption,
                      MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
      return;
    // Both streams are emptied so only the forced run's text is shown.
    out.str("");
    err.str("");
    status = run(true, out, err);
  }
  Show(out.str() + err.str());
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
      auto make = [&](const char* cls, const char* text, DWORD style, int x, int y, int w, int h,
                      int id) {
        HWND control =
            ::CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        return control;
      };
      int y = 10;
      for (const Button& b : kButtons) {
        // Buttons stack 32 pixels apart from y 10; only the first, at y 10, starts a group, for
        // dialog-style keyboard movement.
        make("BUTTON", b.text, WS_TABSTOP | BS_PUSHBUTTON | (y == 10 ? WS_GROUP : 0), 10, y, 170,
             26, b.id);
        y += 32;
      }
      // The group box is sized for six rows of 22 pixels, the number of entries in kSwitches, and
      // takes id -1.
      make("BUTTON", "Switches", BS_GROUPBOX, 10, y + 4, 170, 28 + 22 * 6, -1);
      const auto& switches = keepface::Switches();
      for (size_t i = 0; i < switches.size(); ++i)
        make("BUTTON", switches[i].name, WS_TABSTOP | BS_AUTOCHECKBOX, 20,
             y + 24 + 22 * static_cast<int>(i), 150, 20, kFirstSwitch + static_cast<int>(i));
      gOutput = make("EDIT", "",
                     WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                         ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_TABSTOP,
                     190, 10, 520, 330, kOutput);
      // A fixed-pitch font keeps the report's setw columns lined up.
      HFONT fixed = static_cast<HFONT>(::GetStockObject(ANSI_FIXED_FONT));
      ::SendMessageA(gOutput, WM_SETFONT, reinterpret_cast<WPARAM>(fixed), TRUE);
      // The checkboxes start from the stored settings.
      RefreshSwitches(window);
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kSave || id == kSaveVmm || id == kUpdateSafe) {
        RunSaving(window, id);
      } else if (id == kReport) {
        std::ostringstream out;
        keepface::BackupFileReport(*gMachine, out);
        Show(out.str());
      } else if (id >= kFirstSwitch &&
                 id < kFirstSwitch + static_cast<int>(keepface::Switches().size())) {
        const keepface::Switch& sw = keepface::Switches()[id - kFirstSwitch];
        // An auto checkbox has already toggled itself when WM_COMMAND arrives, so its check state
        // is the value wanted; lParam is the control's window handle.
        const bool on =
            ::SendMessageA(reinterpret_cast<HWND>(lParam), BM_GETCHECK, 0, 0) == BST_CHECKED;
        std::ostringstream out, err;
        keepface::SetSwitch(*gMachine, sw, on, out, err);
        Show(out.str() + err.str());
        // Rereading after the write puts a box back to the stored value when the write failed.
        RefreshSwitches(window);
      }
      return 0;
    }
    // Posting quit ends the message loop in RunWindow.
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcA(window, message, wParam, lParam);
  }
}

int RunWindow(HINSTANCE instance, int show) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hIcon = ::LoadIconA(nullptr, IDI_APPLICATION);
  // A system colour index plus one is how a class background names that colour.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  if (!::RegisterClassA(&wc)) return 1;
  HWND window = ::CreateWindowExA(
      0, kClassName, kCaption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
      CW_USEDEFAULT, CW_USEDEFAULT, 730, 380, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ::ShowWindow(window, show);
  ::UpdateWindow(window);
  MSG msg;
  // GetMessage returns 0 on WM_QUIT and -1 on error; the loop stops for both.
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Tab, Enter and Alt+letter move between the buttons as in a dialog.
    if (::IsDialogMessageA(window, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  // The wParam of WM_QUIT carries PostQuitMessage's code, 0.
  return static_cast<int>(msg.wParam);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help is answered before the machine is opened, so it works even where the machine cannot be
  // read.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
    std::cout << Usage();
    return 0;
  }
  // The machine is opened on the folder the program runs from.
  auto machine = Machine::OpenThisComputer(keepora::platform::win32::ProgramFolder());
  if (!machine.ok()) {
    const std::string text = "Keepora 2001 cannot read this computer: " + machine.error().message;
    // In window mode the error is shown in a message box; a command-line run writes it to standard
    // error.
    if (args.empty())
      ::MessageBoxA(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONSTOP);
    else
      std::cerr << text << "\n";
    return 1;
  }
  // machine keeps ownership; gMachine stays valid because main does not return until the window or
  // command is done.
  gMachine = machine->get();
  if (!args.empty()) return RunWords(*gMachine, args);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoA(&startup);
  // Uses the show state the launcher asked for, such as a minimized shortcut, and normal display
  // otherwise.
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
  return RunWindow(::GetModuleHandleA(nullptr), show);
}
