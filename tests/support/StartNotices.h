// What a user does once at the first starts after set-up.
#pragma once

#include <filesystem>

namespace keepora::test {

// Ticks the lock-out notice away and turns the tip of the day off ([EXTRAS] ShowScreen "1",
// Tipson "0"), so that later starts of Safe show no window.
void TickAwayStartNotices(const std::filesystem::path& machineDir);

}  // namespace keepora::test
