// Boot file repair and its two guards, called as stages of the boot check on a machine whose
// backup store holds the copies a set-up takes.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Safe/BackupStore.h"
#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "common/Settings.h"
#include "platform/Entry.h"
#include "platform/Machine.h"
#include "platform/ui/UserInterface.h"
#include "tests/support/SafeRig.h"
#include "tests/support/Support.h"

namespace keepora::safe {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using platform::kAttrArchive;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using platform::kAttrSystem;

// A machine after set-up, as far as the repairs see it: the first-level copies in the store.
class RepairRig : public test::SafeRig {
 public:
  // Copies each first-level store copy that applies to the edition from its source on this
  // machine, so every test starts with a complete store and nothing missing.
  explicit RepairRig(const std::string& edition, const std::string& commandLine = "")
      : SafeRig(Recipe(edition), commandLine) {
    // Closing the main window only raises this flag, so a test can tell a repair that gave up from
    // one that went on.
    app.mainWindowUnload = [this] { closed = true; };
    const platform::MachineFacts& facts = machine().Facts();
    for (const store::StoreCopy& copy : store::Copies()) {
      // Second-level copies and copies for other editions are left out; only the first level is
      // seeded here.
      if (copy.level != store::Level::First || !store::AppliesTo(copy, facts.Edition())) continue;
      const std::string source =
          store::SourcePath(copy, facts.windowsDirectory, facts.systemDirectory, facts.Edition());
      // A source that does not exist on this machine leaves its copy absent.
      if (files().Stat(source).ok()) {
        EXPECT_TRUE(files().CopyFile(source, copy.Path())) << copy.Path();
        // Copies are left with only the archive bit; tests that need a protected copy set those
        // bits themselves.
        EXPECT_TRUE(files().SetAttributes(copy.Path(), kAttrArchive));
      }
    }
    // Every repair below starts from a machine with nothing missing and [Install Log]
    // Compressed at its set-up value.
    Setting(settings::section::kInstallLog, settings::key::kCompressed, "123");
  }

