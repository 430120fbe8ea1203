// Whole boots of Safe on machines of each edition: the start-of-boot checks, the records and the
// change summary, seen through the message boxes, the settings file and Keepora.sys.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Safe/BackupStore.h"
#include "common/Settings.h"
#include "platform/Machine.h"
#include "tests/support/StartNotices.h"
#include "tests/support/Support.h"

namespace keepora {
namespace {

namespace key = settings::key;
namespace section = settings::section;
using test::RunResult;
using test::RunSafe;
using test::TestMachine;

// Every completed boot rewrites this listing, so tests delete it beforehand and read "<missing>"
// to prove a boot stopped early.
constexpr const char* kListing = "C:\\KEEPORA\\Keepora.sys";

// The message text is the affected file's full path followed by this tail.
const std::string kTrojanTail =
    " has file attributes added to the file. This file should be set to Archive and should not "
    "have Read Only or Hidden attributes. Keepora will resent the file.\r\rYou need to check your "
    "computer for a Trojan, someone has added these attributes to crash your machine.";
const std::string kWaitTimeMessage =
    "The Registry was still in use when Keepora 2001 started.  Keepora 2001 will increase the "
    "WAIT TIME! Keepora may need up to 10 reboots to adjust the Wait Time.";
const std::string kExportQuestion =
    "Do you want Keepora to create a text version of the Registry? This can be a valueable tool "
    "should the Registry database ever become corrupt.";
const std::string kCorruptionMessage =
    "A system file appears to have been corrupted. You can check all system files sizes by "
    "clicking on Backup File Report. Do not save files until all zero byte files have been "
    "replaced!";

// The comparison is by whole line, not by substring.
bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Splits on CRLF only. A final CRLF adds no empty last line, but an empty line between two CRLFs
// is kept, and a lone '\n' stays inside its line.
std::vector<std::string> SplitLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find("\r\n", start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A machine on which the product is installed and settled: the user has saved the current files,
// every reminder is answered, and the saved sizes are those of the files as a boot measures them.
// A first boot brings the records to rest before the test's own boot.
class BootMachine {
 public:
  explicit BootMachine(const std::string& edition)
      : machine_(TestMachine::DefaultSpec(edition)), edition_(edition) {
    {
      auto m = Open();
      Set(*m, section::kInstallLog, key::kWindowsVersion, edition);
      Set(*m, section::kInstallLog, key::kBackupDone, "1");
      Set(*m, section::kInstallLog, key::kDrive, "C");
      Set(*m, section::kInstallLog, key::kHost, "C");
      Set(*m, section::kInstallLog, key::kSafe, "2");
      // The date is formatted by the test machine's own locale and clock, not the host's.
      Set(*m, section::kStart, key::kBDate, m->locale().FormatShortDate(m->clock().Now()));
      Set(*m, section::kStart, key::kShortcut, "1");
      Set(*m, section::kStart, key::kNoWaitMessage, "-1");
      Set(*m, section::kStart, key::kWaitSeconds, "1");
      // "0FF" is the value under which the in-use test expects no diagnostic box, whereas "0"
      // brings one.
      Set(*m, section::kStart, key::kDiagnostic, "0FF");
      Set(*m, section::kExtras, key::kShowScreen, "1");
      Set(*m, section::kExtras, key::kTipson, "0");
      Set(*m, section::kExtras, key::kStartCounter, "2");
      Set(*m, section::kFailSafe, key::kSC, "2");
      Set(*m, section::kBackup, key::kSpace, "0");
    }
    // The sizes are saved only after this first boot, so they match what that boot left on disk.
    RunSafe(dir(), "");
    SaveCurrentSizes();
  }

  const std::filesystem::path& dir() const { return machine_.dir(); }
  // Each call opens a new Machine on the same folder, so every read sees what earlier runs wrote.
  std::unique_ptr<platform::Machine> Open() const { return machine_.Open(); }
  std::string W() const { return Open()->Facts().windowsDirectory; }
  std::string S() const { return Open()->Facts().systemDirectory; }

  static void Set(platform::Machine& m, const std::string& s, const std::string& k,
                  const std::string& v) {
    // ASSERT_TRUE inside a helper returns only from this function. The test goes on after a failed
    // write, though the failure is still reported.
    ASSERT_TRUE(m.profiles().WriteString(settings::kFile, s, k, v));
  }
  void Set(const std::string& s, const std::string& k, const std::string& v) const {
    Set(*Open(), s, k, v);
  }
  // Missing keys read as "". Longer values are cut at 255 characters.
  std::string Get(const std::string& s, const std::string& k) const {
    return Open()->profiles().GetString(settings::kFile, s, k, "", 255);
  }

  // What the interface program does when the user saves the current files.
  void SaveCurrentSizes() const {
    auto m = Open();
    auto size = [&](const std::string& path) {
      auto length = m->files().FileLength(path);
      // A missing file yields an empty string. That never equals a measured size, so the next boot
      // counts the file as changed.
      return length ? std::to_string(*length) : std::string();
    };
    const std::string w = m->Facts().windowsDirectory;
    Set(*m, section::kFailSafe, key::kSizeWinIni, size(w + "\\Win.ini"));
    Set(*m, section::kFailSafe, key::kSizeSystemIni, size(w + "\\System.ini"));
    Set(*m, section::kFailSafe, key::kSizeAutoexec, size("C:\\Autoexec.bat"));
    Set(*m, section::kFailSafe, key::kSizeConfig, size("C:\\Config.sys"));
    Set(*m, section::kFailSafe, key::kSizeUserDat, size(w + "\\User.dat"));
    Set(*m, section::kFailSafe, key::kSizeSystemDat, size(w + "\\System.dat"));
    // Classes.dat is saved only on ME, and Dblspace.ini only on the other editions, as the boot
    // compares them.
    if (edition_ == "ME")
      Set(*m, section::kFailSafe, key::kSizeClassesDat, size(w + "\\Classes.dat"));
    Set(*m, section::kExtras, key::kVmmSize, size(m->Facts().systemDirectory + "\\vmm32.vxd"));
    if (edition_ != "ME") Set(*m, section::kInstallLog, key::kCompressed, size("C:\\Dblspace.ini"));
  }

  uint32_t Attributes(const std::string& path) const {
    auto a = Open()->files().GetAttributes(path);
    // 0xFFFF stands for "could not be read" and matches no attributes any test expects.
    return a ? *a : 0xFFFF;
  }
  void SetAttributes(const std::string& path, uint32_t attributes) const {
    ASSERT_TRUE(Open()->files().SetAttributes(path, attributes).ok()) << path;
  }
  void Delete(const std::string& path) const {
    auto m = Open();
    // Setting archive alone first removes read-only and similar attributes that could stop the
    // delete.
    ASSERT_TRUE(m->files().SetAttributes(path, platform::kAttrArchive).ok()) << path;
    ASSERT_TRUE(m->files().DeleteFile(path).ok()) << path;
  }
  std::string Read(const std::string& path) const {
    auto content = Open()->files().ReadFile(path);
    // The "<missing>" marker lets tests compare an absent file by its content.
    return content ? *content : std::string("<missing>");
  }

 private:
  TestMachine machine_;
  std::string edition_;
};

// --- a settled boot, per edition -------------------------------------------------------------

class SettledBoot : public ::testing::TestWithParam<const char*> {};

TEST_P(SettledBoot, ShowsNothingAndRecordsTheMachine) {
  const std::string edition = GetParam();
  BootMachine machine(edition);
  const std::string w = machine.W();
  const std::string s = machine.S();
  // The delete clears any attributes on the listing, so the stale text below can be written.
  machine.Delete(kListing);
  // A stale listing from the last boot must not survive.
  ASSERT_TRUE(machine.Open()->files().WriteFile(kListing, "C:\\STALE.TXT,1\r\n").ok());

  RunResult run = RunSafe(machine.dir(), "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty()) << run.MessageTexts().front();

  // The size records of this edition.
  auto m = machine.Open();
  // Dereferences the length directly, so every file measured here must exist.
  auto size = [&](const std::string& path) { return std::to_string(*m->files().FileLength(path)); };
  EXPECT_EQ(machine.Get(section::kLog, key::kLogWinIni), size(w + "\\Win.ini"));
  EXPECT_EQ(machine.Get(section::kLog, key::kLogIo), size("C:\\Io.sys"));
  EXPECT_EQ(machine.Get(section::kLog, key::kLogVmm32), size(s + "\\Vmm32.vxd"));
  EXPECT_EQ(machine.Get(section::kLog, key::kLogUserDat), size(w + "\\User.dat"));
  EXPECT_EQ(machine.Get(section::kLog, key::kLogSystemDat), size(w + "\\System.dat"));
  if (edition == "ME") {
    EXPECT_EQ(machine.Get(section::kLog, key::kLogClassesDat), size(w + "\\Classes.dat"));
  } else {
    EXPECT_EQ(machine.Get(section::kLog, key::kLogDrvspace), size("C:\\Drvspace.bin"));
    EXPECT_EQ(machine.Get(section::kLog, key::kLogDblspace), size("C:\\Dblspace.ini"));
  }
  EXPECT_EQ(machine.Get(section::kLog, key::kLogDate), "6/15/2001");

  // The fault log is set at every boot.
  auto fault =
      m->registry().QueryValue(platform::RootKey::LocalMachine,
                               "Software\\Microsoft\\Windows\\CurrentVersion\\Fault", "LogFile");
  ASSERT_TRUE(fault.ok());
  // The registry data ends in NUL, so only the part before the first NUL is compared.
  EXPECT_EQ(fault->data.substr(0, fault->data.find('\0')), w + "\\Faultlog.txt");

  // The listing: one line per file of the three folders, hidden and system files included.
  const auto lines = SplitLines(machine.Read(kListing));
  // The counts come from the same listing calls, so the three stored counts and the total can be
  // checked against them.
  const size_t systemCount = m->files().ListFiles(s).size();
  const size_t windowsCount = m->files().ListFiles(w).size();
  const size_t rootCount = m->files().ListFiles("C:\\").size();
  EXPECT_EQ(machine.Get(section::kSystemCheck, key::kCountSystem), std::to_string(systemCount));
  EXPECT_EQ(machine.Get(section::kSystemCheck, key::kCountWindows), std::to_string(windowsCount));
  EXPECT_EQ(machine.Get(section::kSystemCheck, key::kCountRoot), std::to_string(rootCount));
  EXPECT_EQ(machine.Get(section::kLog, key::kLogCount),
            std::to_string(systemCount + windowsCount + rootCount));
  ASSERT_EQ(lines.size(), systemCount + windowsCount + rootCount);
  // The system folder's files come first in the listing.
  EXPECT_EQ(lines.front().rfind(s + "\\", 0), 0u) << lines.front();
  EXPECT_TRUE(Contains(lines, "C:\\IO.SYS," + size("C:\\Io.sys")));
  EXPECT_TRUE(Contains(lines, "C:\\MSDOS.SYS," + size("C:\\Msdos.sys")));
  EXPECT_FALSE(Contains(lines, "C:\\STALE.TXT,1"));
  // Each line is "path,size" with no second comma: find and rfind must land on the same comma.
  for (const auto& line : lines) EXPECT_EQ(line.find(','), line.rfind(',')) << line;
  // Nothing is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(*m->files().HostPath("C:\\KEEPORA")))
    EXPECT_EQ(e.path().filename().string().find("::"), std::string::npos);

  // The wait window was shown with the first picture and hidden with a later one.
  std::vector<test::TranscriptEntry> form2;
  // Only the wait window's entries are kept. It must have a show and a hide and nothing in
  // between.
  for (const auto& e : run.transcript)
    if (e.kind == "window" && e.form == "Form2") form2.push_back(e);
  ASSERT_EQ(form2.size(), 2u);
  EXPECT_EQ(form2[0].event, "show");
  EXPECT_NE(form2[0].raw.find("\"Image1(0)\":{\"text\":\"\",\"visible\":true"), std::string::npos);
  EXPECT_EQ(form2[1].event, "hide");
  EXPECT_NE(form2[1].raw.find("\"Image1(0)\":{\"text\":\"\",\"visible\":false"), std::string::npos);
}

// Each edition gets its own settled machine and its own boot.
INSTANTIATE_TEST_SUITE_P(Editions, SettledBoot, ::testing::Values("95", "98", "ME"));

// --- step A: Win.ini and System.ini attributes --------------------------------------------------

TEST(BootCheck, IniAttributesOtherThanArchiveBringTheTrojanMessage) {
  using platform::kAttrArchive, platform::kAttrSystem, platform::kAttrReadOnly,
      platform::kAttrHidden;
  struct Case {
    const char* file;
    uint32_t attributes;
    bool message;
  } cases[] = {
      {"Win.ini", kAttrArchive | kAttrSystem, false},
      {"Win.ini", kAttrArchive | kAttrReadOnly, true},
      {"Win.ini", 0, true},
      {"System.ini", kAttrArchive | kAttrHidden, true},
  };
  // One machine serves all cases, and each case sets its own attributes before booting.
  BootMachine machine("98");
  const std::string w = machine.W();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.attributes));
    const std::string path = w + "\\" + c.file;
    machine.SetAttributes(path, c.attributes);
    // An "OK" is given only when a box is expected. An unexpected box would meet an empty script
    // and abort the run.
    RunResult run = RunSafe(
        machine.dir(), "", c.message ? std::vector<std::string>{"OK"} : std::vector<std::string>{});
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.message) {
      ASSERT_EQ(run.MessageBoxes().size(), 1u);
      const auto box = run.MessageBoxes()[0];
      EXPECT_EQ(box.text, path + kTrojanTail);
      EXPECT_EQ(box.icon, "critical");
      EXPECT_EQ(box.caption, "Keepora 2001");
      EXPECT_EQ(machine.Attributes(path), kAttrArchive);
    } else {
      EXPECT_TRUE(run.MessageTexts().empty());
      EXPECT_EQ(machine.Attributes(path), c.attributes);
    }
  }
}

