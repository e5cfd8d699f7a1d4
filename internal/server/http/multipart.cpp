/*
 * Turns a stream of body bytes into parts while holding only a window of it: buf_ keeps what was
 * read, and pos_ marks the first byte not yet taken. fill is the one place that calls the source,
 * and both Next and Read ask it for more when the window is too short to decide. Next moves to a
 * boundary and parses the head after it; Read then hands out the body until it takes the following
 * boundary. A caller alternates the two, and may call Next early, because Next drains the open
 * part through Read.
 */
#include "internal/server/http/multipart.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>

#include "internal/server/http/request.h"

namespace tulvo::server {

namespace {

// Both the size asked of the source in one call and the number of taken bytes that must pile up
// before fill moves the rest to the front.
constexpr std::size_t kChunk = 64 << 10;

errs::Error broken(std::string msg) { return errs::Error(errs::Kind::invalid, std::move(msg)); }

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for a negative char, which a UTF-8 byte can be.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The characters of RFC 2045's tspecials.
bool special(char c) {
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An extended value (RFC 8187): charset, an optional language and the
// percent-encoded bytes; only UTF-8 and ASCII are taken.
std::optional<std::string> extended(std::string_view v) {
  // The two quotes split charset, language and text, as in UTF-8''%E6.mov, where the language is
  // empty. It is skipped unread.
  const size_t first = v.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = v.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string charset = lower(v.substr(0, first));
  if (charset != "utf-8" && charset != "us-ascii") return std::nullopt;
  std::string out;
  for (size_t i = second + 1; i < v.size(); ++i) {
    if (v[i] != '%') {
      out += v[i];
      continue;
    }
    // Both hex digits must lie inside the value, so a value ending in "%4" is refused as a whole
    // and not cut short.
    if (i + 2 >= v.size()) return std::nullopt;
    const int hi = hexDigit(v[i + 1]), lo = hexDigit(v[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%E6", hi is 14 and lo is 6, which gives byte 230. The bytes are not checked to be valid
    // UTF-8.
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The value's type (lower-cased) and its parameters (names lower-cased),
// values as quoted strings with their escapes undone, or as tokens.
std::pair<std::string, std::map<std::string, std::string>> parameters(std::string_view v) {
  std::map<std::string, std::string> out;
  size_t semi = v.find(';');
  std::string type = lower(trim(v.substr(0, semi)));
  size_t i = semi == std::string_view::npos ? v.size() : semi + 1;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == ';')) ++i;
    const size_t eq = v.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string key = lower(trim(v.substr(i, eq - i)));
    i = eq + 1;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    std::string value;
    if (i < v.size() && v[i] == '"') {
      for (++i; i < v.size() && v[i] != '"'; ++i) {
        // Only a special character is escaped, so a Windows path keeps its
        // separators.
        if (v[i] == '\\' && i + 1 < v.size() && special(v[i + 1])) ++i;
        value += v[i];
      }
      if (i < v.size()) ++i;  // the closing quote
      // Anything between the closing quote and the next semicolon is dropped. The search starts
      // after the quote, so a semicolon inside the quotes does not end the value.
      const size_t next = v.find(';', i);
      i = next == std::string_view::npos ? v.size() : next + 1;
    } else {
      const size_t next = v.find(';', i);
      value = std::string(trim(v.substr(i, next == std::string_view::npos ? v.npos : next - i)));
      i = next == std::string_view::npos ? v.size() : next + 1;
    }
    // emplace does not overwrite, so the first of two parameters with the same name is kept.
    if (!key.empty()) out.emplace(std::move(key), std::move(value));
  }
  return {std::move(type), std::move(out)};
}

}  // namespace

errs::Result<std::string> MultipartBoundary(std::string_view contentType) {
  auto [type, params] = parameters(contentType);
  if (!type.starts_with("multipart/")) return broken("the body is not multipart");
  auto b = params.find("boundary");
  // find may be asked for "boundary" whatever the sender's case, as parameters lower-cases names;
  // the value keeps its case, since boundaries are compared byte for byte.
  if (b == params.end() || b->second.empty() || b->second.size() > 70)
    return broken("the multipart body's type names no boundary");
  return b->second;
}

MultipartReader::MultipartReader(std::string boundary, Source source, std::uint64_t partCap)
    : delimiter_("\r\n--" + boundary), source_(std::move(source)), partCap_(partCap) {
  // The first boundary may open the body; the line break before it is
  // implied.
  buf_ = "\r\n";
}

// Reads until at least want bytes lie unread from pos_, or the source is at its end. Success
// therefore does not promise want bytes, and callers check what they got. It may erase the front
// of buf_ or reallocate it, so a view or an offset taken before the call must not be used after
// it.
errs::Status MultipartReader::fill(std::size_t want) {
  if (pos_ >= kChunk) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  while (!eof_ && buf_.size() - pos_ < want) {
    const size_t had = buf_.size();
    buf_.resize(had + kChunk);
    auto got = source_(buf_.data() + had, kChunk);
    if (!got) {
      // Takes back the room made for the failed read; otherwise its zero bytes would pass for body
      // bytes.
      buf_.resize(had);
      return got.error();
    }
    buf_.resize(had + *got);
    if (*got == 0) eof_ = true;
  }
  return {};
}

std::optional<std::size_t> MultipartReader::findDelimiter() const {
  const size_t at = buf_.find(delimiter_, pos_);
  if (at == std::string::npos) return std::nullopt;
  return at;
}

// Runs in three steps: get past the next delimiter, see whether it closes the body, then parse the
// head. pos_ is left at the first byte of the part's body, where Read goes on.
errs::Result<std::optional<MultipartReader::Part>> MultipartReader::Next() {
  if (done_) return std::optional<Part>{};
  if (!started_) {
    // What comes before the first boundary is skipped, holding no more of
    // it than could start the boundary.
    for (;;) {
      // Asking for a delimiter's length beyond what is held makes each pass read something new
      // until the source ends.
      if (auto st = fill(buf_.size() - pos_ + delimiter_.size()); !st) return st.error();
      if (auto at = findDelimiter()) {
        pos_ = *at + delimiter_.size();
        started_ = true;
        break;
      }
      if (eof_) return broken("the multipart body holds no part");
      // Keeps the last delimiter's length of bytes, as a boundary may be split between two reads.
      // With a 7-byte delimiter and 20 bytes held, pos_ becomes 13. The max keeps pos_ from going
      // back.
      if (buf_.size() > delimiter_.size()) pos_ = std::max(pos_, buf_.size() - delimiter_.size());
    }
  } else if (inPart_) {
    char junk[4096];
    for (;;) {
      // Skipped bytes go through Read, so they count towards the part cap and an unread part can
      // still fail here.
      auto n = Read(junk, sizeof junk);
      if (!n) return n.error();
      if (*n == 0) break;
    }
  }

  // After a boundary: "--" closes the body; else blanks, a line break and
  // the part's head.
  if (auto st = fill(2); !st) return st.error();
  if (std::string_view(buf_).substr(pos_, 2) == "--") {
    done_ = true;
    inPart_ = false;
    return std::optional<Part>{};
  }
  for (;;) {
    if (auto st = fill(2); !st) return st.error();
    if (pos_ < buf_.size() && (buf_[pos_] == ' ' || buf_[pos_] == '\t')) {
      ++pos_;
      continue;
    }
    break;
  }
  if (std::string_view(buf_).substr(pos_, 2) != "\r\n")
    return broken(eof_ && buf_.size() - pos_ < 2
                      ? "the multipart body ends before its last boundary"
                      : "a part's boundary line is broken");
  pos_ += 2;

  std::string_view head;
  for (;;) {
    // One byte more than is held forces a read on each pass, so a head that comes in small pieces
    // still grows.
    if (auto st = fill(std::min(buf_.size() - pos_ + 1, kHeadCap + 4)); !st) return st.error();
    std::string_view rest = std::string_view(buf_).substr(pos_);
    // A line break straight after the boundary line means a part without head lines: its name,
    // filename and type stay empty.
    if (rest.starts_with("\r\n")) {
      pos_ += 2;
      break;
    }
    if (const size_t end = rest.find("\r\n\r\n"); end != std::string_view::npos) {
      if (end > kHeadCap) return broken("a part's head is too large");
      head = rest.substr(0, end);
      pos_ += end + 4;
      break;
    }
    if (rest.size() > kHeadCap) return broken("a part's head is too large");
    if (eof_) return broken("the multipart body ends in a part's head");
  }

  Part part;
  std::optional<std::string> starred;
  // The head's text is copied out before the buffer moves on.
  const std::string headText(head);
  std::string_view lines = headText;
  while (!lines.empty()) {
    const size_t end = lines.find("\r\n");
    std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 2);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return broken("a part's head has a line without a name");
    const std::string key = lower(trim(line.substr(0, colon)));
    const std::string_view value = trim(line.substr(colon + 1));
    if (key == "content-disposition") {
      auto [type, params] = parameters(value);
      if (auto n = params.find("name"); n != params.end()) part.name = n->second;
      if (auto f = params.find("filename"); f != params.end()) part.filename = f->second;
      if (auto f = params.find("filename*"); f != params.end()) starred = extended(f->second);
    } else if (key == "content-type") {
      part.type = std::string(value);
    }
  }
  // Applied after all lines are read, so the extended name wins wherever it stood. One that
  // extended refused leaves the plain filename in place.
  if (starred) part.filename = *starred;
  inPart_ = true;
  partBytes_ = 0;
  return std::optional<Part>{std::move(part)};
}

// Hands out one piece at a time, often fewer than n bytes. At the part's end it takes the
// delimiter and clears inPart_, which leaves pos_ where Next expects it; later calls return 0
// until Next opens another part.
errs::Result<std::size_t> MultipartReader::Read(char* out, std::size_t n) {
  if (!inPart_ || n == 0) return std::size_t{0};
  for (;;) {
    size_t give = 0;
    if (auto at = findDelimiter()) {
      if (*at == pos_) {
        pos_ += delimiter_.size();
        inPart_ = false;
        return std::size_t{0};
      }
      give = std::min(n, *at - pos_);
    } else if (buf_.size() - pos_ >= delimiter_.size()) {
      // Bytes that cannot begin the delimiter are the part's for sure.
      give = std::min(n, buf_.size() - pos_ - (delimiter_.size() - 1));
    } else if (eof_) {
      return broken("the multipart body ends in the middle of a part");
    }
    if (give == 0) {
      if (auto st = fill(buf_.size() - pos_ + 1); !st) return st.error();
      continue;
    }
    // Checked before the copy, so the piece that would cross the cap is not handed out, though
    // earlier pieces already were. A part of exactly the cap passes.
    if (partBytes_ + give > partCap_)
      return broken("a part is larger than " + std::to_string(partCap_) + " bytes");
    std::memcpy(out, buf_.data() + pos_, give);
    pos_ += give;
    partBytes_ += give;
    return give;
  }
}

MultipartReader::Source BodySource(Request& req) {
  if (req.ReadSome) return req.ReadSome;
  // The closure holds a reference to the request's body and its own read position, so the request
  // must outlive the source.
  return [&body = req.msg.body(), at = std::size_t{0}](
             char* buf, std::size_t n) mutable -> errs::Result<std::size_t> {
    const std::size_t k = std::min(n, body.size() - at);
    std::memcpy(buf, body.data() + at, k);
    at += k;
    return k;
  };
}

}  // namespace tulvo::server
