// MACHINE/events.log: one JSON object per line, each appended in a single write so that
// programs running at once never tear each other's lines.
#include "platform/EventLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"
#include "platform/Json.h"

namespace keepora::platform {

namespace {

// The log's strings: every control character as its \u escape (a carriage return as \u000d),
// the machine's 8-bit text as the transcript writes it.
std::string Quote(const std::string& text) {
  return json::Quote(text, json::Controls::Unicode);
}

}  // namespace

EventLog::EventLog(std::filesystem::path file, const Clock& clock)
    : file_(std::move(file)), clock_(clock) {}

void EventLog::Append(const std::string& event, const std::vector<EventField>& fields) {
  std::string line = "{\"time\":" + Quote(clock_.Now().ToIso()) + ",\"event\":" + Quote(event);
  for (const EventField& field : fields) {
    line += "," + Quote(field.name) + ":";
    if (const auto* text = std::get_if<std::string>(&field.value))
      line += Quote(*text);
    else if (const auto* number = std::get_if<long long>(&field.value))
      line += std::to_string(*number);
    else
      line += std::get<bool>(field.value) ? "true" : "false";
  }
  line += "}\n";
  // The log is a record for people and tests; failing to write it never fails the program.
  const int fd =
      ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace keepora::platform
