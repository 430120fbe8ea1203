// keepora-machine log: the last runs of the programs on a machine, as a person reads them: each
// box with its answer, the windows shown, the notes, and what the run asked of the machine
// (programs started, Windows asked to exit). Read from events.log and MACHINE/runs/.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace keepora::tools {

// Prints the last `count` runs (all when count is 0). Returns the exit status.
int PrintRunLog(const std::filesystem::path& machineDir, std::size_t count, std::ostream& out,
                std::ostream& err);

// One transcript line as a person would read it ("" for lines a person does not see).
std::string RenderTranscriptLine(const std::string& jsonLine);

int LogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace keepora::tools
