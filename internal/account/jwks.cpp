/*
 * Converts a JSON key set to the JWKS type and back. Reading is strict about the outer shape but
 * lenient about each key's members, and writing keeps just the four members the type holds.
 */
#include <nlohmann/json.hpp>

#include "internal/account/verify.h"

namespace tulvo::account {

namespace {

std::string textMember(const nlohmann::json& key, const char* name) {
  auto it = key.find(name);
  return it != key.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

errs::Result<JWKS> ParseJWKS(std::string_view json) {
  // Without exceptions, bad input comes back as a discarded value and is reported as an error.
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    return errs::Error(errs::Kind::invalid, "the key set is not a JSON object");
  auto keys = doc.find("keys");
  if (keys == doc.end() || !keys->is_array())
    return errs::Error(errs::Kind::invalid, "the key set has no list of keys");
  JWKS set;
  for (const auto& key : *keys) {
    if (!key.is_object())
      return errs::Error(errs::Kind::invalid, "a key of the set is not an object");
    // A missing or non-text member becomes "" and the key stays in the set, so users of the set
    // must expect empty members.
    set.keys.push_back({textMember(key, "kid"), textMember(key, "kty"), textMember(key, "n"),
                        textMember(key, "e")});
  }
  return set;
}

std::string JWKSText(const JWKS& set) {
  auto keys = nlohmann::json::array();
  for (const auto& key : set.keys)
    keys.push_back({{"kid", key.kid}, {"kty", key.kty}, {"n", key.n}, {"e", key.e}});
  return nlohmann::json{{"keys", std::move(keys)}}.dump();
}

}  // namespace tulvo::account
