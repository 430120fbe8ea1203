// The boot records and the boot check run directly on a SafeApp: the wait window's pictures, the
// short-path listing, set-up mode, and the writer the listing goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Safe/Stages.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Entry.h"
#include "platform/FileSystem.h"
#include "platform/ui/ScriptUi.h"
#include "tests/support/Support.h"

namespace keepora {
namespace {

namespace key = settings::key;
namespace section = settings::section;
using platform::Answer;
using platform::Buttons;
using platform::Icon;
using platform::Window;

// Path of the listing that RecordFileState writes. ReadListing reads it back, and HasLine searches
// it.
constexpr const char* kListing = "C:\\KEEPORA\\Keepora.sys";

// A user who answers every box with its first button and watches the wait window.
class WatchingUi : public platform::UserInterface {
 public:
  // One snapshot of the window named Form2, taken at each show, hide or update. The yields field
  // copies the UI's DoEvents count at that moment, so the difference between two snapshots gives
  // the number of yields between them.
  struct Form2State {
    std::string event;
    int yields = 0;  // yields so far
    bool topmost = false;
    // Entry i is true only when a control named Image1(i) exists on the window and is visible; a
    // missing control counts as false.
    bool pictures[3] = {false, false, false};
  };
  // Text of every message box, in the order shown. The tests check whether it is empty and what
  // the last text was.
  std::vector<std::string> boxes;
  std::vector<Form2State> form2;
  // Running count of DoEvents calls over the whole run, read by Record into each snapshot.
  int yields = 0;

  // Each box is answered with the first answer that ButtonAnswers gives for its buttons, so the
  // stage under test never blocks on a box.
  Answer MessageBox(const std::string& text, Buttons buttons, Icon, const std::string&) override {
    boxes.push_back(text);
    return platform::ButtonAnswers(buttons).front();
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&,
                                      const std::string&) override {
    // Every input box reads as cancelled.
    return std::nullopt;
  }
  platform::FileDialogAnswer OpenFileDialog(const std::string&, const std::string&, int) override {
    // Every file dialog returns a default-constructed answer.
    return {};
  }
  void SetPointer(platform::Pointer) override {}
  // Shown windows are marked visible, and a Form2 window also gets a "show" snapshot.
  void Show(Window& w) override {
    w.visible = true;
    Record(w, "show");
  }
  void Hide(Window& w) override {
    w.visible = false;
    Record(w, "hide");
  }
  void Update(Window& w) override { Record(w, "update"); }
  // Counts yields only. The snapshots' yields values, and the 101 expected between the second and
  // third pictures, come from this counter.
  void DoEvents() override { ++yields; }
  // Any wait on a window throws RunAborted naming that window. A stage that needs a real user
  // therefore ends the test instead of hanging.
  void WaitOn(Window& w, const std::function<bool()>&) override {
    throw platform::RunAborted{"no user for " + w.name};
  }

