/*
 * Routes requests by method and path. Handle turns a pattern into literal, value and rest segments
 * and stops the program on a bad or repeated one; Serve splits the request's path the same way,
 * tries it against each route and calls the most specific one that fits. Serve takes req.path as
 * it stands and does not call CleanPath.
 */
#include "internal/server/http/mux.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "internal/server/http/reply.h"

namespace tulvo::server {

namespace {

std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 1;  // past the leading "/"
  // The bound includes path.size() so that a trailing slash yields its empty last part; "/" alone
  // gives one empty part.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == path.npos) j = path.size();
    parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;  // "/a/b/" gives a, b and an empty last part
}

[[noreturn]] void badPattern(std::string_view pattern, const char* why) {
  std::fprintf(stderr, "route pattern %.*s: %s\n", int(pattern.size()), pattern.data(), why);
  std::abort();
}

}  // namespace

// Resolves "." and ".." and folds repeated slashes. A ".." at the root is dropped, so "/a/../../b"
// gives "/b". The result begins with a slash even when the input does not.
std::string CleanPath(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == path.npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!seg.empty() && seg != ".") {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::string clean;
  for (auto s : out) {
    clean += '/';
    clean += s;
  }
  // A path ending in a dot segment names a folder, so "/a/b/.." becomes "/a/" with its slash.
  bool trailing = path.ends_with("/") || path.ends_with("/.") || path.ends_with("/..");
  if (clean.empty() || trailing) clean += '/';
  return clean;
}

void Mux::Handle(std::string_view pattern, Handler h) {
  auto space = pattern.find(' ');
  if (space == pattern.npos) badPattern(pattern, "no method");
  Route r{std::string(pattern), std::string(pattern.substr(0, space)), {}, std::move(h)};
  std::string_view path = pattern.substr(space + 1);
  if (!path.starts_with("/")) badPattern(pattern, "the path must begin with /");
  auto parts = split(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.empty()) {
      if (i + 1 != parts.size()) badPattern(pattern, "empty segment");
      // Only a last segment may be empty: a pattern ending in a slash covers the whole subtree.
      r.segs.push_back({Segment::rest, ""});
    } else if (p.front() == '{' && p.back() == '}' && p.size() > 2) {
      r.segs.push_back({Segment::value, p.substr(1, p.size() - 2)});
    } else {
      r.segs.push_back({Segment::literal, p});
    }
  }
  // Value names are left out of the comparison: "GET /a/{x}" and "GET /a/{y}" match the same
  // paths, and neither could be called more specific.
  auto sameShape = [&](const Route& o) {
    if (o.method != r.method || o.segs.size() != r.segs.size()) return false;
    for (std::size_t i = 0; i < o.segs.size(); ++i)
      if (o.segs[i].kind != r.segs[i].kind ||
          (o.segs[i].kind == Segment::literal && o.segs[i].text != r.segs[i].text))
        return false;
    return true;
  };
  if (std::any_of(routes_.begin(), routes_.end(), sameShape))
    badPattern(pattern, "registered twice");
  routes_.push_back(std::move(r));
}

std::vector<std::string> Mux::Patterns() const {
  std::vector<std::string> out;
  for (const Route& r : routes_) out.push_back(r.pattern);
  return out;
}

bool Mux::matches(const Route& r, const std::vector<std::string>& parts, Request* fill) {
  std::size_t i = 0;
  for (const Segment& s : r.segs) {
    if (s.kind == Segment::rest) return true;  // everything below, the folder itself too
    if (i >= parts.size()) return false;
    if (s.kind == Segment::literal && parts[i] != s.text) return false;
    if (s.kind == Segment::value) {
      // A value needs some text, so "/a/{x}" does not match "/a/".
      if (parts[i].empty()) return false;
      if (fill) fill->values[s.text] = parts[i];
    }
    ++i;
  }
  return i == parts.size();
}

// For two patterns that both match one path: at the first segment where
// they differ, a literal beats a value and both beat the rest of a subtree.
bool Mux::moreSpecific(const Route& a, const Route& b) {
  for (std::size_t i = 0; i < a.segs.size() && i < b.segs.size(); ++i) {
    auto ka = a.segs[i].kind, kb = b.segs[i].kind;
    // Relies on Segment's kinds being declared in the order literal, value, rest.
    if (ka != kb) return ka < kb;
    if (ka == Segment::rest) return false;
  }
  return a.segs.size() > b.segs.size();
}

void Mux::Serve(Response& res, Request& req) const {
  auto parts = split(req.path.empty() ? "/" : req.path);
  std::string method(req.msg.method_string());
  const Route* best = nullptr;
  std::set<std::string> allow;
  for (const Route& r : routes_) {
    if (!matches(r, parts, nullptr)) continue;
    bool fits = r.method == method || (method == "HEAD" && r.method == "GET");
    // Gathered from every route that matches the path, whatever its method. This is what later
    // tells a 405 from a 404; the set also sorts the Allow header and removes repeats.
    allow.insert(r.method);
    if (r.method == "GET") allow.insert("HEAD");
    if (fits && (!best || moreSpecific(r, *best))) best = &r;
  }
  if (best) {
    // Matched again, now with the request, so that only the chosen route writes its values into
    // it.
    matches(*best, parts, &req);
    best->handler(res, req);
    return;
  }
  if (allow.empty()) {
    Plain(res, 404, "404 page not found");
    return;
  }
  std::string list;
  for (const auto& m : allow) list += (list.empty() ? "" : ", ") + m;
  res.set(http::field::allow, list);
  Plain(res, 405, "Method Not Allowed");
}

}  // namespace tulvo::server
