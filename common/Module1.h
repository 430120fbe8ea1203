// Module Module1: the browser-hijack guard (the hosts file and the start page), with its
// companions: the logon user name, the registry editor's export command and the browser locator.
#pragma once

#include <cstdint>
#include <string>

#include "common/Program.h"

namespace keepora {

// Checks the hosts file and the logged-on user's start page. With repairNow set (no caller does
// today) the start page is put back from the snapshots at once, without the comparison and the
// questions. The first step that fails ends the guard silently.
void CheckBrowserHijack(Program& p, int16_t repairNow);

// The logon user name: Explorer's "Logon User Name", else the network logon's "username"; "" when
// neither is set.
std::string LogonUserName(Program& p);

// "<W>\Regedit.exe /e " (on the NT family other than 4.00: "<W>\Regedit.exe /e /a ").
std::string RegeditExportCommand(Program& p);

// The full path of the web browser, or "" (after telling the user) when it cannot be found.
std::string LocateBrowser(Program& p);

// Writes [INSTALL LOG] Path = the short form of the browser's path ("" when none was found).
void RecordBrowserPath(Program& p);

// The user's own browser choice, written by the interface program: this value of this key of
// HKEY_CURRENT_USER. When it is set, the locator returns it as it stands.
inline constexpr const char* kBrowserChoiceKey =
    "Software\\Velmora Utilities\\Keepora 2001\\Content";
inline constexpr const char* kBrowserChoiceValue = "Help";

// A start page as the settings file keeps it: one line (control characters become blanks), no
// outer blanks or quotes, at most 254 characters. The guard records and compares this form, so a
// page the settings file cannot hold as it stands is not reported as changed at every check.
std::string RecordedPageForm(const std::string& page);

// True when a logon user name can name the user's section of the settings file and the user's
// folder in C:\Keepora: not empty, at most 64 characters, no control characters, none of \ / : * ?
// " < > | [ ], no outer blanks, not made of dots alone.
bool UsableUserName(const std::string& name);

}  // namespace keepora
