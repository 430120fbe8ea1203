// The event log: what the computer was asked to do, one JSON object per line (MACHINE/events.log
// on the emulated computer, C:\Keepora\Events.log on Windows).
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace keepora::platform {

class Clock;

struct EventField {
  std::string name;
  std::variant<std::string, long long, bool> value;
};

class EventLog {
 public:
  // file: the host path of the log.
  EventLog(std::string file, const Clock& clock);
  // Appends {"time":…,"event":event, fields…}.
  void Append(const std::string& event, const std::vector<EventField>& fields);

 private:
  std::string file_;
  const Clock& clock_;
};

}  // namespace keepora::platform
