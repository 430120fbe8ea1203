// keepora-machine dos: the machine's MS-DOS side, run in DOSBox with the machine's drives.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace keepora::tools {

struct DosSessionOptions {
  std::filesystem::path machine;
  // Keys to press, one character each (Enter is "\r"); given, the session runs without a window
  // and ends when a program waits for a key after the last one.
  std::optional<std::string> keys;
  bool window = false;            // a DOSBox window (needs a display) instead of a headless session
  int timeoutSeconds = 0;         // headless: the session is stopped after this long (0 = no limit)
  std::string dosbox = "dosbox";  // the emulator's program, looked up in PATH
};

struct DosChange {
  // Rewritten: written over with the bytes it had.
  enum class Kind { Written, Rewritten, Created, Deleted, FolderCreated, FolderDeleted };
  Kind kind;
  std::string path;  // the machine's Windows path (C:\WINDOWS\SYSTEM.000)
};

struct DosSessionResult {
  bool restarted = false;   // a program restarted the computer (Reboot.com), which ends DOSBox
  bool keysRanOut = false;  // a program waited for a key after the last scripted one
  bool timedOut = false;    // stopped after timeoutSeconds
  std::vector<DosChange> changes;  // in path order
  // Without a window: the text screen each time a program asked for a key, and when the keys ran
  // out (25 lines, blanks at the ends of lines and blank lines at the end left off; a screen that
  // only goes on from the one before, as typing at a prompt does, replaces it). The last one is
  // what the session ended on.
  std::vector<std::string> screens;
};

// The screens of a session from the key feeder's file: 2000 characters each, 80 to a line.
std::vector<std::string> SplitDosScreens(const std::string& bytes);

// Turns the --keys text into key bytes: characters as typed, a line break or {Enter} presses
// Enter, {Esc}, {Tab} and {Backspace} those keys, {{} a brace. Fails on an unknown {name}.
platform::Result<std::string> ParseDosKeys(const std::string& text);

// The environment an MS-DOS mode start of the machine's Windows gives, as DOS SET lines.
std::vector<std::string> DosEnvironment(const std::string& windowsDirectory);

// Runs one session: DOSBox with the machine's drives mounted, until it ends. Files that the
// session wrote or made carry the machine's time afterwards.
platform::Result<DosSessionResult> RunDosSession(const DosSessionOptions& options);

// keepora-machine dos DIR [--keys TEXT] [--window] [--timeout SECONDS]
int DosCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
std::string DosUsage();

}  // namespace keepora::tools
