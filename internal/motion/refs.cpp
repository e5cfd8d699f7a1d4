/*
 * Walks page text with string_view searches: find a fixed opening, test the characters behind it,
 * then take a match or look further on. ParamsBlock leans on namesParams to pick the tag, while
 * LibRefs and FontRefs differ only in the prefix and extensions they hand to fileRefs. No state is
 * kept between calls.
 */
#include "internal/motion/refs.h"

#include <array>
#include <span>

namespace tulvo::motion {

namespace {

bool isQuote(char c) { return c == '"' || c == '\''; }

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool isFileChar(char c) { return isNameChar(c) || c == '.'; }

// Whether a start tag's inside holds id= and tulvo-params in quotes.
bool namesParams(std::string_view tag) {
  constexpr std::string_view id = "id=";
  constexpr std::string_view value = "tulvo-params";
  for (size_t at = tag.find(id); at != std::string_view::npos; at = tag.find(id, at + 1)) {
    std::string_view rest = tag.substr(at + id.size());
    // The + 2 leaves room for both quotes, so rest[value.size() + 1] stays in range. The two
    // quotes need not be of the same kind.
    if (rest.size() >= value.size() + 2 && isQuote(rest[0]) &&
        rest.substr(1, value.size()) == value && isQuote(rest[value.size() + 1]))
      return true;
  }
  return false;
}

// Each match of prefix, then a run of file characters of which the longest
// part ending in one of the extensions (with at least one character before
// its dot) is the name, as a greedy pattern takes it.
std::vector<std::string> fileRefs(std::string_view text, std::string_view prefix,
                                  std::span<const std::string_view> extensions) {
  std::vector<std::string> names;
  size_t from = 0;
  while (true) {
    size_t at = text.find(prefix, from);
    if (at == std::string_view::npos) break;
    size_t start = at + prefix.size();
    size_t end = start;
    while (end < text.size() && isFileChar(text[end])) ++end;
    size_t best = 0;
    // Tries the longest length first and stops at the first hit. For "lib/a.min.js.map" the run is
    // 12 characters; lengths 12 to 9 fail and 8 gives "a.min.js".
    for (size_t len = end - start; len > 0 && !best; --len) {
      std::string_view candidate = text.substr(start, len);
      for (auto ext : extensions)
        if (candidate.size() > ext.size() && candidate.ends_with(ext)) best = len;
    }
    if (best) {
      names.emplace_back(text.substr(start, best));
      from = start + best;
    } else {
      // No name here, so only one character is skipped: the run just read may itself hold the
      // prefix's start.
      from = at + 1;
    }
  }
  return names;
}

}  // namespace

std::optional<std::string_view> ParamsBlock(std::string_view page) {
  constexpr std::string_view open = "<script";
  constexpr std::string_view close = "</script>";
  for (size_t at = page.find(open); at != std::string_view::npos; at = page.find(open, at + 1)) {
    size_t tagEnd = page.find('>', at + open.size());
    // With no '>' from here on, no later tag could close either, so the search ends instead of
    // trying the next one.
    if (tagEnd == std::string_view::npos) return std::nullopt;
    if (!namesParams(page.substr(at + open.size(), tagEnd - at - open.size()))) continue;
    size_t textEnd = page.find(close, tagEnd + 1);
    if (textEnd == std::string_view::npos) return std::nullopt;
    // A view into page, not a copy: it is valid only while the caller's text lives.
    return page.substr(tagEnd + 1, textEnd - tagEnd - 1);
  }
  return std::nullopt;
}

std::vector<std::string> InputRefs(std::string_view text) {
  constexpr std::string_view call = "tulvo.input(";
  std::vector<std::string> names;
  for (size_t at = text.find(call); at != std::string_view::npos; at = text.find(call, at + 1)) {
    size_t i = at + call.size();
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i >= text.size() || !isQuote(text[i])) continue;
    size_t start = ++i;
    while (i < text.size() && isNameChar(text[i])) ++i;
    // Drops an empty name and one broken off by another character, as in "a b", then goes on to
    // the next call.
    if (i == start || i >= text.size() || !isQuote(text[i])) continue;
    names.emplace_back(text.substr(start, i - start));
  }
  return names;
}

std::vector<std::string> LibRefs(std::string_view text) {
  static constexpr std::array<std::string_view, 2> extensions{".js", ".mjs"};
  return fileRefs(text, "lib/", extensions);
}

std::vector<std::string> FontRefs(std::string_view text) {
  // ".woff" and ".woff2" may stand in either order, since fileRefs tries "a.woff2" whole before
  // the shorter "a.woff".
  static constexpr std::array<std::string_view, 4> extensions{".ttf", ".otf", ".woff", ".woff2"};
  return fileRefs(text, "fonts/", extensions);
}

}  // namespace tulvo::motion
