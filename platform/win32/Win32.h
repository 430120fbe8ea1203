// What the Win32 host's files share: <windows.h> with the ANSI functions only (Windows 95, 98
// and ME have no Unicode ones without an extra layer), Windows errors as the platform's errors,
// and file times as the computer's local time.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The platform's own names that <windows.h> would turn into its ANSI or Unicode functions: this
// host calls the A functions by their full names.
#undef CopyFile
#undef CreateDirectory
#undef DeleteFile
#undef MessageBox
#undef MoveFile
#undef RemoveDirectory

#include <memory>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Result.h"

namespace keepora::platform::win32 {

// The error GetLastError names, with what could not be done.
Error LastError(const std::string& what);
Error ErrorOf(DWORD code, const std::string& what);

// A FILETIME (UTC) as the computer's local date and time, and back.
DateTime LocalTimeOf(const FILETIME& utc);
bool FileTimeOf(const DateTime& local, FILETIME& utc);

// A handle closed when the last holder lets go (nothing for a null or invalid handle).
std::shared_ptr<void> Hold(HANDLE handle);

// The folder the running program's file is in ("C:\Keepora").
std::string ProgramFolder();

// A null-terminated copy of a text for the ANSI functions.
inline std::string Z(std::string_view text) {
  return std::string(text);
}

}  // namespace keepora::platform::win32
