// A file's bytes and a SHA-256 digest, for tests that serve files and check
// what arrived. Link with OpenSSL's libcrypto.
#pragma once

#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace tulvo::testdir {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lower-case hexadecimal.
inline std::string Sha256Hex(const std::string& bytes) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
  std::string out;
  char two[3];
  for (unsigned char b : md) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

}  // namespace tulvo::testdir
