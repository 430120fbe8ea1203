// One style for the command lines of the companion commands: "NAME: problem" on standard error,
// then what to do about it; exit status 2 for a wrong command line.
#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace keepora::tools {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A wrong command line: what is wrong, and what to do instead ("" = see the help).
struct UsageError {
  explicit UsageError(std::string problemText, std::string fixText = "")
      : problem(std::move(problemText)), fix(std::move(fixText)) {}
  std::string problem;
  std::string fix;
};

// The product's version, as --version prints it.
inline constexpr const char* kProductVersion = "1.0";

inline std::string VersionLine(const std::string& command) {
  return command + " (Keepora 2001) " + kProductVersion + "\n";
}

inline int ReportUsage(std::ostream& err, const std::string& command, const UsageError& usage) {
  err << command << ": " << usage.problem << "\n";
  if (!usage.fix.empty()) err << usage.fix << "\n";
  err << "Run \"" << command << " --help\" for the usage.\n";
  return kExitUsage;
}

}  // namespace keepora::tools
