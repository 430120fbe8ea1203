/*
 * Runs the programs in-process under the script interface and turns the transcript they write into
 * RunResult entries. Each run keeps its transcript in a temporary folder of its own and passes the
 * script answers and a captured standard-error stream to platform::RunProgram. It then reads the
 * transcript back line by line through a small JSON reader. The reader walks only flat objects:
 * string values are unescaped, and every other value, nested ones included, is kept as its raw
 * text.
 */
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Exit/ExitApp.h"
#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "platform/Entry.h"
#include "platform/Json.h"
#include "tests/support/SafeRig.h"
#include "tests/support/StartNotices.h"
#include "tests/support/Support.h"

namespace keepora::test {

namespace {

// A cursor over one JSON text: each reading call skips leading whitespace and moves i_ past what
// it read. Anything it cannot read throws std::runtime_error with the offset and the whole text.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}

  void Skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }
  bool At(char c) {
    Skip();
    return i_ < s_.size() && s_[i_] == c;
  }
  void Expect(char c) {
    if (!At(c)) Fail(std::string("expected '") + c + "'");
    ++i_;
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw std::runtime_error("bad JSON at " + std::to_string(i_) + ": " + why + " in " + s_);
  }

  uint32_t Hex4() {
    if (i_ + 4 > s_.size()) Fail("short \\u escape");
    uint32_t v = static_cast<uint32_t>(std::stoul(s_.substr(i_, 4), nullptr, 16));
    i_ += 4;
    return v;
  }

  std::string String() {
    Expect('"');
    std::string out;
    while (true) {
      if (i_ >= s_.size()) Fail("unterminated string");
      char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) Fail("unterminated escape");
      char e = s_[i_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(i_, 2, "\\u") == 0) {
            i_ += 2;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
          }
          out += platform::json::FromCodePoint(cp);
          break;
        }
        default:
          out += e;
      }
    }
  }

  // Any value, as its raw text.
  std::string Raw() {
    Skip();
    size_t start = i_;
    if (At('"')) {
      String();
    } else if (At('{') || At('[')) {
      // A container is walked only to find its end. Members are read and dropped, and the slice
      // from start to just past the closing bracket is returned.
      char open = s_[i_], close = open == '{' ? '}' : ']';
      ++i_;
      if (!At(close)) {
        while (true) {
          if (open == '{') {
            String();
            Expect(':');
          }
          Raw();
          if (At(',')) {
            ++i_;
            continue;
          }
          break;
        }
      }
      Expect(close);
    } else {
      // A bare value such as a number, true or null runs up to the next comma, closing bracket or
      // space.
      while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']' && s_[i_] != ' ')
        ++i_;
      if (i_ == start) Fail("expected a value");
    }
    return s_.substr(start, i_ - start);
  }

  std::map<std::string, std::string> Object() {
    std::map<std::string, std::string> out;
    Expect('{');
    if (At('}')) return out;
    while (true) {
      std::string name = String();
      Expect(':');
      // Strings are stored unescaped and everything else as raw text, so a JSON null comes back as
      // the four letters null.
      if (At('"'))
        out[name] = String();
      else
        out[name] = Raw();
      if (At(',')) {
        ++i_;
        continue;
      }
      Expect('}');
      return out;
    }
  }

 private:
  // Held by reference, so the text must outlive the reader; in ParseJsonObject the reader is a
  // temporary inside the call.
  const std::string& s_;
  size_t i_ = 0;
};

