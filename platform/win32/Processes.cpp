// Programs started on the Windows computer itself (CreateProcessA, or ShellExecuteExA for a
// document or a program information file), waits that keep the program's windows served, and
// the calls that leave Windows. Under test, KEEPORA_EXIT_WINDOWS_LOG names a file that records an
// exit-Windows call (and a restart into MS-DOS mode) instead of making it, as the emulated
// computer records it: a test's Windows session is never ended.
#include "platform/Processes.h"

#include <cstdlib>

#include "platform/EventLog.h"
#include "platform/FileSystem.h"
#include "platform/HostSupport.h"
#include "platform/Json.h"
#include "platform/Machine.h"
#include "platform/ProgramInfoFile.h"
#include "platform/Text.h"
#include "platform/win32/Win32.h"

// After <windows.h>, which it needs.
#include <shellapi.h>

namespace keepora::platform {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string Extension(const std::string& program) {
  const size_t dot = program.rfind('.');
  const size_t slash = program.find_last_of("\\/:");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return AsciiUpper(program.substr(dot));
}

bool FileThere(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where a program named on a command line is: as given, or a bare name in the program's folder,
// the Windows directory, the System directory, then C:\ (".exe" added when it has no extension).
std::optional<std::string> Locate(const std::string& name,
                                  const std::vector<std::string>& folders) {
  if (name.empty()) return std::nullopt;
  std::vector<std::string> spellings = {name};
  if (Extension(name).empty()) spellings.push_back(name + ".exe");
  const bool bare = name.find_first_of("\\/:") == std::string::npos;
  for (const std::string& spelling : spellings) {
    if (!bare) {
      if (FileThere(spelling)) return spelling;
      continue;
    }
    for (const std::string& folder : folders) {
      if (folder.empty()) continue;
      const std::string path = folder + (folder.back() == '\\' ? "" : "\\") + spelling;
      if (FileThere(path)) return path;
    }
  }
  return std::nullopt;
}

// The file under test that records the calls leaving Windows; empty when they are made.
std::string ExitWindowsLog() {
  const char* file = std::getenv("KEEPORA_EXIT_WINDOWS_LOG");
  return file != nullptr ? std::string(file) : std::string();
}

void Record(const std::string& log, const Clock& clock, const std::string& line) {
  (void)hostsupport::AppendToFile(
      log, "{\"time\":" + json::Quote(clock.Now().ToIso(), json::Controls::Unicode) + "," + line +
               "}\n");
}

// Serves the program's windows until the process ends.
void WaitServingWindows(HANDLE process) {
  for (;;) {
    const DWORD woke = ::MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    if (woke != WAIT_OBJECT_0 + 1) return;  // the process ended (or the wait failed)
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
}

}  // namespace

Processes::Processes(Machine& machine) : machine_(machine) {}

Processes::~Processes() = default;

Result<uint32_t> Processes::Start(std::string_view commandLine, int showStyle, bool wait) {
  const MachineFacts& facts = machine_.Facts();
  const std::vector<std::string> folders = {programFolder_, facts.windowsDirectory,
                                            facts.systemDirectory, "C:\\"};
  std::size_t i = 0;
  while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
  std::optional<std::string> program;
  std::size_t tailStart = commandLine.size();
  if (i < commandLine.size() && commandLine[i] == '"') {
    const std::size_t close = commandLine.find('"', i + 1);
    const std::size_t end = close == std::string_view::npos ? commandLine.size() : close;
    program = Locate(std::string(commandLine.substr(i + 1, end - i - 1)), folders);
    tailStart = close == std::string_view::npos ? commandLine.size() : close + 1;
  } else {
    // An unquoted name with blanks: Windows tries each blank in turn as the end of the name.
    std::size_t end = i;
    while (end <= commandLine.size()) {
      while (end < commandLine.size() && !IsBlank(commandLine[end])) ++end;
      program = Locate(std::string(commandLine.substr(i, end - i)), folders);
      if (program || end >= commandLine.size()) {
        tailStart = end;
        break;
      }
      ++end;
    }
  }
  std::string_view rest = commandLine.substr(std::min(tailStart, commandLine.size()));
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  const std::string tail(rest);
  if (!program) {
    machine_.events().Append("startFailed",
                             {{"commandLine", std::string(commandLine)},
                              {"error", static_cast<long long>(kErrorFileNotFound)}});
    return MakeError(kErrorFileNotFound,
                     "cannot start " + std::string(commandLine) + ": the program file is missing");
  }
  machine_.events().Append("start", {{"program", *program},
                                     {"args", tail},
                                     {"style", static_cast<long long>(showStyle)},
                                     {"wait", wait}});
  const std::string extension = Extension(*program);
  const std::string folder = programFolder_.empty() ? facts.windowsDirectory : programFolder_;
  const uint32_t id = nextId_++;
  if (extension == ".EXE" || extension == ".COM" || extension == ".BAT") {
    std::string line = "\"" + *program + "\"";
    if (!tail.empty()) line += " " + tail;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showStyle);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                          &startup, &started))
      return win32::LastError("cannot start " + std::string(commandLine));
    ::CloseHandle(started.hThread);
    handles_[id] = win32::Hold(started.hProcess);
    if (wait) (void)WaitFor(id);
  } else {
    if (extension == ".PIF") {
      // A program information file set up for MS-DOS mode restarts the computer into MS-DOS.
      const std::string log = ExitWindowsLog();
      auto data = machine_.files().ReadFile(*program);
      auto info = data ? pif::ReadProgramInfo(*data) : std::nullopt;
      if (info && info->msDosMode) {
        machine_.events().Append("restartInMsDosMode",
                                 {{"pif", *program}, {"program", info->program}});
        if (!log.empty()) {
          Record(log, machine_.clock(),
                 "\"event\":\"restartInMsDosMode\",\"pif\":" +
                     json::Quote(*program, json::Controls::Unicode));
          return id;
        }
      }
    }
    // Opened as Explorer opens it, with the process kept to wait on when Windows gives one (the
    // MS-DOS session of a program information file such as Extract.pif).
    SHELLEXECUTEINFOA open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    open.lpVerb = "open";
    open.lpFile = program->c_str();
    open.lpParameters = tail.empty() ? nullptr : tail.c_str();
    open.lpDirectory = folder.c_str();
    open.nShow = showStyle;
    if (!::ShellExecuteExA(&open))
      return win32::LastError("cannot open " + std::string(commandLine));
    if (open.hProcess != nullptr) {
      handles_[id] = win32::Hold(open.hProcess);
      if (wait) (void)WaitFor(id);
    }
  }
  if (onStart_) onStart_(*program, tail);
  return id;
}

