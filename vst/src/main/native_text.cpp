/*
 * Copies a native text rune by rune, with U+FFFD where decoding fails, and then frees the
 * original.
 */
#include "vst/src/main/native_text.h"

#include "internal/textfmt/textfmt.h"
#include "vst/src/host/entry.h"

namespace tulvo::vst {

std::optional<std::string> take_native_text(char* text) {
  if (!text) return std::nullopt;
  std::string_view raw(text);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t at = 0; at < raw.size();) {
    textfmt::Rune r = textfmt::decode(raw, at);
    if (r.cp < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(raw.substr(at, r.len));
    at += r.len;
  }
  // Freed last, because raw is only a view into this memory.
  vst_free(text);
  return out;
}

}  // namespace tulvo::vst
