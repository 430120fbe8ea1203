// keepora-machine's commands that change a machine as a user or a fault would: through the
// machine's own file rules (names in any case, short or long, read-only files refused, writes
// beside the target and renamed into place), and snapshots of a whole machine.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace keepora::tools {

// Each takes the command's words (args[0] is the command) and returns the exit status; a wrong
// command line throws UsageError.
int RemoveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int PutCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int WriteCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int EditCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int SnapshotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int ResetCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace keepora::tools
