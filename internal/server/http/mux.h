// A route table: patterns of a method and a path. A {name} segment matches
// one segment and hands it to the handler by name; a path ending in "/"
// matches everything below it; the most specific pattern wins. A GET
// pattern also answers HEAD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/server/http/listener.h"

namespace tulvo::server {

class Mux {
 public:
  // Registers "METHOD /path". Aborts the program on a malformed or
  // repeated pattern: the table is fixed at build time.
  void Handle(std::string_view pattern, Handler h);

  // The patterns in the order they were registered.
  std::vector<std::string> Patterns() const;

  // Answers 404 "404 page not found" when no pattern has the path, 405 with
  // Allow when the path has patterns but none for the method.
  void Serve(Response& res, Request& req) const;

 private:
  struct Segment {
    enum Kind { literal, value, rest } kind;
    std::string text;  // the literal, or the value's name
  };
  struct Route {
    std::string pattern;
    std::string method;
    std::vector<Segment> segs;
    Handler handler;
  };

  static bool matches(const Route& r, const std::vector<std::string>& parts, Request* fill);
  static bool moreSpecific(const Route& a, const Route& b);

  std::vector<Route> routes_;
};

// The path with "." and ".." resolved and repeated slashes merged, rooted at
// "/"; a trailing slash is kept.
std::string CleanPath(std::string_view path);

}  // namespace tulvo::server
