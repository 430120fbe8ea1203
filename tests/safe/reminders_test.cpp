// The boot check's reminders and hand-offs, and the questions when Dblspace.ini changed.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "common/Settings.h"
#include "tests/support/SafeRig.h"
#include "tests/support/Support.h"

namespace keepora::safe {
namespace {

namespace key = settings::key;
namespace section = settings::section;
using test::RunResult;

// The text shown when the stored Windows drive no longer matches, and also when the host drive has
// lost its Io.sys; the two tests differ only in the box's icon.
constexpr const char* kDriveChanged =
    "Keepora has detected that the Windows Directory Drive has changed. Keepora will update.";
// The recovery kit's batch file; the tests remove it before a run, so finding it afterwards shows
// that the run wrote the kit again.
constexpr const char* kKitBatch = "C:\\Keepora\\Keepora.bat";

// A machine settled after set-up, whose stages run by Safe's own entry with scripted answers.
class StageRig : public test::MachineRig {
 public:
  // Seeds the settings so that a plain run of Remind shows no box: Drive C matches the Windows
  // drive, Host is D only when the recipe has a host drive, BDate is one day before the test
  // clock's 6/15/2001, and ShowScreen 1 keeps the lock-out notice away.
  explicit StageRig(const tools::MachineSpec& recipe = test::TestMachine::DefaultSpec())
      : MachineRig(recipe) {
    Setting(section::kInstallLog, key::kDrive, "C");
    Setting(section::kInstallLog, key::kHost, recipe.hostDrive ? "D" : "C");
    Setting(section::kStart, key::kBDate, "6/14/2001");
    Setting(section::kExtras, key::kShowScreen, "1");
    Setting(section::kExtras, key::kTipson, "0");
  }
  // The rig's own handles are closed before the stage runs and reopened after it, so the stage
  // sees what the test wrote and Setting or Read then see what the stage wrote; answers go to the
  // boxes and forms in the order they appear, and an empty verb is a normal boot while "setup" is
  // set-up mode.
  RunResult Run(const std::function<void(SafeApp&)>& stage,
                const std::vector<std::string>& answers = {}, const std::string& verb = "") {
    Close();
    RunResult run = test::RunSafeStage(dir(), verb, answers, stage);
    Reopen();
    return run;
  }
  // A date of the machine's calendar, days before today, as the settings hold dates.
  std::string DaysAgo(int days) {
    // Steps the clock back 86400 seconds per day and formats the result with the machine's own
    // short-date format, so the stage can read it back; with the clock at 6/15/2001, DaysAgo(16)
    // is 5/30/2001.
    return machine().locale().FormatShortDate(machine().clock().Now().AddSeconds(-86400LL * days));
  }
  // 0xFFFF stands for a file whose attributes cannot be read, so a missing file fails the 0x27
  // comparison instead of being dereferenced.
  uint32_t Attributes(const std::string& path) {
    auto a = files().GetAttributes(path);
    return a ? *a : 0xFFFF;
  }
};

// Gives RemindAndCheckDrives the signature that StageRig::Run takes.
void Remind(SafeApp& app) {
  RemindAndCheckDrives(app);
}

// The reminder appears only when BDate is more than 15 days old: 15 days shows nothing and 16 days
// shows it. Text that is not a date, whether "never" or empty, always shows it.
TEST(Reminders, BackupAgeInWholeDays) {
  const std::string head =
      "You should update the files in the Safe, they are more then 15 days old. You can do this "
      "by selecting Update the Safe on the Keepora interface. They were updated last: ";
  const std::string tail =
      "\r\rYou should ONLY update them if you are currently not experiencing any system "
      "problems.";
  struct Case {
    std::optional<int> daysOld;  // nothing: the stored text below is not a date
    bool shown;
    const char* notADate = "";
  };
  // Four boots: 15 days old is silent, 16 days is shown, and "never" and the empty string are each
  // shown without a date in the text.
  for (const Case& c : {Case{15, false}, Case{16, true}, Case{std::nullopt, true, "never"},
                        Case{std::nullopt, true, ""}}) {
    StageRig rig;
    const std::string saved = c.daysOld ? rig.DaysAgo(*c.daysOld) : c.notADate;
    rig.Setting(section::kStart, key::kBDate, saved);
    // An OK answer is given only when a box is expected, so a box that appears unexpectedly finds
    // no scripted answer.
    RunResult run =
        rig.Run(Remind, c.shown ? std::vector<std::string>{"OK"} : std::vector<std::string>{});
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.shown) {
      // Exactly one box: the backup-age reminder, and no drive or lock-out message besides it.
      ASSERT_EQ(run.MessageBoxes().size(), 1u) << saved;
      // Without a date the text ends at "last: ".
      EXPECT_EQ(run.MessageBoxes()[0].text, c.daysOld ? head + saved + tail : head);
      EXPECT_EQ(run.MessageBoxes()[0].icon, "none");
      EXPECT_EQ(run.MessageBoxes()[0].caption, "Keepora 2001");
    } else {
      EXPECT_TRUE(run.MessageTexts().empty()) << saved;
    }
  }
}

// With ShowScreen and Tipson both empty, as on a first boot, the lock-out form appears; ticking
// Check1 and pressing Command1 stores ShowScreen 1. Tipson becomes 1 while no Tipnub is written.
TEST(Reminders, LockOutNoticeWaitsUntilHiddenAndTipsStartNextBoot) {
  StageRig rig;
  rig.Setting(section::kExtras, key::kShowScreen, "");
  rig.Setting(section::kExtras, key::kTipson, "");
  RunResult run = rig.Run(Remind, {"check Check1", "click Command1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rig.Setting(section::kExtras, key::kShowScreen), "1");
  // No tip at the first boot; they are on from the next one.
  EXPECT_EQ(rig.Setting(section::kExtras, key::kTipson), "1");
  EXPECT_EQ(rig.Setting(section::kExtras, key::kTipnub), "<absent>");
  // Shown again while the box stays unticked.
  rig.Setting(section::kExtras, key::kTipson, "0");
  // A run with the box left unticked, which must leave ShowScreen at 1.
  run = rig.Run(Remind, {"click Command1"});
  EXPECT_EQ(rig.Setting(section::kExtras, key::kShowScreen), "1");
}

// An empty Drive differs from the machine's C, so the stage shows the drive-changed box with no
// icon, stores C and writes the recovery kit again.
TEST(Reminders, AChangedWindowsDriveRewritesTheKit) {
  StageRig rig;
  rig.Setting(section::kInstallLog, key::kDrive, "");
  rig.Remove(kKitBatch);
  RunResult run = rig.Run(Remind, {"OK"});
  ASSERT_EQ(run.MessageBoxes().size(), 1u);
  EXPECT_EQ(run.MessageBoxes()[0].text, kDriveChanged);
  EXPECT_EQ(run.MessageBoxes()[0].icon, "none");
  EXPECT_EQ(rig.Setting(section::kInstallLog, key::kDrive), "C");
  EXPECT_TRUE(rig.Exists(kKitBatch));
  // Lower case is the same drive.
  rig.Setting(section::kInstallLog, key::kDrive, "c");
  // No answers are given, so any box shown here would find none.
  EXPECT_TRUE(rig.Run(Remind).MessageTexts().empty());
}

// A recipe with host D: while D:\Io.sys exists the reminders are silent; once it is gone, the
// drive-changed text appears with an exclamation icon and the kit is written again.
TEST(Reminders, HostDriveNamingAnotherDrive) {
  {
    StageRig rig(test::MachineRig::Recipe("98", 'D'));
    ASSERT_TRUE(rig.Exists("D:\\Io.sys"));
    RunResult run = rig.Run(Remind);
    EXPECT_TRUE(run.MessageTexts().empty());
  }
  {
    StageRig rig(test::MachineRig::Recipe("98", 'D'));
    // The name differs in case from the Io.sys checked above and still removes that file, so path
    // lookups here ignore case.
    rig.Remove("D:\\IO.SYS");
    rig.Remove(kKitBatch);
    RunResult run = rig.Run(Remind, {"OK"});
    ASSERT_EQ(run.MessageBoxes().size(), 1u);
    EXPECT_EQ(run.MessageBoxes()[0].text, kDriveChanged);
    EXPECT_EQ(run.MessageBoxes()[0].icon, "exclamation");
    EXPECT_TRUE(rig.Exists(kKitBatch));
  }
}

// Each host-drive boot file starts with only the archive bit, 0x20. After the reminders and the
// close, each must read 0x27, which also sets the system, hidden and read-only bits.
TEST(Reminders, TheCloseProtectsTheHostDriveBootFiles) {
  StageRig rig(test::MachineRig::Recipe("98", 'D'));
  const char* hostFiles[] = {"D:\\IO.SYS", "D:\\MSDOS.SYS", "D:\\DRVSPACE.BIN", "D:\\DBLSPACE.INI"};
  for (const char* file : hostFiles) ASSERT_TRUE(rig.files().SetAttributes(file, 0x20));
  RunResult run = rig.Run([](SafeApp& app) {
    app.RegistrySystemFile = app.WindowsDirectory + "\\System.dat";
    app.RegistryUserFile = app.WindowsDirectory + "\\User.dat";
    RemindAndCheckDrives(app);
    app.CloseMainWindow();
  });
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* file : hostFiles) EXPECT_EQ(rig.Attributes(file), 0x27u) << file;
}

// The desktop shortcut is restored as a byte copy of the Start Menu one, and the stage deletes the
// desktop's Keepora.lnk along the way.
TEST(Reminders, DesktopShortcut) {
  StageRig rig;
  const std::string w = rig.W();
  rig.Setting(section::kInstallLog, key::kPrograms, w + "\\Start Menu\\Programs");
  rig.Setting(section::kInstallLog, key::kDesktop, w + "\\Desktop");
  rig.Remove(w + "\\Desktop\\Keepora 2001.lnk");
  rig.Write(w + "\\Desktop\\Keepora.lnk", "old");
  rig.Run(RestoreDesktopShortcut);
  EXPECT_EQ(rig.Read(w + "\\Desktop\\Keepora 2001.lnk"),
            rig.Read(w + "\\Start Menu\\Programs\\Keepora 2001\\Keepora 2001.lnk"));
  EXPECT_FALSE(rig.Exists(w + "\\Desktop\\Keepora.lnk"));

  // An empty desktop, or a user who does not want it back, keeps it away.
  for (bool emptyDesktop : {true, false}) {
    StageRig other;
    other.Setting(section::kInstallLog, key::kPrograms, w + "\\Start Menu\\Programs");
    other.Setting(section::kInstallLog, key::kDesktop, w + "\\Desktop");
    other.Remove(w + "\\Desktop\\Keepora 2001.lnk");
    // Removing Exit Windows.lnk is what makes the desktop empty in this case; in the other case
    // [Start] Shortcut 1 records the user's refusal.
    if (emptyDesktop)
      other.Remove(w + "\\Desktop\\Exit Windows.lnk");
    else
      other.Setting(section::kStart, key::kShortcut, "1");
    other.Run(RestoreDesktopShortcut);
    EXPECT_FALSE(other.Exists(w + "\\Desktop\\Keepora 2001.lnk")) << emptyDesktop;
  }
}

// On the first boot the counters start: StartCounter 1, SB 3, SC 1. After a restore (BackupDone
// 1), the next boot raises StartCounter and SC to 2, sets Safe to 2, and shows the critical
// restore notice only when the verb is empty.
TEST(Reminders, FirstRunCountersAndTheRestoreNotice) {
  const std::string notice =
      "You have restored Windows with Keepora. Do not save any files until you have successfully "
      "rebooted to Windows at least twice.";
  {
    StageRig rig;  // the first boot
    rig.Run(SettleAndCount);
    EXPECT_EQ(rig.Setting(section::kExtras, key::kStartCounter), "1");
    EXPECT_EQ(rig.Setting(section::kFailSafe, key::kSB), "3");
    EXPECT_EQ(rig.Setting(section::kFailSafe, key::kSC), "1");
  }
  for (const std::string verb : {"", "setup"}) {
    StageRig rig;  // a boot after a restore: the notice once, in normal mode only
    rig.Setting(section::kExtras, key::kStartCounter, "1");
    rig.Setting(section::kInstallLog, key::kBackupDone, "1");
    rig.Setting(section::kFailSafe, key::kSC, "1");
    // Only the normal boot gets an OK, because in set-up mode no notice is expected.
    RunResult run =
        rig.Run(SettleAndCount,
                verb.empty() ? std::vector<std::string>{"OK"} : std::vector<std::string>{}, verb);
    EXPECT_EQ(run.status, 0) << run.err;
    if (verb.empty()) {
      ASSERT_EQ(run.MessageBoxes().size(), 1u);
      EXPECT_EQ(run.MessageBoxes()[0].text, notice);
      EXPECT_EQ(run.MessageBoxes()[0].icon, "critical");
    } else {
      EXPECT_TRUE(run.MessageTexts().empty());
    }
    EXPECT_EQ(rig.Setting(section::kExtras, key::kStartCounter), "2");
    EXPECT_EQ(rig.Setting(section::kFailSafe, key::kSC), "2");
    EXPECT_EQ(rig.Setting(section::kInstallLog, key::kSafe), "2");
    // A third boot shows nothing, so the notice appears once per restore.
    EXPECT_TRUE(rig.Run(SettleAndCount).MessageTexts().empty());
  }
}

// --- Dblspace.ini changed ---------------------------------------------------------------------

constexpr const char* kFirstQuestion =
    "Keepora 2001 has detected that there is a change in Dblspace.ini. If you just "
    "compressed/uncompressed the C Drive click YES.";
constexpr const char* kEmptyDriveQuestion =
    "Did you create an Empty Drive on C. Make two Drives, one compressed and one uncompressed "
    "on the C Drive? The C Drive is the Host.";
constexpr const char* kWillUpdate =
    "Keepora 2001 will now update. Enter the Drive letter of the host Drive for C Drive in the "
    "next Window";
constexpr const char* kUpdated = "Keepora 2001 has updated the information.";
// These last three texts belong to the drive-letter input loop: a wrong letter, an empty or
// cancelled entry, and the end when the user stops trying.
constexpr const char* kIncorrect = "The drive letter you entered is incorrect, Please try again.";
constexpr const char* kTryAgain = "You did not enter a letter, would you like to try again?";
constexpr const char* kGaveUp =
    "Keepora can not run properly until you enter new information. To get back here again "
    "reboot.";

// Runs the compressed-drive stage with HostDrive set to C.
void Compressed(SafeApp& app) {
  app.HostDrive = "C";
  HandleCompressedDriveChange(app);
}

// Compressed 1 differs from the real size of C:\DBLSPACE.INI, which starts the questions.
// Answering No, or Yes and then Yes to the empty-drive question, only stores the file's current
// size and keeps Host C.
TEST(CompressedDrive, TheQuestionsThatOnlyUpdateTheRecord) {
  struct Case {
    std::vector<std::string> answers;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {{"No", "OK"}, {kFirstQuestion, kUpdated}},
      {{"Yes", "Yes", "OK"}, {kFirstQuestion, kEmptyDriveQuestion, kUpdated}},
  };
  for (const Case& c : cases) {
    StageRig rig;
    rig.Setting(section::kInstallLog, key::kCompressed, "1");
    RunResult run = rig.Run(Compressed, c.answers);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.MessageTexts(), c.texts);
    EXPECT_EQ(rig.Setting(section::kInstallLog, key::kCompressed),
              std::to_string(rig.Read("C:\\DBLSPACE.INI").size()));
    EXPECT_EQ(rig.Setting(section::kInstallLog, key::kHost), "C");
  }
  // An ME machine gets no questions at all from this stage.
  StageRig me(test::MachineRig::Recipe("ME"));
  EXPECT_TRUE(me.Run(Compressed).MessageTexts().empty());
}

// Yes then No (not an empty drive) leads to the host-letter input. "D:" is refused as incorrect
// and "d" is accepted, stored as D, and followed by a rewritten kit.
TEST(CompressedDrive, ANewHostLetterIsStoredInUpperCaseAndTheKitRewritten) {
  StageRig rig(test::MachineRig::Recipe("98", 'D'));
  rig.Setting(section::kInstallLog, key::kHost, "C");
  rig.Setting(section::kInstallLog, key::kCompressed, "1");
  rig.Remove(kKitBatch);
  // Trace of the answers: Yes to the first question, No to the empty-drive one, OK to the
  // will-update box, "D:" and OK to the incorrect box, "d" and OK to the updated box.
  RunResult run = rig.Run(Compressed, {"Yes", "No", "OK", "input D:", "OK", "input d", "OK"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kFirstQuestion, kEmptyDriveQuestion,
                                                          kWillUpdate, kIncorrect, kUpdated}));
  EXPECT_EQ(rig.Setting(section::kInstallLog, key::kHost), "D");
  EXPECT_EQ(rig.Setting(section::kInstallLog, key::kCompressed),
            std::to_string(rig.Read("C:\\DBLSPACE.INI").size()));
  EXPECT_TRUE(rig.Exists(kKitBatch));
}

TEST(CompressedDrive, CancelThenNoLeavesTheSettingsUntouched) {
  StageRig rig(test::MachineRig::Recipe("98", 'D'));
  rig.Setting(section::kInstallLog, key::kCompressed, "1");
  const std::string settingsFile = rig.W() + "\\Keepora.ini";
  const std::string before = rig.Read(settingsFile);
  // Cancel gives the try-again question. Yes reopens the input, and an empty entry asks again. No
  // ends with the gave-up box and writes nothing, so the settings file stays byte-identical.
  RunResult run = rig.Run(Compressed, {"Yes", "No", "OK", "cancel", "Yes", "input", "No", "OK"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(),
            (std::vector<std::string>{kFirstQuestion, kEmptyDriveQuestion, kWillUpdate, kTryAgain,
                                      kTryAgain, kGaveUp}));
  EXPECT_EQ(rig.Read(settingsFile), before);
}

}  // namespace
}  // namespace keepora::safe
