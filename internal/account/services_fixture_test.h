// Stand-ins for the identity service (OAuth 2.0 authorisation code with
// PKCE, device authorisation, refresh, a JWKS of RSA keys made here) and
// the maker's cloud (devices and hand-off), on loopback.
#pragma once

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/account/verify.h"
#include "internal/testdir/stand_in.h"
#include "internal/textfmt/base64.h"

namespace tulvo::account::testing {

using nlohmann::json;
using testdir::StandIn;

// The provider uses this in three places that must agree: the key set's path, the token's aud and
// the client_id it demands.
inline constexpr const char* kClient = "client_test";

// An RSA key made for the test, and its public half as a JWK.
struct Key {
  std::string kid;
  // Owned by this object and freed in its destructor.
  EVP_PKEY* pkey = nullptr;
  JWK jwk;

  explicit Key(std::string id) : kid(std::move(id)) {
    // The key must exist before the next line, since number reads n and e out of it.
    pkey = EVP_RSA_gen(2048);
    jwk = JWK{kid, "RSA", number(OSSL_PKEY_PARAM_RSA_N), number(OSSL_PKEY_PARAM_RSA_E)};
  }
  ~Key() { EVP_PKEY_free(pkey); }

  // Gives a compact signed token: header, claims and signature, each in base64url and joined by
  // dots. The signature covers the first two parts with their dot, so the input must not change
  // after signing.
  std::string Sign(const json& header, const json& claims) const {
    std::string input =
        textfmt::Base64URL(header.dump()) + "." + textfmt::Base64URL(claims.dump());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, pkey);
    size_t n = 0;
    // With no buffer the call only reports the most bytes a signature can take; the second call
    // writes it and sets n to the real length, to which the text is then cut.
    EVP_DigestSign(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(input.data()),
                   input.size());
    std::string sig(n, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &n,
                   reinterpret_cast<const unsigned char*>(input.data()), input.size());
    EVP_MD_CTX_free(ctx);
    sig.resize(n);
    return input + "." + textfmt::Base64URL(sig);
  }

 private:
  std::string number(const char* name) {
    BIGNUM* bn = nullptr;
    // The call allocates the number because bn is null, so it is freed below.
    EVP_PKEY_get_bn_param(pkey, name, &bn);
    std::string bytes(size_t(BN_num_bytes(bn)), '\0');
    // Writes big-endian bytes without leading zeros, the form a JWK asks for in n and e.
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    return textfmt::Base64URL(bytes);
  }
};

// Splits the part after "?" into unescaped pairs: "/cb?code=a%20b&state" gives code "a b" and
// state "". A repeated name keeps its last value, and "+" stays as it is.
inline std::map<std::string, std::string> query(const std::string& target) {
  std::map<std::string, std::string> q;
  auto at = target.find('?');
  if (at == std::string::npos) return q;
  std::string rest = target.substr(at + 1);
  auto unescape = [](std::string s) {
    std::string out;
    // A "%" with fewer than two characters after it is copied unchanged.
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i] == '%' && i + 2 < s.size()) {
        out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    return out;
  };
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('&', start);
    std::string kv = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto eq = kv.find('=');
    q[unescape(kv.substr(0, eq))] = eq == std::string::npos ? "" : unescape(kv.substr(eq + 1));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return q;
}

// The identity service. Tokens are signed with the key named signer and
// the key set lists the keys named in published.
struct Provider {
  Key a{"a"}, b{"b"};
  // Held by serve while it reads and changes the fields below, except during the refresh delay.
  std::mutex mu;
  std::string signer = "a";
  std::vector<std::string> published = {"a"};
  json claims = json::object();  // merged over the usual ones
  int64_t lifetime = 3600;       // seconds an access token lasts
  std::string code = "code-1";   // the authorisation code it hands out
  std::string challenge;         // from the sign-in page the test visited
  std::string refresh = "refresh-1";
  int issued = 1;
  int refreshes = 0;
  std::chrono::milliseconds refreshTakes{0};
  json refreshRefusal;  // when set, every refresh is refused with it (400)
  json device = {{"device_code", "dev-1"}, {"user_code", "ABCD-EFGH"},
                 {"verification_uri", "https://id.example/device"},
                 {"verification_uri_complete", "https://id.example/device?c=ABCD-EFGH"},
                 {"expires_in", 300}, {"interval", 1}};
  std::deque<json> polls;  // answers to device-code polls; an empty one is a success
  std::vector<std::chrono::steady_clock::time_point> polledAt;
  int jwksFetches = 0;
  int authenticates = 0;
  // Declared last so that the fields its handler uses are built before it and outlive it.
  StandIn server{[this](const StandIn::Asked& a, const StandIn::Send& send) { serve(a, send); }};

  std::string URL() const { return server.URL(); }

  // Takes no lock, because serve calls it through tokens with mu already held and the mutex is not
  // recursive.
  std::string Token(const std::string& sub = "user_1") {
    const Key& k = signer == "a" ? a : b;
    json c = {{"sub", sub},
              {"sid", "session_1"},
              {"iss", URL()},
              {"aud", kClient},
              {"exp", std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                              .count() +
                          lifetime}};
    // A merge patch replaces a usual claim or, with null, removes it: {"aud": null} gives a token
    // without an audience. A negative lifetime gives one that has already expired.
    c.merge_patch(claims);
    return k.Sign({{"alg", "RS256"}, {"kid", k.kid}, {"typ", "JWT"}}, c);
  }

  json tokens() {
    return {{"access_token", Token()},
            {"refresh_token", refresh},
            {"user",
             {{"id", "user_1"},
              {"email", "ada@example.com"},
              {"first_name", "Ada"},
              {"last_name", "Lovelace"},
              {"profile_picture_url", "https://pic.example/ada"}}}};
  }

