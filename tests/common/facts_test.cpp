// The machine's facts as start-up reads them, the file helpers and the window helper.
#include <gtest/gtest.h>

#include <fstream>

#include "common/FileOperations.h"
#include "common/GeneralApi.h"
#include "tests/common/CommonFixture.h"

namespace keepora::test {
namespace {

// A machine whose reported directories are the ones given.
std::unique_ptr<platform::Machine> MachineReporting(const TestMachine& tm,
                                                    const std::string& windows,
                                                    const std::string& system) {
  const auto ini = tm.dir() / "machine.ini";
  auto facts = platform::ReadMachineFacts(ini);
  EXPECT_TRUE(facts.ok());
  facts->windowsDirectory = windows;
  facts->systemDirectory = system;
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << platform::FormatMachineIni(*facts);
  return tm.Open();
}

TEST(Facts, DirectoriesAreCutFromTheSpaceFilledBuffer) {
  TestMachine tm;
  struct Case {
    std::string reported, expected;
    bool ok;
  };
  const Case cases[] = {
      {"C:\\WINDOWS", "C:\\WINDOWS", true},
      {"C:\\", "C:\\", true},  // a Windows directory at a drive's root keeps its backslash
      {"D:\\WIN 98", "D:\\WIN 98", true},
      // 254 characters fill the buffer with the terminator as its last character: the first
      // cut takes the terminator and the second the last letter.
      {"C:\\" + std::string(251, 'W'), "C:\\" + std::string(250, 'W'), true},
      // Too long for the buffer: the system writes nothing, and the value stays empty.
      {"C:\\" + std::string(260, 'W'), "", false},
  };
  for (const auto& c : cases) {
    auto machine = MachineReporting(tm, c.reported, c.reported + "\\SYSTEM");
    ASSERT_TRUE(machine);
    RecordingUi ui;
    Program p(*machine, ui, "Safe", "");
    EXPECT_EQ(p.Step("windows", [&] { ReadWindowsDirectory(p); }), c.ok) << c.reported;
    EXPECT_EQ(p.WindowsDirectory, c.expected) << c.reported;
  }
  auto machine = MachineReporting(tm, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
  RecordingUi ui;
  Program p(*machine, ui, "Safe", "");
  ReadSystemDirectory(p);
  EXPECT_EQ(p.SystemDirectory, "C:\\WINDOWS\\SYSTEM");
}

TEST(Facts, VersionHasFourCharactersAndThePlatform) {
  const std::pair<std::string, std::string> cases[] = {
      {"95", "4.00"}, {"98", "4.10"}, {"ME", "4.90"}};
  for (const auto& [edition, version] : cases) {
    ProgramOnMachine env(ProgramOnMachine::Recipe(edition));
    EXPECT_EQ(env.program.WindowsVersion, version);
    EXPECT_EQ(env.program.PlatformId, 1);
  }
  ProgramOnMachine nt(ProgramOnMachine::Recipe("98", 2));
  EXPECT_EQ(nt.program.PlatformId, 2);
}

class FileHelpers : public ::testing::Test {
 protected:
  ProgramOnMachine env;
  Program& p = env.program;
};

TEST_F(FileHelpers, FileExists) {
  ASSERT_TRUE(env.machine->files().WriteFile("C:\\Keepora\\Long file name.txt", "x").ok());
  // The live registry file hidden and system: the open for reading still finds it.
  ASSERT_TRUE(
      env.machine->files()
          .SetAttributes("C:\\WINDOWS\\SYSTEM.DAT", platform::kAttrHidden | platform::kAttrSystem)
          .ok());
  const std::pair<std::string, bool> cases[] = {
      {"C:\\Io.sys", true},  // hidden, system and read-only
      {"C:\\IO.SYS\\", true},
      {"c:\\windows\\win.ini", true},
      {"C:\\WINDOWS\\SYSTEM.DAT", true},
      {"C:\\Keepora\\Long file name.txt", true},
      {"C:\\Keepora\\LONGFI~1.TXT", true},
      {"C:\\Nothing.sys", false},
      {"C:\\NoFolder\\Nothing.sys", false},
      {"C:\\WINDOWS", false},  // a folder is no file
      {"", false},
      {":\\IO.sys", false},  // an empty host drive letter
      {"Q:\\IO.SYS", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(FileExists(p, path), expected) << path;
}

TEST_F(FileHelpers, FolderExists) {
  ASSERT_TRUE(env.machine->files().CreateDirectory("C:\\Empty").ok());
  const std::pair<std::string, bool> cases[] = {
      {"C:\\Keepora", true}, {"C:\\Keepora\\", true}, {"C:\\Keepora  ", true},
      {"c:\\keepora", true}, {"C:\\Empty", true},     {"C:\\", true},
      {"C:\\Io.sys", false}, {"C:\\Missing", false},  {"C:\\Missing\\", false},
      {"", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(FolderExists(p, path), expected) << path;
}

TEST_F(FileHelpers, ShortPathOf) {
  EXPECT_EQ(ShortPathOf(p, "C:\\Program Files"), "C:\\PROGRA~1");
  EXPECT_EQ(ShortPathOf(p, "C:\\Program Files\\Nothing Here.exe"), "");
  EXPECT_EQ(ShortPathOf(p, "C:\\WINDOWS\\WIN.INI"), "C:\\WINDOWS\\WIN.INI");
}

TEST_F(FileHelpers, FileVersionOf) {
  EXPECT_EQ(FileVersionOf(p, "C:\\WINDOWS\\SYSTEM\\SHLWAPI.DLL"), "4.72.3110.0");
  EXPECT_EQ(FileVersionOf(p, "C:\\WINDOWS\\WIN.INI"), "");
  EXPECT_EQ(FileVersionOf(p, "C:\\WINDOWS\\SYSTEM\\NOSUCH.DLL"), "");
}

TEST_F(FileHelpers, PrimitivesFailTheStep) {
  EXPECT_FALSE(p.Step("len", [&] { FileLen(p, "C:\\Missing.sys"); }));
  EXPECT_FALSE(p.Step("attr", [&] { SetAttr(p, "C:\\Missing.sys", 0); }));
  EXPECT_FALSE(p.Step("kill", [&] { Kill(p, "C:\\IO.SYS"); }));  // read-only
  EXPECT_TRUE(FileExists(p, "C:\\IO.SYS"));
  EXPECT_EQ(p.FailedSteps(), (std::vector<std::string>{"len", "attr", "kill"}));
  EXPECT_TRUE(p.Step("lines", [&] { WriteTextLines(p, "C:\\T.txt", {"a", "b"}); }));
  EXPECT_EQ(ReadTextFile(p, "C:\\T.txt"), "a\r\nb\r\n");
}

TEST_F(FileHelpers, SetTopmostOnlyForMinusOneAndZero) {
  platform::Window window("Form2", "");
  SetTopmost(p, window, 1);
  EXPECT_FALSE(window.topmost);
  EXPECT_TRUE(env.ui.updated.empty());
  SetTopmost(p, window, -1);
  EXPECT_TRUE(window.topmost);
  SetTopmost(p, window, 2);
  EXPECT_TRUE(window.topmost);
  SetTopmost(p, window, 0);
  EXPECT_FALSE(window.topmost);
  EXPECT_EQ(env.ui.updated.size(), 2u);
}

}  // namespace
}  // namespace keepora::test
