// The machine's drives: path resolution and confinement, 8.3 names, attributes, read-only files,
// directory search, the file list and atomic replacement.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "tests/support/Support.h"

namespace keepora::platform {
namespace {

namespace fs = std::filesystem;
using test::HostRead;
using test::HostWrite;

// Keeps the names in the order given, so comparisons also check the order of a listing.
std::vector<std::string> Names(const std::vector<FileInfo>& infos) {
  std::vector<std::string> names;
  for (const FileInfo& i : infos) names.push_back(i.name);
  return names;
}

class FileSystemTest : public ::testing::Test {
 protected:
  // A fixed virtual clock makes file times predictable. Each folder under "drives" is a drive
  // letter, and creating C makes drive C exist.
  FileSystemTest()
      : clock(DateTime{2001, 6, 15, 9, 30, 0}, WaitMode::Virtual),
        files(dir.path() / "drives", clock) {
    fs::create_directories(c());
  }
  fs::path c() const { return dir.path() / "drives" / "C"; }

  test::TempDir dir;
  Clock clock;
  FileSystem files;
};

TEST_F(FileSystemTest, ResolvesPathsAsWindowsDoes) {
  HostWrite(c() / "Program Files" / "Common Files" / "readme.txt", "r");
  HostWrite(c() / "WINDOWS" / "WIN.INI", "w");
  HostWrite(c() / "Long File Name.text", "l");
  struct Case {
    const char* path;
    const char* longPath;  // "" when the path names nothing
  } cases[] = {
      {"C:\\program files\\COMMON FILES\\README.TXT",
       "C:\\Program Files\\Common Files\\readme.txt"},
      {"c:\\PROGRA~1\\COMMON~1\\readme.txt", "C:\\Program Files\\Common Files\\readme.txt"},
      {"C:\\LONGFI~1.TEX", "C:\\Long File Name.text"},
      {"C:\\Program Files  \\readme.txt", ""},
      {"C:\\Program Files  \\Common Files. .\\readme.txt...",
       "C:\\Program Files\\Common Files\\readme.txt"},
      {"C:/WINDOWS//win.ini", "C:\\WINDOWS\\WIN.INI"},
      {"C:\\WINDOWS\\.\\SYSTEM\\..\\WIN.INI", "C:\\WINDOWS\\WIN.INI"},
      {"C:\\WINDOWS\\..\\..\\..\\WINDOWS\\WIN.INI",
       "C:\\WINDOWS\\WIN.INI"},  // never above the root
      {"C:\\", "C:\\"},
      {"C:", "C:\\"},
      {"C:\\WIN.INI", ""},
      {"D:\\WINDOWS\\WIN.INI", ""},  // no drive D:
      {"WINDOWS\\WIN.INI", ""},      // not a full path
      {"\\WINDOWS\\WIN.INI", ""},
      {"C:\\WINDOWS\\WIN?.INI", ""},
      {"C:\\WINDOWS\\WIN.INI\\x", ""},  // a file is no folder
      {"C:\\WINDOWS\\CON", ""},
      {"C:\\WINDOWS\\nul.txt", ""},
      {"C:\\WINDOWS\\LPT1", ""},
  };
  for (const Case& k : cases) {
    Result<std::string> got = files.LongPathOf(k.path);
    // An empty expected path marks a case that must fail.
    if (*k.longPath == '\0')
      EXPECT_FALSE(got.ok()) << k.path;
    else
      EXPECT_EQ(got.value_or("<fails>"), k.longPath) << k.path;
  }
  // ShortPathOf gives each folder its alias and writes names that are already 8.3 in upper case.
  EXPECT_EQ(files.ShortPathOf("c:\\program files\\common files\\README.TXT").value_or(""),
            "C:\\PROGRA~1\\COMMON~1\\README.TXT");
  EXPECT_EQ(files.ReadFile("C:\\progra~1\\common~1\\readme.txt").value_or(""), "r");
}

TEST_F(FileSystemTest, NewFilesKeepTheSpellingTheyWereCreatedWith) {
  ASSERT_TRUE(files.CreateDirectory("C:\\Keepora").ok());
  // The trailing " . " is dropped before the name is stored, so the host file is Safe.exe.
  ASSERT_TRUE(files.WriteFile("C:\\KEEPORA\\Safe.exe . ", "x").ok());
  EXPECT_TRUE(fs::exists(c() / "Keepora" / "Safe.exe"));
  // Rewriting through another spelling keeps the stored one.
  ASSERT_TRUE(files.WriteFile("c:\\keepora\\SAFE.EXE", "y").ok());
  EXPECT_EQ(HostRead(c() / "Keepora" / "Safe.exe"), "y");
  EXPECT_EQ(files.Stat("C:\\keepora\\safe.exe")->name, "Safe.exe");
  // Creating a folder that exists under another case fails with kErrorAlreadyExists.
  EXPECT_EQ(files.CreateDirectory("C:\\KEEPORA").code(), kErrorAlreadyExists);
}

// A name given in another case names the first of the stored names equal to it but for case (in
// name order, the one in upper case first), whether it is found by a stat or in the folder's index.
TEST_F(FileSystemTest, ANameInAnotherCaseNamesTheFirstStoredNameEqualButForCase) {
  // Host names that differ only by case are picked in byte order. "Win.ini" sorts before
  // "win.ini", so WIN.INI and wIN.INI read "mixed" at first. An exact spelling such as win.ini
  // reads its own file.
  HostWrite(c() / "WINDOWS" / "win.ini", "lower");
  HostWrite(c() / "WINDOWS" / "Win.ini", "mixed");
  HostWrite(c() / "SYS" / "system.ini", "only");
  const std::pair<const char*, const char*> before[] = {
      {"C:\\WINDOWS\\WIN.INI", "mixed"}, {"C:\\WINDOWS\\win.ini", "lower"},
      {"C:\\WINDOWS\\wIN.INI", "mixed"}, {"C:\\SYS\\System.ini", "only"},
      {"C:\\SYS\\SYSTEM.INI", "only"},
  };
  for (const auto& [path, text] : before)
    EXPECT_EQ(files.ReadFile(path).value_or(""), text) << path;
  // Once "WIN.INI" exists it sorts first and takes every inexact spelling. The exact "Win.ini"
  // still reads its own file.
  HostWrite(c() / "WINDOWS" / "WIN.INI", "upper");
  const std::pair<const char*, const char*> after[] = {
      {"C:\\WINDOWS\\Win.ini", "mixed"},
      {"C:\\WINDOWS\\wIN.INI", "upper"},
      {"C:\\WINDOWS\\win.INI", "upper"},
  };
  for (const auto& [path, text] : after) EXPECT_EQ(files.ReadFile(path).value_or(""), text) << path;
}

TEST_F(FileSystemTest, NoPathReachesOutsideTheDrives) {
  const fs::path outside = dir.path() / "outside";
  HostWrite(outside / "secret.txt", "secret");
  HostWrite(dir.path() / "machine.ini", "[Machine]\n");
  fs::create_directories(c() / "WINDOWS");
  // Links are set up in three ways: a folder link inside C, a file link in WINDOWS, and a link
  // standing as drive D.
  fs::create_directory_symlink(outside, c() / "escape");
  fs::create_symlink(outside / "secret.txt", c() / "WINDOWS" / "link.txt");
  fs::create_directory_symlink(outside, dir.path() / "drives" / "D");

  // No link is followed. ".." stops at the root, so C:\..\..\machine.ini looks for C:\machine.ini,
  // which does not exist.
  for (const char* path :
       {"C:\\escape\\secret.txt", "C:\\WINDOWS\\link.txt", "C:\\..\\..\\machine.ini",
        "C:\\..\\outside\\secret.txt", "D:\\secret.txt"}) {
    EXPECT_FALSE(files.ReadFile(path).ok()) << path;
    EXPECT_FALSE(files.Stat(path).ok()) << path;
  }
  EXPECT_FALSE(files.DriveExists('D'));
  // The host path of a name that stands for a link is never handed out, not even as the place of
  // a file about to be made.
  fs::create_symlink("/etc/passwd", c() / "abs.txt");
  for (const char* path : {"C:\\abs.txt", "C:\\WINDOWS\\link.txt", "C:\\escape"})
    EXPECT_FALSE(files.HostPath(path).ok()) << path;
  // Writes through a linked folder, onto a missing drive, to a device name or to a name with '|'
  // are all refused.
  EXPECT_FALSE(files.WriteFile("C:\\escape\\new.txt", "x").ok());
  EXPECT_FALSE(files.WriteFile("D:\\new.txt", "x").ok());
  EXPECT_FALSE(files.WriteFile("C:\\WINDOWS\\CON", "x").ok());
  EXPECT_FALSE(files.WriteFile("C:\\WINDOWS\\a|b.txt", "x").ok());
  // Writing over the link's name replaces the link, never the file it points at.
  EXPECT_TRUE(files.WriteFile("C:\\WINDOWS\\link.txt", "mine").ok());
  EXPECT_EQ(HostRead(outside / "secret.txt"), "secret");
  EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "secret.txt");
  EXPECT_FALSE(files.DeleteFile("C:\\escape\\secret.txt").ok());
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));
  // Links are not listed either.
  Result<std::vector<FileInfo>> all =
      files.Find("C:\\*.*", kAttrHidden | kAttrSystem | kAttrDirectory);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(Names(*all), std::vector<std::string>{"WINDOWS"});
}

