/*
 * Brings a test machine to the state the Exit tests start from, then gives those tests helpers for
 * reading and changing it. PrepareMachineForExit runs four steps in a fixed order: Safe set-up
 * answered by a scripted user, the Keepface "save" command, a plain boot run, and finally the boot
 * option set to "2". ExitRig hands that preparation to MachineRig and notes how long events.log is
 * at that point, so Events reads only what later runs append. Run closes the rig's machine around
 * RunExit and reopens it afterwards, so the attribute, size, registry and settings helpers act on
 * what the run left behind.
 */
#include "tests/support/ExitRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

#include "Safe/SafeApp.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Diagnostics.h"
#include "platform/Entry.h"
#include "tests/support/RecordingUi.h"
#include "tools/Keepface.h"

namespace keepora::test {

namespace {

namespace section = settings::section;
namespace key = settings::key;

// A user who reads every box of a set-up or a boot and gives the everyday answer: OK, No to the
// offers, Yes to being asked again later.
class EverydayUser : public RecordingUi {
 public:
  // The checks run in order. An OK-only box gets OK. Any box whose text asks to "ask you again"
  // gets Yes, even a Yes/No one. OK/Cancel gets OK, and every other box gets No. So a plain Yes/No
  // offer is refused.
  platform::Answer MessageBox(const std::string& text, platform::Buttons buttons,
                              platform::Icon icon, const std::string& caption) override {
    boxes.push_back({text, caption, buttons, icon});
    if (buttons == platform::Buttons::OK) return platform::Answer::OK;
    if (text.find("ask you again") != std::string::npos) return platform::Answer::Yes;
    if (buttons == platform::Buttons::OKCancel) return platform::Answer::OK;
    return platform::Answer::No;
  }
  // The lock-out notice is ticked away and the tip of the day closed with its OK.
  void WaitOn(platform::Window& window, const std::function<bool()>& done) override {
    // A window without Check1 is left as it is. A found box is ticked before any button is
    // pressed, so Command1 sees it ticked.
    if (platform::Control* tick = window.Find("Check1")) tick->value = 1;
    for (const char* button : {"Command1", "cmdOK"}) {
      platform::Control* ok = window.Find(button);
      // done() is checked again before each button, so once Command1 has closed the window, cmdOK
      // is not also pressed. Buttons with no handler are skipped.
      if (!done() && ok != nullptr && ok->onClick) ok->onClick();
    }
    // If no button ended the wait, the window is hidden here, so the wait still finishes.
    if (!done()) window.visible = false;
  }
};

void RunSafeQuietly(const std::filesystem::path& dir, const std::string& commandLine) {
  auto machine = platform::Machine::Open(dir);
  if (!machine) throw std::runtime_error(machine.error().message);
  (*machine)->processes().SetProgramFolder("C:\\Keepora");
  EverydayUser user;
  std::vector<FailedStep> failed;
  // Collects every failed step with its program, step name and reason while SafeMain runs.
  platform::SetStepFailureObserver(
      [&failed](std::string_view program, std::string_view step, std::string_view reason) {
        failed.push_back({std::string(program), std::string(step), std::string(reason)});
      });
  try {
    safe::SafeMain(**machine, user, commandLine);
  } catch (const platform::ProgramEnded&) {
  }
  // The observer must be cleared here because its lambda holds a reference to the local vector.
  // Failures reported later would otherwise land in a destroyed object.
  platform::SetStepFailureObserver(nullptr);
  // Only failures that ExpectedFailedSteps does not name are reported. ADD_FAILURE marks the test
  // failed but lets the preparation go on.
  for (const FailedStep& f : failed)
    if (!ExpectedFailedSteps::Names(f.step, f.reason))
      ADD_FAILURE() << "Safe \"" << commandLine
                    << "\" preparing the machine for Exit skipped the step \"" << f.step
                    << "\": " << f.reason;
}

// Any number other than the two named roots, whatever it is, maps to LocalMachine.
platform::RootKey RootOf(int root) {
  switch (root) {
    case kHkeyClassesRoot:
      return platform::RootKey::ClassesRoot;
    case kHkeyCurrentUser:
      return platform::RootKey::CurrentUser;
    default:
      return platform::RootKey::LocalMachine;
  }
}

}  // namespace

// Set-up, "Save Current Files", a boot, and the boot option the interface program sets.
void PrepareMachineForExit(const std::filesystem::path& dir) {
  // Set-up must come first so that "save" has an installed kit to copy. The boot run afterwards
  // works on the saved files.
  RunSafeQuietly(dir, "setup");
  {
    std::ostringstream out, err;
    // A non-zero exit from Keepface stops the preparation, and its error text goes into the
    // exception.
    if (tools::RunKeepface({"save", dir.string()}, out, err) != 0)
      throw std::runtime_error("cannot save the current files: " + err.str());
  }
  RunSafeQuietly(dir, "");
  auto machine = platform::Machine::Open(dir);
  if (!machine) throw std::runtime_error(machine.error().message);
  // The option is written after the boot run, so that run itself still used the option set-up had
  // left.
  if (!(*machine)->profiles().WriteString(settings::kFile, section::kStart, key::kBoot, "2"))
    throw std::runtime_error("cannot switch the boot option on");
}

ExitRig::ExitRig(const std::string& edition, bool hintSeen)
    : MachineRig(TestMachine::DefaultSpec(edition), "set up and booted for Exit",
                 PrepareMachineForExit),
      edition_(edition) {
  // With hintSeen, Other/Left is set to "1" before the event count is taken below.
  if (hintSeen) Setting(section::kOther, key::kLeft, "1");
  // Byte length of events.log after preparation and the hint setting. Events starts reading at
  // this offset.
  eventsAtStart_ = HostRead(dir() / "events.log").size();
}

RunResult ExitRig::Run(const std::string& commandLine, const std::vector<std::string>& answers) {
  // The machine is closed before RunExit and reopened after it, so later helper calls see the
  // run's writes.
  Close();
  RunResult result = RunExit(dir(), commandLine, answers);
  Reopen();
  return result;
}

std::vector<std::map<std::string, std::string>> ExitRig::Events(const std::string& kind) const {
  std::vector<std::map<std::string, std::string>> events;
  std::istringstream in(HostRead(dir() / "events.log").substr(eventsAtStart_));
  for (std::string line; std::getline(in, line);) {
    // Blank lines, such as one after a final newline, are skipped rather than parsed.
    if (line.empty()) continue;
    auto event = ParseJsonObject(line);
    // An empty kind keeps every event. Otherwise only events whose "event" field equals kind are
    // kept, in log order.
    if (kind.empty() || event["event"] == kind) events.push_back(std::move(event));
  }
  return events;
}

void ExitRig::RecordCurrentSizes() {
  const std::string w = W(), s = S();
  const std::vector<std::pair<const char*, std::string>> files = {
      {key::kLogSystemDat, w + "\\System.dat"},
      {key::kLogUserDat, w + "\\User.dat"},
      {key::kLogSystemIni, w + "\\System.ini"},
      {key::kLogWinIni, w + "\\Win.ini"},
      {key::kLogHimem, w + "\\Himem.sys"},
      {key::kLogWinCom, w + "\\Win.com"},
      {key::kLogDblbuff, w + "\\Dblbuff.sys"},
      {key::kLogIfshlp, w + "\\Ifshlp.sys"},
      {key::kLogVmm32, s + "\\Vmm32.vxd"},
      {key::kLogMsdos, "C:\\Msdos.sys"},
      {key::kLogIo, "C:\\Io.sys"},
      {key::kLogDrvspace, "C:\\Drvspace.bin"},
      {key::kLogCommand, "C:\\Command.com"}};
  // Only files that exist get a Log entry. For a missing file, whatever value was already in the
  // settings stays.
  for (const auto& [logKey, path] : files)
    if (Exists(path)) Setting(section::kLog, logKey, std::to_string(Size(path)));
}

void ExitRig::RecountFolders() {
  // Each count is the number of entries ListFiles returns for the folder, stored as decimal text.
  Setting(section::kSystemCheck, key::kCountSystem, std::to_string(files().ListFiles(S()).size()));
  Setting(section::kSystemCheck, key::kCountWindows, std::to_string(files().ListFiles(W()).size()));
  Setting(section::kSystemCheck, key::kCountRoot, std::to_string(files().ListFiles("C:\\").size()));
}

uint32_t ExitRig::Attributes(const std::string& path) {
  auto attributes = files().GetAttributes(path);
  // A failed lookup gives 0xFFFF instead of failing the test.
  return attributes ? *attributes : 0xFFFF;
}

void ExitRig::SetAttributes(const std::string& path, uint32_t attributes) {
  ASSERT_TRUE(files().SetAttributes(path, attributes)) << path;
}

uint64_t ExitRig::Size(const std::string& path) {
  auto length = files().FileLength(path);
  // An unreadable length reads as 0, so a missing file and an empty file give the same size.
  return length ? *length : 0;
}

void ExitRig::SetValue(int root, const std::string& keyPath, const std::string& name,
                       const std::string& value) {
  auto& registry = machine().registry();
  // The key is created first so a value can be set under a key that does not exist yet. 0 means
  // success, and a failed ASSERT ends only this helper.
  ASSERT_EQ(registry.CreateKey(RootOf(root), keyPath), 0u) << keyPath;
  // Stored as REG_SZ with one NUL appended after the text.
  const platform::RegValue stored{platform::kRegSz, value + std::string(1, '\0')};
  ASSERT_EQ(registry.SetValue(RootOf(root), keyPath, name, stored), 0u) << keyPath;
}

void ExitRig::DeleteValue(int root, const std::string& keyPath, const std::string& name) {
  ASSERT_EQ(machine().registry().DeleteValue(RootOf(root), keyPath, name), 0u) << keyPath;
}

void ExitRig::DeleteKey(int root, const std::string& keyPath) {
  ASSERT_EQ(machine().registry().DeleteKey(RootOf(root), keyPath), 0u) << keyPath;
}

std::vector<std::map<std::string, std::string>> WindowStates(const RunResult& run,
                                                             const std::string& form) {
  std::vector<std::map<std::string, std::string>> states;
  for (const auto& entry : run.transcript)
    if (entry.kind == "window" && entry.form == form) states.push_back(ParseJsonObject(entry.raw));
  return states;
}

std::map<std::string, std::string> ControlState(const std::map<std::string, std::string>& window,
                                                const std::string& control) {
  // A missing "controls" field or an unknown control gives an empty map. The field holds nested
  // JSON text, so it is parsed twice.
  auto controls = window.find("controls");
  if (controls == window.end()) return {};
  auto all = ParseJsonObject(controls->second);
  auto found = all.find(control);
  if (found == all.end()) return {};
  return ParseJsonObject(found->second);
}

}  // namespace keepora::test
