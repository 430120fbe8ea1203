// Set-up's gathering of the MS-DOS tools into C:\Keepora, and Attrib.exe out of the Windows
// installation cabinets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "platform/emulated/Cabinet.h"
#include "tests/support/SafeRig.h"
#include "tests/support/Support.h"

namespace keepora::safe {
namespace {

using test::RunResult;

// The question the stage asks before it needs the cabinet. Tests compare it word for word with the
// first message box.
constexpr const char* kExtractQuestion =
    "Keepora will need to extract the file Attrib.exe from you Windows installation files. Please "
    "insert your Windows CD into your CD-ROM, or if your installation files are on your hard "
    "drive please point Keepora to them so it can find the file Base2.cab.";

// Text of the box that ends set-up when a tool is absent from the Command folder.
std::string Missing(const std::string& tool) {
  return "The file " + tool +
         " is not in the Command folder, replace the file and then restart Keepora 2001";
}
// Text of the box that ends set-up when the user gives up on the named cabinet.
std::string Restart(const std::string& cabinet) {
  return "You will need to restart Keepora when you have the file " + cabinet + " available.";
}

// The tools checked in the store. Tests show Extract.exe copied before the Attrib.exe failure, and
// Find, Choice and More copied before the Edit.com failure.
const std::vector<std::string> kTools = {"Extract.exe", "Attrib.exe", "Find.exe",
                                         "Choice.com",  "More.com",   "Edit.com"};

// A machine built from the edition's recipe, "98" unless another edition is given.
class ToolsRig : public test::MachineRig {
 public:
  explicit ToolsRig(const std::string& edition = "98")
      : MachineRig(test::MachineRig::Recipe(edition)) {}
  // Closes the rig's own handle, runs both parts of the gathering in "setup" mode, and then
  // reopens, so reads through the rig see what the stage wrote. The answers are used in order by
  // the scripted user.
  RunResult Gather(const std::vector<std::string>& answers) {
    Close();
    RunResult run = test::RunSafeStage(dir(), "setup", answers, [](SafeApp& app) {
      GatherDosToolsFirstPart(app);
      GatherDosToolsSecondPart(app);
    });
    Reopen();
    return run;
  }
  // Command is where a tool is copied from; Store is where it must arrive.
  std::string Command(const std::string& tool) const { return W() + "\\Command\\" + tool; }
  std::string Store(const std::string& tool) const { return "C:\\Keepora\\" + tool; }
  // The product's cabinet was unpacked into the store.
  bool Unpacked() const { return Exists("C:\\Keepora\\Keepora.hlp"); }
};

// Nothing is missing, so no answers are given and no box may appear on any edition.
TEST(DosTools, EveryToolIsCopiedAndTheProductCabinetUnpacked) {
  for (const char* edition : {"95", "98", "ME"}) {
    ToolsRig rig(edition);
    RunResult run = rig.Gather({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.MessageTexts().empty()) << edition;
    for (const std::string& tool : kTools)
      EXPECT_EQ(rig.Read(rig.Store(tool)), rig.Read(rig.Command(tool))) << edition << tool;
    // Explorer.exe is copied from the Windows folder into the store as well.
    EXPECT_EQ(rig.Read(rig.Store("Explorer.exe")), rig.Read(rig.W() + "\\Explorer.exe"));
    EXPECT_TRUE(rig.Unpacked()) << edition;
    // The registry tools where the edition has them.
    EXPECT_EQ(rig.Exists(rig.Store("Scanreg.exe")), std::string(edition) != "95") << edition;
    EXPECT_EQ(rig.Exists(rig.Store("Scanregw.exe")), std::string(edition) != "95") << edition;
  }
}

// Only Edit.com's box appears, answered with OK. The tools before it are in the store; Edit.com,
// the product cabinet's files and Scanreg.exe are not.
TEST(DosTools, AMissingToolEndsSetupAfterTheToolsBeforeIt) {
  ToolsRig rig;
  rig.Remove(rig.Command("EDIT.COM"));
  RunResult run = rig.Gather({"OK"});
  EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{Missing("Edit.com")}));
  for (const char* tool : {"Find.exe", "Choice.com", "More.com"})
    EXPECT_TRUE(rig.Exists(rig.Store(tool))) << tool;
  EXPECT_FALSE(rig.Exists(rig.Store("Edit.com")));
  EXPECT_FALSE(rig.Unpacked());
  EXPECT_FALSE(rig.Exists(rig.Store("Scanreg.exe")));
}

// On 95, a missing Attrib.exe gives the missing-tool box rather than the extraction question.
// Extract.exe is already copied and Find.exe never is.
TEST(DosTools, Windows95WithoutAttribEndsBeforeFind) {
  ToolsRig rig("95");
  rig.Remove(rig.Command("ATTRIB.EXE"));
  RunResult run = rig.Gather({"OK"});
  EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{Missing("Attrib.exe")}));
  EXPECT_TRUE(rig.Exists(rig.Store("Extract.exe")));
  EXPECT_FALSE(rig.Exists(rig.Store("Find.exe")));
}

