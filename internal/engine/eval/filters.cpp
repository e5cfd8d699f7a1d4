/*
 * Decides whether a clip's filter text may go to FFmpeg by reading it on two levels, as FFmpeg's
 * own parser does. CheckPlugin walks the chain comma by comma, looks up each name in PluginFilters
 * and hands the options, with one level of escapes undone, to checkOptions, which splits them at
 * colons and undoes the second level. Both levels read through ffToken, and the first refusal ends
 * the walk. dropFilter and dropFilters act on the same verdict, clearing a refused chain from the
 * clip.
 */
#include "internal/engine/eval/filters.h"

#include <algorithm>
#include <cctype>

#include "internal/engine/model/refusal.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

namespace {

// FFmpeg's white space.
constexpr std::string_view space = " \n\t\r";

// Longer chains, labels, a second chain and the shell's and FFmpeg's
// expansion characters have no place in one clip's picture filters.
constexpr size_t maxChain = 2000;
// The length is spelled out because a view made from the bare literal would end at its NUL and
// leave that byte out of the set.
constexpr std::string_view forbidden{";[]$`\n\r\0", 8};

std::string_view trim(std::string_view s) {
  const size_t b = s.find_first_not_of(space);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(space) - b + 1);
}

bool plainName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The slash counts so that /color is read as a key, which checkOptions can then refuse. The cast
// is needed because isalnum is undefined for a negative char.
bool keyChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
         c == '/';
}

}  // namespace

FFToken ffToken(std::string_view s, std::string_view term) {
  FFToken out;
  size_t i = s.find_first_not_of(space);
  if (i == std::string_view::npos) i = s.size();
  size_t kept = 0;  // length of the token that trimming may not touch
  while (i < s.size() && term.find(s[i]) == std::string_view::npos) {
    const char c = s[i++];
    if (c == '\\') {
      if (i < s.size()) {
        out.tok += s[i++];
        // Moving kept past an escaped character shields it from the trim at the end, so an escaped
        // blank that closes the token stays.
        kept = out.tok.size();
      } else {
        out.tok += c;
        out.dangling = true;
      }
    } else if (c == '\'') {
      const size_t close = s.find('\'', i);
      const size_t end = close == std::string_view::npos ? s.size() : close;
      out.tok.append(s.substr(i, end - i));
      kept = out.tok.size();
      if (close == std::string_view::npos) {
        out.open = true;
        i = s.size();
      } else {
        i = close + 1;
      }
    } else {
      out.tok += c;
    }
  }
  size_t end = out.tok.size();
  while (end > kept && space.find(out.tok[end - 1]) != std::string_view::npos) --end;
  out.tok.resize(end);
  out.rest = s.substr(i);
  return out;
}

FFKey ffKey(std::string_view s) {
  size_t i = s.find_first_not_of(space);
  if (i == std::string_view::npos) return {.rest = s};
  const size_t start = i;
  while (i < s.size() && keyChar(s[i])) ++i;
  const size_t keyEnd = i;
  while (i < s.size() && space.find(s[i]) != std::string_view::npos) ++i;
  // With no = after the key and its blanks the whole input is handed back, and checkOptions counts
  // it as an option given by place.
  if (i == s.size() || s[i] != '=') return {.rest = s};
  return {.key = std::string(s.substr(start, keyEnd - start)), .rest = s.substr(i + 1), .ok = true};
}

errs::Status checkOptions(std::string_view name, std::string_view opts) {
  const auto it = filterLimits().find(name);
  const FilterLimit* limit = it == filterLimits().end() ? nullptr : &it->second;
  int count = 0;
  while (!opts.empty()) {
    FFKey key = ffKey(opts);
    if (key.ok) {
      // Only this copy is lowered for matching; the messages show the key as it was written.
      std::string k = key.key;
      std::transform(k.begin(), k.end(), k.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (k.starts_with('/'))
        return fail("filter {} can't load {} from a file", name, key.key.substr(1));
      const bool refused = limit && std::ranges::find(limit->refused, k) != limit->refused.end();
      if (k.find("file") != std::string::npos || k.find("path") != std::string::npos || refused)
        return fail("filter {} can't use {}: it reaches outside the picture", name, key.key);
      opts = key.rest;
    } else {
      // Named options in between don't reset the count: in vintage:preset=none:c the c is the
      // second by place.
      ++count;
      if (limit && count > limit->by_place)
        return fail("filter {} takes its options by name after the first", name);
    }
    const FFToken value = ffToken(opts, ":");
    if (value.open || value.dangling)
      return fail("filter {} leaves a quote or a backslash open", name);
    opts = value.rest.starts_with(':') ? value.rest.substr(1) : value.rest;
  }
  return {};
}

errs::Status CheckPlugin(std::string_view chain) {
  if (trim(chain).empty()) return {};
  if (chain.size() > maxChain || chain.find_first_of(forbidden) != std::string_view::npos)
    return fail(
        "filter is one chain of FFmpeg's picture filters, joined by commas, with no labels");
  // FFmpeg undoes quotes once for the chain and again for each option, so a
  // quoted text can read differently to FFmpeg than to whoever reviews it.
  if (chain.find_first_of("\"'") != std::string_view::npos)
    return fail(
        "filter is written without quotes: put a backslash before a comma or colon in a value");
  std::string_view rest = chain;
  while (true) {
    const size_t n = std::min(rest.find_first_of("=,"), rest.size());
    const std::string_view name = trim(rest.substr(0, n));
    if (!plainName(name))
      return fail(
          "filter names a filter plainly, in lower case with no quotes or backslashes: {} "
          "isn't one",
          textfmt::Quote(name));
    // binary_search relies on the list's byte order; a listed name in the wrong place could be
    // refused.
    if (!std::binary_search(PluginFilters.begin(), PluginFilters.end(), name))
      return fail("filter can't use {}: it isn't one of the picture filters an effect may use",
                  name);
    std::string_view after = rest.substr(n);
    if (after.starts_with('=')) {
      const FFToken opts = ffToken(after.substr(1), ",");
      if (opts.open || opts.dangling)
        return fail("filter {} leaves a quote or a backslash open", name);
      if (errs::Status ok = checkOptions(name, opts.tok); !ok) return ok;
      after = opts.rest;
    }
    if (after.empty()) return {};
    // After a trailing comma rest is empty, so the next round refuses the empty name instead of
    // ending the chain quietly.
    rest = after.substr(1);
  }
}

void dropFilter(Clip& c) {
  if (c.filter.empty()) return;
  if (errs::Status ok = CheckPlugin(c.filter); !ok) {
    c.filter_refused = ok.error().message();
    c.filter.clear();
  }
}

void dropFilters(Timeline& t) {
  // edit is called before the verdict is known, so a clip whose filter passes goes through it too.
  for (size_t i = 0; i < t.clips.size(); ++i)
    if (!t.clips[i].filter.empty()) dropFilter(t.clips.edit(i));
}

}  // namespace tulvo::engine
