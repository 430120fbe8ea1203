// The registry text export offered at the end of a plain boot.
#include <gtest/gtest.h>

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

// These texts are matched against the message boxes character for character, spelling included.
constexpr const char* kOffer =
    "Do you want Keepora to create a text version of the Registry? This can be a valueable tool "
    "should the Registry database ever become corrupt.";
constexpr const char* kAskAgain = "Do you want Keepora to ask you again?";
constexpr const char* kHelp = "You may read the help file to learn how to use this new tool";
constexpr const char* kPlainName =
    "The name must be a plain file name, without a drive or a folder, such as Backup.reg. The "
    "file is kept in the Windows folder.";
constexpr const char* kOld =
    "The backup exported Registry is more than 7 days old. Keepora will update the exported "
    "Registry file when you click on OK.";

// A machine for the export: runs of the stage by Safe's own entry, the rig's reads between them.
class ExportRig : public test::MachineRig {
 public:
  // Closes the rig's machine, runs ExportRegistryText through Safe's stage entry with the scripted
  // answers taken in order, then reopens it so the rig reads what the stage left.
  RunResult Run(const std::vector<std::string>& answers) {
    Close();
    RunResult run =
        test::RunSafeStage(dir(), "", answers, [](SafeApp& app) { ExportRegistryText(app); });
    Reopen();
    return run;
  }
  // Both act on the Backup section. Get returns "<absent>" for a key never written.
  void Set(const char* k, const std::string& v) { Setting(section::kBackup, k, v); }
  std::string Get(const char* k) const { return Setting(section::kBackup, k); }
  // A file dated daysOld days before the machine's today.
  void Put(const std::string& path, const std::string& content, int daysOld) {
    Write(path, content);
    ASSERT_TRUE(files().SetFileTime(path, machine().clock().Now().AddSeconds(-86400LL * daysOld)));
  }
};

// An export is recognised only by a "REGEDIT4" start.
bool IsExport(const std::string& content) {
  return content.rfind("REGEDIT4", 0) == 0;
}

// Space "0" means declined for good: no message at all and status 0.
TEST(RegistryExport, DeclinedForGoodDoesNothingAtAll) {
  ExportRig rig;
  rig.Set(key::kSpace, "0");
  ASSERT_TRUE(rig.Exists("C:\\WINDOWS\\REGEDIT.EXE"));
  RunResult run = rig.Run({});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
}

// "No" to the offer, then "Yes" to asking again, stores nothing. "No" twice stores Space "0".
TEST(RegistryExport, TheTwoRefusals) {
  {
    ExportRig rig;  // not now, but ask again: nothing is written
    RunResult run = rig.Run({"No", "Yes"});
    EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kOffer, kAskAgain}));
    EXPECT_EQ(rig.Get(key::kSpace), "<absent>");
    EXPECT_EQ(rig.Get(key::kName), "<absent>");
  }
  {
    ExportRig rig;  // never
    RunResult run = rig.Run({"No", "No"});
    EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kOffer, kAskAgain}));
    EXPECT_EQ(rig.Get(key::kSpace), "0");
  }
}

TEST(RegistryExport, ANameOfTwelveCharactersIsUsedAsTyped) {
  ExportRig rig;
  // The "input" answer's text is trimmed, and "registry.reg" (8 + 4 = 12 characters) already fits
  // the short form, so no rename message appears.
  RunResult run = rig.Run({"Yes", "input  registry.reg ", "OK"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kOffer, kHelp}));
  EXPECT_EQ(rig.Get(key::kName), "registry.reg");
  EXPECT_TRUE(IsExport(rig.Read("C:\\WINDOWS\\registry.reg")));
}

TEST(RegistryExport, ALongerNameBecomesItsShortFormAndTheScratchFileGoes) {
  ExportRig rig;
  // "my registry.reg" does not fit, so the user is told the short name and OKs it. The long-named
  // scratch file in C:\Keepora must not remain.
  RunResult run = rig.Run({"Yes", "input my registry.reg", "OK", "OK"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.MessageTexts(),
      (std::vector<std::string>{kOffer, "The backup file will be renamed MYREGI~1.REG", kHelp}));
  EXPECT_EQ(rig.Get(key::kName), "MYREGI~1.REG");
  EXPECT_FALSE(rig.Exists("C:\\Keepora\\my registry.reg"));
  EXPECT_TRUE(IsExport(rig.Read("C:\\WINDOWS\\MYREGI~1.REG")));
}

TEST(RegistryExport, ANameWithBlanksIsExportedWhole) {
  ExportRig rig;
  rig.Run({"Yes", "input my reg.reg", "OK"});
  EXPECT_TRUE(IsExport(rig.Read("C:\\WINDOWS\\my reg.reg")));
  // The name is passed whole, not cut at its blank.
  EXPECT_FALSE(rig.Exists("C:\\WINDOWS\\my"));
}

TEST(RegistryExport, NoNameEndsWithoutAWord) {
  // Cancelling, or typing only blanks, ends the stage with no further message and no name stored.
  for (const char* typed : {"cancel", "input    "}) {
    ExportRig rig;
    RunResult run = rig.Run({"Yes", typed});
    EXPECT_EQ(run.status, 0) << typed << run.err;
    EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kOffer})) << typed;
    EXPECT_EQ(rig.Get(key::kName), "<absent>") << typed;
  }
}

