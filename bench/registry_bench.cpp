// The machine's registry with tens of thousands of values: a read of an unchanged registry costs
// no parse of SYSTEM.DAT, a write costs one rewrite of the file.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Machine.h"
#include "tests/support/Support.h"

namespace keepora {
namespace {

using platform::RootKey;

constexpr const char* kBulkKey = "Software\\Bulk";

// A Windows 98 machine whose SYSTEM.DAT holds `values` more values, 100 to a key.
class LargeRegistry {
 public:
  explicit LargeRegistry(int values) {
    auto m = machine_.Open();
    std::string text = "REGEDIT4\r\n\r\n";
    for (int i = 0; i < values; ++i) {
      if (i % 100 == 0)
        text += "\r\n[HKEY_LOCAL_MACHINE\\" + std::string(kBulkKey) + "\\Key" +
                std::to_string(i / 100) + "]\r\n";
      text += "\"Value" + std::to_string(i) + "\"=\"data of value " + std::to_string(i) + "\"\r\n";
    }
    if (!m->registry().Import(text).ok()) throw std::runtime_error("import failed");
  }
  std::unique_ptr<platform::Machine> Open() const { return machine_.Open(); }

 private:
  test::TestMachine machine_;
};

void BM_RegistryRead(benchmark::State& state) {
  LargeRegistry registry(static_cast<int>(state.range(0)));
  auto m = registry.Open();
  int i = 0;
  for (auto _ : state) {
    const std::string key = std::string(kBulkKey) + "\\Key" + std::to_string(i % 100);
    benchmark::DoNotOptimize(m->registry().QueryValue(RootKey::LocalMachine, key,
                                                      "Value" + std::to_string(i % 100 * 100)));
    ++i;
  }
  state.counters["values"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RegistryRead)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_RegistryWrite(benchmark::State& state) {
  LargeRegistry registry(static_cast<int>(state.range(0)));
  auto m = registry.Open();
  int i = 0;
  for (auto _ : state) {
    platform::RegValue value{platform::kRegSz, "written " + std::to_string(i++) + '\0'};
    benchmark::DoNotOptimize(
        m->registry().SetValue(RootKey::LocalMachine, "Software\\Bulk\\Key0", "Written", value));
  }
  state.counters["values"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RegistryWrite)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keepora
