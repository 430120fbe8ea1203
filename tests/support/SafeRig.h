// Rigs for tests that call the programs' code directly on a test machine.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Safe/SafeApp.h"
#include "platform/Machine.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/Support.h"

namespace keepora::test {

// Sets the program-wide values Safe's start-up sets: the product title, the Windows and System
// directories, the version and platform, the Windows drive and the edition.
void SetStartupFacts(safe::SafeApp& app);

// A test machine held open, with the reads and writes tests make on its drives and settings
// (paths on the machine, as the programs write them).
class MachineRig {
 public:
  explicit MachineRig(const tools::MachineSpec& recipe = TestMachine::DefaultSpec());
  // A machine of the recipe prepared as TestMachine makes it.
  MachineRig(const tools::MachineSpec& recipe, const std::string& preparationName,
             const TestMachine::Preparation& prepare);
  // A recipe of the edition given, with the Windows drive on the host drive when one is named.
  static tools::MachineSpec Recipe(const std::string& edition,
                                   std::optional<char> hostDrive = std::nullopt);

  const std::filesystem::path& dir() const { return dir_.dir(); }
  platform::Machine& machine() { return *machine_; }
  platform::FileSystem& files() { return machine_->files(); }
  std::string W() const { return machine_->Facts().windowsDirectory; }
  std::string S() const { return machine_->Facts().systemDirectory; }

  // A value of Keepora.ini, "<absent>" when it has none.
  std::string Setting(const std::string& section, const std::string& key) const;
  void Setting(const std::string& section, const std::string& key, const std::string& value);
  // A file's content, "<missing>" when it cannot be read.
  std::string Read(const std::string& path) const;
  bool Exists(const std::string& path) const;
  // Writes a file whole, over one with any attributes.
  void Write(const std::string& path, const std::string& data);
  // Deletes a file whatever its attributes; nothing when it is missing.
  void Remove(const std::string& path);

 protected:
  // A program run by its own entry opens the machine itself: close it first, reopen it after, so
  // that the rig sees what the run wrote.
  void Close() { machine_.reset(); }
  void Reopen() { machine_ = dir_.Open(); }

 private:
  TestMachine dir_;
  std::unique_ptr<platform::Machine> machine_;
};

// Safe as start-up leaves it, on a test machine held open: the values start-up sets, the main
// window's unload running the close-time check, and a user who records what was shown.
class SafeRig : public MachineRig {
 public:
  explicit SafeRig(const tools::MachineSpec& recipe = TestMachine::DefaultSpec(),
                   const std::string& commandLine = "");

  // Runs a stage, the boxes answered in order; true when it ended the program. Every answer must
  // have been used.
  bool Run(void (*stage)(safe::SafeApp&), const std::vector<platform::Answer>& boxAnswers = {});

  RecordingUi ui;
  safe::SafeApp app;
};

}  // namespace keepora::test
