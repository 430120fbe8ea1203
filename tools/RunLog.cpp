/*
 * Prints a machine's recent runs for a person to read. events.log is split into whole JSON lines,
 * and a small recursive-descent parser turns each into a Value tree. These are grouped into Run
 * records between a run-start and its run-end. Then each run's transcript file, named in its
 * run-start line, is read the same way, and each line is drawn as a text box, window, note or
 * screen; the run's other events follow as one-line items. Files are read through HostFolder, and
 * a missing or unreadable file reads as empty, so it shows nothing. LogCommand checks the words
 * and hands over to PrintRunLog.
 */
#include "tools/RunLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>

#include "platform/Json.h"
#include "platform/JsonLines.h"
#include "platform/emulated/HostFolder.h"
#include "tools/CommandLine.h"

namespace keepora::tools {

namespace {

namespace fs = std::filesystem;

// A JSON value, enough for the lines the machine writes.
struct Value {
  // kind says which of text, items or members holds the content; a Null value uses none of them.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  std::string text;  // String; Number as written; Bool "true"/"false"
  // The elements of an Array, in order.
  std::vector<Value> items;
  // Object members kept as a list in source order, so a repeated key keeps both entries and Get
  // finds the first.
  std::vector<std::pair<std::string, Value>> members;

  // Linear search of members. Returns nullptr for a missing key, and also for any non-Object,
  // whose members are empty.
  const Value* Get(const std::string& name) const {
    for (const auto& [key, value] : members)
      if (key == name) return &value;
    return nullptr;
  }
  // A missing member reads the same as an empty string. Null, Array and Object members also give
  // an empty text, since only strings, numbers and booleans fill text.
  std::string Text(const std::string& name) const {
    const Value* v = Get(name);
    return v ? v->text : std::string();
  }
};

// A recursive-descent parser over a borrowed string: s_ is a reference, so the text must outlive
// the Parser, and i_ is the read position that every step moves forward.
class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}
  // Succeeds only when one value parses and nothing but whitespace follows it, so "{} x" is
  // refused; on failure v may be partly filled.
  bool Parse(Value& v) {
    if (!ParseValue(v)) return false;
    Blank();
    return i_ == s_.size();
  }