// The ATTRIB.EXE inside Ebd.cab inside the installation cabinet.
std::string AttribInCabinet(const std::string& cabinet) {
  std::string ebd, attrib;
  // Returns a callback that moves each extracted entry into the string it captured by reference.
  // Both strings are locals and outlive the two extractions.
  auto take = [](std::string& into) {
    return [&into](const std::string&, std::string data) {
      into = std::move(data);
      return platform::Status::Ok();
    };
  };
  // Matches one entry by exact name, compared as given in upper case.
  auto named = [](const char* name) {
    return [name](const std::string& entry) { return entry == name; };
  };
  // The outer cabinet yields Ebd.cab, and Attrib.exe is then taken from inside Ebd.cab.
  EXPECT_TRUE(platform::ExtractCabinet(cabinet, named("EBD.CAB"), take(ebd)));
  EXPECT_TRUE(platform::ExtractCabinet(ebd, named("ATTRIB.EXE"), take(attrib)));
  return attrib;
}

TEST(DosTools, AttribIsExtractedFromTheCabinetTheUserChooses) {
  struct Case {
    const char* edition;
    std::string cabinet;  // where the user points
    const char* filter;
  };
  const Case cases[] = {
      {"98", "C:\\WINDOWS\\OPTIONS\\CABS\\BASE4.CAB", "Base4.cab"},
      {"ME", "C:\\WINDOWS\\OPTIONS\\CABS\\BASE2.CAB", "Base2.cab"},
      // A folder with blanks stays one argument of the extraction.
      {"98", "C:\\My Cabs\\BASE4.CAB", "Base4.cab"},
  };
  // Each case copies the edition's own cabinet (BASE2.CAB for ME, BASE4.CAB otherwise) to where
  // the user points, then answers OK and the file dialog with that path.
  for (const Case& c : cases) {
    ToolsRig rig(c.edition);
    rig.Remove(rig.Command("ATTRIB.EXE"));
    const std::string cabinet =
        rig.Read(rig.W() + "\\OPTIONS\\CABS\\" +
                 (std::string(c.edition) == "ME" ? "BASE2.CAB" : "BASE4.CAB"));
    (void)rig.files().CreateDirectory(c.cabinet.substr(0, c.cabinet.rfind('\\')));
    rig.Write(c.cabinet, cabinet);
    RunResult run = rig.Gather({"OK", "file " + c.cabinet});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kExtractQuestion})) << c.cabinet;
    bool dialogSeen = false;
    // Every file dialog in the transcript must carry the set-up title and a filter naming the
    // expected cabinet.
    for (const auto& entry : run.transcript) {
      if (entry.kind != "filedialog") continue;
      dialogSeen = true;
      EXPECT_EQ(entry.title, "Keepora Setup");
      EXPECT_NE(entry.raw.find(std::string("\"filter\":\"") + c.filter + "\""), std::string::npos)
          << entry.raw;
    }
    EXPECT_TRUE(dialogSeen);
    // The stored Attrib.exe must equal the bytes nested in the same cabinet the user chose.
    EXPECT_EQ(rig.Read(rig.Store("Attrib.exe")), AttribInCabinet(cabinet)) << c.cabinet;
    EXPECT_TRUE(rig.Exists(rig.Store("Ebd.cab")));
    EXPECT_TRUE(rig.Exists(rig.Store("Find.exe")));
    EXPECT_TRUE(rig.Unpacked());
  }
}

// Cancelling the question, cancelling the dialog, or answering "file" with no path each end set-up
// with a restart box. On 98, an empty file answer asks for Base2.cab rather than Base4.cab.
TEST(DosTools, GivingUpOnTheCabinetEndsSetup) {
  struct Case {
    const char* edition;
    std::vector<std::string> answers;
    std::string message;
  };
  const Case cases[] = {
      {"98", {"Cancel", "OK"}, Restart("Base4.cab")},
      {"98", {"OK", "cancel", "OK"}, Restart("Base4.cab")},
      {"98", {"OK", "file", "OK"}, Restart("Base2.cab")},
      {"ME", {"Cancel", "OK"}, Restart("Base2.cab")},
      {"ME", {"OK", "cancel", "OK"}, Restart("Base2.cab")},
  };
  for (const Case& c : cases) {
    ToolsRig rig(c.edition);
    rig.Remove(rig.Command("ATTRIB.EXE"));
    RunResult run = rig.Gather(c.answers);
    EXPECT_EQ(run.status, 0) << run.err;
    // Every case has at least two answers, so answers[1] can be streamed.
    EXPECT_EQ(run.MessageTexts(), (std::vector<std::string>{kExtractQuestion, c.message}))
        << c.edition << c.answers[1];
    // Set-up ends before Attrib.exe or Find.exe reach the store.
    EXPECT_FALSE(rig.Exists(rig.Store("Attrib.exe")));
    EXPECT_FALSE(rig.Exists(rig.Store("Find.exe")));
  }
}

}  // namespace
}  // namespace keepora::safe
