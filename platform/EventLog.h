// MACHINE/events.log: what the machine was asked to do, one JSON object per line.
#pragma once

#include <filesystem>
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
  EventLog(std::filesystem::path file, const Clock& clock);
  // Appends {"time":…,"event":event, fields…}.
  void Append(const std::string& event, const std::vector<EventField>& fields);

 private:
  std::filesystem::path file_;
  const Clock& clock_;
};

}  // namespace keepora::platform
