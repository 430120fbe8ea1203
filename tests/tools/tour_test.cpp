// The tour of scripts/demo.sh, run unattended on each edition: the boxes, settings and files at
// each stage (the tour keeps a snapshot of the machine after each one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>

#include "common/Settings.h"
#include "tests/support/Support.h"

extern char** environ;

namespace keepora::test {
namespace {

namespace key = settings::key;
namespace section = settings::section;

// Runs the scripted tour; its output goes to `log`. Returns the exit status.
int RunTour(const std::filesystem::path& machine, const std::string& edition,
            const std::filesystem::path& log) {
  // The child gets the tour script with its unattended options; the edition and machine folder
  // come from the caller.
  std::vector<std::string> words{"bash",       KEEPORA_SOURCE_DIR "/scripts/demo.sh",
                                 "--scripted", "--no-build",
                                 "--edition",  edition,
                                 "--machine",  machine.string()};
  std::vector<char*> argv;
  // The pointers come from `words`, so `words` must outlive the spawn; the trailing null ends the
  // argument list as execve requires.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Only these three variables reach the script, so the tour finds the build through KEEPORA_BUILD
  // and nothing from the test's own environment leaks in.
  std::vector<std::string> env{"KEEPORA_BUILD=" KEEPORA_BUILD_DIR, "PATH=/usr/bin:/bin",
                               "HOME=/tmp"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so anything in the tour that reads a reply gets end of input at
  // once instead of waiting on the terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The log is created or truncated, so each run's file holds that run's output only.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error is a duplicate of the redirected standard output, so both streams land
  // interleaved in the one log in the order they were written.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawnp looks up "bash" on the search path; a non-zero result means no child was started.
  const int spawned = posix_spawnp(&pid, "bash", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn reports -1, the same value as a child that did not exit normally, so either
  // shows up as a failed status assertion.
  if (spawned != 0) return -1;
  int status = 0;
  // waitpid is retried when a signal interrupts it, so the status read is the child's real one.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program of this build with `args` in the folder `cwd`; its output goes to `log`.
int RunBuilt(const std::string& program, const std::vector<std::string>& args,
             const std::filesystem::path& cwd, const std::filesystem::path& log) {
  // Programs are named relative to the build folder, e.g. "tools/keepora-render" runs
  // KEEPORA_BUILD_DIR/tools/keepora-render.
  std::vector<std::string> words{std::string(KEEPORA_BUILD_DIR) + "/" + program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // QT_QPA_PLATFORM=offscreen lets a Qt program start without any display.
  std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=/tmp", "QT_QPA_PLATFORM=offscreen"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child alone changes into `cwd` before it runs; the test process keeps its own working
  // folder.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  // Plain posix_spawn with the full path, so no search path lookup is involved.
  const int spawned =
      posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The message box texts of each recorded run, in order: "Safe setup" -> texts.
std::vector<std::pair<std::string, std::vector<std::string>>> Runs(
    const std::filesystem::path& machine) {
  // Each line of events.log is one JSON object; only "run-start" events make an entry, each
  // pointing at the transcript of that run.
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;
  std::ifstream events(machine / "events.log");
  for (std::string line; std::getline(events, line);) {
    auto event = ParseJsonObject(line);
    if (event["event"] != "run-start") continue;
    // The name is the program plus its words, e.g. program "Safe" with words "log" gives "Safe
    // log", and empty words give just "Safe".
    std::string name = event["program"] + (event["words"].empty() ? "" : " " + event["words"]);
    std::vector<std::string> boxes;
    // The transcript path is taken relative to the machine folder; if it cannot be opened the loop
    // reads nothing and the run has no boxes.
    std::ifstream transcript(machine / event["transcript"]);
    for (std::string t; std::getline(transcript, t);) {
      auto entry = ParseJsonObject(t);
      if (entry["kind"] == "msgbox") boxes.push_back(entry["text"]);
      // Notes are kept with a "note: " prefix so the checks can tell them apart from message
      // boxes.
      if (entry["kind"] == "note") boxes.push_back("note: " + entry["text"]);
    }
    runs.emplace_back(name, boxes);
  }
  return runs;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const auto& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// Parameterised by the edition string, which RunTour passes as --edition.
class Tour : public testing::TestWithParam<std::string> {};

TEST_P(Tour, BreaksAndRepairsTheMachine) {
  const std::string edition = GetParam();
  TempDir dir;
  const auto machine = dir.path() / "machine";
  const int status = RunTour(machine, edition, dir.path() / "tour.txt");
  // The log is read before the status assertion so a failing tour prints its whole output.
  const std::string output = HostRead(dir.path() / "tour.txt");
  ASSERT_EQ(status, 0) << output;

  // What the reader of the tour sees: boxes as drawn, the refused save, the closing screen.
  EXPECT_NE(output.find("| To finish setting up Keepora 2001"), std::string::npos) << output;
  EXPECT_NE(output.find("keepface: C:\\WINDOWS\\USER.DAT is empty"), std::string::npos) << output;
  EXPECT_NE(output.find("== What happened"), std::string::npos) << output;

  // Boxes of each run.
  const auto runs = Runs(machine);
  // Five runs in order: setup, a quiet boot, the log, the boot after the damage, and Exit; the
  // indexes below rely on this order.
  ASSERT_EQ(runs.size(), 5u) << output;
  EXPECT_EQ(runs[0].first, "Safe setup");
  EXPECT_TRUE(AnyContains(runs[0].second, "Click on Save Current Files"));
  EXPECT_TRUE(AnyContains(runs[0].second,
                          "note: The interface program started. Its \"Save "
                          "Current Files\" is this command: keepface save"));
  EXPECT_EQ(runs[1].first, "Safe");
  // The quiet boot right after the save must report no file as missing.
  for (const auto& text : runs[1].second)
    EXPECT_EQ(text.find("missing"), std::string::npos) << "the quiet boot reported: " << text;
  EXPECT_EQ(runs[2].first, "Safe log");
  EXPECT_EQ(runs[3].first, "Safe");
  EXPECT_TRUE(AnyContains(runs[3].second, "C:\\Msdos.sys is missing")) << output;
  EXPECT_TRUE(AnyContains(runs[3].second, "Keepora 2001 will use the file it has backed up"));
  EXPECT_EQ(runs[4].first, "Exit");
  EXPECT_TRUE(AnyContains(runs[4].second, "Items have been added to the Startup group")) << output;
  EXPECT_TRUE(AnyContains(runs[4].second, "is this command: keepface report")) << output;

  // Settings and files at each stage.
  auto stage = [&](const std::string& name) {
    // Each stage is a copy of the machine kept under snapshots/<name> by the tour.
    auto opened = platform::Machine::Open(machine / "snapshots" / name);
    EXPECT_TRUE(opened.ok()) << name;
    return std::move(opened.value());
  };
  auto setting = [](platform::Machine& m, const char* s, const char* k) {
    // An absent setting reads as the empty default, which is what an unfinished backup shows at
    // the "installed" stage.
    return m.profiles().GetString(settings::kFile, s, k, "", 255);
  };
  {
    auto installed = stage("installed");
    EXPECT_EQ(setting(*installed, section::kInstallLog, key::kBackupDone), "");
    EXPECT_TRUE(installed->files().Stat("C:\\Keepora.bat").ok());
  }
  // Kept from the "saved" stage so that the "damaged" stage can show the backup copy was left
  // unchanged.
  std::string savedUser;
  {
    auto saved = stage("saved");
    EXPECT_EQ(setting(*saved, section::kInstallLog, key::kBackupDone), "1");
    EXPECT_EQ(setting(*saved, section::kStart, key::kBoot), "2");
    savedUser = *saved->files().ReadFile("C:\\Keepora\\User.da0");
    EXPECT_EQ(setting(*saved, section::kFailSafe, key::kSizeUserDat),
              std::to_string(savedUser.size()));
  }
  {
    auto damaged = stage("damaged");
    EXPECT_FALSE(damaged->files().Stat("C:\\Msdos.sys").ok());
    EXPECT_EQ(*damaged->files().FileLength("C:\\WINDOWS\\USER.DAT"), 0u);
    EXPECT_EQ(*damaged->files().ReadFile("C:\\Keepora\\User.da0"), savedUser)
        << "the refused save left the good copy";
  }
  {
    auto repaired = stage("repaired");
    EXPECT_TRUE(repaired->files().Stat("C:\\Msdos.sys").ok());
    const std::string report = *repaired->files().ReadFile("C:\\Keepora\\Keepora.txt");
    EXPECT_NE(report.find("Deleted:  C:\\MSDOS.SYS"), std::string::npos) << report;
    EXPECT_NE(report.find("Changed:  C:\\WINDOWS\\WIN.INI"), std::string::npos) << report;
  }
}

// Each edition runs the whole tour in its own temporary folder.
INSTANTIATE_TEST_SUITE_P(Editions, Tour, testing::Values("95", "98", "ME"));

#ifdef KEEPORA_RENDER_BUILT
// --help and --version are answered, not taken for the output folder; another option is refused.
TEST(Render, HelpAndVersionAreNotAnOutputFolder) {
  TempDir cwd;
  const auto log = cwd.path() / "out.log";
  // Each case pairs an argument with the exit status and a text that must appear in the log; an
  // unknown option gives status 2 with the usage text.
  struct Case {
    const char* arg;
    int status;
    const char* shown;
  } cases[] = {{"--help", 0, "usage: keepora-render OUTDIR"},
               {"-h", 0, "usage: keepora-render OUTDIR"},
               {"--version", 0, "keepora-render (Keepora 2001) 1.0"},
               {"--verbose", 2, "usage: keepora-render OUTDIR"}};
  for (const Case& c : cases) {
    EXPECT_EQ(RunBuilt("tools/keepora-render", {c.arg}, cwd.path(), log), c.status) << c.arg;
    EXPECT_NE(HostRead(log).find(c.shown), std::string::npos) << c.arg << ": " << HostRead(log);
    // None of these arguments may be taken as the output folder and created in `cwd`.
    EXPECT_FALSE(std::filesystem::exists(cwd.path() / c.arg)) << c.arg;
  }
}
#endif

}  // namespace
}  // namespace keepora::test
