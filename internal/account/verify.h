// The check of an access token the identity service issued: an RS256 JSON
// Web Token against the service's published key set.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"

namespace tulvo::account {

// One key of the set; only these four members are read and written.
struct JWK {
  std::string kid, kty, n, e;
};

// The key set as the service publishes it and jwks.json keeps it.
struct JWKS {
  std::vector<JWK> keys;
};

// Parses {"keys": [...]}; keys missing a member keep it empty.
errs::Result<JWKS> ParseJWKS(std::string_view json);
// The compact JSON jwks.json holds.
std::string JWKSText(const JWKS& set);

struct Claims {
  std::string sub, sid, iss;
  int64_t exp = 0;
};

// The text of every refusal of a token.
inline constexpr const char* kNotSigned = "the access token isn't one WorkOS signed";
inline constexpr const char* kExpired = "the access token has expired";

// Checks the token's signature against the set (a header without kid
// tries every RSA key in order), then its issuer (trailing "/" aside),
// that its aud is or holds audience, and its expiry at now in whole
// seconds. Every refusal is kNotSigned with no claims; an expired token
// gives its claims with kExpired.
struct Verified {
  Claims claims;
  std::optional<errs::Error> err;  // none when the token holds
};
Verified Verify(std::string_view token, const JWKS& keys, std::string_view issuer,
                std::string_view audience, std::chrono::system_clock::time_point now);

// The claims without any check; all empty when the token does not decode.
Claims Peek(std::string_view token);

// When the token expires: its exp, else four minutes from now.
std::chrono::system_clock::time_point Expiry(std::string_view token,
                                             std::chrono::system_clock::time_point now);

}  // namespace tulvo::account
