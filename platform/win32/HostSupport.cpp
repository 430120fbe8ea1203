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

bool AppendToFile(const std::string& file, std::string_view text) {
  HANDLE h = ::CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Another program may append at the same moment: each line goes at the end in one write.
  ::SetFilePointer(h, 0, nullptr, FILE_END);
  WriteAll(h, text);
  return ::CloseHandle(h) != 0;
}

bool AppendLineToFile(const std::string& file, std::string_view line) {
  std::string whole(line);
  whole += '\n';
  return AppendToFile(file, whole);
}

OutputFile::OutputFile(const std::string& file) {
  HANDLE h = ::CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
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
  std::string whole(line);
  whole += '\n';
  Write(whole);
}

}  // namespace hostsupport

}  // namespace keepora::platform