 private:
  // Every window other than Form2 is ignored.
  void Record(Window& w, const char* event) {
    if (w.name != "Form2") return;
    Form2State state;
    state.event = event;
    state.yields = yields;
    state.topmost = w.topmost;
    for (int i = 0; i < 3; ++i) {
      // The three pictures are looked up by their indexed names, Image1(0) to Image1(2).
      const platform::Control* picture = w.Find("Image1(" + std::to_string(i) + ")");
      state.pictures[i] = picture != nullptr && picture->visible;
    }
    form2.push_back(state);
  }
};

// Safe as start-up leaves it, on a machine, with the command line given.
struct DirectRun {
  // The initializer order relies on the declaration order below: machine and ui are declared
  // before app, so both exist when app is built from *machine and ui.
  DirectRun(const test::TestMachine& machineDir, const std::string& commandLine)
      : machine(machineDir.Open()), app(*machine, ui, commandLine) {
    // Fills in what start-up would leave on the app: the title, the Windows and System folders,
    // the version, and the edition taken from the machine's facts.
    app.ProductTitle = "Keepora 2001";
    ReadWindowsDirectory(app);
    ReadSystemDirectory(app);
    ReadWindowsVersion(app);
    app.WindowsEdition = machine->Facts().Edition();
    // When the main window unloads, the close-time check runs against this run's app.
    app.mainWindowUnload = [this] { safe::CloseTimeCheck(app); };
  }
  std::unique_ptr<platform::Machine> machine;
  WatchingUi ui;
  safe::SafeApp app;
};

// Opens the machine afresh and returns "<missing>" when the listing cannot be read. Tests compare
// against that marker.
std::string ReadListing(const test::TestMachine& machineDir) {
  auto content = machineDir.Open()->files().ReadFile(kListing);
  return content ? *content : std::string("<missing>");
}

// A CRLF is prepended so the first line can match, and CRLF is required on both sides so only a
// whole line matches. For example, "A,1" is found in "A,1\r\nB,2\r\n" but not in "XA,1\r\n".
bool HasLine(const std::string& listing, const std::string& line) {
  return ("\r\n" + listing).find("\r\n" + line + "\r\n") != std::string::npos;
}

// Pads the Windows folder to exactly 300 files so a third is a whole 100. It then adds one file,
// making 301, and expects the third picture never to appear.
TEST(BootRecords, LastPictureComesAtAThirdOfTheWindowsFolderOnlyWhenTheCountDividesByThree) {
  test::TestMachine machineDir;
  const std::string w = machineDir.Open()->Facts().windowsDirectory;
  {
    auto m = machineDir.Open();
    // The records go to Keepora.ini in the Windows folder: it is there before the count.
    ASSERT_TRUE(m->profiles().WriteString(settings::kFile, section::kLog, key::kLogDate, ""));
    size_t count = m->files().ListFiles(w).size();
    // The loop can only add files, so the machine must start with at most 300 in the Windows
    // folder.
    ASSERT_LE(count, 300u);
    // The counter i names the padding files while count climbs to 300. For example, starting at
    // 290 files gives PAD0000 to PAD0009.
    for (int i = 0; count < 300; ++i, ++count) {
      char name[32];
      std::snprintf(name, sizeof name, "\\PAD%04d.TXT", i);
      ASSERT_TRUE(m->files().WriteFile(w + name, "x").ok());
    }
  }
  {
    // This run sits in its own scope, so it is gone before the 301st file is written and a fresh
    // run starts.
    DirectRun run(machineDir, "");
    safe::RecordFileState(run.app);
    const auto& states = run.ui.form2;
    // At least four snapshots are needed: the first show, the second picture, the third picture
    // and the final hide.
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states.front().event, "show");
    EXPECT_TRUE(states.front().pictures[0]);
    // The second picture as the Windows folder starts, the third after its line at position 100.
    const auto second =
        std::find_if(states.begin(), states.end(), [](const auto& s) { return s.pictures[1]; });
    const auto third =
        std::find_if(states.begin(), states.end(), [](const auto& s) { return s.pictures[2]; });
    ASSERT_NE(second, states.end());
    ASSERT_NE(third, states.end());
    EXPECT_FALSE(second->pictures[0]);
    EXPECT_FALSE(third->pictures[1]);
    EXPECT_EQ(third->yields - second->yields, 101);  // one yield after each line
    // The window stays topmost while the pictures change, and the last snapshot (the hide) shows
    // topmost cleared.
    EXPECT_TRUE(second->topmost);
    EXPECT_EQ(states.back().event, "hide");
    EXPECT_FALSE(states.back().topmost);
    EXPECT_TRUE(run.ui.boxes.empty());
  }

