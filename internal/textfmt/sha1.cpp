/*
 * Hashes the text with OpenSSL's one-shot digest call and spells the result in hexadecimal.
 */
#include "internal/textfmt/sha1.h"

#include <openssl/evp.h>

namespace tulvo::textfmt {

std::string Sha1Hex(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), md, &n, EVP_sha1(), nullptr);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (unsigned int i = 0; i < n; ++i) {
    // The high four bits come first, so 0xa9 becomes "a9".
    out += digits[md[i] >> 4];
    out += digits[md[i] & 15];
  }
  return out;
}

}  // namespace tulvo::textfmt
