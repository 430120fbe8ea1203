#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/FileSystem.h"
#include "tests/support/Support.h"

namespace keepora::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "keepora-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string HostRead(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void HostWrite(const std::filesystem::path& file, const std::string& data) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
}

namespace {

namespace fs = std::filesystem;

void CopyAttributes(const fs::path& from, const fs::path& to) {
  char names[1024];
  const ssize_t length = ::llistxattr(from.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[256];
    const ssize_t size = ::lgetxattr(from.c_str(), names + at, value, sizeof value);
    if (size < 0 || ::lsetxattr(to.c_str(), names + at, value, static_cast<size_t>(size), 0) != 0)
      throw std::runtime_error("cannot copy the attributes of " + from.string());
  }
}

}  // namespace

void CopyMachine(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  std::vector<std::pair<fs::path, fs::file_time_type>> folders;
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    // Lexically: the entries lie under from, and a canonical path would ask the disk at each step.
    const fs::path target = to / entry.path().lexically_relative(from);
    if (entry.is_directory()) {
      fs::create_directory(target);
      folders.emplace_back(target, entry.last_write_time());
    } else {
      fs::copy_file(entry.path(), target);
      fs::last_write_time(target, entry.last_write_time());
    }
    CopyAttributes(entry.path(), target);
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    fs::last_write_time(it->first, it->second);
}

void SetUpTestProcess() {
  platform::SetDefaultDurability(platform::Durability::Unsynced);
  platform::SetStrictSteps(true);
}

namespace {

// Building a machine (and preparing it, often with whole runs of the programs) is slow; tests
// copy a machine made once instead. The templates are kept in the build folder, one folder per
// build of the test program (a rebuilt program may make other machines from the same recipe),
// and within it one per recipe and preparation, named by a digest of both. A template is made
// under a lock, in a folder of its own, and published by renaming it into place, so that test
// processes running side by side make each one once and never see one half made.

uint64_t Digest(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// An exclusive host lock on a file, held for the object's life.
class HostFileLock {
 public:
  explicit HostFileLock(const fs::path& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot open the lock " + file.string());
    while (::flock(fd_, LOCK_EX) != 0)
      if (errno != EINTR) throw std::runtime_error("cannot lock " + file.string());
  }
  ~HostFileLock() { ::close(fd_); }
  HostFileLock(const HostFileLock&) = delete;
  HostFileLock& operator=(const HostFileLock&) = delete;

 private:
  int fd_;
};

// The folder of this build's templates: the test program's name and a stamp of its file. The
// first time a process asks, the folders of other builds of the same program are removed.
const fs::path& BuildTemplates() {
  static const fs::path folder = [] {
    const fs::path root = KEEPORA_TEST_MACHINES;
    fs::create_directories(root);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    struct stat st {};
    if (::stat("/proc/self/exe", &st) != 0)
      throw std::runtime_error("cannot read the stamp of the test program");
    const std::string program = self.filename().string();
    const std::string stamp =
        Hex(Digest(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                   std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec)));
    const fs::path mine = root / (program + "-" + stamp);
    const HostFileLock lock(root / (program + ".lock"));
    if (!fs::exists(mine)) {
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name.rfind(program + "-", 0) == 0 &&
            name.size() == program.size() + 1 + stamp.size())
          fs::remove_all(entry.path(), ignored);
      }
      fs::create_directories(mine);
    }
    return mine;
  }();
  return folder;
}

}  // namespace

TestMachine::TestMachine(tools::MachineSpec recipe) : TestMachine(std::move(recipe), "", {}) {}

TestMachine::TestMachine(tools::MachineSpec recipe, const std::string& preparationName,
                         const Preparation& prepare) {
  auto make = [&](const fs::path& dir) {
    const auto status = tools::CreateMachine(dir, recipe);
    if (!status.ok())
      throw std::runtime_error("cannot create the test machine: " + status.error().message);
    if (prepare) prepare(dir);
  };
  if (recipe.now.empty()) {
    make(dir_.path());
    return;
  }
  const fs::path folder = BuildTemplates();
  const std::string name = Hex(Digest(recipe.Key() + "\npreparation=" + preparationName));
  const fs::path made = folder / name;
  if (!fs::exists(made)) {
    const HostFileLock lock(folder / (name + ".lock"));
    if (!fs::exists(made)) {
      // Under the lock no other process makes this template: what a killed one left goes.
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(name + ".making-", 0) == 0)
          fs::remove_all(entry.path(), ignored);
      const fs::path making = folder / (name + ".making-" + std::to_string(::getpid()));
      make(making);
      fs::rename(making, made);
    }
  }
  CopyMachine(made, dir_.path());
}

BareMachine::BareMachine() {
  fs::create_directories(dir_.path() / "drives" / "C");
  platform::MachineFacts facts;
  facts.now = platform::DateTime{2001, 6, 15, 9, 30, 0};
  facts.waits = platform::WaitMode::Virtual;
  HostWrite(dir_.path() / "machine.ini", platform::FormatMachineIni(facts));
}

std::unique_ptr<platform::Machine> BareMachine::Open() const {
  auto machine = platform::Machine::Open(dir_.path());
  if (!machine.ok())
    throw std::runtime_error("cannot open the bare machine: " + machine.error().message);
  return std::move(machine.value());
}

tools::MachineSpec TestMachine::DefaultSpec(const std::string& edition) {
  tools::MachineSpec recipe;
  recipe.edition = edition;
  recipe.now = "2001-06-15 09:30:00";
  recipe.waits = "virtual";
  return recipe;
}

std::unique_ptr<platform::Machine> TestMachine::Open() const {
  auto machine = platform::Machine::Open(dir_.path());
  if (!machine.ok())
    throw std::runtime_error("cannot open the test machine: " + machine.error().message);
  return std::move(machine.value());
}

}  // namespace keepora::test