TEST(RegistryExport, ANameThatIsNoPlainFileNameIsExplainedAndAskedAgain) {
  // A drive, a parent folder or a quote each bring kPlainName. The user then either cancels or
  // types a plain name.
  for (const char* typed : {"input C:\\REGBAK.REG", "input ..\\Config.sys", "input a\"b.reg"}) {
    {
      ExportRig rig;  // told, then gives up
      RunResult run = rig.Run({"Yes", typed, "OK", "cancel"});
      EXPECT_EQ(run.status, 0) << typed << run.err;
      EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kOffer, kPlainName})) << typed;
      const auto boxes = run.MessageBoxes();
      EXPECT_EQ(boxes.back().caption, "Keepora 2001");
      EXPECT_EQ(boxes.back().icon, "none");
      EXPECT_EQ(rig.Get(key::kName), "<absent>") << typed;
      // Neither the "..\Config.sys" nor the "C:\REGBAK.REG" target may have been written.
      EXPECT_EQ(rig.Read("C:\\Config.sys").find("REGEDIT4"), std::string::npos);
      EXPECT_FALSE(rig.Exists("C:\\REGBAK.REG"));
    }
    {
      ExportRig rig;  // told, then names it plainly
      RunResult run = rig.Run({"Yes", typed, "OK", "input REGBAK.REG", "OK"});
      EXPECT_EQ(run.status, 0) << typed << run.err;
      EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kOffer, kPlainName, kHelp}));
      EXPECT_EQ(rig.Get(key::kName), "REGBAK.REG");
      EXPECT_TRUE(IsExport(rig.Read("C:\\WINDOWS\\REGBAK.REG")));
    }
  }
}

TEST(RegistryExport, ALongNameOfAProductFileLeavesThatFileAlone) {
  ExportRig rig;
  const std::string product = rig.Read("C:\\Keepora\\Exit To Dos.pif");
  ASSERT_NE(product, "<missing>");
  // The long name matches a product file in C:\Keepora, where the scratch file is made, yet that
  // file must keep its content. The stored name is its short form.
  RunResult run = rig.Run({"Yes", "input Exit To Dos.pif", "OK", "OK"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rig.Read("C:\\Keepora\\Exit To Dos.pif"), product);
  EXPECT_EQ(rig.Get(key::kName), "EXITTO~1.PIF");
}

TEST(RegistryExport, TheExportIsRefreshedFromItsEighthDay) {
  struct Case {
    int daysOld;
    std::vector<std::string> answers;
    bool asked;
    bool refreshed;
  };
  // At 7 days the export is left without a question. From 8 days on, kOld is asked, and only OK
  // rewrites the file.
  const Case cases[] = {
      {7, {}, false, false},
      {8, {"Cancel"}, true, false},
      {8, {"OK"}, true, true},
  };
  for (const Case& c : cases) {
    ExportRig rig;
    rig.Set(key::kName, "Backup.reg");
    rig.Put("C:\\WINDOWS\\Backup.reg", "old", c.daysOld);
    RunResult run = rig.Run(c.answers);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(!run.MessageTexts().empty() && run.MessageTexts()[0] == kOld, c.asked) << c.daysOld;
    EXPECT_EQ(IsExport(rig.Read("C:\\WINDOWS\\Backup.reg")), c.refreshed) << c.daysOld;
  }
}

// A stored name whose file is gone is exported again without asking anything.
TEST(RegistryExport, ANamedExportThatWasDeletedIsMadeAgainWithoutAQuestion) {
  ExportRig rig;
  rig.Set(key::kName, "Backup.reg");
  RunResult run = rig.Run({});
  EXPECT_TRUE(run.MessageTexts().empty());
  EXPECT_TRUE(IsExport(rig.Read("C:\\WINDOWS\\Backup.reg")));
}

}  // namespace
}  // namespace keepora::safe