// An alias is the first six usable characters in upper case, then ~N with the lowest free N. At 10
// and above the base shrinks to five characters, as in DOCUM~10. The extension comes from the last
// dot, and earlier dots, spaces, a leading dot and characters such as + [ ] ; are dropped.
TEST(ShortNames, GeneratedAsWindows9xDoes) {
  struct Case {
    const char* longName;
    std::vector<std::string> taken;
    const char* expected;
  } cases[] = {
      {"Program Files", {}, "PROGRA~1"},
      {"Program Files", {"PROGRA~1"}, "PROGRA~2"},
      {"Long File Name.text", {}, "LONGFI~1.TEX"},
      {"a.b.c.txt", {}, "ABC~1.TXT"},
      {"my+file[1];x.htm", {}, "MYFILE~1.HTM"},
      {".profile", {}, "PROFIL~1"},
      {"Readme Now", {"README~1", "README~2"}, "README~3"},
      {"Documents",
       {"DOCUME~1", "DOCUME~2", "DOCUME~3", "DOCUME~4", "DOCUME~5", "DOCUME~6", "DOCUME~7",
        "DOCUME~8", "DOCUME~9"},
       "DOCUM~10"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(GenerateShortName(k.longName, k.taken), k.expected) << k.longName;

  struct Valid {
    const char* name;
    bool valid;
  } valid[] = {{"README.TXT", true}, {"readme.txt", true}, {"COMMAND", true},  {"A~1.B", true},
               {"ABCDEFGHI", false}, {"A.TEXT", false},    {"A B.TXT", false}, {"A.B.C", false},
               {".PROFILE", false},  {"A+B.TXT", false},   {"", false}};
  for (const Valid& k : valid) EXPECT_EQ(IsValidShortName(k.name), k.valid) << k.name;
}

TEST_F(FileSystemTest, EveryAliasIsAValidShortName) {
  // Characters an alias cannot hold are dropped, DEL among them; what is left may be nothing.
  struct Case {
    std::string longName;
    std::string alias;
  } cases[] = {
      {"a.b\x7f", "A~1.B"},
      {"\x7f\x7f.txt", "~2.TXT"},  // after the one below
      {"x\x7fy z.t\x7fxt", "XYZ~1.TXT"},
      {"+++.txt", "~1.TXT"},
      {"a.b+c", "A~1.BC"},
      {"\xe9t\xe9 long.txt", "\xe9T\xe9LON~1.TXT"},
      {"x.\x7f\x7f", "X~1"},
  };
  // The host writes these files, so the walk must make their aliases itself.
  for (const Case& k : cases) HostWrite(c() / "odd" / k.longName, "x");
  std::map<std::string, std::string> aliases;
  ASSERT_TRUE(files
                  .ForEachFile("C:\\odd",
                               [&](const FileInfo& f) {
                                 EXPECT_TRUE(IsValidShortName(f.shortName)) << f.shortName;
                                 aliases[f.name] = f.shortName;
                               })
                  .ok());
  // Every file must be seen exactly once by the walk.
  ASSERT_EQ(aliases.size(), std::size(cases));
  for (const Case& k : cases) {
    EXPECT_EQ(aliases[k.longName], k.alias) << k.longName;
    // The alias leads back to its file.
    EXPECT_EQ(files.LongPathOf("C:\\odd\\" + k.alias).value_or(""), "C:\\odd\\" + k.longName);
    // The generator with no taken names must give a valid short name as well.
    EXPECT_TRUE(IsValidShortName(GenerateShortName(k.longName, {}))) << k.longName;
  }
}

// Large folders are read once and then follow their changes; every change made by this process,
// by the host or by another process must show at the next call.
TEST_F(FileSystemTest, LargeFoldersFollowEveryChange) {
  const fs::path big = c() / "BIG";
  // 400 numbered files plus one long name make 401 entries, enough to count as a large folder.
  for (int i = 0; i < 400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.DAT", i);
    HostWrite(big / name, "x");
  }
  HostWrite(big / "Long Name One.txt", "1");
  auto count = [&] { return files.CountFiles("C:\\BIG").value_or(0); };
  auto longPath = [&](const std::string& path) { return files.LongPathOf(path).value_or("-"); };
  // Lookups by another spelling and of missing names, as a boot makes them.
  EXPECT_EQ(longPath("C:\\big\\f0001.dat"), "C:\\BIG\\F0001.DAT");
  EXPECT_EQ(longPath("C:\\BIG\\LONGNA~1.TXT"), "C:\\BIG\\Long Name One.txt");
  EXPECT_EQ(longPath("C:\\BIG\\new.txt"), "-");
  EXPECT_EQ(count(), 401u);

  // Changes on the host.
  HostWrite(big / "New.TXT", "n");
  fs::remove(big / "F0001.DAT");
  fs::rename(big / "F0002.DAT", big / "Renamed.dat");
  HostWrite(big / "Long Name Two.txt", "2");  // LONGNA~2
  fs::create_directory(big / "Sub");
  fs::create_symlink(big / "F0003.DAT", big / "link.dat");  // invisible
  EXPECT_EQ(longPath("C:\\BIG\\new.txt"), "C:\\BIG\\New.TXT");
  EXPECT_EQ(longPath("C:\\big\\f0001.dat"), "-");
  EXPECT_EQ(longPath("C:\\big\\f0002.dat"), "-");
  EXPECT_EQ(longPath("C:\\big\\RENAMED.DAT"), "C:\\BIG\\Renamed.dat");
  EXPECT_EQ(longPath("C:\\BIG\\LONGNA~2.TXT"), "C:\\BIG\\Long Name Two.txt");
  EXPECT_EQ(longPath("C:\\big\\LINK.DAT"), "-");
  EXPECT_EQ(count(), 402u);

  // Changes through the machine, and one made while a walk is under way.
  ASSERT_TRUE(files.WriteFile("C:\\BIG\\Made.txt", "m").ok());
  ASSERT_TRUE(files.DeleteFile("C:\\BIG\\new.txt").ok());
  std::vector<std::string> walked;
  ASSERT_TRUE(files
                  .ForEachFile("C:\\BIG",
                               [&](const FileInfo& f) {
                                 if (walked.empty()) {
                                   EXPECT_TRUE(files.WriteFile("C:\\BIG\\During.txt", "d").ok());
                                 }
                                 walked.push_back(f.name);
                               })
                  .ok());
  // During.txt, written inside the walk, is missing from the walk but counted and found right
  // after it (403).
  EXPECT_EQ(walked.size(), 402u);  // the folder as the walk began
  EXPECT_EQ(count(), 403u);
  EXPECT_EQ(longPath("C:\\big\\during.TXT"), "C:\\BIG\\During.txt");

  // Another process: its lookups must not take the notices this one needs.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = files.LongPathOf("C:\\big\\renamed.dat").ok();
    HostWrite(big / "Child.txt", "c");
    ok = ok && files.LongPathOf("C:\\big\\child.TXT").ok();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(longPath("C:\\BIG\\CHILD.TXT"), "C:\\BIG\\Child.txt");

  // The same folder read afresh gives the same listing.
  std::vector<std::string> expected;
  // The host's own listing of regular, non-link files must equal ListFiles, compared after
  // sorting.
  for (const auto& entry : fs::directory_iterator(big))
    if (entry.is_regular_file() && !entry.is_symlink()) expected.push_back(entry.path().filename());
  std::vector<std::string> listed = Names(files.ListFiles("C:\\BIG"));
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);

  // A folder removed and made again under the same name is a new folder.
  fs::remove_all(big);
  HostWrite(big / "Only.txt", "o");
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(longPath("C:\\big\\f0005.dat"), "-");
}

TEST_F(FileSystemTest, AliasesCountUpInNameOrderAroundNamesAlreadyShort) {
  for (const char* name : {"Program Files", "PROGRA~1", "program data"})
    fs::create_directories(c() / name);
  // Aliases are handed out in case-insensitive name order, where "~" sorts after letters. PROGRA~1
  // is already short, so it keeps and reserves that alias. "program data" then gets ~2 and
  // "Program Files" gets ~3, and the listing follows the same order.
  Result<std::vector<FileInfo>> found = files.Find("C:\\*.*", kAttrDirectory);
  ASSERT_TRUE(found.ok());
  std::vector<std::string> pairs;
  for (const FileInfo& f : *found) pairs.push_back(f.name + "=" + f.shortName);
  // "~" sorts after the letters; names already 8.3 keep their own name and are never reused.
  EXPECT_EQ(pairs, (std::vector<std::string>{"program data=PROGRA~2", "Program Files=PROGRA~3",
                                             "PROGRA~1=PROGRA~1"}));
  EXPECT_EQ(files.LongPathOf("C:\\progra~1").value_or(""), "C:\\PROGRA~1");
  EXPECT_EQ(files.LongPathOf("C:\\PROGRA~3").value_or(""), "C:\\Program Files");
}

TEST_F(FileSystemTest, AttributesLiveInTheExtendedAttribute) {
  HostWrite(c() / "plain.txt", "p");
  fs::create_directories(c() / "Folder");
  // A host file with no stored attribute reads as archive, a folder and the drive root as
  // directory, and a missing file gives kErrorFileNotFound.
  EXPECT_EQ(files.GetAttributes("C:\\plain.txt").value_or(0), kAttrArchive);
  EXPECT_EQ(files.GetAttributes("C:\\Folder").value_or(0), kAttrDirectory);
  EXPECT_EQ(files.GetAttributes("C:\\").value_or(0), kAttrDirectory);
  EXPECT_EQ(files.GetAttributes("C:\\none.txt").code(), kErrorFileNotFound);

  // The directory bit is not stored for a file. The extended attribute holds hex text starting
  // with "0x": 0x21 is read-only (1) plus archive (0x20).
  ASSERT_TRUE(
      files.SetAttributes("C:\\plain.txt", kAttrReadOnly | kAttrArchive | kAttrDirectory).ok());
  EXPECT_EQ(files.GetAttributes("C:\\plain.txt").value_or(0), kAttrReadOnly | kAttrArchive);
  char text[16] = {};
  ASSERT_GT(::getxattr((c() / "plain.txt").c_str(), "user.DOSATTRIB", text, sizeof text - 1), 0);
  EXPECT_EQ(std::strtoul(text, nullptr, 16), 0x21u);
  EXPECT_EQ(std::string(text, 2), "0x");

  ASSERT_TRUE(files.SetAttributes("C:\\Folder", kAttrHidden | kAttrSystem).ok());
  EXPECT_EQ(files.GetAttributes("C:\\Folder").value_or(0),
            kAttrHidden | kAttrSystem | kAttrDirectory);
  ASSERT_TRUE(files.SetAttributes("C:\\plain.txt", kAttrNormal).ok());
  EXPECT_EQ(files.GetAttributes("C:\\plain.txt").value_or(99), kAttrNormal);  // not the default 32
}

// A read-only file refuses writes, appends, being copied over and deletion, and its host content
// stays "boot".
TEST_F(FileSystemTest, ReadOnlyFilesRefuseEveryChange) {
  ASSERT_TRUE(files.WriteFile("C:\\IO.SYS", "boot").ok());
  ASSERT_TRUE(files.WriteFile("C:\\source.txt", "new").ok());
  ASSERT_TRUE(files.SetAttributes("C:\\IO.SYS", kAttrReadOnly | kAttrHidden | kAttrSystem).ok());

  EXPECT_EQ(files.WriteFile("C:\\io.sys", "x").code(), kErrorAccessDenied);
  EXPECT_EQ(files.AppendFile("C:\\IO.SYS", "x").code(), kErrorAccessDenied);
  EXPECT_EQ(files.CopyFile("C:\\source.txt", "C:\\IO.SYS").code(), kErrorAccessDenied);
  EXPECT_EQ(files.DeleteFile("C:\\IO.SYS").code(), kErrorAccessDenied);
  EXPECT_EQ(HostRead(c() / "IO.SYS"), "boot");

  // Clearing read-only lets the write through; the other attributes stay, archive is added.
  ASSERT_TRUE(files.SetAttributes("C:\\IO.SYS", kAttrHidden | kAttrSystem).ok());
  ASSERT_TRUE(files.WriteFile("C:\\IO.SYS", "new boot").ok());
  EXPECT_EQ(files.GetAttributes("C:\\IO.SYS").value_or(0),
            kAttrHidden | kAttrSystem | kAttrArchive);
  EXPECT_EQ(files.ReadFile("C:\\IO.SYS").value_or(""), "new boot");
}

// A missing parent folder gives kErrorPathNotFound. Writing to or reading a folder gives
// kErrorAccessDenied. A missing file in an existing folder gives kErrorFileNotFound.
TEST_F(FileSystemTest, WritesFailWithoutTheirFolderAndOnFolders) {
  fs::create_directories(c() / "Dir");
  EXPECT_EQ(files.WriteFile("C:\\Missing\\a.txt", "x").code(), kErrorPathNotFound);
  EXPECT_EQ(files.WriteFile("C:\\Dir", "x").code(), kErrorAccessDenied);
  EXPECT_EQ(files.ReadFile("C:\\Dir").code(), kErrorAccessDenied);
  EXPECT_EQ(files.ReadFile("C:\\Dir\\none").code(), kErrorFileNotFound);
  EXPECT_FALSE(files.CreateDirectory("C:\\Missing\\Sub").ok());
}

// File times come from the machine clock rather than the host. An append after 24 virtual hours
// moves the time to the next day.
TEST_F(FileSystemTest, FilesTheMachineWritesCarryItsTime) {
  ASSERT_TRUE(files.WriteFile("C:\\a.txt", "a").ok());
  EXPECT_EQ(files.FileTime("C:\\a.txt")->ToIso(), "2001-06-15 09:30:00");
  clock.Sleep(std::chrono::hours(24));
  ASSERT_TRUE(files.AppendFile("C:\\a.txt", "b").ok());
  EXPECT_EQ(files.FileTime("C:\\a.txt")->ToIso(), "2001-06-16 09:30:00");
  EXPECT_EQ(files.ReadFile("C:\\a.txt").value_or(""), "ab");

  ASSERT_TRUE(files.SetFileTime("C:\\a.txt", DateTime{1999, 1, 2, 3, 4, 5}).ok());
  ASSERT_TRUE(files.SetAttributes("C:\\a.txt", kAttrHidden).ok());
  // The copy keeps the source's time and hidden attribute, and archive is added.
  ASSERT_TRUE(files.CopyFile("C:\\a.txt", "C:\\b.txt").ok());
  Result<FileInfo> copy = files.Stat("C:\\B.TXT");
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(copy->modified.ToIso(), "1999-01-02 03:04:05");
  EXPECT_EQ(copy->attributes, kAttrHidden | kAttrArchive);
  EXPECT_EQ(copy->size, 2u);
}

TEST(Wildcards, MatchAsDosSearchesDo) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "README", true},       {"*.*", "a.txt", true},        {"*", "a.b.c", true},
      {"*.", "README", true},        {"*.", "a.txt", false},        {"*.TXT", "readme.txt", true},
      {"*.txt", "a.txt.bak", false}, {"?.txt", "a.txt", true},      {"??.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},    {"a*.*", "abc", true},         {"W*.IN?", "win.ini", true},
      {"W*.IN?", "win.in", true},    {"win.ini", "WIN.INI", true},  {"win.ini", "win.inf", false},
      {"*.ini", "system.ini", true}, {"S*M.*", "system.ini", true}, {"*~1.*", "PROGRA~1", true},
  };
  for (const Case& k : cases)
    EXPECT_EQ(MatchesWildcard(k.pattern, k.name), k.matches) << k.pattern << " " << k.name;
}

