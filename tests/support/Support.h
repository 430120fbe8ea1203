// Shared test fixtures: temporary machines and in-process runs of the programs.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Machine.h"
#include "platform/ui/UserInterface.h"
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

// Sets up a test process: machines written without syncs (a killed run's writes survive in the
// host's cache; only a power cut needs the syncs, and no test makes one), and steps that let a
// bug in the program end the run. Called by the test programs' main.
void SetUpTestProcess();

// A machine made by the machine builder in a temporary folder; defaults: Windows 98, clock fixed
// at 2001-06-15 09:30:00, virtual waits.
class TestMachine {
 public:
  static tools::MachineSpec DefaultSpec(const std::string& edition = "98");
  explicit TestMachine(tools::MachineSpec recipe = DefaultSpec());
  // A machine of the recipe on which prepare has run (in the machine folder given to it). The
  // result is made once per recipe, preparation name and build of the test program, kept in the
  // build folder for every test process, and copied for each test (machines on the host clock
  // are made afresh).
  using Preparation = std::function<void(const std::filesystem::path& machineDir)>;
  TestMachine(tools::MachineSpec recipe, const std::string& preparationName,
              const Preparation& prepare);
  const std::filesystem::path& dir() const { return dir_.path(); }
  // Opens the machine afresh (so that it sees what a run wrote).
  std::unique_ptr<platform::Machine> Open() const;

 private:
  TempDir dir_;
};

// A machine with nothing on its drive C: (no Windows, no registry) on the clock of the default
// recipe, for tests of the programs' mechanisms that touch no drive: made in an instant.
class BareMachine {
 public:
  BareMachine();
  const std::filesystem::path& dir() const { return dir_.path(); }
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

// A step that failed and was skipped in a run.
struct FailedStep {
  std::string program, step, reason;
};

// The steps a test expects its runs to skip, each with the reason why skipping it is right; a
// run in which any other step fails fails the test. The names hold while the object lives (a
// test or a rig holds one); a name ending in "*" stands for every step that begins so.
class ExpectedFailedSteps {
 public:
  struct Expected {
    Expected(std::string step, std::string reason, std::string failure = "")
        : step(std::move(step)), reason(std::move(reason)), failure(std::move(failure)) {}
    std::string step;
    std::string reason;   // why skipping it is right
    std::string failure;  // when not empty: the failure's text holds it (any failure otherwise)
  };
  ExpectedFailedSteps(std::initializer_list<Expected> steps);
  explicit ExpectedFailedSteps(std::vector<Expected> steps);
  ~ExpectedFailedSteps();
  ExpectedFailedSteps(const ExpectedFailedSteps&) = delete;
  ExpectedFailedSteps& operator=(const ExpectedFailedSteps&) = delete;
  // True when a holder alive names the step and, where it gives one, its failure.
  static bool Names(const std::string& step, const std::string& failure);

 private:
  std::vector<Expected> steps_;
};

// The steps every run of the programs on a test machine may skip, and why: the browser guard
// ends at a setting the other program writes later, on the machines tests start from.
extern const std::vector<ExpectedFailedSteps::Expected> kFaithfulSkips;

struct RunResult {
  int status = -1;
  std::string err;  // what the run wrote to standard error
  std::vector<TranscriptEntry> transcript;
  std::vector<FailedStep> failedSteps;  // in the order they failed
  // The names of the failed steps, in order.
  std::vector<std::string> FailedStepNames() const;
  // The message boxes shown, in order.
  std::vector<TranscriptEntry> MessageBoxes() const;
  std::vector<std::string> MessageTexts() const;
};

// Runs a program in-process on the machine with the script interface.
RunResult RunSafe(const std::filesystem::path& machineDir, const std::string& commandLine,
                  const std::vector<std::string>& answers = {});
RunResult RunExit(const std::filesystem::path& machineDir, const std::string& commandLine,
                  const std::vector<std::string>& answers = {});

// Runs a program's main in-process on the machine with the script interface, as the two
// programs run.
RunResult RunProgramForTest(const std::filesystem::path& machineDir,
                            const std::function<void(platform::Machine&, platform::UserInterface&,
                                                     const std::string&)>& main,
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
