/*
 * Describes the distribution and kernel in one line. The os-release text is split into a map of
 * keys and unquoted values, and the name is picked from that map with fallbacks, so an empty text
 * still gives an answer. Only the last function touches the machine; the rest works on text handed
 * in.
 */
#include "internal/osproc/system.h"

#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

namespace tulvo::osproc {
namespace {

// A value of an os-release line: shell-like, in double quotes with
// backslash escapes, in single quotes taken as it is, or bare.
std::string unquote(std::string_view v) {
  // The size check keeps a lone quote, which is both front and back, from passing as a quoted
  // pair.
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'')
    return std::string(v.substr(1, v.size() - 2));
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
  std::string out;
  v = v.substr(1, v.size() - 2);
  for (size_t i = 0; i < v.size(); ++i) {
    // The backslash is dropped and the next character kept, whatever it is; one that ends the
    // value stays.
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out += v[i];
  }
  return out;
}

std::map<std::string, std::string> fields(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
    out[std::string(line.substr(0, eq))] = unquote(line.substr(eq + 1));
  }
  return out;
}

std::string readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string systemName(std::string_view osRelease, std::string_view kernel) {
  std::map<std::string, std::string> f = fields(osRelease);
  std::string name = f["PRETTY_NAME"];
  if (name.empty()) {
    // Indexing adds an empty entry for a missing key, so missing and empty count alike.
    name = f["NAME"].empty() ? "Linux" : f["NAME"];
    if (!f["VERSION_ID"].empty()) name += " " + f["VERSION_ID"];
  }
  return fmt::format("{} (kernel {})", name, kernel);
}

std::string System() {
  // The file's usual place, and the one the standard falls back to.
  std::string osRelease = readAll("/etc/os-release");
  if (osRelease.empty()) osRelease = readAll("/usr/lib/os-release");
  utsname u{};
  ::uname(&u);
  return systemName(osRelease, u.release);
}

}  // namespace tulvo::osproc
