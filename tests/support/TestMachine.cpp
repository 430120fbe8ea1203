#include <sys/xattr.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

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
    const fs::path target = to / fs::relative(entry.path(), from);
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

namespace {

// Building a machine writes every file safely to disk, which is slow; tests copy a machine made
// once per recipe instead. Machines on the host clock are always built afresh.
struct Templates {
  std::mutex mutex;
  TempDir root;
  std::map<std::tuple<std::string, int, char, int, std::string, std::string, std::string>, fs::path>
      made;
};

Templates& TheTemplates() {
  static Templates templates;
  return templates;
}

}  // namespace

TestMachine::TestMachine(tools::MachineSpec recipe) : TestMachine(std::move(recipe), "", {}) {}

TestMachine::TestMachine(tools::MachineSpec recipe, const std::string& preparationName,
                         const Preparation& prepare) {
  auto create = [&recipe](const fs::path& dir) {
    const auto status = tools::CreateMachine(dir, recipe);
    if (!status.ok())
      throw std::runtime_error("cannot create the test machine: " + status.error().message);
  };
  if (recipe.now.empty()) {
    create(dir_.path());
    if (prepare) prepare(dir_.path());
    return;
  }
  auto& templates = TheTemplates();
  std::lock_guard lock(templates.mutex);
  const auto key = std::make_tuple(recipe.edition, recipe.platformId, recipe.hostDrive.value_or(0),
                                   recipe.fillerFiles, recipe.now, recipe.waits, preparationName);
  auto found = templates.made.find(key);
  if (found == templates.made.end()) {
    const fs::path dir = templates.root.path() / std::to_string(templates.made.size());
    create(dir);
    if (prepare) prepare(dir);
    found = templates.made.emplace(key, dir).first;
  }
  CopyMachine(found->second, dir_.path());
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
