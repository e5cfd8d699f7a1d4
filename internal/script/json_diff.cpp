/*
 * Walks two JSON values side by side and appends a patch operation wherever they part. Each level
 * adds one escaped step to the path and writes to the same list, so the operations stand in the
 * order they have to be applied.
 */
#include "internal/script/json_diff.h"

#include <set>

namespace tulvo::script {

// Works in one pass, so a "~" it has just written is never escaped again: "~1" becomes "~01".
std::string PointerKey(const std::string& key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

void JSONDiff(const nlohmann::json& a, const nlohmann::json& b, const std::string& path,
              std::vector<PatchOp>& out) {
  if (a.is_object() && b.is_object()) {
    // std::string's order is the bytes' order, unsigned.
    std::set<std::string> keys;
    for (auto it = a.begin(); it != a.end(); ++it) keys.insert(it.key());
    for (auto it = b.begin(); it != b.end(); ++it) keys.insert(it.key());
    for (const std::string& k : keys) {
      const std::string at = path + "/" + PointerKey(k);
      auto inA = a.find(k);
      auto inB = b.find(k);
      if (inB == b.end())
        out.push_back({"remove", at, nullptr});
      else if (inA == a.end())
        out.push_back({"add", at, *inB});
      else
        JSONDiff(*inA, *inB, at, out);
    }
    return;
  }
  if (a.is_array() && b.is_array()) {
    // Elements are matched by position, not by content: [1,2] to [0,1,2] gives two replaces and an
    // add of 2 at the end.
    const size_t m = std::min(a.size(), b.size());
    for (size_t i = 0; i < m; ++i) JSONDiff(a[i], b[i], path + "/" + std::to_string(i), out);
    for (size_t i = m; i < b.size(); ++i)
      out.push_back({"add", path + "/" + std::to_string(i), b[i]});
    // Going down keeps the remaining indexes valid: three elements cut to one are removed as /2,
    // then /1.
    for (size_t i = a.size(); i > m; --i)
      out.push_back({"remove", path + "/" + std::to_string(i - 1), nullptr});
    return;
  }
  if (a != b) out.push_back({"replace", path, b});
}

}  // namespace tulvo::script
