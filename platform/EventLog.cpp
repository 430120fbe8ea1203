// MACHINE/events.log: one JSON object per line, each appended in a single write so that
// programs running at once never tear each other's lines.
#include "platform/EventLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Clock.h"

namespace keepora::platform {

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Control characters, and bytes above 127 read as Latin-1, are written as escapes so
        // that the line stays valid JSON whatever the bytes.
        if (u < 0x20 || u >= 0x7f) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

EventLog::EventLog(std::filesystem::path file, const Clock& clock)
    : file_(std::move(file)), clock_(clock) {}

void EventLog::Append(const std::string& event, const std::vector<EventField>& fields) {
  std::string line =
      "{\"time\":" + JsonQuote(clock_.Now().ToIso()) + ",\"event\":" + JsonQuote(event);
  for (const EventField& field : fields) {
    line += "," + JsonQuote(field.name) + ":";
    if (const auto* text = std::get_if<std::string>(&field.value))
      line += JsonQuote(*text);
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