// The include mask adds entries to plain files, read-only ones among them. Hidden needs
// kAttrHidden, system needs kAttrSystem, hidden plus system needs both, and folders need
// kAttrDirectory. Results come back in name order.
TEST_F(FileSystemTest, SearchSeesHiddenSystemAndFoldersOnlyWhenAsked) {
  for (const char* name : {"a.txt", "h.txt", "s.sys", "r.txt", "hs.sys"})
    HostWrite(c() / name, name);
  fs::create_directories(c() / "sub");
  fs::create_directories(c() / "hsub");
  ASSERT_TRUE(files.SetAttributes("C:\\h.txt", kAttrHidden).ok());
  ASSERT_TRUE(files.SetAttributes("C:\\s.sys", kAttrSystem).ok());
  ASSERT_TRUE(files.SetAttributes("C:\\r.txt", kAttrReadOnly).ok());
  ASSERT_TRUE(files.SetAttributes("C:\\hs.sys", kAttrHidden | kAttrSystem).ok());
  ASSERT_TRUE(files.SetAttributes("C:\\hsub", kAttrHidden).ok());
  using V = std::vector<std::string>;
  struct Case {
    uint32_t include;
    V names;
  } cases[] = {
      {kAttrNormal, V{"a.txt", "r.txt"}},
      {kAttrHidden, V{"a.txt", "h.txt", "r.txt"}},
      {kAttrSystem, V{"a.txt", "r.txt", "s.sys"}},
      {kAttrHidden | kAttrSystem, V{"a.txt", "h.txt", "hs.sys", "r.txt", "s.sys"}},
      {kAttrDirectory, V{"a.txt", "r.txt", "sub"}},
      {kAttrDirectory | kAttrHidden, V{"a.txt", "h.txt", "hsub", "r.txt", "sub"}},
  };
  for (const Case& k : cases) {
    Result<std::vector<FileInfo>> found = files.Find("C:\\*.*", k.include);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(Names(*found), k.names) << "include " << k.include;
  }
  // An exact name finds just that file. A missing folder gives kErrorPathNotFound, and no match
  // gives an empty success.
  EXPECT_EQ(Names(files.Find("C:\\*.SYS", kAttrHidden | kAttrSystem).value_or({})),
            (V{"hs.sys", "s.sys"}));
  EXPECT_EQ(Names(files.Find("C:\\A.TXT", 0).value_or({})), V{"a.txt"});
  EXPECT_EQ(files.Find("C:\\missing\\*.*", 0).code(), kErrorPathNotFound);
  EXPECT_TRUE(files.Find("C:\\*.doc", 0).value_or({FileInfo{}}).empty());
}

