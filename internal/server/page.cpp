/*
 * Serves the built web page from a folder on disk. The handler made by pageBuild cleans the
 * request path, turns away API paths and index.html addresses, and then picks a file: the one
 * named if it exists, or else index.html, so that addresses known to the page's own code still
 * load it. serveFile reads that file whole into memory and answers with all of it, one byte range,
 * or 304 when the client's copy is current. Cache headers are set before serveFile, which leaves
 * them in place.
 */
#include "internal/server/page.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "internal/server/mux.h"
#include "internal/server/reply.h"

namespace tulvo::server {

namespace {

// The type goes by the ending, dot included and case as written, so ".PNG" is not found and gets
// the general binary type.
std::string contentType(std::string_view path) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {".css", "text/css; charset=utf-8"},  {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"}, {".html", "text/html; charset=utf-8"},
      {".ico", "image/x-icon"},             {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},               {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},        {".map", "application/json"},
      {".mjs", "text/javascript; charset=utf-8"}, {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},                {".otf", "font/otf"},
      {".png", "image/png"},                {".svg", "image/svg+xml"},
      {".ttf", "font/ttf"},                 {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},        {".wav", "audio/wav"},
      {".webm", "video/webm"},              {".webp", "image/webp"},
      {".woff", "font/woff"},               {".woff2", "font/woff2"},
  };
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, as in "/v1.2/readme", which has no ending.
  if (dot == path.npos || (slash != path.npos && dot < slash)) return "application/octet-stream";
  auto it = types.find(path.substr(dot));
  return it == types.end() ? "application/octet-stream" : it->second;
}

// HTTP dates are in GMT, hence gmtime_r, which also fills a caller's struct and so can run on
// several threads at once. Time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
std::string httpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

bool parseDate(std::string_view s, std::time_t& out) {
  std::tm tm{};
  std::string text(s);
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // strptime returns where it stopped, so text left over after GMT fails as well as text that does
  // not match.
  if (!end || *end) return false;
  // timegm takes the fields as UTC; mktime would shift them by the local zone.
  out = timegm(&tm);
  return true;
}

// One byte range of "bytes=a-b", "bytes=a-" or "bytes=-n" over size bytes:
// 1 when it reads and fits, 0 when it is not a single range (the whole file
// is served), -1 when it cannot be satisfied.
int oneRange(std::string_view h, std::uint64_t size, std::uint64_t& from, std::uint64_t& to) {
  if (!h.starts_with("bytes=") || h.find(',') != h.npos) return 0;
  h.remove_prefix(6);
  auto dash = h.find('-');
  if (dash == h.npos) return 0;
  // The whole text must be digits: from_chars takes no sign for an unsigned value, stops at a
  // stray character and reports a number too large for 64 bits.
  auto num = [](std::string_view t, std::uint64_t& v) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && ec == std::errc{} && end == t.data() + t.size();
  };
  std::string_view a = h.substr(0, dash), b = h.substr(dash + 1);
  std::uint64_t x = 0, y = 0;
  if (a.empty()) {
    if (!num(b, y)) return 0;
    if (y == 0 || size == 0) return -1;
    // The last y bytes: of 1000, "-200" gives 800 to 999, and "-5000" gives the whole file.
    from = y >= size ? 0 : size - y;
    to = size - 1;
    return 1;
  }
  if (!num(a, x)) return 0;
  // This also turns away an empty file, so size - 1 below cannot wrap around.
  if (x >= size) return -1;
  from = x;
  if (b.empty()) {
    to = size - 1;
  } else {
    if (!num(b, y) || y < x) return 0;
    // An end past the file is cut to its last byte: "900-2000" of 1000 gives 900 to 999.
    to = y >= size ? size - 1 : y;
  }
  return 1;
}

void serveFile(Response& res, const Request& req, const std::string& file) {
  struct stat st {};
  std::ifstream in(file, std::ios::binary);
  if (::stat(file.c_str(), &st) != 0 || !in) {
    Plain(res, 404, "404 page not found");
    return;
  }
  std::ostringstream data;
  // For an empty file this sets the fail bit on data, but str() still gives the empty body wanted.
  data << in.rdbuf();
  std::string body = std::move(data).str();
  res.set(http::field::content_type, contentType(file));
  res.set(http::field::last_modified, httpDate(st.st_mtime));
  res.set(http::field::accept_ranges, "bytes");
  std::time_t since = 0;
  // Both times are whole seconds, so a client that sends back the Last-Modified it was given gets
  // a 304.
  if (parseDate(req.Header("If-Modified-Since"), since) && st.st_mtime <= since) {
    res.result(304);
    res.erase(http::field::content_type);
    return;
  }
  std::uint64_t from = 0, to = 0;
  int r = req.msg.count(http::field::range) ? oneRange(req.Header("Range"), body.size(), from, to) : 0;
  if (r < 0) {
    res.result(416);
    res.set(http::field::content_range, "bytes */" + std::to_string(body.size()));
    res.body().clear();
    return;
  }
  if (r > 0) {
    res.result(206);
    // The total has to be written before body is cut to the range, as in "bytes 800-999/1000".
    res.set(http::field::content_range,
            "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(body.size()));
    // Both ends are included, hence the + 1: 800 to 999 is 200 bytes.
    body = body.substr(from, to - from + 1);
  }
  res.body() = std::move(body);
}

}  // namespace

Handler pageBuild(std::string dist) {
  return [dist = std::move(dist)](Response& res, Request& req) {
    std::string path = CleanPath(req.path);
    // An API path no route names is a missing route, not a page address.
    if (path == "/api" || path.starts_with("/api/")) {
      Plain(res, 404, "404 page not found");
      return;
    }
    if (req.path.ends_with("/index.html")) {
      res.result(301);
      // The relative address drops the file name, so "/a/index.html" leads to "/a/".
      res.set(http::field::location, "./");
      return;
    }
    struct stat st {};
    bool exists = ::stat((dist + path).c_str(), &st) == 0;
    if (!exists || path == "/" || S_ISDIR(st.st_mode)) {
      // The browser may keep index.html but must ask again before using it, so a new build is
      // picked up on the next load.
      res.set(http::field::cache_control, "no-cache");
      serveFile(res, req, dist + "/index.html");
      return;
    }
    // One year, without asking again. A missing asset went to index.html above, so that answer is
    // not kept under the asset's address.
    if (path.starts_with("/assets/")) res.set(http::field::cache_control, "public, max-age=31536000, immutable");
    serveFile(res, req, dist + path);
  };
}

}  // namespace tulvo::server
