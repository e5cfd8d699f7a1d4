/*
 * Decodes and encodes form queries, and gives handlers their view of a request's path values,
 * parameters and headers. SplitTarget makes the path and the raw query from the target; the query
 * stays coded until ParseQuery or Request::Query splits it. Both go through eachPair, so they
 * agree on what a pair is.
 */
#include "internal/server/http/request.h"

#include <algorithm>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "internal/server/http/mux.h"

namespace tulvo::server {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, a slash. A % without two hex digits after it is copied as it
      // stands, so no input is refused.
      out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

void escape(std::string& out, std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  // The bytes are taken as unsigned: a negative char would index hex below its start for text
  // beyond ASCII.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

// Each name=value of a query, still coded, in order, until take says
// it has what it wants.
template <typename Take>
void eachPair(std::string_view raw, Take take) {
  while (!raw.empty()) {
    auto amp = raw.find('&');
    std::string_view part = raw.substr(0, amp);
    raw = amp == raw.npos ? std::string_view{} : raw.substr(amp + 1);
    if (part.empty()) continue;
    auto eq = part.find('=');
    // The split is at the first "=", so "a=b=c" has the value "b=c".
    if (take(part.substr(0, eq), eq == part.npos ? std::string_view{} : part.substr(eq + 1)))
      return;
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view raw) {
  std::vector<std::pair<std::string, std::string>> out;
  eachPair(raw, [&](std::string_view key, std::string_view value) {
    out.emplace_back(unescape(key), unescape(value));
    return false;
  });
  return out;
}

std::string EncodeQuery(std::vector<std::pair<std::string, std::string>> pairs) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [k, v] : pairs) {
    // A pair writes at least its "=", so out is empty only before the first pair, even when names
    // are empty.
    if (!out.empty()) out += '&';
    escape(out, k);
    out += '=';
    escape(out, v);
  }
  return out;
}

std::string_view Request::PathValue(std::string_view name) const {
  auto it = values.find(name);
  // The view points into values and lasts only as long as that entry.
  return it == values.end() ? std::string_view{} : std::string_view(it->second);
}

std::string Request::Query(std::string_view name) const {
  // As ParseQuery reads it, decoding only the value asked for: a route
  // asks for each of its parameters in turn.
  std::string found;
  eachPair(query, [&](std::string_view key, std::string_view value) {
    const bool coded = key.find_first_of("%+") != key.npos;
    // Only a name holding % or + can differ from its decoded form, so the others are compared
    // without building a string.
    if (coded ? unescape(key) != name : key != name) return false;
    found = unescape(value);
    return true;
  });
  return found;
}

std::string_view Request::Header(std::string_view name) const {
  auto it = msg.find(name);
  return it == msg.end() ? std::string_view{} : std::string_view(it->value());
}

bool SplitTarget(std::string_view target, std::string& path, std::string& query) {
  // On failure path and query are left as they were.
  auto u = boost::urls::parse_origin_form(target);
  if (!u) return false;
  // Decoded, then cleaned of "//", "." and "..": the gate, the script guard
  // and the route table all judge this one path.
  path = CleanPath(u->path());
  // Kept coded because a decoded %26 would look like a separator when the query is split later.
  query = u->encoded_query();
  return true;
}

}  // namespace tulvo::server