TEST_F(FileSystemTest, SearchMatchesShortNamesToo) {
  HostWrite(c() / "Long File Name.text", "l");
  // Both patterns match through the alias LONGFI~1.TEX and return the long name.
  EXPECT_EQ(Names(files.Find("C:\\*.TEX", 0).value_or({})),
            std::vector<std::string>{"Long File Name.text"});
  EXPECT_EQ(Names(files.Find("C:\\LONGFI~1.TEX", 0).value_or({})),
            std::vector<std::string>{"Long File Name.text"});
}

// ListFiles includes hidden and system files but leaves out folders, sorted without regard to
// case. A missing folder yields an empty list.
TEST_F(FileSystemTest, FileListHoldsEveryFileInNameOrderButNoFolders) {
  for (const char* name : {"b.txt", "A.txt", "c.TXT", "a0.sys"})
    HostWrite(c() / "WINDOWS" / name, name);
  fs::create_directories(c() / "WINDOWS" / "B");
  ASSERT_TRUE(files.SetAttributes("C:\\WINDOWS\\a0.sys", kAttrHidden | kAttrSystem).ok());
  EXPECT_EQ(Names(files.ListFiles("c:\\windows")),
            (std::vector<std::string>{"A.txt", "a0.sys", "b.txt", "c.TXT"}));
  EXPECT_TRUE(files.ListFiles("C:\\NOWHERE").empty());
}

