/*
 * Turns free text into a file name, one character for one after trimming, so only blank text
 * reaches the fallback.
 */
#include "internal/ops/safe_name.h"

#include "internal/textfmt/textfmt.h"

namespace tulvo::ops {

std::string SafeName(std::string_view text) {
  std::string out = textfmt::TrimSpace(text);
  for (char& c : out)
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return out.empty() ? "timeline" : out;
}

}  // namespace tulvo::ops
