// Profile access: the 255-character read, the 16-bit number and the silent write.
#include <gtest/gtest.h>

#include "common/Settings.h"
#include "tests/common/CommonFixture.h"

namespace keepora::test {
namespace {

// Writes raw ini text and reads it back through the program's profile functions on a default
// machine.
class ProfileTest : public ::testing::Test {
 protected:
  // Writes straight to the file in the Windows directory, bypassing the profile functions.
  void Put(const std::string& content) {
    ASSERT_TRUE(env.machine->files().WriteFile("C:\\WINDOWS\\Keepora.ini", content).ok());
  }
  std::string Read(const std::string& file, const std::string& section, const std::string& key) {
    return ReadProfileText(env.program, file, section, key);
  }
  ProgramOnMachine env;
};

// An empty value, a missing key, a missing section and a missing file all read as "", so a caller
// cannot tell them apart.
TEST_F(ProfileTest, EmptyAndAbsentValuesReadAlike) {
  Put("[START]\r\nBoot=\r\nADate=6/1/2001\r\n");
  EXPECT_EQ(Read("Keepora.ini", "START", "Boot"), "");
  EXPECT_EQ(Read("Keepora.ini", "START", "Shortcut"), "");
  EXPECT_EQ(Read("Keepora.ini", "NoSuchSection", "Boot"), "");
  EXPECT_EQ(Read("Missing.ini", "START", "Boot"), "");
  EXPECT_EQ(Read("Keepora.ini", "START", "ADate"), "6/1/2001");
}

// A bare file name resolves to the file in the Windows directory, and section and key names match
// in any case.
TEST_F(ProfileTest, BareNameAndFullPathAndAnyCaseAddressOneValue) {
  WriteProfileText(env.program, settings::kFile, "FAILSAFE", "SC", "1");
  EXPECT_EQ(Read("C:\\WINDOWS\\Keepora.ini", "FailSafe", "sc"), "1");
  EXPECT_EQ(Read("KEEPORA.INI", "failsafe", "SC"), "1");
  WriteProfileText(env.program, "C:\\WINDOWS\\Keepora.ini", "LOG", "SYSTEM.INI", "120");
  EXPECT_EQ(Read("keepora.ini", "Log", "System.ini"), "120");
}

// The 255-character buffer holds 254 characters plus the terminator, so the 300 x's come back as
// 254.
TEST_F(ProfileTest, LongValueIsCutTo254Characters) {
  Put("[Users]\r\n1=" + std::string(300, 'x') + "\r\n");
  EXPECT_EQ(Read("Keepora.ini", "Users", "1"), std::string(254, 'x'));
}

// A new file gets its section header and the key with nothing after "=", each line ending in CRLF.
TEST_F(ProfileTest, EmptyValueIsWrittenAsKeyWithNothingAfterEquals) {
  WriteProfileText(env.program, settings::kFile, "Screen", "Resolution", "");
  auto content = env.machine->files().ReadFile("C:\\WINDOWS\\Keepora.ini");
  ASSERT_TRUE(content.ok());
  EXPECT_EQ(*content, "[Screen]\r\nResolution=\r\n");
}

// Neither the read-only file nor the missing folder fails the step or shows a box, and the stored
// value stays 2.
TEST_F(ProfileTest, FailedWriteIsSilent) {
  Put("[START]\r\nBoot=2\r\n");
  ASSERT_TRUE(
      env.machine->files().SetAttributes("C:\\WINDOWS\\Keepora.ini", platform::kAttrReadOnly).ok());
  EXPECT_TRUE(env.program.Step("write", [&] {
    WriteProfileText(env.program, settings::kFile, "START", "Boot", "0");
    WriteProfileText(env.program, "C:\\NoFolder\\X.ini", "A", "B", "C");
  }));
  EXPECT_EQ(Read("Keepora.ini", "START", "Boot"), "2");
  EXPECT_TRUE(env.ui.boxes.empty());
}

TEST_F(ProfileTest, NumbersAreNarrowedTo16BitsOrFailTheStep) {
  struct Case {
    std::string value;
    bool ok;
    int16_t number;
  };
  // Leading digits are read, so "12abc" gives 12. Text without digits gives 0, and a leading space
  // is skipped. Only values outside the 16-bit range fail the step, "32768" being one past the
  // largest.
  const Case cases[] = {{"12abc", true, 12}, {"abc", true, 0},       {"-5", true, -5},
                        {" 42", true, 42},   {"32767", true, 32767}, {"-32768", true, -32768},
                        {"32768", false, 0}, {"-32769", false, 0},   {"99999999999", false, 0}};
  for (const auto& c : cases) {
    Put("[Other]\r\nSet=" + c.value + "\r\n");
    // Starting at -1 shows that a case expecting 0 really assigned 0.
    int16_t number = -1;
    const bool ok = env.program.Step(
        "read", [&] { number = ReadProfileNumber(env.program, "Keepora.ini", "OTHER", "set"); });
    EXPECT_EQ(ok, c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(number, c.number) << c.value;
    }
  }
  // A missing key reads as 0 and does not fail.
  EXPECT_EQ(ReadProfileNumber(env.program, "Keepora.ini", "Other", "Missing"), 0);
}

}  // namespace
}  // namespace keepora::test