// A folder larger than one pass of the walk, with mixed-case names, hidden and system files, a
// small group of colliding long names (a folder among them) and a group too large to be decided
// on its own.
TEST_F(FileSystemTest, FileWalkGivesTheFileListOneFileAtATime) {
  const fs::path w = c() / "WINDOWS";
  std::map<std::string, std::string> aliases;  // long name -> expected 8.3 name
  // The DAT names alternate in case, and their sizes cycle through 0–6 bytes.
  for (int i = 0; i < 2100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%04d.DAT", i % 2 ? 'f' : 'F', i);
    HostWrite(w / name, std::string(static_cast<size_t>(i % 7), 'x'));
  }
  // readme~1.txt is already 8.3 and reserves README~1. Name order then gives Read Me First ~2, the
  // folder ~3 and readme first ~4, since a space sorts before 'm'.
  HostWrite(w / "readme~1.txt", "taken");
  HostWrite(w / "Read Me First.txt", "1");
  fs::create_directories(w / "Read Me Folder.txt");
  HostWrite(w / "readme first.TXT", "2");
  aliases["Read Me First.txt"] = "README~2.TXT";
  aliases["readme first.TXT"] = "README~4.TXT";  // the folder took ~3
  // LONGFI~2 is taken, so the eleven long names get 1, 3–9 and then 10–12 with the five-character
  // base.
  HostWrite(w / "LONGFI~2.TXT", "taken");
  for (int i = 1; i <= 11; ++i) {
    const std::string name = "Long File " + std::string(i < 10 ? "0" : "") + std::to_string(i);
    HostWrite(w / (name + ".txt"), name);
    static const char* kExpected[] = {"LONGFI~1", "LONGFI~3", "LONGFI~4", "LONGFI~5",
                                      "LONGFI~6", "LONGFI~7", "LONGFI~8", "LONGFI~9",
                                      "LONGF~10", "LONGF~11", "LONGF~12"};
    aliases[name + ".txt"] = std::string(kExpected[i - 1]) + ".TXT";
  }
  HostWrite(w / "IO.SYS", "io");
  HostWrite(w / "Hidden.sys", "h");
  ASSERT_TRUE(files.SetAttributes("C:\\WINDOWS\\Hidden.sys", kAttrHidden | kAttrSystem).ok());

  std::vector<FileInfo> walked;
  ASSERT_TRUE(
      files.ForEachFile("c:\\windows", [&](const FileInfo& f) { walked.push_back(f); }).ok());
  const std::vector<FileInfo> listed = files.ListFiles("C:\\WINDOWS");
  // The total is 2100 DAT files + 3 readme names + LONGFI~2 + 11 long names + IO.SYS and
  // Hidden.sys; the folder is excluded.
  ASSERT_EQ(walked.size(), 2100u + 3 + 1 + 11 + 2);
  ASSERT_EQ(listed.size(), walked.size());
  EXPECT_EQ(files.CountFiles("C:\\WINDOWS").value_or(0), walked.size());

  auto lower = [](std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
  };
  auto upper = [](std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
  };
  // The walk must equal ListFiles entry by entry, in strictly increasing case-insensitive order. A
  // name with no listed alias must have its upper-case self as its short name.
  for (size_t i = 0; i < walked.size(); ++i) {
    const FileInfo& f = walked[i];
    EXPECT_EQ(f.name, listed[i].name);
    EXPECT_EQ(f.shortName, listed[i].shortName);
    EXPECT_EQ(f.size, listed[i].size);
    EXPECT_EQ(f.attributes, listed[i].attributes);
    EXPECT_FALSE(f.isDirectory()) << f.name;
    if (i > 0) {
      EXPECT_LT(lower(walked[i - 1].name), lower(f.name)) << "order at " << f.name;
    }
    const auto alias = aliases.find(f.name);
    EXPECT_EQ(f.shortName, alias != aliases.end() ? alias->second : upper(f.name)) << f.name;
  }
  for (const auto& [name, alias] : aliases)
    EXPECT_EQ(files.ShortPathOf("C:\\WINDOWS\\" + name).value_or(""), "C:\\WINDOWS\\" + alias);
  EXPECT_EQ(files.ShortPathOf("C:\\WINDOWS\\Read Me Folder.txt").value_or(""),
            "C:\\WINDOWS\\README~3.TXT");
  EXPECT_EQ(walked[0].name, "F0000.DAT");
  EXPECT_EQ(walked[1].name, "f0001.DAT");
  // f0001.DAT has the alias F0001.DAT and a size of 1 % 7 = 1.
  EXPECT_EQ(walked[1].shortName, "F0001.DAT");
  EXPECT_EQ(walked[1].size, 1u);

  // The search sees the same files, and the folder.
  Result<std::vector<FileInfo>> found =
      files.Find("C:\\WINDOWS\\*.*", kAttrHidden | kAttrSystem | kAttrDirectory);
  ASSERT_TRUE(found.ok());
  // With kAttrDirectory the search sees every walked file plus the one folder.
  ASSERT_EQ(found->size(), walked.size() + 1);

  // Walking a missing folder fails, and so does counting a file as if it were a folder.
  EXPECT_FALSE(files.ForEachFile("C:\\NOWHERE", [](const FileInfo&) {}).ok());
  EXPECT_FALSE(files.CountFiles("C:\\WINDOWS\\IO.SYS").ok());
  // A visitor that throws ends the walk and leaves nothing open.
  int seen = 0;
  // The visitor's exception leaves ForEachFile after the third file.
  EXPECT_THROW(files.ForEachFile("C:\\WINDOWS",
                                 [&](const FileInfo&) {
                                   if (++seen == 3) throw std::runtime_error("stop");
                                 }),
               std::runtime_error);
  EXPECT_EQ(seen, 3);
}

