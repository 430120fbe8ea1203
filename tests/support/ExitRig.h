// A machine ready for the shutdown guard: Safe has set the product up, the current files were
// saved, Safe has booted the machine once, and the boot option is on, as the interface program
// leaves it. Exit runs on it in-process through the script interface.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/SafeRig.h"
#include "tests/support/Support.h"

namespace keepora::test {

// Prepares a new machine folder as the rig's machines are: Safe's set-up, "Save Current Files", a
// boot of Safe, and [START] Boot = "2".
void PrepareMachineForExit(const std::filesystem::path& dir);

class ExitRig : public MachineRig {
 public:
  // The edition's machine, made once and copied for each rig. Other/Left is set, so the exit
  // dialog's one-time hint has been seen, unless hintSeen is false.
  explicit ExitRig(const std::string& edition = "98", bool hintSeen = true);

  const std::string& edition() const { return edition_; }

  // Runs Exit with the command line and the script's answers; the rig's machine is opened afresh
  // afterwards, so that it sees what the run wrote.
  RunResult Run(const std::string& commandLine = "", const std::vector<std::string>& answers = {});

  // The events the machine logged since the rig was made, each parsed (name -> value text); only
  // those of the named kind when one is given.
  std::vector<std::map<std::string, std::string>> Events(const std::string& kind = "") const;

  // Records the current sizes of the start-up files under [LOG], as a boot would measure them: a
  // test that edits the registry or an INI file for another check keeps the file checks quiet.
  void RecordCurrentSizes();

  uint32_t Attributes(const std::string& path);
  void SetAttributes(const std::string& path, uint32_t attributes);
  uint64_t Size(const std::string& path);
  // Registry edits as a program would make them (root: the codes of common/Registry.h).
  void SetValue(int root, const std::string& key, const std::string& name,
                const std::string& value);
  void DeleteValue(int root, const std::string& key, const std::string& name);
  void DeleteKey(int root, const std::string& key);

 private:
  std::string edition_;
  std::size_t eventsAtStart_ = 0;
};

// The window-state lines of a run for one form (the last one is what the user saw last).
std::vector<std::map<std::string, std::string>> WindowStates(const RunResult& run,
                                                             const std::string& form);
// One control of a window-state line: its fields (name -> value text), empty when absent.
std::map<std::string, std::string> ControlState(const std::map<std::string, std::string>& window,
                                                const std::string& control);

}  // namespace keepora::test