  bool closed = false;
};

constexpr Answer kOK = Answer::OK;

// RepairBootFiles returns false whenever the boot check may go on. On an intact machine of each
// edition it shows no box and leaves Compressed at its seeded 123.
TEST(RepairBootFiles, NothingMissingShowsNothing) {
  for (const char* edition : {"95", "98", "ME"}) {
    RepairRig rig(edition);
    EXPECT_FALSE(rig.Run(RepairBootFiles)) << edition;
    EXPECT_TRUE(rig.ui.boxes.empty()) << edition;
    EXPECT_EQ(rig.Setting("Install Log", "Compressed"), "123");
  }
}

// Msdos.sys is restored from its store copy even when that copy is hidden, system and read-only.
// The three messages come in this order, each with an OK button, no icon and the caption "Keepora
// 2001".
TEST(RepairBootFiles, MsdosSysFromTheStoreWithItsMessagesInOrder) {
  RepairRig rig("98");
  const std::string saved = rig.Read("C:\\Keepora\\Msdos.sys");
  ASSERT_TRUE(rig.files().SetAttributes("C:\\Keepora\\Msdos.sys",
                                        kAttrArchive | kAttrSystem | kAttrHidden | kAttrReadOnly));
  rig.Remove("C:\\Msdos.sys");

  // One OK for each of the three messages.
  EXPECT_FALSE(rig.Run(RepairBootFiles, {kOK, kOK, kOK}));

  EXPECT_EQ(rig.ui.Texts(),
            (std::vector<std::string>{
                "C:\\Msdos.sys is missing. This is a required file. Keepora 2001 will fix this.",
                "Keepora 2001 will use the file it has backed up.",
                "Windows may have moved this file. If you just compressed the C: drive. Keepora "
                "2001 will update it's information before closing."}));
  for (const test::ShownBox& s : rig.ui.boxes) {
    EXPECT_EQ(s.caption, "Keepora 2001");
    EXPECT_EQ(s.buttons, Buttons::OK);
    EXPECT_EQ(s.icon, Icon::None);
  }
  EXPECT_EQ(rig.Read("C:\\Msdos.sys"), saved);
  // "0" brings the compressed-drive questions at the end of this boot.
  EXPECT_EQ(rig.Setting("INSTALL LOG", "COMPRESSED"), "0");
}

// When both Drvspace.bin and its store copy are gone on 95 or 98, the file is taken silently from
// the Command folder's Drvspace.sys, and Compressed stays 123.
TEST(RepairBootFiles, DrvspaceBinFromWindowsOwnCopyWithoutAMessage) {
  for (const char* edition : {"95", "98"}) {
    RepairRig rig(edition);
    rig.Remove("C:\\Drvspace.bin");
    rig.Remove("C:\\Keepora\\Drvspace.bin");
    EXPECT_FALSE(rig.Run(RepairBootFiles)) << edition;
    EXPECT_TRUE(rig.ui.boxes.empty()) << edition;
    EXPECT_EQ(rig.Read("C:\\Drvspace.bin"), rig.Read(rig.W() + "\\Command\\Drvspace.sys"));
    EXPECT_EQ(rig.Setting("Install Log", "Compressed"), "123");
  }
}

// With Drvspace.sys gone as well, the store copy is used with three messages. When the store copy
// is also gone, the file comes from Command\Drvspace.Bin with "made repairs" as the middle
// message. Both cases set Compressed to 0.
TEST(RepairBootFiles, DrvspaceBinFromTheStoreOrTheCommandFolder) {
  const std::string missing =
      "C:\\Drvspace.bin is missing. This is a required file for Keepora 2001. Keepora 2001 will "
      "fix this. ";
  const std::string moved =
      "Windows may have moved this file if you just uncompressed the C: drive. Keepora will "
      "update it's information before closing";
  {
    RepairRig rig("98");
    rig.Remove("C:\\Drvspace.bin");
    rig.Remove(rig.W() + "\\Command\\Drvspace.sys");
    rig.Write("C:\\Keepora\\Drvspace.bin", "saved drvspace");
    EXPECT_FALSE(rig.Run(RepairBootFiles, {kOK, kOK, kOK}));
    EXPECT_EQ(rig.ui.Texts(), (std::vector<std::string>{
                                  missing, "Keepora will use the file it has backed up.", moved}));
    EXPECT_EQ(rig.Read("C:\\Drvspace.bin"), "saved drvspace");
    EXPECT_EQ(rig.Setting("Install Log", "Compressed"), "0");
  }
  {
    RepairRig rig("98");
    rig.Remove("C:\\Drvspace.bin");
    rig.Remove(rig.W() + "\\Command\\Drvspace.sys");
    rig.Remove("C:\\Keepora\\Drvspace.bin");
    EXPECT_FALSE(rig.Run(RepairBootFiles, {kOK, kOK, kOK}));
    EXPECT_EQ(rig.ui.Texts(),
              (std::vector<std::string>{missing, "Keepora has made repairs", moved}));
    EXPECT_EQ(rig.Read("C:\\Drvspace.bin"), rig.Read(rig.W() + "\\Command\\Drvspace.Bin"));
  }
}

// On 98 a missing Dblspace.ini is written fresh as "Automount=0" with two messages and Compressed
// 0. On ME it is not created.
TEST(RepairBootFiles, DblspaceIniIsRecreatedExceptOnMe) {
  {
    RepairRig rig("98");
    rig.Remove("C:\\Dblspace.ini");
    EXPECT_FALSE(rig.Run(RepairBootFiles, {kOK, kOK}));
    EXPECT_EQ(rig.ui.Texts(),
              (std::vector<std::string>{
                  "C:\\Dblspace.ini is missing. This is a required file for Keepora 2001. Keepora "
                  "2001 will fix this. ",
                  "Windows may have moved this file if you just Uncompressed the C: drive. "
                  "Keepora will update it's information before closing"}));
    EXPECT_EQ(rig.Read("C:\\Dblspace.ini"), "Automount=0\r\n");
    EXPECT_EQ(rig.Setting("Install Log", "Compressed"), "0");
  }
  {
    RepairRig rig("ME");
    rig.Remove("C:\\Dblspace.ini");
    EXPECT_FALSE(rig.Run(RepairBootFiles));
    EXPECT_FALSE(rig.Exists("C:\\Dblspace.ini"));
  }
}

// When the live Protocol.ini and its store copy are both gone, both are written with the same
// two-line default. The pass then goes on to Ifshlp.sys without closing.
TEST(RepairBootFiles, ProtocolIniIsCreatedWhenItsCopyIsMissingToo) {
  RepairRig rig("98");
  rig.Remove(rig.W() + "\\Protocol.ini");
  rig.Remove("C:\\Keepora\\Protocol.ini");
  // The pass goes on to the next file afterwards.
  rig.Remove(rig.W() + "\\Ifshlp.sys");

  EXPECT_FALSE(rig.Run(RepairBootFiles, {kOK, kOK, kOK, kOK}));

  const auto texts = rig.ui.Texts();
  // Two messages for Protocol.ini, then two for Ifshlp.sys: the missing notice and the backed-up
  // notice.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], rig.W() +
                          "\\Protocol.ini is missing. This is a required file for Keepora 2001. "
                          "Keepora 2001 will fix this. ");
  EXPECT_EQ(texts[1],
            "The file C:\\Keepora\\Protocol.ini is missing also. Keepora will create the file.");
  EXPECT_EQ(texts[2], rig.W() +
                          "\\Ifshlp.sys is missing. This is a required file. Keepora 2001 will "
                          "fix this. ");
  EXPECT_EQ(texts[3], "Keepora will use the file it has backed up.");
  EXPECT_EQ(rig.Read("C:\\Keepora\\Protocol.ini"), "[ndishlp$]\r\nDriverName=\r\n");
  EXPECT_EQ(rig.Read(rig.W() + "\\Protocol.ini"), "[ndishlp$]\r\nDriverName=\r\n");
  EXPECT_EQ(rig.Read(rig.W() + "\\Ifshlp.sys"), rig.Read("C:\\Keepora\\Ifshlp.sys"));
  EXPECT_FALSE(rig.closed);
}

