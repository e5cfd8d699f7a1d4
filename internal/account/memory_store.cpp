/*
 * Holds the token in a string under a mutex, and defines the "nothing saved" error that stores
 * return and callers test for.
 */
#include "internal/account/secrets.h"

namespace tulvo::account {

bool IsNone(const errs::Error& err) {
  // Kind and text must both match, so another not-found error is not taken for an empty store.
  return err.kind() == errs::Kind::notFound && err.message() == kNothingSaved;
}

errs::Error ErrNone() { return errs::Error(errs::Kind::notFound, kNothingSaved); }

namespace {

class memoryStore : public Secrets {
 public:
  errs::Result<std::string> Get() override {
    std::lock_guard lock(mu_);
    // Setting "" therefore amounts to forgetting.
    if (value_.empty()) return ErrNone();
    return value_;
  }
  errs::Status Set(const std::string& value) override {
    std::lock_guard lock(mu_);
    value_ = value;
    return {};
  }
  errs::Status Delete() override {
    std::lock_guard lock(mu_);
    value_.clear();
    return {};
  }

 private:
  std::mutex mu_;
  std::string value_;
};

}  // namespace

std::shared_ptr<Secrets> Memory() { return std::make_shared<memoryStore>(); }

}  // namespace tulvo::account
