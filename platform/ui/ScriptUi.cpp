/*
 * Answers each dialog and window wait from a fixed list of script lines, which Take hands out one
 * at a time in the order the run asks. MessageBox, InputBox and OpenFileDialog each describe their
 * question, take the next line and parse it. Any line that cannot be parsed or does not fit
 * becomes RunAborted through DoesNotFit, which names the answer's one-based position. WaitOn keeps
 * taking lines and passing them to ApplyWindowEvent until its done predicate holds, telling the
 * observer after each applied event. Finish reports leftover lines on the error stream without
 * aborting.
 */
#include "platform/ui/ScriptUi.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ostream>
#include <utility>
#include "platform/Text.h"

namespace keepora::platform {

namespace {

bool SameWord(std::string_view a, std::string_view b) {
  return EqualsAsciiNoCase(a, b);
}

// The first word of a line and what follows the single blank after it.
struct Words {
  std::string_view verb;
  std::string_view rest;
  bool hasRest = false;
};

// Splits at the first space only, so "type Text1 a b" gives verb "type" and rest "Text1 a b". A
// line ending in a space has hasRest true with an empty rest, and a line starting with a space
// gets an empty verb.
Words SplitVerb(std::string_view line) {
  Words w;
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos) {
    w.verb = line;
  } else {
    w.verb = line.substr(0, blank);
    w.rest = line.substr(blank + 1);
    w.hasRest = true;
  }
  return w;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Tries the window's own lookup first. If that finds nothing, the first control whose name matches
// ignoring ASCII case wins. The result points into window.controls.
Control* FindControl(Window& window, std::string_view name) {
  if (Control* c = window.Find(name)) return c;
  for (auto& c : window.controls)
    if (SameWord(c.name, name)) return &c;
  return nullptr;
}

std::string Quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

}  // namespace

std::vector<Answer> ButtonAnswers(Buttons buttons) {
  switch (buttons) {
    case Buttons::OK:
      return {Answer::OK};
    case Buttons::OKCancel:
      return {Answer::OK, Answer::Cancel};
    case Buttons::AbortRetryIgnore:
      return {Answer::Abort, Answer::Retry, Answer::Ignore};
    case Buttons::YesNoCancel:
      return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::YesNo:
      return {Answer::Yes, Answer::No};
    case Buttons::RetryCancel:
      return {Answer::Retry, Answer::Cancel};
  }
  // Reached only for a value outside the listed enumerators; such a box is treated as OK-only.
  return {Answer::OK};
}

// Each answer's name is compared ignoring ASCII case, so "yes" and "YES" both give Answer::Yes;
// callers trim the word first.
std::optional<Answer> ParseAnswerWord(std::string_view word) {
  for (Answer a : {Answer::OK, Answer::Cancel, Answer::Abort, Answer::Retry, Answer::Ignore,
                   Answer::Yes, Answer::No})
    if (SameWord(word, AnswerName(a))) return a;
  return std::nullopt;
}

// Each run of line breaks becomes one " / ", so "Save?\r\nYes" gives "Save? / Yes", because the
// '\n' follows the space already added. Trailing blanks and slashes are dropped. Text over 160
// characters is cut to 157 plus "...", so the result is at most 160 long.
std::string Excerpt(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\r' || ch == '\n') {
      if (!out.empty() && out.back() != ' ') out += " / ";
      continue;
    }
    out += ch;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '/')) out.pop_back();
  if (out.size() > 160) out = out.substr(0, 157) + "...";
  return out;
}

