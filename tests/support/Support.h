// Shared test fixtures: temporary machines and in-process runs of the programs.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "tools/MachineBuilder.h"

namespace keepora::safe {
class SafeApp;
}

namespace keepora::test {

// A temporary folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A host file's bytes ("" when it cannot be read).
std::string HostRead(const std::filesystem::path& file);
// Writes a host file whole, making the folders it needs.
void HostWrite(const std::filesystem::path& file, const std::string& data);

// Copies a machine folder into an empty or missing folder: contents, DOS attributes and times of
// files and folders.
void CopyMachine(const std::filesystem::path& from, const std::filesystem::path& to);

// A machine made by the machine builder in a temporary folder; defaults: Windows 98, clock fixed
// at 2001-06-15 09:30:00, virtual waits.
class TestMachine {
 public:
  static tools::MachineSpec DefaultSpec(const std::string& edition = "98");
  explicit TestMachine(tools::MachineSpec recipe = DefaultSpec());
  // A machine of the recipe on which prepare has run (in the machine folder given to it). The
  // result is made once per recipe and preparation name, and copied for each test.
  using Preparation = std::function<void(const std::filesystem::path& machineDir)>;
  TestMachine(tools::MachineSpec recipe, const std::string& preparationName,
              const Preparation& prepare);
  const std::filesystem::path& dir() const { return dir_.path(); }
  // Opens the machine afresh (so that it sees what a run wrote).
  std::unique_ptr<platform::Machine> Open() const;

 private:
  TempDir dir_;
};

// One line of a transcript, with the fields the tests look at ("" when absent).
struct TranscriptEntry {
  std::string raw;  // the JSON line
  std::string kind, caption, icon, buttons, text, answer, form, event, prompt, title;
  bool answerIsNull = false;
};

struct RunResult {
  int status = -1;
  std::string err;  // what the run wrote to standard error
  std::vector<TranscriptEntry> transcript;
  // The message boxes shown, in order.
  std::vector<TranscriptEntry> MessageBoxes() const;
  std::vector<std::string> MessageTexts() const;
};

// Runs a program in-process on the machine with the script interface.
RunResult RunSafe(const std::filesystem::path& machineDir, const std::string& commandLine,
                  const std::vector<std::string>& answers = {});
RunResult RunExit(const std::filesystem::path& machineDir, const std::string& commandLine,
                  const std::vector<std::string>& answers = {});

// Runs one stage of Safe in-process, on a SafeApp whose program-wide values are those start-up
// sets (directories, version, Windows drive and edition), with the script interface; the program
// ends after the stage unless the stage ended it.
RunResult RunSafeStage(const std::filesystem::path& machineDir, const std::string& commandLine,
                       const std::vector<std::string>& answers,
                       const std::function<void(safe::SafeApp&)>& stage);

// Parses one flat JSON object line into name -> value text (strings unescaped, null as "null",
// nested objects kept as their raw text).
std::map<std::string, std::string> ParseJsonObject(const std::string& line);

}  // namespace keepora::test
