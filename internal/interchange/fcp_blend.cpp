/*
 * Keeps the one table that pairs blend names with FCPXML mode numbers, built on the first call and
 * shared by reference.
 */
#include "internal/interchange/fcp_blend.h"

namespace tulvo::interchange {

const std::map<std::string, int, std::less<>>& FCPBlend() {
  static const std::map<std::string, int, std::less<>> table = {
      {"normal", 0},  {"darken", 3},   {"multiply", 4},    {"add", 8},         {"lighten", 9},
      {"screen", 10}, {"overlay", 14}, {"soft_light", 15}, {"hard_light", 16}, {"difference", 22},
  };
  return table;
}

}  // namespace tulvo::interchange