// The two folders are made at 09:30 on the 15th. None of the steps after the 24-hour sleep inside
// them changes their times: writes, copy, move, delete, a subfolder made and removed, or a writer
// committed or discarded. Only the new file carries the later day.
TEST_F(FileSystemTest, FoldersKeepTheTimeTheyWereMadeWith) {
  ASSERT_TRUE(files.CreateDirectory("C:\\Keepora").ok());
  ASSERT_TRUE(files.CreateDirectory("C:\\Keepora\\Safe").ok());
  clock.Sleep(std::chrono::hours(24));
  ASSERT_TRUE(files.WriteFile("C:\\Keepora\\Safe\\a.txt", "a").ok());
  ASSERT_TRUE(files.CopyFile("C:\\Keepora\\Safe\\a.txt", "C:\\Keepora\\Safe\\b.txt").ok());
  ASSERT_TRUE(files.MoveFile("C:\\Keepora\\Safe\\b.txt", "C:\\Keepora\\c.txt").ok());
  ASSERT_TRUE(files.DeleteFile("C:\\Keepora\\Safe\\a.txt").ok());
  ASSERT_TRUE(files.CreateDirectory("C:\\Keepora\\Safe\\Sub").ok());
  ASSERT_TRUE(files.RemoveDirectory("C:\\Keepora\\Safe\\Sub").ok());
  FileWriter writer;
  ASSERT_TRUE(writer.Open(files, clock, "C:\\Keepora\\Safe\\list.sys").ok());
  ASSERT_TRUE(writer.Write("x").ok());
  ASSERT_TRUE(writer.Commit().ok());
  ASSERT_TRUE(writer.Open(files, clock, "C:\\Keepora\\Safe\\gone.sys").ok());
  writer.Discard();
  for (const char* folder : {"C:\\Keepora", "C:\\Keepora\\Safe"})
    EXPECT_EQ(files.FileTime(folder).value_or(DateTime{}).ToIso(), "2001-06-15 09:30:00") << folder;
  EXPECT_EQ(files.FileTime("C:\\Keepora\\Safe\\list.sys").value_or(DateTime{}).ToIso(),
            "2001-06-16 09:30:00");
}

