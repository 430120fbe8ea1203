/*
 * Runs a machine's MS-DOS side in DOSBox and reports what it did. RunDosSession opens the machine
 * and refuses a drive tree that holds host links. It then writes a DOSBox settings file whose
 * start-up lines mount each drive, may start the key feeder, lock further mounting and set the DOS
 * environment. It snapshots the drives, runs the emulator through RunEmulator, and compares a
 * second snapshot with the first. Changed files get the machine's clock time, headless screens go
 * into a run record, and events are appended to the machine's log. DosCommand turns the command
 * line into DosSessionOptions, calls RunDosSession and prints the last screen, the outcome and the
 * change list.
 */
#include "tools/DosSession.h"

#include "tools/CommandLine.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/Entry.h"
#include "platform/Json.h"
#include "platform/JsonLines.h"
#include "platform/Machine.h"
#include "platform/emulated/HostFolder.h"
#include "tools/dos/DosPrograms.h"

// The process's own environment, which RunEmulator copies into the emulator's.
extern char** environ;

namespace keepora::tools {

namespace {

namespace fs = std::filesystem;
using platform::MakeError;

// Exit statuses DosCommand returns; kFailed covers a session that could not run, ran out of keys
// or was stopped at its time limit.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Each byte goes through unsigned char, since passing a negative char to tolower is undefined.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A temporary folder for one session's own files, removed when the session ends.
class SessionFolder {
 public:
  // mkdtemp replaces the XXXXXX in place and makes the folder with owner-only access; on failure
  // path_ stays empty, which RunDosSession checks before using the folder.
  SessionFolder() {
    std::string pattern = (fs::temp_directory_path() / "keepora-dos-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  // Removes the whole tree: settings, log, feeder and its output files. Errors go to ec rather
  // than an exception, so a folder that cannot be removed does not end the program.
  ~SessionFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // Not copyable: two copies would each remove the same folder.
  SessionFolder(const SessionFolder&) = delete;
  SessionFolder& operator=(const SessionFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// What a file or folder of the drives looked like; the change time moves on every write, so a
// file that DOSBox wrote shows even when its size and modification time came out the same.
// The content's hash tells a file written with new bytes from one written over with the same.
struct Seen {
  bool folder = false;
  uintmax_t size = 0;
  // A file deleted and made again under the same name can get a new inode, so this tells it apart
  // even when size and times match.
  ino_t inode = 0;
  timespec modified{}, changed{};
  uint64_t hash = 0;
};

// True when any recorded stat field differs. The hash is left out here; in Compare it only chooses
// between Written and Rewritten.
bool Touched(const Seen& a, const Seen& b) {
  return a.size != b.size || a.inode != b.inode || a.modified.tv_sec != b.modified.tv_sec ||
         a.modified.tv_nsec != b.modified.tv_nsec || a.changed.tv_sec != b.changed.tv_sec ||
         a.changed.tv_nsec != b.changed.tv_nsec;
}

// FNV-1a over the file's bytes.
uint64_t HashOf(const fs::path& file) {
  // The 64-bit FNV offset basis and prime: each byte is XORed in, then multiplied. A file that
  // cannot be opened hashes to the offset basis, as an empty one does.
  uint64_t hash = 1469598103934665603ULL;
  std::ifstream in(file, std::ios::binary);
  char buffer[65536];
  // The last read fails when fewer than 65536 bytes are left, but gcount still holds how many it
  // got, so the tail is hashed too; the loop ends when a read yields nothing.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      hash ^= static_cast<unsigned char>(buffer[i]);
      hash *= 1099511628211ULL;
    }
  }
  return hash;
}

// Every file and folder of the machine's drives, keyed by its Windows path.
std::map<std::string, Seen> Snapshot(const fs::path& drives) {
  std::map<std::string, Seen> seen;
  std::error_code ec;
  for (const auto& drive : fs::directory_iterator(drives, ec)) {
    const std::string letter = drive.path().filename().string();
    // Only single-letter subfolders count as drives. Folder d becomes D:, and its file A/B.TXT is
    // keyed D:\A\B.TXT.
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) continue;
    const std::string root = std::string(1, static_cast<char>(std::toupper(letter[0]))) + ":";
    for (auto it = fs::recursive_directory_iterator(drive.path(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      struct stat st {};
      // lstat rather than stat, so a link is recorded as itself and then skipped with the other
      // special files, never by its target.
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
      std::string path = root;
      for (const auto& part : fs::relative(it->path(), drive.path())) path += "\\" + part.string();
      Seen entry{S_ISDIR(st.st_mode), static_cast<uintmax_t>(st.st_size),
                 st.st_ino,           st.st_mtim,
                 st.st_ctim,          0};
      // Only files are hashed, so each snapshot reads the whole contents of every drive.
      if (!entry.folder) entry.hash = HashOf(it->path());
      seen[path] = entry;
    }
  }
  return seen;
}

// Paths only in before are Deleted or FolderDeleted, and paths only in after are Created or
// FolderCreated. A file present in both is Written when its stat fields differ, or Rewritten when
// they differ but size and hash match; folders present in both are never reported. Example:
// AUTOEXEC.BAT saved with the same bytes has a new change time but an equal size and hash, so it
// is Rewritten.
std::vector<DosChange> Compare(const std::map<std::string, Seen>& before,
                               const std::map<std::string, Seen>& after) {
  std::vector<DosChange> changes;
  using Kind = DosChange::Kind;
  for (const auto& [path, was] : before) {
    const auto now = after.find(path);
    if (now == after.end())
      changes.push_back({was.folder ? Kind::FolderDeleted : Kind::Deleted, path});
    else if (!was.folder && !now->second.folder && Touched(was, now->second))
      changes.push_back({was.size == now->second.size && was.hash == now->second.hash
                             ? Kind::Rewritten
                             : Kind::Written,
                         path});
  }
  for (const auto& [path, is] : after)
    if (!before.count(path))
      changes.push_back({is.folder ? Kind::FolderCreated : Kind::Created, path});
  // Sorted by lowered path, so the listing does not depend on the case each entry has on the host.
  std::sort(changes.begin(), changes.end(),
            [](const DosChange& a, const DosChange& b) { return Lower(a.path) < Lower(b.path); });
  return changes;
}

// DOSBox reads its start-up lines as commands: a host path that holds a quote, a percent sign or
// a control character could change what they do, so such a machine folder is refused.
bool SafeForDosBox(const std::string& hostPath) {
  // Refuses bytes below 0x20, DEL, the quote and the percent sign; any other byte, spaces
  // included, can stand inside the quoted mount path.
  for (unsigned char c : hostPath)
    if (c < 0x20 || c == 0x7f || c == '"' || c == '%') return false;
  return true;
}

// The stream's state after close covers a failed open, a short write and a failed flush, so the
// caller's test catches all three.
bool WriteHostFile(const fs::path& file, std::string_view data) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  return static_cast<bool>(out);
}

// Reads the whole file into memory and searches for text as a plain substring. It is used on the
// emulator's log, which holds both of its output streams.
bool HostFileHolds(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str().find(text) != std::string::npos;
}

// Lists the folder and compares each entry's lowered name with the lowered name, so KEYSOUT
// matches keysout; a folder that cannot be listed counts as not holding it.
bool ExistsIgnoringCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (Lower(entry.path().filename().string()) == Lower(name)) return true;
  return false;
}

// The bytes of a file of the folder named in any case, or nothing.
std::optional<std::string> ReadIgnoringCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (Lower(entry.path().filename().string()) == Lower(name)) {
      std::ifstream in(entry.path(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
  return std::nullopt;
}

// What RunEmulator reports once the emulator has gone; a start that failed comes back as an error
// instead.
struct Ended {
  bool timedOut = false;
};

// Starts the emulator without a shell and waits for it, stopping it after the time limit.
platform::Result<Ended> RunEmulator(const DosSessionOptions& options, const fs::path& conf,
                                    const fs::path& log, bool headless) {
  // The environment is rebuilt rather than inherited. Headless, any SDL_VIDEODRIVER and
  // SDL_AUDIODRIVER entries are dropped and replaced with dummy, so SDL opens neither a window nor
  // a sound device.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (headless &&
        (entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("SDL_AUDIODRIVER=", 0) == 0))
      continue;
    env.push_back(entry);
  }
  if (headless) {
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
  }
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // argv and envp hold char pointers into these strings, so the strings must outlive posix_spawnp.
  std::string program = options.dosbox, confArg = "-conf", confPath = conf.string();
  char* argv[] = {program.data(), confArg.data(), confPath.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Headless, standard input comes from /dev/null. Standard output goes to the log, created or
  // truncated with owner-only access, and standard error is duplicated onto it, so "Reboot
  // requested" is found whichever stream DOSBox prints it on.
  if (headless) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  // posix_spawnp looks the program up in PATH. Its return code, not errno, carries the failure,
  // and ENOENT means no such program was found.
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return MakeError(platform::kErrorFileNotFound,
                     rc == ENOENT ? "DOSBox is not installed: install the Debian package dosbox "
                                    "(apt-get install dosbox)"
                                  : "cannot start DOSBox: " + std::string(std::strerror(rc)));

  const auto start = std::chrono::steady_clock::now();
  Ended ended;
  int status = 0;
  // Polls every 50 ms without blocking, so the time limit can be checked. The loop ends when the
  // child is reaped or waitpid fails with anything but EINTR; a limit of 0 never times out.
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (options.timeoutSeconds > 0 &&
        std::chrono::steady_clock::now() - start > std::chrono::seconds(options.timeoutSeconds)) {
      // At the limit the child gets SIGTERM, then up to 30 checks 100 ms apart (about 3 s) to
      // exit. If it still runs, it gets SIGKILL and a blocking wait, so it is always reaped.
      ended.timedOut = true;
      ::kill(pid, SIGTERM);
      for (int i = 0; i < 30 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ended;
}

// The word DosCommand prints in the change list. Rewritten shows as unchanged, as the list's
// heading explains.
const char* KindWord(DosChange::Kind kind) {
  switch (kind) {
    case DosChange::Kind::Written:
      return "written";
    case DosChange::Kind::Rewritten:
      return "unchanged";
    case DosChange::Kind::Created:
      return "new";
    case DosChange::Kind::Deleted:
      return "deleted";
    case DosChange::Kind::FolderCreated:
      return "new folder";
    case DosChange::Kind::FolderDeleted:
      return "folder removed";
  }
  return "";
}

}  // namespace

// Walks the text byte by byte: a CR LF pair, a lone CR or a lone LF becomes one '\r', any byte but
// '{' is copied, and '{' starts a name up to the next '}', matched without case. Example:
// "dir{ENTER}" then a line break then "x" gives d, i, r, '\r', '\r', x.
platform::Result<std::string> ParseDosKeys(const std::string& text) {
  static const std::pair<const char*, char> kNamed[] = {
      {"enter", '\r'}, {"esc", 27}, {"tab", '\t'}, {"backspace", 8}, {"{", '{'}};
  std::string keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF: one Enter
    if (c == '\n' || c == '\r') {
      keys += '\r';
      continue;
    }
    if (c != '{') {
      keys += c;
      continue;
    }
    // The search starts two past the brace, so in {{} the second brace is the name and the third
    // closes it, giving '{'. With no closing brace the name is empty, which matches no known key,
    // so parsing fails and the message quotes just the "{".
    const auto close = text.find('}', i + 2);
    const std::string name =
        close == std::string::npos ? "" : Lower(text.substr(i + 1, close - i - 1));
    bool known = false;
    for (const auto& [word, key] : kNamed)
      if (name == word) {
        keys += key;
        known = true;
      }
    if (!known)
      return MakeError(platform::kErrorInvalidParameter,
                       "unknown key " +
                           text.substr(i, close == std::string::npos ? 1 : close - i + 1) +
                           " in --keys (known: {Enter} {Esc} {Tab} {Backspace} {{})");
    // Resumes at the closing brace; the loop's ++i steps past it.
    i = close;
  }
  return keys;
}

// Cuts the feeder's file into 2000-byte screens of 25 rows by 80 columns; a trailing part shorter
// than a whole screen is dropped.
std::vector<std::string> SplitDosScreens(const std::string& bytes) {
  constexpr std::size_t kColumns = 80, kRows = 25;
  std::vector<std::string> screens;
  for (std::size_t at = 0; at + kColumns * kRows <= bytes.size(); at += kColumns * kRows) {
    std::string screen;
    std::size_t kept = 0;  // the length up to the last line that holds something
    for (std::size_t row = 0; row < kRows; ++row) {
      std::string line = bytes.substr(at + row * kColumns, kColumns);
      // Control bytes become spaces, then trailing spaces are cut. On an all-blank row
      // find_last_not_of gives npos, and npos + 1 wraps to 0, erasing the whole row.
      for (char& c : line)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
      line.erase(line.find_last_not_of(' ') + 1);
      screen += line;
      // kept marks the end of the last row with text, so the resize drops the blank rows after it
      // and that row's newline. Example: row "C:\>" followed by 24 blank rows gives "C:\>".
      if (!line.empty()) kept = screen.size();
      screen += '\n';
    }
    // Example for the check below: "C:\>" then "C:\>DIR" leave only "C:\>DIR". An empty screen is
    // a prefix of every screen, so the next one always replaces it.
    screen.resize(kept);
    // A screen that only goes on from the one before (a key typed at a prompt) stands for both.
    if (!screens.empty() && screen.compare(0, screens.back().size(), screens.back()) == 0)
      screens.back() = screen;
    else
      screens.push_back(screen);
  }
  return screens;
}

// Example: with C:\WINDOWS, PATH is C:\WINDOWS;C:\WINDOWS\COMMAND, and TEMP and TMP are both
// C:\WINDOWS\TEMP; $p$g shows the current drive and path followed by >.
std::vector<std::string> DosEnvironment(const std::string& windowsDirectory) {
  const std::string& w = windowsDirectory;
  return {"PATH=" + w + ";" + w + "\\COMMAND",
          "TEMP=" + w + "\\TEMP",
          "TMP=" + w + "\\TEMP",
          "PROMPT=$p$g",
          "winbootdir=" + w,
          "windir=" + w};
}

platform::Result<DosSessionResult> RunDosSession(const DosSessionOptions& options) {
  auto opened = platform::Machine::Open(options.machine);
  if (!opened.ok()) return opened.error();
  auto& machine = *opened.value();
  // This absolute, normalized host path goes into the mount lines and both snapshots.
  const fs::path drives = fs::absolute(options.machine / "drives").lexically_normal();
  // DOSBox follows host links: a link under a mounted drive would let a program of the session
  // read or write outside the machine, which the machine's own file layer never allows.
  if (const auto links = platform::host::FindLinks(drives); !links.empty()) {
    std::string named;
    for (const fs::path& link : links)
      named += (named.empty() ? "" : ", ") + (options.machine / "drives" / link).string();
    return MakeError(platform::kErrorAccessDenied,
                     named + (links.size() == 1 ? " is a symbolic link" : " are symbolic links") +
                         ", which DOSBox would follow out of the machine: remove " +
                         (links.size() == 1 ? "it" : "them") + " first");
  }
  const bool headless = !options.window;
  // Headless, nothing could be typed, so keys are required; this is checked before any file is
  // written.
  if (headless && !options.keys)
    return MakeError(platform::kErrorInvalidParameter,
                     "a session without a window needs the keys to press (--keys)");
  // The feeder is a built-in DOS program; when it was not built, FindDosProgram returns null and
  // no keys can be pressed.
  const DosProgram* feeder = FindDosProgram("keyfeed");
  if (options.keys && !feeder)
    return MakeError(platform::kErrorFileNotFound,
                     "this keepora-machine was built without nasm, so it cannot press keys in "
                     "DOSBox: install nasm (apt-get install nasm) and build again");

  // Only letters the machine's file layer reports are mounted, so DOSBox sees the machine's drives
  // and no others.
  std::vector<char> letters;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (machine.files().DriveExists(letter)) letters.push_back(letter);
  // The own drive is the highest free letter from Y down to D, so it does not clash with a machine
  // drive. Z is never taken, since the start-up lines run config.com from it.
  char own = 0;  // the session's own drive: the feeder and its keys
  for (char letter = 'Y'; letter > 'C' && !own; --letter)
    if (std::find(letters.begin(), letters.end(), letter) == letters.end()) own = letter;

  // Made before the path checks below because its path is mounted too and so must pass
  // SafeForDosBox.
  SessionFolder session;
  if (session.path().empty())
    return MakeError(platform::kErrorAccessDenied, "cannot make a temporary folder for DOSBox");
  for (const std::string& host : {drives.string(), session.path().string()})
    if (!SafeForDosBox(host))
      return MakeError(platform::kErrorBadPathname,
                       "DOSBox cannot mount " + host +
                           ": the path holds a quote, a percent sign or a control character");

  // cycles=max lets a headless session run as fast as the host allows, while a windowed one keeps
  // DOSBox's automatic setting; sound, MIDI and the PC speaker are off.
  std::ostringstream conf;
  conf << "[sdl]\nfullscreen=false\n"
       << "[dosbox]\nmemsize=16\n"
       << "[cpu]\ncycles=" << (headless ? "max" : "auto") << "\n"
       << "[mixer]\nnosound=true\n"
       << "[midi]\nmpu401=none\nmididevice=none\n"
       << "[speaker]\npcspeaker=false\n"
       << "[autoexec]\n@echo off\n";
  // Each mount line quotes the host folder and adds a trailing slash; > nul keeps the mount
  // messages off the screen.
  for (char letter : letters) {
    conf << "mount " << letter << " \"" << (drives / std::string(1, letter)).string()
         << "/\" > nul\n";
  }
  if (options.keys) {
    // The feeder and its key file sit in the session folder, outside the drives, so they never
    // show among the session's changes.
    const std::string keysPath = (session.path() / "KEYS.TXT").string();
    if (!WriteHostFile(session.path() / "KEYFEED.COM", feeder->bytes) ||
        !WriteHostFile(keysPath, *options.keys))
      return MakeError(platform::kErrorAccessDenied, "cannot write the session's files");
    // The feeder runs from the own drive with the key file. Headless, it also gets KEYSOUT and
    // SCREENS on that drive, and both are read back after the emulator ends.
    conf << "mount " << own << " \"" << session.path().string() << "/\" > nul\n"
         << own << ":\\KEYFEED.COM " << own << ":\\KEYS.TXT";
    // Without a window the session ends when the keys run out; in a window the keyboard goes on.
    if (headless) conf << " " << own << ":\\KEYSOUT " << own << ":\\SCREENS";
    conf << " > nul\n";
  }
  // Secure mode: no program of the session may mount a host folder and so reach files outside
  // the machine's drives.
  conf << "z:\\config.com -securemode > nul\n";
  // The mounts above must come before the secure-mode line, because secure mode forbids further
  // mounts; the SET lines then give the environment of DosEnvironment.
  for (const auto& line : DosEnvironment(machine.Facts().windowsDirectory))
    conf << "set " << line << "\n";
  // Starts at the root of C: on a cleared screen with echo back on, so the keys or the user meet a
  // plain prompt.
  conf << "C:\ncd \\\ncls\n@echo on\n";
  const fs::path confFile = session.path() / "dosbox.conf";
  if (!WriteHostFile(confFile, conf.str()))
    return MakeError(platform::kErrorAccessDenied, "cannot write the DOSBox settings");

  // The first snapshot is taken after every session file is written and just before the emulator
  // starts, so only what happened inside DOSBox shows in the comparison.
  const auto before = Snapshot(drives);
  const fs::path log = session.path() / "dosbox.log";
  auto ended = RunEmulator(options, confFile, log, headless);
  if (!ended.ok()) return ended.error();

  DosSessionResult result;
  result.timedOut = ended->timedOut;
  // The emulator's log holds both of its output streams, and this text in it sets restarted.
  result.restarted = HostFileHolds(log, "Reboot requested");
  // True only when keys were given and the feeder left a KEYSOUT file, which it is named only in a
  // headless session.
  result.keysRanOut = options.keys && ExistsIgnoringCase(session.path(), "KEYSOUT");
  if (headless)
    result.screens = SplitDosScreens(ReadIgnoringCase(session.path(), "SCREENS").value_or(""));
  result.changes = Compare(before, Snapshot(drives));
  // What the session wrote carries the machine's time, as every file the machine writes does.
  const auto now = machine.clock().Now();
  // Deleted files and folders are skipped, and a failed SetFileTime does not stop the others or
  // the result.
  for (const auto& change : result.changes)
    if (change.kind == DosChange::Kind::Written || change.kind == DosChange::Kind::Rewritten ||
        change.kind == DosChange::Kind::Created)
      (void)machine.files().SetFileTime(change.path, now);
  // The session's own record: each screen it showed without a window, as a run's record holds
  // what a program showed.
  std::string transcript;
  // number and transcript stay 0 and empty when there were no screens or no record could be made;
  // the run events below are then left out.
  long long number = 0;
  if (!result.screens.empty()) {
    // Each screen becomes one JSON line of kind screen. The descriptor is closed here, and
    // transcript becomes "runs/" plus the record's file name.
    if (auto record = platform::NewRunRecord(options.machine, "DOS"); record.ok()) {
      for (const std::string& screen : result.screens)
        (void)platform::AppendJsonLine(
            record->fd, "{\"kind\":\"screen\",\"text\":" + platform::json::Quote(screen) + "}");
      ::close(record->fd);
      transcript = "runs/" + record->path.filename().string();
      number = record->number;
    }
  }
  // run-start and run-end, with status 0, bracket dos-session only when a record exists;
  // dos-session itself is always appended.
  if (!transcript.empty())
    machine.events().Append("run-start", {{"program", std::string("DOS")},
                                          {"words", std::string("dos")},
                                          {"run", number},
                                          {"transcript", transcript}});
  machine.events().Append("dos-session",
                          {{"restarted", result.restarted},
                           {"keysRanOut", result.keysRanOut},
                           {"timedOut", result.timedOut},
                           {"changes", static_cast<long long>(result.changes.size())}});
  if (!transcript.empty())
    machine.events().Append(
        "run-end",
        {{"program", std::string("DOS")}, {"run", number}, {"status", static_cast<long long>(0)}});
  return result;
}

std::string DosUsage() {
  return "  dos DIR [--keys TEXT] [--window] [--timeout SECONDS]\n"
         "      Starts the machine's MS-DOS prompt in DOSBox: its drives mounted, PATH and\n"
         "      windir as in MS-DOS mode. A window where there is a display; with --keys (or\n"
         "      without a display) no window, the keys pressed in turn ({Enter}, {Esc}, {Tab},\n"
         "      {Backspace}, {{} or a line break for Enter) and the session ended when they run\n"
         "      out; --window --keys types them in the window, then the keyboard goes on.\n"
         "      Afterwards it lists the files the session wrote, made and deleted.\n";
}

// Options start at args[2]. Every usage error goes through ReportUsage with the same example and
// returns kExitUsage.
int DosCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto usage = [&](const std::string& message) {
    return ReportUsage(
        err, "keepora-machine",
        UsageError{message, "For example: keepora-machine dos M --keys 'KEEPORA{Enter}N'"});
  };
  if (args.size() < 2) return usage("dos needs the machine folder");
  DosSessionOptions options;
  options.machine = args[1];
  bool windowAsked = false;
  std::optional<int> timeout;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--window") {
      windowAsked = true;
      continue;
    }
    // Every option but --window takes the next argument as its value, whatever that argument looks
    // like.
    if (i + 1 >= args.size()) return usage(option + " needs a value");
    const std::string& value = args[++i];
    if (option == "--keys") {
      auto keys = ParseDosKeys(value);
      if (!keys.ok()) return usage(keys.error().message);
      options.keys = *keys;
    } else if (option == "--timeout") {
      // At most five digits, so stoi cannot overflow: 99999 is the largest value, and 0 means no
      // limit.
      if (value.empty() || value.size() > 5 ||
          value.find_first_not_of("0123456789") != std::string::npos)
        return usage("--timeout takes a number of seconds");
      timeout = std::stoi(value);
    } else {
      return usage("unknown option " + option);
    }
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool hasDisplay = (display && *display) || (wayland && *wayland);
  // A window when asked, or when no keys were given and a display is there. Example: --keys
  // without --window runs headless even on a display; with neither keys nor a display the command
  // is refused below.
  options.window = windowAsked || (!options.keys && hasDisplay);
  if (options.window && !hasDisplay) {
    err << "keepora-machine: there is no display for a DOSBox window here: give the keys to "
           "press with --keys\n";
    return kFailed;
  }
  if (!options.window && !options.keys) {
    err << "keepora-machine: there is no display here, so the session runs without a window: "
           "give the keys to press with --keys (for example --keys 'KEEPORA{Enter}N')\n";
    return kFailed;
  }
  // The default limit is 300 s headless and none in a window.
  options.timeoutSeconds = timeout.value_or(options.window ? 0 : 300);

