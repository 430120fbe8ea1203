// The transcript: JSON Lines of what the user saw and answered, written by a decorator around any
// backend. Each line is flushed as it is written, so a run that aborts keeps its transcript.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/UserInterface.h"

namespace keepora::platform {

namespace hostsupport {
class OutputFile;
}

// The JSON object of a window: {"kind":"window","form":…,"event":…,"caption":…,"visible":…,
// "controls":{…}}.
std::string WindowJson(const Window& window, std::string_view event);

class TranscriptWriter {
 public:
  ~TranscriptWriter();
  TranscriptWriter(const TranscriptWriter&) = delete;
  TranscriptWriter& operator=(const TranscriptWriter&) = delete;
  // Throws std::runtime_error when the file cannot be written.
  explicit TranscriptWriter(const std::string& file);
  // Writes to a host file already made for this run (the writer closes it).
  explicit TranscriptWriter(intptr_t handle);

  // A question at which the run was aborted is written with a null answer and "aborted":true.
  void MessageBox(const std::string& text, Buttons buttons, Icon icon, const std::string& caption,
                  std::optional<Answer> answer);
  void InputBox(const std::string& prompt, const std::string& caption,
                const std::string& defaultText, const std::optional<std::string>& answer,
                bool aborted = false);
  void FileDialog(const std::string& title, const std::string& filter,
                  const std::optional<FileDialogAnswer>& answer);
  void WindowLine(const Window& window, std::string_view event);
  void NoteLine(const std::string& text);

 private:
  void Line(const std::string& json);
  std::unique_ptr<hostsupport::OutputFile> file_;
};

class TranscriptUi : public UserInterface {
 public:
  TranscriptUi(std::unique_ptr<UserInterface> inner, std::shared_ptr<TranscriptWriter> writer);

  Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                    const std::string& caption) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& caption,
                                      const std::string& defaultText) override;
  FileDialogAnswer OpenFileDialog(const std::string& title, const std::string& filter,
                                  int flags) override;
  void SetPointer(Pointer pointer) override { inner_->SetPointer(pointer); }
  void Show(Window& window) override;
  void Hide(Window& window) override;
  void Update(Window& window) override { inner_->Update(window); }
  void DoEvents() override { inner_->DoEvents(); }
  void WaitOn(Window& window, const std::function<bool()>& done) override;
  void Note(const std::string& text) override;
  void Finish() override { inner_->Finish(); }

 private:
  std::unique_ptr<UserInterface> inner_;
  std::shared_ptr<TranscriptWriter> writer_;
};

}  // namespace keepora::platform
