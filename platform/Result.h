// Errors as values at the boundary between the programs and the emulated machine.
// Error codes are the Windows system error codes the programs expect to see.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace keepora::platform {

inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorInvalidFunction = 1;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorInvalidData = 13;
inline constexpr uint32_t kErrorNotReady = 21;
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorDiskFull = 112;
inline constexpr uint32_t kErrorDirNotEmpty = 145;
inline constexpr uint32_t kErrorBadPathname = 161;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorNoMoreItems = 259;
inline constexpr uint32_t kErrorBadFormat = 11;  // a registry file that cannot be parsed

// A default Error carries the invalid-parameter code, so a Status or Error made without a code
// still reports a failure code other than success.
struct Error {
  uint32_t code = kErrorInvalidParameter;
  std::string message;
};

// Holds either a value (variant index 0) or an Error (index 1). value() on a failed Result makes
// std::get throw std::bad_variant_access, so test ok() first.
template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function returning Result<T> can return a T, an Error or
  // MakeError(...) directly.
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }
  // Gives kErrorSuccess on success, so callers can compare codes without testing ok() first.
  uint32_t code() const { return ok() ? kErrorSuccess : error().code; }
  // Returns a copy of the value when ok; otherwise the fallback.
  T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> v_;
};

// The result of an operation without a value.
class [[nodiscard]] Status {
 public:
  // Success by default; error_ then stays a default Error, which error() returns, but code()
  // reports kErrorSuccess because failed_ is false.
  Status() = default;
  Status(Error error) : failed_(true), error_(std::move(error)) {}
  static Status Ok() { return Status(); }
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }
  uint32_t code() const { return failed_ ? error_.code : kErrorSuccess; }

 private:
  bool failed_ = false;
  Error error_;
};

// The returned Error converts implicitly into any Result<T> or Status.
inline Error MakeError(uint32_t code, std::string message) {
  return Error{code, std::move(message)};
}

}  // namespace keepora::platform