TEST(BootCheck, MissingWinIniBringsNoTrojanMessage) {
  // Names the step expected to fail in this run and the reason for it.
  const test::ExpectedFailedSteps expected{
      {"measure C:\\WINDOWS\\Win.INI", "the test removes Win.ini"}};
  BootMachine machine("98");
  const std::string winIni = machine.W() + "\\Win.ini";
  machine.Delete(winIni);
  // The two answers are for the change summary and then the corruption message.
  RunResult run = RunSafe(machine.dir(), "", {"OK", "OK"});
  EXPECT_EQ(run.status, 0) << run.err;
  // No Trojan message; the missing file is measured as empty, which counts as a change of it,
  // and the close-time check reports it.
  EXPECT_EQ(run.MessageTexts(),
            (std::vector<std::string>{
                "A system file has changed. You should Backup to save the current files",
                kCorruptionMessage}));
  // A missing Win.ini is recorded as an empty size.
  EXPECT_EQ(machine.Get(section::kLog, key::kLogWinIni), "");
}

// --- step B: the Windows version -------------------------------------------------------------

// A version the boot guard does not know takes the registry file names of its family: 95 below
// 4.10, 98 up to 4.89, ME from 4.90. A later 95 (4.03) then boots without the close-time check
// taking its registry for corrupted.
TEST(BootCheck, AnUnknownWindowsVersionUsesTheRegistryFilesOfItsFamily) {
  struct Family {
    const char* version;
    const char* family;
  } families[] = {{"4.00", "95"}, {"4.03", "95"}, {"4.1", "98"},  {"4.10", "98"}, {"4.89", "98"},
                  {"4.9", "ME"},  {"4.90", "ME"}, {"5.00", "ME"}, {"3.95", "95"}};
  for (const Family& f : families)
    EXPECT_EQ(safe::store::RegistryFamilyOf(f.version), f.family) << f.version;

  TestMachine tm(TestMachine::DefaultSpec("95"));
  const auto ini = tm.dir() / "machine.ini";
  auto facts = platform::ReadMachineFacts(ini);
  ASSERT_TRUE(facts.ok());
  // The machine's description is rewritten before setup, so both runs see version 4.03.
  facts->version = "4.03";
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << platform::FormatMachineIni(*facts);
  // There are more answers than the runs are expected to need, so any box they show can be
  // answered.
  const std::vector<std::string> oks(20, "OK");
  RunResult setup = RunSafe(tm.dir(), "setup", oks);
  EXPECT_EQ(setup.status, 0) << setup.err;
  test::TickAwayStartNotices(tm.dir());
  RunResult boot = RunSafe(tm.dir(), "", oks);
  EXPECT_EQ(boot.status, 0) << boot.err;
  for (const RunResult* run : {&setup, &boot}) {
    const std::vector<std::string> texts = run->MessageTexts();
    // Neither setup nor the boot may report corruption.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kCorruptionMessage), 0);
  }
}

