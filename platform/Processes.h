// Programs started on the machine, and the calls that leave Windows. The machine runs its own
// small programs (REGEDIT.EXE, NOTEPAD.EXE, EXTRACT.EXE/PIF) chosen by the program file's name;
// any other program is only recorded, and a program information file set up for MS-DOS mode is
// recorded as the restart into MS-DOS that Windows makes for it. Nothing is ever run through a host
// shell.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace keepora::platform {

class Machine;

enum ShowStyle : int {
  kShowHide = 0,
  kShowNormalFocus = 1,
  kShowMinimizedFocus = 2,
  kShowMaximizedFocus = 3,
  kShowNormalNoFocus = 4,
  kShowMinimizedNoFocus = 6,
};

// Splits a command line as Windows does (CommandLineToArgvW rules for quotes and backslashes).
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

class Processes {
 public:
  explicit Processes(Machine& machine);
  ~Processes();
  Processes(const Processes&) = delete;
  Processes& operator=(const Processes&) = delete;

  // Starts a command line. The program file must exist on the machine (a bare name is looked up
  // in the current program's folder, the Windows directory, the System directory, then C:\).
  // The machine's own programs run to their end before Start returns. Logged as a start event.
  Result<uint32_t> Start(std::string_view commandLine, int showStyle, bool wait);
  // True while the process has not ended (always false for the machine's own programs).
  bool IsRunning(uint32_t processId) const;
  Status WaitFor(uint32_t processId);
  // How a process ended (GetExitCodeProcess): for the machine's own programs the Windows error
  // of what they were asked to do (0 when it was done) with its message; 0 for recorded ones.
  struct ExitStatus {
    uint32_t code = 0;
    std::string message;
  };
  ExitStatus ExitStatusOf(uint32_t processId) const;

  // ExitWindowsEx: logged; returns true (the request was accepted).
  bool ExitWindowsEx(uint32_t flags, uint32_t reserved);
  // NT family: enable SeShutdownPrivilege on the process token (logged).
  bool AdjustShutdownPrivilege(int disableAll, uint32_t attributes);

  // One running instance of a program per machine: the first caller for an application title
  // holds a host lock in the machine folder (MACHINE/<title>.instance.lock) until this object
  // ends, so the rule holds across host processes. False when another instance holds it.
  bool ClaimInstance(const std::string& appTitle);
  // AppActivate by window title and SendKeys to the active window (logged; the emulation brings
  // no window forward of its own).
  void AppActivate(const std::string& title);
  void SendKeys(const std::string& keys, bool wait);

  // Notepad's viewer, set by the program entry from the user interface backend: the console
  // opens $VISUAL/$EDITOR or shows the file; the script backend does nothing.
  using Viewer = std::function<void(const std::string& hostPath)>;
  void SetViewer(Viewer viewer) { viewer_ = std::move(viewer); }

  // Told of every start of a program that is not one of the machine's own (set by the program
  // entry, which explains a start of the interface program on the console). Null: none.
  using StartObserver = std::function<void(const std::string& program, const std::string& args)>;
  void SetOnStart(StartObserver observer) { onStart_ = std::move(observer); }

  // The folder of the running program (such as "C:\\Keepora"): searched first for a bare program
  // name, and the current folder of the machine's own programs. Empty: not known.
  void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }

 private:
  Machine& machine_;
  Viewer viewer_;
  StartObserver onStart_;
  std::string programFolder_;
  uint32_t nextId_ = 0x100;
  std::map<uint32_t, ExitStatus> exits_;
  // The host's hold on each process it started and still watches (a process handle on Windows).
  std::map<uint32_t, std::shared_ptr<void>> handles_;
  // Application title -> the host's hold on its single instance, let go when this object ends.
  std::map<std::string, std::shared_ptr<void>> instanceLocks_;
};

}  // namespace keepora::platform
