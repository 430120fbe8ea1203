/*
 * Appends one line at a time to a shared file under an exclusive flock, and splits text that was
 * read back into whole lines, so a line cut short by a failed write is not taken for a record.
 */
#include "platform/JsonLines.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace keepora::platform {

namespace {

// Holds an exclusive lock on an open file for its lifetime.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    // Retries while a signal interrupts the call; any other failure leaves locked_ false, so the
    // destructor does not unlock.
    while (::flock(fd_, LOCK_EX) != 0)
      if (errno != EINTR) return;
    locked_ = true;
  }
  ~FileLock() {
    if (locked_) (void)::flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
  bool locked_ = false;
};

}  // namespace

bool AppendJsonLine(int fd, std::string_view line) {
  if (fd < 0) return false;
  FileLock lock(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const off_t before = st.st_size;
  std::string whole;
  whole.reserve(line.size() + 2);
  if (before > 0) {
    char last = '\n';
    // When the file ends without a line break, one is written first so the new line starts on its
    // own line; for example, "a" followed by line b gives "a\nb\n".
    if (::pread(fd, &last, 1, before - 1) == 1 && last != '\n') whole += '\n';
  }
  whole.append(line);
  whole += '\n';
  ssize_t n = -1;
  do {
    n = ::write(fd, whole.data(), whole.size());
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(whole.size())) return true;
  // Nothing of a line that is not whole stays behind.
  if (n > 0) (void)::ftruncate(fd, before);
  return false;
}

std::vector<std::string> WholeJsonLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;  // torn: no line break after it
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // "a\r\n\nb\nc" gives a and b: the blank line is skipped, and c, with no break after it, is
    // left out.
    if (!line.empty()) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace keepora::platform
