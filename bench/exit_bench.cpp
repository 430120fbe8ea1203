// Exit's whole check pass on machines with many files, against a boot's listing of the same
// folders measured in the same run.
//
//   keepora_bench --benchmark_filter=ExitCheckPass
//
// Scale 1 is a machine with 5,000 files in the System folder and 2,000 in the Windows folder
// (about 7,000 files); scale 10 has ten times as many (about 70,000). The product is set up, the
// current files saved and the machine booted once, so that Exit's checks find nothing to ask
// about; the user presses Cancel in the exit dialog. Reported per size:
//   files                  files in the System and Windows folders and in C:\ ([LOG] Count)
//   per_file               wall time of one Exit pass divided by those files
//   ratio_to_boot_listing  one Exit pass / one boot listing of the same folders (the stage of the
//                          boot records that measures the files and writes Keepora.sys)
//   peak_rss_kB            ru_maxrss of a child process that runs one pass (the child starts as a
//                          copy of this process: compare the sizes with each other)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "Exit/ExitApp.h"
#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "bench/SilentUi.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Entry.h"
#include "platform/Machine.h"
#include "tests/support/ExitRig.h"
#include "tests/support/Support.h"

namespace keepora {
namespace {

constexpr int kSystemFiles = 5000;
constexpr int kWindowsFiles = 2000;

// A user who is asked nothing, and who presses Cancel when the exit dialog comes up.
class CancellingUser : public bench::SilentUi {
 public:
  void WaitOn(platform::Window& window, const std::function<bool()>&) override {
    dialogShown = true;
    window["Command2"].onClick();
  }
  bool dialogShown = false;
};

// One pass of Exit, in process: true when it came to the dialog without a question.
bool ExitPass(const std::filesystem::path& dir) {
  auto machine = platform::Machine::Open(dir);
  if (!machine) return false;
  CancellingUser user;
  try {
    exitguard::ExitMain(**machine, user, "");
  } catch (const platform::ProgramEnded&) {
  } catch (const platform::RunAborted& aborted) {
    std::fprintf(stderr, "Exit asked the user: %s\n", aborted.message.c_str());
    return false;
  }
  return user.dialogShown;
}

// The boot's listing of the same folders: the sizes, the counts and Keepora.sys.
void BootListing(const std::filesystem::path& dir) {
  auto machine = platform::Machine::Open(dir);
  CancellingUser user;
  safe::SafeApp app(**machine, user, "");
  ReadWindowsDirectory(app);
  ReadSystemDirectory(app);
  ReadWindowsVersion(app);
  safe::RecordFileState(app);
}

tools::MachineSpec Recipe(int scale) {
  tools::MachineSpec recipe = test::TestMachine::DefaultSpec("98");
  recipe.fillerFiles = kWindowsFiles * scale;
  return recipe;
}

// The machine builder puts as many fillers in the System folder as in the Windows folder; the
// System folder gets the rest before the product is set up.
void Prepare(const std::filesystem::path& dir, int scale) {
  {
    auto m = platform::Machine::Open(dir);
    const auto system = *(*m)->files().HostPath((*m)->Facts().systemDirectory);
    for (int i = 0; i < (kSystemFiles - kWindowsFiles) * scale; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "KB%06d.DLL", i);
      std::ofstream(system / name, std::ios::binary) << std::string(512 + (i * 37) % 3500, 'x');
    }
  }
  test::PrepareMachineForExit(dir);
  // The user has seen the exit dialog's one-time hint.
  auto m = platform::Machine::Open(dir);
  (*m)->profiles().WriteString(settings::kFile, settings::section::kOther, settings::key::kLeft,
                               "1");
}

test::TestMachine& MachineOfScale(int scale) {
  static std::map<int, std::unique_ptr<test::TestMachine>> machines;
  auto& machine = machines[scale];
  if (!machine)
    machine = std::make_unique<test::TestMachine>(
        Recipe(scale), "Exit bench",
        [scale](const std::filesystem::path& dir) { Prepare(dir, scale); });
  return *machine;
}

long ChildPeakRss(const std::filesystem::path& dir) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(ExitPass(dir) ? 0 : 1);
  if (child < 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

void BM_ExitCheckPass(benchmark::State& state) {
  test::TestMachine& machine = MachineOfScale(static_cast<int>(state.range(0)));
  const std::filesystem::path& dir = machine.dir();
  if (!ExitPass(dir)) {
    state.SkipWithError("Exit did not come to its dialog without a question");
    return;
  }
  const long peakRss = ChildPeakRss(dir);

  using Clock = std::chrono::steady_clock;
  double exitSeconds = 0, listingSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(ExitPass(dir));
    const auto middle = Clock::now();
    state.PauseTiming();
    BootListing(dir);
    const auto end = Clock::now();
    state.ResumeTiming();
    exitSeconds += std::chrono::duration<double>(middle - start).count();
    listingSeconds += std::chrono::duration<double>(end - middle).count();
  }

  const std::string count = machine.Open()->profiles().GetString(
      settings::kFile, settings::section::kLog, settings::key::kLogCount, "0", 255);
  const double files = std::stod(count);
  state.counters["files"] = files;
  state.counters["per_file"] = benchmark::Counter(
      files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ratio_to_boot_listing"] = listingSeconds > 0 ? exitSeconds / listingSeconds : 0;
  state.counters["peak_rss_kB"] = static_cast<double>(peakRss);
}

BENCHMARK(BM_ExitCheckPass)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace keepora
