/*
 * Loads a project's engine and makes random hex secrets.
 */
#include "internal/server/host.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace tulvo::server {

std::shared_ptr<engine::Engine> Server::E() const {
  if (!proj) return nullptr;
  return proj->Eng.load();
}

std::string NewSecret() {
  unsigned char b[32];
  if (RAND_bytes(b, sizeof b) != 1) std::abort();  // no secure randomness: no safe token
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    // High half first: byte 0x3f becomes "3f", so 32 bytes give 64 digits.
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

}  // namespace tulvo::server
