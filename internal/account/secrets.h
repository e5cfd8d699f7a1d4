// The token store: where the account keeps its one long-lived secret, the
// identity service's refresh token. The access token never comes here.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "internal/errs/error.h"

namespace tulvo::account {

// The text of the error Get gives when the store holds nothing.
inline constexpr const char* kNothingSaved = "nothing saved";
// Whether the error is the store's "nothing saved".
bool IsNone(const errs::Error& err);
errs::Error ErrNone();

// Holds at most one text value.
class Secrets {
 public:
  virtual ~Secrets() = default;
  // The value; ErrNone when nothing is held.
  virtual errs::Result<std::string> Get() = 0;
  // Replaces the value.
  virtual errs::Status Set(const std::string& value) = 0;
  // Forgets the value; forgetting nothing is no error.
  virtual errs::Status Delete() = 0;
};

// The desktop's secret store (the Secret Service), service "tulvolabs",
// user "account". Where no Secret Service answers, every call fails with
// an error that is not ErrNone, so the caller can fall back.
std::shared_ptr<Secrets> Keychain();
// A JSON file {"Token": ...} at the path, mode 0600 in a folder made
// 0700, replaced whole through the safe-file writer.
std::shared_ptr<Secrets> File(std::string path);
// A text in memory, for a sign-in that lives only as long as the process.
std::shared_ptr<Secrets> Memory();

}  // namespace tulvo::account
