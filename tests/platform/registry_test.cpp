/*
 * Tests for Registry, which keeps the keys of a Windows 9x machine as REGEDIT4 text in SYSTEM.DAT,
 * USER.DAT and, on ME, CLASSES.DAT under a host directory that acts as drive C:. Each test builds
 * a RegistryFiles fixture and opens one or more Registry objects on it through a FileSystem.
 * Results are checked both through the API and by reading the host files directly. A second Open()
 * is the usual way to prove that a change reached the file and did not stay in memory. The cases
 * cover type round trips, key case, which root goes in which file, export and import, damaged or
 * missing files, edits made outside the registry, concurrent writers and the cost of repeated
 * reads.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "tests/support/Support.h"

namespace keepora::platform {
namespace {

namespace fs = std::filesystem;
using test::HostRead;
using test::HostWrite;

// REG_SZ data here carries its terminator, so Sz("one").data is the 4 bytes "one\0". Expected
// strings in every test are built through Sz so they include that NUL.
RegValue Sz(const std::string& text) {
  return {kRegSz, text + std::string(1, '\0')};
}
RegValue Dword(uint32_t n) {
  std::string d;
  // Little-endian byte order: Dword(10) gives 0a 00 00 00, which the file shows as dword:0000000a.
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  return {kRegDword, d};
}

// A machine's drive C: with an empty registry in C:\WINDOWS, and registries opened on it.
class RegistryFiles {
 public:
  // platformId 1 gives the 9x delete rules and 2 the NT ones. Only edition "ME" gets a
  // CLASSES.DAT, so tests check fs::exists before reading it.
  explicit RegistryFiles(const std::string& edition = "98", int platformId = 1)
      : edition_(edition), platformId_(platformId) {
    fs::create_directories(Windows());
    HostWrite(Windows() / "SYSTEM.DAT", "REGEDIT4\r\n\r\n");
    HostWrite(Windows() / "USER.DAT", "REGEDIT4\r\n\r\n");
    if (edition == "ME") HostWrite(Windows() / "CLASSES.DAT", "REGEDIT4\r\n\r\n");
    // The FileSystem is rooted at "drives", so the path C:\WINDOWS maps to drives/C/WINDOWS, where
    // the empty registry files were just written.
    files_ = std::make_unique<FileSystem>(dir_.path() / "drives", clock_);
  }
  fs::path Windows() const { return dir_.path() / "drives" / "C" / "WINDOWS"; }
  std::string Text(const std::string& file) const { return HostRead(Windows() / file); }
  FileSystem& files() { return *files_; }
  // Each call makes an independent Registry over the same files and the same lock path, much as a
  // separate program would.
  std::unique_ptr<Registry> Open() {
    return std::make_unique<Registry>(*files_, "C:\\WINDOWS", edition_, platformId_,
                                      dir_.path() / "machine.lock");
  }

 private:
  test::TempDir dir_;
  std::string edition_;
  int platformId_;
  // Fixed start time, with WaitMode::Virtual, handed to the FileSystem built in the constructor.
  Clock clock_{DateTime{2001, 6, 15, 9, 30, 0}, WaitMode::Virtual};
  std::unique_ptr<FileSystem> files_;
};

constexpr RootKey HKCR = RootKey::ClassesRoot;
constexpr RootKey HKLM = RootKey::LocalMachine;
constexpr RootKey HKCU = RootKey::CurrentUser;

// The list mixes edge cases: an unterminated string, empty data, an embedded CRLF, 8-bit bytes in
// a name and in data, a 1-byte DWORD, type 11, and a name with quotes and a backslash.
TEST(Registry, EveryValueTypeSurvivesTheFileAndReadsBackByteForByte) {
  RegistryFiles m;
  std::string longBinary;
  // 200 bytes at three characters each ("00,") need several lines, which exercises the 80-column
  // continuation checked at the end.
  for (int i = 0; i < 200; ++i) longBinary.push_back(static_cast<char>(i));
  const std::vector<std::pair<std::string, RegValue>> values = {
      {"", Sz("default")},
      {"Plain", Sz("C:\\WINDOWS\\NOTEPAD.EXE \"quoted\"")},
      {"NoNul", {kRegSz, "stored without its terminator"}},
      {"Empty", {kRegSz, ""}},
      {"Lines", Sz("one\r\ntwo")},
      {"Eight bit \xE9", Sz("caf\xE9 \x80")},
      {"Expand", {kRegExpandSz, std::string("%SystemRoot%\\x", 14) + '\0'}},
      {"Binary", {kRegBinary, std::string("\x01\x0A\x00\xFF", 4)}},
      {"LongBinary", {kRegBinary, longBinary}},
      {"Dword", Dword(0xFFFFFFFF)},
      {"ShortDword", {kRegDword, std::string("\x05", 1)}},
      {"BigEndian", {kRegDwordBigEndian, std::string("\x00\x00\x00\x05", 4)}},
      {"Multi", {kRegMultiSz, std::string("a\0b\0\0", 5)}},
      {"None", {kRegNone, ""}},
      {"ResourceList", {kRegResourceList, std::string("\x10\x20", 2)}},
      {"Qword", {11, std::string(8, '\x7F')}},
      {"Name \"with\" \\ marks", Sz("v")},
  };
  auto reg = m.Open();
  ASSERT_EQ(reg->CreateKey(HKLM, "Software\\Test"), kErrorSuccess);
  for (const auto& [name, value] : values)
    ASSERT_EQ(reg->SetValue(HKLM, "Software\\Test", name, value), kErrorSuccess) << name;

  // Nothing is shared with reg, so every value below must come back from the file text alone.
  auto fresh = m.Open();  // parses SYSTEM.DAT anew
  for (const auto& [name, value] : values) {
    // The key is spelled in different case from when it was written, so lookup after a reload must
    // ignore case.
    auto got = fresh->QueryValue(HKLM, "SOFTWARE\\test", name);
    ASSERT_TRUE(got.ok()) << name;
    EXPECT_EQ(got->type, value.type) << name;
    EXPECT_EQ(got->data, value.data) << name;
  }
  EXPECT_EQ(fresh->CountValues(HKLM, "Software\\Test").value_or(0), values.size());
  auto names = fresh->ValueNames(HKLM, "Software\\Test");
  ASSERT_TRUE(names.ok());
  ASSERT_EQ(names->size(), values.size());
  // Value names come back in the order they were first set, and the default value's name is the
  // empty string.
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ((*names)[i], values[i].first);

  // The registry editor's forms, as other registry tools read them.
  const std::string text = m.Text("SYSTEM.DAT");
  // rfind(..., 0) == 0 is a starts-with check. The parent Software gets its own section with no
  // values, followed by a blank line.
  EXPECT_EQ(text.rfind("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n", 0), 0u) << text;
  // Backslashes and quotes are escaped, the default value is written as @, and type 11 appears as
  // hex(b).
  for (const char* line :
       {"@=\"default\"\r\n", "\"Plain\"=\"C:\\\\WINDOWS\\\\NOTEPAD.EXE \\\"quoted\\\"\"\r\n",
        "\"Dword\"=dword:ffffffff\r\n", "\"Binary\"=hex:01,0a,00,ff\r\n",
        "\"Multi\"=hex(7):61,00,62,00,00\r\n", "\"None\"=hex(0):\r\n",
        "\"Qword\"=hex(b):7f,7f,7f,7f,7f,7f,7f,7f\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Long data is continued on the next lines, none longer than 80 characters.
  std::istringstream lines(text);
  // getline splits on '\n' and leaves the '\r', so the 80-character limit counts the CR as well.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(Registry, KeysMatchWithoutCaseAndKeepTheirSpelling) {
  RegistryFiles m;
  auto reg = m.Open();
  EXPECT_EQ(reg->CreateKey(HKLM, "Software\\Vendor\\Product"), kErrorSuccess);
  EXPECT_EQ(reg->CreateKey(HKLM, "SOFTWARE\\VENDOR\\Second"), kErrorSuccess);
  EXPECT_EQ(reg->OpenKey(HKLM, "software\\vendor\\PRODUCT"), kErrorSuccess);
  // Looked up as "SOFTWARE", but the subkey is reported with the spelling it was created with.
  EXPECT_EQ(reg->EnumKey(HKLM, "SOFTWARE", 0).value_or(""), "Vendor");
  EXPECT_EQ(reg->EnumKey(HKLM, "Software\\Vendor", 0).value_or(""), "Product");
  EXPECT_EQ(reg->EnumKey(HKLM, "Software\\Vendor", 1).value_or(""), "Second");
  // Past the last subkey the result is kErrorNoMoreItems; a missing key gives kErrorFileNotFound
  // instead.
  EXPECT_EQ(reg->EnumKey(HKLM, "Software\\Vendor", 2).code(), kErrorNoMoreItems);
  EXPECT_EQ(reg->EnumKey(HKLM, "Software\\Nothing", 0).code(), kErrorFileNotFound);

  ASSERT_EQ(reg->SetValue(HKLM, "Software\\Vendor", "Path", Sz("one")), kErrorSuccess);
  // Setting "PATH" replaces "Path": one value remains, it keeps its first spelling, and it takes
  // the new data.
  ASSERT_EQ(reg->SetValue(HKLM, "Software\\Vendor", "PATH", Sz("two")), kErrorSuccess);
  EXPECT_EQ(reg->CountValues(HKLM, "Software\\Vendor").value_or(0), 1u);
  EXPECT_EQ(reg->ValueNames(HKLM, "Software\\Vendor").value().at(0), "Path");
  EXPECT_EQ(reg->QueryValue(HKLM, "Software\\Vendor", "path")->data, Sz("two").data);

  // Missing keys and values report "file not found"; a write to a missing key creates nothing.
  EXPECT_EQ(reg->OpenKey(HKLM, "Software\\Missing"), kErrorFileNotFound);
  EXPECT_EQ(reg->QueryValue(HKLM, "Software\\Missing", "x").code(), kErrorFileNotFound);
  EXPECT_EQ(reg->QueryValue(HKLM, "Software\\Vendor", "x").code(), kErrorFileNotFound);
  EXPECT_EQ(reg->CountValues(HKLM, "Software\\Missing").code(), kErrorFileNotFound);
  EXPECT_EQ(reg->SetValue(HKLM, "Software\\Missing", "x", Sz("y")), kErrorFileNotFound);
  EXPECT_EQ(reg->OpenKey(HKLM, "Software\\Missing"), kErrorFileNotFound);
  // The failed SetValue and OpenKey calls above left no trace in the file.
  EXPECT_EQ(m.Text("SYSTEM.DAT").find("Missing"), std::string::npos);

  EXPECT_EQ(reg->DeleteValue(HKLM, "Software\\Vendor", "path"), kErrorSuccess);
  EXPECT_EQ(reg->DeleteValue(HKLM, "Software\\Vendor", "path"), kErrorFileNotFound);
  EXPECT_EQ(reg->CountValues(HKLM, "Software\\Vendor").value_or(9), 0u);

  // The 9x family removes a key with its subkeys.
  EXPECT_EQ(reg->DeleteKey(HKLM, "software\\vendor"), kErrorSuccess);
  EXPECT_EQ(reg->OpenKey(HKLM, "Software\\Vendor\\Product"), kErrorFileNotFound);
  EXPECT_EQ(reg->OpenKey(HKLM, "Software"), kErrorSuccess);
  EXPECT_EQ(reg->DeleteKey(HKLM, "Software\\Vendor"), kErrorFileNotFound);
  // A fresh Registry confirms that the removal was written out.
  EXPECT_EQ(m.Open()->OpenKey(HKLM, "Software\\Vendor"), kErrorFileNotFound);
}

// platformId 2: DeleteKey refuses a key that still has subkeys, while DeleteTree removes the whole
// branch.
TEST(Registry, NtFamilyDeletesOnlyEmptyKeysButDeleteTreeRemovesAll) {
  RegistryFiles m("98", 2);
  auto reg = m.Open();
  ASSERT_EQ(reg->CreateKey(HKCU, "Software\\A\\B\\C"), kErrorSuccess);
  // A has subkeys B and C, so the delete is refused and C is still there afterwards.
  EXPECT_EQ(reg->DeleteKey(HKCU, "Software\\A"), kErrorAccessDenied);
  EXPECT_EQ(reg->OpenKey(HKCU, "Software\\A\\B\\C"), kErrorSuccess);
  EXPECT_EQ(reg->DeleteKey(HKCU, "Software\\A\\B\\C"), kErrorSuccess);
  // After C is gone A still holds B, so only DeleteTree can remove it.
  EXPECT_EQ(reg->DeleteTree(HKCU, "Software\\A"), kErrorSuccess);
  EXPECT_EQ(reg->OpenKey(HKCU, "Software\\A"), kErrorFileNotFound);
  EXPECT_EQ(reg->OpenKey(HKCU, "Software"), kErrorSuccess);
}

TEST(Registry, EachRootIsKeptInItsFile) {
  struct Case {
    std::string edition;
    RootKey root;
    std::string file, section;
  };
  // Each case gives the edition, the root written to, the file that must hold it and the section
  // header it gets there. On 95 and 98 the classes live under HKLM\SOFTWARE\Classes; on ME they
  // have their own file. HKCU is stored as HKEY_USERS\.DEFAULT and CurrentConfig as
  // HKLM\Config\0001.
  const std::vector<Case> cases = {
      {"98", HKCR, "SYSTEM.DAT", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\txtfile]"},
      {"98", HKLM, "SYSTEM.DAT", "[HKEY_LOCAL_MACHINE\\txtfile]"},
      {"98", HKCU, "USER.DAT", "[HKEY_USERS\\.DEFAULT\\txtfile]"},
      {"98", RootKey::Users, "USER.DAT", "[HKEY_USERS\\txtfile]"},
      {"98", RootKey::CurrentConfig, "SYSTEM.DAT", "[HKEY_LOCAL_MACHINE\\Config\\0001\\txtfile]"},
      {"95", HKCR, "SYSTEM.DAT", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\txtfile]"},
      {"ME", HKCR, "CLASSES.DAT", "[HKEY_CLASSES_ROOT\\txtfile]"},
      {"ME", HKCU, "USER.DAT", "[HKEY_USERS\\.DEFAULT\\txtfile]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edition + " " + c.section);
    RegistryFiles m(c.edition);
    auto reg = m.Open();
    ASSERT_EQ(reg->CreateKey(c.root, "txtfile"), kErrorSuccess);
    ASSERT_EQ(reg->SetValue(c.root, "txtfile", "", Sz("Text Document")), kErrorSuccess);
    // The value must follow the header directly, showing that the section for txtfile is the one
    // carrying it.
    EXPECT_NE(m.Text(c.file).find(c.section + "\r\n@=\"Text Document\"\r\n"), std::string::npos)
        << m.Text(c.file);
    for (const char* other : {"SYSTEM.DAT", "USER.DAT", "CLASSES.DAT"})
      if (other != c.file && fs::exists(m.Windows() / other)) {
        EXPECT_EQ(m.Text(other).find("txtfile"), std::string::npos) << other;
      }
  }

  // The two names of the classes lead to the same keys, on 98 and on ME.
  for (const char* edition : {"98", "ME"}) {
    RegistryFiles m(edition);
    auto reg = m.Open();
    ASSERT_EQ(reg->CreateKey(HKLM, "SOFTWARE\\Microsoft"), kErrorSuccess);
    ASSERT_EQ(reg->CreateKey(HKCR, ".txt"), kErrorSuccess);
    ASSERT_EQ(reg->SetValue(HKCR, ".txt", "", Sz("txtfile")), kErrorSuccess);
    EXPECT_EQ(reg->QueryValue(HKLM, "Software\\CLASSES\\.TXT", "")->data, Sz("txtfile").data);
    ASSERT_EQ(reg->SetValue(HKLM, "SOFTWARE\\Classes\\.txt", "Content Type", Sz("text/plain")),
              kErrorSuccess);
    // Both values, one set through each name, are counted on the one key.
    EXPECT_EQ(reg->CountValues(HKCR, ".txt").value_or(0), 2u) << edition;
    std::vector<std::string> subkeys;
    // Enumerates until EnumKey fails. Even on ME, where the classes are in their own file,
    // SOFTWARE must list Classes exactly once beside Microsoft.
    for (uint32_t i = 0; reg->EnumKey(HKLM, "SOFTWARE", i).ok(); ++i)
      subkeys.push_back(*reg->EnumKey(HKLM, "SOFTWARE", i));
    EXPECT_EQ(subkeys.size(), 2u) << edition;
    for (const char* name : {"Microsoft", "Classes"})
      EXPECT_NE(std::find(subkeys.begin(), subkeys.end(), name), subkeys.end()) << edition;
  }

  // HKEY_DYN_DATA lives in memory only.
  RegistryFiles m;
  auto reg = m.Open();
  const std::string before = m.Text("SYSTEM.DAT") + m.Text("USER.DAT");
  // An empty root enumerates as kErrorNoMoreItems, not as a missing key.
  EXPECT_EQ(reg->EnumKey(RootKey::DynData, "", 0).code(), kErrorNoMoreItems);
  EXPECT_EQ(reg->CreateKey(RootKey::DynData, "PerfStats"), kErrorSuccess);
  EXPECT_EQ(reg->OpenKey(RootKey::DynData, "PerfStats"), kErrorSuccess);
  EXPECT_EQ(m.Text("SYSTEM.DAT") + m.Text("USER.DAT"), before);
  // A new Registry starts with an empty DynData, so those keys belong to one instance only.
  EXPECT_EQ(m.Open()->OpenKey(RootKey::DynData, "PerfStats"), kErrorFileNotFound);
}

// A registry with a little of everything, on the edition given.
void Populate(Registry& reg) {
  ASSERT_EQ(reg.CreateKey(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"), 0u);
  ASSERT_EQ(reg.SetValue(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Keepora",
                         Sz("C:\\Keepora\\Safe.exe")),
            0u);
  ASSERT_EQ(reg.SetValue(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                         Sz("C:\\Program Files")),
            0u);
  ASSERT_EQ(reg.CreateKey(HKCR, "txtfile\\shell\\open\\command"), 0u);
  ASSERT_EQ(reg.SetValue(HKCR, "txtfile\\shell\\open\\command", "",
                         {kRegExpandSz, std::string("%SystemRoot%\\NOTEPAD.EXE %1", 27) + '\0'}),
            0u);
  ASSERT_EQ(reg.CreateKey(HKCU, "Control Panel\\International"), 0u);
  ASSERT_EQ(reg.SetValue(HKCU, "Control Panel\\International", "sShortDate", Sz("dd.MM.yy")), 0u);
  ASSERT_EQ(reg.SetValue(HKCU, "Control Panel\\International", "iCount", Dword(10)), 0u);
  std::string blob;
  for (int i = 0; i < 90; ++i) blob.push_back(static_cast<char>(i * 7));
  ASSERT_EQ(reg.SetValue(HKCU, "Control Panel\\International", "Blob", {kRegBinary, blob}), 0u);
  ASSERT_EQ(reg.CreateKey(RootKey::CurrentConfig, "Display\\Settings"), 0u);
  ASSERT_EQ(reg.SetValue(RootKey::CurrentConfig, "Display\\Settings", "Resolution", Sz("800,600")),
            0u);
}

TEST(Registry, ExportImportExportGivesTheSameText) {
  for (const char* edition : {"98", "ME"}) {
    SCOPED_TRACE(edition);
    RegistryFiles source(edition);
    auto reg = source.Open();
    Populate(*reg);
    // std::nullopt exports every root into one text.
    auto exported = reg->Export(std::nullopt);
    ASSERT_TRUE(exported.ok());
    const std::string& text = *exported;
    EXPECT_EQ(text.rfind("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n", 0), 0u) << text;
    // The expand string is exported as hex(2) bytes, starting with '%', 'S', 'y'. HKCR keys appear
    // under HKEY_LOCAL_MACHINE\Software\Classes.
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\txtfile\\shell\\open\\command]"
                        "\r\n@=hex(2):25,53,79"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[HKEY_USERS\\.DEFAULT\\Control Panel\\International]\r\n"
                        "\"sShortDate\"=\"dd.MM.yy\"\r\n\"iCount\"=dword:0000000a\r\n"),
              std::string::npos)
        << text;

    RegistryFiles target(edition);
    auto empty = target.Open();
    // Importing into an empty registry and exporting again must give back exactly the same text.
    ASSERT_TRUE(empty->Import(text).ok());
    EXPECT_EQ(empty->Export(std::nullopt).value_or(""), text);
    // A fresh Registry gives the same text, so the import was saved to the files.
    EXPECT_EQ(target.Open()->Export(std::nullopt).value_or(""), text);
  }

  // One key with its subkeys, named as the caller names it.
  RegistryFiles m;
  auto reg = m.Open();
  Populate(*reg);
  // The path is given in lower case; the export keeps the root name the caller used and the stored
  // spelling of each key below it.
  auto key = reg->Export("HKEY_CURRENT_USER\\control panel");
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key->rfind("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Control Panel]\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n",
                       0),
            0u)
      << *key;
  EXPECT_EQ(key->find("HKEY_LOCAL_MACHINE"), std::string::npos);
  EXPECT_EQ(reg->Export("HKEY_CURRENT_USER\\Nothing").code(), kErrorFileNotFound);
  // A missing key and an unknown root name both give kErrorFileNotFound.
  EXPECT_EQ(reg->Export("HKEY_NOWHERE\\x").code(), kErrorFileNotFound);
}

TEST(Registry, MachinesOfEveryEditionReadAndRoundTrip) {
  for (const char* edition : {"95", "98", "ME"}) {
    SCOPED_TRACE(edition);
    // TestMachine comes from the test support library, with its default registry for each edition.
    test::TestMachine tm(test::TestMachine::DefaultSpec(edition));
    auto machine = tm.Open();
    Registry& reg = machine->registry();
    // Reading the default machine's registry must print nothing to stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(reg.OpenKey(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion"), kErrorSuccess);
    EXPECT_EQ(reg.QueryValue(HKCR, ".EXE", "")->data, Sz("exefile").data);
    EXPECT_EQ(reg.OpenKey(HKCU, ""), kErrorSuccess);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const uint64_t before = machine->files().FileLength("C:\\WINDOWS\\SYSTEM.DAT").value_or(0);
    ASSERT_EQ(reg.SetValue(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Keepora",
                           Sz("C:\\Keepora\\Safe.exe")),
              kErrorSuccess);
    // The write makes SYSTEM.DAT longer, as seen through the machine's own FileSystem.
    EXPECT_GT(machine->files().FileLength("C:\\WINDOWS\\SYSTEM.DAT").value_or(0), before);

    auto text = reg.Export(std::nullopt);
    ASSERT_TRUE(text.ok());
    // A copy of the machine's registry must round-trip through export and import into an empty
    // one.
    RegistryFiles copy(edition);
    auto empty = copy.Open();
    ASSERT_TRUE(empty->Import(*text).ok());
    EXPECT_EQ(empty->Export(std::nullopt).value_or(""), *text);
  }
}

TEST(Registry, ImportTakesBothHeadersDeletionsAndContinuedLines) {
  RegistryFiles m;
  auto reg = m.Open();
  Populate(*reg);
  // Covers the 5.00 header, a comment line, [-key] to delete a key, "name"=- to delete a value, a
  // backslash continuation and, in the last section, bare LF line ends.
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "; a comment\r\n"
      "[-HKEY_CURRENT_USER\\Control Panel]\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
      "\"Keepora\"=-\r\n"
      "\"Other\"=hex:01,02,\\\r\n"
      "  03,04\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\.ini]\n"
      "@=\"inifile\"\n";
  ASSERT_TRUE(reg->Import(text).ok());
  EXPECT_EQ(reg->OpenKey(HKCU, "Control Panel"), kErrorFileNotFound);
  const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  EXPECT_EQ(reg->QueryValue(HKLM, run, "Keepora").code(), kErrorFileNotFound);
  // The continued hex line joins 01,02 and 03,04 into four bytes.
  EXPECT_EQ(reg->QueryValue(HKLM, run, "Other")->data, std::string("\x01\x02\x03\x04"));
  // A key imported under HKEY_CLASSES_ROOT is found under HKLM\SOFTWARE\Classes.
  EXPECT_EQ(reg->QueryValue(HKLM, "SOFTWARE\\Classes\\.ini", "")->data, Sz("inifile").data);

  // The 5.00 export is UTF-16 with a byte order mark.
  std::string utf16 = "\xFF\xFE";
  // Each byte is followed by a zero byte, which makes little-endian UTF-16 for these characters.
  // The \xE9 character must come back as the single byte E9.
  for (char c : std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\U]"
                            "\r\n\"v\"=\"\xE9\"\r\n"))
    utf16 += std::string{c, '\0'};
  ASSERT_TRUE(reg->Import(utf16).ok());
  EXPECT_EQ(reg->QueryValue(HKCU, "U", "v")->data, Sz("\xE9").data);

  // A text that is not registry text changes nothing.
  const std::string before = m.Text("SYSTEM.DAT");
  // The bad value "what" rejects the whole import: the key New in the section before it is not
  // created either, and the file stays the same.
  EXPECT_FALSE(reg->Import("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\New]\r\n\"a\"=what\r\n").ok());
  EXPECT_FALSE(reg->Import("hello").ok());
  EXPECT_EQ(reg->OpenKey(HKLM, "New"), kErrorFileNotFound);
  EXPECT_EQ(m.Text("SYSTEM.DAT"), before);
}

TEST(Registry, DamagedFileIsNeverOverwritten) {
  RegistryFiles m;
  {
    auto reg = m.Open();
    Populate(*reg);
  }
  const std::string damaged = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\x01\x02garbage";
  HostWrite(m.Windows() / "SYSTEM.DAT", damaged);
  auto reg = m.Open();
  testing::internal::CaptureStderr();
  // A damaged file reads as empty, but every write to it returns kErrorBadFormat rather than
  // replacing it.
  EXPECT_EQ(reg->OpenKey(HKLM, "Software"), kErrorFileNotFound);  // reads as empty
  EXPECT_EQ(reg->SetValue(HKLM, "", "x", Sz("y")), kErrorBadFormat);
  EXPECT_EQ(reg->CreateKey(HKLM, "Software\\New"), kErrorBadFormat);
  EXPECT_EQ(reg->DeleteTree(HKLM, "Software"), kErrorBadFormat);
  EXPECT_FALSE(reg->Import("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n").ok());
  const std::string err = testing::internal::GetCapturedStderr();
  // The message on stderr names the file by its path on drive C:.
  EXPECT_NE(err.find("C:\\WINDOWS\\SYSTEM.DAT"), std::string::npos) << err;
  EXPECT_NE(err.find("line 4"), std::string::npos) << err;
  EXPECT_EQ(m.Text("SYSTEM.DAT"), damaged);
  // The other file goes on working.
  EXPECT_EQ(reg->SetValue(HKCU, "Control Panel\\International", "s1159", Sz("AM")), kErrorSuccess);

  // Mended by the user: read again at once.
  HostWrite(m.Windows() / "SYSTEM.DAT", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Fixed]\r\n\r\n");
  // The same Registry sees the mended file on its next call, without being reopened.
  EXPECT_EQ(reg->OpenKey(HKLM, "Fixed"), kErrorSuccess);
}

TEST(Registry, ChangesShowInTheFileSizeAndASavedCopyPutBackRestoresTheRegistry) {
  RegistryFiles m;
  auto reg = m.Open();
  Populate(*reg);
  FileSystem& files = m.files();
  const uint64_t before = files.FileLength("C:\\WINDOWS\\SYSTEM.DAT").value();
  // The same FileSystem is used to save a copy and, below, to put it back.
  ASSERT_TRUE(files.CopyFile("C:\\WINDOWS\\SYSTEM.DAT", "C:\\WINDOWS\\SYSTEM.DA0").ok());

  ASSERT_EQ(reg->CreateKey(HKLM, "Software\\Intruder"), kErrorSuccess);
  ASSERT_EQ(reg->SetValue(HKLM, "Software\\Intruder", "a", Sz("b")), kErrorSuccess);
  EXPECT_GT(files.FileLength("C:\\WINDOWS\\SYSTEM.DAT").value(), before);

  ASSERT_TRUE(files.CopyFile("C:\\WINDOWS\\SYSTEM.DA0", "C:\\WINDOWS\\SYSTEM.DAT").ok());
  EXPECT_EQ(files.FileLength("C:\\WINDOWS\\SYSTEM.DAT").value(), before);
  // Putting the old copy back undoes the changes, with no reopen needed.
  EXPECT_EQ(reg->OpenKey(HKLM, "Software\\Intruder"), kErrorFileNotFound);
  EXPECT_EQ(
      reg->QueryValue(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Keepora")->data,
      Sz("C:\\Keepora\\Safe.exe").data);

  // An edit of the same length and time is noticed as well.
  const fs::path host = m.Windows() / "SYSTEM.DAT";
  std::string text = HostRead(host);
  auto mtime = fs::last_write_time(host);
  // "Safe.exe" and "Evil.exe" are both 8 characters, and the modification time is restored below.
  // The change is still seen, so detection relies on more than length and time.
  text.replace(text.find("Safe.exe"), 8, "Evil.exe");
  HostWrite(host, text);
  fs::last_write_time(host, mtime);
  EXPECT_EQ(
      reg->QueryValue(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Keepora")->data,
      Sz("C:\\Keepora\\Evil.exe").data);
}

// Once USER.DAT is deleted, its roots read as missing and writes to them fail. The file is not
// created again, and SYSTEM.DAT keeps working.
TEST(Registry, MissingFileIsNotBroughtBack) {
  RegistryFiles m;
  auto reg = m.Open();
  ASSERT_EQ(reg->CreateKey(HKCU, "Software"), kErrorSuccess);
  fs::remove(m.Windows() / "USER.DAT");
  EXPECT_EQ(reg->OpenKey(HKCU, "Software"), kErrorFileNotFound);
  EXPECT_EQ(reg->OpenKey(RootKey::Users, ""), kErrorFileNotFound);
  EXPECT_NE(reg->CreateKey(HKCU, "Software\\X"), kErrorSuccess);
  EXPECT_NE(reg->SetValue(HKCU, "", "x", Sz("y")), kErrorSuccess);
  EXPECT_FALSE(reg->Import("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n").ok());
  EXPECT_FALSE(fs::exists(m.Windows() / "USER.DAT"));
  EXPECT_EQ(reg->CreateKey(HKLM, "Software"), kErrorSuccess);  // SYSTEM.DAT is still there
}

TEST(Registry, FileAttributesNeitherStopNorChangeWrites) {
  RegistryFiles m;
  FileSystem& files = m.files();
  // System, hidden and read-only together must neither stop the write nor be cleared by it.
  const uint32_t shr = kAttrSystem | kAttrHidden | kAttrReadOnly;
  ASSERT_TRUE(files.SetAttributes("C:\\WINDOWS\\SYSTEM.DAT", shr).ok());
  auto reg = m.Open();
  EXPECT_EQ(reg->CreateKey(HKLM, "Software\\Locked"), kErrorSuccess);
  EXPECT_EQ(m.Open()->OpenKey(HKLM, "Software\\Locked"), kErrorSuccess);
  EXPECT_EQ(files.GetAttributes("C:\\WINDOWS\\SYSTEM.DAT").value_or(0), shr);

  // Writing also adds no attributes of its own to a file marked normal.
  ASSERT_TRUE(files.SetAttributes("C:\\WINDOWS\\USER.DAT", kAttrNormal).ok());
  EXPECT_EQ(reg->CreateKey(HKCU, "Software"), kErrorSuccess);
  EXPECT_EQ(files.GetAttributes("C:\\WINDOWS\\USER.DAT").value_or(99), kAttrNormal);
}

TEST(Registry, WritersOfTheSameFilesLoseNothing) {
  RegistryFiles m;
  auto first = m.Open();
  auto second = m.Open();
  ASSERT_EQ(first->CreateKey(HKLM, "Software\\Shared"), kErrorSuccess);
  // second writes after first created the key, without being reopened.
  ASSERT_EQ(second->SetValue(HKLM, "Software\\Shared", "fromSecond", Sz("2")), kErrorSuccess);
  // first's write keeps second's value, so each write starts from what is in the file at that
  // moment, not from a stale view.
  ASSERT_EQ(first->SetValue(HKLM, "Software\\Shared", "fromFirst", Sz("1")), kErrorSuccess);
  EXPECT_EQ(second->CountValues(HKLM, "Software\\Shared").value_or(0), 2u);

  // Two threads, each with its own view of the machine, as two programs would be.
  auto writer = [&](const std::string& prefix) {
    // Each thread has its own Registry, and all of them share the fixture's lock file.
    auto reg = m.Open();
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(reg->SetValue(HKLM, "Software\\Shared", prefix + std::to_string(i), Dword(i)),
                kErrorSuccess);
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  // 40 values from each thread plus the two set earlier make 82.
  EXPECT_EQ(m.Open()->CountValues(HKLM, "Software\\Shared").value_or(0), 82u);
}

// Rewrites a host file in place with new text of the same length and puts its time back: only the
// change time tells.
void RewriteInPlace(const fs::path& file, const std::string& text) {
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // Precondition: the new text has exactly the file's current size, so the length does not change.
  ASSERT_EQ(static_cast<size_t>(before.st_size), text.size());
  {
    // Opening with in|out does not truncate, so the bytes are overwritten in place.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  // utimensat takes the access time first, then the modification time.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // The same inode shows that the file was rewritten, not replaced by a new one.
  ASSERT_EQ(after.st_ino, before.st_ino);
}

TEST(Registry, KeysAreReadAgainWhenTheTextChangesAndOnlyThen) {
  RegistryFiles m;
  auto reg = m.Open();
  ASSERT_EQ(reg->CreateKey(HKLM, "Software\\Test"), kErrorSuccess);
  ASSERT_EQ(reg->SetValue(HKLM, "Software\\Test", "Name", Sz("one")), kErrorSuccess);
  // Attributes changed by a program leave the keys as they are.
  ASSERT_TRUE(m.files().SetAttributes("C:\\WINDOWS\\SYSTEM.DAT", kAttrHidden).ok());
  // An attribute change made through the FileSystem keeps the value as it was.
  EXPECT_EQ(reg->QueryValue(HKLM, "Software\\Test", "Name")->data, Sz("one").data);
  // Another text of the same size and time is read.
  std::string text = m.Text("SYSTEM.DAT");
  const size_t at = text.find("\"one\"");
  ASSERT_NE(at, std::string::npos);
  // "\"one\"" and "\"two\"" are both 5 characters, so RewriteInPlace's size precondition holds.
  text.replace(at, 5, "\"two\"");
  RewriteInPlace(m.Windows() / "SYSTEM.DAT", text);
  EXPECT_EQ(reg->QueryValue(HKLM, "Software\\Test", "Name")->data, Sz("two").data);
}

TEST(Registry, LargeRegistryIsNotReadAgainForEveryCall) {
  RegistryFiles m;
  std::string text = "REGEDIT4\r\n\r\n";
  // 2000 keys of 10 values each make 20,000 values, written straight to the host file under
  // HKLM\Software\Classes.
  for (int k = 0; k < 2000; ++k) {
    text += "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Key" + std::to_string(k) + "]\r\n";
    for (int v = 0; v < 10; ++v)
      text += "\"Value" + std::to_string(v) + "\"=\"Some data of a realistic length " +
              std::to_string(k * v) + "\"\r\n";
    text += "\r\n";
  }
  HostWrite(m.Windows() / "SYSTEM.DAT", text);
  auto reg = m.Open();
  // Forces the first parse and shows, through HKCR, that the last key was read in full.
  ASSERT_EQ(reg->CountValues(HKCR, "Key1999").value_or(0), 10u);
  const auto start = std::chrono::steady_clock::now();
  // 3000 lookups over unchanged text must fit in 5 seconds, which is only possible if the parsed
  // keys are reused between calls.
  for (int i = 0; i < 3000; ++i)
    ASSERT_TRUE(reg->QueryValue(HKCR, "Key" + std::to_string(i % 2000), "Value3").ok());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Parsing 20,000 values 3,000 times would take minutes.
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

}  // namespace
}  // namespace keepora::platform
