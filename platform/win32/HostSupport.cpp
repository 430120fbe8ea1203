// The Win32 host's services for the portable code: the local time from GetLocalTime, waits with
// Sleep, and host files through CreateFileA.
#include "platform/HostSupport.h"

#include <cstdio>

#include "platform/win32/Win32.h"

namespace keepora::platform {

namespace {

constexpr int64_t kEpochInFileTime = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601

}  // namespace

DateTime DateTime::FromHostTime(int64_t epochSeconds) {
  const int64_t ticks = epochSeconds * 10000000LL + kEpochInFileTime;
  FILETIME utc;
  utc.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return win32::LocalTimeOf(utc);
}

int64_t DateTime::ToHostTime() const {
  FILETIME utc;
  if (!win32::FileTimeOf(*this, utc)) return 0;
  const int64_t ticks =
      (static_cast<int64_t>(utc.dwHighDateTime) << 32) | static_cast<int64_t>(utc.dwLowDateTime);
  return (ticks - kEpochInFileTime) / 10000000LL;
}

namespace win32 {

Error ErrorOf(DWORD code, const std::string& what) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Windows error %lu", static_cast<unsigned long>(code));
  return MakeError(code == 0 ? kErrorAccessDenied : static_cast<uint32_t>(code),
                   what + ": " + buffer);
}

Error LastError(const std::string& what) {
  return ErrorOf(::GetLastError(), what);
}

DateTime LocalTimeOf(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME st;
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &st)) return {};
  return DateTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

bool FileTimeOf(const DateTime& local, FILETIME& utc) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(local.year);
  st.wMonth = static_cast<WORD>(local.month);
  st.wDay = static_cast<WORD>(local.day);
  st.wHour = static_cast<WORD>(local.hour);
  st.wMinute = static_cast<WORD>(local.minute);
  st.wSecond = static_cast<WORD>(local.second);
  FILETIME localTime;
  return ::SystemTimeToFileTime(&st, &localTime) && ::LocalFileTimeToFileTime(&localTime, &utc);
}

std::shared_ptr<void> Hold(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::shared_ptr<void>(handle, [](void* h) { ::CloseHandle(h); });
}

}  // namespace win32

namespace hostsupport {

namespace {

void WriteAll(HANDLE file, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!::WriteFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                     nullptr) ||
        written == 0)
      break;
    done += written;
  }
}

}  // namespace

std::pair<DateTime, int> LocalNow() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  return {DateTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond},
          st.wMilliseconds};
}

void SleepFor(std::chrono::milliseconds duration) {
  ::Sleep(static_cast<DWORD>(duration.count()));
}

namespace {

// Appends one line at the end of an open file, whole or not at all: after a line break when the
// last line was torn, and cut back to the length before when the write falls short.
bool AppendWholeLine(HANDLE h, std::string_view line) {
  const DWORD before = ::GetFileSize(h, nullptr);
  if (before == INVALID_FILE_SIZE) return false;
  std::string whole;
  whole.reserve(line.size() + 2);
  if (before > 0) {
    char last = '\n';
    DWORD got = 0;
    if (::SetFilePointer(h, static_cast<LONG>(before - 1), nullptr, FILE_BEGIN) !=
            INVALID_SET_FILE_POINTER &&
        ::ReadFile(h, &last, 1, &got, nullptr) && got == 1 && last != '\n')
      whole += '\n';
  }
  whole.append(line);
  whole += '\n';
  ::SetFilePointer(h, 0, nullptr, FILE_END);
  DWORD written = 0;
  if (::WriteFile(h, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr) &&
      written == whole.size())
    return true;
  // Nothing of a line that is not whole stays behind.
  ::SetFilePointer(h, static_cast<LONG>(before), nullptr, FILE_BEGIN);
  ::SetEndOfFile(h);
  return false;
}

}  // namespace

bool AppendLine(const std::string& file, std::string_view line) {
  HANDLE h =
      ::CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Another program may append at the same moment, and Windows 9x has no appending open: a lock
  // on one byte far past any end of the file is the writers' turn, held while the line goes on
  // at the end (waiting at most two seconds for it).
  constexpr DWORD kTurn = 0xFFFFFFF0;
  bool locked = false;
  for (int attempt = 0; attempt < 100 && !locked; ++attempt) {
    locked = ::LockFile(h, kTurn, 0, 1, 0) != 0;
    if (!locked) ::Sleep(20);
  }
  const bool whole = AppendWholeLine(h, line);
  if (locked) ::UnlockFile(h, kTurn, 0, 1, 0);
  return ::CloseHandle(h) != 0 && whole;
}

OutputFile::OutputFile(const std::string& file) {
  HANDLE h = ::CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    problem_ = win32::LastError("cannot be made").message;
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
}

OutputFile::~OutputFile() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void OutputFile::Write(std::string_view text) {
  if (handle_ != -1) WriteAll(reinterpret_cast<HANDLE>(handle_), text);
}

void OutputFile::WriteLine(std::string_view line) {
  if (handle_ != -1) (void)AppendWholeLine(reinterpret_cast<HANDLE>(handle_), line);
}

}  // namespace hostsupport

}  // namespace keepora::platform