// A live file marked hidden, system, or hidden and read-only is treated as missing. It is replaced
// from the store and left with neither the hidden nor the system bit.
TEST(RepairBootFiles, HiddenLiveFileCountsAsMissingAndIsReplaced) {
  for (uint32_t attributes :
       {uint32_t{kAttrHidden}, uint32_t{kAttrSystem}, uint32_t{kAttrHidden | kAttrReadOnly}}) {
    RepairRig rig("98");
    const std::string live = rig.W() + "\\Protocol.ini";
    rig.Write(live, "[damaged]\r\n");
    ASSERT_TRUE(rig.files().SetAttributes(live, attributes));
    // Two OKs: one for the missing notice and one for the backed-up notice.
    EXPECT_FALSE(rig.Run(RepairBootFiles, {kOK, kOK})) << attributes;
    EXPECT_EQ(rig.ui.Texts().at(1), "Keepora will use the file it has backed up.");
    EXPECT_EQ(rig.Read(live), rig.Read("C:\\Keepora\\Protocol.ini")) << attributes;
    // Visible again, so that the next boot does not repair it once more.
    EXPECT_EQ(*rig.files().GetAttributes(live) & (kAttrHidden | kAttrSystem), 0u);
  }
}

// The repair still reads store copies that carry the protection bits, and puts files back so that
// the next boot's search finds them.
TEST(RepairBootFiles, ProtectedCopiesInTheStoreAreStillUsed) {
  // Between runs the shutdown guard keeps the copies hidden, system and read-only.
  RepairRig rig("98");
  const uint32_t protectedCopy = kAttrArchive | kAttrSystem | kAttrHidden | kAttrReadOnly;
  for (const char* copy : {"C:\\Keepora\\Ifshlp.sys", "C:\\Keepora\\Protocol.ini"})
    ASSERT_TRUE(rig.files().SetAttributes(copy, protectedCopy));
  rig.Remove(rig.W() + "\\Ifshlp.sys");
  rig.Remove(rig.W() + "\\Protocol.ini");

  EXPECT_FALSE(rig.Run(RepairBootFiles, {kOK, kOK, kOK, kOK}));

  EXPECT_FALSE(rig.closed);
  EXPECT_EQ(rig.Read(rig.W() + "\\Ifshlp.sys"), rig.Read("C:\\Keepora\\Ifshlp.sys"));
  EXPECT_EQ(rig.Read(rig.W() + "\\Protocol.ini"), rig.Read("C:\\Keepora\\Protocol.ini"));
  // One match for the restored file is what the next boot's missing-file test relies on.
  auto found = rig.files().Find(rig.W() + "\\Ifshlp.sys", 0);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->size(), 1u) << "the file put back is visible to the next boot's test";
}

