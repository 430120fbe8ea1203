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

}  // namespace keepora::test
