// Runs of Safe that do not end in order: killed at the moment a file is put in place, or on a disk
// too small for what they write. Every file is left whole (its old content or a version the run
// meant to write), the next run cleans up and works, and a write left undone is named.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "platform/Entry.h"
#include "platform/JsonLines.h"
#include "platform/Machine.h"
#include "platform/emulated/WriteBeside.h"
#include "tests/support/StartNotices.h"
#include "tests/support/Support.h"
#include "tools/MachineCommands.h"

namespace keepora::test {
namespace {

namespace fs = std::filesystem;
namespace beside = platform::beside;

// The files of a machine's drives by host path under drives/, files being written left out.
using Snapshot = std::map<std::string, std::string>;

Snapshot FilesOf(const fs::path& machine) {
  Snapshot files;
  const fs::path drives = machine / "drives";
  for (const auto& e : fs::recursive_directory_iterator(drives)) {
    if (!e.is_regular_file() || beside::IsTempName(e.path().filename().string())) continue;
    files[fs::relative(e.path(), drives).string()] = HostRead(e.path());
  }
  return files;
}

std::vector<std::string> TempFilesOf(const fs::path& machine) {
  std::vector<std::string> temps;
  for (const auto& e : fs::recursive_directory_iterator(machine / "drives"))
    if (beside::IsTempName(e.path().filename().string())) temps.push_back(e.path().string());
  return temps;
}

std::vector<std::string> Oks() {
  return std::vector<std::string>(30, "OK");
}

// Runs body in a child process with the temporary folder given (a killed child leaves its own
// temporary files there); returns the child's wait status.
int InChild(const fs::path& scratch, const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The child never returns into the test program: whatever happens, it ends here.
    try {
      fs::create_directories(scratch);
      ::setenv("TMPDIR", scratch.c_str(), 1);
      body();
    } catch (const std::exception& e) {
      HostWrite(scratch / "child-error", e.what());
      ::_exit(2);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// A set-up killed after it recorded a finished installation offers the update next time; the
// user takes the whole set-up again.
std::vector<std::string> AnswersOfTheNextRun(const fs::path& machine,
                                             const std::string& commandLine) {
  std::vector<std::string> answers = Oks();
  auto m = platform::Machine::Open(machine);
  if (commandLine == "setup" && m.ok() &&
      (*m)->profiles().GetString(settings::kFile, settings::section::kInstallLog,
                                 settings::key::kReboot, "", 255) == "2")
    answers.insert(answers.begin(), "No");
  return answers;
}

// Every whole version of every file a run puts in place, as it stands after each rename.
struct Versions {
  Snapshot before, after;
  std::map<std::string, std::set<std::string>> written;
  int renames = 0;
};

Versions Record(const fs::path& machine, const std::string& commandLine) {
  Versions v;
  v.before = FilesOf(machine);
  const fs::path drives = machine / "drives";
  beside::SetTestHook([&](beside::Point point, const fs::path& target) {
    if (point != beside::Point::AfterRename) return;
    ++v.renames;
    v.written[fs::relative(target, drives).string()].insert(HostRead(target));
  });
  const RunResult run = RunSafe(machine, commandLine, Oks());
  beside::SetTestHook(nullptr);
  EXPECT_EQ(run.status, 0) << run.err;
  v.after = FilesOf(machine);
  return v;
}

// The files of a machine where a run was killed: each one its old content, or one of the versions
// the run puts in place, or missing where the run leaves it missing (or may rebuild it).
void ExpectWhole(const Snapshot& killed, const Versions& v, const std::set<std::string>& rebuilt,
                 const std::string& where) {
  std::set<std::string> names;
  for (const auto& [name, content] : killed) names.insert(name);
  for (const auto& [name, content] : v.before) names.insert(name);
  for (const std::string& name : names) {
    const auto now = killed.find(name);
    const auto old = v.before.find(name);
    const auto written = v.written.find(name);
    if (now == killed.end()) {
      const bool mayBeMissing =
          old == v.before.end() || !v.after.count(name) || rebuilt.count(name) != 0;
      EXPECT_TRUE(mayBeMissing) << where << ": " << name << " is missing";
      continue;
    }
    const bool whole = (old != v.before.end() && old->second == now->second) ||
                       (written != v.written.end() && written->second.count(now->second) != 0);
    EXPECT_TRUE(whole) << where << ": " << name
                       << " is neither its old content nor a whole new one";
  }
}

// Kills the run at the n-th file it puts in place, for every n in turn (every step-th one), and
// checks what each kill left, then that the next run works and clears what the killed one left.
void KillAtEveryRename(const fs::path& start, const std::string& commandLine, int step,
                       const std::set<std::string>& rebuilt) {
  TempDir work;
  const fs::path reference = work.path() / "reference";
  CopyMachine(start, reference);
  const Versions v = Record(reference, commandLine);
  ASSERT_GE(v.renames, 3);
  for (int n = 1; n <= v.renames; n += step) {
    const std::string where = "\"" + commandLine + "\" killed at rename " + std::to_string(n);
    const fs::path machine = work.path() / ("m" + std::to_string(n));
    CopyMachine(start, machine);
    const int status = InChild(work.path() / "tmp", [&] {
      int count = 0;
      beside::SetTestHook([&](beside::Point point, const fs::path&) {
        if (point == beside::Point::BeforeRename && ++count == n) ::kill(::getpid(), SIGKILL);
      });
      RunSafe(machine, commandLine, Oks());
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << where;
    ASSERT_FALSE(TempFilesOf(machine).empty()) << where;
    ExpectWhole(FilesOf(machine), v, rebuilt, where);

    const RunResult next = RunSafe(machine, commandLine, AnswersOfTheNextRun(machine, commandLine));
    EXPECT_EQ(next.status, 0) << where << "\n" << next.err;
    EXPECT_EQ(TempFilesOf(machine), std::vector<std::string>{}) << where;
    fs::remove_all(machine);
  }
}

TEST(InterruptedRuns, ABootKilledAtAnyRenameLeavesEveryFileWhole) {
  TestMachine tm;
  ASSERT_EQ(RunSafe(tm.dir(), "setup", Oks()).status, 0);
  TickAwayStartNotices(tm.dir());
  ASSERT_EQ(RunSafe(tm.dir(), "", Oks()).status, 0);  // the listing of an earlier boot is there
  // A boot a day later, after a change to a start-up file: it records the new day, the change
  // and the new listing.
  const fs::path ini = tm.dir() / "machine.ini";
  auto facts = platform::ReadMachineFacts(ini);
  ASSERT_TRUE(facts.ok());
  facts->now = platform::DateTime{2001, 6, 16, 8, 0, 0};
  HostWrite(ini, platform::FormatMachineIni(*facts));
  ASSERT_TRUE(tm.Open()->files().AppendFile("C:\\Autoexec.bat", "SET TEMP=C:\\TEMP\r\n").ok());
  KillAtEveryRename(tm.dir(), "", 1, {});
}

TEST(InterruptedRuns, ASetupKilledAtAnyRenameLeavesEveryFileWhole) {
  TestMachine tm;
  // Set-up rebuilds its settings file from nothing, so a set-up killed early may leave none; the
  // next set-up makes it again.
  KillAtEveryRename(tm.dir(), "setup", 11, {"C/WINDOWS/Keepora.ini"});
}

// The writes a run names on standard error.
std::set<std::string> NamedNotWritten(const std::string& err) {
  std::set<std::string> files;
  const std::string mark = "Not written: ";
  for (size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1)) {
    const size_t start = at + mark.size();
    files.insert(err.substr(start, err.find(" (", start) - start));
  }
  return files;
}

std::set<std::string> LoggedNotWritten(const fs::path& machine) {
  std::set<std::string> files;
  const std::string log = HostRead(machine / "events.log");
  size_t start = 0;
  for (size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
    const auto fields = ParseJsonObject(log.substr(start, end - start));
    start = end + 1;
    const auto event = fields.find("event");
    if (event != fields.end() && event->second == "write failed") {
      files.insert(fields.at("file"));
      EXPECT_FALSE(fields.at("reason").empty());
    }
  }
  return files;
}

// Runs Safe in a child whose files may not grow past limit bytes (a full disk); the status and
// what it wrote to standard error come back through files of scratch.
RunResult RunUnderLimit(const fs::path& machine, const std::string& commandLine, rlim_t limit,
                        const fs::path& scratch) {
  const fs::path statusFile = scratch / "status";
  const fs::path errFile = scratch / "err";
  InChild(scratch / "tmp", [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const RunResult run = [&] {
      struct rlimit small {
        limit, limit
      };
      struct rlimit old {};
      ::getrlimit(RLIMIT_FSIZE, &old);
      small.rlim_max = old.rlim_max;
      ::setrlimit(RLIMIT_FSIZE, &small);
      RunResult r = RunSafe(machine, commandLine, Oks());
      ::setrlimit(RLIMIT_FSIZE, &old);
      return r;
    }();
    HostWrite(statusFile, std::to_string(run.status));
    HostWrite(errFile, run.err);
  });
  RunResult result;
  result.status = fs::exists(statusFile) ? std::atoi(HostRead(statusFile).c_str()) : -1;
  result.err = HostRead(errFile) + HostRead(scratch / "tmp" / "child-error");
  return result;
}

TEST(FullDisk, ASetupThatCannotWriteEverythingSaysWhatItLeftUndone) {
  TestMachine tm;
  TempDir scratch;
  const Snapshot before = FilesOf(tm.dir());
  const RunResult run = RunUnderLimit(tm.dir(), "setup", 256 * 1024, scratch.path());
  EXPECT_EQ(run.status, platform::kStatusWritesLeftUndone) << run.err;
  const std::set<std::string> named = NamedNotWritten(run.err);
  EXPECT_TRUE(named.count("C:\\Keepora\\Vmm32.vxd")) << run.err;
  EXPECT_EQ(LoggedNotWritten(tm.dir()), named);
  // Nothing torn: every file is its old content or a whole new one that fits the limit.
  const Snapshot after = FilesOf(tm.dir());
  for (const auto& [name, content] : after) {
    const auto old = before.find(name);
    if (old == before.end() || old->second != content) {
      EXPECT_LE(content.size(), 256u * 1024u) << name;
    }
  }
  for (const auto& [name, content] : before) EXPECT_TRUE(after.count(name)) << name << " was lost";
  EXPECT_EQ(TempFilesOf(tm.dir()), std::vector<std::string>{});

  // With room again, a whole set-up (not the update it offers) writes everything and ends as
  // usual.
  std::vector<std::string> whole = Oks();
  whole.insert(whole.begin(), "No");
  const RunResult again = RunSafe(tm.dir(), "setup", whole);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(NamedNotWritten(again.err), std::set<std::string>{});
  const auto m = tm.Open();
  const auto copy = m->files().ReadFile("C:\\Keepora\\Vmm32.vxd");
  ASSERT_TRUE(copy.ok());
  EXPECT_TRUE(*copy == m->files().ReadFile("C:\\WINDOWS\\SYSTEM\\Vmm32.vxd").value_or(""));
}

TEST(FullDisk, ABootThatCannotWriteTheListingKeepsTheLastOne) {
  // Enough files for a listing larger than anything else the boot writes (its transcript too).
  tools::MachineSpec recipe = TestMachine::DefaultSpec();
  recipe.fillerFiles = 3000;
  TestMachine tm(recipe);
  TempDir scratch;
  ASSERT_EQ(RunSafe(tm.dir(), "setup", Oks()).status, 0);
  TickAwayStartNotices(tm.dir());
  ASSERT_EQ(RunSafe(tm.dir(), "", Oks()).status, 0);
  auto listing = [&] {
    return tm.Open()->files().ReadFile("C:\\KEEPORA\\Keepora.sys").value_or("");
  };
  const std::string last = listing();
  ASSERT_GT(last.size(), 100000u);

  const RunResult run = RunUnderLimit(tm.dir(), "", last.size() * 3 / 4, scratch.path());
  EXPECT_EQ(run.status, platform::kStatusWritesLeftUndone) << run.err;
  EXPECT_TRUE(NamedNotWritten(run.err).count("C:\\KEEPORA\\Keepora.sys")) << run.err;
  EXPECT_TRUE(listing() == last);
  EXPECT_EQ(TempFilesOf(tm.dir()), std::vector<std::string>{});
}

// On a full disk no record keeps half a line: every line of events.log and of the run records
// reads as JSON, the lines of the next run included.
TEST(FullDisk, EveryLineOfTheRunRecordsIsWholeJson) {
  TestMachine tm;
  ASSERT_EQ(RunSafe(tm.dir(), "setup", Oks()).status, 0);
  TickAwayStartNotices(tm.dir());
  TempDir scratch;
  // The log stands a few bytes short of the limit: the run's first event does not fit, nor does
  // its record once it has grown to that size.
  const rlim_t limit = fs::file_size(tm.dir() / "events.log") + 40;
  RunUnderLimit(tm.dir(), "", limit, scratch.path());
  EXPECT_EQ(fs::file_size(tm.dir() / "events.log"), limit - 40);
  ASSERT_EQ(RunSafe(tm.dir(), "", Oks()).status, 0);

  std::vector<fs::path> records{tm.dir() / "events.log"};
  for (const auto& e : fs::directory_iterator(tm.dir() / "runs")) records.push_back(e.path());
  ASSERT_GE(records.size(), 4u);
  for (const fs::path& record : records) {
    const std::string text = HostRead(record);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << record;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(nlohmann::json::accept(line)) << record << ": " << line;
  }
}

// A log that a run left torn (killed in the middle of a line): the next run starts on a line of
// its own, and the log of runs leaves the torn line out.
TEST(FullDisk, ARunAfterATornLineStartsOnANewLine) {
  TestMachine tm;
  ASSERT_EQ(RunSafe(tm.dir(), "setup", Oks()).status, 0);
  const fs::path log = tm.dir() / "events.log";
  HostWrite(log, HostRead(log) + "{\"time\":\"2001-06-15T08:00:00\",\"event\":\"run-st");
  ASSERT_EQ(RunSafe(tm.dir(), "log", Oks()).status, 0);
  const std::string text = HostRead(log);
  EXPECT_NE(text.find("\"run-st\n{"), std::string::npos);
  const std::vector<std::string> whole = platform::WholeJsonLines(text + "{\"torn");
  ASSERT_FALSE(whole.empty());
  EXPECT_NE(whole.back().find("\"run-end\""), std::string::npos) << whole.back();
  std::ostringstream out, err;
  EXPECT_EQ(tools::RunMachineCommand({"log", tm.dir().string(), "1"}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("=== Safe log"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace keepora::test
