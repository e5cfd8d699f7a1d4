// Errors as values: a message, optionally the operation and path that failed
// and the system error behind it, so a caller can both print and test it.
// Each error has a kind that says what the failure means to its handler.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace tulvo::errs {

// What a failure means to whoever handles it. Wrapping keeps the cause's.
enum class Kind : uint8_t {
  internal,   // nothing more particular: the default
  notFound,   // what was named is not there
  invalid,    // the request itself is wrong
  stale,      // made against a state that has moved on
  refused,    // not allowed in the state things are in
  conflict,   // clashes with what is there
  held,       // someone else has it
  io,         // the system failed to read or write
  cancelled,  // the caller asked to stop
  deadline,   // the time allowed ran out
};

class Error {
 public:
  explicit Error(std::string msg) : msg_(std::move(msg)) {}
  Error(Kind kind, std::string msg) : msg_(std::move(msg)), kind_(kind) {}
  // A failed operation on a path: printed "op path: cause". The cause's
  // kind, hint, reason, batch index and system error carry over.
  Error(std::string op, std::string path, Error cause)
      : op_(std::move(op)),
        path_(std::move(path)),
        msg_(cause.message()),
        hint_(std::move(cause.hint_)),
        reason_(std::move(cause.reason_)),
        code_(cause.code_),
        kind_(cause.kind_),
        batchIndex_(cause.batchIndex_) {}
  // A failed system call on a path, printed "op path: <system text>"; a
  // missing file is notFound, any other failure io.
  static Error System(std::string op, std::string path, std::error_code code);

  const std::string& op() const { return op_; }
  const std::string& path() const { return path_; }
  // The cause's text, without op and path.
  const std::string& cause() const { return msg_; }
  // The system error behind it, if any (empty otherwise).
  std::error_code code() const { return code_; }
  Kind kind() const { return kind_; }
  // The whole text: "op path: cause", or the cause alone.
  std::string message() const;
  // A suggested next step for the person or agent reading the error; empty
  // when there is none. Not part of the message.
  const std::string& hint() const { return hint_; }
  // A word that names the reason for programs reading the answer
  // ("drafting", "project_held"); empty when there is none.
  const std::string& reason() const { return reason_; }
  // The place, from 0, of the failing item when a batch failed.
  std::optional<int64_t> batchIndex() const { return batchIndex_; }

 private:
  friend Error Hinted(Error err, std::string hint);
  friend Error WithReason(Error err, std::string reason);
  friend Error AtBatchIndex(Error err, int64_t index);

  std::string op_, path_, msg_, hint_, reason_;
  std::error_code code_;
  Kind kind_ = Kind::internal;
  std::optional<int64_t> batchIndex_;
};

// The error with a hint attached (replacing any it had).
Error Hinted(Error err, std::string hint);
// The error's hint, or empty.
inline const std::string& HintOf(const Error& err) { return err.hint(); }
// The error with a reason word attached (replacing any it had).
Error WithReason(Error err, std::string reason);
// The error as the failure of item index of a batch (replacing any index
// it had).
Error AtBatchIndex(Error err, int64_t index);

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
