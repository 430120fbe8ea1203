// The event log: one JSON object per line, each appended whole so that programs running at
// once, a kill or a full disk never tear a line.
#include "platform/EventLog.h"

#include "platform/Clock.h"
#include "platform/HostSupport.h"
#include "platform/Json.h"

namespace keepora::platform {

namespace {

// The log's strings: every control character as its \u escape (a carriage return as \u000d),
// the machine's 8-bit text as the transcript writes it.
std::string Quote(const std::string& text) {
  return json::Quote(text, json::Controls::Unicode);
}

}  // namespace

EventLog::EventLog(std::string file, const Clock& clock) : file_(std::move(file)), clock_(clock) {}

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
  line += "}";
  // The log is a record for people and tests; failing to write it never fails the program.
  (void)hostsupport::AppendLineToFile(file_, line);
}

}  // namespace keepora::platform
