// Errors as values: a message, optionally the operation and path that failed
// and the system error behind it, so a caller can both print and test it.
#pragma once

#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace tulvo::errs {

class Error {
 public:
  explicit Error(std::string msg) : msg_(std::move(msg)) {}
  // A message with a code that tells callers what kind of error it is.
  Error(std::string msg, std::error_code code) : msg_(std::move(msg)), code_(code) {}
  // A failed operation on a path: printed "op path: cause". The cause's
  // hint carries over.
  Error(std::string op, std::string path, Error cause)
      : op_(std::move(op)),
        path_(std::move(path)),
        msg_(cause.message()),
        hint_(std::move(cause.hint_)),
        code_(cause.code()) {}
  // A failed system call on a path, printed "op path: <system text>".
  static Error System(std::string op, std::string path, std::error_code code);

  const std::string& op() const { return op_; }
  const std::string& path() const { return path_; }
  // The cause's text, without op and path.
  const std::string& cause() const { return msg_; }
  // The system error behind it, if any (empty otherwise).
  std::error_code code() const { return code_; }
  // The whole text: "op path: cause", or the cause alone.
  std::string message() const;
  // A suggested next step for the person or agent reading the error; empty
  // when there is none. Not part of the message.
  const std::string& hint() const { return hint_; }

 private:
  friend Error Hinted(Error err, std::string hint);

  std::string op_, path_, msg_, hint_;
  std::error_code code_;
};

// The error with a hint attached (replacing any it had).
Error Hinted(Error err, std::string hint);
// The error's hint, or empty.
inline const std::string& HintOf(const Error& err) { return err.hint(); }

// A value or the error that kept it from being made.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error err) : v_(std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success or an error, for operations that make nothing.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error err) : err_(std::make_shared<Error>(std::move(err))) {}

  bool ok() const { return !err_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *err_; }

 private:
  std::shared_ptr<Error> err_;
};

using Status = Result<void>;

}  // namespace tulvo::errs
