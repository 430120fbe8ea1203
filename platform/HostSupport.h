// The few host services the portable code of the platform stands on: the local time, a wait,
// and host files written in whole lines (the event log, the transcripts). Each host defines them
// in its own HostSupport.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Clock.h"

namespace keepora::platform::hostsupport {

// The host's local date and time now, with the milliseconds past its second.
std::pair<DateTime, int> LocalNow();

// Waits without using the processor.
void SleepFor(std::chrono::milliseconds duration);

// Appends text to a host file in one write, making the file when it is missing (never through a
// link). False when it could not be written.
bool AppendToFile(const std::string& file, std::string_view text);

// Appends one line (without its line break) to a host file of lines, whole or not at all: a full
// disk or a kill never leaves half a line that the next one would be glued to. False when the
// line is not in the file.
bool AppendLineToFile(const std::string& file, std::string_view line);

// A host file made anew (emptied when it is there, never written through a link) and written
// piece by piece.
class OutputFile {
 public:
  explicit OutputFile(const std::string& file);
  // Takes over a host file already made (a descriptor or handle); it is closed with this.
  explicit OutputFile(intptr_t handle) : handle_(handle) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool ok() const { return problem_.empty(); }
  // Why the file could not be made ("" when it was).
  const std::string& problem() const { return problem_; }
  // True when a link stood in the file's place.
  bool refusedLink() const { return refusedLink_; }
  void Write(std::string_view text);
  // Writes one line (without its line break) whole or not at all.
  void WriteLine(std::string_view line);

 private:
  intptr_t handle_ = -1;  // the host's descriptor or handle
  std::string problem_;
  bool refusedLink_ = false;
};

}  // namespace keepora::platform::hostsupport
