/*
 * Translates a listing of system proxy settings into environment variables. parse_proxy_settings
 * picks three named values out of the text, and proxy_variables turns them into addresses and a
 * bypass list. The helpers pass views into their input, and results are copied into strings before
 * they leave. read_system_proxy yields nothing here, so launch_plan skips the translation.
 */
#include "shell/service/proxy.h"

#include <charconv>
#include <map>

namespace tulvo::shell {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Empty parts are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == s.npos ? s.npos : end - start));
    if (end == s.npos) return parts;
    start = end + 1;
  }
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    // Blanks at the end of a line leave i equal to start, and no word is added.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Reads the value as hex. Repeated "0x" prefixes are dropped because from_chars takes none, so
// "0x0x1" is on. "0x100000000" doesn't fit 32 bits and counts as off.
bool switchedOn(std::string_view value) {
  while (value.starts_with("0x")) value.remove_prefix(2);
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return false;
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n, 16);
  return ec == std::errc{} && end == value.data() + value.size() && n != 0;
}

}  // namespace

std::optional<std::string> read_system_proxy() { return std::nullopt; }

ProxySettings parse_proxy_settings(std::string_view text) {
  ProxySettings s;
  auto lines = split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (auto line : lines) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto w = words(line);
    // Headings and blank lines have fewer than three words.
    if (w.size() < 3) continue;
    if (w[0] == "ProxyEnable")
      s.enabled = switchedOn(w[2]);
    else if (w[0] == "ProxyServer")
      s.server = w[2];
    else if (w[0] == "ProxyOverride")
      s.bypass = w[2];
  }
  return s;
}

EnvPairs proxy_variables(const ProxySettings& settings) {
  EnvPairs out;
  if (!settings.enabled || settings.server.empty()) return out;
  // Keyed by scheme, with the empty key for an address that names none; a repeated key keeps its
  // last address.
  std::map<std::string, std::string, std::less<>> byKey;
  for (auto part : split(settings.server, ';')) {
    part = trim(part);
    // An empty part (a trailing or doubled ";") names no proxy.
    if (part.empty()) continue;
    auto eq = part.find('=');
    if (eq == part.npos)
      byKey[""] = part;
    else
      byKey[std::string(trim(part.substr(0, eq)))] = trim(part.substr(eq + 1));
  }
  auto value = [&](std::string_view key) -> std::optional<std::string> {
    auto it = byKey.find(key);
    return it == byKey.end() ? std::nullopt : std::optional(it->second);
  };
  std::optional<std::string> plain, socks;
  if (auto v = value("")) plain = "http://" + *v;
  if (auto v = value("socks")) socks = "socks5://" + *v;
  auto pick = [&](std::string_view key) -> std::optional<std::string> {
    if (auto v = value(key)) return "http://" + *v;
    return plain ? plain : socks;
  };
  if (auto v = pick("http")) out.emplace_back("HTTP_PROXY", *v);
  if (auto v = pick("https")) out.emplace_back("HTTPS_PROXY", *v);
  // A server list with just "ftp=" makes no proxy variable, and then NO_PROXY is left out too.
  if (out.empty()) return out;
  // The backend's own loopback traffic never goes through the proxy.
  std::string bypass = "localhost,127.0.0.1,::1";
  for (auto entry : split(settings.bypass, ';')) {
    entry = trim(entry);
    if (entry.empty() || entry == "<local>") continue;
    // "*.lan" becomes ".lan", while a lone "*" is kept whole.
    if (entry.size() > 1 && entry.front() == '*') entry.remove_prefix(1);
    bypass += ",";
    bypass += entry;
  }
  out.emplace_back("NO_PROXY", bypass);
  return out;
}

}  // namespace tulvo::shell
