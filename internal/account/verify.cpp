/*
 * Decides whether a compact token holds, and reads its claims. Verify splits the token, accepts an
 * RS256 header, tries the matching RSA keys on the signature, and passes the payload to judge for
 * issuer, audience and expiry. The helpers report bad input as an empty optional, a null pointer
 * or false, and Verify turns that into one refusal text, so a caller can't tell which step failed.
 * Peek and Expiry share the decoding but skip the signature, so their results are unproven.
 */
#include "internal/account/verify.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <array>
#include <memory>
#include <optional>

#include "internal/textfmt/base64.h"

namespace tulvo::account {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

errs::Error notSigned() { return errs::Error(errs::Kind::refused, kNotSigned); }

// The three dot-separated parts of a compact token; none for any other
// count.
std::optional<std::array<std::string_view, 3>> partsOf(std::string_view token) {
  std::array<std::string_view, 3> parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    const size_t dot = token.find('.');
    // A dot must be missing at the last part and nowhere earlier. "a.b" fails at the second part,
    // which has none, and "a.b.c.d" at the third, which still has one. Empty parts pass: "a.b."
    // has an empty third. The views point into token.
    if ((dot == std::string_view::npos) != (i == parts.size() - 1)) return std::nullopt;
    parts[i] = token.substr(0, dot);
    token = dot == std::string_view::npos ? std::string_view() : token.substr(dot + 1);
  }
  return parts;
}