  // Picks the answer by exact path, then by grant type. The lock is held from here on, so requests
  // are handled one at a time save for the refresh delay.
  void serve(const StandIn::Asked& asked, const StandIn::Send& send) {
    std::unique_lock lock(mu);
    if (asked.target == std::string("/sso/jwks/") + kClient) {
      ++jwksFetches;
      json keys = json::array();
      // Only the listed keys go out. With signer "b" and published still {"a"}, tokens carry a kid
      // that the key set lacks.
      for (auto& kid : published) {
        const JWK& k = kid == "a" ? a.jwk : b.jwk;
        keys.push_back({{"kid", k.kid}, {"kty", k.kty}, {"n", k.n}, {"e", k.e}, {"use", "sig"}});
      }
      send(StandIn::Reply(200, json{{"keys", keys}}.dump()));
      return;
    }
    if (asked.target == "/user_management/authorize/device") {
      send(StandIn::Reply(200, device.dump()));
      return;
    }
    if (asked.target != "/user_management/authenticate") {
      send(StandIn::Reply(404, R"({"message":"no such path"})"));
      return;
    }
    // Counted before any check, so refused requests are included.
    ++authenticates;
    json body = json::parse(asked.body, nullptr, false);
    std::string grant = body.value("grant_type", "");
    // The client must act as a public one: sending a client_secret is refused just like a wrong
    // client_id.
    if (body.value("client_id", "") != kClient || body.contains("client_secret")) {
      send(StandIn::Reply(400, R"({"error":"invalid_client"})"));
      return;
    }
    if (grant == "authorization_code") {
      unsigned char d[SHA256_DIGEST_LENGTH];
      std::string verifier = body.value("code_verifier", "");
      // The PKCE check: the base64url SHA-256 of the verifier must equal the challenge from the
      // sign-in page. A wrong code and a wrong verifier get the same refusal.
      SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), d);
      if (body.value("code", "") != code ||
          textfmt::Base64URL(std::string(reinterpret_cast<char*>(d), sizeof d)) != challenge) {
        send(StandIn::Reply(400, R"({"error":"invalid_grant","error_description":"bad code"})"));
        return;
      }
      send(StandIn::Reply(200, tokens().dump()));
      return;
    }
    if (grant == "urn:ietf:params:oauth:grant-type:device_code") {
      // The time is noted for each poll, whatever its answer, so a test can measure the gaps
      // between them.
      polledAt.push_back(std::chrono::steady_clock::now());
      // An empty queue means success. With one {"error":"authorization_pending"} queued, the first
      // poll gets a 400 with it and the second gets the tokens.
      json next = json::object();
      if (!polls.empty()) {
        next = polls.front();
        polls.pop_front();
      }
      if (!next.empty()) {
        send(StandIn::Reply(400, next.dump()));
        return;
      }
      send(StandIn::Reply(200, tokens().dump()));
      return;
    }
    if (grant == "refresh_token") {
      ++refreshes;
      // Copied while locked, then the lock is let go for the wait, so other requests can be served
      // or arrive meanwhile. The token is compared only after locking again: of two refreshes sent
      // with the same token, the first rotates it and the second is refused.
      auto takes = refreshTakes;
      lock.unlock();
      std::this_thread::sleep_for(takes);
      lock.lock();
      // Refresh tokens rotate: the old one is refused once used.
      if (!refreshRefusal.is_null() || body.value("refresh_token", "") != refresh) {
        json refusal = refreshRefusal.is_null()
                           ? json{{"error", "invalid_grant"}, {"error_description", "used"}}
                           : refreshRefusal;
        // A refusal may carry its own status: {"status": 500} is answered with 500, and one
        // without it with 400.
        send(StandIn::Reply(refusal.value("status", 400), refusal.dump()));
        return;
      }
      // The new token must be in place before tokens() reads it. As issued starts at 1, the first
      // refresh hands out "refresh-2".
      refresh = "refresh-" + std::to_string(++issued);
      send(StandIn::Reply(200, tokens().dump()));
      return;
    }
    send(StandIn::Reply(400, R"({"error":"unsupported_grant_type"})"));
  }
};

// The maker's cloud: devices and the hand-off.
struct Cloud {
  std::mutex mu;
  // This and the next two lists grow by one entry a request, so the same index in each belongs to
  // the same request.
  std::vector<std::string> asked;  // "METHOD target"
  std::vector<json> bodies;
  std::vector<std::string> bearers;
  json devices = json::array();
  std::string handoffURL;  // empty: the site's own link
  // Declared last for the same reason as the provider's: its handler uses the fields above.
  StandIn server{[this](const StandIn::Asked& a, const StandIn::Send& send) { serve(a, send); }};

  std::string URL() const { return server.URL(); }
  std::vector<std::string> Asked() {
    // Returns a copy made under the lock, so a test can look at it while requests still come in.
    std::lock_guard lock(mu);
    return asked;
  }

  void serve(const StandIn::Asked& a, const StandIn::Send& send) {
    std::lock_guard lock(mu);
    asked.push_back(a.method + " " + a.target);
    // An empty body is recorded as null, which keeps the three lists in step.
    bodies.push_back(json::parse(a.body.empty() ? "null" : a.body, nullptr, false));
    bearers.push_back(a.Header("authorization"));
    if (a.method == "GET" && a.target == "/api/account/devices")
      send(StandIn::Reply(200, json{{"devices", devices}}.dump()));
    else if (a.target == "/api/account/handoff")
      send(StandIn::Reply(
          200, json{{"url", handoffURL.empty() ? URL() + "/api/account/handoff?code=once"
                                               : handoffURL}}
                   .dump()));
    else
      send(StandIn::Reply(200, ""));
  }
};

}  // namespace tulvo::account::testing
