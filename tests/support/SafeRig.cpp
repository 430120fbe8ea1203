/*
 * Sets Safe's program-wide values as its start-up does and gives tests a machine held open, with
 * helpers that work through its file system and Keepora.ini. SafeRig builds its SafeApp on the
 * rig's machine and its RecordingUi, then runs single stages with queued box answers.
 */
#include "tests/support/SafeRig.h"

#include <gtest/gtest.h>

#include <cctype>

#include "Safe/Stages.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Entry.h"

namespace keepora::test {

// The edition is worked out from WindowsVersion, so the version must be read before it; the drive
// letter is taken after the directory reads.
void SetStartupFacts(safe::SafeApp& app) {
  app.ProductTitle = "Keepora 2001";
  ReadWindowsDirectory(app);
  ReadSystemDirectory(app);
  ReadWindowsVersion(app);
  app.WindowsDrive = app.WindowsDriveLetter();
  app.WindowsEdition = safe::EditionOfVersion(app.WindowsVersion);
}

MachineRig::MachineRig(const tools::MachineSpec& recipe) : dir_(recipe), machine_(dir_.Open()) {}

MachineRig::MachineRig(const tools::MachineSpec& recipe, const std::string& preparationName,
                       const TestMachine::Preparation& prepare)
    : dir_(recipe, preparationName, prepare), machine_(dir_.Open()) {}

tools::MachineSpec MachineRig::Recipe(const std::string& edition, std::optional<char> hostDrive) {
  tools::MachineSpec recipe = TestMachine::DefaultSpec(edition);
  recipe.hostDrive = hostDrive;
  return recipe;
}

std::string MachineRig::Setting(const std::string& section, const std::string& key) const {
  return machine_->profiles().GetString(settings::kFile, section, key, "<absent>", 255);
}

void MachineRig::Setting(const std::string& section, const std::string& key,
                         const std::string& value) {
  ASSERT_TRUE(machine_->profiles().WriteString(settings::kFile, section, key, value));
}

std::string MachineRig::Read(const std::string& path) const {
  auto data = machine_->files().ReadFile(path);
  return data.ok() ? *data : "<missing>";
}

bool MachineRig::Exists(const std::string& path) const {
  return machine_->files().Stat(path).ok();
}

void MachineRig::Write(const std::string& path, const std::string& data) {
  // Attributes are cleared first so that a read-only file can be written over. A failed ASSERT
  // returns from this function and fails the test.
  if (Exists(path)) {
    ASSERT_TRUE(files().SetAttributes(path, 0)) << path;
  }
  ASSERT_TRUE(files().WriteFile(path, data)) << path;
}

void MachineRig::Remove(const std::string& path) {
  if (!Exists(path)) return;
  ASSERT_TRUE(files().SetAttributes(path, 0)) << path;
  ASSERT_TRUE(files().DeleteFile(path)) << path;
}

SafeRig::SafeRig(const tools::MachineSpec& recipe, const std::string& commandLine)
    : MachineRig(recipe), app(machine(), ui, commandLine) {
  SetStartupFacts(app);
  app.mainWindowUnload = [this] { safe::CloseTimeCheck(app); };
}

bool SafeRig::Run(void (*stage)(safe::SafeApp&), const std::vector<platform::Answer>& boxAnswers) {
  ui.answers.assign(boxAnswers.begin(), boxAnswers.end());
  try {
    stage(app);
  } catch (const platform::ProgramEnded&) {
    return true;
  }
  // Answers still queued mean the stage showed fewer boxes than the test gave answers for.
  EXPECT_TRUE(ui.answers.empty()) << "answers left over";
  return false;
}

}  // namespace keepora::test