// A repair that cannot be made closes the main window after its message; nothing after it runs.
TEST(RepairBootFiles, RepairThatCannotBeMadeCloses) {
  struct Case {
    const char* edition;
    std::vector<std::string> remove;
    std::string lastMessage;
    bool beforeIoSys;  // Io.sys is repaired after it: its message must not appear
  };
  const Case cases[] = {
      {"98",
       {"C:\\Msdos.sys", "C:\\Keepora\\Msdos.sys"},
       "The file C:\\Keepora\\MSDOS.SYS is missing also. You will need to reinstall both files.",
       true},
      {"98",
       {"C:\\Drvspace.bin", "C:\\Keepora\\Drvspace.bin", "C:\\WINDOWS\\Command\\Drvspace.sys",
        "C:\\WINDOWS\\Command\\Drvspace.bin"},
       "The file C:\\Keepora\\drvspace.bin is missing also. You will need to reinstall both "
       "files.",
       true},
      {"ME",
       {"C:\\Io.sys", "C:\\Keepora\\Io.sys"},
       "The file C:\\Keepora\\Io.sys is missing also. You will need to reinstall both files.",
       false},
      {"95",
       {"C:\\WINDOWS\\Ifshlp.sys", "C:\\Keepora\\Ifshlp.sys"},
       "The file C:\\Keepora\\Ifshlp.sys is missing also. You will need to reinstall both "
       "files.",
       false},
  };
  for (const Case& c : cases) {
    RepairRig rig(c.edition);
    for (const auto& path : c.remove) rig.Remove(path);
    // Io.sys is repaired after these files, so removing it too shows that the pass stops at the
    // first repair it cannot make: only two boxes appear.
    if (c.beforeIoSys) rig.Remove("C:\\Io.sys");
    // True means the main window was closed. The two boxes are the missing notice and the "missing
    // also" notice.
    EXPECT_TRUE(rig.Run(RepairBootFiles, {kOK, kOK})) << c.lastMessage;
    EXPECT_TRUE(rig.closed) << c.lastMessage;
    ASSERT_EQ(rig.ui.boxes.size(), 2u) << c.lastMessage;
    EXPECT_EQ(rig.ui.boxes[1].text, c.lastMessage);
  }
}

// On 98 in normal mode, a missing Dblspace.ini brings an exclamation box, stores SB 3, closes and
// returns true. ME, set-up mode, and an intact 95 all return false.
TEST(GuardCompressedDrive, MissingDblspaceIniClosesInNormalModeOnly) {
  {
    RepairRig rig("98");
    rig.Remove("C:\\Dblspace.ini");
    EXPECT_TRUE(rig.Run(GuardCompressedDrive, {kOK}));
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text,
              "Keepora has detected a change in your system. If you have restored from DOS, Save "
              "your current files. If you have just compressed/uncompressed your hard drive start "
              "the Keepora interface.");
    EXPECT_EQ(rig.ui.boxes[0].icon, Icon::Exclamation);
    EXPECT_EQ(rig.Setting("FailSafe", "sb"), "3");
    EXPECT_TRUE(rig.closed);
  }
  for (auto [edition, commandLine] : {std::pair{"ME", ""}, std::pair{"98", "setup"}}) {
    RepairRig rig(edition, commandLine);
    rig.Remove("C:\\Dblspace.ini");
    EXPECT_FALSE(rig.Run(GuardCompressedDrive)) << edition << commandLine;
  }
  {
    RepairRig rig("95");
    EXPECT_FALSE(rig.Run(GuardCompressedDrive));
  }
}

