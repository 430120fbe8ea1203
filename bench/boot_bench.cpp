// The boot check on machines with many files: time per listed file and peak memory.
//
//   keepora_bench --benchmark_filter=BootCheck
//
// Scale 1 is a machine with 5,000 files in the System folder and 2,000 in the Windows folder;
// scale 4 has four times as many. The clock is virtual, so the waits the boot check makes cost
// nothing. Reported per size:
//   files           files listed into Keepora.sys ([LOG] Count)
//   per_file        wall time of one whole boot of Safe divided by the files listed
//   peak_heap_kB    the most heap in use at once during one boot (every allocation counted)
//   peak_rss_kB     ru_maxrss of a child process that runs one boot (the child starts as a copy
//                   of this process, so compare the sizes with each other, not with zero)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "Safe/Stages.h"
#include "bench/SilentUi.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Machine.h"
#include "tests/support/Support.h"

// --- heap accounting: every allocation of the process passes through here -------------------

namespace {
std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const long long now = heapInUse += static_cast<long long>(malloc_usable_size(p));
  long long peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  heapInUse -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}

namespace keepora {
namespace {

namespace key = settings::key;
namespace section = settings::section;

constexpr int kSystemFiles = 5000;
constexpr int kWindowsFiles = 2000;

// A machine of the given scale with the product settled, so that a boot asks nothing.
class BenchMachine {
 public:
  explicit BenchMachine(int scale) : machine_(Recipe(scale)) {
    auto m = machine_.Open();
    // The machine builder puts as many fillers in the System folder as in the Windows folder;
    // the System folder gets the rest here, small files like the builder's.
    const auto system = *m->files().HostPath(m->Facts().systemDirectory);
    for (int i = 0; i < (kSystemFiles - kWindowsFiles) * scale; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "KB%06d.DLL", i);
      std::ofstream(system / name, std::ios::binary) << std::string(512 + (i * 37) % 3500, 'x');
    }
    auto set = [&](const char* s, const char* k, const std::string& v) {
      m->profiles().WriteString(settings::kFile, s, k, v);
    };
    auto size = [&](const std::string& path) {
      auto length = m->files().FileLength(path);
      return length ? std::to_string(*length) : std::string();
    };
    const std::string w = m->Facts().windowsDirectory;
    set(section::kInstallLog, key::kWindowsVersion, m->Facts().Edition());
    set(section::kInstallLog, key::kBackupDone, "1");
    set(section::kInstallLog, key::kDrive, "C");
    set(section::kInstallLog, key::kHost, "C");
    set(section::kInstallLog, key::kSafe, "2");
    set(section::kStart, key::kBDate, m->locale().FormatShortDate(m->clock().Now()));
    set(section::kStart, key::kShortcut, "1");
    set(section::kStart, key::kNoWaitMessage, "-1");
    set(section::kStart, key::kWaitSeconds, "1");
    set(section::kStart, key::kDiagnostic, "0FF");
    set(section::kExtras, key::kShowScreen, "1");
    set(section::kExtras, key::kTipson, "0");
    set(section::kExtras, key::kStartCounter, "2");
    set(section::kFailSafe, key::kSC, "2");
    set(section::kBackup, key::kSpace, "0");
    m.reset();
    // A first boot brings the records to rest; then the user saves the current files.
    test::RunSafe(machine_.dir(), "");
    m = machine_.Open();
    set(section::kFailSafe, key::kSizeWinIni, size(w + "\\Win.ini"));
    set(section::kFailSafe, key::kSizeSystemIni, size(w + "\\System.ini"));
    set(section::kFailSafe, key::kSizeAutoexec, size("C:\\Autoexec.bat"));
    set(section::kFailSafe, key::kSizeConfig, size("C:\\Config.sys"));
    set(section::kFailSafe, key::kSizeUserDat, size(w + "\\User.dat"));
    set(section::kFailSafe, key::kSizeSystemDat, size(w + "\\System.dat"));
    set(section::kExtras, key::kVmmSize, size(m->Facts().systemDirectory + "\\vmm32.vxd"));
    set(section::kInstallLog, key::kCompressed, size("C:\\Dblspace.ini"));
  }

  const std::filesystem::path& dir() const { return machine_.dir(); }

  long ListedFiles() const {
    const std::string count = machine_.Open()->profiles().GetString(settings::kFile, section::kLog,
                                                                    key::kLogCount, "", 255);
    return count.empty() ? 0 : std::stol(count);
  }

 private:
  static tools::MachineSpec Recipe(int scale) {
    tools::MachineSpec recipe = test::TestMachine::DefaultSpec("98");
    recipe.fillerFiles = kWindowsFiles * scale;
    recipe.waits = "virtual";
    return recipe;
  }
  test::TestMachine machine_;
};

BenchMachine& MachineOfScale(int scale) {
  static std::map<int, std::unique_ptr<BenchMachine>> machines;
  auto& machine = machines[scale];
  if (!machine) machine = std::make_unique<BenchMachine>(scale);
  return *machine;
}

// One boot in a child process; its own peak resident set in kB, or -1.
long ChildPeakRss(const std::filesystem::path& dir) {
  const pid_t child = ::fork();
  if (child == 0) {
    const test::RunResult run = test::RunSafe(dir, "");
    ::_exit(run.status == 0 && run.MessageBoxes().empty() ? 0 : 1);
  }
  if (child < 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

void BM_BootCheck(benchmark::State& state) {
  BenchMachine& machine = MachineOfScale(static_cast<int>(state.range(0)));

  // Memory, measured apart from the timed boots.
  const long peakRss = ChildPeakRss(machine.dir());
  heapPeak = heapInUse.load();
  const long long heapBefore = heapInUse.load();
  test::RunResult probe = test::RunSafe(machine.dir(), "");
  const long long peakHeap = heapPeak.load() - heapBefore;
  if (probe.status != 0 || !probe.MessageBoxes().empty()) {
    state.SkipWithError("the boot did not run quietly to its end");
    return;
  }

  for (auto _ : state) {
    test::RunResult run = test::RunSafe(machine.dir(), "");
    benchmark::DoNotOptimize(run.status);
  }

  const double files = static_cast<double>(machine.ListedFiles());
  state.counters["files"] = files;
  state.counters["per_file"] = benchmark::Counter(
      files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_heap_kB"] = static_cast<double>(peakHeap) / 1024.0;
  state.counters["peak_rss_kB"] = static_cast<double>(peakRss);
}

BENCHMARK(BM_BootCheck)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

using bench::SilentUi;

// The second stage of the boot records alone: the sizes, the counts and the listing.
void BM_RecordFileState(benchmark::State& state) {
  BenchMachine& machine = MachineOfScale(static_cast<int>(state.range(0)));
  auto m = platform::Machine::Open(machine.dir());
  SilentUi ui;
  safe::SafeApp app(**m, ui, "");
  ReadWindowsDirectory(app);
  ReadSystemDirectory(app);
  ReadWindowsVersion(app);

  heapPeak = heapInUse.load();
  const long long heapBefore = heapInUse.load();
  safe::RecordFileState(app);
  const long long peakHeap = heapPeak.load() - heapBefore;

  for (auto _ : state) safe::RecordFileState(app);

  const double files = static_cast<double>(machine.ListedFiles());
  state.counters["files"] = files;
  state.counters["per_file"] = benchmark::Counter(
      files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_heap_kB"] = static_cast<double>(peakHeap) / 1024.0;
}

BENCHMARK(BM_RecordFileState)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace keepora

BENCHMARK_MAIN();
