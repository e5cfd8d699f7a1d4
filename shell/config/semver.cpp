/*
 * Parses version text into a SemVer, orders two of them and writes one back as text. ParseSemVer
 * cuts from the right, build first and then pre-release, and passes each piece to the checks in
 * the unnamed namespace. Comparison leans on those checks: comparePre expects identifiers that are
 * not empty and numbers without leading zeros.
 */
#include "shell/config/semver.h"

#include <charconv>

namespace tulvo::shell {

namespace {

std::optional<uint64_t> number(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is no digit, so "12x" gives 12 with end short of
  // the text; a value over 64 bits sets ec.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool numeric(std::string_view id) {
  return !id.empty() && id.find_first_not_of("0123456789") == id.npos;
}

// Dot-separated identifiers of letters, digits and "-", numbers without
// leading zeros.
bool identifiers(std::string_view text, bool numbersStrict) {
  // An empty piece fails, so "", "a..b" and a trailing dot as in "a." are all refused.
  for (size_t at = 0;;) {
    size_t dot = text.find('.', at);
    std::string_view id = text.substr(at, dot == text.npos ? text.npos : dot - at);
    if (id.empty() ||
        id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-") !=
            id.npos)
      return false;
    if (numbersStrict && numeric(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == text.npos) return true;
    at = dot + 1;
  }
}

// Identifier by identifier: numbers as numbers and below words, words in
// ASCII order, and more identifiers rank higher.
std::strong_ordering comparePre(std::string_view a, std::string_view b) {
  for (;;) {
    size_t da = a.find('.'), db = b.find('.');
    std::string_view ia = a.substr(0, da), ib = b.substr(0, db);
    bool na = numeric(ia), nb = numeric(ib);
    std::strong_ordering c = std::strong_ordering::equal;
    // Without leading zeros the longer number is the larger, so 9 ranks below 10 with no
    // conversion and no overflow at any length.
    if (na && nb)
      c = ia.size() != ib.size() ? ia.size() <=> ib.size() : ia <=> ib;
    else if (na != nb)
      c = na ? std::strong_ordering::less : std::strong_ordering::greater;
    else
      c = ia <=> ib;
    if (c != 0) return c;
    // Equal so far and one side has ended: "alpha" ranks below "alpha.1".
    if (da == a.npos || db == b.npos)
      return (da == a.npos) == (db == b.npos)
                 ? std::strong_ordering::equal
                 : (da == a.npos ? std::strong_ordering::less : std::strong_ordering::greater);
    a.remove_prefix(da + 1);
    b.remove_prefix(db + 1);
  }
}

}  // namespace

std::strong_ordering SemVer::operator<=>(const SemVer& o) const {
  if (auto c = major <=> o.major; c != 0) return c;
  if (auto c = minor <=> o.minor; c != 0) return c;
  if (auto c = patch <=> o.patch; c != 0) return c;
  if (pre.empty() != o.pre.empty())
    return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (pre.empty()) return std::strong_ordering::equal;
  return comparePre(pre, o.pre);
}

std::string SemVer::Text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

std::optional<SemVer> ParseSemVer(std::string_view text) {
  SemVer v;
  // Build goes first because it may hold a dash: "1.0.0+a-b" has no pre-release.
  if (auto plus = text.find('+'); plus != text.npos) {
    v.build = text.substr(plus + 1);
    if (!identifiers(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != text.npos) {
    v.pre = text.substr(dash + 1);
    if (!identifiers(v.pre, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto first = text.find('.');
  auto second = first == text.npos ? text.npos : text.find('.', first + 1);
  if (second == text.npos) return std::nullopt;
  auto major = number(text.substr(0, first));
  auto minor = number(text.substr(first + 1, second - first - 1));
  auto patch = number(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major, v.minor = *minor, v.patch = *patch;
  return v;
}

}  // namespace tulvo::shell