TEST(WatchInstallRegistry, FollowsTheInstallTimeRegistry) {
  {
    // Windows installed again: the install-time registry is back.
    RepairRig rig("98");
    // 1st 0 with C:\System.1st present counts as a reinstalled Windows: a box with no icon, 1st
    // set to 1, and OldReg.bat written again.
    rig.Setting("FAILSAFE", "1st", "0");
    ASSERT_TRUE(rig.Exists("C:\\System.1st"));
    rig.Remove("C:\\Keepora\\OldReg.bat");
    EXPECT_FALSE(rig.Run(WatchInstallRegistry, {kOK}));
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text,
              "Keepora 2001 has detected that you have reinstalled Windows, Keepora 2001 will "
              "update all its' files.");
    EXPECT_EQ(rig.ui.boxes[0].icon, Icon::None);
    EXPECT_EQ(rig.Setting("Failsafe", "1st"), "1");
    EXPECT_TRUE(rig.Exists("C:\\Keepora\\OldReg.bat"));
    // The next boot finds nothing to say.
    rig.ui.boxes.clear();
    EXPECT_FALSE(rig.Run(WatchInstallRegistry));
  }
  {
    RepairRig rig("98");
    // 1st 1 with both System.1st and System.dat gone brings the exclamation box, resets 1st to 0
    // and deletes OldReg.bat.
    rig.Setting("FAILSAFE", "1st", "1");
    rig.Remove("C:\\System.1st");
    rig.Remove("C:\\System.dat");
    rig.Write("C:\\Keepora\\OldReg.bat", "@echo off\r\n");
    EXPECT_FALSE(rig.Run(WatchInstallRegistry, {kOK}));
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text,
              "The original Registry is missing. If you installed a different version of Windows "
              "you will need to reinstall the Keepora 2001 again.");
    EXPECT_EQ(rig.ui.boxes[0].icon, Icon::Exclamation);
    EXPECT_EQ(rig.Setting("Failsafe", "1st"), "0");
    EXPECT_FALSE(rig.Exists("C:\\Keepora\\OldReg.bat"));
  }
  {
    RepairRig rig("98");  // never set: nothing happens
    // Without a 1st value the stage shows nothing and returns false.
    EXPECT_FALSE(rig.Run(WatchInstallRegistry));
  }
}

}  // namespace
}  // namespace keepora::safe

namespace keepora::safe {
namespace {

// What the user sees: a set-up, a lost Msdos.sys, and the next start of Windows puts it back.
TEST(RepairBootFiles, NextBootAfterSetupPutsMsdosSysBack) {
  // An end-to-end run through the real entry: a full set-up, then a normal boot that finds
  // Msdos.sys gone.
  test::TestMachine machine(test::TestMachine::DefaultSpec("98"));
  // Twenty OK answers, more than either run shows; the rest go unused.
  const std::vector<std::string> oks(20, "OK");
  ASSERT_EQ(test::RunSafe(machine.dir(), "setup", oks).status, 0);
  std::string saved;
  {
    auto m = machine.Open();
    saved = *m->files().ReadFile("C:\\Keepora\\Msdos.sys");
    ASSERT_TRUE(m->files().SetAttributes("C:\\Msdos.sys", 0));
    ASSERT_TRUE(m->files().DeleteFile("C:\\Msdos.sys"));
    // The user ticked the lock-out notice away.
    ASSERT_TRUE(m->profiles().WriteString("Keepora.ini", "Extras", "ShowScreen", "1"));
  }

  test::RunResult boot = test::RunSafe(machine.dir(), "", oks);
  ASSERT_EQ(boot.status, 0) << boot.err;

  auto texts = boot.MessageTexts();
  // The reminders come first.
  while (!texts.empty() && texts[0].find("Msdos.sys") == std::string::npos)
    texts.erase(texts.begin());
  // The three repair messages must follow the reminders in order.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0],
            "C:\\Msdos.sys is missing. This is a required file. Keepora 2001 will fix this.");
  EXPECT_EQ(texts[1], "Keepora 2001 will use the file it has backed up.");
  EXPECT_EQ(texts[2],
            "Windows may have moved this file. If you just compressed the C: drive. Keepora 2001 "
            "will update it's information before closing.");
  auto m = machine.Open();
  EXPECT_EQ(*m->files().ReadFile("C:\\Msdos.sys"), saved);
  // Compressed 0 is what brings the compressed-drive questions at the end of this boot.
  EXPECT_EQ(m->profiles().GetString("Keepora.ini", "Install Log", "Compressed", "", 255), "0");
}

}  // namespace
}  // namespace keepora::safe
