// The interface program's commands, shared by its two front ends: the emulated computer's
// keepface command and Keepface.exe on Windows. Each acts on one machine and writes what it did
// to out and what went wrong to err.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace keepora::keepface {

// What a command returns: done (the report: every file matches its saved size), or failed or
// refused (the report: a file differs).
constexpr int kDone = 0;
constexpr int kFailed = 1;

// The saving commands refuse, and copy nothing, when a file they would save is missing, empty or
// a registry file that does not read as one, unless force is given (a confirmation).
int Save(platform::Machine& machine, bool force, std::ostream& out, std::ostream& err);
int SaveVmm32(platform::Machine& machine, bool force, std::ostream& out, std::ostream& err);
int UpdateTheSafe(platform::Machine& machine, bool force, std::ostream& out, std::ostream& err);
int BackupFileReport(platform::Machine& machine, std::ostream& out);

// A switch only the interface program writes in Keepora.ini.
struct Switch {
  const char* name;
  const char* section;
  const char* key;
  const char* on;
  const char* off;
  const char* meaning;  // what "on" means
};

const std::vector<Switch>& Switches();
// The switch of that name (any case), or null.
const Switch* FindSwitch(const std::string& name);
// "on", "off", "not set", or the value in quotes.
std::string SwitchState(platform::Machine& machine, const Switch& sw);
int ShowSwitches(platform::Machine& machine, std::ostream& out);
int SetSwitch(platform::Machine& machine, const Switch& sw, bool on, std::ostream& out,
              std::ostream& err);

}  // namespace keepora::keepface
