#include "platform/Diagnostics.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace keepora::platform {

namespace {

std::mutex observerMutex;
StepFailureObserver& Observer() {
  static StepFailureObserver observer;
  return observer;
}

#ifdef KEEPORA_STRICT_STEPS
std::atomic<bool> strictSteps{true};
#else
std::atomic<bool> strictSteps{false};
#endif

}  // namespace

void TraceStepFailure(std::string_view program, std::string_view step, std::string_view reason) {
  StepFailureObserver observer;
  {
    const std::lock_guard lock(observerMutex);
    observer = Observer();
  }
  if (observer) observer(program, step, reason);
  if (std::getenv("KEEPORA_TRACE") == nullptr) return;
  std::cerr << program << ": step \"" << step << "\" failed: " << reason << '\n';
}

void SetStepFailureObserver(StepFailureObserver observer) {
  const std::lock_guard lock(observerMutex);
  Observer() = std::move(observer);
}

void SetStrictSteps(bool strict) {
  strictSteps = strict;
}

bool StrictSteps() {
  return strictSteps;
}

}  // namespace keepora::platform
