// The account's exchanges with the identity service and the maker's cloud.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/account/account.h"
#include "internal/errs/error.h"
#include "internal/webclient/webclient.h"

namespace tulvo::account {

// The most of any answer that is read.
inline constexpr std::size_t kAnswerLimit = 1 << 20;

// One exchange under the caller's stop and time. A status below 300 gives
// the body's JSON (null for an empty body). A status of 300 or more is the
// service's refusal: its text is error_description, else message, else
// error, else "WorkOS answered <status>"; its reason is the code word
// (error), and its kind is refused for 400, 401 and 403.
errs::Result<nlohmann::json> Exchange(webclient::Request req, const Ctx& ctx);

// Whether the error refuses the refresh token itself.
bool Refused(const errs::Error& err);

using Values = std::vector<std::pair<std::string, std::string>>;

// POSTs the values, with client_id, as one JSON object to the identity
// service's /user_management/authenticate.
errs::Result<nlohmann::json> Authenticate(const Config& cfg, const Ctx& ctx, Values values);
// POSTs the values as a form to the identity service's path.
errs::Result<nlohmann::json> Form(const Config& cfg, const Ctx& ctx, const std::string& path,
                                  const Values& values);

// The text member of an object, else "".
std::string Text(const nlohmann::json& j, const char* key);
// A user's first and last name joined by one blank, trimmed.
std::string FullName(const nlohmann::json& user);

}  // namespace tulvo::account
