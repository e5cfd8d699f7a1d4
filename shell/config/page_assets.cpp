/*
 * Unpacks built-in page files on request and builds the content-security policy from the script
 * digests. Read keeps no cache, so each call decompresses the file anew.
 */
#include "shell/config/page_assets.h"

#include <brotli/decode.h>

namespace tulvo::shell {

std::optional<std::string> PageAssets::Read(std::string_view path) const {
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  size_t availableIn = it->second.size();
  auto* next = reinterpret_cast<const uint8_t*>(it->second.data());
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The whole body is given as input at once, so a pass asks for another only when its 64 KiB
  // block was too small. A truncated body asks for more input instead, which ends the loop and
  // yields none below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t block[65536];
    size_t availableOut = sizeof block;
    uint8_t* into = block;
    result =
        BrotliDecoderDecompressStream(state, &availableIn, &next, &availableOut, &into, nullptr);
    out.append(reinterpret_cast<char*>(block), sizeof block - availableOut);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string PageAssets::Policy() const {
  std::string scripts = "script-src 'self'";
  for (const auto& d : scriptDigests) scripts += " " + d;
  return "default-src 'self'; " + scripts +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
         "connect-src 'self'; object-src 'none'; base-uri 'none'";
}

}  // namespace tulvo::shell
