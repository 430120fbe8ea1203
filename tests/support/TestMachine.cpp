#include <cstdlib>
#include <stdexcept>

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

TestMachine::TestMachine(tools::MachineSpec spec) {
  const auto status = tools::CreateMachine(dir_.path(), spec);
  if (!status.ok())
    throw std::runtime_error("cannot create the test machine: " + status.error().message);
}

tools::MachineSpec TestMachine::DefaultSpec(const std::string& edition) {
  tools::MachineSpec spec;
  spec.edition = edition;
  spec.now = "2001-06-15 09:30:00";
  spec.waits = "virtual";
  return spec;
}

std::unique_ptr<platform::Machine> TestMachine::Open() const {
  auto machine = platform::Machine::Open(dir_.path());
  if (!machine.ok())
    throw std::runtime_error("cannot open the test machine: " + machine.error().message);
  return std::move(machine.value());
}

}  // namespace keepora::test
