/*
 * Serves one file from disk, with its type, modification date, conditional requests and single
 * byte ranges. serveFileIfThere checks and opens the file, sets the headers, settles 304 and 416,
 * and only then reads the bytes. It returns false, with the answer untouched, when there is no
 * such regular file, so its caller can try something else; serveFile makes that a 404.
 */
#include "internal/server/http/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string_view>

#include "internal/server/http/reply.h"

namespace tulvo::server {

namespace {

std::string contentType(std::string_view path) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {".css", "text/css; charset=utf-8"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".ico", "image/x-icon"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".m4a", "audio/mp4"},
      {".map", "application/json"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".otf", "font/otf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".wav", "audio/wav"},
      {".webm", "video/webm"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
  };
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "v1.2/readme" has no extension. The lookup
  // below is case-sensitive, so ".PNG" also gets the general type.
  if (dot == path.npos || (slash != path.npos && dot < slash)) return "application/octet-stream";
  auto it = types.find(path.substr(dot));
  return it == types.end() ? "application/octet-stream" : it->second;
}

// The types of a project's files the page reads from the cache.
bool projectType(std::string_view type) {
  static const std::set<std::string_view> types = {
      "application/json", "audio/mp4", "audio/mpeg", "audio/wav", "image/gif",
      "image/jpeg",       "image/png", "image/webp", "video/mp4", "video/webm",
  };
  return types.contains(type);
}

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
  // strptime returns where it stopped; text left over after GMT makes the date invalid. An absent
  // header arrives as empty text and fails here too.
  if (!end || *end) return false;
  // timegm reads the fields as UTC, the counterpart of gmtime_r in httpDate; mktime would shift
  // the time by the local zone.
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
  // Takes the whole text or nothing: an empty string, a sign, trailing characters or a number too
  // large for 64 bits all fail.
  auto num = [](std::string_view t, std::uint64_t& v) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && ec == std::errc{} && end == t.data() + t.size();
  };
  std::string_view a = h.substr(0, dash), b = h.substr(dash + 1);
  std::uint64_t x = 0, y = 0;
  if (a.empty()) {
    if (!num(b, y)) return 0;
    if (y == 0 || size == 0) return -1;
    // The last y bytes: for size 1000 and "bytes=-200" the range is 800 to 999. Asking for more
    // than there is starts at 0.
    from = y >= size ? 0 : size - y;
    to = size - 1;
    return 1;
  }
  if (!num(a, x)) return 0;
  // This also catches an empty file, where size - 1 below would wrap around.
  if (x >= size) return -1;
  from = x;
  if (b.empty()) {
    to = size - 1;
  } else {
    if (!num(b, y) || y < x) return 0;
    // An end past the file is cut back: "bytes=900-5000" of 1000 bytes gives 900 to 999.
    to = y >= size ? size - 1 : y;
  }
  return 1;
}

}  // namespace

// True means that res holds the answer, be it the file, 304, 416 or 500.
bool serveFileIfThere(Response& res, const Request& req, const std::string& file,
                      FileOrigin origin) {
  // Only a regular file is opened: opening a named pipe or a device has
  // effects of its own. It is opened without waiting, in case it was
  // swapped for a pipe in between, and must still be the file looked at.
  struct stat seen {};
  if (::stat(file.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return false;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // The file can vanish between stat and open, which counts as not there rather than as a
    // failure.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    Plain(res, 500, "the file could not be opened");
    return true;
  }
  // Closes the descriptor on each of the returns that follow.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asked of the open descriptor, so size and date below belong to the file that is read. Device
  // and inode together tell whether it is the one seen before.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev ||
      st.st_ino != seen.st_ino)
    return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::string type = contentType(file);
  if (origin == FileOrigin::project) {
    res.set("X-Content-Type-Options", "nosniff");
    // A project file outside the short list, such as HTML or SVG, is sent as a download of a
    // general type, so that the browser does not show it as a page.
    if (!projectType(type)) {
      type = "application/octet-stream";
      res.set(http::field::content_disposition, "attachment");
    }
  }
  res.set(http::field::content_type, type);
  res.set(http::field::last_modified, httpDate(st.st_mtime));
  res.set(http::field::accept_ranges, "bytes");
  std::time_t since = 0;
  // Both sides are whole seconds, so a client that sends back our Last-Modified gets 304 while the
  // file is unchanged.
  if (parseDate(req.Header("If-Modified-Since"), since) && st.st_mtime <= since) {
    res.result(304);
    res.erase(http::field::content_type);
    return true;
  }
  // For an empty file to is 0 rather than a wrapped -1; the body's length is therefore taken from
  // size and not from the range alone.
  std::uint64_t from = 0, to = size ? size - 1 : 0;
  int r = req.msg.count(http::field::range) ? oneRange(req.Header("Range"), size, from, to) : 0;
  if (r < 0) {
    res.result(416);
    res.set(http::field::content_range, "bytes */" + std::to_string(size));
    res.body().clear();
    return true;
  }
  if (r > 0) {
    res.result(206);
    res.set(http::field::content_range, "bytes " + std::to_string(from) + "-" + std::to_string(to) +
                                            "/" + std::to_string(size));
  }
  // Only the bytes asked for are read: media files can be large.
  std::string body(size ? to - from + 1 : 0, '\0');
  std::size_t got = 0;
  while (got < body.size()) {
    // pread may return fewer bytes than asked, so each turn goes on at from + got until the body
    // is full.
    const ssize_t n = ::pread(fd, body.data() + got, body.size() - got, off_t(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // These headers describe the file and would be wrong on an error text; Plain replaces the
      // Content-Type itself.
      for (auto f : {http::field::content_range, http::field::last_modified,
                     http::field::accept_ranges, http::field::content_disposition})
        res.erase(f);
      Plain(res, 500, "the file could not be read");
      return true;
    }
    if (n == 0) break;  // cut short while read: what was there is served
    got += std::size_t(n);
  }
  // If the file shrank, a partial answer must name what it really holds: for 100 to 199 with 40
  // bytes read, Content-Range becomes 100-139.
  body.resize(got);
  if (r > 0 && got > 0 && got < to - from + 1)
    res.set(http::field::content_range, "bytes " + std::to_string(from) + "-" +
                                            std::to_string(from + got - 1) + "/" +
                                            std::to_string(size));
  res.body() = std::move(body);
  return true;
}

void serveFile(Response& res, const Request& req, const std::string& file, FileOrigin origin) {
  if (!serveFileIfThere(res, req, file, origin)) Plain(res, 404, "404 page not found");
}

}  // namespace tulvo::server
