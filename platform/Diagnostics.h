// Diagnostics of a run for its developer: with KEEPORA_TRACE set in the host environment, each
// step that failed and was skipped is named on standard error; a harness may also be told of
// each one, and may let the standard's logic errors (a bug in the program, not a failure of the
// machine) end the run instead of skipping the step.
#pragma once

#include <functional>
#include <string_view>

namespace keepora::platform {

void TraceStepFailure(std::string_view program, std::string_view step, std::string_view reason);

// Told of every step of this process that fails and is skipped; an empty function removes it.
using StepFailureObserver =
    std::function<void(std::string_view program, std::string_view step, std::string_view reason)>;
void SetStepFailureObserver(StepFailureObserver observer);

// Whether a step lets the standard's logic errors (std::logic_error and its kin, such as
// std::out_of_range or std::bad_variant_access) through rather than skipping the step: on in
// builds made with KEEPORA_STRICT_STEPS (the sanitizer build), and when a harness turns it on.
void SetStrictSteps(bool strict);
bool StrictSteps();

}  // namespace keepora::platform
