#include "platform/ui/ConsoleUi.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

extern char** environ;

namespace keepora::platform {

namespace {

constexpr size_t kWrap = 72;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// The lines of a text as shown: CR, LF and CR LF break lines; long lines wrap at blanks.
std::vector<std::string> TextLines(std::string_view text) {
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
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" + indent : "") + lines[i];
  return out;
}

void DrawBox(std::ostream& out, const std::string& title, const std::vector<std::string>& lines) {
  size_t width = title.size();
  for (const auto& l : lines) width = std::max(width, l.size());
  std::string rule = "+" + std::string(width + 2, '-') + "+\n";
  out << rule << "| " << title << std::string(width - title.size(), ' ') << " |\n" << rule;
  for (const auto& l : lines) out << "| " << l << std::string(width - l.size(), ' ') << " |\n";
  out << rule;
}

}  // namespace

ConsoleUi::ConsoleUi(std::istream& in, std::ostream& out, WindowObserver afterEvent)
    : in_(in), out_(out), afterEvent_(std::move(afterEvent)) {}

std::string ConsoleUi::ReadLine(const std::string& what) {
  out_.flush();
  std::string line;
  if (!std::getline(in_, line))
    throw RunAborted{"the input ended while the program was waiting for " + what};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Answer ConsoleUi::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                             const std::string& caption) {
  std::string title = caption;
  if (icon != Icon::None) title += "  [" + std::string(IconName(icon)) + "]";
  out_ << '\n';
  DrawBox(out_, title, TextLines(text));
  auto answers = ButtonAnswers(buttons);
  std::string keys;
  for (Answer a : answers) {
    std::string name(AnswerName(a));
    keys += "  [" + name.substr(0, 1) + "]" + name.substr(1);
  }
  while (true) {
    out_ << keys << "\n> ";
    std::string reply = Lower(Trimmed(ReadLine("an answer to the message box " + caption)));
    for (Answer a : answers) {
      std::string name = Lower(AnswerName(a));
      if (reply == name || reply == name.substr(0, 1)) return a;
    }
    out_ << "Please press one of the keys shown.\n";
  }
}

std::optional<std::string> ConsoleUi::InputBox(const std::string& prompt,
                                               const std::string& caption,
                                               const std::string& defaultText) {
  out_ << '\n';
  auto lines = TextLines(prompt);
  lines.push_back("");
  lines.push_back("[" + defaultText + "]");
  DrawBox(out_, caption, lines);
  out_ << "Type the text and press Enter (Enter alone keeps the text in brackets; /clear for an "
          "empty text; /cancel to cancel)\n> ";
  std::string reply = ReadLine("the input box " + caption);
  if (Trimmed(reply) == "/cancel") return std::nullopt;
  if (Trimmed(reply) == "/clear") return std::string();
  if (reply.empty()) return defaultText;
  return reply;
}

FileDialogAnswer ConsoleUi::OpenFileDialog(const std::string& title, const std::string& filter,
                                           int) {
  out_ << '\n';
  DrawBox(out_, title.empty() ? "Open" : title, {"Files of type: " + filter});
  out_ << "Type the path of a file on the machine (C:\\...), Enter alone for no file, /cancel to "
          "cancel\n> ";
  std::string reply = Trimmed(ReadLine("the file dialog " + title));
  if (reply == "/cancel") return FileDialogAnswer{FileDialogAnswer::Cancelled, ""};
  if (reply.empty()) return FileDialogAnswer{FileDialogAnswer::NoFile, ""};
  return FileDialogAnswer{FileDialogAnswer::Chosen, reply};
}

std::string RenderWindow(const Window& window) {
  std::ostringstream out;
  std::string title = window.name + ": " + window.caption;
  out << "=== " << title << " " << std::string(title.size() < 60 ? 60 - title.size() : 2, '=')
      << '\n';
  for (const auto& c : window.controls) {
    if (!c.visible) continue;
    std::string disabled = c.enabled ? "" : "  (disabled)";
    const std::string pad = "    ";
    switch (c.kind) {
      case ControlKind::Label:
        out << "  " << Indented(c.text, "  ") << disabled << '\n';
        break;
      case ControlKind::Button:
        out << "  [ " << c.text << " ]  " << c.name << disabled << '\n';
        break;
      case ControlKind::CheckBox:
        out << "  [" << (c.value ? 'x' : ' ') << "] " << c.text << "  " << c.name << disabled
            << '\n';
        break;
      case ControlKind::OptionButton:
        out << "  (" << (c.value ? '*' : ' ') << ") " << c.text << "  " << c.name << disabled
            << '\n';
        break;
      case ControlKind::ListBox:
      case ControlKind::FileList:
        out << "  " << c.name << " (" << c.items.size() << " lines)" << disabled << '\n';
        for (size_t i = 0; i < c.items.size(); ++i)
          out << (static_cast<int>(i) == c.listIndex ? "  > " : pad) << i << "  " << c.items[i]
              << '\n';
        break;
      case ControlKind::TextBox:
        out << "  " << c.name << ": [" << c.text << "]" << disabled << '\n';
        break;
      case ControlKind::Picture:
        out << "  <picture " << c.name << (c.text.empty() ? "" : ": " + c.text) << ">\n";
        break;
      case ControlKind::Frame:
        out << "  -- " << c.text << " --\n";
        break;
    }
  }
  return out.str();
}

std::string WindowActions(const Window& window) {
  std::ostringstream out;
  for (const auto& c : window.controls) {
    if (!c.visible || !c.enabled) continue;
    switch (c.kind) {
      case ControlKind::Button:
      case ControlKind::Picture:
        if (c.onClick) out << "  click " << c.name << '\n';
        break;
      case ControlKind::Label:
        if (c.onClick) out << "  click " << c.name << '\n';
        break;
      case ControlKind::CheckBox:
        out << "  " << (c.value ? "uncheck " : "check ") << c.name << '\n';
        break;
      case ControlKind::OptionButton:
        if (!c.value) out << "  select " << c.name << '\n';
        break;
      case ControlKind::ListBox:
      case ControlKind::FileList:
        if (!c.items.empty()) out << "  listclick " << c.name << " LINE\n";
        break;
      case ControlKind::TextBox:
        out << "  type " << c.name << " TEXT\n";
        break;
      case ControlKind::Frame:
        break;
    }
  }
  out << "  close\n";
  return out.str();
}

void ConsoleUi::Draw(const Window& window, bool force) {
  std::string picture = RenderWindow(window);
  auto& last = drawn_[window.name];
  if (!force && last == picture) return;
  last = picture;
  out_ << '\n' << picture;
  out_.flush();
}

void ConsoleUi::Show(Window& window) {
  window.visible = true;
  Draw(window, true);
}

void ConsoleUi::Hide(Window& window) {
  window.visible = false;
  drawn_.erase(window.name);
}

void ConsoleUi::Update(Window& window) {
  if (window.visible) Draw(window, false);
}

void ConsoleUi::WaitOn(Window& window, const std::function<bool()>& done) {
  bool draw = true;
  while (!done()) {
    if (draw) {
      Draw(window, true);
      out_ << "Actions:\n" << WindowActions(window);
    }
    out_ << window.name << "> ";
    std::string line = Trimmed(ReadLine("an action on the window " + window.name));
    draw = false;
    if (line.empty()) continue;
    if (auto why = ApplyWindowEvent(window, line)) {
      out_ << *why << '\n';
      continue;
    }
    draw = true;
    if (afterEvent_) afterEvent_(window);
  }
}

void ConsoleUi::Note(const std::string& text) {
  out_ << "\n>> " << Indented(text, "   ") << '\n';
  out_.flush();
}

void ViewFileOnConsole(const std::string& hostPath, std::ostream& out) {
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
      if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return;
      }
      out << "(the editor " << words[0] << " could not be started; the file follows)\n";
    }
  }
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