bool Processes::IsRunning(uint32_t processId) const {
  const auto it = handles_.find(processId);
  if (it == handles_.end()) return false;
  DWORD code = 0;
  return ::GetExitCodeProcess(static_cast<HANDLE>(it->second.get()), &code) && code == STILL_ACTIVE;
}

Status Processes::WaitFor(uint32_t processId) {
  const auto it = handles_.find(processId);
  if (it == handles_.end()) return Status::Ok();
  HANDLE process = static_cast<HANDLE>(it->second.get());
  WaitServingWindows(process);
  DWORD code = 0;
  if (::GetExitCodeProcess(process, &code)) exits_[processId] = {code, std::string()};
  return Status::Ok();
}

Processes::ExitStatus Processes::ExitStatusOf(uint32_t processId) const {
  const auto it = handles_.find(processId);
  if (it != handles_.end()) {
    DWORD code = 0;
    if (::GetExitCodeProcess(static_cast<HANDLE>(it->second.get()), &code)) return {code, ""};
  }
  const auto done = exits_.find(processId);
  return done != exits_.end() ? done->second : ExitStatus{};
}

bool Processes::ExitWindowsEx(uint32_t flags, uint32_t reserved) {
  machine_.events().Append("ExitWindowsEx", {{"flags", static_cast<long long>(flags)},
                                             {"reserved", static_cast<long long>(reserved)}});
  if (const std::string log = ExitWindowsLog(); !log.empty()) {
    Record(log, machine_.clock(),
           "\"event\":\"ExitWindowsEx\",\"flags\":" + std::to_string(flags) +
               ",\"reserved\":" + std::to_string(reserved));
    return true;
  }
  return ::ExitWindowsEx(flags, reserved) != 0;
}

bool Processes::AdjustShutdownPrivilege(int disableAll, uint32_t attributes) {
  machine_.events().Append("privilege", {{"name", std::string("SeShutdownPrivilege")},
                                         {"disableAll", static_cast<long long>(disableAll)},
                                         {"attributes", static_cast<long long>(attributes)}});
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES wanted{};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = attributes;
  bool adjusted = false;
  if (::LookupPrivilegeValueA("", "SeShutdownPrivilege", &wanted.Privileges[0].Luid)) {
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    adjusted = ::AdjustTokenPrivileges(token, disableAll != 0, &wanted, 16, &previous, &length);
  }
  ::CloseHandle(token);
  return adjusted;
}

bool Processes::ClaimInstance(const std::string& appTitle) {
  if (instanceLocks_.count(appTitle)) return true;
  // A named mutex lives as long as a process holds it: the first instance keeps it.
  std::string name = "Keepora2001.instance.";
  for (char c : appTitle)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
  HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return true;  // no mutex can be made: the program runs as if alone
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return false;
  }
  instanceLocks_[appTitle] = win32::Hold(mutex);
  return true;
}

void Processes::AppActivate(const std::string& title) {
  machine_.events().Append("appActivate", {{"title", title}});
  if (HWND window = ::FindWindowA(nullptr, title.c_str())) ::SetForegroundWindow(window);
}

void Processes::SendKeys(const std::string& keys, bool wait) {
  machine_.events().Append("sendKeys", {{"keys", keys}, {"wait", wait}});
  // "%" holds Alt down for the key after it; every other character is its own key.
  bool alt = false;
  for (char c : keys) {
    if (c == '%') {
      alt = true;
      continue;
    }
    const SHORT scan = ::VkKeyScanA(c);
    if (scan == -1) continue;
    const BYTE key = static_cast<BYTE>(scan & 0xFF);
    const bool shift = (scan & 0x100) != 0;
    if (alt) ::keybd_event(VK_MENU, 0, 0, 0);
    if (shift) ::keybd_event(VK_SHIFT, 0, 0, 0);
    ::keybd_event(key, 0, 0, 0);
    ::keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    if (shift) ::keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    if (alt) ::keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
    alt = false;
  }
}

}  // namespace keepora::platform
