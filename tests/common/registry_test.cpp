// Registry access: the text form of every value type, token replacement, writes, the folder
// lookup with its end of the program, and key deletion on both families.
#include <gtest/gtest.h>

#include "tests/common/CommonFixture.h"

namespace keepora::test {
namespace {

using platform::RegValue;
using platform::RootKey;

// Default key for RegistryTest values. Store creates it before each write, so no test has to make
// it first.
constexpr const char* kKey = "Software\\KeeporaTest";
// Shell Folders path read under CurrentUser for a user's folders. The same path under LocalMachine
// holds the machine's "Common ..." entries, which the folder lookup falls back to.
constexpr const char* kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Appends each integer as one char, so the string holds exactly those bytes. Embedded zeros are
// kept, e.g. {5, 0, 0, 0} is four bytes long.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string data;
  for (int b : bytes) data += static_cast<char>(b);
  return data;
}

// Each test gets a fresh ProgramOnMachine. Store writes raw data straight into the machine's
// registry. Read goes through the program's own ReadRegistryValue, so every check compares the
// program's text form against known bytes.
class RegistryTest : public ::testing::Test {
 protected:
  platform::Registry& reg() { return env.machine->registry(); }
  // The key is created before the value because SetValue under a missing key fails, as the
  // contract cases show.
  void Store(const std::string& name, uint32_t type, const std::string& data,
             RootKey root = RootKey::CurrentUser, const std::string& key = kKey) {
    ASSERT_EQ(reg().CreateKey(root, key), 0u);
    ASSERT_EQ(reg().SetValue(root, key, name, RegValue{type, data}), 0u);
  }
  // root is the program's integer root code, not RootKey, because it is passed on to
  // ReadRegistryValue.
  std::string Read(const std::string& name, int root = kHkeyCurrentUser,
                   const std::string& key = kKey) {
    return ReadRegistryValue(env.program, root, key, name);
  }
  ProgramOnMachine env;
};

// Integer types are read little-endian. A dword is unsigned: FF FF FF FF gives 4294967295. Binary,
// none and resource-requirements data of up to eight bytes read their first four bytes as signed:
// FF FF FF FF gives -1, 01 02 gives 0x0201 = 513, and an empty value gives 0. Nine bytes switch
// binary data to hex.
TEST_F(RegistryTest, TextFormOfEachValueType) {
  using namespace platform;
  struct Case {
    const char* label;
    uint32_t type;
    std::string data;
    std::string expected;
  };
  // Hex forms print each byte in uppercase with no leading zero. 01 0A 00 FF 00 00 00 00 10 gives
  // "1"+"A"+"0"+"FF"+"0000"+"10" = "1A0FF000010", and big-endian 00 00 01 AB gives "001AB". Each
  // part of a multi string is followed by ";" and parts are joined by a space. Link and type 11
  // read empty.
  const Case cases[] = {
      {"string with its NUL", kRegSz, std::string("abc\0", 4), "abc"},
      {"string without NUL", kRegSz, "abc", "abc"},
      {"empty string", kRegSz, std::string("\0", 1), ""},
      {"string keeps inner blanks", kRegSz, std::string(" a b \0", 6), " a b "},
      {"dword 5", kRegDword, Bytes({5, 0, 0, 0}), "5"},
      {"dword all bits", kRegDword, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "4294967295"},
      {"binary -1", kRegBinary, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "-1"},
      {"binary short", kRegBinary, Bytes({0x01, 0x02}), "513"},
      {"binary 8 bytes reads 4", kRegBinary, Bytes({1, 0, 0, 0, 9, 9, 9, 9}), "1"},
      {"binary empty", kRegBinary, "", "0"},
      {"binary 9 bytes is hex", kRegBinary, Bytes({0x01, 0x0A, 0x00, 0xFF, 0, 0, 0, 0, 0x10}),
       "1A0FF000010"},
      {"none short", kRegNone, Bytes({0x10}), "16"},
      {"resource requirements short", kRegResourceRequirementsList, Bytes({0, 0, 0, 0x80}),
       "-2147483648"},
      {"big-endian dword is hex", kRegDwordBigEndian, Bytes({0, 0, 0x01, 0xAB}), "001AB"},
      {"resource list is hex", kRegResourceList, Bytes({0x0F, 0xF0}), "FF0"},
      {"full resource descriptor", kRegFullResourceDescriptor, Bytes({0xC0}), "C0"},
      {"multi string", kRegMultiSz, std::string("a\0b\0\0", 5), "a; b;"},
      {"multi string one", kRegMultiSz, std::string("one\0\0", 5), "one;"},
      {"multi string empty", kRegMultiSz, "", ""},
      {"link", kRegLink, "x", ""},
      {"unknown type", 11, "abc", ""},
  };
  // The label doubles as the value name, so no case overwrites another under the shared key.
  for (const auto& c : cases) {
    Store(c.label, c.type, c.data);
    EXPECT_EQ(Read(c.label), c.expected) << c.label;
  }
}

// An empty name reads the key's default value. A missing value, a missing key and the unknown root
// code 9 all read "".
TEST_F(RegistryTest, MissingKeysAndValuesReadEmpty) {
  Store("", platform::kRegSz, std::string("default\0", 8));
  EXPECT_EQ(Read(""), "default");
  EXPECT_EQ(Read("Absent"), "");
  EXPECT_EQ(Read("x", kHkeyCurrentUser, "Software\\Nothing\\Here"), "");
  EXPECT_EQ(Read("x", 9), "");
  // This value is part of the machine the fixture builds, so it reads without any Store.
  EXPECT_EQ(ReadRegistryValue(env.program, kHkeyLocalMachine, "Config\\0001\\Display\\Settings",
                              "Resolution"),
            "800,600");
}

// Only a token at the very start is replaced, only once, and in any case of letters. %SystemDrive%
// is replaced only right after an opening quote. %UserProfile% comes from the stored AppData path:
// with AppData at C:\WINDOWS\Profiles\<user>\Application Data, the profile reads as
// C:\WINDOWS\Profiles, so "%userprofile%\z" becomes "C:\WINDOWS\Profiles\z".
TEST_F(RegistryTest, LeadingTokensOfExpandableStringsAreReplaced) {
  // These two stored values feed the %UserAppData%, %UserProfile% and %CommonProgramFiles%
  // replacements in the cases below.
  Store("AppData", platform::kRegSz, "C:\\WINDOWS\\Profiles\\anna\\Application Data",
        RootKey::CurrentUser, kUserShellFolders);
  Store("CommonFilesDir", platform::kRegSz, "C:\\Program Files\\Common Files",
        RootKey::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion");
  struct Case {
    std::string stored, expected;
  };
  const Case cases[] = {
      {"%SystemRoot%\\system\\x.exe", "C:\\WINDOWS\\system\\x.exe"},
      {"%SYSTEMROOT%", "C:\\WINDOWS"},
      {"\"%systemroot%\\a b.exe\" /x", "\"C:\\WINDOWS\\a b.exe\" /x"},
      {"\"%SystemDrive%\\boot.ini\"", "\"C:\\boot.ini\""},
      {"%systemdrive%\\boot.ini", "%systemdrive%\\boot.ini"},  // unquoted: left as it is
      {"%ProgramFiles%\\App", "C:\\Program Files\\App"},
      {"\"%commonprogramfiles%\\x\"", "\"C:\\Program Files\\Common Files\\x\""},
      {"%UserAppData%\\y", "C:\\WINDOWS\\Profiles\\anna\\Application Data\\y"},
      {"%userprofile%\\z", "C:\\WINDOWS\\Profiles\\z"},
      {"x %systemroot%", "x %systemroot%"},                     // only at the very start
      {"%systemroot%%systemroot%", "C:\\WINDOWS%systemroot%"},  // one replacement
      {"\"plain\"", "\"plain\""},
      {"a", "a"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Each case gets its NUL ending added, so the "" case is stored as a single zero byte.
    Store("v", platform::kRegExpandSz, c.stored + std::string(1, '\0'));
    EXPECT_EQ(Read("v"), c.expected) << c.stored;
  }
  // One character without its NUL is too short to be read.
  Store("v", platform::kRegExpandSz, "a");
  EXPECT_EQ(Read("v"), "");
  // Without AppData below a user's profile, the whole AppData path is the profile folder.
  Store("AppData", platform::kRegSz, "C:\\WINDOWS\\Application Data", RootKey::CurrentUser,
        kUserShellFolders);
  // After AppData is overwritten with a path directly under C:\WINDOWS, the same token now gives
  // that whole path as the profile.
  Store("v", platform::kRegExpandSz, std::string("%USERPROFILE%\\z\0", 16));
  EXPECT_EQ(Read("v"), "C:\\WINDOWS\\Application Data\\z");
  // None of the reads above may show a message box.
  EXPECT_TRUE(env.ui.boxes.empty());
}

// WriteRegistryValue returns 0 on success and refuses to write under a missing key without
// creating it. The last argument picks the stored form: 1 is text with a NUL, 3 is the four
// little-endian bytes of a number (-2 → FE FF FF FF), and 4 is a number, so "seven" fails. Type 2
// returns 0 yet stores nothing.
TEST_F(RegistryTest, WritesNeedAnExistingKey) {
  using platform::kRegBinary;
  EXPECT_NE(WriteRegistryValue(env.program, kHkeyCurrentUser, "Software\\New", "a", "1", 1), 0);
  EXPECT_FALSE(RegistryKeyExists(env.program, kHkeyCurrentUser, "Software\\New"));

  // One call makes every missing key along the path, so Software\New\Deep\Key exists afterwards.
  CreateRegistryKey(env.program, kHkeyCurrentUser, "Software\\New\\Deep\\Key");
  const std::string key = "Software\\New\\Deep\\Key";
  EXPECT_EQ(WriteRegistryValue(env.program, kHkeyCurrentUser, key, "s", "text", 1), 0);
  EXPECT_EQ(WriteRegistryValue(env.program, kHkeyCurrentUser, key, "b", "-2", 3), 0);
  EXPECT_EQ(WriteRegistryValue(env.program, kHkeyCurrentUser, key, "d", "7", 4), 0);
  EXPECT_EQ(WriteRegistryValue(env.program, kHkeyCurrentUser, key, "x", "7", 2), 0);
  EXPECT_NE(WriteRegistryValue(env.program, kHkeyCurrentUser, key, "bad", "seven", 4), 0);

  auto s = reg().QueryValue(RootKey::CurrentUser, key, "s");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->type, platform::kRegSz);
  EXPECT_EQ(s->data, std::string("text\0", 5));
  auto b = reg().QueryValue(RootKey::CurrentUser, key, "b");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->type, kRegBinary);
  EXPECT_EQ(b->data, Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Read("d", kHkeyCurrentUser, key), "7");
  EXPECT_FALSE(reg().QueryValue(RootKey::CurrentUser, key, "x").ok());
  EXPECT_FALSE(reg().QueryValue(RootKey::CurrentUser, key, "bad").ok());
  // Only s, b and d were stored, and the count comes back as text.
  EXPECT_EQ(CountRegistryValues(env.program, kHkeyCurrentUser, key), "3");
}

TEST_F(RegistryTest, DeleteValueAndCount) {
  // The path is spelled with a lowercase "software"; it still finds the machine's key because
  // names match in any case.
  const std::string run = "software\\Microsoft\\Windows\\CurrentVersion\\Run";
  Store("Keepora", platform::kRegSz, "C:\\Keepora\\Safe.exe", RootKey::LocalMachine, run);
  const std::string before = CountRegistryValues(env.program, kHkeyLocalMachine, run);
  DeleteRegistryValue(env.program, kHkeyLocalMachine, run, "Keepora");
  EXPECT_EQ(Read("Keepora", kHkeyLocalMachine, run), "");
  EXPECT_EQ(std::stoi(CountRegistryValues(env.program, kHkeyLocalMachine, run)),
            std::stoi(before) - 1);

  // Under a missing key: the key is created, empty.
  EXPECT_EQ(CountRegistryValues(env.program, kHkeyCurrentUser, "Software\\Gone"), "");
  // Deleting a value under a missing key creates the key. Its count then reads "0" instead of the
  // "" a missing key gives.
  DeleteRegistryValue(env.program, kHkeyCurrentUser, "Software\\Gone", "x");
  EXPECT_TRUE(RegistryKeyExists(env.program, kHkeyCurrentUser, "Software\\Gone"));
  EXPECT_EQ(CountRegistryValues(env.program, kHkeyCurrentUser, "Software\\Gone"), "0");
}

// Names match in any case ("appdata"). When the user's Shell Folders entry is gone, the machine's
// entry under the same path is used instead.
TEST_F(RegistryTest, FolderFromRegistry) {
  EXPECT_EQ(FolderFromRegistry(env.program, "ProgramFiles"), "C:\\Program Files");
  EXPECT_EQ(FolderFromRegistry(env.program, "Desktop"), "C:\\WINDOWS\\Desktop");
  // The common folder of the machine stands in when the user has none.
  ASSERT_EQ(reg().DeleteValue(RootKey::CurrentUser, kUserShellFolders, "AppData"), 0u);
  EXPECT_EQ(FolderFromRegistry(env.program, "appdata"), "C:\\WINDOWS\\All Users\\Application Data");
  EXPECT_TRUE(env.ui.boxes.empty());
}

// With both the user's Programs and the machine's Common Programs entries deleted,
// FolderFromRegistry shows a box and ends the program by throwing ProgramEnded out of Step. boxes
// is the expected number of message boxes: the platform-id-2 machine adds a second one about
// permissions.
void ExpectFolderMissingEnds(ProgramOnMachine& env, size_t boxes) {
  auto& reg = env.machine->registry();
  ASSERT_EQ(reg.DeleteValue(RootKey::CurrentUser, kUserShellFolders, "Programs"), 0u);
  ASSERT_EQ(reg.DeleteValue(RootKey::LocalMachine, kUserShellFolders, "Common Programs"), 0u);
  bool after = false;
  EXPECT_THROW(env.program.Step("folder",
                                [&] {
                                  FolderFromRegistry(env.program, "Programs");
                                  after = true;
                                }),
               platform::ProgramEnded);
  // The line after the lookup never ran, so the throw came from inside FolderFromRegistry.
  EXPECT_FALSE(after);
  ASSERT_EQ(env.ui.boxes.size(), boxes);
  // The comparison is exact, including the two spaces between the sentences.
  EXPECT_EQ(env.ui.boxes[0].text,
            "The Registry is missing information about the location of your programs  This "
            "program will now shutdown.");
  EXPECT_EQ(env.ui.boxes[0].caption, "Safe");
  EXPECT_EQ(env.ui.boxes[0].buttons, Buttons::OK);
  EXPECT_EQ(env.ui.boxes[0].icon, Icon::None);
  if (boxes > 1) {
    EXPECT_EQ(env.ui.boxes[1].text, "You may not have enough permissions to read the Registry.");
    EXPECT_EQ(env.ui.boxes[1].caption, "Safe");
  }
}

// The default machine shows one box. Recipe("98", 2) builds a platform-id-2 machine, which shows
// two.
TEST(FolderFromRegistryMissing, ShowsTheMessageAndEndsTheProgram) {
  ProgramOnMachine env;
  ExpectFolderMissingEnds(env, 1);
  ProgramOnMachine nt(ProgramOnMachine::Recipe("98", 2));
  ExpectFolderMissingEnds(nt, 2);
}

// ---- DeleteRegistryKey

// A program file whose version record says version.
std::string ProgramWithVersion(unsigned a, unsigned b, unsigned c, unsigned d) {
  // Lays out a 32-bit value as four little-endian bytes, e.g. (4 << 16) | 71 = 0x00040047 gives 47
  // 00 04 00.
  auto word = [](uint32_t v) {
    return Bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
  };
  // The layout is "MZ", 62 zero bytes, a fixed marker word, the word 0x00010000, then the version
  // as major<<16|minor and build<<16|revision, then 64 zero bytes.
  return "MZ" + std::string(62, '\0') + word(0xFEEF04BDu) + word(0x00010000u) +
         word((a << 16) | b) + word((c << 16) | d) + std::string(64, '\0');
}

// Builds subkeys at most three levels deep (c\1\2) under base, with one value v of type 1 holding
// "x" in b.
void MakeTree(platform::Registry& reg, const std::string& base) {
  for (const char* sub : {"a\\x", "a\\y", "b", "c\\1\\2", "d", "e\\f"})
    ASSERT_EQ(reg.CreateKey(RootKey::CurrentUser, base + "\\" + sub), 0u);
  ASSERT_EQ(reg.SetValue(RootKey::CurrentUser, base + "\\b", "v", RegValue{1, "x"}), 0u);
}

// Platform id 0 takes the 9x path, where a single deletion removes all subkeys. WindowsVersion,
// cleared here, is read from the machine on first need. The shell-library check is never made, so
// its verdict stays empty.
TEST(DeleteRegistryKey, NineXRemovesTheKeyWithItsSubkeys) {
  ProgramOnMachine env;
  Program& p = env.program;
  p.WindowsVersion.clear();
  p.PlatformId = 0;
  MakeTree(env.machine->registry(), "Software\\Tree");
  DeleteRegistryKey(p, kHkeyCurrentUser, "Software\\Tree");
  EXPECT_FALSE(RegistryKeyExists(p, kHkeyCurrentUser, "Software\\Tree"));
  EXPECT_TRUE(RegistryKeyExists(p, kHkeyCurrentUser, "Software"));
  EXPECT_EQ(p.WindowsVersion, "4.10");  // read on first need
  EXPECT_EQ(p.ShellLibraryVerdict, "");
  // A missing key stays missing.
  DeleteRegistryKey(p, kHkeyCurrentUser, "Software\\Never");
  EXPECT_FALSE(RegistryKeyExists(p, kHkeyCurrentUser, "Software\\Never"));
}

// On the platform-id-2 machine the verdict comes from SHLWAPI.DLL's version record. Versions below
// 4.72 (4.71, 3.1) and a missing file give BAD. 4.72 and above, or a file with no version record,
// give OK.
TEST(DeleteRegistryKey, ShellLibraryVerdictFromItsVersion) {
  struct Case {
    std::string label;
    std::optional<std::string> library;  // none: no SHLWAPI.DLL
    std::string verdict;
  };
  const Case cases[] = {
      {"machine's 4.72", std::nullopt, "OK"},
      {"4.71", ProgramWithVersion(4, 71, 1712, 0), "BAD"},
      {"4.72", ProgramWithVersion(4, 72, 0, 0), "OK"},
      {"5.0", ProgramWithVersion(5, 0, 2920, 0), "OK"},
      {"3.1", ProgramWithVersion(3, 1, 0, 0), "BAD"},
      {"6.0", ProgramWithVersion(6, 0, 2600, 0), "OK"},
      {"no version record", std::string("MZ plain"), "OK"},
      {"missing", std::string(), "BAD"},
  };
  for (const auto& c : cases) {
    ProgramOnMachine env(ProgramOnMachine::Recipe("98", 2));
    const std::string dll = "C:\\WINDOWS\\SYSTEM\\SHLWAPI.DLL";
    // An empty library string means the file is deleted. nullopt keeps the machine's own file.
    if (c.library && c.library->empty()) {
      ASSERT_TRUE(env.machine->files().DeleteFile(dll).ok());
    } else if (c.library) {
      ASSERT_TRUE(env.machine->files().WriteFile(dll, *c.library).ok());
    }
    DeleteRegistryKey(env.program, kHkeyCurrentUser, "Software\\Absent");
    EXPECT_EQ(env.program.ShellLibraryVerdict, c.verdict) << c.label;
    // Settled once for the run.
    ASSERT_TRUE(env.machine->files().WriteFile(dll, ProgramWithVersion(4, 0, 0, 0)).ok());
    DeleteRegistryKey(env.program, kHkeyCurrentUser, "Software\\Absent");
    EXPECT_EQ(env.program.ShellLibraryVerdict, c.verdict) << c.label;
  }
}

// Appends L1..Ldepth, e.g. Chain("Software\\Tree", 2) gives "Software\\Tree\\L1\\L2".
std::string Chain(const std::string& base, int depth) {
  std::string key = base;
  for (int i = 1; i <= depth; ++i) key += "\\L" + std::to_string(i);
  return key;
}

TEST(DeleteRegistryKey, NtWithAGoodShellLibraryDeletesTheWholeTree) {
  ProgramOnMachine env(ProgramOnMachine::Recipe("98", 2));
  auto& reg = env.machine->registry();
  MakeTree(reg, "Software\\Tree");
  // Nine levels below Tree. With an OK library even this depth is deleted, unlike the walk below,
  // which stops at six.
  ASSERT_EQ(reg.CreateKey(RootKey::CurrentUser, Chain("Software\\Tree", 9)), 0u);
  DeleteRegistryKey(env.program, kHkeyCurrentUser, "Software\\Tree");
  EXPECT_EQ(env.program.ShellLibraryVerdict, "OK");
  EXPECT_FALSE(RegistryKeyExists(env.program, kHkeyCurrentUser, "Software\\Tree"));
}

// Removing SHLWAPI.DLL before each test gives a BAD verdict, so the program walks the tree itself.
class NtWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env.machine->files().DeleteFile("C:\\WINDOWS\\SYSTEM\\SHLWAPI.DLL").ok());
  }
  ProgramOnMachine env{ProgramOnMachine::Recipe("98", 2)};
};

