// Safe log: the change report against the listing the boot check last wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

constexpr const char* kListing = "C:\\KEEPORA\\Keepora.sys";
constexpr const char* kReport = "C:\\KEEPORA\\Keepora.txt";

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

// The end of a report that found nothing.
const std::vector<std::string> kNothing{"", "No files poled have been changed, added, or deleted",
                                        "    since your last successful boot."};

// A machine whose folders were listed as a boot lists them; the report runs by Safe's own entry.
class ReportRig : public test::MachineRig {
 public:
  ReportRig() {
    // Every start of Safe records the screen resolution in the settings file: a first run puts it
    // there before the folders are listed.
    Report();
    List();
  }
  // What a boot lists into Keepora.sys.
  void List() {
    Close();
    RunResult listed =
        test::RunSafeStage(dir(), "", {}, [](SafeApp& app) { RecordFileState(app); });
    EXPECT_EQ(listed.status, 0) << listed.err;
    Reopen();
    // The boot records its count in the settings file after the listing, which makes the file
    // grow; here the listing takes its final size, as if nothing had happened since.
    const std::string settingsFile = W() + "\\Keepora.ini";
    std::string listing = Read(kListing);
    std::string named = settingsFile;  // as a listing of long or of short paths names it
    size_t line = listing.find("\n" + named + ",");
    if (line == std::string::npos) {
      for (char& c : named) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      line = listing.find("\n" + named + ",");
    }
    ASSERT_NE(line, std::string::npos);
    const size_t size = line + 2 + named.size();
    listing.replace(size, listing.find('\r', size) - size,
                    std::to_string(Read(settingsFile).size()));
    Write(kListing, listing);
  }
  RunResult Report() {
    Close();
    RunResult run = test::RunSafe(dir(), "log");
    Reopen();
    return run;
  }
  // The report's lines between its heading (three lines) and its last two lines.
  std::vector<std::string> Body() const {
    std::vector<std::string> lines = SplitLines(Read(kReport));
    if (lines.size() < 5) return {"<short report>"};
    return {lines.begin() + 3, lines.end() - 2};
  }
  std::string Count() const { return Setting(section::kLog, key::kLogCount); }
};

TEST(ChangeReport, NoChangeAtAll) {
  ReportRig rig;
  RunResult run = rig.Report();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.MessageTexts().empty());
  const std::vector<std::string> lines = SplitLines(rig.Read(kReport));
  ASSERT_EQ(lines.size(), 8u) << rig.Read(kReport);
  EXPECT_EQ(lines[0], "Your last successful boot to Windows was on 6/15/2001");
  EXPECT_EQ(lines[1].rfind("at ", 0), 0u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 12), " since then:");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "No files poled have been changed, added, or deleted");
  EXPECT_EQ(lines[5], "    since your last successful boot.");
  EXPECT_EQ(lines[6], "Keepora 2001 has reviewed " + rig.Count() + " files");
  EXPECT_EQ(lines[7].rfind("End of report 6/15/2001, ", 0), 0u) << lines[7];
  // Notepad opens the report, without a wait.
  const std::string events = test::HostRead(rig.dir() / "events.log");
  EXPECT_NE(events.find("Notepad.exe"), std::string::npos);
  EXPECT_NE(events.find("C:\\\\Keepora\\\\Keepora.txt"), std::string::npos) << events;
}

TEST(ChangeReport, AddedFilesAndTheCountLine) {
  struct Case {
    std::vector<std::string> added;
    std::string countLine;
  };
  const Case cases[] = {
      {{"C:\\WINDOWS\\NEW1.TXT", "C:\\NEW2.TXT"}, "2 files have been added"},
      {{"C:\\WINDOWS\\SYSTEM\\ONE.DLL"}, "1 file has been added"},
  };
  for (const Case& c : cases) {
    ReportRig rig;
    for (const std::string& path : c.added) rig.Write(path, "new");
    rig.Report();
    std::vector<std::string> expected{"", c.countLine};
    // The System folder's files first, then the Windows folder's, then those of C:\.
    for (const std::string& path : c.added) expected.push_back("Added:  " + path);
    expected.push_back("");
    EXPECT_EQ(rig.Body(), expected) << c.countLine;
  }
}

TEST(ChangeReport, DeletedFilesAndTheCountLine) {
  {
    ReportRig rig;  // three gone: counted by their lines, with the long paths as recorded
    for (const char* path :
         {"C:\\WINDOWS\\WIN.COM", "C:\\WINDOWS\\SYSTEM\\SHELL.DLL", "C:\\AUTOEXEC.BAT"})
      rig.Remove(path);
    rig.Report();
    EXPECT_EQ(rig.Body(),
              (std::vector<std::string>{
                  "Deleted:  C:\\WINDOWS\\SYSTEM\\SHELL.DLL", "Deleted:  C:\\WINDOWS\\WIN.COM",
                  "Deleted:  C:\\AUTOEXEC.BAT", "3 files have been deleted", ""}));
  }
  {
    ReportRig rig;  // fewer files than recorded, but none of the recorded ones gone
    rig.Setting(section::kLog, key::kLogCount, std::to_string(std::stoi(rig.Count()) + 4));
    rig.Report();
    EXPECT_EQ(rig.Body(), (std::vector<std::string>{"1 file has been deleted", ""}));
  }
}