 private:
  void Blank() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
      ++i_;
  }
  // On a match it moves past the word. On no match i_ stays where it was, so the next literal is
  // tried from the same place.
  bool Literal(const char* word) {
    const std::string w(word);
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  // Appends the decoded characters to out without clearing it. i_ must be at the opening quote and
  // ends just past the closing one. Returns false when the text ends before the closing quote or
  // in the middle of an escape.
  bool ParseString(std::string& out) {
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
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
          if (i_ + 4 > s_.size()) return false;
          const uint32_t code =
              static_cast<uint32_t>(std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16));
          i_ += 4;
          out += platform::json::FromCodePoint(code);
          break;
        }
        default:
          out += e;
      }
    }
    // The loop stopped at the end of the text, not at a closing quote.
    if (i_ >= s_.size()) return false;
    ++i_;
    return true;
  }
  // Dispatches on the first non-blank character: quote, brace, bracket, the three literals, and
  // otherwise a number.
  bool ParseValue(Value& v) {
    Blank();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '"') {
      v.kind = Value::String;
      return ParseString(v.text);
    }
    if (c == '{') {
      v.kind = Value::Object;
      ++i_;
      Blank();
      // An empty object must end here, because the loop below demands a key first.
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
      while (true) {
        Blank();
        std::string key;
        if (!ParseString(key)) return false;
        Blank();
        if (i_ >= s_.size() || s_[i_++] != ':') return false;
        Value member;
        if (!ParseValue(member)) return false;
        v.members.emplace_back(std::move(key), std::move(member));
        Blank();
        if (i_ < s_.size() && s_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
        // After a member, anything other than a comma or a closing brace fails the whole parse.
        return false;
      }
    }
    if (c == '[') {
      v.kind = Value::Array;
      ++i_;
      Blank();
      // An empty array ends here, before the loop demands an item.
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
      while (true) {
        Value item;
        if (!ParseValue(item)) return false;
        v.items.push_back(std::move(item));
        Blank();
        if (i_ < s_.size() && s_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
        return false;
      }
    }
    if (Literal("true")) {
      v.kind = Value::Bool;
      v.text = "true";
      return true;
    }
    if (Literal("false")) {
      v.kind = Value::Bool;
      v.text = "false";
      return true;
    }
    if (Literal("null")) {
      v.kind = Value::Null;
      return true;
    }
    // A number is any run of digits, signs, dots and exponent letters, kept as written in text;
    // its form is not checked.
    const std::size_t start = i_;
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' ||
                              s_[i_] == '+' || s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E'))
      ++i_;
    // No number character at i_ means the value is not JSON.
    if (i_ == start) return false;
    v.kind = Value::Number;
    v.text = s_.substr(start, i_ - start);
    return true;
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

// A line counts only when it is a whole JSON object; arrays, bare values and broken lines are
// refused.
bool ParseLine(const std::string& line, Value& v) {
  Parser parser(line);
  return parser.Parse(v) && v.kind == Value::Object;
}

// The lines of a box's text: a carriage return, a line feed or both break a line.
std::vector<std::string> Lines(const std::string& text) {
  // Starts with one empty line, so empty text gives one empty line and a trailing break gives a
  // trailing empty line; e.g. "a\r\nb\n" gives "a", "b", "".
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // CR LF counts as one break, not two.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

// Each line is indented by two spaces and a bar, between a title line and a footer line.
std::string Boxed(const std::string& title, const std::vector<std::string>& lines,
                  const std::string& footer) {
  constexpr std::size_t kWrap = 76;
  std::string out = "  +-- " + title + "\n";
  for (std::string line : lines) {
    while (line.size() > kWrap) {
      // Breaks at the last space at or before column 76. With no such space, or one only at
      // position 0, it cuts hard, e.g. an 80-letter word becomes 76 and 4 characters.
      std::size_t cut = line.rfind(' ', kWrap);
      if (cut == std::string::npos || cut == 0) cut = kWrap;
      out += "  | " + line.substr(0, cut) + "\n";
      // The space at the break is dropped, so the next piece does not start with it.
      line = line.substr(line[cut] == ' ' ? cut + 1 : cut);
    }
    out += "  | " + line + "\n";
  }
  return out + "  +-- " + footer + "\n";
}

// Lists the controls in the order of the JSON members, and tells the kind of each control from
// which fields it has.
std::string RenderWindow(const Value& line) {
  const Value* controls = line.Get("controls");
  std::vector<std::string> lines;
  if (controls) {
    for (const auto& [name, c] : controls->members) {
      // Only a visible field whose text is "false" hides a control; a missing field shows it.
      if (c.Text("visible") == "false") continue;
      const std::string text = c.Text("text");
      const Value* value = c.Get("value");
      const Value* items = c.Get("items");
      // A check box is ticked only when its value is written exactly as 1.
      if (value && value->kind == Value::Number) {  // a check box
        lines.push_back(std::string(value->text == "1" ? "[x] " : "[ ] ") + text);
      } else if (value && value->kind == Value::Bool) {  // an option button
        lines.push_back(std::string(value->text == "true" ? "(o) " : "( ) ") + text);
      } else if (items) {
        // A list prints its items one per line, indented.
        for (const auto& item : items->items) lines.push_back("  " + item.text);
      } else if (!text.empty()) {
        for (const auto& l : Lines(text)) lines.push_back(l);
      }
    }
  }
  const std::string caption = line.Text("caption");
  return Boxed(caption.empty() ? "window" : "window \"" + caption + "\"", lines, "");
}

// An aborted mark wins over any answer. A missing or null answer reads as cancelled, and an empty
// answer as (nothing).
std::string AnswerText(const Value& line) {
  const Value* answer = line.Get("answer");
  // Only the presence of aborted matters; its value is not looked at.
  if (line.Get("aborted")) return "no answer: the run was aborted here";
  if (!answer || answer->kind == Value::Null) return "cancelled";
  return "answered: " + (answer->text.empty() ? std::string("(nothing)") : answer->text);
}

// Returns an empty string for any other event, and PrintRunLog then drops it.
std::string RenderEvent(const Value& event) {
  const std::string name = event.Text("event");
  if (name == "start") {
    std::string args = event.Text("args");
    return "  * started " + event.Text("program") + (args.empty() ? "" : " " + args) + "\n";
  }
  if (name == "startFailed") return "  * could not start " + event.Text("commandLine") + "\n";
  if (name == "ExitWindowsEx")
    return "  * asked Windows to exit (flags " + event.Text("flags") + ")\n";
  return "";
}

// One run from events.log: the fields of its run-start, the status from its run-end (empty until
// one is seen), and its rendered events.
struct Run {
  long long number = 0;
  std::string program, words, time, transcript, status;
  std::vector<std::string> events;  // rendered events of the run
};

}  // namespace

// Picks the form by kind, and a window only for its show event; unknown kinds and lines that do
// not parse give "".
std::string RenderTranscriptLine(const std::string& jsonLine) {
  Value line;
  if (!ParseLine(jsonLine, line)) return "";
  const std::string kind = line.Text("kind");
  if (kind == "msgbox") {
    std::string title = line.Text("caption");
    // The icon goes into the title unless it is none or missing, e.g. "Safe" with icon critical
    // gives "Safe  (critical)".
    if (line.Text("icon") != "none" && !line.Text("icon").empty())
      title += "  (" + line.Text("icon") + ")";
    return Boxed(title, Lines(line.Text("text")),
                 "[" + line.Text("buttons") + "]  " + AnswerText(line));
  }
  if (kind == "inputbox")
    return Boxed(line.Text("caption"), Lines(line.Text("prompt")), AnswerText(line));
  if (kind == "filedialog")
    return Boxed(line.Text("title"), {"(choose a file: " + line.Text("filter") + ")"},
                 AnswerText(line));
  if (kind == "window" && line.Text("event") == "show") return RenderWindow(line);
  if (kind == "note") return "  >> " + line.Text("text") + "\n";
  if (kind == "screen") {  // the text screen of a DOS session when it waited for a key
    std::string shown = "  screen:\n";
    std::istringstream rows(line.Text("text"));
    // getline splits on line feeds only; each row is printed behind a bar.
    for (std::string row; std::getline(rows, row);) shown += "  | " + row + "\n";
    return shown;
  }
  return "";
}

// A record of the machine folder, read without following a link ("" when it cannot be read).
static std::string ReadAll(const fs::path& machineDir, const fs::path& rel) {
  // The path is opened relative to the machine folder through HostFolder, and a failure to open
  // gives empty content.
  auto opened = platform::host::HostFolder(machineDir).Open(rel, O_RDONLY);
  if (!opened) return "";
  std::string content;
  char buffer[65536];
  for (;;) {
    // Reads until end of file or an error and keeps what came before. A read interrupted by a
    // signal is tried again.
    const ssize_t n = ::read(*opened, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(*opened);
  return content;
}

int PrintRunLog(const fs::path& machineDir, std::size_t count, std::ostream& out,
                std::ostream& err) {
  // A folder without machine.ini is refused before anything is read.
  if (!fs::is_regular_file(machineDir / "machine.ini")) {
    err << "keepora-machine: " << machineDir.string()
        << " is not a machine folder (no machine.ini)\n";
    return kExitFailed;
  }
  std::vector<Run> runs;
  // Maps a run number to its index in runs while the run is open. A second run-start with the same
  // number replaces the entry, so a later run-end closes the newer run.
  std::map<long long, std::size_t> open;  // run number -> index, until its end
  // A line a run was stopped in the middle of (no line break after it) is left out.
  for (const std::string& text : platform::WholeJsonLines(ReadAll(machineDir, "events.log"))) {
    Value event;
    if (!ParseLine(text, event)) continue;
    const std::string name = event.Text("event");
    if (name == "run-start") {
      Run run;
      // atoll gives 0 when the run field is missing or not a number.
      run.number = std::atoll(event.Text("run").c_str());
      run.program = event.Text("program");
      run.words = event.Text("words");
      run.time = event.Text("time");
      run.transcript = event.Text("transcript");
      open[run.number] = runs.size();
      runs.push_back(std::move(run));
    } else if (name == "run-end") {
      // A run-end for an unknown or already closed run number is ignored.
      auto it = open.find(std::atoll(event.Text("run").c_str()));
      if (it != open.end()) {
        runs[it->second].status = event.Text("status");
        open.erase(it);
      }
    } else if (!open.empty()) {
      // Runs seldom overlap; an event belongs to the latest run still going.
      const std::string rendered = RenderEvent(event);
      // The map is ordered by number, so rbegin is the open run with the highest number.
      if (!rendered.empty()) runs[open.rbegin()->second].events.push_back(rendered);
    }
  }
  if (runs.empty()) {
    out << "No runs of Safe or Exit are recorded on " << machineDir.string() << " yet.\n";
    return kExitOk;
  }
  // count 0, or count at least the number of runs, shows them all; e.g. 10 runs and count 3 start
  // at index 7.
  const std::size_t first = count == 0 || count >= runs.size() ? 0 : runs.size() - count;
  for (std::size_t i = first; i < runs.size(); ++i) {
    const Run& run = runs[i];
    out << "=== " << run.program << (run.words.empty() ? "" : " " + run.words) << "  (" << run.time
        << ", " << (run.status.empty() ? std::string("did not end") : "exit status " + run.status)
        << ") ===\n";
    // Records whether the transcript printed anything, so that "(nothing shown)" appears only for
    // a run with no visible line and no events.
    bool shown = false;
    if (!run.transcript.empty()) {
      for (const std::string& line :
           platform::WholeJsonLines(ReadAll(machineDir, run.transcript))) {
        const std::string rendered = RenderTranscriptLine(line);
        out << rendered;
        shown |= !rendered.empty();
      }
    }
    // Events come after the whole transcript, not interleaved with it.
    for (const auto& e : run.events) out << e;
    if (!shown && run.events.empty()) out << "  (nothing shown)\n";
    out << "\n";
  }
  return kExitOk;
}

int LogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Accepts "log FOLDER" or "log FOLDER N".
  if (args.size() < 2 || args.size() > 3)
    throw UsageError{
        "log needs the machine folder (and how many runs)",
        "For example: keepora-machine log machine 5   (all: keepora-machine log machine all)"};
  // Shows three runs when no number is given.
  std::size_t count = 3;
  if (args.size() == 3) {
    // "all" becomes 0, which PrintRunLog reads as every run. Otherwise the word must be one to
    // five digits and not "0", so stoul cannot overflow; e.g. "007" gives 7.
    if (args[2] == "all")
      count = 0;
    else if (!args[2].empty() && args[2].size() < 6 &&
             args[2].find_first_not_of("0123456789") == std::string::npos && args[2] != "0")
      count = static_cast<std::size_t>(std::stoul(args[2]));
    else
      throw UsageError{"log takes a number of runs or \"all\", not \"" + args[2] + "\"", ""};
  }
  // args[1] is used as the machine folder path, as given.
  return PrintRunLog(args[1], count, out, err);
}

}  // namespace keepora::tools
