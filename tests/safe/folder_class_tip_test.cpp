// The product's shell folder class, and the tip of the day.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "common/Settings.h"
#include "platform/Registry.h"
#include "tests/support/SafeRig.h"
#include "tests/support/Support.h"

namespace keepora::safe {
namespace {

namespace key = settings::key;
namespace section = settings::section;
using platform::RootKey;
using test::RunResult;

// Every lookup in these tests appends a subkey such as "\\DefaultIcon" to this class path under
// ClassesRoot.
constexpr const char* kClass = "CLSID\\{05982009-760C-4c15-AE7C-4D880C7F27E9}";

// --- the folder class ---------------------------------------------------------------------------

std::string Value(test::SafeRig& rig, const std::string& subKey, const std::string& name) {
  auto value =
      rig.machine().registry().QueryValue(RootKey::ClassesRoot, std::string(kClass) + subKey, name);
  // A missing value reads as "<absent>", so a test can show that a key was never written.
  if (!value.ok()) return "<absent>";
  // Binary data is kept whole, NUL bytes included, so four zero bytes compare as "binary:"
  // followed by four NULs.
  if (value->type == platform::kRegBinary) return "binary:" + value->data;
  // A string value keeps its terminating NUL, so the text is cut at the first one: "Shell32.dll\0"
  // becomes "Shell32.dll". With no NUL, find gives npos and the whole string is kept.
  return value->data.substr(0, value->data.find('\0'));
}

TEST(FolderClass, WrittenInFullWhenTheIconEntryDiffers) {
  // Both editions must get the same full class.
  for (const char* edition : {"98", "ME"}) {
    test::SafeRig rig(test::MachineRig::Recipe(edition));
    auto& registry = rig.machine().registry();
    // A class left by a product that lived elsewhere.
    ASSERT_EQ(registry.CreateKey(RootKey::ClassesRoot, std::string(kClass) + "\\DefaultIcon"), 0u);
    // The length of 22 covers the 21 characters of the path plus its NUL. The drive is D:, not the
    // C: the install writes, so the entry counts as different.
    ASSERT_EQ(registry.SetValue(RootKey::ClassesRoot, std::string(kClass) + "\\DefaultIcon", "",
                                {platform::kRegSz, std::string("D:\\Keepora\\Safe.exe,0", 22)}),
              0u);
    // When the icon entry differs from its own path, the stage rewrites every key and value
    // checked below.
    rig.Run(InstallFolderClass);
    EXPECT_EQ(Value(rig, "", ""), "Keepora") << edition;
    EXPECT_EQ(Value(rig, "\\DefaultIcon", ""), "C:\\Keepora\\Safe.exe,0");
    EXPECT_EQ(Value(rig, "\\Shell\\Uninstall Keepora\\command", ""),
              "C:\\Keepora\\Exit.exe Uninstall");
    EXPECT_EQ(Value(rig, "\\Shell\\Open\\command", ""), "Explorer.exe C:\\Keepora");
    EXPECT_EQ(Value(rig, "\\Settings", ""), "C:\\Keepora");
    EXPECT_EQ(Value(rig, "\\ShellFolder", "Attributes"), "binary:" + std::string(4, '\0'));
    EXPECT_EQ(Value(rig, "\\InprocServer32", ""), "Shell32.dll");
    EXPECT_EQ(Value(rig, "\\InprocServer32", "ThreadingModel"), "Apartment");
  }
}

TEST(FolderClass, NothingIsWrittenWhenTheIconEntryIsInPlace) {
  test::SafeRig rig;
  auto& registry = rig.machine().registry();
  ASSERT_EQ(registry.CreateKey(RootKey::ClassesRoot, std::string(kClass) + "\\DefaultIcon"), 0u);
  // This is the same entry as above but on drive C, so it already matches.
  ASSERT_EQ(registry.SetValue(RootKey::ClassesRoot, std::string(kClass) + "\\DefaultIcon", "",
                              {platform::kRegSz, std::string("C:\\Keepora\\Safe.exe,0", 22)}),
            0u);
  rig.Run(InstallFolderClass);
  // The root name and the Open command both stay absent, which shows the stage writes nothing at
  // all rather than only the icon.
  EXPECT_EQ(Value(rig, "", ""), "<absent>");
  EXPECT_EQ(Value(rig, "\\Shell\\Open\\command", ""), "<absent>");
}

// --- the tip of the day -------------------------------------------------------------------------

class TipRig : public test::MachineRig {
 public:
  TipRig() {
    // Tips are switched on and three tips are given, so a tip number of 4 lies past the end.
    Setting(section::kExtras, key::kTipson, "1");
    Write("C:\\Keepora\\Tips.txt", "[Tips]\r\n1=First tip\r\n2=Second tip\r\n3=Third tip\r\n");
  }
  RunResult Show(const std::vector<std::string>& events, const std::string& verb = "",
                 const std::function<void(SafeApp&)>& stage = ShowTipOfTheDay) {
    // The rig's own machine is closed while the stage runs and reopened afterwards, so Setting
    // reads what the run wrote.
    Close();
    RunResult run = test::RunSafeStage(dir(), verb, events, stage);
    Reopen();
    return run;
  }
  // This setting is the number of the tip to show at the next start.
  std::string Tipnub() const { return Setting(section::kExtras, key::kTipnub); }
  std::string Tipson() const { return Setting(section::kExtras, key::kTipson); }
};

// The tip on the screen when the window was hidden, from the transcript.
std::string LastTip(const RunResult& run) {
  std::string tip = "<no window>";
  for (const auto& entry : run.transcript) {
    // Each tip window entry overwrites the result, so the last one seen wins. With none, the text
    // stays "<no window>".
    if (entry.kind != "window" || entry.form != "frmTip") continue;
    const auto controls = test::ParseJsonObject(test::ParseJsonObject(entry.raw)["controls"]);
    tip = test::ParseJsonObject(controls.at("TipText"))["text"];
  }
  return tip;
}

TEST(TipOfTheDay, TheNumberMovesOnAndWrapsToTheFirstTip) {
  struct Case {
    std::string tipnub;
    std::vector<std::string> events;
    std::string shown, next;
  };
  // With no number, 4 or junk, the first tip shows and 2 is stored. Starting from 1, two Next
  // clicks show tip 3 and store 4, which the next show wraps back to tip 1. The close box still
  // advances the number.
  const Case cases[] = {
      {"<none>", {"click cmdOK"}, "First tip", "2"},
      {"4", {"click cmdOK"}, "First tip", "2"},
      {"1", {"click cmdNextTip", "click cmdNextTip", "click cmdOK"}, "Third tip", "4"},
      {"junk", {"close"}, "First tip", "2"},
  };
  for (const Case& c : cases) {
    TipRig rig;
    if (c.tipnub != "<none>") rig.Setting(section::kExtras, key::kTipnub, c.tipnub);
    RunResult run = rig.Show(c.events);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LastTip(run), c.shown) << c.tipnub;
    EXPECT_EQ(rig.Tipnub(), c.next) << c.tipnub;
  }
}

TEST(TipOfTheDay, OkWritesWhetherTipsAreWantedAndTheCloseBoxDoesNot) {
  TipRig rig;
  // The close box ignores the ticked box. Only OK stores "0".
  RunResult run = rig.Show({"check ShowCheck", "close"});
  EXPECT_EQ(rig.Tipson(), "1");
  run = rig.Show({"check ShowCheck", "click cmdOK"});
  EXPECT_EQ(rig.Tipson(), "0");
  // Off now: no window at the next start, and none during set-up.
  EXPECT_EQ(LastTip(rig.Show({})), "<no window>");
  rig.Setting(section::kExtras, key::kTipson, "1");
  // With tips on, the "setup" verb still shows no window, and neither does a missing Tips.txt.
  EXPECT_EQ(LastTip(rig.Show({}, "setup")), "<no window>");
  rig.Remove("C:\\Keepora\\Tips.txt");
  EXPECT_EQ(LastTip(rig.Show({})), "<no window>");
}

TEST(TipOfTheDay, TheWindowCarriesItsControls) {
  TipRig rig;
  RunResult run = rig.Show({"click cmdOK"});
  ASSERT_FALSE(run.transcript.empty());
  const auto window = test::ParseJsonObject(run.transcript.front().raw);
  EXPECT_EQ(window.at("caption"), "Tip of the Day");
  const auto controls = test::ParseJsonObject(window.at("controls"));
  const std::pair<const char*, const char*> texts[] = {
      {"Label1", "Did you know..."}, {"cmdOK", "OK"},
      {"cmdNextTip", "&Next Tip"},   {"ShowCheck", "&Do not Show Tips at Startup"},
      {"Label2(0)", "Keepora98"},    {"Label2(1)", "Keepora"},
      {"Label2(2)", "Keepora"},      {"Picture1", ""}};
  for (const auto& [name, text] : texts) {
    ASSERT_TRUE(controls.count(name)) << name;
    EXPECT_EQ(test::ParseJsonObject(controls.at(name))["text"], text) << name;
  }
  // Every control has its place in twips; the labels lie inside the picture.
  std::vector<platform::Control> drawn;
  int width = 0, height = 0;
  bool minOrMax = true;
  // The transcript carries only texts, so this stage copies frmTip's layout right after showing
  // it.
  rig.Show({"click cmdOK"}, "", [&](SafeApp& app) {
    ShowTipOfTheDay(app);
    drawn = app.frmTip.controls;
    width = app.frmTip.width;
    height = app.frmTip.height;
    minOrMax = app.frmTip.minButton || app.frmTip.maxButton;
  });
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  EXPECT_FALSE(minOrMax);
  // There are nine drawn controls: the eight listed above plus TipText.
  ASSERT_EQ(drawn.size(), 9u);
  for (const platform::Control& c : drawn) {
    EXPECT_GT(c.width, 0) << c.name;
    EXPECT_GT(c.height, 0) << c.name;
    // Each control's right and bottom edges must lie within the form's width and height.
    EXPECT_LE(c.left + c.width, width) << c.name;
    EXPECT_LE(c.top + c.height, height) << c.name;
    if (c.name == "Label1" || c.name == "TipText") {
      EXPECT_EQ(c.container, "Picture1");
    }
    if (c.name == "TipText") {
      // TipText alone is checked for a font size of 9.75.
      EXPECT_EQ(c.fontSize, 9.75);
    }
  }
}

}  // namespace
}  // namespace keepora::safe
