// Set-up on whole machines, for what the other set-up tests leave open: the two registry places
// that name the Windows installation files, the records of tools, folders and start-up entries,
// a size key whose copy is gone, and a host drive letter that names drive C in lower case.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "platform/Machine.h"
#include "tests/support/Support.h"

namespace keepora::safe {
namespace {

using platform::kAttrArchive;
using platform::kAttrHidden;
using platform::kAttrSystem;
using platform::RootKey;

constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kSetupKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Setup";

// A test machine that is changed between runs of "Safe setup".
class InstallRig {
 public:
  explicit InstallRig(const std::string& edition = "98")
      : dir_(test::TestMachine::DefaultSpec(edition)), machine_(dir_.Open()) {}

  test::RunResult Setup(std::vector<std::string> answers = {}) {
    // OK to every message of the boot check that ends set-up.
    for (int i = 0; i < 20; ++i) answers.push_back("OK");
    machine_.reset();
    test::RunResult run = test::RunSafe(dir_.dir(), "setup", answers);
    machine_ = dir_.Open();
    return run;
  }

  platform::Machine& machine() { return *machine_; }
  platform::FileSystem& files() { return machine_->files(); }
  std::string W() const { return machine_->Facts().windowsDirectory; }

  std::string Setting(const std::string& section, const std::string& key) const {
    return machine_->profiles().GetString(settings::kFile, section, key, "<absent>", 255);
  }
  std::string Read(const std::string& path) const {
    auto data = machine_->files().ReadFile(path);
    return data.ok() ? *data : "<missing>";
  }
  bool Exists(const std::string& path) const { return machine_->files().Stat(path).ok(); }
  void Put(const std::string& path, const std::string& data = "MZ") {
    if (Exists(path)) {
      ASSERT_TRUE(files().SetAttributes(path, kAttrArchive));
    }
    ASSERT_TRUE(files().WriteFile(path, data)) << path;
  }
  void Remove(const std::string& path) {
    if (!Exists(path)) return;
    ASSERT_TRUE(files().SetAttributes(path, 0));
    ASSERT_TRUE(files().DeleteFile(path)) << path;
  }
  void Folder(const std::string& path) {
    if (!Exists(path)) {
      ASSERT_TRUE(files().CreateDirectory(path)) << path;
    }
  }
  void SourcePath(const char* key, const std::string& value) {
    ASSERT_EQ(machine_->registry().SetValue(RootKey::LocalMachine, key, "sourcepath",
                                            platform::RegValue{platform::kRegSz, value}),
              0u);
  }
  std::string RegistryText(RootKey root, const std::string& key, const std::string& name) const {
    auto value = machine_->registry().QueryValue(root, key, name);
    if (!value.ok()) return "<absent>";
    std::string text = value->data;  // a string value keeps its terminating NUL
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  std::string ShortPath(const std::string& path) const {
    auto shortPath = machine_->files().ShortPathOf(path);
    return shortPath.ok() ? *shortPath : "<no short path>";
  }

 private:
  test::TestMachine dir_;
  std::unique_ptr<platform::Machine> machine_;
};

// Set-up looks for the Windows setup program under "...\CurrentVersion\Setup"; the recovery kit's
// own search, which runs at the end of set-up, reads "...\CurrentVersion". Each place is tried
// with the setup program only where the other reader must not look.
TEST(InstallReview, SetupAndKitReadTheWindowsSourceFromTheirOwnKeys) {
  struct Case {
    const char* name;
    bool programUnderSetupKey;  // else under the folder the kit's key names
  };
  for (const Case c : {Case{"set-up's key", true}, Case{"the kit's key", false}}) {
    SCOPED_TRACE(c.name);
    InstallRig rig;
    // No copy of the installation files in the Windows folder, so the source paths decide.
    rig.Remove(rig.W() + "\\Options\\Cabs\\Setup.exe");
    rig.Folder("C:\\Setup Source");
    rig.Folder("C:\\Kit Source");
    const std::string program =
        c.programUnderSetupKey ? "C:\\Setup Source\\Setup.exe" : "C:\\Kit Source\\Setup.exe";
    rig.Put(program);
    rig.SourcePath(kSetupKey, "C:\\Setup Source");
    rig.SourcePath(kCurrentVersion, "C:\\Kit Source\\");
    const std::string expected = rig.ShortPath(program);

    test::RunResult run = rig.Setup();
    ASSERT_EQ(run.status, 0) << run.err;

    EXPECT_EQ(rig.Setting("Start", "Windows"), expected);
    if (c.programUnderSetupKey) {
      EXPECT_FALSE(rig.Exists("C:\\Keepora\\Winstall.bat"));
    } else {
      EXPECT_EQ(rig.Read("C:\\Keepora\\Winstall.bat"), "@Echo Off\r\n" + expected + "\r\n");
    }
  }
}

// The records of tools and folders, and the start-up entries as set-up counts them: hidden and
// system files in the Startup folder count, subfolders do not.
TEST(InstallReview, FreshSetupRecordsToolsFoldersAndStartupEntries) {
  for (const char* edition : {"95", "98"}) {
    SCOPED_TRACE(edition);
    InstallRig rig(edition);
    const std::string startup =
        rig.RegistryText(RootKey::CurrentUser,
                         std::string(kCurrentVersion) + "\\Explorer\\Shell Folders", "Startup");
    ASSERT_NE(startup, "<absent>");
    const std::size_t before = rig.files().ListFiles(startup).size();
    rig.Put(startup + "\\Hidden.lnk", "L");
    ASSERT_TRUE(rig.files().SetAttributes(startup + "\\Hidden.lnk", kAttrHidden | kAttrSystem));
    rig.Put(startup + "\\Visible.lnk", "L");
    rig.Folder(startup + "\\Sub");
    ASSERT_TRUE(rig.machine().profiles().WriteString("System.ini", "boot", "shell",
                                                     "Explorer.exe extra.exe"));

    test::RunResult run = rig.Setup();
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string msinfo = rig.RegistryText(
        RootKey::LocalMachine, "Software\\Microsoft\\Shared Tools", "SharedFilesDir");
    const std::string msinfoProgram =
        msinfo + (msinfo.ends_with("\\") ? "" : "\\") + "MSINFO\\MSINFO32.EXE";
    if (rig.Exists(msinfoProgram)) {
      EXPECT_EQ(rig.Setting("INSTALL LOG", "Msinfo"), rig.ShortPath(msinfoProgram));
      EXPECT_EQ(rig.Setting("INSTALL LOG", "Msinfo Example"), "<absent>");
    } else {
      EXPECT_EQ(rig.Setting("INSTALL LOG", "Msinfo"), "<absent>");
      EXPECT_EQ(rig.Setting("INSTALL LOG", "Msinfo Example"),
                "Enter:  H:\\Program Files\\Common Files\\Microsoft Shared\\MSINFO\\MSINFO32.EXE");
    }
    const std::string shellFolders = std::string(kCurrentVersion) + "\\Explorer\\Shell Folders";
    const struct {
      const char* key;
      std::string folder;
    } folders[] = {
        {"ProgramDir", rig.RegistryText(RootKey::LocalMachine, kCurrentVersion, "ProgramFilesDir")},
        {"Programs", rig.RegistryText(RootKey::CurrentUser, shellFolders, "Programs")},
        {"Desktop", rig.RegistryText(RootKey::CurrentUser, shellFolders, "Desktop")},
        {"StartMenu", rig.RegistryText(RootKey::CurrentUser, shellFolders, "Start Menu")},
    };
    for (const auto& f : folders) {
      EXPECT_EQ(rig.Setting("Install Log", f.key), rig.ShortPath(f.folder)) << f.key;
    }
    EXPECT_EQ(rig.Setting("System Check", "StartMenuCount"), std::to_string(before + 2));
    EXPECT_EQ(rig.Setting("System Check", "Shell"), "Explorer.exe extra.exe");
    EXPECT_EQ(rig.Setting("System Check", "Runini"),
              rig.machine().profiles().GetString("Win.ini", "windows", "run", "", 255));
  }
}

// An update takes the sizes from the copies the store holds; a copy that is gone leaves its key
// unwritten instead of recording a size of nothing.
TEST(InstallReview, UpdateWritesNoSizeForACopyThatIsGone) {
  const test::ExpectedFailedSteps expected{
      {"setup: size of User.da0", "the test removes the copy whose size the update reads"}};
  InstallRig rig;
  ASSERT_EQ(rig.Setup().status, 0);
  const std::string systemSize = rig.Setting("FAILSAFE", "ST");
  ASSERT_NE(systemSize, "<absent>");
  rig.Remove("C:\\Keepora\\User.da0");

  test::RunResult run = rig.Setup({"Yes"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.MessageBoxes().empty());
  EXPECT_EQ(run.MessageBoxes()[0].caption, "Keepora 2001");
  EXPECT_EQ(run.MessageBoxes()[0].icon, "none");
  EXPECT_EQ(run.MessageBoxes()[0].buttons, "YesNo");

  EXPECT_FALSE(rig.Exists("C:\\Keepora\\User.da0")) << "an update takes no registry copy";
  EXPECT_EQ(rig.Setting("FAILSAFE", "UT"), "<absent>");
  EXPECT_EQ(rig.Setting("FAILSAFE", "ST"), systemSize);
}

// "c" in Msdos.sys is another letter than the Windows drive "C", so the host-drive steps run; they
// name drive C itself, so every copy between the two fails and no boot file changes.
TEST(InstallReview, LowerCaseHostLetterForDriveCChangesNoBootFile) {
  const test::ExpectedFailedSteps expected{
      {"capture: host sync *",
       "with the host drive drive C itself there is no host drive to bring the boot files from"}};
  InstallRig rig;
  ASSERT_TRUE(rig.files().SetAttributes("C:\\Msdos.sys", kAttrArchive));
  ASSERT_TRUE(
      rig.machine().profiles().WriteString("C:\\Msdos.sys", "Paths", "HostWinBootDrv", "c"));
  std::vector<std::pair<std::string, std::string>> bootFiles;
  for (const char* name : {"C:\\Msdos.sys", "C:\\Io.sys", "C:\\Drvspace.bin", "C:\\Dblspace.ini",
                           "C:\\Autoexec.bat", "C:\\Config.sys"})
    bootFiles.emplace_back(name, rig.Read(name));

  test::RunResult run = rig.Setup();
  ASSERT_EQ(run.status, 0) << run.err;

  EXPECT_EQ(rig.Setting("Install Log", "HOST"), "C");
  for (const auto& [path, content] : bootFiles) {
    EXPECT_EQ(rig.Read(path), content) << path;
    EXPECT_EQ(rig.Read("C:\\Keepora\\" + path.substr(3)), content) << path;
  }
  EXPECT_EQ(rig.Read("C:\\Keepora\\Keepora.bat").find("If Exist "), std::string::npos)
      << "no host-drive blocks for drive C";
  EXPECT_EQ(rig.Setting("INSTALL LOG", "Reboot"), "2");
}

}  // namespace
}  // namespace keepora::safe
