/*
 * Writes a run's dialogs and window states as one JSON object per line. TranscriptWriter owns the
 * output file and formats each kind of record. TranscriptUi wraps another backend, forwards each
 * call to it and then writes what was asked and answered. When the inner backend throws
 * RunAborted, the wrapper first writes the question with a null answer and "aborted":true, then
 * rethrows, so the last line shows where the run stopped. The writer is held by shared pointer, so
 * other holders can write lines to the same file.
 */
#include "platform/ui/Transcript.h"

#include <stdexcept>

#include "platform/HostSupport.h"
#include "platform/Json.h"

namespace keepora::platform {

namespace {

using json::Quote;

std::string_view Bool(bool b) {
  return b ? "true" : "false";
}

// Marks the line of a question at which the run was aborted.
std::string Aborted(bool aborted) {
  return aborted ? ",\"aborted\":true" : "";
}

// Text and visibility are always written, and enabled only when false. Check boxes add their
// numeric value, option buttons a boolean, and both list kinds their items and listIndex; other
// kinds add nothing.
std::string ControlJson(const Control& c) {
  std::string out = "{\"text\":" + Quote(c.text) + ",\"visible\":" + std::string(Bool(c.visible));
  if (!c.enabled) out += ",\"enabled\":false";
  switch (c.kind) {
    case ControlKind::CheckBox:
      out += ",\"value\":" + std::to_string(c.value);
      break;
    case ControlKind::OptionButton:
      out += ",\"value\":" + std::string(Bool(c.value != 0));
      break;
    case ControlKind::ListBox:
    case ControlKind::FileList: {
      out += ",\"items\":[";
      for (size_t i = 0; i < c.items.size(); ++i) out += (i ? "," : "") + Quote(c.items[i]);
      out += "],\"index\":" + std::to_string(c.listIndex);
      break;
    }
    default:
      break;
  }
  return out + "}";
}

}  // namespace

// Controls become keys in window order, so two controls with the same name give a repeated key in
// one object.
std::string WindowJson(const Window& window, std::string_view event) {
  std::string out = "{\"kind\":\"window\",\"form\":" + Quote(window.name) +
                    ",\"event\":" + Quote(event) + ",\"caption\":" + Quote(window.caption) +
                    ",\"visible\":" + std::string(Bool(window.visible)) + ",\"controls\":{";
  bool first = true;
  for (const auto& c : window.controls) {
    if (!first) out += ",";
    first = false;
    out += Quote(c.name) + ":" + ControlJson(c);
  }
  return out + "}}";
}

// Throws rather than letting the run go on without a transcript.
TranscriptWriter::TranscriptWriter(const std::string& file)
    : file_(std::make_unique<hostsupport::OutputFile>(file)) {
  // A link in the transcript's place is refused: the run never writes through one.
  if (file_->refusedLink())
    throw std::runtime_error("the transcript " + file +
                             " is a symbolic link; give the path of a plain file");
  if (!file_->ok())
    throw std::runtime_error("cannot write the transcript " + file + ": " + file_->problem());
}

TranscriptWriter::TranscriptWriter(intptr_t handle)
    : file_(std::make_unique<hostsupport::OutputFile>(handle)) {}

TranscriptWriter::~TranscriptWriter() = default;

void TranscriptWriter::Line(const std::string& json) {
  file_->WriteLine(json);
}

void TranscriptWriter::NoteLine(const std::string& text) {
  Line("{\"kind\":\"note\",\"text\":" + Quote(text) + "}");
}

// The transcript line is written before the inner backend sees the note.
void TranscriptUi::Note(const std::string& text) {
  writer_->NoteLine(text);
  inner_->Note(text);
}

// A missing answer means the box was aborted, so a null answer always comes with the aborted mark.
void TranscriptWriter::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                                  const std::string& caption, std::optional<Answer> answer) {
  Line("{\"kind\":\"msgbox\",\"caption\":" + Quote(caption) + ",\"icon\":" + Quote(IconName(icon)) +
       ",\"buttons\":" + Quote(ButtonsName(buttons)) + ",\"text\":" + Quote(text) +
       ",\"answer\":" + (answer ? Quote(AnswerName(*answer)) : "null") + Aborted(!answer) + "}");
}

// Here a null answer alone means the box was cancelled; aborted is passed separately to tell the
// two apart.
void TranscriptWriter::InputBox(const std::string& prompt, const std::string& caption,
                                const std::string& defaultText,
                                const std::optional<std::string>& answer, bool aborted) {
  Line("{\"kind\":\"inputbox\",\"caption\":" + Quote(caption) + ",\"prompt\":" + Quote(prompt) +
       ",\"default\":" + Quote(defaultText) + ",\"answer\":" + (answer ? Quote(*answer) : "null") +
       Aborted(aborted) + "}");
}

void TranscriptWriter::FileDialog(const std::string& title, const std::string& filter,
                                  const std::optional<FileDialogAnswer>& answer) {
  // Chosen writes the path and NoFile an empty string. Cancelled and aborted both stay null, and
  // only an aborted dialog is marked.
  std::string a = "null";
  if (answer && answer->kind == FileDialogAnswer::Chosen) a = Quote(answer->path);
  if (answer && answer->kind == FileDialogAnswer::NoFile) a = "\"\"";
  Line("{\"kind\":\"filedialog\",\"title\":" + Quote(title) + ",\"filter\":" + Quote(filter) +
       ",\"answer\":" + a + Aborted(!answer) + "}");
}

void TranscriptWriter::WindowLine(const Window& window, std::string_view event) {
  Line(WindowJson(window, event));
}

TranscriptUi::TranscriptUi(std::unique_ptr<UserInterface> inner,
                           std::shared_ptr<TranscriptWriter> writer)
    : inner_(std::move(inner)), writer_(std::move(writer)) {}

Answer TranscriptUi::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                                const std::string& caption) {
  // The record is written only after the inner backend answers; exceptions other than RunAborted
  // pass through unrecorded.
  try {
    Answer a = inner_->MessageBox(text, buttons, icon, caption);
    writer_->MessageBox(text, buttons, icon, caption, a);
    return a;
  } catch (const RunAborted&) {
    writer_->MessageBox(text, buttons, icon, caption, std::nullopt);
    throw;
  }
}

std::optional<std::string> TranscriptUi::InputBox(const std::string& prompt,
                                                  const std::string& caption,
                                                  const std::string& defaultText) {
  try {
    auto a = inner_->InputBox(prompt, caption, defaultText);
    writer_->InputBox(prompt, caption, defaultText, a);
    return a;
  } catch (const RunAborted&) {
    writer_->InputBox(prompt, caption, defaultText, std::nullopt, true);
    throw;
  }
}

FileDialogAnswer TranscriptUi::OpenFileDialog(const std::string& title, const std::string& filter,
                                              int flags) {
  try {
    auto a = inner_->OpenFileDialog(title, filter, flags);
    writer_->FileDialog(title, filter, a);
    return a;
  } catch (const RunAborted&) {
    writer_->FileDialog(title, filter, std::nullopt);
    throw;
  }
}

void TranscriptUi::Show(Window& window) {
  inner_->Show(window);
  writer_->WindowLine(window, "show");
}

void TranscriptUi::Hide(Window& window) {
  inner_->Hide(window);
  writer_->WindowLine(window, "hide");
}

void TranscriptUi::WaitOn(Window& window, const std::function<bool()>& done) {
  // The state is written before waiting, so the transcript shows the window as it was first
  // offered; later states come from the observer after each event.
  writer_->WindowLine(window, "state");
  inner_->WaitOn(window, done);
}

}  // namespace keepora::platform