  // 301 files: the count no longer divides by three.
  ASSERT_TRUE(machineDir.Open()->files().WriteFile(w + "\\PAD9999.TXT", "x").ok());
  DirectRun run(machineDir, "");
  safe::RecordFileState(run.app);
  // The event name is streamed so that a failure names the snapshot that showed the third picture.
  for (const auto& state : run.ui.form2) EXPECT_FALSE(state.pictures[2]) << state.event;
}

TEST(BootRecords, ListingUsesShortPathsWhenAsked) {
  test::TestMachine machineDir;
  auto m = machineDir.Open();
  const std::string w = m->Facts().windowsDirectory;
  ASSERT_TRUE(m->files().WriteFile(w + "\\Long File Name.txt", "abc").ok());
  ASSERT_TRUE(m->files().WriteFile("C:\\Program List, 2001.txt", "abcd").ok());
  // WIN.INI's size is read before the runs and is the size expected on its line in both listings.
  const std::string winIniSize = std::to_string(*m->files().FileLength(w + "\\WIN.INI"));

  // An empty setting and "1" are tried in turn. The check *shortName is false only for the empty
  // string, which selects the long-path expectations.
  for (const char* shortName : {"", "1"}) {
    SCOPED_TRACE(shortName);
    // Written before each DirectRun, so every run reads the value for its own pass.
    ASSERT_TRUE(m->profiles().WriteString(settings::kFile, section::kSystemCheck, key::kShortName,
                                          shortName));
    DirectRun run(machineDir, "");
    safe::RecordFileState(run.app);
    const std::string listing = ReadListing(machineDir);
    if (*shortName) {
      EXPECT_TRUE(HasLine(listing, "C:\\WINDOWS\\LONGFI~1.TXT,3")) << listing;
      EXPECT_TRUE(HasLine(listing, "C:\\PROGRA~1.TXT,4")) << listing;
    } else {
      EXPECT_TRUE(HasLine(listing, w + "\\Long File Name.txt,3")) << listing;
      // Nothing is quoted: a comma in a name stays as it is.
      EXPECT_TRUE(HasLine(listing, "C:\\Program List, 2001.txt,4")) << listing;
    }
    // A name already in 8.3 form reads the same either way.
    EXPECT_TRUE(HasLine(listing, "C:\\WINDOWS\\WIN.INI," + winIniSize)) << listing;
  }
}

TEST(BootRecords, StartupEntriesAndMissingFilesAreRecorded) {
  test::TestMachine machineDir(test::TestMachine::DefaultSpec("ME"));
  auto m = machineDir.Open();
  const std::string w = m->Facts().windowsDirectory;
  // Passes whether the delete succeeds or the file was already absent; either way Dblbuff.sys is
  // missing for the run.
  ASSERT_TRUE(m->files().DeleteFile(w + "\\Dblbuff.sys").ok() ||
              !m->files().Stat(w + "\\Dblbuff.sys").ok());
  // A stale value is planted so the test can see the record overwritten with an empty one.
  ASSERT_TRUE(m->profiles().WriteString(settings::kFile, section::kLog, key::kLogDblbuff, "777"));
  // Two files in the Startup folder, one of them hidden.
  const std::string startup = w + "\\Start Menu\\Programs\\StartUp";
  for (const char* name : {"\\Monitor.lnk", "\\Agent.lnk"})
    ASSERT_TRUE(m->files().WriteFile(startup + name, "lnk").ok());
  // One of the two links is hidden, yet the expected StartMenuCount is still 2.
  ASSERT_TRUE(m->files().SetAttributes(startup + "\\Agent.lnk", platform::kAttrHidden).ok());
  // A preset value that an ME machine must leave untouched.
  ASSERT_TRUE(m->profiles().WriteString(settings::kFile, section::kLog, key::kLogDrvspace, "55"));

  DirectRun run(machineDir, "");
  safe::RecordStartupEntries(run.app);
  safe::RecordFileState(run.app);
  // "<absent>" is the default, so a missing key is told apart from a key recorded empty.
  auto get = [&](const char* s, const char* k) {
    return m->profiles().GetString(settings::kFile, s, k, "<absent>", 255);
  };
  // A file that cannot be measured is recorded empty; ME records no compressed-drive files.
  EXPECT_EQ(get(section::kLog, key::kLogDblbuff), "");
  EXPECT_EQ(get(section::kLog, key::kLogDrvspace), "55");
  EXPECT_EQ(get(section::kLog, key::kLogDblspace), "<absent>");
  EXPECT_EQ(get(section::kLog, key::kLogClassesDat),
            std::to_string(*m->files().FileLength(w + "\\Classes.dat")));

  EXPECT_EQ(get(section::kSystemCheck, key::kStartMenuCount), "2");
  EXPECT_EQ(get(section::kSystemCheck, key::kShell), "Explorer.exe");
  // The expected LocalRun count is the live number of values under this key, not a fixed figure.
  const std::string run95 = "software\\microsoft\\windows\\currentversion\\Run";
  EXPECT_EQ(get(section::kSystemCheck, key::kLocalRun),
            std::to_string(*m->registry().CountValues(platform::RootKey::LocalMachine, run95)));
}

// The install log claims ME, User.dat is removed, and the check runs with the "setup" command
// line.
TEST(BootCheck, SetupModeRewritesTheEditionAndDoesNotRequireTheRegistryFiles) {
  test::TestMachine machineDir;
  {
    auto m = machineDir.Open();
    const std::string w = m->Facts().windowsDirectory;
    ASSERT_TRUE(m->profiles().WriteString(settings::kFile, section::kInstallLog,
                                          key::kWindowsVersion, "ME"));
    // Only the archive flag is left on User.dat before the delete.
    ASSERT_TRUE(m->files().SetAttributes(w + "\\User.dat", platform::kAttrArchive).ok());
    ASSERT_TRUE(m->files().DeleteFile(w + "\\User.dat").ok());
  }
  DirectRun run(machineDir, "setup");
  // RunBootCheck does not return normally here; it ends by throwing ProgramEnded.
  EXPECT_THROW(safe::RunBootCheck(run.app), platform::ProgramEnded);

  auto m = machineDir.Open();
  // The stored "ME" has been replaced by "98".
  EXPECT_EQ(
      m->profiles().GetString(settings::kFile, section::kInstallLog, key::kWindowsVersion, "", 255),
      "98");
  // No box may mention the Windows version or a missing file.
  for (const auto& text : run.ui.boxes) {
    EXPECT_EQ(text.find("Windows version"), std::string::npos) << text;
    EXPECT_EQ(text.find("is missing!"), std::string::npos) << text;
  }
  // The pass went on to its records and its end: set-up is not finished until the user saves.
  EXPECT_NE(ReadListing(machineDir), "<missing>");
  // The vector is asserted non-empty before back() reads its last text.
  ASSERT_FALSE(run.ui.boxes.empty());
  EXPECT_EQ(run.ui.boxes.back(),
            "To finish setting up Keepora 2001 you need to backup your current files. Click on "
            "Save Current Files when the Keepora 2001 Interface starts.");
}

// --- the writer the listing goes through -------------------------------------------------------

TEST(ListingWriter, CommitsInPlaceAndLeavesNothingWhenDropped) {
  test::TestMachine machineDir;
  auto m = machineDir.Open();
  auto& files = m->files();
  const std::string target = "C:\\KEEPORA\\Big.txt";
  // Counts entries in the host's C:\KEEPORA folder whose names start with "::". The rfind at
  // position 0 is a starts-with test. Zero is expected after both a drop and a commit.
  auto leftovers = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(*files.HostPath("C:\\KEEPORA")))
      n += e.path().filename().string().rfind("::", 0) == 0;
    return n;
  };

  {
    // This writer leaves scope without Commit.
    platform::FileWriter writer;
    ASSERT_TRUE(writer.Open(files, m->clock(), target).ok());
    ASSERT_TRUE(writer.Write("never").ok());
  }  // dropped without Commit
  // A writer dropped without Commit leaves the target uncreated.
  EXPECT_FALSE(files.Stat(target).ok());
  EXPECT_EQ(leftovers(), 0);

  // An existing hidden file with old content, to show what Commit keeps.
  ASSERT_TRUE(files.WriteFile(target, "old").ok());
  ASSERT_TRUE(files.SetAttributes(target, platform::kAttrHidden).ok());
  platform::FileWriter writer;
  ASSERT_TRUE(writer.Open(files, m->clock(), target).ok());
  std::string expected;
  // Twenty thousand lines of the listing's form are written, and the same text is built alongside
  // for the comparison after Commit.
  for (int i = 0; i < 20000; ++i) {
    const std::string line =
        "C:\\WINDOWS\\FILE" + std::to_string(i) + ".TXT," + std::to_string(i) + "\r\n";
    expected += line;
    ASSERT_TRUE(writer.Write(line).ok());
  }
  EXPECT_EQ(*files.ReadFile(target), "old");  // not in place before Commit
  ASSERT_TRUE(writer.Commit().ok());
  EXPECT_EQ(*files.ReadFile(target), expected);
  // The committed file keeps the hidden flag it had before and gains the archive flag.
  EXPECT_EQ(*files.GetAttributes(target), platform::kAttrHidden | platform::kAttrArchive);
  // The file's date matches the machine clock's current date.
  EXPECT_EQ(files.FileTime(target)->DatePart(), m->clock().Now().DatePart());
  EXPECT_EQ(leftovers(), 0);

  // The flags now hold read-only, so Open must refuse with access denied. A target in a folder
  // that does not exist gives path not found.
  ASSERT_TRUE(files.SetAttributes(target, platform::kAttrReadOnly).ok());
  platform::FileWriter refused;
  EXPECT_EQ(refused.Open(files, m->clock(), target).code(), platform::kErrorAccessDenied);
  EXPECT_EQ(refused.Open(files, m->clock(), "C:\\NOFOLDER\\X.TXT").code(),
            platform::kErrorPathNotFound);
}

}  // namespace
}  // namespace keepora
