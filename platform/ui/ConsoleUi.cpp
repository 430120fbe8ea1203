/*
 * Presents the program's dialogs and windows as text on a console. Message boxes, input boxes and
 * file dialogs are drawn as ASCII boxes, followed by a prompt read from the input stream.
 * RenderWindow turns a window into text and WindowActionList numbers the actions it offers. WaitOn
 * reads numbers or script words until done, passing the resulting events to ApplyWindowEvent.
 * ConsoleUi remembers each window's last picture and which window was drawn last, so Draw can skip
 * an unchanged window or rewrite only its last line; Print forgets the latter because other output
 * now follows. Input that ends, or Ctrl-C, throws RunAborted, and ViewFileOnConsole opens a file
 * in an editor or prints it.
 */
#include "platform/ui/ConsoleUi.h"

#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>
#include "platform/Text.h"

// Passed to posix_spawnp so the editor inherits this process's environment.
extern char** environ;

namespace keepora::platform {

namespace {

// The longest line shown, which also bounds the width of the boxes drawn.
constexpr size_t kWrap = 72;

std::string Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// The lines of a text as shown: CR, LF and CR LF break lines; long lines wrap at blanks.
std::vector<std::string> TextLines(std::string_view text) {
  // Starts with one empty line, so empty text gives one empty line and a final break gives a
  // trailing empty line. CR LF counts as one break, while LF CR counts as two.
  std::vector<std::string> raw(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      raw.emplace_back();
    } else {
      raw.back() += ch;
    }
  }
  std::vector<std::string> lines;
  for (auto& line : raw) {
    while (line.size() > kWrap) {
      // Looks for the last blank at or before index 72 and drops it at the cut; with no blank, or
      // one only at index 0, the line is cut hard at 72. For example, 80 characters with a blank
      // at 70 give a line of 70 and a rest starting at 71.
      size_t cut = line.rfind(' ', kWrap);
      if (cut == std::string::npos || cut == 0) cut = kWrap;
      lines.push_back(line.substr(0, cut));
      line = line.substr(cut == kWrap ? cut : cut + 1);
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Indented(std::string_view text, const std::string& indent) {
  std::string out;
  auto lines = TextLines(text);
  // Continuation lines get the indent; the first line gets none, since the caller writes it after
  // its own prefix.
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" + indent : "") + lines[i];
  return out;
}

void DrawBox(std::ostream& out, const std::string& title, const std::vector<std::string>& lines) {
  // The width is that of the longest of title and lines, and every row is padded to it; a width of
  // 5 gives the rule "+-------+".
  size_t width = title.size();
  for (const auto& l : lines) width = std::max(width, l.size());
  std::string rule = "+" + std::string(width + 2, '-') + "+\n";
  out << rule << "| " << title << std::string(width - title.size(), ' ') << " |\n" << rule;
  for (const auto& l : lines) out << "| " << l << std::string(width - l.size(), ' ') << " |\n";
  out << rule;
}

}  // namespace

ConsoleUi::ConsoleUi(std::istream& in, std::ostream& out, WindowObserver afterEvent)
    : in_(in), out_(out), afterEvent_(std::move(afterEvent)) {
  // Single-key answers are used only when reading the real standard input from a terminal;
  // otherwise answers are read as whole lines.
  keys_ = &in_ == &std::cin && isatty(STDIN_FILENO);
  // Cursor escapes are written only when the output is the real standard output on a terminal.
  terminal_ = &out_ == &std::cout && isatty(STDOUT_FILENO);
}

void ConsoleUi::Print(const std::string& text) {
  // Since other text now follows the last window, the next Draw cannot overwrite its last line in
  // place.
  lastDrawn_.clear();
  out_ << text;
}

char ConsoleUi::ReadKey(const std::string& what) {
  out_.flush();
  termios saved{};
  // Without a terminal, the first character of a line is used, and an empty line counts as Enter.
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    std::string line = ReadLine(what);
    return line.empty() ? '\n' : line[0];
  }
  // No line editing, no echo and no signals while the key is read: Ctrl-C arrives as a key, so
  // the terminal is always given back as it was.
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  // With VMIN 1 and VTIME 0, read blocks until exactly one byte arrives.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char key = 0;
  ssize_t n = 0;
  do {
    n = ::read(STDIN_FILENO, &key, 1);
  } while (n < 0 && errno == EINTR);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  // The code 4 is Ctrl-D and 3 is Ctrl-C; a read of 0 bytes means end of input.
  if (n != 1 || key == 4)
    throw RunAborted{"the input ended while the program was waiting for " + what};
  if (key == 3) throw RunAborted{"Ctrl-C was pressed while the program was waiting for " + what};
  return key;
}

std::string ConsoleUi::ReadLine(const std::string& what) {
  out_.flush();
  std::string line;
  if (!std::getline(in_, line))
    throw RunAborted{"the input ended while the program was waiting for " + what};
  // Drops the CR of input that ends lines with CR LF.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Answer ConsoleUi::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                             const std::string& caption) {
  std::string title = caption;
  if (icon != Icon::None) title += "  [" + std::string(IconName(icon)) + "]";
  Print("\n");
  DrawBox(out_, title, TextLines(text));
  auto answers = ButtonAnswers(buttons);
  std::string keys;
  for (Answer a : answers) {
    std::string name(AnswerName(a));
    // Each answer shows its first letter in brackets; a name such as "Retry" shows as "[R]etry".
    keys += "  [" + name.substr(0, 1) + "]" + name.substr(1);
  }
  const std::string what = "an answer to the message box " + caption;
  if (keys_) {
    out_ << keys << "\n> ";
    while (true) {
      const char key = AsciiLower(static_cast<char>(ReadKey(what)));
      for (Answer a : answers) {
        const std::string name = AsciiLower(AnswerName(a));
        // Keys compare without case to first letters, and with two answers sharing a letter the
        // first listed wins. Enter counts only when the box has one button.
        if (key == name[0] || ((key == '\r' || key == '\n') && answers.size() == 1)) {
          out_ << AnswerName(a) << '\n';
          return a;
        }
      }
      // An unknown key rings the bell and waits for the next key.
      out_ << "\a";
    }
  }
  while (true) {
    out_ << keys << "\n> ";
    // In line mode, the full name or its first letter is accepted, without case and after
    // trimming.
    std::string reply = AsciiLower(Trimmed(ReadLine(what)));
    for (Answer a : answers) {
      std::string name = AsciiLower(AnswerName(a));
      if (reply == name || reply == name.substr(0, 1)) return a;
    }
    out_ << "Please press one of the keys shown.\n";
  }
}

std::optional<std::string> ConsoleUi::InputBox(const std::string& prompt,
                                               const std::string& caption,
                                               const std::string& defaultText) {
  Print("\n");
  auto lines = TextLines(prompt);
  lines.push_back("");
  lines.push_back("[" + defaultText + "]");
  DrawBox(out_, caption, lines);
  out_ << "Type the text and press Enter (Enter alone keeps the text in brackets; /clear for an "
          "empty text; /cancel to cancel)\n> ";
  std::string reply = ReadLine("the input box " + caption);
  if (Trimmed(reply) == "/cancel") return std::nullopt;
  if (Trimmed(reply) == "/clear") return std::string();
  // Only a truly empty line keeps the default; a line of blanks is returned as typed.
  if (reply.empty()) return defaultText;
  return reply;
}

FileDialogAnswer ConsoleUi::OpenFileDialog(const std::string& title, const std::string& filter,
                                           int) {
  Print("\n");
  DrawBox(out_, title.empty() ? "Open" : title, {"Files of type: " + filter});
  out_ << "Type the path of a file on the machine (C:\\...), Enter alone for no file, /cancel to "
          "cancel\n> ";
  // The path is returned trimmed and unchecked, and the caller decides what it names.
  std::string reply = Trimmed(ReadLine("the file dialog " + title));
  if (reply == "/cancel") return FileDialogAnswer{FileDialogAnswer::Cancelled, ""};
  if (reply.empty()) return FileDialogAnswer{FileDialogAnswer::NoFile, ""};
  return FileDialogAnswer{FileDialogAnswer::Chosen, reply};
}

namespace {

// A picture belongs to a control array when its name ends in "(N)": the array's name before it.
std::string ArrayOf(const std::string& name) {
  // "Dot(3)" gives "Dot"; "Dot" gives "", and so does any name not ending in ')'.
  const auto open = name.find('(');
  return open == std::string::npos || name.back() != ')' ? "" : name.substr(0, open);
}

// A row of pictures of which one is shown at a time is a progress indicator: [##...] up to the
// one shown.
std::string Indicator(const Window& window, const std::string& array) {
  // Counts the array's pictures in control order and takes the index of the last visible one. With
  // five pictures and the third visible, this gives "[###..]"; with none visible, shown stays -1
  // and gives "[.....]".
  int count = 0, shown = -1;
  for (const auto& c : window.controls) {
    if (c.kind != ControlKind::Picture || ArrayOf(c.name) != array) continue;
    if (c.visible) shown = count;
    ++count;
  }
  return "[" + std::string(static_cast<size_t>(shown + 1), '#') +
         std::string(static_cast<size_t>(count - shown - 1), '.') + "]";
}

std::string Quoted(const std::string& text) {
  std::string flat;
  // Turns each line break into a blank so that one-line forms stay on one line.
  for (char ch : text) flat += (ch == '\r' || ch == '\n') ? ' ' : ch;
  return flat;
}

}  // namespace

std::string RenderWindow(const Window& window) {
  std::ostringstream out;
  const std::string title = window.caption;
  // The title rule pads with '=' to a fixed width; titles of 60 characters or more get only two.
  if (title.empty())
    out << std::string(64, '=') << '\n';
  else
    out << "=== " << title << " " << std::string(title.size() < 60 ? 60 - title.size() : 2, '=')
        << '\n';
  // Each array's indicator is drawn once, at the place of its first picture that shows no text.
  std::vector<std::string> indicators;  // the picture arrays already drawn
  for (const auto& c : window.controls) {
    std::string disabled = c.enabled ? "" : "  (disabled)";
    if (c.kind == ControlKind::Picture) {
      // A picture is drawn as what it says, or, in an array, as the array's indicator.
      const std::string array = ArrayOf(c.name);
      // A visible picture with text shows its text. An array picture otherwise draws the
      // indicator, and a lone picture without text draws nothing.
      if (!c.text.empty() && c.visible) {
        out << "  " << Indented(c.text, "  ") << '\n';
      } else if (!array.empty() &&
                 std::find(indicators.begin(), indicators.end(), array) == indicators.end()) {
        indicators.push_back(array);
        out << "  " << Indicator(window, array) << '\n';
      }
      continue;
    }
    if (!c.visible) continue;
    switch (c.kind) {
      case ControlKind::Label:
        out << "  " << Indented(c.text, "  ") << disabled << '\n';
        break;
      case ControlKind::Button:
        out << "  [ " << Quoted(c.text) << " ]" << disabled << '\n';
        break;
      case ControlKind::CheckBox:
        out << "  [" << (c.value ? 'x' : ' ') << "] " << Quoted(c.text) << disabled << '\n';
        break;
      case ControlKind::OptionButton:
        out << "  (" << (c.value ? '*' : ' ') << ") " << Quoted(c.text) << disabled << '\n';
        break;
      case ControlKind::ListBox:
      case ControlKind::FileList:
        // The selected item is marked with '>', and each item is shown with its index.
        for (size_t i = 0; i < c.items.size(); ++i)
          out << (static_cast<int>(i) == c.listIndex ? "  > " : "    ") << i << "  " << c.items[i]
              << '\n';
        if (c.items.empty()) out << "    (empty list)\n";
        break;
      case ControlKind::TextBox:
        out << "  [" << c.text << "]" << disabled << '\n';
        break;
      case ControlKind::Frame:
        if (!c.text.empty()) out << "  -- " << c.text << " --\n";
        break;
      case ControlKind::Picture:
        break;
    }
  }
  return out.str();
}

// Offers only visible, enabled controls, in control order. Check boxes are always offered, option
// buttons only when not yet chosen, and lists only when they have items; lists and text boxes take
// a value after the number.
std::vector<WindowAction> WindowActionList(const Window& window) {
  std::vector<WindowAction> actions;
  for (const auto& c : window.controls) {
    if (!c.visible || !c.enabled) continue;
    const std::string text = Quoted(c.text);
    switch (c.kind) {
      case ControlKind::Button:
        if (c.onClick) actions.push_back({"[ " + text + " ]", "click " + c.name});
        break;
      case ControlKind::Picture:
      case ControlKind::Label:
        if (c.onClick) actions.push_back({"click \"" + text + "\"", "click " + c.name});
        break;
      case ControlKind::CheckBox:
        actions.push_back({std::string(c.value ? "untick" : "tick") + " \"" + text + "\"",
                           (c.value ? "uncheck " : "check ") + c.name});
        break;
      case ControlKind::OptionButton:
        if (!c.value) actions.push_back({"choose (" + text + ")", "select " + c.name});
        break;
      case ControlKind::ListBox:
      case ControlKind::FileList:
        if (!c.items.empty())
          actions.push_back({"click a line of the list: the number, a blank, the line",
                             "listclick " + c.name, true});
        break;
      case ControlKind::TextBox:
        actions.push_back(
            {"type into [" + c.text + "]: the number, a blank, the text", "type " + c.name, true});
        break;
      case ControlKind::Frame:
        break;
    }
  }
  return actions;
}

std::string WindowActions(const Window& window) {
  std::ostringstream out;
  const auto actions = WindowActionList(window);
  for (size_t i = 0; i < actions.size(); ++i)
    out << "  " << i + 1 << "  " << actions[i].shown << '\n';
  // Actions are numbered from 1, which leaves 0 free for closing.
  out << "  0  close the window\n";
  return out.str();
}

void ConsoleUi::Draw(const Window& window, bool force) {
  std::string picture = RenderWindow(window);
  // Holds the picture last drawn for each window name.
  auto& last = drawn_[window.name];
  if (!force && last == picture) return;
  // When only the last line changed (an indicator moving on) and the window is the last thing
  // shown, that line alone is written again: in place on a terminal.
  if (!force && lastDrawn_ == window.name && !last.empty()) {
    // Searching from size minus 2 skips the final '\n' and finds the break before the last line.
    const auto cutOld = last.rfind('\n', last.size() - 2);
    const auto cutNew = picture.rfind('\n', picture.size() - 2);
    if (cutOld != std::string::npos && cutNew != std::string::npos &&
        last.compare(0, cutOld, picture, 0, cutNew) == 0 && cutOld == cutNew) {
      const std::string line = picture.substr(cutNew + 1);
      if (terminal_)
        out_ << "\x1b[1A\r\x1b[2K" << line;
      else
        out_ << line;
      out_.flush();
      last = picture;
      return;
    }
  }
  last = picture;
  out_ << '\n' << picture;
  out_.flush();
  lastDrawn_ = window.name;
}

void ConsoleUi::Show(Window& window) {
  window.visible = true;
  // Draws even when the picture has not changed since last time.
  Draw(window, true);
}

void ConsoleUi::Hide(Window& window) {
  window.visible = false;
  // Forgetting the picture makes the next Show or Update draw the window in full.
  drawn_.erase(window.name);
  if (lastDrawn_ == window.name) lastDrawn_.clear();
}

void ConsoleUi::Update(Window& window) {
  if (window.visible) Draw(window, false);
}

void ConsoleUi::WaitOn(Window& window, const std::function<bool()>& done) {
  bool draw = true;
  const std::string what = "an action on the window " + window.caption;
  while (!done()) {
    if (draw) {
      // Draws again only when other output followed the window; if Draw ran after the last Print,
      // the picture on screen is current.
      if (lastDrawn_ != window.name) Draw(window, true);
      Print("Type the number of an action and press Enter:\n" + WindowActions(window));
    }
    Print("> ");
    std::string line = Trimmed(ReadLine(what));
    draw = false;
    // An empty line prompts again without drawing anything.
    if (line.empty()) continue;
    // A number picks an offered action; the words of a script answer work too.
    std::string event = line;
    if (std::isdigit(static_cast<unsigned char>(line[0]))) {
      const auto blank = line.find(' ');
      const std::string number = line.substr(0, blank);
      const std::string rest = blank == std::string::npos ? "" : Trimmed(line.substr(blank + 1));
      const auto actions = WindowActionList(window);
      // A number with non-digits or of four or more digits becomes actions.size()+1, which is
      // reported as no such action; this also keeps stoul from overflowing.
      const size_t n =
          number.find_first_not_of("0123456789") == std::string::npos && number.size() < 4
              ? std::stoul(number)
              : actions.size() + 1;
      if (n == 0) {
        event = "close";
      } else if (n <= actions.size() && actions[n - 1].takesValue == !rest.empty()) {
        event = actions[n - 1].event + (rest.empty() ? "" : " " + rest);
      } else {
        out_ << (n <= actions.size() ? "This action needs a value after the number; "
                                       "the others take none.\n"
                                     : "There is no action " + number + ".\n");
        continue;
      }
    }
    // A reason returned here means the event was refused; the window is not redrawn and the prompt
    // repeats.
    if (auto why = ApplyWindowEvent(window, event)) {
      // The person at the console knows the window by its caption, not by the program's name.
      const std::string suffix = " on " + window.name;
      if (why->size() > suffix.size() &&
          why->compare(why->size() - suffix.size(), suffix.size(), suffix) == 0)
        why->resize(why->size() - suffix.size());
      out_ << *why << '\n';
      continue;
    }
    draw = true;
    // The observer runs after each accepted event, and done() is checked again before the next
    // prompt.
    if (afterEvent_) afterEvent_(window);
  }
}

void ConsoleUi::Note(const std::string& text) {
  Print("\n>> " + Indented(text, "   ") + "\n");
  out_.flush();
}

void ViewFileOnConsole(const std::string& hostPath, std::ostream& out) {
  // VISUAL is tried before EDITOR, and the value is split at blanks into a program and its
  // arguments, with the file path appended last.
  const char* editor = std::getenv("VISUAL");
  if (!editor || !*editor) editor = std::getenv("EDITOR");
  if (editor && *editor) {
    std::vector<std::string> words;
    std::istringstream split(editor);
    for (std::string w; split >> w;) words.push_back(w);
    if (!words.empty()) {
      words.push_back(hostPath);
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      out.flush();
      pid_t pid = 0;
      // posix_spawnp searches PATH; the function waits for the editor to exit and ignores its exit
      // status.
      if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // The wait is retried when a signal interrupts it.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return;
      }
      out << "(the editor " << words[0] << " could not be started; the file follows)\n";
    }
  }
  // Without an editor, the file is printed between marker lines, with any CR before a line end
  // dropped.
  std::ifstream file(hostPath, std::ios::binary);
  out << "----- " << hostPath << " -----\n";
  if (!file) {
    out << "(the file cannot be read)\n";
    return;
  }
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out << line << '\n';
  }
  out << "----- end of " << hostPath << " -----\n";
  out.flush();
}

}  // namespace keepora::platform
