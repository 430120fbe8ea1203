// Start-up of the boot guard through its own entry: the verbs, the kit refresh by dates, the
// close-time check, and the lock-out notice's OK button.
#include <gtest/gtest.h>

#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "tests/support/Support.h"

namespace keepora::safe {
namespace {

using platform::RootKey;
using test::RunSafe;
using test::TestMachine;

constexpr const char* kRunKey = "software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kCorruption =
    "A system file appears to have been corrupted. You can check all system files sizes by "
    "clicking on Backup File Report. Do not save files until all zero byte files have been "
    "replaced!";
constexpr uint32_t kProtected = platform::kAttrArchive | platform::kAttrSystem |
                                platform::kAttrHidden | platform::kAttrReadOnly;

// A machine whose boot check closes at once: the settings file names the edition, and the boot
// switch is off, so a run is start-up and then the close-time check.
class Startup : public ::testing::Test {
 protected:
  void Prepare(TestMachine& tm, const std::string& edition) {
    auto m = tm.Open();
    ASSERT_TRUE(m->profiles().WriteString(settings::kFile, settings::section::kInstallLog,
                                          settings::key::kWindowsVersion, edition));
    ASSERT_TRUE(m->profiles().WriteString(settings::kFile, settings::section::kStart,
                                          settings::key::kBoot, "0"));
    ASSERT_EQ(m->registry().SetValue(
                  RootKey::LocalMachine, kRunKey, "Keepora",
                  platform::RegValue{platform::kRegSz, std::string("C:\\Keepora\\Safe.exe\0", 21)}),
              0u);
  }
  static std::string Ini(const TestMachine& tm, const char* section, const char* key) {
    return tm.Open()->profiles().GetString(settings::kFile, section, key, "", 255);
  }
  static bool HasRunValue(const TestMachine& tm) {
    return tm.Open()->registry().QueryValue(RootKey::LocalMachine, kRunKey, "Keepora").ok();
  }
  static int Count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  }
};

TEST_F(Startup, DeleteRemovesTheRunValueAndEnds) {
  TestMachine tm;
  Prepare(tm, "98");
  auto result = RunSafe(tm.dir(), "delete");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(HasRunValue(tm));
  EXPECT_TRUE(result.MessageBoxes().empty());
  EXPECT_EQ(Ini(tm, "Screen", "Resolution"), "800,600");
  EXPECT_EQ(Ini(tm, "FailSafe", "SB"), "");  // no boot check
  auto attributes = tm.Open()->files().GetAttributes("C:\\Keepora");
  ASSERT_TRUE(attributes.ok());
  EXPECT_EQ(*attributes & ~platform::kAttrDirectory, platform::kAttrSystem);
}

TEST_F(Startup, VerbsInOtherLetterCasesRunTheBootCheck) {
  TestMachine plain;
  Prepare(plain, "98");
  const auto expected = RunSafe(plain.dir(), "");
  ASSERT_EQ(expected.status, 0) << expected.err;
  ASSERT_EQ(Ini(plain, "FailSafe", "SB"), "3");  // the boot switch of the boot check
  for (const std::string verb : {"Setup", "SETUP", "Delete", "LOG", "setup now"}) {
    TestMachine tm;
    Prepare(tm, "98");
    auto result = RunSafe(tm.dir(), verb);
    EXPECT_EQ(result.status, 0) << verb << result.err;
    EXPECT_EQ(result.MessageTexts(), expected.MessageTexts()) << verb;
    EXPECT_EQ(Ini(tm, "FailSafe", "SB"), "3") << verb;
    EXPECT_EQ(Ini(tm, "INSTALL LOG", "Reboot"), "") << verb;  // set-up did not run
    EXPECT_TRUE(HasRunValue(tm)) << verb;
    // The words that were not understood are named, with what ran instead.
    EXPECT_NE(result.err.find("Safe: \"" + verb +
                              "\" is not a command word (setup, log or "
                              "delete, typed exactly so); the boot check ran instead."),
              std::string::npos)
        << result.err;
  }
  EXPECT_EQ(expected.err.find("not a command word"), std::string::npos) << expected.err;
}

TEST_F(Startup, MissingCommandComAloneBringsTheCorruptionMessageAtClose) {
  TestMachine whole;
  Prepare(whole, "98");
  auto clean = RunSafe(whole.dir(), "");
  EXPECT_EQ(Count(clean.MessageTexts(), kCorruption), 0);

  TestMachine tm;
  Prepare(tm, "98");
  ASSERT_TRUE(tm.Open()->files().DeleteFile("C:\\COMMAND.COM").ok());
  auto result = RunSafe(tm.dir(), "", {"OK"});
  EXPECT_EQ(result.status, 0) << result.err;
  const auto boxes = result.MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(Count(result.MessageTexts(), kCorruption), 1);
  EXPECT_EQ(boxes.back().text, kCorruption);
  EXPECT_EQ(boxes.back().caption, "Keepora 2001");
  EXPECT_EQ(boxes.back().buttons, "OK");
  EXPECT_EQ(boxes.back().icon, "none");
}

TEST_F(Startup, OnWindowsMeTheCompressedDriveFilesAreNotMeasured) {
  // The ME machine has neither C:\\DRVSPACE.BIN nor C:\\DBLSPACE.INI.
  TestMachine tm(TestMachine::DefaultSpec("ME"));
  Prepare(tm, "ME");
  ASSERT_FALSE(tm.Open()->files().Stat("C:\\DRVSPACE.BIN").ok());
  auto result = RunSafe(tm.dir(), "");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Count(result.MessageTexts(), kCorruption), 0);
  auto m = tm.Open();
  EXPECT_EQ(m->files().GetAttributes("C:\\WINDOWS\\CLASSES.DAT").value_or(0), kProtected);
}