std::optional<std::string> ApplyWindowEvent(Window& window, std::string_view line) {
  Words w = SplitVerb(line);
  if (SameWord(w.verb, "close")) {
    // "close" accepts only blanks after it; a refused line changes nothing.
    if (w.hasRest && !Trim(w.rest).empty()) return "\"close\" takes no control";
    // A close handler replaces the default of hiding the window, so the handler alone decides
    // whether visible changes.
    if (window.onClose)
      window.onClose();
    else
      window.visible = false;
    return std::nullopt;
  }

  // Matched ignoring case, but *verb is this table's lowercase spelling, so the == comparisons
  // below work whatever case the script used.
  static constexpr std::string_view kVerbs[] = {"click",  "check", "uncheck",
                                                "select", "type",  "listclick"};
  auto verb = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                           [&](std::string_view v) { return SameWord(v, w.verb); });
  if (verb == std::end(kVerbs))
    return Quoted(w.verb) +
           " is not a window event (click, check, uncheck, select, type, listclick, close)";
  std::string_view name = Trim(w.rest);
  std::string_view argument;
  bool hasArgument = false;
  if (size_t blank = name.find(' '); blank != std::string_view::npos) {
    // The argument is cut from the untrimmed rest, one character past the first blank after the
    // name. For "type Text1  two  words " the text becomes " two  words ", keeping inner and
    // trailing blanks.
    argument = w.rest.substr(static_cast<size_t>(name.data() - w.rest.data()) + blank + 1);
    name = name.substr(0, blank);
    hasArgument = true;
  }
  // Reached when the verb has nothing after it, or only blanks.
  if (name.empty()) return Quoted(*verb) + " needs a control name";
  Control* c = FindControl(window, name);
  if (!c) return "no control " + Quoted(name) + " on " + window.name;
  // Visibility and enablement are checked before any value changes, so a refused line leaves the
  // window as it was.
  if (!c->visible) return "the control " + c->name + " is not visible";
  if (!c->enabled) return "the control " + c->name + " is disabled";

  const std::string_view v = *verb;
  // Only "type" and "listclick" take a second word; "click Command1 x" is refused.
  if (v != "type" && v != "listclick" && hasArgument)
    return Quoted(v) + " takes only a control name";
  // A plain click toggles a check box and selects an option button; for other kinds only the
  // handler below runs.
  if (v == "click") {
    if (c->kind == ControlKind::CheckBox) c->value = c->value ? 0 : 1;
    if (c->kind == ControlKind::OptionButton) {
      // Every option button in the window is cleared, not one group, so at most one option button
      // per window ends with value 1.
      for (auto& other : window.controls)
        if (other.kind == ControlKind::OptionButton) other.value = 0;
      c->value = 1;
    }
  } else if (v == "check" || v == "uncheck") {
    if (c->kind != ControlKind::CheckBox) return c->name + " is not a check box";
    c->value = v == "check" ? 1 : 0;
  } else if (v == "select") {
    if (c->kind != ControlKind::OptionButton) return c->name + " is not an option button";
    for (auto& other : window.controls)
      if (other.kind == ControlKind::OptionButton) other.value = 0;
    c->value = 1;
  } else if (v == "type") {
    if (c->kind != ControlKind::TextBox) return c->name + " is not a text box";
    // Replaces the whole text; "type Text1" with no argument empties the box.
    c->text = std::string(argument);
  } else {  // listclick
    if (c->kind != ControlKind::ListBox && c->kind != ControlKind::FileList)
      return c->name + " is not a list";
    std::string_view digits = Trim(argument);
    int index = -1;
    // The whole trimmed argument must be a decimal integer. "listclick List1 2" on a three-item
    // list sets listIndex 2, while "2x", "-1" or "3" are refused.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
      return "\"listclick\" needs a line number (0 is the first line)";
    if (index < 0 || static_cast<size_t>(index) >= c->items.size())
      return c->name + " has no line " + std::to_string(index) + " (it has " +
             std::to_string(c->items.size()) + ")";
    c->listIndex = index;
  }
  // The handler runs even when the event left the value unchanged.
  if (c->onClick) {
    // The handler may change the window's controls; keep a copy so it outlives that.
    auto handler = c->onClick;
    handler();
  }
  return std::nullopt;
}

ScriptUi::ScriptUi(std::vector<std::string> answers, std::ostream& err, WindowObserver afterEvent)
    : answers_(std::move(answers)), err_(err), afterEvent_(std::move(afterEvent)) {
  // Trailing CR and LF are stripped so files with either line ending give the same words; other
  // trailing blanks stay and are trimmed per question where needed.
  for (auto& line : answers_)
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
}

