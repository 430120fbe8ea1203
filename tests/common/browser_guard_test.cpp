// The browser-hijack guard run by Safe through the script interface: the hosts check, the user
// list, the start-page states with their snapshots and repair, and the browser locator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Safe/SafeApp.h"
#include "common/Module1.h"
#include "common/Settings.h"
#include "platform/Registry.h"
#include "tests/support/SafeRig.h"
#include "tests/support/Support.h"

namespace keepora {
namespace {

namespace key = settings::key;
namespace section = settings::section;
using platform::RegValue;
using platform::RootKey;
using test::RunResult;

// The registry subkey whose "Start Page" value the guard reads, records and repairs, used under
// both CurrentUser and LocalMachine.
constexpr const char* kMain = "SOFTWARE\\Microsoft\\Internet Explorer\\Main";
// The per-user snapshot sits in a folder named after the logon user, here the default user Anna;
// for Bert the same file goes to C:\Keepora\Bert\UserPage.reg.
constexpr const char* kUserSnapshot = "C:\\Keepora\\Anna\\UserPage.reg";
// One machine-wide snapshot of the LocalMachine page, shared by every user.
constexpr const char* kLocalSnapshot = "C:\\Keepora\\LocalPage.reg";
// The start page of a fresh default machine, which a first run records as the user's home page.
constexpr const char* kStockPage = "http://www.msn.com/";
// Compared whole against the box text, so any change to the guard's wording must be made here too.
constexpr const char* kHostsText =
    "Keepora 2001 has found that your Host Table for your browser has been modified. Your browser "
    "may have been hijacked. Keepora will open the Host Table for your review.\r\rRemove any "
    "Internet address that does not have a # sign in front of it.\rDo not remove 127.0.0.1        "
    "LocalHost.\rDo not remove any address you have added.";
constexpr const char* kAware = "Are you aware of this?";
constexpr const char* kRepairQuestion =
    "Do you want Keepora to repair the Registry to fix your Home Page?";
constexpr const char* kUpdateQuestion =
    "Do you want Keepora to update its information about your Home Page?";
constexpr const char* kRepaired = "Your Home and Search Pages have been repaired";

std::string ChangedText(const std::string& from, const std::string& to) {
  return "Your home page has been changed from " + from + " to " + to + "\r\r" + kAware;
}

// A fresh machine on which Safe runs the guard alone, the rig reading and changing it between
// runs.
class GuardRig : public test::MachineRig {
 public:
  explicit GuardRig(const tools::MachineSpec& recipe = test::TestMachine::DefaultSpec())
      : MachineRig(recipe) {}

  // Close lets the stage see the rig's changes and Reopen lets the rig read what the stage wrote.
  // The answers go to the message boxes in order, and repairNow becomes the guard's second
  // argument.
  RunResult Run(const std::vector<std::string>& answers = {}, int16_t repairNow = 0) {
    Close();
    // The stage callback captures nothing, so it reaches the flag through this function-local
    // static, which every GuardRig shares; each Run sets it just before the stage starts.
    static int16_t flag;
    flag = repairNow;
    RunResult run = test::RunSafeStage(dir(), "", answers, [](safe::SafeApp& app) {
      app.Step("browser-hijack guard", [&] { CheckBrowserHijack(app, flag); });
    });
    Reopen();
    return run;
  }

