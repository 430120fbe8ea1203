// The known-threat markers and the watch-out list before leaving Windows: an alarm ends Exit
// before its dialog, so the user stays in Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Settings.h"
#include "tests/support/ExitRig.h"

namespace keepora {
namespace {

namespace key = settings::key;
namespace section = settings::section;
using test::ExitRig;
using test::RunResult;

constexpr const char* kCancel = "click Command2";
// Every alarm message starts with this abort line and two carriage returns, followed by the
// marker's own text.
constexpr const char* kAborted = "Shut Down will be ABORTED!!!\r\r";
constexpr const char* kNullMarker =
    "A virus has been detected (Win95/DUPATOR!). Do not reboot, run your anti virus program now ! "
    "! The file found C:\\NULL is a known file for this virus. For more information go to "
    "http://www.keepora2001.com/virus/dupator.htm";
constexpr const char* kOpasoft = "A virus has been detected (opasoft). ! ! ! ! ";
constexpr const char* kNullExplained =
    "to stop checking for C:\\Null file change this line to Null equals 1";

// Here the dialog counts as shown if any state of Form1 was recorded.
bool DialogShown(const RunResult& run) {
  return !test::WindowStates(run, "Form1").empty();
}

TEST(ThreatMarkers, NullFileAlarmsAboveTheHarmlessSize) {
  struct Case {
    const char* name;
    std::size_t size;
    const char* nullSwitch;  // nullptr: the key is absent
    bool alarm;
  };
  // C:\NULL alarms from 1504 bytes up. A Null value of 1 turns the test off, while the explanatory
  // text leaves it on. Each run ends with the Null key holding the value given, or that text when
  // none was set.
  const Case cases[] = {
      {"1503 bytes", 1503, nullptr, false},
      {"1504 bytes", 1504, nullptr, true},
      {"1504 bytes, test switched off", 1504, "1", false},
      {"1504 bytes, explained switch", 1504, kNullExplained, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExitRig rig;
    // The Windows folder's copy of Kernel32.dll matches the System folder's: no other alarm.
    rig.Write(rig.W() + "\\Kernel32.dll", rig.Read(rig.S() + "\\KERNEL32.DLL"));
    rig.Write("C:\\NULL", std::string(c.size, 'n'));
    rig.Setting(section::kSystemCheck, key::kCountWindows, "");  // folder counts stay quiet
    if (c.nullSwitch != nullptr) rig.Setting(section::kSystemCheck, key::kNull, c.nullSwitch);
    // An alarm run needs one OK for its box and never reaches the dialog; a quiet run needs Cancel
    // for the dialog.
    const RunResult run = c.alarm ? rig.Run("", {"OK"}) : rig.Run("", {kCancel});
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.alarm) {
      ASSERT_EQ(run.MessageTexts(), std::vector<std::string>{std::string(kAborted) + kNullMarker});
      EXPECT_EQ(run.MessageBoxes()[0].icon, "critical");
      EXPECT_EQ(run.MessageBoxes()[0].caption, "Keepora 2001");
      EXPECT_FALSE(DialogShown(run));
    } else {
      EXPECT_TRUE(run.MessageTexts().empty());
      EXPECT_TRUE(DialogShown(run));
    }
    EXPECT_EQ(rig.Setting(section::kSystemCheck, key::kNull),
              c.nullSwitch != nullptr ? c.nullSwitch : kNullExplained);
  }
}

TEST(ThreatMarkers, KernelCopyAndOpasoftMarkers) {
  struct Case {
    const char* name;
    const char* windowsKernel;  // nullptr: none in the Windows folder; "=": the System copy
    const char* marker;         // a file put into the Windows folder, or nullptr
    std::string alarm;          // "" none
  };
  const std::string kernelAlarm =
      "A virus has been detected (Win95/DUPATOR!). Do not reboot, run your anti virus program now "
      "! ! The file found c:\\windows\\kernel32.dll is a known file for this virus.  For more "
      "information go to http://www.keepora2001.com/virus/dupator.htm";
  // Copies of different sizes raise the kernel alarm. Equal copies skip the marker search, so
  // Marco!.scr goes unreported. With no Windows copy the markers are looked for, and the
  // upper-case BRASIL.PIF still matches.
  const Case cases[] = {
      {"two copies of different sizes", "MZ other", nullptr, kernelAlarm},
      {"equal copies: the markers are not looked for", "=", "Marco!.scr", ""},
      {"only Marco!.scr", nullptr, "Marco!.scr", kOpasoft},
      {"Brasil.pif", nullptr, "BRASIL.PIF", kOpasoft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExitRig rig;
    rig.Setting(section::kSystemCheck, key::kCountWindows, "");
    if (c.windowsKernel != nullptr)
      rig.Write(rig.W() + "\\Kernel32.dll", std::string(c.windowsKernel) == "="
                                                ? rig.Read(rig.S() + "\\KERNEL32.DLL")
                                                : c.windowsKernel);
    if (c.marker != nullptr) rig.Write(rig.W() + "\\" + c.marker, "x");
    const RunResult run = c.alarm.empty() ? rig.Run("", {kCancel}) : rig.Run("", {"OK"});
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.alarm.empty()) {
      EXPECT_TRUE(run.MessageTexts().empty());
      EXPECT_TRUE(DialogShown(run));
    } else {
      EXPECT_EQ(run.MessageTexts(), std::vector<std::string>{kAborted + c.alarm});
      EXPECT_FALSE(DialogShown(run));
    }
  }
}

TEST(ThreatMarkers, WatchOutListStopsAtTheFirstFileFound) {
  ExitRig rig;
  rig.Write(rig.W() + "\\Evil.dll", "x");
  rig.Write("C:\\Later.exe", "x");
  // Malformed lines come first: an overlong line, one with non-printing bytes, a quoted path and
  // paths climbing above the root. None of them, nor the absent C:\Gone.dll, raises an alarm.
  const std::string hostile[] = {
      std::string(5000, 'A'),
      std::string("C:\\bin\x01\x02\xff", 9),
      "\"C:\\WINDOWS\\Evil.dll\"",
      "C:\\..\\..\\..\\..\\..\\etc\\passwd",
      "..\\..\\..\\..\\..\\..\\etc\\hostname",
  };
  std::string list;
  for (const auto& line : hostile) list += line + "\r\n";
  // The mixed-case line matches the Evil.dll written in the Windows folder and is reported as
  // typed, though the quoted form of that path did not match. Later.exe exists too but is not
  // reported, because the search stops at the first file found.
  list += "C:\\Gone.dll\r\nc:\\windows\\EVIL.DLL\r\nC:\\Later.exe\r\n";
  rig.Write("C:\\Keepora\\Lookfor.lib", list);

  const RunResult run = rig.Run("", {"OK"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(
      run.MessageTexts(),
      std::vector<std::string>{
          "c:\\windows\\EVIL.DLL has been found on your computer. Shut down will be aborted."});
  EXPECT_EQ(run.MessageBoxes()[0].caption, "Shutaway");
  EXPECT_EQ(run.MessageBoxes()[0].icon, "critical");
  EXPECT_FALSE(DialogShown(run));

  // Without a boot record the list is not read at all.
  rig.Setting(section::kSystemCheck, key::kCountWindows, "");
  // The list file is unchanged, so the blanked key is the only difference from the alarmed run.
  const RunResult quiet = rig.Run("", {kCancel});
  EXPECT_TRUE(quiet.MessageTexts().empty());
  EXPECT_TRUE(DialogShown(quiet));
}

}  // namespace
}  // namespace keepora
