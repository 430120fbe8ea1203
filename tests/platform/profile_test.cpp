// The profile (INI) functions: reads against a file of awkward lines, integer reads, writes
// against golden files (tests/data/ini), and the guarantees around writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "tests/support/Support.h"

namespace keepora::platform {
namespace {

namespace fs = std::filesystem;
using test::HostRead;

// Holds the INI inputs and the golden outputs that the write tests compare against.
const fs::path kData = fs::path(KEEPORA_TEST_DATA) / "ini";

class ProfileTest : public ::testing::Test {
 protected:
  // Members are initialized in their declaration order: dir, clock, files, then profiles. files
  // needs dir and clock, and profiles needs files, so that order must stay. The lock file path
  // lets separate ProfileFiles objects coordinate their writes.
  ProfileTest()
      : clock(DateTime{2001, 6, 15, 9, 30, 0}, WaitMode::Virtual),
        files(dir.path() / "drives", clock),
        profiles(files, "C:\\WINDOWS", dir.path() / "machine.lock") {
    // Creates the host folder behind C:\WINDOWS, so bare profile names have a folder to resolve
    // to.
    fs::create_directories(windows());
  }
  fs::path windows() const { return dir.path() / "drives" / "C" / "WINDOWS"; }
  // Puts a data file into C:\WINDOWS under the name given.
  void Install(const std::string& dataFile, const std::string& name) {
    // Overwrites an existing file, so the same name can be installed again.
    fs::copy_file(kData / dataFile, windows() / name, fs::copy_options::overwrite_existing);
  }

