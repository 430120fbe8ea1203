// Calls of the compiler's own runtime that Windows 95 and 98 cannot answer, answered here instead.
// The C++ runtime (linked into the programs) would import _fstat64 and _wfopen, which the
// msvcrt.dll of Windows 95 and 98 lacks, and the Unicode forms CreateSemaphoreW, GetModuleHandleW
// and LoadLibraryW, which Windows 9x has only as stubs that fail. Each import pointer is defined
// here (the link is told to take these, see platform/CMakeLists.txt), so the programs import the
// ANSI functions Windows 95 has.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "platform/win32/Win32.h"

namespace {

std::string Narrow(const wchar_t* text) {
  if (text == nullptr) return std::string();
  const int n = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// What the C++ runtime asks of an open file: its kind and size.
int __cdecl Fstat64(int fd, struct _stat64* st) {
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE || st == nullptr) return -1;
  *st = {};
  switch (::GetFileType(h)) {
    case FILE_TYPE_DISK: {
      st->st_mode = _S_IFREG | _S_IREAD | _S_IWRITE;
      DWORD high = 0;
      const DWORD low = ::GetFileSize(h, &high);
      if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return -1;
      st->st_size = (static_cast<__int64>(high) << 32) | low;
      break;
    }
    case FILE_TYPE_CHAR:
      st->st_mode = _S_IFCHR | _S_IREAD | _S_IWRITE;
      break;
    case FILE_TYPE_PIPE:
      st->st_mode = _S_IFIFO | _S_IREAD | _S_IWRITE;
      break;
    default:
      return -1;
  }
  st->st_nlink = 1;
  return 0;
}

FILE* __cdecl Wfopen(const wchar_t* file, const wchar_t* mode) {
  return ::fopen(Narrow(file).c_str(), Narrow(mode).c_str());
}

HANDLE WINAPI CreateSemaphoreNarrow(LPSECURITY_ATTRIBUTES security, LONG initial, LONG maximum,
                                    LPCWSTR name) {
  return ::CreateSemaphoreA(security, initial, maximum,
                            name != nullptr ? Narrow(name).c_str() : nullptr);
}

HMODULE WINAPI GetModuleHandleNarrow(LPCWSTR name) {
  return ::GetModuleHandleA(name != nullptr ? Narrow(name).c_str() : nullptr);
}

HMODULE WINAPI LoadLibraryNarrow(LPCWSTR name) {
  return ::LoadLibraryA(Narrow(name).c_str());
}

}  // namespace

// The import pointers, under the names the runtime's objects refer to.
extern "C" {
void* keepora_fstat64 __asm__("__imp___fstat64") = reinterpret_cast<void*>(&Fstat64);
void* keepora_wfopen __asm__("__imp___wfopen") = reinterpret_cast<void*>(&Wfopen);
void* keepora_create_semaphore __asm__("__imp__CreateSemaphoreW@16") =
    reinterpret_cast<void*>(&CreateSemaphoreNarrow);
void* keepora_get_module_handle __asm__("__imp__GetModuleHandleW@4") =
    reinterpret_cast<void*>(&GetModuleHandleNarrow);
void* keepora_load_library __asm__("__imp__LoadLibraryW@4") =
    reinterpret_cast<void*>(&LoadLibraryNarrow);
}
