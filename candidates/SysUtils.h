#pragma once

#include <exception>
#include <string>

// The general exception class. Its message is 8-bit text that may hold NUL characters;
// what() shows it only up to the first NUL, Message() holds all of it.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string message_;
};

// A text that is not a valid number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

// Integer overflow; no correct candidate lets it escape.
class EIntOverflow : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EIntOverflow"; }
};

// A failed operating-system call; the message carries the system's reason.
class EOSError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EOSError"; }
};

// Raises EOSError for the failed call `what`, with the reason of the error number `errnum`.
[[noreturn]] void RaiseLastOSError(const std::string& what, int errnum);

// What an exception says, for failure details and reports: "EConvertError: <message>" for the
// program's exception classes, what() for the others.
std::string ExceptionDetail(const std::exception_ptr& raised);
