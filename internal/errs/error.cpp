/*
 * Turns system failures into errors, attaches a hint, reason or batch index to a copy, and joins
 * operation, path and cause into one text.
 */
#include "internal/errs/error.h"

namespace tulvo::errs {

Error Error::System(std::string op, std::string path, std::error_code code) {
  const bool missing = code == std::errc::no_such_file_or_directory;
  Error cause(missing ? Kind::notFound : Kind::io, code.message());
  cause.code_ = code;
  return Error(std::move(op), std::move(path), std::move(cause));
}

Error Hinted(Error err, std::string hint) {
  err.hint_ = std::move(hint);
  return err;
}

Error WithReason(Error err, std::string reason) {
  err.reason_ = std::move(reason);
  return err;
}

Error AtBatchIndex(Error err, int64_t index) {
  err.batchIndex_ = index;
  return err;
}

// With op "apply", no path and cause "busy" this gives "apply: busy"; the space goes in only
// between two parts that are both there.
std::string Error::message() const {
  if (op_.empty() && path_.empty()) return msg_;
  std::string s = op_;
  if (!path_.empty()) {
    if (!s.empty()) s += ' ';
    s += path_;
  }
  return s + ": " + msg_;
}

}  // namespace tulvo::errs
