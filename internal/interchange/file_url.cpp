/*
 * Turns media paths into percent-encoded file URLs and reads such URLs back into paths. Going out,
 * absURL resolves a stored path through the caller's FileOf, makes it absolute and hands it to
 * FileURL, which splits off a share's server as the host. Coming in, FileOfOS splits the URL
 * before decoding its parts, and returns the target unchanged when the scheme, a control character
 * or a broken escape rules it out.
 */
#include "internal/interchange/file_url.h"

#include <filesystem>
#include <system_error>

#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool alnum(char c) { return letter(c) || (c >= '0' && c <= '9'); }

bool drive(std::string_view p) { return p.size() >= 2 && letter(p[0]) && p[1] == ':'; }

void escape(std::string& out, std::string_view s, std::string_view keep) {
  for (char c : s) {
    if (alnum(c) || keep.find(c) != keep.npos) {
      out += c;
      continue;
    }
    // A plain char may be negative, and its shifted value would index outside kHex; as unsigned,
    // byte 0xC3 gives %C3.
    const auto b = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded; false on a broken escape.
bool unescape(std::string_view s, std::string& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace

std::string FileURL(std::string_view path) {
  std::string p(path);
  // Backslashes turn only in drive and share paths; in others one may belong to a name, and is
  // escaped as %5C.
  if (drive(p) || p.starts_with("\\\\"))
    for (char& c : p)
      if (c == '\\') c = '/';
  std::string host;
  if (p.starts_with("//")) {
    const size_t slash = p.find('/', 2);
    host = p.substr(2, slash == p.npos ? p.npos : slash - 2);
    p = slash == p.npos ? "" : p.substr(slash);
  } else if (drive(p)) {
    p = "/" + p;
  }
  std::string url = "file://";
  escape(url, host, "-._~!$&'()*+,;=:[]");
  escape(url, p, "@-_.~$&+,/:;=");
  return url;
}

std::string absURL(const FileOf& file, std::string_view stored) {
  if (stored.empty()) return {};
  std::string path = file(stored);
  if (path.empty()) return {};
  std::error_code ec;
  // On failure the path goes on as FileOf gave it.
  if (auto abs = std::filesystem::absolute(path, ec); !ec) path = abs.string();
  return FileURL(path);
}

std::string FileOfOS(std::string_view target, std::string_view os) {
  const size_t colon = target.find(':');
  if (colon == target.npos || textfmt::Lower(target.substr(0, colon)) != "file")
    return std::string(target);
  std::string_view rest = target.substr(colon + 1);
  for (char c : rest)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::string(target);
  // Cut before decoding, so that an escaped %3F or %23 stays part of the name.
  if (size_t cut = rest.find_first_of("?#"); cut != rest.npos) rest = rest.substr(0, cut);
  std::string host;
  if (rest.starts_with("//")) {
    const size_t slash = rest.find('/', 2);
    if (!unescape(rest.substr(2, slash == rest.npos ? rest.npos : slash - 2), host))
      return std::string(target);
    rest = slash == rest.npos ? std::string_view() : rest.substr(slash);
  }
  std::string path;
  if (!unescape(rest, path)) return std::string(target);
  if (!host.empty() && textfmt::Lower(host) != "localhost") path = "//" + host + path;
  if (os == "windows") {
    // Takes off the slash that FileURL puts before a drive.
    if (path.size() > 2 && path[0] == '/' && drive(std::string_view(path).substr(1)))
      path.erase(0, 1);
    for (char& c : path)
      if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace tulvo::interchange