TEST_F(Startup, OnWindows95TheCloseTimeCheckProtectsTheDa0Files) {
  TestMachine tm(TestMachine::DefaultSpec("95"));
  Prepare(tm, "95");
  const auto datBefore = tm.Open()->files().GetAttributes("C:\\WINDOWS\\SYSTEM.DAT");
  ASSERT_TRUE(datBefore.ok());
  auto result = RunSafe(tm.dir(), "");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Count(result.MessageTexts(), kCorruption), 0);
  auto m = tm.Open();
  EXPECT_EQ(m->files().GetAttributes("C:\\WINDOWS\\System.da0").value_or(0), kProtected);
  EXPECT_EQ(m->files().GetAttributes("C:\\WINDOWS\\User.da0").value_or(0), kProtected);
  EXPECT_EQ(m->files().GetAttributes("C:\\WINDOWS\\SYSTEM.DAT").value_or(0), *datBefore);
}

TEST_F(Startup, KitIsRefreshedOnlyWhenTheBatchFileIsDatedEarlier) {
  struct Case {
    const char* label;
    int daysBefore;
    int hoursBefore;
    bool rewritten;
  };
  const Case cases[] = {
      {"same day, hours older", 0, 6, false}, {"a day older", 1, 0, true}, {"newer", -1, 0, false}};
  for (const auto& c : cases) {
    TestMachine tm;
    Prepare(tm, "98");
    {
      auto m = tm.Open();
      auto program = m->files().FileTime("C:\\Keepora\\Safe.exe");
      ASSERT_TRUE(program.ok());
      // Noon of the program's day, moved back by the case's days and hours.
      platform::DateTime noon = program->DatePart();
      noon.hour = 12;
      const auto stamp = noon.AddSeconds(-(c.daysBefore * 86400LL + c.hoursBefore * 3600LL));
      ASSERT_TRUE(m->files().WriteFile("C:\\Keepora\\Keepora.bat", "old\r\n").ok());
      ASSERT_TRUE(m->files().SetFileTime("C:\\Keepora\\Keepora.bat", stamp).ok());
      ASSERT_TRUE(m->files().SetFileTime("C:\\Keepora\\Safe.exe", noon.AddSeconds(3600)).ok());
    }
    auto result = RunSafe(tm.dir(), "");
    EXPECT_EQ(result.status, 0) << c.label << result.err;
    auto content = tm.Open()->files().ReadFile("C:\\Keepora\\Keepora.bat");
    ASSERT_TRUE(content.ok()) << c.label;
    EXPECT_EQ(*content != "old\r\n", c.rewritten) << c.label;
  }
}

