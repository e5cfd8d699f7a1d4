/*
 * Parses both documents, diffs them from the root and cuts a long result to its first kPatchOps
 * operations.
 */
#include "internal/script/otio_patch.h"

#include <nlohmann/json.hpp>

#include "internal/script/json_diff.h"

namespace tulvo::script {

OtioPatched OtioPatch(std::string_view before, std::string_view after) {
  // With exceptions turned off, bad input gives a discarded value, tested below.
  const nlohmann::json a = nlohmann::json::parse(before, nullptr, false);
  const nlohmann::json b = nlohmann::json::parse(after, nullptr, false);
  OtioPatched out;
  if (a.is_discarded() || b.is_discarded()) return out;
  JSONDiff(a, b, "", out.ops);
  if (out.ops.size() > kPatchOps) {
    out.ops.resize(kPatchOps);
    out.cut = true;
  }
  return out;
}

}  // namespace tulvo::script
