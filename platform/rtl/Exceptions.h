#pragma once

// The exception classes of the runtime library, arranged as in Delphi so that
// callers can catch a whole family (EStreamError, EIntError, ...) or one case.
// Every exception carries its text by value; Message() returns it unchanged.
// Classes whose Delphi counterpart has a fixed text also have a default
// constructor that uses that text.

#include <exception>
#include <string>

namespace sonolog::rtl {

class Exception : public std::exception {
public:
  explicit Exception(std::string Message);
  ~Exception() override;

  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override;

private:
  std::string FMessage;
};

class EAbort : public Exception {
public:
  using Exception::Exception;
  EAbort();
};

class EAssertionFailed : public Exception {
public:
  using Exception::Exception;
};

// Integer arithmetic and range checks.
class EIntError : public Exception {
public:
  using Exception::Exception;
};

class EDivByZero : public EIntError {
public:
  using EIntError::EIntError;
  EDivByZero();
};

class ERangeError : public EIntError {
public:
  using EIntError::EIntError;
  ERangeError();
};

class EIntOverflow : public EIntError {
public:
  using EIntError::EIntError;
  EIntOverflow();
};

// Floating-point arithmetic.
class EMathError : public Exception {
public:
  using Exception::Exception;
};

class EZeroDivide : public EMathError {
public:
  using EMathError::EMathError;
  EZeroDivide();
};

class EInvalidOp : public EMathError {
public:
  using EMathError::EMathError;
  EInvalidOp();
};

class EOverflow : public EMathError {
public:
  using EMathError::EMathError;
  EOverflow();
};

class EOutOfMemory : public Exception {
public:
  using Exception::Exception;
  EOutOfMemory();
};

class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// Streams and files.
class EStreamError : public Exception {
public:
  using Exception::Exception;
};

class EFileStreamError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EFCreateError : public EFileStreamError {
public:
  using EFileStreamError::EFileStreamError;
};

class EFOpenError : public EFileStreamError {
public:
  using EFileStreamError::EFileStreamError;
};

class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
  EReadError();
};

class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
  EWriteError();
};

class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};

class EInvalidOperation : public Exception {
public:
  using Exception::Exception;
};

// Raised for component naming conflicts, as Delphi's class of the same name.
class EComponentError : public Exception {
public:
  using Exception::Exception;
};

} // namespace sonolog::rtl