// The lock-out notice driven directly, as the reminders show it.
class LockOutNotice : public ::testing::Test {
 protected:
  struct QuietUi : platform::UserInterface {
    int hides = 0;
    platform::Answer MessageBox(const std::string&, platform::Buttons, platform::Icon,
                                const std::string&) override {
      return platform::Answer::OK;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&,
                                        const std::string&) override {
      return std::nullopt;
    }
    platform::FileDialogAnswer OpenFileDialog(const std::string&, const std::string&,
                                              int) override {
      return {};
    }
    void SetPointer(platform::Pointer) override {}
    void Show(platform::Window& w) override { w.visible = true; }
    void Hide(platform::Window& w) override {
      w.visible = false;
      ++hides;
    }
    void Update(platform::Window&) override {}
    void DoEvents() override {}
    void WaitOn(platform::Window&, const std::function<bool()>&) override {}
  };
  TestMachine tm;
  std::unique_ptr<platform::Machine> machine = tm.Open();
  QuietUi ui;
  SafeApp app{*machine, ui, ""};
};

TEST_F(LockOutNotice, WindowsCarryTheirTexts) {
  EXPECT_FALSE(app.Form1.visible);
  EXPECT_EQ(app.Form1.caption, "Form1");
  EXPECT_NE(app.Form1.Find("List1"), nullptr);
  EXPECT_NE(app.Form1.Find("File1"), nullptr);
  EXPECT_EQ(app.Form2["Label1"].text, "Please Wait!");
  EXPECT_EQ(app.Form2["Label2"].text, "Keepora 2001 is checking the file system.");
  EXPECT_TRUE(app.Form2["Image1(0)"].visible);
  EXPECT_FALSE(app.Form2["Image1(1)"].visible);
  EXPECT_FALSE(app.Form2["Image1(2)"].visible);
  EXPECT_FALSE(app.Form3.visible);
  EXPECT_EQ(app.Form3["Label1(0)"].text,
            "If you get locked out of Windows, go to the C Prompt and type Keepora");
  EXPECT_EQ(app.Form3["Label1(1)"].text, "If in Safe Mode click on   Restore with Current");
  EXPECT_EQ(app.Form3["Label2"].text, "Keepora 2001 will do the rest");
  EXPECT_EQ(app.Form3["Check1"].text, "Do not show me this again");
  EXPECT_EQ(app.Form3["Command1"].text, "OK");
  EXPECT_EQ(app.appTitle, "Safe");
}

TEST_F(LockOutNotice, OkWithTheBoxTickedWritesShowScreen) {
  ui.Show(app.Form3);
  app.Form3["Check1"].value = 1;
  app.Form3["Command1"].onClick();
  EXPECT_FALSE(app.Form3.visible);
  EXPECT_EQ(ui.hides, 1);
  EXPECT_EQ(machine->profiles().GetString("Keepora.ini", "Extras", "showscreen", "", 255), "1");
}

TEST_F(LockOutNotice, OkWithoutTheBoxOnlyHides) {
  ui.Show(app.Form3);
  app.Form3["Command1"].onClick();
  EXPECT_FALSE(app.Form3.visible);
  EXPECT_EQ(ui.hides, 1);
  EXPECT_FALSE(machine->files().Stat("C:\\WINDOWS\\Keepora.ini").ok());
}

}  // namespace
}  // namespace keepora::safe
