// What the tests of the fast checks read of their findings.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"

namespace tulvo::engine::testing {

// One finding as "id at: msg".
inline std::string line(const Finding& f) { return fmt::format("{} {}: {}", f.id, f.at, f.msg); }

// The findings of one check by frame, and by id among those on one frame,
// whose order Check leaves open.
inline std::vector<std::string> found(const Sources& s, const Timeline& t, std::string_view check) {
  std::vector<Finding> of;
  for (const Finding& f : Check(s, t))
    if (f.check == check) of.push_back(f);
  std::stable_sort(of.begin(), of.end(), [](const Finding& a, const Finding& b) {
    return a.at != b.at ? a.at < b.at : a.id < b.id;
  });
  std::vector<std::string> out;
  for (const Finding& f : of) out.push_back(line(f));
  return out;
}

}  // namespace tulvo::engine::testing
