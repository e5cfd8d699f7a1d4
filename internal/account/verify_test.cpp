/*
 * Exercises the token check with real RSA signatures and the key set's parsing and writing. The
 * fixture makes two keys once for the suite with the openssl program, and sign has the same
 * program sign each token, so Verify is tested against signatures it had no part in making. The
 * large test is a table in which most cases spoil one thing in a token that would otherwise pass.
 * Times are fixed, so results don't depend on the day of the run.
 */
#include "internal/account/verify.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "internal/account/file_bytes_test.h"
#include "internal/testdir/testdir.h"
#include "internal/textfmt/base64.h"

namespace tulvo::account {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

constexpr const char* kIssuer = "https://id.example.test";
constexpr const char* kClient = "client_01";

// Gives a key's number in the form a JWK holds it. OpenSSL allocates the BIGNUM because the
// pointer starts null, and it is freed here. BN_num_bytes counts no leading zero bytes.
std::string numberText(EVP_PKEY* pkey, const char* name) {
  BIGNUM* number = nullptr;
  EVP_PKEY_get_bn_param(pkey, name, &number);
  std::string bytes(size_t(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(number);
  return textfmt::Base64URL(bytes);
}

// Two RSA keys made by the openssl program, and tokens signed by it, so
// the check meets RS256 as another signer makes it.
class VerifyTest : public ::testing::Test {
 protected:
  // Needs a shell and an openssl program on the search path. Both tests of the fixture share the
  // two keys.
  static void SetUpTestSuite() {
    dir_ = new testdir::TempDir("verify");
    for (const char* name : {"a", "b"}) {
      const std::string pem = *dir_ / (std::string(name) + ".pem");
      ASSERT_EQ(std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " +
                             pem + " 2>/dev/null")
                                .c_str()),
                0);
      FILE* in = std::fopen(pem.c_str(), "r");
      EVP_PKEY* pkey = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
      std::fclose(in);
      ASSERT_NE(pkey, nullptr);
      // The kid equals the name of the key file, so a signer "a" given to sign and a kid "a" in a
      // header mean the same key.
      keys_[name] = JWK{name, "RSA", numberText(pkey, OSSL_PKEY_PARAM_RSA_N),
                        numberText(pkey, OSSL_PKEY_PARAM_RSA_E)};
      EVP_PKEY_free(pkey);
    }
  }
  static void TearDownTestSuite() { delete dir_; }

  // A token signed by the key named signer, with its header and claims.
  static std::string sign(const nlohmann::json& header, const nlohmann::json& claims,
                          const std::string& signer) {
    const std::string input = textfmt::Base64URL(header.dump()) + "." + textfmt::Base64URL(claims.dump());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // openssl reads them. The files "input" and "sig" are overwritten by each call.
    std::ofstream(*dir_ / "input", std::ios::binary) << input;
    const std::string command = "openssl dgst -sha256 -sign " + (*dir_ / (signer + ".pem")) +
                                " -out " + (*dir_ / "sig") + " " + (*dir_ / "input");
    EXPECT_EQ(std::system(command.c_str()), 0);
    return input + "." + textfmt::Base64URL(FileBytes(*dir_ / "sig"));
  }

  static inline testdir::TempDir* dir_ = nullptr;
  static inline std::map<std::string, JWK> keys_;
};

const Clock::time_point kNow = Clock::time_point(1'900'000'000s);

// Claims that pass at any time up to exp; the cases below change one member at a time.
nlohmann::json claimsAt(int64_t exp) {
  return {
      {"sub", "user_1"}, {"sid", "session_1"}, {"iss", kIssuer}, {"aud", kClient}, {"exp", exp}};
}

// Each refusal must give its exact text and no claims, except that an expired token keeps its
// claims.
TEST_F(VerifyTest, AcceptsOnlyASignedTokenOfThisIssuerForThisClient) {
  const int64_t now = 1'900'000'000;
  const nlohmann::json withKid = {{"alg", "RS256"}, {"kid", "a"}, {"typ", "JWT"}};
  const nlohmann::json noKid = {{"alg", "RS256"}};
  // Not RSA, though it carries a's numbers: it must be passed over.
  const JWK notRSA{"a", "EC", keys_["a"].n, keys_["a"].e};
  // "!!" isn't base64url, so no key can be built from this entry and the search must go on past
  // it.
  const JWK undecodable{"a", "RSA", "!!", "AQAB"};
  const JWKS both{{keys_["a"], keys_["b"]}};
  // A null value removes the member, so the "no exp" case tests a token without exp, not one
  // holding a null.
  auto with = [](nlohmann::json claims, const char* member, nlohmann::json value) {
    if (value.is_null())
      claims.erase(member);
    else
      claims[member] = value;
    return claims;
  };
  const std::string good = sign(withKid, claimsAt(now), "a");
  std::string tampered = sign(withKid, claimsAt(now), "a");
  // Swaps the middle part and keeps the header and signature. In "abc.def.gh" the dots are at 3
  // and 7, so 3 characters from position 4 are replaced. The new claims are well formed, which
  // leaves the signature as the reason to refuse.
  tampered.replace(tampered.find('.') + 1, tampered.rfind('.') - tampered.find('.') - 1,
                   textfmt::Base64URL(with(claimsAt(now), "sub", "user_2").dump()));
  // Keeps the last dot, so the token still has three parts and is refused for its empty signature,
  // not for the count.
  std::string unsignedToken = good.substr(0, good.rfind('.') + 1);

  // The defaults describe a token that should pass at kNow; a null err means acceptance.
  struct Case {
    const char* name;
    std::string token;
    JWKS keys;
    std::string issuer = kIssuer;
    Clock::time_point at = kNow;
    const char* err = nullptr;
  };
  // The order of keys matters in the case without kid: Verify must pass the non-RSA entry, the
  // undecodable one and b, whose signature check fails, before a fits. The two exp cases stand on
  // either side of the limit: 999 ms into the second passes, a full second later is expired.
  const Case cases[] = {
      {"signed with its kid", good, both},
      {"two parts", good.substr(0, good.rfind('.')), both, kIssuer, kNow, kNotSigned},
      {"four parts", good + ".x", both, kIssuer, kNow, kNotSigned},
      {"alg none", textfmt::Base64URL(R"({"alg":"none"})") + unsignedToken.substr(unsignedToken.find('.')),
       both, kIssuer, kNow, kNotSigned},
      {"alg HS256 over a good RSA signature",
       sign({{"alg", "HS256"}, {"kid", "a"}}, claimsAt(now), "a"), both, kIssuer, kNow, kNotSigned},
      {"no kid tries every RSA key in order", sign(noKid, claimsAt(now), "a"),
       JWKS{{notRSA, undecodable, keys_["b"], keys_["a"]}}},
      {"no kid and only a non-RSA entry holds the key", sign(noKid, claimsAt(now), "a"),
       JWKS{{notRSA, keys_["b"]}}, kIssuer, kNow, kNotSigned},
      {"a key that does not decode is skipped", good, JWKS{{undecodable, keys_["a"]}}},
      {"kid the set lacks", sign({{"alg", "RS256"}, {"kid", "c"}}, claimsAt(now), "a"), both,
       kIssuer, kNow, kNotSigned},
      {"kid of another key", sign({{"alg", "RS256"}, {"kid", "b"}}, claimsAt(now), "a"), both,
       kIssuer, kNow, kNotSigned},
      {"claims changed after signing", tampered, both, kIssuer, kNow, kNotSigned},
      {"no signature", unsignedToken, both, kIssuer, kNow, kNotSigned},
      {"exp is the current second", good, both, kIssuer, kNow + 999ms},
      {"exp a second ago", good, both, kIssuer, kNow + 1s, kExpired},
      {"no exp", sign(withKid, with(claimsAt(now), "exp", nullptr), "a"), both, kIssuer, kNow,
       kNotSigned},
      {"empty iss", sign(withKid, with(claimsAt(now), "iss", ""), "a"), both, kIssuer, kNow,
       kNotSigned},
      {"empty iss when no issuer is set", sign(withKid, with(claimsAt(now), "iss", ""), "a"), both,
       "", kNow, kNotSigned},
      {"no iss", sign(withKid, with(claimsAt(now), "iss", nullptr), "a"), both, kIssuer, kNow,
       kNotSigned},
      {"another issuer",
       sign(withKid, with(claimsAt(now), "iss", "https://other.example.test"), "a"), both, kIssuer,
       kNow, kNotSigned},
      {"iss with a trailing slash",
       sign(withKid, with(claimsAt(now), "iss", std::string(kIssuer) + "/"), "a"), both},
      {"expected issuer with a trailing slash", good, both, std::string(kIssuer) + "/"},
      {"another client's token", sign(withKid, with(claimsAt(now), "aud", "client_02"), "a"), both,
       kIssuer, kNow, kNotSigned},
      {"no aud", sign(withKid, with(claimsAt(now), "aud", nullptr), "a"), both, kIssuer, kNow,
       kNotSigned},
      {"aud a list holding the client",
       sign(withKid, with(claimsAt(now), "aud", nlohmann::json::array({"x", kClient})), "a"), both},
      {"claims not an object", sign(withKid, "user_1", "a"), both, kIssuer, kNow, kNotSigned},
      {"sub not a text", sign(withKid, with(claimsAt(now), "sub", 7), "a"), both, kIssuer, kNow,
       kNotSigned},
  };
  for (const auto& c : cases) {
    // Adds the case's name to a failure message, as the cases share the same checks.
    SCOPED_TRACE(c.name);
    const Verified got = Verify(c.token, c.keys, c.issuer, kClient, c.at);
    if (!c.err) {
      ASSERT_FALSE(got.err) << got.err->message();
      EXPECT_EQ(got.claims.sub, "user_1");
      EXPECT_EQ(got.claims.sid, "session_1");
      EXPECT_EQ(got.claims.exp, now);
      continue;
    }
    ASSERT_TRUE(got.err);
    EXPECT_EQ(got.err->message(), c.err);
    // Only an expired token tells what it holds.
    EXPECT_EQ(got.claims.sub, std::string_view(c.err) == kExpired ? "user_1" : "");
  }
}

TEST_F(VerifyTest, PeekReadsClaimsUncheckedAndExpiryFallsBackToFourMinutes) {
  // Signed by b, though no key set is passed below: neither function looks at the signature.
  const std::string token = sign({{"alg", "RS256"}}, claimsAt(1'900'000'500), "b");
  const Claims peeked = Peek(token);
  EXPECT_EQ(peeked.sub, "user_1");
  EXPECT_EQ(peeked.iss, kIssuer);
  EXPECT_EQ(Expiry(token, kNow), Clock::time_point(1'900'000'500s));

  // The third part is empty, which is enough for Peek, since it needs three parts but decodes just
  // the middle one.
  const std::string noExp = "e30." + textfmt::Base64URL(R"({"sub":"user_1"})") + ".";
  EXPECT_EQ(Peek(noExp).sub, "user_1");
  EXPECT_EQ(Expiry(noExp, kNow), kNow + 4min);
  // 1e15 seconds fits in the whole number claimsOf makes but lies beyond what the clock can hold,
  // so Expiry gives the clock's last moment.
  const std::string farOff = "e30." + textfmt::Base64URL(R"({"exp":1e15})") + ".";
  EXPECT_EQ(Expiry(farOff, kNow), Clock::time_point::max());
  // Too few parts, a middle part that doesn't decode, and an empty text: each reads as no claims
  // and takes the four-minute fallback.
  for (std::string_view bad :
       {std::string_view("e30.e30"), std::string_view("e30.!!.x"), std::string_view("")}) {
    EXPECT_EQ(Peek(bad).sub, "") << bad;
    EXPECT_EQ(Expiry(bad, kNow), kNow + 4min) << bad;
  }
}

// Unknown members such as "use" and "x" are dropped, and a key without kid or n is kept with those
// empty, not refused. Writing the set and parsing it again must give the same keys.
TEST(JWKS, KeepsTheFourMembersOfEachKeyInOrder) {
  auto set = ParseJWKS(
      R"({"keys":[{"kid":"a","kty":"RSA","n":"AQ","e":"AQAB","use":"sig"},{"kty":"EC","x":"1"}]})");
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_EQ(set->keys.size(), 2u);
  EXPECT_EQ(set->keys[0].n, "AQ");
  EXPECT_EQ(set->keys[1].kty, "EC");
  EXPECT_EQ(set->keys[1].kid, "");
  const std::string text = JWKSText(*set);
  EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
  EXPECT_EQ(text.find("use"), std::string::npos);
  auto back = ParseJWKS(text);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->keys.size(), 2u);
  EXPECT_EQ(back->keys[0].kid, "a");
  EXPECT_EQ(back->keys[0].e, "AQAB");
  // An empty text, a top level that isn't an object, keys that aren't a list, a key that isn't an
  // object, and a text cut short.
  for (std::string_view bad : {"", "[]", R"({"keys":{}})", R"({"keys":[1]})", "{"})
    EXPECT_FALSE(ParseJWKS(bad)) << bad;
}

}  // namespace
}  // namespace tulvo::account
