// Opening a machine folder, machine.ini, the parts wired over the drives, and the event log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Json.h"
#include "platform/Machine.h"
#include "tests/support/Support.h"

namespace keepora::platform {
namespace {

namespace fs = std::filesystem;
using test::HostRead;
using test::HostWrite;

const char* const kMachineIni =
    "[Machine]\n"
    "Platform=1                    ; 1 = Windows 95/98/ME family, 2 = NT family\n"
    "Version=4.90                  ; major.minor\n"
    "WindowsDirectory=C:\\WIN\n"
    "SystemDirectory=C:\\WIN\\SYSTEM\n"
    "[Clock]\n"
    "Now=2001-06-15 09:30:00       ; the machine's time at start\n"
    "Waits=Virtual\n";

// A bare machine folder: machine.ini, C:\WIN and an empty user registry.
fs::path MakeMachine(const fs::path& dir, const std::string& ini = kMachineIni) {
  HostWrite(dir / "machine.ini", ini);
  fs::create_directories(dir / "drives" / "C" / "WIN" / "SYSTEM");
  HostWrite(dir / "drives" / "C" / "WIN" / "USER.DAT", "REGEDIT4\r\n\r\n");
  return dir;
}

TEST(MachineFactsTest, ReadsMachineIniWithComments) {
  test::TempDir dir;
  MakeMachine(dir.path());
  Result<MachineFacts> facts = ReadMachineFacts(dir.path() / "machine.ini");
  ASSERT_TRUE(facts.ok()) << facts.error().message;
  EXPECT_EQ(facts->platformId, 1);
  EXPECT_EQ(facts->version, "4.90");
  EXPECT_EQ(facts->Edition(), "ME");
  EXPECT_EQ(facts->windowsDirectory, "C:\\WIN");
  EXPECT_EQ(facts->systemDirectory, "C:\\WIN\\SYSTEM");
  ASSERT_TRUE(facts->now.has_value());
  EXPECT_EQ(facts->now->ToIso(), "2001-06-15 09:30:00");
  EXPECT_EQ(facts->waits, WaitMode::Virtual);

  // What FormatMachineIni writes reads back the same.
  HostWrite(dir.path() / "again.ini", FormatMachineIni(*facts));
  Result<MachineFacts> again = ReadMachineFacts(dir.path() / "again.ini");
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again->version, facts->version);
  EXPECT_EQ(again->windowsDirectory, facts->windowsDirectory);
  EXPECT_EQ(again->systemDirectory, facts->systemDirectory);
  EXPECT_EQ(again->now, facts->now);
  EXPECT_EQ(again->waits, facts->waits);

