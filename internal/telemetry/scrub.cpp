/*
 * Takes personal details out of free text: the home directory, web links, mail addresses, paths
 * and media file names. Scrub replaces the home directory over the whole text, then splits it into
 * runs at white space and hands each to scrubRun. There the rules apply in a fixed order, links
 * first and bare file names last, as each works on what the one before left. pathRule spares the
 * end of a source file's path, so that a stack trace keeps its use. CutBytes shortens text without
 * splitting a UTF-8 character.
 */
#include "internal/telemetry/scrub.h"

#include <cctype>
#include <cstdlib>
#include <regex>
#include <vector>

namespace tulvo::telemetry {
namespace {

using std::regex;

// In bytes. A run of exactly 1,024 is still read.
constexpr size_t kLongestRun = 1024;

const regex& webURL() {
  // Static, here and in the functions below, so that each pattern is compiled once, at first use.
  static const regex r(R"(\b(?:https?|wss?)://[^\s"'<>]*)", regex::icase);
  return r;
}
const regex& email() {
  static const regex r(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})");
  return r;
}
const regex& winPath() {
  // Needs a drive, a tilde or a server name, then a backslash and at least one character.
  static const regex r(R"((?:[A-Za-z]:|~|\\\\[^\\\s]+)\\(?:[^\\\s"'<>|]+\\)*[^\\\s"'<>|:]+)",
                       regex::icase);
  return r;
}
const regex& unixPath() {
  // Group 1 is the character before the path, which the caller puts back; group 2 is the path.
  // Because something has to open the path, the slash in and/or is left alone.
  static const regex r(R"((^|[\s"'(\[=,:])((?:file://)?(?:~/|/)[^\s"'<>()\[\]{},;|]*))");
  return r;
}
const regex& fileName() {
  static const regex r(
      R"([^\s"'<>/\\:()]+\.(?:mov|mp4|m4v|mxf|avi|mkv|webm|mts|m2ts|r3d|braw|ari|dng|exr|dpx|tif|tiff|png|jpg|jpeg|heic|webp|gif|wav|aif|aiff|mp3|m4a|aac|flac|otio|fcpxml|xml|edl|aaf|tulvo|cube|ttf|otf|srt|vtt|txt|pdf)\b)",
      regex::icase);
  return r;
}
const regex& source() {
  // Anchored at the end, so pathRule must take off line numbers and closing punctuation before it
  // asks.
  static const regex r(R"(\.(go|ts|tsx|js|mjs|rs|py)$)");
  return r;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  // Goes on after the inserted text, so a replacement that contains the search text isn't found
  // again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Each match of r replaced by what rewrite makes of it.
template <class F>
std::string replaceEach(const std::string& s, const regex& r, F rewrite) {
  std::string out;
  auto last = s.cbegin();
  for (std::sregex_iterator it(s.begin(), s.end(), r), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    out += rewrite(*it);
    last = (*it)[0].second;
  }
  out.append(last, s.cend());
  return out;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reduces a path to a mark, or to its last two parts when it is a source file. For
// "/srv/tulvo/internal/read.go:12" the tail takes ":12", the path splits into five parts, the
// first empty, and the result is "internal/read.go:12".
std::string pathRule(std::string p, char sep) {
  if (p == "/" || p == "~" || p == "//") return p;
  std::string tail;
  while (!p.empty() && (p.back() == ':' || p.back() == '.')) {
    tail.insert(tail.begin(), p.back());
    p.pop_back();
  }
  // Takes one number a round from the end: "x.go:3:7" gives up ":7", then ":3", and the tail reads
  // ":3:7".
  for (;;) {
    const size_t colon = p.rfind(':');
    if (colon == std::string::npos || colon == 0 ||
        !allDigits(std::string_view(p).substr(colon + 1)))
      break;
    tail.insert(0, p.substr(colon));
    p.resize(colon);
  }
  // Any other kind of file is hidden whole, but the number and punctuation after it stay.
  if (!std::regex_search(p, source())) return "<path>" + tail;
  while (!p.empty() && p.back() == sep) p.pop_back();
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = p.find(sep, from)) != std::string::npos; from = at + 1)
    parts.push_back(p.substr(from, at - from));
  parts.push_back(p.substr(from));
  // With two parts or fewer the first is kept as it is: "/x.go" splits into an empty part and
  // "x.go", and comes back unchanged.
  std::string kept = parts.size() <= 2 ? parts.front() : parts[parts.size() - 2];
  // Joined with a forward slash whichever separator came in, so "C:\a\b.py" gives "a/b.py".
  if (parts.size() >= 2) kept += "/" + parts.back();
  return kept + tail;
}