  test::TempDir dir;
  Clock clock;
  FileSystem files;
  ProfileFiles profiles;
};

TEST_F(ProfileTest, ReadsAwkwardFilesAsWindowsDoes) {
  Install("read.ini", "READ.INI");
  // The expected values show these rules: section and key match regardless of case and surrounding
  // blanks, an empty value is returned rather than the default, a key line without '=' is not
  // found, and only the first of duplicate keys or sections is used.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"", "top", "before any section"},
      {"settings", "NAME", "Alice"},
      {" Settings ", " name ", "Alice"},
      {"Settings", "Quoted", "  spaced  "},
      {"Settings", "Single", "x"},
      {"Settings", "Mixed", "x\" y \"z"},
      {"Settings", "Empty", ""},  // the empty text, not the default
      {"Settings", "Eq", "a=b=c"},
      {"Settings", "Note", "v ; note"},
      {"Settings", ";Comment", "c"},
      {"Settings", "#Hash", "h"},
      {"Settings", "NoEquals", "<default>"},
      {"Settings", "Tabbed", "tab"},
      {"Settings", "Dup", "first"},
      {"Settings", "Orphan", "after a line that is no header"},
      {"Unclosed", "Orphan", "<default>"},
      {"Settings", "Later", "<default>"},  // only the first of duplicate sections is searched
      {"LF", "lf", "1"},
      {"CR", "cr", "1"},
      {"Nul", "nul", "ab"},
      {"Last", "final", "no newline"},
      {"Missing", "k", "<default>"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(profiles.GetString("read.ini", k.section, k.key, "<default>", 255), k.expected)
        << "[" << k.section << "] " << k.key;
  // A full path reaches the same file as the bare name.
  EXPECT_EQ(profiles.GetString("C:\\WINDOWS\\READ.INI", "Settings", "Name", "", 255), "Alice");
  // A missing file, a missing folder and a folder in place of a file all return the default.
  EXPECT_EQ(profiles.GetString("none.ini", "Settings", "Name", "dflt", 255), "dflt");
  EXPECT_EQ(profiles.GetString("C:\\NoFolder\\x.ini", "Settings", "Name", "dflt", 255), "dflt");
  EXPECT_EQ(profiles.GetString("C:\\WINDOWS", "Settings", "Name", "dflt", 255),
            "dflt");  // a folder
}

TEST_F(ProfileTest, ReadsSeeEveryChangeOfTheFile) {
  Install("read.ini", "READ.INI");
  const fs::path host = windows() / "READ.INI";
  EXPECT_EQ(profiles.GetString("read.ini", "Settings", "Name", "", 255), "Alice");
  // Rewritten in place, same size, its time put back.
  std::string text = HostRead(host);
  // The rewrite keeps the size the same and puts back the old times. The read must still notice
  // the change, even though size and modification time are unchanged.
  text.replace(text.find("Alice"), 5, "Alize");
  struct stat before {};
  ASSERT_EQ(::stat(host.c_str(), &before), 0);
  {
    std::fstream out(host, std::ios::in | std::ios::out | std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  EXPECT_EQ(profiles.GetString("read.ini", "Settings", "Name", "", 255), "Alize");
  // Written by another program.
  ProfileFiles other(files, "C:\\WINDOWS", dir.path() / "machine.lock");
  ASSERT_TRUE(other.WriteString("read.ini", "Settings", "Name", "Bob"));
  EXPECT_EQ(profiles.GetString("read.ini", "Settings", "Name", "", 255), "Bob");
  // A write of the value already there is still refused by a read-only file.
  ASSERT_TRUE(files.SetAttributes("C:\\WINDOWS\\READ.INI", kAttrReadOnly).ok());
  EXPECT_FALSE(profiles.WriteString("read.ini", "Settings", "Name", "Bob"));
  // Clearing read-only lets the file be deleted below.
  ASSERT_TRUE(files.SetAttributes("C:\\WINDOWS\\READ.INI", kAttrArchive).ok());
  // Gone.
  ASSERT_TRUE(files.DeleteFile("C:\\WINDOWS\\READ.INI").ok());
  EXPECT_EQ(profiles.GetString("read.ini", "Settings", "Name", "gone", 255), "gone");
}

TEST_F(ProfileTest, LongValuesAreCutToTheBuffer) {
  // The write keeps all 300 characters. Only the reads are cut to fit the buffer size.
  ASSERT_TRUE(profiles.WriteString("long.ini", "S", "k", std::string(300, 'x')));
  // The size counts the terminating NUL. A buffer of 255 returns 254 characters and one of 301
  // returns all 300. Sizes 1 and 0 return nothing, and the default is cut the same way: a size of
  // 4 turns "default" into "def".
  EXPECT_EQ(profiles.GetString("long.ini", "S", "k", "", 255), std::string(254, 'x'));
  EXPECT_EQ(profiles.GetString("long.ini", "S", "k", "", 301), std::string(300, 'x'));
  EXPECT_EQ(profiles.GetString("long.ini", "S", "k", "", 1), "");
  EXPECT_EQ(profiles.GetString("long.ini", "S", "k", "", 0), "");
  EXPECT_EQ(profiles.GetString("long.ini", "S", "none", "default", 4), "def");
}

TEST_F(ProfileTest, IntegersTakeTheLeadingDecimalNumber) {
  Install("int.ini", "INT.INI");
  struct Case {
    const char* key;
    uint32_t expected;
  } cases[] = {
      {"a", 12u},
      {"b", 0u},  // no digits: 0, not the default
      {"c", 42u},
      {"d", 42u},
      {"e", static_cast<uint32_t>(-5)},
      {"f", static_cast<uint32_t>(99999999999ull % (1ull << 32))},
      {"g", 77u},  // empty: the default
      {"h", 7u},
      {"i", 0u},
      {"j", 77u},  // "" reads as empty
      {"missing", 77u},
  };
  // The default is 77 throughout, so the cases can tell a value read as 0 apart from a fall-back
  // to the default.
  for (const Case& k : cases)
    EXPECT_EQ(profiles.GetInt("int.ini", "I", k.key, 77), k.expected) << k.key;
  // A default of -1 is returned as a uint32_t, so it reads as 0xFFFFFFFF.
  EXPECT_EQ(profiles.GetInt("int.ini", "I", "missing", -1), 0xFFFFFFFFu);
  EXPECT_EQ(profiles.GetInt("none.ini", "I", "a", 5), 5u);
}

TEST_F(ProfileTest, WritesChangeOnlyTheirLine) {
  struct Case {
    const char* input;  // "" for no file
    const char* section;
    const char* key;
    const char* value;
    const char* expected;
  } cases[] = {
      {"", "Settings", "Name", "Alice", "new.out"},
      {"layout.ini", "settings", " NAME ", "Bob", "layout-replace.out"},
      {"layout.ini", "Settings", "New", "x", "layout-newkey.out"},
      {"layout.ini", "LOG", "System.ini", "200", "layout-newkey-last.out"},
      {"layout.ini", "FAILSAFE", "Win.ini", "100", "layout-newsection.out"},
      {"layout.ini", "Settings", "name", "Alice", "layout.ini"},  // same value: untouched
      {"nofinal.ini", "B", "x", "1", "nofinal-newsection.out"},
      {"nofinal.ini", "A", "j", "2", "nofinal-newkey.out"},
      {"dups.ini", "s", "K", "9", "dups.out"},
      {"cr.ini", "S", "k", "5", "cr.out"},
      {"new.out", "V", "k", "  spaced  ", "blanks.out"},
  };
  for (const Case& k : cases) {
    fs::remove(windows() / "T.INI");
    // An empty input name means the write starts with no file.
    if (*k.input) Install(k.input, "T.INI");
    EXPECT_TRUE(profiles.WriteString("T.INI", k.section, k.key, k.value)) << k.expected;
    EXPECT_EQ(HostRead(windows() / "T.INI"), HostRead(kData / k.expected))
        << k.input << " -> " << k.expected;
    // The pure text function agrees with the file.
    const std::string before = *k.input ? HostRead(kData / k.input) : std::string();
    // ini::Set applied to the same input text must give the same golden output as the write to
    // disk.
    EXPECT_EQ(ini::Set(before, k.section, k.key, k.value), HostRead(kData / k.expected))
        << k.expected;
  }
  // The "blanks" case wrote "  spaced  ", but the read returns it trimmed.
  EXPECT_EQ(profiles.GetString("t.ini", "V", "k", "", 255), "spaced");  // values read trimmed
}

TEST_F(ProfileTest, AWriteThatChangesNothingLeavesTheFileUntouched) {
  Install("layout.ini", "KEEPORA.INI");
  const fs::path host = windows() / "KEEPORA.INI";
  struct stat before {};
  ASSERT_EQ(::stat(host.c_str(), &before), 0);
  // The file is backdated so that any rewrite would show in its modification time. An unchanged
  // inode also rules out replacing the file with a new one.
  const struct timespec old[2] = {{631152000, 0}, {631152000, 0}};  // 1990
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), old, 0), 0);
  EXPECT_TRUE(profiles.WriteString("Keepora.ini", "LOG", "win.ini", "100"));
  struct stat after {};
  ASSERT_EQ(::stat(host.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, 631152000);
}

TEST_F(ProfileTest, WritesThatCannotBeMadeChangeNothing) {
  Install("layout.ini", "KEEPORA.INI");
  ASSERT_TRUE(files.SetAttributes("C:\\WINDOWS\\KEEPORA.INI", kAttrReadOnly).ok());
  EXPECT_FALSE(profiles.WriteString("Keepora.ini", "Settings", "Name", "Bob"));
  // The write is refused even though it would change nothing.
  EXPECT_FALSE(profiles.WriteString("Keepora.ini", "LOG", "Win.ini", "100"));  // even unchanged
  EXPECT_EQ(HostRead(windows() / "KEEPORA.INI"), HostRead(kData / "layout.ini"));

  // A write into a missing folder fails without creating the folder on the host.
  EXPECT_FALSE(profiles.WriteString("C:\\NoFolder\\x.ini", "S", "k", "v"));
  EXPECT_FALSE(fs::exists(dir.path() / "drives" / "C" / "NoFolder"));
  EXPECT_FALSE(profiles.WriteString("C:\\WINDOWS", "S", "k", "v"));  // a folder
  EXPECT_FALSE(profiles.WriteString("D:\\x.ini", "S", "k", "v"));    // no drive D:
}

TEST_F(ProfileTest, BareNamesMeanTheWindowsDirectory) {
  EXPECT_EQ(profiles.ResolveName("Keepora.ini"), "C:\\WINDOWS\\Keepora.ini");
  // A path with a drive stays as given. A path starting with a backslash is placed on drive C:.
  EXPECT_EQ(profiles.ResolveName("C:\\Keepora\\Lookfor.lib"), "C:\\Keepora\\Lookfor.lib");
  EXPECT_EQ(profiles.ResolveName("\\MSDOS.SYS"), "C:\\MSDOS.SYS");
  ASSERT_TRUE(profiles.WriteString("Keepora.ini", "Settings", "Name", "Alice"));
  EXPECT_EQ(HostRead(windows() / "Keepora.ini"), HostRead(kData / "new.out"));
}

TEST_F(ProfileTest, ConcurrentWritersLoseNoUpdate) {
  constexpr int kWriters = 4, kKeys = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    // Each forked child builds its own Clock, FileSystem and ProfileFiles over the same drives and
    // lock file. Each makes 25 writes, spread over two sections: odd k goes to LOG. For example,
    // w=3 and k=7 writes "307" under key w3k7 in LOG.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A program of its own: its own profile functions over the same machine.
      Clock own(DateTime{2001, 6, 15, 9, 30, 0}, WaitMode::Virtual);
      FileSystem ownFiles(dir.path() / "drives", own);
      ProfileFiles ownProfiles(ownFiles, "C:\\WINDOWS", dir.path() / "machine.lock");
      bool ok = true;
      for (int k = 0; k < kKeys; ++k)
        ok &= ownProfiles.WriteString("Keepora.ini", k % 2 ? "LOG" : "System Check",
                                      "w" + std::to_string(w) + "k" + std::to_string(k),
                                      std::to_string(w * 100 + k));
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // All 100 keys must be present with their values. A lost update would show up as "lost", the
  // default.
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(profiles.GetString("Keepora.ini", k % 2 ? "LOG" : "System Check",
                                   "w" + std::to_string(w) + "k" + std::to_string(k), "lost", 255),
                std::to_string(w * 100 + k));
  // Two sections, each written once.
  const std::string content = HostRead(windows() / "Keepora.ini");
  // No key or value contains '[', so counting '[' counts section headers. Exactly 2 means each
  // section header was written only once.
  EXPECT_EQ(std::count(content.begin(), content.end(), '['), 2);
}

}  // namespace
}  // namespace keepora::platform