// The defaults (program name "program", no command words) are what RunSafeStage uses for its
// hand-made main.
RunResult Run(const platform::ProgramMain& main, const std::filesystem::path& machineDir,
              const std::string& commandLine, const std::vector<std::string>& answers,
              const std::string& program = "program", const std::vector<std::string>& verbs = {},
              const std::string& withoutVerb = "") {
  // The transcript file lives in this TempDir, which is removed when Run returns, so it is read
  // here once RunProgram has finished.
  TempDir temp;
  platform::EntryOptions options;
  options.program = program;
  options.verbs = verbs;
  options.withoutVerb = withoutVerb;
  options.machineDir = machineDir;
  options.commandLine = commandLine;
  options.ui.kind = platform::UiOptions::Script;
  options.ui.chosen = true;
  options.ui.scriptLines = answers;
  options.ui.transcript = temp.path() / "transcript.jsonl";
  std::ostringstream err;
  options.ui.err = &err;

  RunResult result;
  result.status = platform::RunProgram(options, main, err);
  result.err = err.str();
  std::ifstream in(options.ui.transcript, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // Blank lines are skipped because Object() would throw on them at the expected '{'.
    if (line.empty()) continue;
    auto fields = ParseJsonObject(line);
    auto get = [&](const char* name) {
      auto it = fields.find(name);
      return it == fields.end() ? std::string() : it->second;
    };
    TranscriptEntry entry;
    entry.raw = line;
    entry.kind = get("kind");
    entry.caption = get("caption");
    entry.icon = get("icon");
    entry.buttons = get("buttons");
    entry.text = get("text");
    entry.form = get("form");
    entry.event = get("event");
    entry.prompt = get("prompt");
    entry.title = get("title");
    // A string "null" and the JSON null read alike once unquoted: tell them apart by the line.
    entry.answerIsNull = line.find("\"answer\":null") != std::string::npos;
    // A null answer stays empty, so only answerIsNull tells it apart from an empty string answer.
    entry.answer = entry.answerIsNull ? std::string() : get("answer");
    result.transcript.push_back(std::move(entry));
  }
  return result;
}

}  // namespace

// Only entries of kind msgbox count; entries of every other kind are left out.
std::vector<TranscriptEntry> RunResult::MessageBoxes() const {
  std::vector<TranscriptEntry> boxes;
  for (const auto& e : transcript)
    if (e.kind == "msgbox") boxes.push_back(e);
  return boxes;
}

std::vector<std::string> RunResult::MessageTexts() const {
  std::vector<std::string> texts;
  for (const auto& e : transcript)
    if (e.kind == "msgbox") texts.push_back(e.text);
  return texts;
}

RunResult RunSafe(const std::filesystem::path& machineDir, const std::string& commandLine,
                  const std::vector<std::string>& answers) {
  return Run(safe::SafeMain, machineDir, commandLine, answers, "Safe", safe::kCommandWords,
             safe::kWithoutCommandWord);
}

RunResult RunExit(const std::filesystem::path& machineDir, const std::string& commandLine,
                  const std::vector<std::string>& answers) {
  return Run(exitguard::ExitMain, machineDir, commandLine, answers, "Exit",
             exitguard::kCommandWords, exitguard::kWithoutCommandWord);
}

// The lambda mirrors Safe's start-up before the stage: the unload hook runs the close-time check
// and SetStartupFacts fills the program-wide values.
RunResult RunSafeStage(const std::filesystem::path& machineDir, const std::string& commandLine,
                       const std::vector<std::string>& answers,
                       const std::function<void(safe::SafeApp&)>& stage) {
  auto main = [&](platform::Machine& machine, platform::UserInterface& ui,
                  const std::string& line) {
    safe::SafeApp app(machine, ui, line);
    app.mainWindowUnload = [&app] { safe::CloseTimeCheck(app); };
    SetStartupFacts(app);
    stage(app);
    app.EndProgram();
  };
  return Run(main, machineDir, commandLine, answers);
}

void TickAwayStartNotices(const std::filesystem::path& machineDir) {
  auto machine = platform::Machine::Open(machineDir);
  if (!machine) throw std::runtime_error(machine.error().message);
  // ShowScreen gets "1" and Tipson "0". A failed write throws, so a test cannot go on with a
  // notice still set.
  for (const char* k : {"ShowScreen", "Tipson"}) {
    if (!(*machine)->profiles().WriteString("Keepora.ini", "EXTRAS", k,
                                            std::string(k) == "Tipson" ? "0" : "1"))
      throw std::runtime_error("cannot write Keepora.ini");
  }
}

std::map<std::string, std::string> ParseJsonObject(const std::string& line) {
  return JsonReader(line).Object();
}

}  // namespace keepora::test
