/*
 * Converts between DateTime and host epoch seconds in local time, reads the current local time
 * with its milliseconds, sleeps, and appends or writes text to host files. AppendLine and
 * OutputFile::WriteLine go through AppendJsonLine, so each line lands whole under the file's lock,
 * while OutputFile::Write writes raw text without a lock.
 */
#include "platform/HostSupport.h"

#include "platform/JsonLines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

namespace keepora::platform {

DateTime DateTime::FromHostTime(int64_t epochSeconds) {
  const std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  // localtime_r applies the host time zone; tm counts years from 1900 and months from 0, which
  // explains the offsets.
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int64_t DateTime::ToHostTime() const {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // The value -1 lets mktime decide whether daylight saving applies to that local time.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

namespace hostsupport {

namespace {

void WriteAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A write cut short by a signal is retried; any other failure, or a write of 0 bytes, stops
    // with the rest unwritten and no error reported.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::pair<DateTime, int> LocalNow() {
  using namespace std::chrono;
  const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Rounds down for times before the epoch: ms = -1500 gives -2499/1000 = -2 seconds and 500 ms,
  // where plain division would give -1 and -500.
  const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  return {DateTime::FromHostTime(seconds), static_cast<int>(ms - seconds * 1000)};
}

void SleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

bool AppendLine(const std::string& file, std::string_view line) {
  const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  const bool whole = AppendJsonLine(fd, line);
  return ::close(fd) == 0 && whole;
}

OutputFile::OutputFile(const std::string& file) {
  // O_TRUNC empties any earlier output, and O_APPEND keeps every write at the end of the file.
  const int fd =
      ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    // With O_NOFOLLOW, ELOOP means a link stood where the file should be, and that case is kept
    // apart from other reasons.
    refusedLink_ = errno == ELOOP;
    problem_ = std::strerror(errno);
    return;
  }
  handle_ = fd;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void OutputFile::Write(std::string_view text) {
  if (handle_ >= 0) WriteAll(static_cast<int>(handle_), text);
}

void OutputFile::WriteLine(std::string_view line) {
  if (handle_ >= 0) (void)AppendJsonLine(static_cast<int>(handle_), line);
}

}  // namespace hostsupport

}  // namespace keepora::platform
