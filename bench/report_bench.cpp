// Safe log on machines with many recorded files: the change report against the boot's listing of
// the same folders, measured in the same run.
//
//   keepora_bench --benchmark_filter=ChangeReport
//
// Sizes: about 7,000 and 70,000 files in the System folder, the Windows folder and C:\ (half
// the fillers in each of the two folders). Reported per size:
//   files            lines of Keepora.sys
//   per_file         wall time of one report divided by the files recorded
//   vs_listing       one report's time over one listing of the same folders into Keepora.sys
//   report_rss_kB    ru_maxrss of a child process that writes one report
//   listing_rss_kB   the same for a child that writes one listing (the two children start as
//                    copies of this process: compare the sizes with each other, not with zero)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "bench/SilentUi.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Entry.h"
#include "platform/Machine.h"
#include "tests/support/Support.h"

namespace keepora {
namespace {

using QuietUi = bench::SilentUi;

// A machine of about `files` files whose folders were listed by a boot.
class ReportMachine {
 public:
  explicit ReportMachine(int files) : machine_(Recipe(files)) { RunStage(safe::RecordFileState); }

  // Runs one stage of Safe on the machine; true when it ran to its end or ended the program.
  bool RunStage(void (*stage)(safe::SafeApp&)) const {
    auto m = machine_.Open();
    QuietUi ui;
    safe::SafeApp app(*m, ui, "log");
    app.ProductTitle = "Keepora 2001";
    ReadWindowsDirectory(app);
    ReadSystemDirectory(app);
    ReadWindowsVersion(app);
    try {
      stage(app);
    } catch (const platform::ProgramEnded&) {
    } catch (const platform::RunAborted&) {
      return false;
    }
    return true;
  }

  long RecordedFiles() const {
    const std::string count = machine_.Open()->profiles().GetString(
        settings::kFile, settings::section::kLog, settings::key::kLogCount, "", 255);
    return count.empty() ? 0 : std::stol(count);
  }

  // One stage in a child process; the child's peak resident set in kB, or -1.
  long ChildPeakRss(void (*stage)(safe::SafeApp&)) const {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(RunStage(stage) ? 0 : 1);
    if (child < 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      return -1;
    return usage.ru_maxrss;
  }

 private:
  static tools::MachineSpec Recipe(int files) {
    tools::MachineSpec recipe = test::TestMachine::DefaultSpec("98");
    recipe.fillerFiles = files / 2;
    recipe.waits = "virtual";
    return recipe;
  }
  test::TestMachine machine_;
};

ReportMachine& MachineOf(int files) {
  static std::map<int, std::unique_ptr<ReportMachine>> machines;
  auto& machine = machines[files];
  if (!machine) machine = std::make_unique<ReportMachine>(files);
  return *machine;
}

double Seconds(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void WriteReport(safe::SafeApp& app) {
  safe::WriteChangeReport(app);
}

void BM_ChangeReport(benchmark::State& state) {
  ReportMachine& machine = MachineOf(static_cast<int>(state.range(0)));
  const long reportRss = machine.ChildPeakRss(WriteReport);
  const long listingRss = machine.ChildPeakRss(safe::RecordFileState);
  if (reportRss < 0 || listingRss < 0) {
    state.SkipWithError("a stage did not run quietly to its end");
    return;
  }

  double reportSeconds = 0;
  for (auto _ : state) {
    const double seconds = Seconds([&] { machine.RunStage(WriteReport); });
    reportSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  // The reference: the boot's listing of the same folders, once per timed report.
  double listingSeconds = 0;
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
    listingSeconds += Seconds([&] { machine.RunStage(safe::RecordFileState); });

  const double files = static_cast<double>(machine.RecordedFiles());
  state.counters["files"] = files;
  state.counters["per_file"] = benchmark::Counter(
      files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["vs_listing"] = listingSeconds > 0 ? reportSeconds / listingSeconds : 0;
  state.counters["report_rss_kB"] = static_cast<double>(reportRss);
  state.counters["listing_rss_kB"] = static_cast<double>(listingRss);
}

BENCHMARK(BM_ChangeReport)->Arg(7000)->Arg(70000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace keepora
