#include <libsecret/secret.h>

#include <memory>

#include "internal/account/secrets.h"

namespace tulvo::account {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"com.tulvolabs.Account",
                                 SECRET_SCHEMA_NONE,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &s;
}

using GError_ = std::unique_ptr<GError, decltype(&g_error_free)>;

// The store's own words, with what was asked of it.
errs::Error storeError(const char* asked, GError* raw) {
  GError_ err(raw, g_error_free);
  return errs::Error(errs::Kind::io,
                     std::string("the desktop's secret store (Secret Service) could not ") + asked +
                         ": " + (err ? err->message : "no answer"));
}

// Each call goes to the Secret Service on the session bus, so a store
// that appears or leaves while the backend runs is met as it is.
class keychainStore : public Secrets {
 public:
  errs::Result<std::string> Get() override {
    GError* err = nullptr;
    SecretValue* found = secret_password_lookup_binary_sync(
        schema(), nullptr, &err, "service", "tulvolabs", "user", "account", nullptr);
    if (err) return storeError("read the token", err);
    if (!found) return ErrNone();
    std::unique_ptr<SecretValue, decltype(&secret_value_unref)> value(found, secret_value_unref);
    gsize size = 0;
    const gchar* bytes = secret_value_get(value.get(), &size);
    if (size == 0) return ErrNone();
    return std::string(bytes, size);
  }

  errs::Status Set(const std::string& text) override {
    std::unique_ptr<SecretValue, decltype(&secret_value_unref)> value(
        secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"),
        secret_value_unref);
    GError* err = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, "Tulvo account", value.get(), nullptr, &err, "service",
        "tulvolabs", "user", "account", nullptr);
    if (!stored || err) return storeError("keep the token", err);
    return {};
  }

  errs::Status Delete() override {
    GError* err = nullptr;
    // False with no error: there was nothing to remove.
    secret_password_clear_sync(schema(), nullptr, &err, "service", "tulvolabs", "user", "account",
                               nullptr);
    if (err) return storeError("remove the token", err);
    return {};
  }
};

}  // namespace

std::shared_ptr<Secrets> Keychain() { return std::make_shared<keychainStore>(); }

}  // namespace tulvo::account