TEST(ChangeReport, ChangedSizesAndNamesThatDifferOnlyInCase) {
  ReportRig rig;
  rig.Write("C:\\CONFIG.SYS", "DEVICE=C:\\WINDOWS\\HIMEM.SYS\r\nFILES=60\r\n");
  // The same file under a name in other letters is no new file.
  ASSERT_TRUE(rig.files().MoveFile("C:\\WINDOWS\\WIN.COM", "C:\\WINDOWS\\win.com"));
  rig.Report();
  EXPECT_EQ(rig.Body(), (std::vector<std::string>{"Changed:  C:\\CONFIG.SYS", ""}));
}

// The folders are read once and the listing's lines matched against them: a listing written
// with short paths matches its files by their aliases, and the changed and deleted lines keep
// the listing's order whichever way each file was found.
TEST(ChangeReport, ShortPathListingAndTheOrderOfChangedAndDeletedLines) {
  ReportRig rig;
  rig.Setting(section::kSystemCheck, key::kShortName, "1");
  rig.Write("C:\\WINDOWS\\Program settings backup.txt", "12345");
  rig.List();
  const std::string listing = rig.Read(kListing);
  ASSERT_NE(listing.find("C:\\WINDOWS\\PROGRA~1.TXT,5\r\n"), std::string::npos) << listing;
  rig.Report();
  EXPECT_EQ(rig.Body(), kNothing);

  rig.Write("C:\\WINDOWS\\Program settings backup.txt", "1234");
  rig.Write("C:\\CONFIG.SYS", "FILES=60\r\n");
  rig.Remove("C:\\WINDOWS\\WIN.COM");
  rig.Write("C:\\WINDOWS\\SYSTEM\\SHELL.DLL", "");
  rig.Report();
  // The expected lines, in the order of their paths in the listing.
  std::vector<std::pair<size_t, std::string>> lines;
  for (const char* line :
       {"Changed:  C:\\WINDOWS\\SYSTEM\\SHELL.DLL", "Changed:  C:\\WINDOWS\\PROGRA~1.TXT",
        "Deleted:  C:\\WINDOWS\\WIN.COM", "Changed:  C:\\CONFIG.SYS"}) {
    const std::string path = std::string(line).substr(10);
    const size_t at = listing.find(path + ",");
    ASSERT_NE(at, std::string::npos) << path;
    lines.emplace_back(at, line);
  }
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected;
  for (const auto& line : lines) expected.push_back(line.second);
  expected.insert(expected.end(), {"1 file has been deleted", ""});
  EXPECT_EQ(rig.Body(), expected);
}

TEST(ChangeReport, AFileNameWithACommaIsOneRecord) {
  ReportRig rig;
  rig.Remove(kListing);
  rig.Write("C:\\a,b.txt", "12345");
  rig.List();
  ASSERT_NE(rig.Read(kListing).find("C:\\a,b.txt,5\r\n"), std::string::npos);
  rig.Report();
  EXPECT_EQ(rig.Body(), kNothing);
  rig.Write("C:\\a,b.txt", "1234");
  rig.Report();
  EXPECT_EQ(rig.Body(), (std::vector<std::string>{"Changed:  C:\\a,b.txt", ""}));
}

TEST(ChangeReport, AMissingOrDamagedListingStillGivesAReport) {
  {
    ReportRig rig;
    rig.Remove(kListing);
    RunResult run = rig.Report();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> body = rig.Body();
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.front(), "Error Reading:  C:\\KEEPORA\\Keepora.sys");
    // Without a listing there is nothing to call new, and an Error Reading line is no change.
    EXPECT_EQ(body.back(), "    since your last successful boot.");
    EXPECT_NE(test::HostRead(rig.dir() / "events.log").find("Notepad.exe"), std::string::npos);
  }
  {
    ReportRig rig;  // a line without a size, and a listing that names a file twice
    std::string listing = rig.Read(kListing);
    const std::string first = listing.substr(0, listing.find("\r\n") + 2);
    rig.Write(kListing, "GARBAGE WITHOUT SIZE\r\n" + first + listing);
    rig.Report();
    std::vector<std::string> expected{"Error Reading:  GARBAGE WITHOUT SIZE"};
    expected.insert(expected.end(), kNothing.begin(), kNothing.end());
    EXPECT_EQ(rig.Body(), expected);
  }
}

}  // namespace
}  // namespace keepora::safe