std::optional<nlohmann::json> objectOf(std::string_view part) {
  auto bytes = textfmt::FromBase64URL(part);
  if (!bytes) return std::nullopt;
  // With exceptions turned off, bad JSON comes back as a discarded value instead of throwing.
  auto doc = nlohmann::json::parse(*bytes, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

// A member that must be a text when present.
bool readText(const nlohmann::json& doc, const char* name, std::string& out) {
  auto it = doc.find(name);
  // Absent and null both succeed and leave out as it was, so a caller that needs the member must
  // check for an empty text itself.
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// One member of the wrong type voids the whole set, so a numeric sub isn't passed off as a missing
// one. A missing exp stays 0.
std::optional<Claims> claimsOf(const std::optional<nlohmann::json>& doc) {
  if (!doc) return std::nullopt;
  Claims claims;
  if (!readText(*doc, "sub", claims.sub) || !readText(*doc, "sid", claims.sid) ||
      !readText(*doc, "iss", claims.iss))
    return std::nullopt;
  // A NumericDate may carry a fraction; the whole seconds are what count.
  if (auto exp = doc->find("exp"); exp != doc->end() && !exp->is_null()) {
    if (!exp->is_number()) return std::nullopt;
    const double at = exp->get<double>();
    // Casting a double beyond int64_t's range is undefined, so the range is checked first; written
    // as a negation, it turns away NaN too. The cast drops the fraction: 1900000000.9 becomes
    // 1900000000.
    if (!(at > -9.2e18 && at < 9.2e18)) return std::nullopt;
    claims.exp = static_cast<int64_t>(at);
  }
  return claims;
}

// An unpadded base64url big-endian unsigned number.
BIGNUM* numberOf(std::string_view text, size_t maxBytes) {
  auto bytes = textfmt::FromBase64URL(text);
  if (!bytes || bytes->empty()) return nullptr;
  // Leading zero bytes don't count towards maxBytes, and a number made of zeros alone is refused.
  // "AQAB" decodes to the bytes 1, 0, 1, which is 65537. The caller owns the result.
  const size_t lead = bytes->find_first_not_of('\0');
  if (lead == std::string::npos || bytes->size() - lead > maxBytes) return nullptr;
  return BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes->data()),
                   static_cast<int>(bytes->size()), nullptr);
}

// Builds an OpenSSL key from the modulus and exponent. A failure at any step gives an empty
// pointer, on which Verify moves to the next key.
PKey publicKeyOf(const JWK& key) {
  PKey pkey(nullptr, EVP_PKEY_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> modulus(numberOf(key.n, SIZE_MAX), BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> exponent(numberOf(key.e, 8), BN_free);
  if (!modulus || !exponent) return pkey;
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(),
                                                                        OSSL_PARAM_BLD_free);
  // The builder refers to the numbers until OSSL_PARAM_BLD_to_param copies them, so modulus and
  // exponent must outlive that call.
  if (!build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()))
    return pkey;
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
      OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (params && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
      EVP_PKEY_fromdata(ctx.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) == 1)
    pkey.reset(made);
  return pkey;
}

// RSASSA-PKCS1-v1_5 with SHA-256, the padding RSA keys verify with unless
// told otherwise.
bool signedBy(EVP_PKEY* pkey, std::string_view signedPart, const std::string& signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // OpenSSL may answer with a negative number on an error, which would count as true, so the
  // results are compared with 1.
  return md && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
         EVP_DigestVerify(
             md.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
             reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
}

std::string_view withoutTrailingSlashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// The audience claim is one text or a list of them.
bool heardBy(const nlohmann::json& aud, std::string_view audience) {
  // The match is exact, and list entries that aren't texts are passed over.
  if (aud.is_string()) return aud.get<std::string>() == audience;
  if (!aud.is_array()) return false;
  for (const auto& one : aud)
    if (one.is_string() && one.get<std::string>() == audience) return true;
  return false;
}

// The claims of a token whose signature holds.
Verified judge(std::string_view payload, std::string_view issuer, std::string_view audience,
               std::chrono::system_clock::time_point now) {
  auto doc = objectOf(payload);
  auto claims = claimsOf(doc);
  if (!claims) return {{}, notSigned()};
  // Another issuer's token, or one for another client, signed with a key
  // this set shares, must not pass as ours.
  if (claims->iss.empty() || withoutTrailingSlashes(claims->iss) != withoutTrailingSlashes(issuer))
    return {{}, notSigned()};
  auto aud = doc->find("aud");
  if (audience.empty() || aud == doc->end() || !heardBy(*aud, audience)) return {{}, notSigned()};
  // 0 is what claimsOf leaves for a missing exp, so a token without an expiry is refused, not
  // taken as lasting for ever.
  if (claims->exp == 0) return {{}, notSigned()};
  const int64_t second = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  // Expiry is judged last, so claims returned with kExpired have passed the other checks. A token
  // holds through the whole second of its exp: 1900000000 still passes at 1900000000.999 and fails
  // at 1900000001.
  if (claims->exp < second) return {*claims, errs::Error(errs::Kind::refused, kExpired)};
  return {*claims, std::nullopt};
}

}  // namespace

Verified Verify(std::string_view token, const JWKS& keys, std::string_view issuer,
                std::string_view audience, std::chrono::system_clock::time_point now) {
  auto parts = partsOf(token);
  if (!parts) return {{}, notSigned()};
  auto header = objectOf((*parts)[0]);
  if (!header) return {{}, notSigned()};
  std::string alg, kid;
  // The header's alg is compared, not used to choose an algorithm, so "none" and "HS256" stop here
  // before a key is touched.
  if (!readText(*header, "alg", alg) || !readText(*header, "kid", kid) || alg != "RS256")
    return {{}, notSigned()};
  auto signature = textfmt::FromBase64URL((*parts)[2]);
  if (!signature) return {{}, notSigned()};
  // The signature covers the first two parts as encoded, with the dot between them: parts of 20
  // and 50 characters make 71.
  const std::string_view signedPart = token.substr(0, (*parts)[0].size() + 1 + (*parts)[1].size());
  for (const auto& key : keys.keys) {
    // A header without kid tries the RSA keys in turn; with one, the key's kid must be equal. The
    // first key that fits the signature settles it, and judge's answer is final.
    if (key.kty != "RSA" || (!kid.empty() && key.kid != kid)) continue;
    PKey pkey = publicKeyOf(key);
    if (pkey && signedBy(pkey.get(), signedPart, *signature))
      return judge((*parts)[1], issuer, audience, now);
  }
  return {{}, notSigned()};
}

// For tokens whose source is already settled: a forged token reads just as well here, so the
// result must not decide access. The third part isn't decoded.
Claims Peek(std::string_view token) {
  auto parts = partsOf(token);
  if (!parts) return {};
  return claimsOf(objectOf((*parts)[1])).value_or(Claims{});
}

std::chrono::system_clock::time_point Expiry(std::string_view token,
                                             std::chrono::system_clock::time_point now) {
  using Clock = std::chrono::system_clock;
  const Claims claims = Peek(token);
  // Covers an undecodable token as well as a missing, zero or negative exp. A positive exp in the
  // past is returned as it is, so the result can lie before now.
  if (claims.exp <= 0) return now + std::chrono::minutes(4);
  // The clock counts in units far finer than seconds: a far exp would
  // overflow it.
  const auto latest =
      std::chrono::floor<std::chrono::seconds>(Clock::time_point::max().time_since_epoch());
  if (claims.exp >= latest.count()) return Clock::time_point::max();
  return Clock::time_point(std::chrono::seconds(claims.exp));
}

}  // namespace tulvo::account