std::string scrubURL(const std::string& link) {
  // The link has matched webURL, so the separator is there and the offset below stays in range.
  const size_t sep = link.find("://");
  std::string scheme = link.substr(0, sep);
  std::string rest = link.substr(sep + 3);
  const size_t cut = rest.find_first_of("/?#");
  std::string host = rest.substr(0, cut);
  std::string path = cut == std::string::npos ? "" : rest.substr(cut);
  // Searched from the right, so a password with an at sign in it goes as well.
  if (const size_t at = host.rfind('@'); at != std::string::npos)
    host = "<user>@" + host.substr(at + 1);
  std::string tail;
  // Closing punctuation usually belongs to the sentence around the link, so it is put back after
  // the path.
  while (!path.empty() && std::string_view(".,;:)]").find(path.back()) != std::string_view::npos) {
    tail.insert(tail.begin(), path.back());
    path.pop_back();
  }
  if (!path.empty() && path != "/") path = "/<path>";
  return scheme + "://" + host + path + tail;
}

// One run of the text without white space, which is as far as any of the
// patterns reaches.
std::string scrubRun(const std::string& run) {
  // Links finished early are set aside here, and the text carries a numbered marker between NUL
  // characters instead. Otherwise the mail and path rules would rewrite the host and the marks
  // scrubURL has put in.
  std::vector<std::string> links;
  std::string s = replaceEach(run, webURL(), [&](const std::smatch& m) {
    links.push_back(scrubURL(m.str()));
    return std::string(1, '\0') + std::to_string(links.size() - 1) + std::string(1, '\0');
  });
  s = std::regex_replace(s, email(), "<email>");
  s = replaceEach(s, winPath(), [](const std::smatch& m) { return pathRule(m.str(), '\\'); });
  s = replaceEach(s, unixPath(), [](const std::smatch& m) {
    std::string p = m.str(2);
    // Drops the seven characters of the file scheme, so that pathRule sees a plain path.
    if (p.starts_with("file://")) p.erase(0, 7);
    return m.str(1) + pathRule(p, '/');
  });
  s = std::regex_replace(s, fileName(), "<file>");
  if (links.empty()) return s;
  // Built from counted strings, because a NUL in a literal passed as a C string would end the
  // pattern.
  static const regex marker(std::string(1, '\0') + "([0-9]+)" + std::string(1, '\0'));
  return replaceEach(s, marker, [&](const std::smatch& m) {
    const std::string n = m.str(1);
    // Nine digits at most keep stoul in range. A number that belongs to no link leaves the text as
    // it was.
    if (n.size() < 10) {
      const size_t i = std::stoul(n);
      if (i < links.size()) return links[i];
    }
    return m.str();
  });
}

// The cast matters: isspace is undefined for the negative values a plain char can have.
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string Scrub(std::string_view text) {
  if (text.empty()) return {};
  std::string s(text);
  // A home of one character, such as "/", is passed over, or each slash in the text would become a
  // tilde.
  if (const char* home = std::getenv("HOME"); home && std::string_view(home).size() > 1) {
    std::string h(home), other(home);
    // The same directory with its slashes swapped: "/home/ada" is also looked for as "\home\ada".
    for (char& c : other) c = c == '/' ? '\\' : c == '\\' ? '/' : c;
    // Done before the text is split, since a home directory with a space in it would lie across
    // two runs.
    replaceAll(s, h, "~");
    replaceAll(s, other, "~");
  }
  // Run by run: the regular expressions recurse once a character, so a
  // run too long for them is left out whole rather than read.
  std::string out;
  out.reserve(s.size());
  for (size_t at = 0; at < s.size();) {
    size_t end = at;
    while (end < s.size() && blank(s[end]) == blank(s[at])) ++end;
    // White space is copied as it stands, so line breaks and indents survive.
    if (blank(s[at]))
      out.append(s, at, end - at);
    else if (end - at > kLongestRun)
      out += "<long>";
    else
      out += scrubRun(s.substr(at, end - at));
    at = end;
  }
  return out;
}

std::string CutBytes(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  // The byte at n is the first one to be cut. While it continues a character, n steps back to that
  // character's start: a letter and a two-byte character cut at 2 leave just the letter.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

}  // namespace tulvo::telemetry