TEST_F(FileSystemTest, FilesBeingWrittenAndForeignHostNamesAreInvisible) {
  // An unfinished write's temporary name, a name with '|' and a name with a trailing dot are all
  // absent from the listing.
  HostWrite(c() / "::keepora-tmp-1-2", "partial");
  HostWrite(c() / "bad|name.txt", "x");
  HostWrite(c() / "trailing.", "x");
  HostWrite(c() / "visible.txt", "v");
  EXPECT_EQ(Names(files.ListFiles("C:\\")), std::vector<std::string>{"visible.txt"});
  EXPECT_FALSE(files.ReadFile("C:\\::keepora-tmp-1-2").ok());
  // A finished write leaves nothing beside its target.
  ASSERT_TRUE(files.WriteFile("C:\\visible.txt", "w").ok());
  // After the write, the host folder holds only the three hidden entries besides visible.txt, so
  // no temporary file remains.
  int hostEntries = 0;
  for (const auto& e : fs::directory_iterator(c()))
    hostEntries += e.path().filename() == "visible.txt" ? 0 : 1;
  EXPECT_EQ(hostEntries, 3);
}

TEST_F(FileSystemTest, AFailedWriteLeavesTheOldFileAndIsReported) {
  ASSERT_TRUE(files.WriteFile("C:\\CONFIG.SYS", "DEVICE=HIMEM.SYS\r\n").ok());
  ASSERT_TRUE(files.WriteFile("C:\\BIG.SYS", std::string(5000, 'b')).ok());
  ASSERT_TRUE(files.WriteFile("C:\\LIST.SYS", "old list").ok());
  // Each way of writing, in a child whose files may not grow past 1000 bytes (a full disk). The
  // FileWriter fails on its second piece: the pieces after it and its commit fail too, so that
  // a listing missing its middle is never put in place.
  struct Way {
    const char* path;
    std::function<bool(FileSystem&)> write;  // true when the write failed as a full disk
  } ways[] = {
      {"C:\\CONFIG.SYS",
       [](FileSystem& f) {
         return f.WriteFile("C:\\CONFIG.SYS", std::string(5000, 'x')).code() == kErrorDiskFull;
       }},
      {"C:\\COPY.SYS",
       [](FileSystem& f) {
         return f.CopyFile("C:\\BIG.SYS", "C:\\COPY.SYS").code() == kErrorDiskFull;
       }},
      {"C:\\LIST.SYS",
       [this](FileSystem& f) {
         FileWriter writer;
         if (!writer.Open(f, clock, "C:\\LIST.SYS").ok()) return false;
         const bool first = writer.Write(std::string(900, 'a')).ok();
         // Writing 70000 bytes on top of 900 goes past the 1000-byte limit.
         const bool second = writer.Write(std::string(70000, 'b')).code() == kErrorDiskFull;
         const bool third = !writer.Write("c").ok();
         return first && second && third && !writer.Commit().ok();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Ignoring SIGXFSZ makes an oversized write return an error instead of ending the child.
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {
        1000, 1000
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::vector<std::string> reported;
      // Each failure must reach the handler exactly once, as the target path with the reason "File
      // too large".
      files.SetWriteFailureHandler([&](std::string_view path, std::string_view reason) {
        reported.push_back(std::string(path) + ": " + std::string(reason));
      });
      const bool failed = way.write(files);
      const bool named =
          reported == std::vector<std::string>{std::string(way.path) + ": File too large"};
      ::_exit(failed && named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The old contents remain, no COPY.SYS appears, and only the three original files are left on C.
  EXPECT_EQ(files.ReadFile("C:\\CONFIG.SYS").value_or(""), "DEVICE=HIMEM.SYS\r\n");
  EXPECT_FALSE(files.Stat("C:\\COPY.SYS").ok());
  EXPECT_EQ(files.ReadFile("C:\\LIST.SYS").value_or(""), "old list");
  EXPECT_EQ(std::distance(fs::directory_iterator(c()), fs::directory_iterator()), 3);
}

// A run killed while it writes leaves its file beside the target. The next write in that folder
// removes the files of processes that no longer exist, and leaves those of running ones.
TEST_F(FileSystemTest, FilesLeftByKilledWritersAreRemoved) {
  // A forked child that has already exited gives the pid of a process that no longer exists. The
  // test's parent process is alive.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(::getppid());
  fs::create_directories(c() / "WINDOWS");
  for (const fs::path& folder : {c(), c() / "WINDOWS"}) {
    HostWrite(folder / ("::keepora-tmp-" + dead + "-1"), "partial");
    HostWrite(folder / ("::keepora-part-" + dead + "-7"), "partial");
    HostWrite(folder / ("::keepora-tmp-" + alive + "-2"), "being written");
  }
  // A name whose pid part is not a number is left alone.
  HostWrite(c() / "::keepora-tmp-x-1", "not ours");
  // One write in WINDOWS and one writer commit on C are enough to clear the dead process's tmp and
  // part files in both folders.
  ASSERT_TRUE(files.WriteFile("C:\\WINDOWS\\WIN.INI", "[windows]\r\n").ok());
  FileWriter writer;
  ASSERT_TRUE(writer.Open(files, clock, "C:\\LIST.SYS").ok());
  ASSERT_TRUE(writer.Commit().ok());
  for (const fs::path& folder : {c(), c() / "WINDOWS"}) {
    EXPECT_FALSE(fs::exists(folder / ("::keepora-tmp-" + dead + "-1"))) << folder;
    EXPECT_FALSE(fs::exists(folder / ("::keepora-part-" + dead + "-7"))) << folder;
    EXPECT_TRUE(fs::exists(folder / ("::keepora-tmp-" + alive + "-2"))) << folder;
  }
  EXPECT_TRUE(fs::exists(c() / "::keepora-tmp-x-1"));
}

TEST_F(FileSystemTest, MovesDeletesAndFolders) {
  ASSERT_TRUE(files.CreateDirectory("C:\\Keep").ok());
  ASSERT_TRUE(files.WriteFile("C:\\Keep\\a.txt", "a").ok());
  ASSERT_TRUE(files.WriteFile("C:\\b.txt", "b").ok());
  ASSERT_TRUE(files.SetAttributes("C:\\Keep\\a.txt", kAttrReadOnly).ok());

  // a.txt already holds the name A.TXT when case is ignored, so moving onto it fails with
  // kErrorAlreadyExists.
  EXPECT_EQ(files.MoveFile("C:\\b.txt", "C:\\Keep\\A.TXT").code(), kErrorAlreadyExists);
  EXPECT_TRUE(files.MoveFile("C:\\Keep\\a.txt", "C:\\Keep\\A.TXT")
                  .ok());  // read-only files move; case only
  EXPECT_EQ(files.Stat("C:\\Keep\\a.txt")->name, "A.TXT");
  EXPECT_TRUE(files.MoveFile("C:\\b.txt", "C:\\Keep\\c.txt").ok());
  EXPECT_EQ(files.ReadFile("C:\\KEEP\\C.TXT").value_or(""), "b");
  // Moving a folder into itself fails with kErrorAccessDenied.
  EXPECT_EQ(files.MoveFile("C:\\Keep", "C:\\Keep\\Inner").code(), kErrorAccessDenied);

  // A folder that still holds a file cannot be removed. A second delete gives kErrorFileNotFound,
  // and read-only must be cleared before A.TXT can go.
  EXPECT_EQ(files.RemoveDirectory("C:\\Keep").code(), kErrorDirNotEmpty);
  EXPECT_TRUE(files.DeleteFile("C:\\Keep\\c.txt").ok());
  EXPECT_EQ(files.DeleteFile("C:\\Keep\\c.txt").code(), kErrorFileNotFound);
  ASSERT_TRUE(files.SetAttributes("C:\\Keep\\A.TXT", kAttrNormal).ok());
  EXPECT_TRUE(files.DeleteFile("C:\\Keep\\A.TXT").ok());
  EXPECT_EQ(files.DeleteFile("C:\\Keep").code(), kErrorAccessDenied);  // a folder is no file
  EXPECT_TRUE(files.RemoveDirectory("C:\\Keep").ok());
  EXPECT_FALSE(fs::exists(c() / "Keep"));
}

TEST_F(FileSystemTest, HostPathAllowsAFileAboutToBeCreated) {
  fs::create_directories(c() / "WINDOWS");
  // A missing last part still gets its host path. A missing parent folder gives
  // kErrorPathNotFound, and ".." stops at the drive root.
  EXPECT_EQ(files.HostPath("c:\\windows\\new.txt").value_or(""), c() / "WINDOWS" / "new.txt");
  EXPECT_EQ(files.HostPath("C:\\WINDOWS\\Missing\\new.txt").code(), kErrorPathNotFound);
  EXPECT_EQ(files.HostPath("C:\\..\\..").value_or(""), c());
}

}  // namespace
}  // namespace keepora::platform
