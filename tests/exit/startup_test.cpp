// Exit's start-up on a machine that Safe has set up and booted: the verbs, the cabinet-file
// request, the gates, the Sysedit message and the single-instance rule.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Exit/ExitApp.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Entry.h"
#include "tests/support/ExitRig.h"
#include "tests/support/RecordingUi.h"

namespace keepora {
namespace {

namespace section = settings::section;
namespace key = settings::key;
using test::ExitRig;
using test::RunResult;

// Scans the transcript for a window event that showed Form1, the exit dialog; a run that ends
// before the dialog has none.
bool DialogShown(const RunResult& run) {
  for (const auto& e : run.transcript)
    if (e.kind == "window" && e.form == "Form1" && e.event == "show") return true;
  return false;
}

// Reads a value through the rig's machine, giving <absent> when it is not there. One trailing NUL
// is dropped, so a string stored with its terminator compares equal to plain text.
std::string RegistryValue(ExitRig& rig, platform::RootKey root, const std::string& path,
                          const std::string& name) {
  auto value = rig.machine().registry().QueryValue(root, path, name);
  if (!value) return "<absent>";
  std::string text = value->data;
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

TEST(ExitStartup, SettledMachineShowsTheDialogAndCancelLeavesWindowsAlone) {
  ExitRig rig("98");
  // Command2 on the exit dialog is Cancel, the only answer this settled machine needs.
  const RunResult run = rig.Run("", {"click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  const auto states = test::WindowStates(run, "Form1");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front().at("caption"), "Keepora 2001");
  EXPECT_EQ(test::ControlState(states.back(), "Label2")["text"], "System files appear OK");
  EXPECT_TRUE(rig.Events("ExitWindowsEx").empty());
  EXPECT_EQ(rig.Setting(section::kOther, key::kShutDown), "<absent>");  // Cancel writes nothing
}

TEST(ExitStartup, GatesEndExitBeforeAnyCheck) {
  // Each case sets one gate value. texts lists the messages expected, and an empty list means Exit
  // ends without a word.
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"network shut-down off", section::kExtras, key::kNetworkShutdown, "0", {}},
      {"boot option empty",
       section::kStart,
       key::kBoot,
       "",
       {"You must have the boot option on Set Boot to use the feature"}},
      {"boot option 1",
       section::kStart,
       key::kBoot,
       "1",
       {"You must have the boot option on Set Boot to use the feature"}},
  };
  for (const Case& c : cases) {
    ExitRig rig;
    rig.Setting(c.section, c.key, c.value);
    // A changed Run line would be asked about by the first check.
    ASSERT_TRUE(rig.machine().profiles().WriteString("Win.ini", "Windows", "Run", "AGENT.EXE"));
    // The scripted answers are exactly one OK per expected message.
    const RunResult run = rig.Run("", std::vector<std::string>(c.texts.size(), "OK"));
    ASSERT_EQ(run.status, 0) << c.name << run.err;
    EXPECT_EQ(run.MessageTexts(), c.texts) << c.name;
    if (!c.texts.empty()) {
      EXPECT_EQ(run.MessageBoxes()[0].caption, "Velmora Utilities");
      EXPECT_EQ(run.MessageBoxes()[0].icon, "none");
    }
    // Neither the question about the changed Run line nor the dialog appears, so every gate is
    // tested before both.
    EXPECT_FALSE(DialogShown(run)) << c.name;
  }
}

TEST(ExitStartup, SyseditMissingIsToldAndTheChecksGoOn) {
  ExitRig rig;
  // The folders are recounted after the removal. The run then expects exactly one message,
  // answered OK, before the dialog is cancelled.
  rig.Remove(rig.S() + "\\SYSEDIT.EXE");
  rig.RecountFolders();
  const RunResult run = rig.Run("", {"OK", "click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.MessageTexts().size(), 1u);
  // The message spells the name Sysedit.exe although the file was removed as SYSEDIT.EXE, so the
  // text joins the System folder to a fixed name.
  EXPECT_EQ(run.MessageTexts()[0], "You are missing the file " + rig.S() +
                                       "\\Sysedit.exe. To obtain this file please see the help "
                                       "file and go to the More Help for Keepora site.");
  EXPECT_EQ(run.MessageBoxes()[0].caption, "Keepora 2001");
  EXPECT_TRUE(DialogShown(run));
}

TEST(ExitVerbs, StartupAndIconWriteTheirRegistryValues) {
  ExitRig rig;
  const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  // The Run value is deleted first so the startup verb must write it anew; that verb shows nothing
  // at all.
  rig.DeleteValue(kHkeyLocalMachine, run, "Keepora");
  const RunResult startup = rig.Run("startup");
  ASSERT_EQ(startup.status, 0) << startup.err;
  EXPECT_TRUE(startup.transcript.empty());
  EXPECT_EQ(RegistryValue(rig, platform::RootKey::LocalMachine, run, "Keepora"),
            "C:\\Keepora\\Safe.exe");

  const RunResult icon = rig.Run("icon");
  ASSERT_EQ(icon.status, 0) << icon.err;
  EXPECT_EQ(
      RegistryValue(rig, platform::RootKey::LocalMachine,
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", "Max Cached Icons"),
      "8000");
}

TEST(ExitVerbs, UpdateRecordsTodayAndTheDateOfTheFirstRegistry) {
  ExitRig rig;
  // The first registry copy gets a fixed file time. update writes the rig's current day to ADate
  // and that file's day to CDate, both as month/day/year without leading zeros.
  rig.Write("C:\\System.1st", "REGEDIT4");
  ASSERT_TRUE(rig.files().SetFileTime("C:\\System.1st",
                                      *platform::DateTime::FromIso("1999-03-07 17:45:10")));
  const RunResult run = rig.Run("update");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rig.Setting(section::kStart, key::kADate), "6/15/2001");
  EXPECT_EQ(rig.Setting(section::kStart, key::kCDate), "3/7/1999");
}

TEST(ExitVerbs, UninstallAnsweredNoEndsWithoutChecks) {
  ExitRig rig;
  // A single No ends the uninstall verb with no dialog and no further boxes.
  const RunResult run = rig.Run("Uninstall", {"No"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto boxes = run.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Do you want to uninstall Keepora 2001?");
  EXPECT_EQ(boxes[0].icon, "exclamation");
  EXPECT_EQ(boxes[0].buttons, "YesNo");
  EXPECT_FALSE(DialogShown(run));
}

TEST(ExitVerbs, BrowseAsksForTheBrowserWhenItCannotBeFoundAndWritesTheAnswer) {
  ExitRig rig;
  // The browser the .html type opens with is found without a question.
  const RunResult found = rig.Run("browse");
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_TRUE(found.MessageTexts().empty());
  EXPECT_EQ(rig.Setting(section::kInstallLog, key::kPath),
            "C:\\Program Files\\Internet Explorer\\iexplore.exe");

  // With the browser file gone, two warnings are each answered OK, and the path picked in the file
  // dialog becomes the stored path.
  rig.Remove("C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE");
  const RunResult run = rig.Run("browse", {"OK", "OK", "file C:\\Browser\\Browse.exe"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.MessageTexts().size(), 2u);
  EXPECT_EQ(run.MessageTexts()[0],
            "The information stored at htmlfile\\Shell\\open\\command is not valid it points to "
            "C:\\Program Files\\Internet Explorer\\iexplore.exe");
  EXPECT_EQ(run.MessageTexts()[1],
            "Cannot find your browser. You will need to locate Microsoft's Iexplore.exe or "
            "Netscape's Netscape.exe");
  EXPECT_EQ(rig.Setting(section::kInstallLog, key::kPath), "C:\\Browser\\Browse.exe");

  // Cancelling the file dialog stores an empty path, replacing the earlier answer.
  const RunResult cancelled = rig.Run("browse", {"OK", "OK", "cancel"});
  ASSERT_EQ(cancelled.status, 0) << cancelled.err;
  EXPECT_EQ(rig.Setting(section::kInstallLog, key::kPath), "");
}

TEST(ExitVerbs, VerbsCountCase) {
  ExitRig rig;
  // Verbs match case-sensitively, so Startup is not startup. The normal checks and dialog run, and
  // the error stream carries the notice.
  const RunResult run = rig.Run("Startup", {"click Command2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(DialogShown(run));
  EXPECT_NE(run.err.find("Exit: \"Startup\" is not a command word (startup, update, browse, icon "
                         "or Uninstall, typed exactly so); the checks and the exit dialog ran "
                         "instead."),
            std::string::npos)
      << run.err;
}

TEST(ExitStartup, CabinetRequestAsksForTheEditionsCabinetAndEnds) {
  struct Case {
    std::string edition, cab, expected;
  };
  // An empty cab setting picks a name from the Windows edition, while a non-empty one is used as
  // given.
  const std::vector<Case> cases = {{"98", "", "Win98_22.cab"},
                                   {"95", "", "Win95_02.cab"},
                                   {"ME", "", "Base2.cab"},
                                   {"98", "Precopy2.cab", "Precopy2.cab"}};
  // One rig serves every case; each case sets Output back to 1 because a run resets it to 0 after
  // the pick.
  ExitRig rig;
  for (const Case& c : cases) {
    rig.Setting(section::kExtras, key::kOutput, "1");
    rig.Setting(section::kExtras, key::kCab, c.cab);
    rig.Setting(section::kInstallLog, key::kWindowsVersion, c.edition);
    const RunResult run = rig.Run("", {"file D:\\WIN98\\" + c.expected});
    ASSERT_EQ(run.status, 0) << run.err;
    // The file dialog is the only transcript entry, so in this mode nothing else runs.
    ASSERT_EQ(run.transcript.size(), 1u) << c.expected;
    const auto dialog = test::ParseJsonObject(run.transcript[0].raw);
    // The title is the fixed prompt followed directly by the cabinet name, with no space between.
    EXPECT_EQ(run.transcript[0].title, "Locate the Windows Cabinet files" + c.expected);
    EXPECT_EQ(dialog.at("filter"), c.expected + "(*.cab)|*.cab");
    EXPECT_EQ(rig.Setting(section::kExtras, key::kOutput), "0");
    EXPECT_EQ(rig.Setting(section::kExtras, key::kInput), "D:\\WIN98\\" + c.expected);
  }
  rig.Setting(section::kExtras, key::kOutput, "1");
  // Cancelling the file dialog stores an empty Input.
  ASSERT_EQ(rig.Run("", {"cancel"}).status, 0);
  EXPECT_EQ(rig.Setting(section::kExtras, key::kInput), "");
}

// A user at the first Exit's dialog who waits until the test lets go, then presses Cancel.
class WaitingUser : public test::RecordingUi {
 public:
  // Stands in for the UI's wait at the dialog. It marks itself waiting, wakes the test, blocks
  // until released and then clicks Cancel, so the first Exit ends.
  void WaitOn(platform::Window& window, const std::function<bool()>&) override {
    {
      std::unique_lock lock(mutex);
      waiting = true;
      changed.notify_all();
      // The predicate covers spurious wakeups and a release that came before the wait began.
      changed.wait(lock, [this] { return released; });
    }
    // The click comes after the lock is dropped, so Cancel runs without holding the mutex the test
    // thread uses.
    window["Command2"].onClick();
  }
  std::mutex mutex;
  std::condition_variable changed;
  // Both flags are read and written only under mutex.
  bool waiting = false, released = false;
};

TEST(ExitStartup, SecondExitOnTheMachineBringsTheFirstForwardAndEnds) {
  ExitRig rig;
  WaitingUser user;
  std::atomic<bool> firstEnded{false};
  // The first Exit runs on its own thread, with its own machine opened on the same directory, so
  // both instances see one disk.
  std::thread first([&] {
    auto machine = platform::Machine::Open(rig.dir());
    try {
      exitguard::ExitMain(**machine, user, "");
    } catch (const platform::ProgramEnded&) {
      // The first instance's end arrives as ProgramEnded, which is recorded here instead of
      // escaping the thread.
      firstEnded = true;
    }
  });
  {
    std::unique_lock lock(user.mutex);
    // Waits up to 60 seconds for the first Exit to sit at its dialog before the second starts.
    ASSERT_TRUE(
        user.changed.wait_for(lock, std::chrono::seconds(60), [&] { return user.waiting; }));
  }
  // A change that the checks would ask about: the second instance must not get that far.
  ASSERT_TRUE(rig.machine().profiles().WriteString("Win.ini", "Windows", "Run", "AGENT.EXE"));
  rig.RecordCurrentSizes();
  // The second run gets no answers: it must bring the first forward and end without any box or
  // check.
  const RunResult second = rig.Run("", {});
  {
    // Releasing under the lock pairs with the predicate wait in WaitOn.
    std::lock_guard lock(user.mutex);
    user.released = true;
    user.changed.notify_all();
  }
  first.join();
  EXPECT_TRUE(firstEnded);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(second.transcript.empty());
  const auto activated = rig.Events("appActivate");
  ASSERT_EQ(activated.size(), 1u);
  EXPECT_EQ(activated[0].at("title"), "Shutaway");
  const auto keys = rig.Events("sendKeys");
  ASSERT_EQ(keys.size(), 2u);
  // The window is brought forward by title, then sent Alt+Space followed by R.
  EXPECT_EQ(keys[0].at("keys"), "% ");
  EXPECT_EQ(keys[1].at("keys"), "R");

  // Once the first has ended, Exit runs in full again.
  const RunResult third = rig.Run("", {"No", "click Command2"});
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(third.MessageTexts().size(), 1u);
}

}  // namespace
}  // namespace keepora