const std::string& ScriptUi::Take(const std::string& question) {
  if (next_ >= answers_.size()) throw RunAborted{"the script has no answer left for " + question};
  // next_ only moves forward. The returned reference stays valid because answers_ is never resized
  // after construction.
  return answers_[next_++];
}

void ScriptUi::DoesNotFit(const std::string& question, const std::string& why) const {
  // next_ already points past the answer just taken, so it equals that answer's one-based number
  // and answers_[next_ - 1] is that answer. Call this only after Take.
  throw RunAborted{"script answer " + std::to_string(next_) + " " + Quoted(answers_[next_ - 1]) +
                   " does not fit " + question + ": " + why};
}

Answer ScriptUi::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                            const std::string& caption) {
  std::string question = "the message box " + Quoted(caption) + " (" +
                         std::string(ButtonsName(buttons)) + ", " + std::string(IconName(icon)) +
                         ") " + Quoted(Excerpt(text));
  const std::string& line = Take(question);
  // Checked twice: the word must name an answer, and that answer must be one of this box's
  // buttons. "Retry" for a YesNo box is refused.
  auto answer = ParseAnswerWord(Trim(line));
  if (!answer) DoesNotFit(question, "a message box takes one of its buttons");
  auto offered = ButtonAnswers(buttons);
  if (std::find(offered.begin(), offered.end(), *answer) == offered.end())
    DoesNotFit(question, "the box has no " + std::string(AnswerName(*answer)) + " button");
  return *answer;
}

std::optional<std::string> ScriptUi::InputBox(const std::string& prompt, const std::string& caption,
                                              const std::string&) {
  std::string question = "the input box " + Quoted(caption) + " " + Quoted(Excerpt(prompt));
  const std::string& line = Take(question);
  Words w = SplitVerb(line);
  // Everything after "input " is kept verbatim, blanks included, and "input" alone gives an empty
  // string. DoesNotFit never returns, so the function ends without a return.
  if (SameWord(w.verb, "input")) return std::string(w.rest);
  if (SameWord(Trim(line), "cancel")) return std::nullopt;
  DoesNotFit(question, "an input box takes \"input TEXT\", \"input\" or \"cancel\"");
}

FileDialogAnswer ScriptUi::OpenFileDialog(const std::string& title, const std::string& filter,
                                          int) {
  std::string question = "the file dialog " + Quoted(title) + " (" + filter + ")";
  const std::string& line = Take(question);
  Words w = SplitVerb(line);
  if (SameWord(w.verb, "file")) {
    // "file" followed only by blanks means the dialog closed with no file; otherwise the trimmed
    // path is chosen.
    std::string_view path = Trim(w.rest);
    if (path.empty()) return FileDialogAnswer{FileDialogAnswer::NoFile, ""};
    return FileDialogAnswer{FileDialogAnswer::Chosen, std::string(path)};
  }
  if (SameWord(Trim(line), "cancel")) return FileDialogAnswer{FileDialogAnswer::Cancelled, ""};
  DoesNotFit(question, "a file dialog takes \"file C:\\PATH\", \"file\" or \"cancel\"");
}

void ScriptUi::WaitOn(Window& window, const std::function<bool()>& done) {
  // done is checked before each take, so a window already done consumes no line, and each event
  // consumes exactly one line.
  while (!done()) {
    std::string question = "the window " + window.name + " " + Quoted(window.caption);
    const std::string& line = Take(question);
    if (auto why = ApplyWindowEvent(window, line)) DoesNotFit(question, *why);
    if (afterEvent_) afterEvent_(window);
  }
}

void ScriptUi::Finish() {
  // Leftover answers get one-based numbers, the same numbering DoesNotFit uses; nothing is written
  // when every answer was used.
  if (next_ >= answers_.size()) return;
  err_ << "Unused script answers (" << Remaining() << "):";
  for (size_t i = next_; i < answers_.size(); ++i)
    err_ << "\n  answer " << i + 1 << ": " << Quoted(answers_[i]);
  err_ << '\n';
  err_.flush();
}

}  // namespace keepora::platform
