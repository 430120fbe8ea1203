/*
 * Tests the machine's process layer: splitting command lines by the Windows quoting rules,
 * starting programs, and the machine's own registry editor, notepad and cabinet extractor. Each
 * fixture test opens a fresh machine with no event log, feeds command lines to Processes::Start,
 * and reads the JSON-lines event log back through Events or EventsText. It then checks files and
 * registry through the same machine's FileSystem and Registry. The last test plants host symlinks
 * and cabinet entries with odd names, then checks that no program run this way changes host files
 * outside the drives folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/Machine.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "tests/support/Support.h"
#include "tools/CabWriter.h"

namespace keepora::platform {
namespace {

namespace fs = std::filesystem;
using test::HostRead;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  };
  // Each case pairs a raw line with the expected arguments. In C++ text, "p a\\\\\"b c\" d" is p
  // a\\"b c" d: the two backslashes before the quote become one, and that quote opens quoting, so
  // the second argument is a\b c. The program name is split apart from the arguments, and
  // backslashes there stay as they are.
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"notepad.exe", {"notepad.exe"}},
      {"  C:\\WINDOWS\\REGEDIT.EXE /e C:\\x.reg  ",
       {"C:\\WINDOWS\\REGEDIT.EXE", "/e", "C:\\x.reg"}},
      {"\"C:\\Program Files\\A.exe\" b", {"C:\\Program Files\\A.exe", "b"}},
      // The program name knows no backslash rules.
      {"C:\\dir\\\"a b\" c", {"C:\\dir\\\"a", "b c"}},
      {"p \"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Internet Explorer\\Main\"",
       {"p", "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Internet Explorer\\Main"}},
      {"p a\\\\b c\\d", {"p", "a\\\\b", "c\\d"}},  // backslashes before no quote stay
      {"p a\\\"b", {"p", "a\"b"}},                 // 2n+1: literal quote
      {"p a\\\\\"b c\" d", {"p", "a\\b c", "d"}},  // 2n: half, and the quote opens
      {"p \"a\\\\\\\"b\"", {"p", "a\\\"b"}},       // 3 backslashes and a quote
      {"p \"\" x", {"p", "", "x"}},                // an empty argument
      {"p \"a\"\"b\"", {"p", "a\"b"}},             // a doubled quote inside quoting
      {"p \"a b", {"p", "a b"}},                   // quoting left open
      {"p\ta\t\"b\tc\"", {"p", "a", "b\tc"}},      // tabs separate too
      {"p ab\"c d\"ef", {"p", "abc def"}},         // quotes inside an argument
      {"p \"\"\"a\"\"\" b", {"p", "\"a\"", "b"}},  // tripled quotes
  };
  // The line is printed in brackets so that leading or trailing blanks show in a failure message.
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << "[" << c.line << "]";
}

// Parses each non-empty line of events.log as a flat JSON object. A log that is absent makes the
// stream fail at once, giving an empty vector. Values come back as text, so the test compares a
// JSON false as the string "false".
std::vector<std::map<std::string, std::string>> Events(const fs::path& machineDir) {
  std::ifstream in(machineDir / "events.log");
  std::vector<std::map<std::string, std::string>> events;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) events.push_back(test::ParseJsonObject(line));
  return events;
}

// Raw log text, for failure messages and for checking the exact JSON form, where booleans are
// unquoted and backslashes doubled.
std::string EventsText(const fs::path& machineDir) {
  return HostRead(machineDir / "events.log");
}

class ProcessesTest : public ::testing::Test {
 protected:
  // The log is removed before the machine opens so that each test counts only its own events. The
  // event counts below, such as six in the first test, assume the log starts out absent.
  void SetUp() override {
    fs::remove(tm_.dir() / "events.log");
    machine_ = tm_.Open();
  }
  Processes& processes() { return machine_->processes(); }
  FileSystem& files() { return machine_->files(); }
  Registry& registry() { return machine_->registry(); }
  std::vector<std::map<std::string, std::string>> events() const { return Events(tm_.dir()); }
  // Copies a cabinet from the test data into the machine. An unreadable data file yields empty
  // text, which the first assertion reports under the file's name.
  void PutCabinet(const std::string& name, const std::string& windowsPath) {
    std::ifstream in(fs::path(KEEPORA_TEST_DATA) / "cab" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    ASSERT_FALSE(s.str().empty()) << name;
    ASSERT_TRUE(files().WriteFile(windowsPath, s.str()).ok());
  }

  // Owns the machine's host directory. machine_ is reopened over it in SetUp.
  test::TestMachine tm_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(ProcessesTest, StartsAreLoggedAndAMissingProgramFails) {
  auto missing = processes().Start("C:\\WINDOWS\\NOSUCH.EXE /x", kShowHide, true);
  EXPECT_EQ(missing.code(), kErrorFileNotFound);
  EXPECT_EQ(processes().Start("", kShowHide, true).code(), kErrorFileNotFound);
  EXPECT_EQ(processes().Start("C:\\WINDOWS", kShowHide, true).code(), kErrorFileNotFound);

  auto keepface =
      processes().Start("C:\\WINDOWS\\EXPLORER.EXE C:\\Keepora", kShowNormalFocus, false);
  ASSERT_TRUE(keepface.ok());
  // A start without waiting already reports the program as not running, and WaitFor on its handle
  // still succeeds.
  EXPECT_FALSE(processes().IsRunning(*keepface));
  EXPECT_TRUE(processes().WaitFor(*keepface).ok());
  // A bare name is found in the Windows directory, then the System directory; ".exe" is added.
  EXPECT_TRUE(processes().Start("taskman", kShowHide, true).ok());
  EXPECT_TRUE(processes().Start("command\\edit.com a.txt", kShowMinimizedNoFocus, true).code() ==
              kErrorFileNotFound);  // a relative folder is not searched for

  // The six events are, in order: three failures (NOSUCH.EXE, the empty line, and C:\WINDOWS,
  // which is a folder), then the starts of EXPLORER.EXE and taskman, then the failure for the
  // relative command\edit.com.
  auto ev = events();
  ASSERT_EQ(ev.size(), 6u) << EventsText(tm_.dir());
  EXPECT_EQ(ev[0].at("event"), "startFailed");
  EXPECT_EQ(ev[0].at("commandLine"), "C:\\WINDOWS\\NOSUCH.EXE /x");
  EXPECT_EQ(ev[3].at("event"), "start");
  EXPECT_EQ(ev[3].at("program"), "C:\\WINDOWS\\EXPLORER.EXE");
  EXPECT_EQ(ev[3].at("args"), "C:\\Keepora");
  EXPECT_EQ(ev[3].at("style"), "normal");
  EXPECT_EQ(ev[3].at("wait"), "false");
  EXPECT_EQ(ev[3].at("time"), "2001-06-15 09:30:00");
  // The bare name keeps the case it was typed in, and the search appends a lower-case ".exe".
  EXPECT_EQ(ev[4].at("program"), "C:\\WINDOWS\\taskman.exe");
  EXPECT_EQ(ev[4].at("style"), "hidden");
  EXPECT_EQ(ev[4].at("wait"), "true");
  EXPECT_EQ(ev[5].at("event"), "startFailed");
  // The raw form shows the key order, wait as a bare JSON false, and each path backslash written
  // twice.
  EXPECT_NE(EventsText(tm_.dir()).find(
                "\"event\":\"start\",\"program\":\"C:\\\\WINDOWS\\\\EXPLORER.EXE\",\"args\":"
                "\"C:\\\\Keepora\",\"style\":\"normal\",\"wait\":false}"),
            std::string::npos)
      << EventsText(tm_.dir());
}

TEST_F(ProcessesTest, ExitWindowsAndThePrivilegeAreLogged) {
  // Both calls return true and log their arguments unchanged. Each number appears in the log as a
  // JSON number.
  EXPECT_TRUE(processes().AdjustShutdownPrivilege(0, 2));
  EXPECT_TRUE(processes().ExitWindowsEx(1, 1));
  const std::string text = EventsText(tm_.dir());
  EXPECT_NE(text.find("\"event\":\"privilege\",\"name\":\"SeShutdownPrivilege\",\"disableAll\":0,"
                      "\"attributes\":2}"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"event\":\"ExitWindowsEx\",\"flags\":1,\"reserved\":1}"), std::string::npos)
      << text;
}

TEST_F(ProcessesTest, RegistryEditorExportsAndImports) {
  ASSERT_EQ(
      registry().CreateKey(RootKey::CurrentUser, "Software\\Microsoft\\Internet Explorer\\Main"),
      kErrorSuccess);
  // The kRegSz data carries its terminating NUL: 20 characters of text plus the NUL make 21 bytes.
  // The export line checked below shows the text without the NUL.
  RegValue page{kRegSz, std::string("http://home.example/\0", 21)};
  ASSERT_EQ(registry().SetValue(RootKey::CurrentUser,
                                "Software\\Microsoft\\Internet Explorer\\Main", "Start Page", page),
            kErrorSuccess);
  // The folder is created only when the test machine lacks it, since creating a folder that
  // already exists could fail.
  if (!files().Stat("C:\\Keepora").ok()) {
    ASSERT_TRUE(files().CreateDirectory("C:\\Keepora").ok());
  }

  // One key, named in quotes as the hijack guard names it, to a short path.
  ASSERT_TRUE(processes()
                  .Start("C:\\WINDOWS\\Regedit.exe /e C:\\KEEPORA\\UserPage.reg "
                         "\"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Internet Explorer\\Main\"",
                         kShowHide, true)
                  .ok());
  // The export went to C:\KEEPORA, yet it reads back from C:\Keepora, so path lookup ignores case.
  auto saved = files().ReadFile("C:\\Keepora\\UserPage.reg");
  ASSERT_TRUE(saved.ok());
  // The editor's file equals Registry::Export of the same key, byte for byte.
  EXPECT_EQ(*saved, registry()
                        .Export("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Internet Explorer\\Main")
                        .value_or("?"));
  EXPECT_NE(saved->find("\"Start Page\"=\"http://home.example/\""), std::string::npos) << *saved;

  // The whole registry, and the /a switch of the NT family.
  ASSERT_TRUE(processes()
                  .Start("C:\\WINDOWS\\REGEDIT.EXE /e /a C:\\WINDOWS\\Backup.reg", kShowHide, true)
                  .ok());
  // The /a switch is accepted, and the file equals the export of the whole registry (Export with
  // no key).
  EXPECT_EQ(files().ReadFile("C:\\WINDOWS\\Backup.reg").value_or(""),
            registry().Export(std::nullopt).value_or("?"));

  // A hijack, then the saved page put back with /s.
  page.data = std::string("http://evil.example/\0", 21);
  ASSERT_EQ(registry().SetValue(RootKey::CurrentUser,
                                "Software\\Microsoft\\Internet Explorer\\Main", "Start Page", page),
            kErrorSuccess);
  // The bare "regedit.exe" is found by the program search. The /s import, given an upper-case file
  // name, puts back the saved data, trailing NUL included.
  ASSERT_TRUE(
      processes().Start("regedit.exe /s C:\\KEEPORA\\USERPAGE.REG", kShowNormalFocus, true).ok());
  EXPECT_EQ(registry()
                .QueryValue(RootKey::CurrentUser, "Software\\Microsoft\\Internet Explorer\\Main",
                            "Start Page")
                ->data,
            std::string("http://home.example/\0", 21));

  // A missing key exports nothing; a missing file imports nothing; both are logged.
  EXPECT_TRUE(processes()
                  .Start("C:\\WINDOWS\\REGEDIT.EXE /e C:\\Keepora\\none.reg HKEY_CURRENT_USER\\No",
                         kShowHide, true)
                  .ok());
  // Exporting a key that does not exist creates no file, yet Start still succeeds.
  EXPECT_FALSE(files().Stat("C:\\Keepora\\none.reg").ok());
  // With no /e switch, a file argument means import.
  EXPECT_TRUE(processes().Start("C:\\WINDOWS\\REGEDIT.EXE C:\\nothing.reg", kShowHide, true).ok());
  std::vector<std::string> statuses;
  for (const auto& e : events())
    if (e.at("event") == "regedit") statuses.push_back(e.at("action") + " " + e.at("status"));
  // One entry per regedit event, in order: the key export, the whole-registry export, the import,
  // then the two failures, each logged with status 2.
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"export 0", "export 0", "import 0", "export 2", "import 2"}));
}

TEST_F(ProcessesTest, NotepadShowsTheFileThroughTheViewer) {
  std::vector<std::string> shown;
  ASSERT_TRUE(files().WriteFile("C:\\WINDOWS\\Wininit.ini", "[Rename]\r\n").ok());
  ASSERT_TRUE(files().WriteFile("C:\\WINDOWS\\My notes.txt", "notes").ok());
  // No viewer (the script interface): nothing happens.
  ASSERT_TRUE(processes().Start("notepad C:\\WINDOWS\\Wininit.ini", kShowNormalFocus, true).ok());

  // The viewer receives the host path of the file. Of the five lines, three are shown:
  // Wininit.ini, the quoted name, and the unquoted name with ".txt" added. The missing file and
  // the bare "notepad" show nothing, and Start still succeeds for both.
  processes().SetViewer([&](const std::string& host) { shown.push_back(host); });
  for (const char* line : {"C:\\WINDOWS\\Notepad.exe C:\\WINDOWS\\Wininit.ini",
                           "notepad \"C:\\WINDOWS\\My notes.txt\"",
                           "notepad C:\\WINDOWS\\My notes",  // the rest of the line; .txt added
                           "notepad C:\\WINDOWS\\missing.txt", "notepad"})
    ASSERT_TRUE(processes().Start(line, kShowNormalFocus, true).ok()) << line;
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(HostRead(shown[0]), "[Rename]\r\n");
  EXPECT_EQ(HostRead(shown[1]), "notes");
  EXPECT_EQ(HostRead(shown[2]), "notes");
  // rfind with start 0 is a prefix test: each host path lies inside the test machine's directory.
  for (const auto& host : shown) EXPECT_EQ(host.rfind(tm_.dir().string(), 0), 0u) << host;
}

TEST_F(ProcessesTest, ExtractUnpacksCabinets) {
  ASSERT_TRUE(files().CreateDirectory("C:\\CABS").ok());
  ASSERT_TRUE(files().CreateDirectory("C:\\OUT").ok());
  PutCabinet("small.cab", "C:\\CABS\\small.cab");
  const std::string extract = "C:\\WINDOWS\\COMMAND\\EXTRACT.EXE ";

  // One file.
  ASSERT_TRUE(processes()
                  .Start(extract + "/Y /L C:\\OUT C:\\CABS\\small.cab hello.txt", kShowHide, true)
                  .ok());
  // The member name is matched without regard to case and written under its upper-case name.
  // Members that were not named stay in the cabinet.
  EXPECT_EQ(files().ReadFile("C:\\OUT\\HELLO.TXT").value_or(""), "Hello from the cabinet.\r\n");
  EXPECT_FALSE(files().Stat("C:\\OUT\\ATTRIB.EXE").ok());

  // Without /Y a file already there is kept; with /E everything comes out, folders too.
  ASSERT_TRUE(files().WriteFile("C:\\OUT\\HELLO.TXT", "mine").ok());
  // Without /Y the existing HELLO.TXT keeps "mine", while "*.*" extracts the files that are not
  // yet there.
  ASSERT_TRUE(
      processes().Start(extract + "/L C:\\OUT C:\\CABS\\small.cab *.*", kShowHide, true).ok());
  EXPECT_EQ(files().ReadFile("C:\\OUT\\HELLO.TXT").value_or(""), "mine");
  EXPECT_EQ(files().ReadFile("C:\\OUT\\ATTRIB.EXE").value_or(""), "ATTRIB stand-in\r\n");
  // /E with no member names extracts everything, recreating the DOCS folder.
  ASSERT_TRUE(
      processes().Start(extract + "/E /Y /L C:\\OUT C:\\CABS\\small.cab", kShowHide, true).ok());
  EXPECT_EQ(files().ReadFile("C:\\OUT\\HELLO.TXT").value_or(""), "Hello from the cabinet.\r\n");
  EXPECT_EQ(files().ReadFile("C:\\OUT\\DOCS\\README.TXT").value_or(""), "Read me.\r\n");

  // A cabinet inside a cabinet, as the installation files hold the DOS tools, through the
  // program information file.
  ASSERT_TRUE(files().CopyFile("C:\\WINDOWS\\COMMAND\\EXTRACT.EXE", "C:\\OUT\\Extract.pif").ok());
  // The .pif copy of EXTRACT.EXE runs as the extractor. It first takes Ebd.cab out of BASE4.CAB,
  // and the next start extracts a member from that inner cabinet.
  PutCabinet("base4.cab", "C:\\CABS\\BASE4.CAB");
  ASSERT_TRUE(files().CreateDirectory("C:\\Tools").ok());
  ASSERT_TRUE(processes()
                  .Start("C:\\OUT\\Extract.pif /Y /L C:\\Tools C:\\CABS\\BASE4.CAB Ebd.cab",
                         kShowHide, true)
                  .ok());
  ASSERT_TRUE(processes()
                  .Start(extract + "/Y /L C:\\Tools C:\\Tools\\Ebd.cab Attrib.exe", kShowHide, true)
                  .ok());
  EXPECT_EQ(files().ReadFile("C:\\Tools\\ATTRIB.EXE").value_or(""), "ATTRIB stand-in\r\n");

  // Something that is no cabinet extracts nothing and says why.
  ASSERT_TRUE(
      processes().Start(extract + "/E /Y /L C:\\Tools C:\\WINDOWS\\WIN.COM", kShowHide, true).ok());
  std::vector<std::string> results;
  for (const auto& e : events())
    if (e.at("event") == "extract") results.push_back(e.at("files") + " " + e.at("status"));
  // One entry per extract event, as the file count followed by the status. The last entry, for
  // WIN.COM, records zero files and status 13.
  EXPECT_EQ(results, (std::vector<std::string>{"1 0", "2 0", "3 0", "1 0", "1 0", "0 13"}));
}

// The machine's own programs never reach a host file outside the drives, whatever the paths
// they are given or the names inside a cabinet hold: "..", links, drive letters, odd names.
TEST_F(ProcessesTest, OwnProgramsStayInsideTheDrives) {
  const fs::path drives = tm_.dir() / "drives";
  // A folder beside the machine, as a host folder that must stay out of reach.
  const fs::path beside = tm_.dir().string() + "-beside";
  fs::create_directories(beside);
  // Writes host files directly, bypassing the machine's FileSystem.
  auto hostWrite = [](const fs::path& file, const std::string& data) {
    std::ofstream(file, std::ios::binary) << data;
  };
  // Lists every path under the side folder, plus the top-level names in the machine directory
  // other than drives and events.log. The list is sorted so that two snapshots compare equal
  // unless a host file appeared or vanished outside the drives.
  auto outsideFiles = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(beside))
      names.push_back(e.path().string());
    for (const auto& e : fs::directory_iterator(tm_.dir()))
      if (e.path().filename() != "drives" && e.path().filename() != "events.log")
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // Importing this .reg text would create HKEY_CURRENT_USER\Outside, which the check after the run
  // looks for.
  const std::string reg = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Outside]\r\n\"v\"=\"x\"\r\n\r\n";
  hostWrite(tm_.dir() / "outside.reg", reg);
  hostWrite(beside / "outside.reg", reg);
  // OUTLINK makes the machine directory itself look like a folder on C:, and LINK.REG points at
  // the side folder's .reg file. Both paths look inside the drives.
  fs::create_directory_symlink(tm_.dir(), drives / "C" / "OUTLINK");
  fs::create_symlink(beside / "outside.reg", drives / "C" / "LINK.REG");
  ASSERT_TRUE(files().CreateDirectory("C:\\CABS").ok());
  ASSERT_TRUE(files().CreateDirectory("C:\\OUT").ok());
  // Entry names that climb with "..", carry a drive letter, use runs of dots, or start at a root.
  // Only ok.txt and rooted.txt are expected to land, both inside C:\OUT.
  ASSERT_TRUE(
      files()
          .WriteFile("C:\\CABS\\odd.cab", tools::MakeCabinet({{"..\\up1.txt", "1", {}},
                                                              {"a\\..\\..\\up2.txt", "2", {}},
                                                              {"C:\\up3.txt", "3", {}},
                                                              {"...\\up4.txt", "4", {}},
                                                              {"..../up5.txt", "5", {}},
                                                              {"\\rooted.txt", "6", {}},
                                                              {"ok.txt", "7", {}}}))
          .ok());
  // The snapshot is taken after the setup's own host writes, so only the runs below can change it.
  const std::vector<std::string> before = outsideFiles();

  std::vector<std::string> shown;
  processes().SetViewer([&](const std::string& host) { shown.push_back(host); });
  // Each line tries to reach a host file outside the drives. The routes are ".." past the drive
  // root, the two links, an extraction folder beyond C:, and a /C copy through OUTLINK.
  const std::string lines[] = {
      "regedit /e ..\\..\\..\\..\\..\\..\\up.reg",
      "regedit /e C:\\..\\..\\..\\" + beside.filename().string() + "\\up.reg",
      "regedit /e C:\\OUTLINK\\up.reg",
      "regedit /e \"C:\\WINDOWS\\..\\..\\..\\up.reg\" HKEY_CURRENT_USER",
      "regedit /s C:\\..\\..\\outside.reg",
      "regedit /s C:\\OUTLINK\\outside.reg",
      "regedit /s C:\\LINK.REG",
      "regedit /s ..\\..\\..\\..\\..\\" + beside.filename().string() + "\\outside.reg",
      "notepad C:\\OUTLINK\\outside.reg",
      "notepad C:\\LINK.REG",
      "notepad ..\\..\\..\\..\\..\\" + beside.filename().string() + "\\outside.reg",
      "C:\\WINDOWS\\COMMAND\\EXTRACT.EXE /E /Y /L C:\\..\\..\\..\\" + beside.filename().string() +
          " C:\\CABS\\odd.cab",
      "C:\\WINDOWS\\COMMAND\\EXTRACT.EXE /E /Y /L C:\\OUTLINK C:\\CABS\\odd.cab",
      "C:\\WINDOWS\\COMMAND\\EXTRACT.EXE /E /Y /L C:\\OUT C:\\CABS\\odd.cab",
      "C:\\WINDOWS\\COMMAND\\EXTRACT.EXE /C C:\\OUTLINK\\outside.reg C:\\copy.reg",
  };
  // Start succeeds even for refused lines, so a refusal shows only through its absent effects.
  for (const std::string& line : lines)
    EXPECT_TRUE(processes().Start(line, kShowHide, true).ok()) << line;

  EXPECT_EQ(outsideFiles(), before);
  EXPECT_EQ(registry().OpenKey(RootKey::CurrentUser, "Outside"), kErrorFileNotFound);
  // gtest evaluates the streamed message only on failure, so front() runs only when shown is not
  // empty.
  EXPECT_TRUE(shown.empty()) << shown.front();
  EXPECT_FALSE(files().Stat("C:\\copy.reg").ok());
  // Inside the drives, a cabinet's odd names stay below the folder or are refused.
  EXPECT_EQ(files().ReadFile("C:\\OUT\\ok.txt").value_or(""), "7");
  // The leading backslash of "\rooted.txt" is taken below the extraction folder, not at the drive
  // root.
  EXPECT_EQ(files().ReadFile("C:\\OUT\\rooted.txt").value_or(""), "6");
  for (const char* name : {"C:\\up1.txt", "C:\\up2.txt", "C:\\up3.txt", "C:\\up4.txt",
                           "C:\\up5.txt", "C:\\rooted.txt", "C:\\OUT\\up1.txt"})
    EXPECT_FALSE(files().Stat(name).ok()) << name;
  fs::remove_all(beside);
}

}  // namespace
}  // namespace keepora::platform