// Six levels below Tree are the most the walk removes. It takes several passes and yields to the
// UI between them, seen as env.ui.yields rising.
TEST_F(NtWalk, WideTreeSixLevelsDeepIsDeletedOverSeveralPasses) {
  auto& reg = env.machine->registry();
  MakeTree(reg, "Software\\Tree");
  ASSERT_EQ(reg.CreateKey(RootKey::CurrentUser, Chain("Software\\Tree", 6)), 0u);
  const int before = env.ui.yields;
  DeleteRegistryKey(env.program, kHkeyCurrentUser, "Software\\Tree");
  EXPECT_EQ(env.program.ShellLibraryVerdict, "BAD");
  EXPECT_FALSE(RegistryKeyExists(env.program, kHkeyCurrentUser, "Software\\Tree"));
  EXPECT_TRUE(RegistryKeyExists(env.program, kHkeyCurrentUser, "Software"));
  EXPECT_GT(env.ui.yields, before);
}

// One level deeper and the chain survives, while every shallower branch is still removed.
TEST_F(NtWalk, KeyDeeperThanSixLevelsSurvivesAllPasses) {
  auto& reg = env.machine->registry();
  MakeTree(reg, "Software\\Tree");
  ASSERT_EQ(reg.CreateKey(RootKey::CurrentUser, Chain("Software\\Tree", 7)), 0u);
  DeleteRegistryKey(env.program, kHkeyCurrentUser, "Software\\Tree");
  EXPECT_TRUE(RegistryKeyExists(env.program, kHkeyCurrentUser, Chain("Software\\Tree", 7)));
  // Everything beside the deep chain is gone.
  EXPECT_FALSE(RegistryKeyExists(env.program, kHkeyCurrentUser, "Software\\Tree\\a"));
  EXPECT_FALSE(RegistryKeyExists(env.program, kHkeyCurrentUser, "Software\\Tree\\b"));
  EXPECT_FALSE(RegistryKeyExists(env.program, kHkeyCurrentUser, "Software\\Tree\\e"));
}

// A key path that names no key below the root leaves the root's keys alone on both families: the
// walk would otherwise take every key of the root with it.
TEST(DeleteRegistryKey, PathNamingNoKeyDeletesNothing) {
  // Platform ids 1 and 2 cover both families. For each path, the tree's deepest key and b's value
  // must stay untouched.
  for (int platformId : {1, 2}) {
    ProgramOnMachine env(ProgramOnMachine::Recipe("98", platformId));
    // Without the shell library the NT family walks the tree itself.
    ASSERT_TRUE(env.machine->files().DeleteFile("C:\\WINDOWS\\SYSTEM\\SHLWAPI.DLL").ok());
    MakeTree(env.machine->registry(), "Software\\Tree");
    for (const char* path : {"", "\\", "\\\\"}) {
      DeleteRegistryKey(env.program, kHkeyCurrentUser, path);
      EXPECT_TRUE(RegistryKeyExists(env.program, kHkeyCurrentUser, "Software\\Tree\\c\\1\\2"))
          << platformId << " [" << path << "]";
      EXPECT_EQ(ReadRegistryValue(env.program, kHkeyCurrentUser, "Software\\Tree\\b", "v"), "x");
    }
  }
}

}  // namespace
}  // namespace keepora::test
