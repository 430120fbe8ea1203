// A link in place of any host file or folder that the programs and tools keep in a machine folder
// is refused with a message that names it, and nothing outside the machine folder is made, read,
// changed or deleted through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/Support.h"
#include "tools/Keepface.h"
#include "tools/MachineCommands.h"

namespace keepora::tools {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int status;
  std::string err;
};

Ran Command(const std::vector<std::string>& args, bool keepface = false) {
  std::ostringstream out, err;
  const int status = keepface ? RunKeepface(args, out, err) : RunMachineCommand(args, out, err);
  return {status, err.str()};
}

// Every file and folder under dir with its content ("<folder>" for a folder, "<link>" for a link).
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> found;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::end(it); ++it) {
    const std::string name = fs::relative(it->path(), dir).string();
    if (it->is_symlink())
      found[name] = "<link>";
    else if (it->is_directory())
      found[name] = "<folder>";
    else
      found[name] = test::HostRead(it->path());
  }
  return found;
}

TEST(MachineLinks, ALinkInPlaceOfAnyHostFileIsRefusedAndNothingOutsideIsTouched) {
  enum class Target { File, Folder, Snapshot };
  struct Case {
    const char* link;  // relative to the machine folder
    Target target;
    const char* run;  // what runs on the machine: "safe", "exit", "keepface", "snapshot", "reset"
  };
  const Case cases[] = {
      {"machine.ini", Target::File, "safe"},
      {"drives", Target::Folder, "safe"},
      {"drives/C", Target::Folder, "safe"},
      {"events.log", Target::File, "safe"},
      {"profile.lock", Target::File, "safe"},
      {"registry.lock", Target::File, "exit"},
      {"runs", Target::Folder, "safe"},
      {"Shutaway.instance.lock", Target::File, "exit"},
      {"events.log", Target::File, "keepface"},
      {"snapshots", Target::Folder, "snapshot"},
      {"snapshots/clean", Target::Snapshot, "snapshot"},
      {"snapshots/.clean.new", Target::Folder, "snapshot"},
      {"snapshots/.clean.old", Target::Folder, "snapshot"},
      {"snapshots/clean", Target::Snapshot, "reset"},
      {"snapshots/clean/machine.ini", Target::File, "reset"},
      {"snapshots/clean/drives", Target::Folder, "reset"},
      {".machine.ini.reset", Target::File, "reset"},
      {".drives.reset", Target::Folder, "reset"},
      {".drives.old", Target::Folder, "reset"},
      {"drives/C/LINKDIR", Target::Folder, "dos"},
  };
  test::TestMachine reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " for " + c.run);
    test::TempDir work;
    const fs::path machine = work.path() / "M";
    test::CopyMachine(reference.dir(), machine);
    // Outside the machine: a file, a folder, and a folder that looks like a snapshot.
    const fs::path outside = work.path() / "outside";
    fs::create_directories(outside / "folder");
    test::HostWrite(outside / "SECRET.TXT", "secret");
    test::HostWrite(outside / "folder" / "KEEP.TXT", "keep");
    fs::create_directories(outside / "snapshot" / "drives" / "C");
    test::HostWrite(outside / "snapshot" / "drives" / "C" / "PLANTED.TXT", "planted");
    fs::copy_file(machine / "machine.ini", outside / "snapshot" / "machine.ini");

    const std::string dir = machine.string();
    // A snapshot is there to be replaced, or brought back through what stands in its place.
    const bool asSnapshot = std::string(c.link) == "snapshots/clean";
    if ((std::string(c.run) == "reset" && !asSnapshot) ||
        (std::string(c.run) == "snapshot" && asSnapshot)) {
      ASSERT_EQ(Command({"snapshot", dir, "clean"}).status, 0);
    }
    const fs::path link = machine / c.link;
    fs::remove_all(link);
    fs::create_directories(link.parent_path());
    fs::create_symlink(c.target == Target::File     ? outside / "SECRET.TXT"
                       : c.target == Target::Folder ? outside / "folder"
                                                    : outside / "snapshot",
                       link);
    const auto before = Contents(outside);

    int status = 0;
    std::string err;
    const std::string run = c.run;
    if (run == "safe" || run == "exit") {
      const test::RunResult ran = run == "safe" ? test::RunSafe(machine, "", {"OK"})
                                                : test::RunExit(machine, "", {"click Command2"});
      status = ran.status;
      err = ran.err;
    } else if (run == "keepface") {
      Ran ran = Command({"report", dir}, true);
      status = ran.status;
      err = ran.err;
    } else if (run == "snapshot") {
      Ran ran = Command({"snapshot", dir, "clean", "--replace"});
      status = ran.status;
      err = ran.err;
    } else if (run == "reset") {
      Ran ran = Command({"reset", dir, "clean"});
      status = ran.status;
      err = ran.err;
    } else {
      Ran ran = Command({"dos", dir, "--keys", "DIR{Enter}"});
      status = ran.status;
      err = ran.err;
    }
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find(link.string() + " is a symbolic link"), std::string::npos) << err;
    EXPECT_EQ(Contents(outside), before);
    // The link itself is left where it is, for the user to look at.
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

}  // namespace
}  // namespace keepora::tools
