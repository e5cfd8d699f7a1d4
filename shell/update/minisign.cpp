/*
 * Parses minisign key and signature texts and checks a package against them with libsodium.
 * VerifyMinisign reads both texts, compares their key ids, then checks one signature over the
 * package or its digest and a second over the first signature plus the trusted comment. Only after
 * both does it return that comment. SignedVersion reads the version from it and checks nothing
 * itself, so it should be given VerifyMinisign's result.
 */
#include "shell/update/minisign.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tulvo::shell {

namespace {

constexpr char kBadEncoding[] = "Invalid encoding in minisign data";
// Decoded, a key is 2 + 8 + 32 = 42 bytes and a signature 2 + 8 + 64 = 74, the first two naming
// the algorithm.
constexpr size_t kKeyId = 8, kKeyLen = crypto_sign_PUBLICKEYBYTES, kSigLen = crypto_sign_BYTES;

struct PublicKey {
  std::string id;
  std::string key;
};

struct Signature {
  std::string alg, id, sig, trusted, global;
};

// The lines of a file, each without its line ending.
std::vector<std::string_view> lines(std::string_view text) {
  // The views point into text, which must outlive them. A final newline adds no empty line, but
  // empty lines in between are kept.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == text.npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A key file, or its key line alone.
errs::Result<PublicKey> readKey(std::string_view text) {
  auto ls = lines(text);
  size_t at = !ls.empty() && ls[0].starts_with("untrusted comment:") ? 1 : 0;
  if (at >= ls.size()) return errs::Error(kBadEncoding);
  auto raw = DecodeBase64(trimmed(ls[at]));
  // The exact size keeps the substr calls below in range and gives verified the key length it
  // counts on.
  if (!raw || raw->size() != 2 + kKeyId + kKeyLen) return errs::Error(kBadEncoding);
  if (raw->substr(0, 2) != "Ed") return errs::Error("Unexpected signature algorithm");
  return PublicKey{raw->substr(2, kKeyId), raw->substr(2 + kKeyId)};
}

errs::Result<Signature> readSignature(std::string_view text) {
  auto ls = lines(text);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (ls.size() < 4 || !ls[0].starts_with("untrusted comment:") || !ls[2].starts_with(kTrusted))
    return errs::Error(kBadEncoding);
  auto raw = DecodeBase64(trimmed(ls[1]));
  auto global = DecodeBase64(trimmed(ls[3]));
  if (!raw || raw->size() != 2 + kKeyId + kSigLen || !global || global->size() != kSigLen)
    return errs::Error(kBadEncoding);
  // The trusted comment is kept untrimmed, as the second signature covers its exact bytes.
  Signature s{raw->substr(0, 2), raw->substr(2, kKeyId), raw->substr(2 + kKeyId),
              std::string(ls[2].substr(kTrusted.size())), *global};
  if (s.alg != "Ed" && s.alg != "ED") return errs::Error("Unexpected signature algorithm");
  return s;
}

// libsodium is not told the lengths of sig and key: it reads 64 and 32 bytes, which the two
// readers have ensured.
bool verified(std::string_view sig, std::string_view message, std::string_view key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Gives 1 when already initialised, so repeated calls are fine. readKey comes through here
  // before VerifyMinisign hashes or verifies.
  if (sodium_init() < 0) return std::nullopt;
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium does not fail on trailing characters but stops there, so the
  // end has to be compared too.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

errs::Result<std::string> VerifyMinisign(std::string_view package, std::string_view signature,
                                         std::string_view publicKey) {
  auto key = readKey(publicKey);
  if (!key) return key.error();
  auto sig = readSignature(signature);
  if (!sig) return sig.error();
  if (sig->id != key->id)
    return errs::Error("The signature was created with a different key than the one provided");
  // The legacy kind signs the package itself, the pre-hashed one its digest;
  // either is read in place, never copied, as a package may be gigabytes.
  std::string_view message = package;
  // Declared outside the if, because message may still point into it afterwards.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  if (sig->alg == "ED") {
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                       nullptr, 0);
    message = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
  }
  if (!verified(sig->sig, message, key->key) ||
      !verified(sig->global, sig->sig + sig->trusted, key->key))
    return errs::Error("The signature verification failed");
  return sig->trusted;
}

// With the fields file:p and version:0.1.131 the first is passed over and the second gives
// 0.1.131.
std::optional<std::string> SignedVersion(std::string_view trusted) {
  for (;;) {
    size_t tab = trusted.find('\t');
    std::string_view field = trusted.substr(0, tab);
    if (field.starts_with("version:")) return std::string(field.substr(8));
    if (tab == trusted.npos) return std::nullopt;
    trusted.remove_prefix(tab + 1);
  }
}

}  // namespace tulvo::shell