  // REG_SZ data is stored with its terminating NUL, which Page strips again. A failing ASSERT_EQ
  // here returns only from this helper, not from the calling test.
  void SetPage(RootKey root, const std::string& page) {
    ASSERT_EQ(
        machine().registry().SetValue(root, kMain, "Start Page",
                                      RegValue{platform::kRegSz, page + std::string(1, '\0')}),
        0u);
  }
  void DropPage(RootKey root) {
    ASSERT_EQ(machine().registry().DeleteValue(root, kMain, "Start Page"), 0u);
  }
  // Returns "<absent>" for a missing value, so a test can tell it apart from an empty page, and
  // drops only one trailing NUL.
  std::string Page(RootKey root) {
    auto value = machine().registry().QueryValue(root, kMain, "Start Page");
    if (!value) return "<absent>";
    std::string text = value->data;
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  // Replaces the logon user name the guard reads, which is Anna on the default machine.
  void SetUser(const std::string& name) {
    ASSERT_EQ(machine().registry().SetValue(
                  RootKey::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
                  "Logon User Name", RegValue{platform::kRegSz, name + std::string(1, '\0')}),
              0u);
  }
  // Read from the host directory, not through the machine's own file paths.
  std::string Events() const { return test::HostRead(dir() / "events.log"); }
  // The whole of Keepora.ini, used to prove that a run left it byte for byte unchanged.
  std::string Settings() { return Read(W() + "\\Keepora.ini"); }
};

// The hosts file is reported only when its size differs from the recorded one and is neither of
// the stock sizes 734 and 736. The recorded size then follows the file, and a missing file leaves
// the record alone.
TEST(BrowserGuard, HostsFileReportedOnlyWhenItsSizeIsNewAndNotStock) {
  struct Case {
    const char* name;
    std::size_t size;  // 0: no hosts file
    const char* recorded;
    bool reported;
    const char* recordAfter;
  };
  // For example, "changed again" finds 801 against a recorded 800, so it reports and records 801,
  // while 800 against 800 stays silent.
  const Case cases[] = {
      {"stock 734, nothing recorded", 734, "", false, "734"},
      {"stock 736, another size recorded", 736, "900", false, "736"},
      {"first check of a changed file", 800, "", true, "800"},
      {"changed again", 801, "800", true, "801"},
      {"already reported", 800, "800", false, "800"},
      {"no hosts file", 0, "555", false, "555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig for each case, so no record or file carries over between cases.
    GuardRig rig;
    const std::string hosts = rig.W() + "\\hosts";
    if (c.size == 0) {
      rig.Remove(hosts);
    } else {
      // Only the size of the file matters to these cases, so it holds nothing but '#' characters.
      rig.Write(hosts, std::string(c.size, '#'));
    }
    rig.Setting(section::kInstallLog, key::kHosts, c.recorded);
    // A reported case needs one "OK" for its box; the others run with no answers.
    RunResult run = c.reported ? rig.Run({"OK"}) : rig.Run();
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    if (c.reported) expected.push_back(kHostsText);
    EXPECT_EQ(run.MessageTexts(), expected);
    if (c.reported) {
      EXPECT_EQ(run.MessageBoxes()[0].caption, "Safe");
      // The event log names the hosts file, with a doubled backslash before it and a quote after
      // it.
      EXPECT_NE(rig.Events().find("\\\\hosts\""), std::string::npos) << rig.Events();
    }
    EXPECT_EQ(rig.Setting(section::kInstallLog, key::kHosts), c.recordAfter);
  }
}

// The first run records the user in slot 1 and the page as Home, counts once in the Verify folder
// counter and writes both REGEDIT4 snapshots. A second run with the same page does none of this
// again.
TEST(BrowserGuard, FirstCheckForANewUserRecordsAndSnapshotsWithoutAsking) {
  GuardRig rig;
  // Starting the counter at 20 makes the single increment visible as 21.
  rig.Setting(section::kVerify, key::kFolder, "20");
  RunResult run = rig.Run();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  EXPECT_EQ(rig.Setting(section::kUsers, "1"), "Anna");
  EXPECT_EQ(rig.Setting("Anna", key::kHome), kStockPage);
  EXPECT_EQ(rig.Setting(section::kVerify, key::kFolder), "21");
  const std::string user = rig.Read(kUserSnapshot);
  const std::string local = rig.Read(kLocalSnapshot);
  // rfind with position 0 checks that the file begins with the REGEDIT4 header.
  EXPECT_EQ(user.rfind("REGEDIT4", 0), 0u) << user;
  EXPECT_NE(user.find("[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]"),
            std::string::npos)
      << user;
  // The machine snapshot holds the Main key followed directly, after a CRLF, by the stock Start
  // Page line.
  EXPECT_NE(local.find("Internet Explorer\\Main]\r\n\"Start Page\"=\"http://www.msn.com/\""),
            std::string::npos)
      << local;

  // The same page next time: nothing asked, nothing counted again.
  run = rig.Run();
  EXPECT_TRUE(run.MessageTexts().empty());
  EXPECT_EQ(rig.Setting(section::kVerify, key::kFolder), "21");
  EXPECT_EQ(rig.Setting(section::kUsers, "2"), "<absent>");
}

// Slot 4 is left empty and Anna is put in slot 7, so a listed user must not take the free slot.
// Once all ten slots are full, a new user gets a record and a snapshot but no slot.
TEST(BrowserGuard, UserListHoldsTenNamesAndSkipsAListedOne) {
  GuardRig rig;
  for (int slot = 1; slot <= 10; ++slot)
    rig.Setting(section::kUsers, std::to_string(slot),
                slot == 4 ? "" : "User" + std::to_string(slot));
  // Overwrites slot 7 after the loop, so Anna is already listed before the run.
  rig.Setting(section::kUsers, "7", "Anna");
  RunResult run = rig.Run();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rig.Setting(section::kUsers, "4"), "") << "a listed user takes no free slot";

  // An eleventh user still gets a record and snapshots, but no listing.
  rig.Setting(section::kUsers, "4", "User4");
  rig.SetUser("Bert");
  run = rig.Run();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  for (int slot = 1; slot <= 10; ++slot)
    EXPECT_NE(rig.Setting(section::kUsers, std::to_string(slot)), "Bert");
  EXPECT_EQ(rig.Setting("Bert", key::kHome), kStockPage);
  EXPECT_TRUE(rig.Exists("C:\\Keepora\\Bert\\UserPage.reg"));
}

// A missing start page is recorded as the text "No Page", and a later run finds the same text and
// shows nothing.
TEST(BrowserGuard, NoStartPageIsRecordedAsNoPageAndNeverReported) {
  GuardRig rig;
  rig.DropPage(RootKey::CurrentUser);
  ASSERT_EQ(rig.Run().status, 0);
  EXPECT_EQ(rig.Setting("Anna", key::kHome), "No Page");
  RunResult run = rig.Run();
  EXPECT_TRUE(run.MessageTexts().empty());
}

// The answer to "aware?" chooses the second question: No leads to the repair question and Yes to
// the update question. Answering No to either second question leaves the settings, the snapshot
// and the hijacked page as they were.
TEST(BrowserGuard, ChangedPageAnsweredNoNoChangesNothingAndWarnsAgain) {
  GuardRig rig;
  ASSERT_EQ(rig.Run().status, 0);
  rig.SetPage(RootKey::CurrentUser, "http://hijack.test/");
  // Taken before the run so the run can be checked byte for byte against them.
  const std::string settings = rig.Settings();
  const std::string snapshot = rig.Read(kUserSnapshot);

  RunResult run = rig.Run({"No", "No"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(
      run.MessageTexts(),
      (std::vector<std::string>{ChangedText(kStockPage, "http://hijack.test/"), kRepairQuestion}));
  // The changed-page box has its own caption and a critical icon, unlike the hosts box, which
  // carries the application title "Safe".
  EXPECT_EQ(run.MessageBoxes()[0].icon, "critical");
  EXPECT_EQ(run.MessageBoxes()[0].caption, "Keepora 2001");
  EXPECT_EQ(rig.Settings(), settings);
  EXPECT_EQ(rig.Read(kUserSnapshot), snapshot);
  EXPECT_EQ(rig.Page(RootKey::CurrentUser), "http://hijack.test/");

  run = rig.Run({"Yes", "No"});
  EXPECT_EQ(
      run.MessageTexts(),
      (std::vector<std::string>{ChangedText(kStockPage, "http://hijack.test/"), kUpdateQuestion}));
  EXPECT_EQ(rig.Settings(), settings);
}

// No, then Yes, then OK answers "aware?", accepts the repair and closes the notice. Both pages
// come back from the snapshots, and a following run is silent because Home again matches.
TEST(BrowserGuard, RepairPutsBothPagesBackFromTheSnapshots) {
  GuardRig rig;
  ASSERT_EQ(rig.Run().status, 0);
  rig.SetPage(RootKey::CurrentUser, "http://hijack.test/");
  rig.SetPage(RootKey::LocalMachine, "http://hijack.test/lm");
  ASSERT_EQ(
      rig.machine().registry().CreateKey(RootKey::CurrentUser, std::string(kMain) + "\\Planted"),
      0u);
  // The explicit length of 2 keeps the NUL terminator inside the data.
  ASSERT_EQ(
      rig.machine().registry().SetValue(RootKey::CurrentUser, std::string(kMain) + "\\Planted", "x",
                                        RegValue{platform::kRegSz, std::string("1\0", 2)}),
      0u);

  RunResult run = rig.Run({"No", "Yes", "OK"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts().back(), kRepaired);
  EXPECT_EQ(rig.Page(RootKey::CurrentUser), kStockPage);
  EXPECT_EQ(rig.Page(RootKey::LocalMachine), kStockPage);
  // A nonzero status from OpenKey means the planted subkey is gone, so the repair removes the key
  // and does not merge values into it.
  EXPECT_NE(
      rig.machine().registry().OpenKey(RootKey::CurrentUser, std::string(kMain) + "\\Planted"), 0u)
      << "the key is replaced whole";
  EXPECT_EQ(rig.Setting("Anna", key::kHome), kStockPage);
  EXPECT_TRUE(rig.Run().MessageTexts().empty());

  // The immediate repair asks nothing.
  rig.SetPage(RootKey::CurrentUser, "http://hijack.test/again");
  // With repairNow set to 1, both questions are skipped and only the repaired notice is shown.
  run = rig.Run({"OK"}, 1);
  EXPECT_EQ(run.MessageTexts(), std::vector<std::string>{kRepaired});
  EXPECT_EQ(rig.Page(RootKey::CurrentUser), kStockPage);
}

// The local snapshot is checked before the user one. With only the user file gone the message
// names userpage.reg, and with both gone it names Localpage.reg. Either way the hijacked page
// stays.
TEST(BrowserGuard, RepairWithoutASnapshotSaysWhichIsMissingAndDeletesNothing) {
  GuardRig rig;
  ASSERT_EQ(rig.Run().status, 0);
  rig.SetPage(RootKey::CurrentUser, "http://hijack.test/");

  rig.Remove(kUserSnapshot);
  RunResult run = rig.Run({"OK"}, 1);
  // The text must match exactly, spelling and casing included.
  EXPECT_EQ(run.MessageTexts(),
            std::vector<std::string>{"Unable to restore you home page. The file userpage.reg is "
                                     "missing"});
  rig.Remove(kLocalSnapshot);
  run = rig.Run({"OK"}, 1);
  EXPECT_EQ(run.MessageTexts(),
            std::vector<std::string>{"Unable to restore you home page. The file Localpage.reg is "
                                     "missing"});
  EXPECT_EQ(rig.Page(RootKey::CurrentUser), "http://hijack.test/");
}

// Yes, Yes records the new page both in the settings and in the user snapshot, so the next run is
// silent.
TEST(BrowserGuard, UpdateAnsweredYesYesRecordsTheNewPage) {
  GuardRig rig;
  ASSERT_EQ(rig.Run().status, 0);
  rig.SetPage(RootKey::CurrentUser, "http://mine.test/");
  RunResult run = rig.Run({"Yes", "Yes"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rig.Setting("Anna", key::kHome), "http://mine.test/");
  EXPECT_NE(rig.Read(kUserSnapshot).find("http://mine.test/"), std::string::npos);
  EXPECT_TRUE(rig.Run().MessageTexts().empty());
}

// With the user snapshot removed, the next run writes it again and records the current page
// without showing anything. The counter stays at the 6 set by the first run.
TEST(BrowserGuard, MissingSnapshotIsMadeAgainWithoutAComparison) {
  GuardRig rig;
  rig.Setting(section::kVerify, key::kFolder, "5");
  ASSERT_EQ(rig.Run().status, 0);
  rig.Remove(kUserSnapshot);
  rig.SetPage(RootKey::CurrentUser, "http://other.test/");
  RunResult run = rig.Run();
  EXPECT_TRUE(run.MessageTexts().empty());
  EXPECT_TRUE(rig.Exists(kUserSnapshot));
  EXPECT_EQ(rig.Setting("Anna", key::kHome), "http://other.test/");
  EXPECT_EQ(rig.Setting(section::kVerify, key::kFolder), "6") << "LocalPage.reg was kept";
}

// Each page must be recorded without injecting lines into the ini, shown in a box shorter than 400
// characters, and compared on the next run exactly as it was recorded.
TEST(BrowserGuard, HostilePagesAreRecordedAsOneLineAndNotReportedAgain) {
  const std::string pages[] = {
      std::string(5000, 'x'),
      "http://a.test/\r\n[Users]\r\n1=Mallory",
      "\"http://quoted.test/\"",
      "  '\"http://twice.test/\"'  ",
      std::string(253, 'y') + "  \"tail",
      std::string("bin\x01\x02\xff\xfe", 7),
      "C:\\..\\..\\..\\etc\\passwd",
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(0, 40));
    GuardRig rig;
    ASSERT_EQ(rig.Run().status, 0);
    rig.SetPage(RootKey::CurrentUser, page);
    RunResult run = rig.Run({"Yes", "Yes"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Two boxes: the changed-page box and the update question.
    ASSERT_EQ(run.MessageTexts().size(), 2u);
    EXPECT_LT(run.MessageTexts()[0].size(), 400u);
    EXPECT_EQ(rig.Setting(section::kUsers, "1"), "Anna");
    // The "[Users]\r\n1=Mallory" page must not add a second user entry.
    EXPECT_EQ(rig.Setting(section::kUsers, "2"), "<absent>");
    run = rig.Run();
    EXPECT_TRUE(run.MessageTexts().empty()) << "recorded as it is compared";
    // The snapshot holds the page as the registry did: a repair brings it back unchanged.
    rig.SetPage(RootKey::CurrentUser, "http://plain.test/");
    run = rig.Run({"No", "Yes", "OK"});
    ASSERT_EQ(run.status, 0) << run.err;
    // None of these pages holds a NUL, so find returns npos and the whole page is expected back; a
    // page with an embedded NUL would be compared only up to it.
    EXPECT_EQ(rig.Page(RootKey::CurrentUser), page.substr(0, page.find('\0')));
  }
}

TEST(BrowserGuard, UnusableUserNameLeavesTheStartPageAlone) {
  // Names the one step this run is allowed to skip, with the reason; any other skipped step fails
  // the test.
  const test::ExpectedFailedSteps expected{{"browser-hijack guard",
                                            "a user name that cannot name a folder ends the guard",
                                            "the logon user name cannot name a folder"}};
  for (const char* name : {"..\\..\\WINDOWS", "..", "a]b", "x\r\ny", "\"q\""}) {
    SCOPED_TRACE(name);
    GuardRig rig;
    rig.SetUser(name);
    // With the stock size already recorded, the hosts check writes nothing, so the ini stays
    // byte-identical.
    rig.Setting(section::kInstallLog, key::kHosts, "734");
    const std::string settings = rig.Settings();
    RunResult run = rig.Run();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.MessageTexts().empty());
    EXPECT_EQ(rig.Settings(), settings);
    EXPECT_FALSE(rig.Exists(kLocalSnapshot));
    // For "..\\..\\WINDOWS", the snapshot path C:\Keepora\..\..\WINDOWS\UserPage.reg would resolve
    // into the Windows directory, which is why that folder is checked.
    EXPECT_FALSE(rig.Exists(rig.W() + "\\UserPage.reg"));
  }
}

TEST(BrowserGuard, ExportCommandByPlatform) {
  struct Case {
    const char* edition;
    int platformId;
    const char* tail;
  };
  // Platform 1 and edition 95 on platform 2 both give " /e ", and only edition 98 on platform 2
  // adds "/a".
  for (const Case& c : {Case{"98", 1, " /e "}, Case{"95", 2, " /e "}, Case{"98", 2, " /e /a "}}) {
    tools::MachineSpec recipe = test::TestMachine::DefaultSpec(c.edition);
    recipe.platformId = c.platformId;
    test::SafeRig rig(recipe);
    rig.app.WindowsVersion.clear();
    EXPECT_EQ(RegeditExportCommand(rig.app), rig.W() + "\\Regedit.exe" + c.tail);
  }
}

// The browser locator, fed through the .html type's open command and the user's own choice.
TEST(BrowserGuard, LocatorFindsTheBrowserOrSaysWhy) {
  struct Case {
    const char* name;
    // The key's default value, named "", holds the command.
    std::string command;  // open command of htmlfile ("<none>": the value is removed)
    std::string choice;   // the user's own choice ("" none)
    std::string found;
    std::vector<std::string> messages;
  };
  // The found path keeps its original casing.
  const std::string ie = "C:\\Program Files\\Internet Explorer\\iexplore.exe";
  // A missing program gives a message with the path stripped of its quotes and arguments. No
  // command falls back to the default iexplore path, and the user's choice wins over an invalid
  // command without any message.
  const std::vector<Case> cases = {
      {"quoted path with a switch",
       "\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" -nohome",
       "",
       ie,
       {}},
      {"quoted path that is missing",
       "\"C:\\Gone\\Browser.EXE\" %1",
       "",
       "",
       {"The information stored at htmlfile\\Shell\\open\\command is not valid it points to "
        "C:\\Gone\\Browser.EXE"}},
      {"no program in the command",
       "<none>",
       "",
       "C:\\Program Files\\Internet Explorer\\Iexplore.exe",
       {}},
      {"the user's own choice wins",
       "\"C:\\Gone\\Browser.EXE\"",
       "D:\\Web\\Surf.exe",
       "D:\\Web\\Surf.exe",
       {}},
      {"a command of quotes and dots",
       "\"\"\"..\\..\\..\\..\\bin\\sh.exe\\\"",
       "",
       "",
       {"The information stored at htmlfile\\Shell\\open\\command is not valid it points to "
        "..\\..\\..\\..\\bin\\sh.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SafeRig rig;
    auto& reg = rig.machine().registry();
    if (c.command == "<none>") {
      ASSERT_EQ(reg.DeleteValue(RootKey::ClassesRoot, "htmlfile\\shell\\open\\command", ""), 0u);
    } else {
      ASSERT_EQ(reg.SetValue(RootKey::ClassesRoot, "htmlfile\\shell\\open\\command", "",
                             RegValue{platform::kRegSz, c.command + std::string(1, '\0')}),
                0u);
    }
    if (!c.choice.empty()) {
      // The choice key does not exist on a fresh rig, so it is created before its value is set.
      ASSERT_EQ(reg.CreateKey(RootKey::CurrentUser, kBrowserChoiceKey), 0u);
      ASSERT_EQ(reg.SetValue(RootKey::CurrentUser, kBrowserChoiceKey, kBrowserChoiceValue,
                             RegValue{platform::kRegSz, c.choice + std::string(1, '\0')}),
                0u);
    }
    // Closes the invalid-command box, the only kind of box these cases show.
    rig.ui.answer = platform::Answer::OK;
    EXPECT_EQ(LocateBrowser(rig.app), c.found);
    EXPECT_EQ(rig.ui.Texts(), c.messages);
    for (const auto& box : rig.ui.boxes) EXPECT_EQ(box.caption, "Safe");
  }
}

// On every edition, a fresh install has a 734-byte hosts file, one of the sizes the hosts check
// treats as stock, and boot records the browser's short 8.3 path in the install log.
TEST(BrowserGuard, BootRecordsTheBrowsersShortPath) {
  for (const char* edition : {"95", "98", "ME"}) {
    SCOPED_TRACE(edition);
    test::SafeRig rig(test::TestMachine::DefaultSpec(edition));
    EXPECT_EQ(rig.Read(rig.W() + "\\hosts").size(), 734u) << "a fresh install's hosts file";
    EXPECT_FALSE(rig.Run([](safe::SafeApp& app) { RecordBrowserPath(app); }));
    EXPECT_EQ(rig.Setting(section::kInstallLog, key::kPath),
              "C:\\PROGRA~1\\INTERN~1\\IEXPLORE.EXE");
  }
}

}  // namespace
}  // namespace keepora
