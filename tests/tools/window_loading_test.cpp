// The window backend is a module of its own, opened at the first window or box: runs that show
// none (the script and console interfaces, --version, a window run before its first box) never
// load the window system's libraries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/ui/UserInterface.h"
#include "platform/ui/WindowUi.h"
#include "tests/support/Support.h"

namespace keepora::test {
namespace {

// status stays -1 when the spawn fails or the child does not exit normally, and err is then empty.
struct Ran {
  int status = -1;
  std::string err;  // standard error, with the dynamic loader's account of the files it loaded
};

// Runs a program of the build with LD_DEBUG=files, standard input from /dev/null.
Ran RunTraced(std::vector<std::string> words, const std::vector<std::string>& extraEnv = {}) {
  TempDir temp;
  const auto errFile = temp.path() / "err.txt";
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // LD_DEBUG=files makes the glibc dynamic loader write each file it loads to standard error as
  // "file=..." lines, which is what LoadedWindowSystem searches.
  std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=/tmp", "LD_DEBUG=files"};
  // Sanitizer options set for the test are passed on so an instrumented child behaves as the test
  // run expects.
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Standard output is thrown away; only standard error, with the loader trace, is kept in the
  // file.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Ran ran;
  // argv[0] must be a full path, since posix_spawn does no search.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return ran;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.err = HostRead(errFile);
  return ran;
}

// Either a Qt 6 library or the program's own window module in the trace counts as loading the
// window system.
bool LoadedWindowSystem(const std::string& loaderTrace) {
  return loaderTrace.find("libQt6") != std::string::npos ||
         loaderTrace.find("keepora-window") != std::string::npos;
}

// Looks at this test process's own memory mappings, so it only tells whether the module has been
// loaded here.
bool MapsWindowModule() {
  return HostRead("/proc/self/maps").find("keepora-window") != std::string::npos;
}

TEST(WindowLoading, RunsThatShowNoWindowNeverLoadTheWindowSystem) {
  TestMachine tm;
  const auto answers = tm.dir() / "answers.txt";
  HostWrite(answers, "OK\n");
  const std::string machine = tm.dir().string();
  const std::string safe = KEEPORA_BUILD_DIR "/Safe/Safe";
  const std::string exit = KEEPORA_BUILD_DIR "/Exit/Exit";
  // Four runs that show no window: two that only print, a setup answered by a script, and a log
  // run whose script is empty.
  const std::vector<std::vector<std::string>> runs = {
      {safe, "--version"},
      {exit, "--help"},
      {safe, "--machine", machine, "--ui", "script:" + answers.string(), "setup"},
      {safe, "--machine", machine, "--ui", "script:/dev/null", "log"},
  };
  for (const auto& words : runs) {
    std::string line;
    for (const auto& w : words) line += w + " ";
    const Ran ran = RunTraced(words, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(ran.status, 0) << line << "\n" << ran.err.substr(ran.err.size() - 2000);
    // Without a loader trace the check below would pass for any run, so the trace must be present
    // first.
    EXPECT_NE(ran.err.find("file="), std::string::npos) << "no loader trace for " << line;
    EXPECT_FALSE(LoadedWindowSystem(ran.err)) << line;
  }
}

TEST(WindowLoading, TheFirstBoxOfAWindowRunLoadsTheBackend) {
  if (!platform::WindowUiBuilt()) GTEST_SKIP() << "this build has no window interface";
  TestMachine tm;
  const auto answers = tm.dir() / "answers.txt";
  HostWrite(answers, "OK\n");
  // The "window+script" interface shows real boxes but takes their answers from the file, so setup
  // must open the window module.
  const Ran ran = RunTraced({KEEPORA_BUILD_DIR "/Safe/Safe", "--machine", tm.dir().string(), "--ui",
                             "window+script:" + answers.string(), "setup"},
                            {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(ran.status, 0) << ran.err.substr(ran.err.size() - 2000);
  EXPECT_TRUE(LoadedWindowSystem(ran.err));
  // The single "OK" answer must have been used by the first box.
  EXPECT_EQ(ran.err.find("Unused script answers"), std::string::npos);
}

// In this process: a window interface that has shown nothing holds no window system, and still
// names the script's answers it never used; its first box opens the module.
TEST(WindowLoading, AWindowInterfaceLoadsTheModuleAtItsFirstBox) {
  if (!platform::WindowUiBuilt()) GTEST_SKIP() << "this build has no window interface";
  // Set in this process so that the in-process window interface needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::UiOptions options;
  options.kind = platform::UiOptions::Window;
  options.windowScript = true;
  options.scriptLines = {"Yes"};
  std::ostringstream err;
  options.err = &err;
  {
    // An interface that only sets the pointer, updates, hides and pumps events must not open the
    // module, even after Finish.
    auto idle = platform::MakeUserInterface(options);
    platform::Window window("Form1", "Cap");
    idle->SetPointer(platform::Pointer::Hourglass);
    idle->Update(window);
    idle->Hide(window);
    idle->DoEvents();
    idle->Finish();
    EXPECT_FALSE(MapsWindowModule());
    // Finish still names the script's one answer that no box took.
    EXPECT_NE(err.str().find("Unused script answers (1)"), std::string::npos) << err.str();
  }
  // Cleared so the check at the end sees only what the second interface writes.
  err.str("");
  auto ui = platform::MakeUserInterface(options);
  EXPECT_EQ(ui->MessageBox("Go on?", platform::Buttons::YesNo, platform::Icon::Question, "Cap"),
            platform::Answer::Yes);
  ui->Finish();
  EXPECT_TRUE(MapsWindowModule());
  // The one box used the one answer, so Finish reports nothing.
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace keepora::test
