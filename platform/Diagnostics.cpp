#include "platform/Diagnostics.h"

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace keepora::platform {

namespace {

// Guards the observer. A flag rather than std::mutex: the Windows build's thread model has no
// std::mutex, and the observer is only set by tests.
std::atomic_flag observerBusy = ATOMIC_FLAG_INIT;
class ObserverLock {
 public:
  ObserverLock() {
    while (observerBusy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~ObserverLock() { observerBusy.clear(std::memory_order_release); }
  ObserverLock(const ObserverLock&) = delete;
  ObserverLock& operator=(const ObserverLock&) = delete;
};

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
    const ObserverLock lock;
    observer = Observer();
  }
  if (observer) observer(program, step, reason);
  if (std::getenv("KEEPORA_TRACE") == nullptr) return;
  std::cerr << program << ": step \"" << step << "\" failed: " << reason << '\n';
}

void SetStepFailureObserver(StepFailureObserver observer) {
  const ObserverLock lock;
  Observer() = std::move(observer);
}

void SetStrictSteps(bool strict) {
  strictSteps = strict;
}

bool StrictSteps() {
  return strictSteps;
}

}  // namespace keepora::platform
