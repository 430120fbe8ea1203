// What every host's computer shares: its facts read as an edition and version numbers, and the
// parts wired together once the host has made its clock, files, profiles, registry and log.
#include "platform/Machine.h"

#include <cstdlib>

namespace keepora::platform {

std::string MachineFacts::Edition() const {
  const int minor = MinorVersion();
  if (MajorVersion() == 4 && minor >= 90) return "ME";
  if (MajorVersion() == 4 && minor >= 10) return "98";
  return "95";
}

int MachineFacts::MajorVersion() const {
  return std::atoi(version.c_str());
}

int MachineFacts::MinorVersion() const {
  const size_t dot = version.find('.');
  return dot == std::string::npos ? 0 : std::atoi(version.c_str() + dot + 1);
}

void Machine::WireParts() {
  Machine* self = this;
  locale_ = std::make_unique<Locale>([self](const std::string& name) -> std::string {
    Result<RegValue> value =
        self->registry().QueryValue(RootKey::CurrentUser, "Control Panel\\International", name);
    if (!value || (value->type != kRegSz && value->type != kRegExpandSz)) return std::string();
    std::string text = value->data;
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
  });
  // A write the host could not carry out is named in the events log and kept for the end of the
  // run, which names it to the user.
  files_->SetWriteFailureHandler([self](std::string_view path, std::string_view reason) {
    self->failedWrites_.push_back({std::string(path), std::string(reason)});
    self->events_->Append("write failed",
                          {{"file", std::string(path)}, {"reason", std::string(reason)}});
  });
  processes_ = std::make_unique<Processes>(*this);
}

Machine::~Machine() = default;

}  // namespace keepora::platform
