// Module Getuse: waits and processes.
#include "common/Getuse.h"

#include <chrono>
#include <cmath>

namespace keepora {

namespace {
constexpr double kSecondsPerDay = 86400.0;
constexpr std::chrono::milliseconds kWaitSlice{50};
constexpr std::chrono::milliseconds kPollInterval{500};
}  // namespace

void WaitSeconds(Program& p, int seconds) {
  auto& clock = p.machine.clock();
  // The start is the time of day rounded to a whole second.
  const double start = std::nearbyint(clock.SecondsSinceMidnight());
  const double end = start + seconds;
  // The time of day restarts at midnight: the days that pass are added back, so that the wait
  // never runs on until the same time of the next day.
  double dayOffset = 0;
  double last = clock.SecondsSinceMidnight();
  for (;;) {
    const double now = clock.SecondsSinceMidnight();
    if (now < last) dayOffset += kSecondsPerDay;
    last = now;
    if (now + dayOffset >= end) return;
    p.ui.DoEvents();
    clock.Sleep(kWaitSlice);
  }
}

bool IsProcessRunning(Program& p, uint32_t processId) {
  return p.machine.processes().IsRunning(processId);
}

void RunAndWait(Program& p, const std::string& commandLine, int windowStyle) {
  auto& processes = p.machine.processes();
  auto started = processes.Start(commandLine, windowStyle, false);
  if (!started) FailStep("cannot start " + commandLine + ": " + started.error().message);
  const uint32_t processId = *started;
  auto& clock = p.machine.clock();
  clock.Sleep(kPollInterval);
  for (;;) {
    if (!IsProcessRunning(p, processId)) break;
    p.ui.DoEvents();
    clock.Sleep(kPollInterval);
  }
  (void)processes.WaitFor(processId);
}

uint32_t StartProgram(Program& p, const std::string& commandLine, int windowStyle) {
  auto started = p.machine.processes().Start(commandLine, windowStyle, false);
  if (!started) FailStep("cannot start " + commandLine + ": " + started.error().message);
  return *started;
}

}  // namespace keepora
