// Versions as numbers that compare (major.minor.patch[-pre][+build]).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tulvo::shell {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // after "-", empty when none
  std::string build;  // after "+", empty when none; never compared

  // A release ranks above its pre-releases; pre-releases compare
  // identifier by identifier.
  std::strong_ordering operator<=>(const SemVer& o) const;
  bool operator==(const SemVer& o) const { return (*this <=> o) == 0; }
  std::string Text() const;
};

std::optional<SemVer> ParseSemVer(std::string_view text);

}  // namespace tulvo::shell