  MachineFacts host;  // the host clock: Now= stays empty
  HostWrite(dir.path() / "host.ini", FormatMachineIni(host));
  EXPECT_FALSE(ReadMachineFacts(dir.path() / "host.ini")->now.has_value());
}

TEST(MachineFactsTest, EditionsAndBadValues) {
  struct Edition {
    const char* version;
    const char* edition;
    int major, minor;
  } editions[] = {{"4.00", "95", 4, 0}, {"4.10", "98", 4, 10}, {"4.90", "ME", 4, 90}};
  for (const Edition& e : editions) {
    MachineFacts f;
    f.version = e.version;
    EXPECT_EQ(f.Edition(), e.edition);
    EXPECT_EQ(f.MajorVersion(), e.major);
    EXPECT_EQ(f.MinorVersion(), e.minor);
  }

  test::TempDir dir;
  for (const char* bad :
       {"[Machine]\nPlatform=3\n", "[Machine]\nVersion=four\n", "[Clock]\nNow=tomorrow\n",
        "[Clock]\nWaits=sometimes\n", "[Machine]\nWindowsDirectory=WINDOWS\n"}) {
    HostWrite(dir.path() / "machine.ini", bad);
    Result<MachineFacts> facts = ReadMachineFacts(dir.path() / "machine.ini");
    EXPECT_FALSE(facts.ok()) << bad;
    if (!facts.ok()) {
      EXPECT_NE(facts.error().message.find("machine.ini"), std::string::npos);
    }
  }
  EXPECT_EQ(ReadMachineFacts(dir.path() / "none.ini").code(), kErrorFileNotFound);
}

// The machine tool writes every fact; a file that lacks one (or is junk) is refused with the fact
// named, instead of a machine of default facts on the host clock.
TEST(MachineFactsTest, AMissingFactIsNamed) {
  test::TempDir dir;
  const std::string full = kMachineIni;
  struct Case {
    std::string ini, named;
  } cases[] = {
      {"", "[Machine] Platform is missing"},
      {"junk\x1a\x01 not an ini\n", "[Machine] Platform is missing"},
      {full.substr(0, full.find("[Clock]")), "[Clock] Now is missing"},
      {full.substr(0, full.find("Waits=")), "[Clock] Waits is missing"},
      {"[Machine]\nPlatform=1\nVersion=4.10\nWindowsDirectory=\nSystemDirectory=C:\\W\n",
       "[Machine] WindowsDirectory is missing"},
  };
  for (const Case& k : cases) {
    HostWrite(dir.path() / "machine.ini", k.ini);
    Result<MachineFacts> facts = ReadMachineFacts(dir.path() / "machine.ini");
    ASSERT_FALSE(facts.ok()) << k.ini;
    EXPECT_NE(facts.error().message.find(k.named), std::string::npos) << facts.error().message;
  }
  // Now may be empty: that is the host clock, said in so many words.
  std::string hostClock = full;
  hostClock.replace(hostClock.find("Now=") + 4, 19, "");
  HostWrite(dir.path() / "machine.ini", hostClock);
  ASSERT_TRUE(ReadMachineFacts(dir.path() / "machine.ini").ok());
  EXPECT_FALSE(ReadMachineFacts(dir.path() / "machine.ini")->now.has_value());
}

// Blanks, tabs and Ctrl-Z at the ends of a folder go as the profile functions trim them, also
// before a trailing backslash, so that a folder reads as the machine tool writes it back.
TEST(MachineFactsTest, FoldersReadAsTheyAreWrittenBack) {
  test::TempDir dir;
  for (const std::string folder :
       {"C:\\WIN \\", "C:\\WIN\t\\", "C:\\WIN\x1a", "C:\\WIN\x1a\\", " C:\\WIN \\\\ "}) {
    std::string ini = kMachineIni;
    ini.replace(ini.find("C:\\WIN\n"), 6, folder);
    HostWrite(dir.path() / "machine.ini", ini);
    Result<MachineFacts> facts = ReadMachineFacts(dir.path() / "machine.ini");
    ASSERT_TRUE(facts.ok()) << facts.error().message;
    EXPECT_EQ(facts->windowsDirectory, "C:\\WIN") << json::Quote(folder, json::Controls::Unicode);
    HostWrite(dir.path() / "again.ini", FormatMachineIni(*facts));
    EXPECT_EQ(ReadMachineFacts(dir.path() / "again.ini")->windowsDirectory, "C:\\WIN");
  }
}

TEST(MachineOpenTest, RefusesFoldersThatAreNoMachine) {
  test::TempDir dir;
  struct Case {
    const char* name;
    bool withIni, withDriveC;
    const char* message;
  } cases[] = {
      {"missing", false, false, "No machine folder"},
      {"empty", false, true, "no machine.ini"},
      {"nodrive", true, false, "no drives/C"},
  };
  for (const Case& k : cases) {
    const fs::path folder = dir.path() / k.name;
    if (std::string(k.name) != "missing") fs::create_directories(folder);
    if (k.withIni) HostWrite(folder / "machine.ini", kMachineIni);
    if (k.withDriveC) fs::create_directories(folder / "drives" / "C");
    Result<std::unique_ptr<Machine>> m = Machine::Open(folder);
    ASSERT_FALSE(m.ok()) << k.name;
    EXPECT_NE(m.error().message.find(k.message), std::string::npos) << m.error().message;
    EXPECT_FALSE(fs::exists(folder / "events.log"));
  }
}

TEST(MachineOpenTest, WiresThePartsOverTheDrives) {
  test::TempDir dir;
  MakeMachine(dir.path());
  Result<std::unique_ptr<Machine>> opened = Machine::Open(dir.path());
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  Machine& m = **opened;
  EXPECT_EQ(m.Facts().Edition(), "ME");
  EXPECT_EQ(m.clock().Now().ToIso(), "2001-06-15 09:30:00");
  EXPECT_FALSE(fs::exists(dir.path() / "events.log"));  // made when first written

  ASSERT_TRUE(m.profiles().WriteString("Keepora.ini", "Settings", "Name", "Alice"));
  EXPECT_EQ(HostRead(dir.path() / "drives" / "C" / "WIN" / "Keepora.ini"),
            "[Settings]\r\nName=Alice\r\n");
  EXPECT_TRUE(fs::exists(dir.path() / "profile.lock"));
  m.clock().Sleep(std::chrono::minutes(90));
  ASSERT_TRUE(m.files().WriteFile("C:\\later.txt", "x").ok());
  EXPECT_EQ(m.files().FileTime("C:\\LATER.TXT")->ToIso(), "2001-06-15 11:00:00");

  // The locale follows the registry's international settings.
  EXPECT_EQ(m.locale().FormatShortDate(m.clock().Now()), "6/15/2001");
  ASSERT_EQ(m.registry().CreateKey(RootKey::CurrentUser, "Control Panel\\International"),
            kErrorSuccess);
  ASSERT_EQ(m.registry().SetValue(RootKey::CurrentUser, "Control Panel\\International",
                                  "sShortDate", RegValue{kRegSz, std::string("dd.MM.yyyy\0", 11)}),
            kErrorSuccess);
  ASSERT_EQ(m.registry().SetValue(RootKey::CurrentUser, "Control Panel\\International",
                                  "sTimeFormat", RegValue{kRegSz, "HH:mm:ss"}),
            kErrorSuccess);
  EXPECT_EQ(m.locale().FormatShortDate(m.clock().Now()), "15.06.2001");
  EXPECT_EQ(m.locale().FormatTime(m.clock().Now()), "11:00:00");
  EXPECT_EQ(m.locale().ParseDate("01.02.2001"), (DateTime{2001, 2, 1, 0, 0, 0}));
}

// A registry write made while a profile write of the same program holds its lock (and the other
// way round) goes through: the two take different host locks. A child does the writes, so that a
// shared lock shows as a child stopped by its alarm instead of a test that never ends.
TEST(MachineOpenTest, ProfileAndRegistryWritesTakeTheirOwnLocks) {
  test::TempDir dir;
  MakeMachine(dir.path());
  Result<std::unique_ptr<Machine>> opened = Machine::Open(dir.path());
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  Machine& m = **opened;
  ASSERT_TRUE(m.profiles().WriteString("Keepora.ini", "S", "k", "1"));
  ASSERT_EQ(m.registry().CreateKey(RootKey::CurrentUser, "Software\\Keepora"), kErrorSuccess);
  for (const char* held : {"profile.lock", "registry.lock"}) {
    SCOPED_TRACE(held);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(10);
      // The lock of one kind of write is held here, as it is during that write.
      const int fd = ::open((dir.path() / held).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
      const bool profileHeld = std::string(held) == "profile.lock";
      const bool ok = profileHeld ? m.registry().SetValue(
                                        RootKey::CurrentUser, "Software\\Keepora", "v",
                                        RegValue{kRegSz, std::string("x\0", 2)}) == kErrorSuccess
                                  : m.profiles().WriteString("Keepora.ini", "S", "k", "2");
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(m.profiles().GetString("Keepora.ini", "S", "k", "", 255), "2");
  EXPECT_EQ(m.registry().QueryValue(RootKey::CurrentUser, "Software\\Keepora", "v")->data,
            std::string("x\0", 2));
  EXPECT_FALSE(fs::exists(dir.path() / "machine.lock"));
}

// A link in place of any host file or folder of the machine folder is refused, whether it leads
// to a file outside or to nothing yet: nothing outside the machine folder is made or read.
TEST(MachineOpenTest, RefusesLinksInPlaceOfItsOwnFiles) {
  for (const char* own :
       {"machine.ini", "events.log", "profile.lock", "registry.lock", "drives", "drives/C"}) {
    for (const bool outsideExists : {true, false}) {
      SCOPED_TRACE(std::string(own) + (outsideExists ? " to a file" : " to nothing"));
      test::TempDir dir;
      const fs::path machine = MakeMachine(dir.path() / "m");
      const fs::path outside = dir.path() / "outside";
      const fs::path place = machine / own;
      if (fs::is_directory(place)) {
        fs::rename(place, outside);
        fs::create_directory_symlink(outside, place);
      } else {
        if (outsideExists && fs::exists(place)) fs::rename(place, outside);
        if (outsideExists && !fs::exists(outside)) HostWrite(outside, "outside");
        fs::remove(place);
        fs::create_symlink(outside, place);
      }
      const std::string before = HostRead(outside);
      Result<std::unique_ptr<Machine>> m = Machine::Open(machine);
      ASSERT_FALSE(m.ok());
      EXPECT_NE(m.error().message.find("symbolic link"), std::string::npos) << m.error().message;
      EXPECT_EQ(fs::exists(outside), outsideExists || fs::is_directory(outside));
      if (!fs::is_directory(outside)) {
        EXPECT_EQ(HostRead(outside), before);
      }
    }
  }
}

// A lock file turned into a link while a machine is open: the write that needs it fails, and
// nothing is made outside.
TEST(MachineOpenTest, WritesNeverTakeTheirLockThroughALink) {
  test::TempDir dir;
  MakeMachine(dir.path() / "m");
  Result<std::unique_ptr<Machine>> opened = Machine::Open(dir.path() / "m");
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  Machine& m = **opened;
  fs::create_symlink(dir.path() / "p.lock", dir.path() / "m" / "profile.lock");
  fs::create_symlink(dir.path() / "r.lock", dir.path() / "m" / "registry.lock");
  EXPECT_FALSE(m.profiles().WriteString("Keepora.ini", "S", "k", "1"));
  EXPECT_NE(m.registry().CreateKey(RootKey::CurrentUser, "Software\\Keepora"), kErrorSuccess);
  EXPECT_FALSE(fs::exists(dir.path() / "p.lock"));
  EXPECT_FALSE(fs::exists(dir.path() / "r.lock"));
  EXPECT_FALSE(m.files().Stat("C:\\WIN\\Keepora.ini").ok());
}

// A write the host cannot carry out is kept for the end of the run and named in the events log;
// a refusal the programs expect of Windows is not.
TEST(MachineOpenTest, WritesTheHostRefusesAreRecorded) {
  test::TempDir dir;
  MakeMachine(dir.path());
  Result<std::unique_ptr<Machine>> opened = Machine::Open(dir.path());
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  Machine& m = **opened;
  ASSERT_TRUE(m.files().WriteFile("C:\\WIN\\ro.txt", "old").ok());
  ASSERT_TRUE(m.files().SetAttributes("C:\\WIN\\ro.txt", kAttrReadOnly).ok());
  EXPECT_FALSE(m.files().WriteFile("C:\\WIN\\ro.txt", "new").ok());
  EXPECT_FALSE(m.files().WriteFile("C:\\Missing\\a.txt", "new").ok());
  EXPECT_TRUE(m.FailedWrites().empty());

  // A child whose files may not grow past 1000 bytes stands for a full disk.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      1000, 1000
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool failed = !m.files().WriteFile("C:\\WIN\\big.txt", std::string(5000, 'x')).ok();
    const auto& recorded = m.FailedWrites();
    ::_exit(failed && recorded.size() == 1 && recorded[0].file == "C:\\WIN\\big.txt" &&
                    recorded[0].reason == "File too large"
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string log = HostRead(dir.path() / "events.log");
  EXPECT_NE(log.find("\"event\":\"write failed\",\"file\":\"C:\\\\WIN\\\\big.txt\","
                     "\"reason\":\"File too large\"}"),
            std::string::npos)
      << log;
  EXPECT_FALSE(m.files().Stat("C:\\WIN\\big.txt").ok());
}

TEST(EventLogTest, JsonQuoting) {
  struct Case {
    std::string text, json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"C:\\WINDOWS", "\"C:\\\\WINDOWS\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\rb\nc\td", "\"a\\u000db\\u000ac\\u0009d\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"caf\xe9", "\"caf\\u00e9\""},
      {"\x93q\x94", "\"\\u201cq\\u201d\""},  // the machine's text is Windows-1252
      {"", "\"\""},
  };
  for (const Case& k : cases) EXPECT_EQ(json::Quote(k.text, json::Controls::Unicode), k.json);
}

TEST(EventLogTest, ConcurrentAppendsKeepWholeLines) {
  test::TempDir dir;
  const Clock clock(DateTime{2001, 6, 15, 9, 30, 0}, WaitMode::Virtual);
  constexpr int kThreads = 4, kEvents = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      EventLog log(dir.path() / "events.log", clock);  // each program has its own log object
      for (int i = 0; i < kEvents; ++i)
        log.Append("start", {{"program", std::string(200, static_cast<char>('a' + t))},
                             {"n", static_cast<long long>(i)},
                             {"wait", i % 2 == 0}});
    });
  for (std::thread& t : threads) t.join();

  std::ifstream in(dir.path() / "events.log");
  std::string line;
  int lines = 0;
  const std::string prefix = "{\"time\":\"2001-06-15 09:30:00\",\"event\":\"start\",\"program\":\"";
  while (std::getline(in, line)) {
    ++lines;
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
    const char c = line[prefix.size()];
    EXPECT_EQ(line.substr(prefix.size(), 200), std::string(200, c)) << line;
    EXPECT_EQ(line.back(), '}');
    EXPECT_TRUE(line.find(",\"wait\":true}") != std::string::npos ||
                line.find(",\"wait\":false}") != std::string::npos);
  }
  EXPECT_EQ(lines, kThreads * kEvents);
}

}  // namespace
}  // namespace keepora::platform