TEST(BootCheck, ChangedWindowsVersionStopsANormalBootAtOnce) {
  struct Case {
    const char* edition;
    const char* stored;
    const char* message;
  } cases[] = {
      {"95", "98", "You have changed yours Windows version. You must reinstall Keepora!"},
      {"98", "ME", "You have changed your Windows version. You must reinstall Keepora!"},
      {"ME", "", "You have changed your Windows version. You must reinstall Keepora!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    BootMachine machine(c.edition);
    const std::string userDat = machine.W() + "\\User.dat";
    machine.Set(section::kInstallLog, key::kWindowsVersion, c.stored);
    // The read-only flag is a marker. The close-time check would change these attributes, so
    // finding them unchanged proves it never ran.
    machine.SetAttributes(userDat, platform::kAttrArchive | platform::kAttrReadOnly);
    machine.Delete(kListing);

    RunResult run = RunSafe(machine.dir(), "", {"OK"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.MessageBoxes().size(), 1u);
    EXPECT_EQ(run.MessageBoxes()[0].text, c.message);
    EXPECT_EQ(run.MessageBoxes()[0].icon, "none");
    EXPECT_EQ(run.MessageBoxes()[0].caption, "Keepora 2001");
    // The stored version is left as it was.
    EXPECT_EQ(machine.Get(section::kInstallLog, key::kWindowsVersion), c.stored);
    // Stopped at once: no records, and no close-time check protecting the registry files.
    EXPECT_EQ(machine.Read(kListing), "<missing>");
    EXPECT_EQ(machine.Attributes(userDat), platform::kAttrArchive | platform::kAttrReadOnly);
  }
}

// --- step C: registry presence ---------------------------------------------------------------

TEST(BootCheck, MissingRegistryFileStopsAtOnceClassesFirstOnMe) {
  const test::ExpectedFailedSteps expected{
      {"attributes of the *", "the test removes the registry files"},
      {"browser-hijack guard", "the guard reads a registry that is missing"}};
  struct Case {
    const char* edition;
    std::vector<std::string> deleted;
    const char* reported;
    const char* caption;
  } cases[] = {
      {"ME", {"Classes.dat", "User.dat"}, "Classes.dat", "Keepora 2001"},
      {"98", {"User.dat", "System.dat"}, "User.dat", "Keepora 2001"},
      {"98", {"System.dat"}, "System.dat", "Keepora 2001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edition) + " " + c.reported);
    BootMachine machine(c.edition);
    const std::string w = machine.W();
    for (const auto& name : c.deleted) machine.Delete(w + "\\" + name);
    machine.Delete(kListing);
    // Without the user's registry the start page reads as none: recorded so, the browser guard
    // has nothing to ask.
    if (std::find(c.deleted.begin(), c.deleted.end(), "User.dat") != c.deleted.end())
      machine.Set("Anna", key::kHome, "No Page");

    RunResult run = RunSafe(machine.dir(), "", {"OK"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.MessageBoxes().size(), 1u);
    EXPECT_EQ(run.MessageBoxes()[0].text, "The file " + w + "\\" + c.reported + " is missing!");
    EXPECT_EQ(run.MessageBoxes()[0].icon, "critical");
    EXPECT_EQ(run.MessageBoxes()[0].caption, c.caption);
    EXPECT_EQ(machine.Read(kListing), "<missing>");
  }
}

// --- step 6: the boot switch -----------------------------------------------------------------

TEST(BootCheck, BootSwitchOffClosesAfterMarkingTheState) {
  BootMachine machine("98");
  const std::string systemDat = machine.W() + "\\System.dat";
  // With the boot switch off and SB cleared, the boot must set SB to "3" and close.
  machine.Set(section::kStart, key::kBoot, "0");
  machine.Set(section::kFailSafe, key::kSB, "");
  machine.SetAttributes(systemDat, platform::kAttrArchive);
  machine.Delete(kListing);

  RunResult run = RunSafe(machine.dir(), "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  EXPECT_EQ(machine.Get(section::kFailSafe, key::kSB), "3");
  EXPECT_EQ(machine.Read(kListing), "<missing>");
  // Closed, not stopped: the close-time check protected the registry files.
  EXPECT_EQ(machine.Attributes(systemDat), 39u);
}

// --- change detection ------------------------------------------------------------------------

TEST(ChangeDetection, SummaryMessages) {
  struct Case {
    bool registry;
    int systemFiles;
    const char* message;  // "" = none
  } cases[] = {
      {true, 0, "The Registry has changed. You should Backup to save the current files."},
      {true, 1,
       "The Registry  and 1 system file have changed. You should Backup to save the current "
       "files."},
      {true, 3,
       "The Registry and system files have changed. You should Backup to save the current files."},
      {false, 0, ""},
      {false, 1, "A system file has changed. You should Backup to save the current files"},
      {false, 4, "4 system files have changed. You should backup to save the current files."},
  };
  BootMachine machine("98");
  const char* systemKeys[] = {key::kSizeWinIni, key::kSizeSystemIni, key::kSizeAutoexec,
                              key::kSizeConfig};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The sizes are saved again so each case starts with no changes, since the same machine is
    // reused.
    machine.SaveCurrentSizes();
    // An empty saved size differs from any measured one.
    for (int i = 0; i < c.systemFiles; ++i) machine.Set(section::kFailSafe, systemKeys[i], "");
    // A User.dat size of "1" never matches the real one, so the registry counts as changed.
    if (c.registry) machine.Set(section::kFailSafe, key::kSizeUserDat, "1");

    RunResult run =
        RunSafe(machine.dir(), "",
                *c.message ? std::vector<std::string>{"OK"} : std::vector<std::string>{});
    EXPECT_EQ(run.status, 0) << run.err;
    if (*c.message == '\0') {
      EXPECT_TRUE(run.MessageTexts().empty());
      continue;
    }
    ASSERT_EQ(run.MessageBoxes().size(), 1u);
    EXPECT_EQ(run.MessageBoxes()[0].text, c.message);
    EXPECT_EQ(run.MessageBoxes()[0].icon, "information");
    EXPECT_EQ(run.MessageBoxes()[0].caption, "Keepora 2001");
  }
}

TEST(ChangeDetection, ClassesDatAloneIsARegistryChangeOnMe) {
  BootMachine machine("ME");
  machine.Set(section::kFailSafe, key::kSizeClassesDat, "12");
  // On ME Dblspace.ini is never compared, so only the registry change is reported.
  machine.Set(section::kInstallLog, key::kCompressed, "999");  // never compared on ME
  RunResult run = RunSafe(machine.dir(), "", {"OK"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(),
            std::vector<std::string>{
                "The Registry has changed. You should Backup to save the current files."});
}

TEST(ChangeDetection, ChangedVmm32IsWarnedButNotCounted) {
  BootMachine machine("98");
  machine.Set(section::kExtras, key::kVmmSize, "1");
  RunResult run = RunSafe(machine.dir(), "", {"OK"});
  EXPECT_EQ(run.status, 0) << run.err;
  // A Vmm32 change brings its own warning and does not count toward the system-file summary, so no
  // summary box appears.
  EXPECT_EQ(run.MessageTexts(),
            std::vector<std::string>{
                "The Vmm32.vxd file has changed! You should reboot and if the bootup is successful "
                "then save the current file. On the Keepora interface select Save VMM32"});
}

TEST(ChangeDetection, UnfinishedSetupStartsTheInterfaceAndStops) {
  BootMachine machine("98");
  // Without BackupDone, the boot shows the setup message, starts the interface program and stops.
  machine.Set(section::kInstallLog, key::kBackupDone, "");
  machine.Set(section::kFailSafe, key::kSizeWinIni, "");  // a change that is never summed up
  const std::string userDat = machine.W() + "\\User.dat";

  RunResult run = RunSafe(machine.dir(), "", {"OK"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.MessageTexts(),
            std::vector<std::string>{
                "To finish setting up Keepora 2001 you need to backup your current files. Click on "
                "Save Current Files when the Keepora 2001 Interface starts."});
  // The test looks for the interface program's name in the events log the run leaves in the
  // machine folder.
  std::ifstream events(machine.dir() / "events.log");
  std::stringstream log;
  log << events.rdbuf();
  EXPECT_NE(log.str().find("keepface.exe"), std::string::npos) << log.str();
  // Stopped at once: the registry files keep the archive attribute the pass gave them.
  EXPECT_EQ(machine.Attributes(userDat), platform::kAttrArchive);
}

// A boot at which User.dat had no size: the registry was still in use.
TEST(ChangeDetection, RegistryInUseRaisesTheWaitAndClosesWithoutSummary) {
  struct Case {
    const char* noMessage;   // [START] 4
    const char* diagnostic;  // [START] 44
    const char* wait;        // [START] 5 before
    std::vector<std::string> messages;
    const char* waitAfter;
  } cases[] = {
      {"-1", "0FF", "1", {kWaitTimeMessage}, "2"},
      {"1", "0FF", "1", {}, "2"},
      {"-1", "0", "3", {"<diagnostic>", kWaitTimeMessage}, "4"},
      {"-1", "0FF", "15", {kWaitTimeMessage}, "15"},
      {"-1", "0FF", "", {kWaitTimeMessage}, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.noMessage) + "/" + c.diagnostic + "/" + c.wait);
    BootMachine machine("98");
    const std::string userDat = machine.W() + "\\User.dat";
    machine.SetAttributes(userDat, platform::kAttrArchive);
    // An empty User.dat gives it no size, which the boot takes to mean the registry was still in
    // use.
    ASSERT_TRUE(machine.Open()->files().WriteFile(userDat, "").ok());
    machine.Set("Anna", key::kHome, "No Page");  // the empty user registry holds no start page
    machine.Set(section::kStart, key::kNoWaitMessage, c.noMessage);
    machine.Set(section::kStart, key::kDiagnostic, c.diagnostic);
    machine.Set(section::kStart, key::kWaitSeconds, c.wait);
    machine.Set(section::kBackup, key::kSpace, "");  // an export would ask: none must run

    // The close-time check then reports the empty User.dat.
    std::vector<std::string> expected = c.messages;
    expected.push_back(kCorruptionMessage);
    // One "OK" is given per expected box, so any extra box aborts the run.
    RunResult run = RunSafe(machine.dir(), "", std::vector<std::string>(expected.size(), "OK"));
    EXPECT_EQ(run.status, 0) << run.err;
    auto texts = run.MessageTexts();
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      if (expected[i] == "<diagnostic>") {
        // Only the start of the diagnostic text and User.dat's reported size are fixed.
        EXPECT_EQ(texts[i].rfind("System.dat ", 0), 0u) << texts[i];
        EXPECT_NE(texts[i].find("User.dat 0 bytes"), std::string::npos) << texts[i];
      } else {
        EXPECT_EQ(texts[i], expected[i]);
      }
    }
    // The empty User.dat is recorded as size "0".
    EXPECT_EQ(machine.Get(section::kLog, key::kLogUserDat), "0");
    EXPECT_EQ(machine.Get(section::kStart, key::kWaitSeconds), c.waitAfter);
  }
}

TEST(ChangeDetection, OnlyAPlainBootExportsTheRegistry) {
  BootMachine machine("98");
  // With Space cleared, a plain boot asks the export question.
  machine.Set(section::kBackup, key::kSpace, "");

  // Any argument but the verbs: the boot check runs, the export does not.
  RunResult other = RunSafe(machine.dir(), "Setup");
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_FALSE(Contains(other.MessageTexts(), kExportQuestion));

  // A plain boot offers the export; declining it for now asks nothing more.
  RunResult plain = RunSafe(machine.dir(), "", {"No", "Yes"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(Contains(plain.MessageTexts(), kExportQuestion));
}

}  // namespace
}  // namespace keepora
