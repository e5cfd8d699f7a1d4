/*
 * Keeps the token in a JSON file that is read afresh on each Get, so nothing is cached between
 * calls. A missing file, a missing token and an empty one all count as nothing held; other trouble
 * is an error of its own.
 */
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "internal/account/secrets.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"

namespace tulvo::account {

namespace {

// The token file is the refresh token alone: small, and only ever
// replaced whole, so a torn write can never lose the one held before.
class fileStore : public Secrets {
 public:
  explicit fileStore(std::string path) : path_(std::move(path)) {}

  errs::Result<std::string> Get() override {
    auto bytes = safefile::Read(path_, safefile::kSettingsLimit);
    if (!bytes) {
      // Only a missing file means nothing held; a file that exists but cannot be read keeps its
      // own error.
      if (bytes.error().code() == std::errc::no_such_file_or_directory) return ErrNone();
      return bytes.error();
    }
    auto doc = nlohmann::json::parse(*bytes, nullptr, false);
    auto token = doc.is_object() ? doc.find("Token") : doc.end();
    if (doc.is_discarded() || !doc.is_object() || (token != doc.end() && !token->is_string()))
      return errs::Error("read", path_, errs::Error(errs::Kind::invalid, "not a token file"));
    // {} and {"Token":""} both land here, while {"Token":7} was turned away above.
    if (token == doc.end() || token->get_ref<const std::string&>().empty()) return ErrNone();
    return token->get<std::string>();
  }

  errs::Status Set(const std::string& value) override {
    // "token.json" has no slash and "/token.json" has it at 0; neither has a folder to make.
    const auto slash = path_.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
      if (errs::Status made = safefile::MakeDirs(path_.substr(0, slash), 0700); !made) return made;
    return safefile::Write(path_, nlohmann::json{{"Token", value}}.dump(), 0600);
  }

  errs::Status Delete() override {
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
      return errs::Error::System("remove", path_, std::error_code(errno, std::generic_category()));
    return {};
  }

 private:
  std::string path_;
};

}  // namespace

std::shared_ptr<Secrets> File(std::string path) {
  return std::make_shared<fileStore>(std::move(path));
}

}  // namespace tulvo::account