  auto result = RunDosSession(options);
  if (!result.ok()) {
    err << "keepora-machine: " << result.error().message << "\n";
    return kFailed;
  }
  // Without a window nothing of the session was seen: its last screen shows where it ended.
  if (!options.window && !result->screens.empty()) {
    out << (result->keysRanOut ? "The screen when the keys ran out:\n" : "The last screen:\n");
    std::istringstream lines(result->screens.back());
    for (std::string line; std::getline(lines, line);) out << "  | " << line << "\n";
  }
  // No ended line when the keys ran out, or on a timeout without a restart; those cases are
  // reported on standard error below and return kFailed.
  if (result->restarted && !result->keysRanOut)
    out << "The DOS session ended: a program restarted the computer.\n";
  else if (!result->timedOut && !result->keysRanOut)
    out << "The DOS session ended.\n";
  if (result->changes.empty()) {
    out << "No file of the machine changed.\n";
  } else {
    out << "Files of the machine that the session wrote, made or deleted (unchanged: written\n"
           "over with the same bytes):\n";
    for (const auto& change : result->changes)
      out << "  " << std::left << std::setw(16) << KindWord(change.kind) << change.path << "\n";
  }
  if (result->keysRanOut) {
    err << "keepora-machine: a program waited for a key after the last one given with --keys, "
           "so the session was ended there\n";
    return kFailed;
  }
  if (result->timedOut) {
    err << "keepora-machine: the session did not end within " << options.timeoutSeconds
        << " seconds and was stopped\n";
    return kFailed;
  }
  return kOk;
}

}  // namespace keepora::tools
