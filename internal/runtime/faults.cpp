/*
 * Turns the error that ended an attempt into a cause, and the cause into the sentence the user
 * reads and the retry answers. faultOf picks the cause first and calls words last, since the
 * sentence is filled from the need and where set before it. The other half chooses a download's
 * proxy: one small address parser serves the target, the proxy setting and hostOf, and the
 * environment is asked before the system's lists. Nothing here keeps state between calls.
 */
#include "internal/runtime/faults.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace tulvo::runtime {

namespace {

// The unsigned char parameter matters: tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

struct address {
  std::string scheme, host;  // host without port or brackets
  bool ok = false;
};

address parse(std::string_view text) {
  address a;
  auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return a;
  a.scheme = lower(text.substr(0, sep));
  for (char c : a.scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return a;
  std::string_view rest = text.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last @ ends the user part, so an @ inside a password does not become part of the host.
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return a;
    a.host = std::string(rest.substr(1, close - 1));
  } else {
    a.host = std::string(rest.substr(0, rest.find(':')));
  }
  a.ok = !a.host.empty();
  return a;
}

// The entries of a list at each sep, as they stand.
std::vector<std::string_view> split(std::string_view list, char sep) {
  std::vector<std::string_view> out;
  // The bound is <= so that a separator at the end still yields its empty last entry: "a;" gives
  // "a" and "". An empty list gives one empty entry.
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(sep, at);
    if (end == std::string_view::npos) end = list.size();
    out.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

bool loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// NO_PROXY: comma-separated hosts or domains ("corp", ".corp"), "*" for all.
bool bypassed(const std::string& host, std::string_view list) {
  for (std::string_view item : split(list, ',')) {
    std::string entry = lower(trim(item));
    if (entry.empty()) continue;
    if (entry == "*") return true;
    // A port is cut only when the entry has a single colon: "corp:8080" becomes "corp", while an
    // IPv6 entry such as "::1" stays whole.
    if (auto colon = entry.rfind(':'); colon != std::string::npos && entry.find(':') == colon)
      entry.resize(colon);
    if (entry.starts_with('.')) entry.erase(0, 1);
    // The dot put before the entry keeps matches on label borders: "corp" covers "corp" and
    // "a.corp" but not "mycorp". host must already be in lower case, as entry is.
    if (host == entry || (host.size() > entry.size() && host.ends_with("." + entry))) return true;
  }
  return false;
}

// A variable set to nothing counts as unset, so the lower-case name is tried then too.
std::string firstEnv(const Getenv& env, const char* upper, const char* low) {
  std::string v = env(upper);
  return v.empty() ? env(low) : v;
}

}  // namespace

Failure Failure::Space(int64_t need) {
  return {.kind = Kind::space, .text = fmt::format("{} bytes more are needed", need), .need = need};
}
Failure Failure::Network(std::string text, bool tls) {
  return {.kind = Kind::network, .text = std::move(text), .tls = tls};
}
Failure Failure::Status(const std::string& file, int status) {
  return {.kind = Kind::status, .text = file + ": " + statusText(status), .status = status};
}
Failure Failure::Folder(const std::string& folder, const std::string& what, int err) {
  return {.kind = Kind::folder, .text = folder + ": " + what, .err = err};
}
Failure Failure::Damaged(std::string text) {
  return {.kind = Kind::damaged, .text = std::move(text)};
}
Failure Failure::Unsafe(std::string text, std::string entry) {
  return {.kind = Kind::unsafe, .text = std::move(text), .entry = std::move(entry)};
}
Failure Failure::TooBig(std::string text) {
  return {.kind = Kind::tooBig, .text = std::move(text)};
}

// The first matching branch wins, so the order is part of the rules: a full disk is looked for
// before the network and folder causes, and TLS before plain network failures. shortBy is called
// only for a full disk met during the work, so other failures may come with an empty function.
Fault faultOf(const Failure& f, const std::string& host, const std::string& folder,
              const std::function<int64_t()>& shortBy) {
  Fault out{.detail = f.text};
  using K = Failure::Kind;
  // 408 and 429 are 4xx answers that ask the client to come again later, so they fall through to
  // "server", which is retried.
  const bool refusedStatus =
      f.status >= 400 && f.status <= 499 && f.status != 408 && f.status != 429;
  if (f.kind == K::space) {
    out.cause = "disk";
    out.need = f.need;
  } else if ((f.kind == K::folder || f.kind == K::network) && diskFull(f.err)) {
    out.cause = "disk";
    out.need = shortBy();
  } else if (f.kind == K::damaged) {
    out.cause = "damaged";
  } else if (f.kind == K::unsafe) {
    out.cause = "unsafe";
    out.where = f.entry;
  } else if (f.kind == K::tooBig) {
    out.cause = "toobig";
  } else if (f.kind == K::network && f.tls) {
    out.cause = "blocked";
  } else if (f.kind == K::status && (f.status == 403 || f.status == 407 || f.status == 451)) {
    // These three also satisfy refusedStatus, so they have to be tested before it.
    out.cause = "blocked";
  } else if (f.kind == K::status && refusedStatus) {
    out.cause = "refused";
    out.where = host;
  } else if (f.kind == K::status) {
    // Any status left over lands here: 5xx, 408, 429, and also an unexpected 2xx such as 206.
    out.cause = "server";
    out.where = host;
  } else if (f.kind == K::network) {
    out.cause = "offline";
    out.where = host;
  } else if (f.kind == K::folder && readOnly(f.err)) {
    out.cause = "denied";
    out.where = folder;
  } else {
    // A damaged archive or any other unpacking error is no fault of the
    // folder's permissions: its own text says what went wrong.
    out.cause = "other";
  }
  out.words = words(out);
  return out;
}

// Reads only cause, need and where, which must be set beforehand. A cause without a branch, such
// as "other", gets the last sentence.
std::string words(const Fault& f) {
  if (f.cause == "disk")
    return fmt::format("Free {} MB on this disk to finish setting up.", megabytes(f.need));
  if (f.cause == "damaged") return kDamaged;
  if (f.cause == "unsafe")
    return fmt::format(
        "The download held \u201c{}\u201d, which isn\u2019t safe to unpack. It was "
        "deleted; try again.",
        f.where);
  if (f.cause == "toobig")
    return "The download unpacks to far more than it should. It was deleted; try again.";
  if (f.cause == "blocked")
    return "Something on this computer or network is blocking the download. Check the firewall, "
           "antivirus, VPN or proxy.";
  if (f.cause == "refused")
    return fmt::format("{} refused the download. Get the latest tulvolabs from {}.", f.where,
                       kMakerSite);
  if (f.cause == "server")
    return fmt::format("{} isn\u2019t answering right now. The download tries again by itself.",
                       f.where);
  if (f.cause == "offline")
    return fmt::format(
        "Couldn\u2019t reach {}. Check the internet connection: setting up needs it once.",
        f.where);
  if (f.cause == "denied")
    return fmt::format(
        "tulvolabs isn\u2019t allowed to write to {}. Check that folder\u2019s "
        "permissions.",
        f.where);
  return "Couldn\u2019t finish the download. Try again.";
}

// An archive refused at unpacking matched its digest, so fetching it again
// at once brings the same bytes.
bool waitingHelps(std::string_view cause) {
  return cause != "disk" && cause != "blocked" && cause != "refused" && cause != "unsafe" &&
         cause != "toobig";
}

// Differs from waitingHelps on purpose of time scale: a full disk is not worth another try within
// the same fetch, yet it may be worth a new fetch later.
bool comesBack(std::string_view cause) {
  return cause == "disk" || cause == "offline" || cause == "server";
}

// Adding one byte less than a MiB rounds up: 1048576 gives 1 and 1048577 gives 2, so the user is
// not told to free too little.
int64_t megabytes(int64_t bytes) { return (bytes + 1048575) / 1048576; }

std::string hostOf(const std::string& address) {
  auto a = parse(address);
  return a.ok ? a.host : address;
}

std::string statusText(int status) {
  const char* text = "";
  switch (status) {
    case 200:
      text = "OK";
      break;
    case 206:
      text = "Partial Content";
      break;
    case 400:
      text = "Bad Request";
      break;
    case 401:
      text = "Unauthorized";
      break;
    case 403:
      text = "Forbidden";
      break;
    case 404:
      text = "Not Found";
      break;
    case 407:
      text = "Proxy Authentication Required";
      break;
    case 408:
      text = "Request Timeout";
      break;
    case 410:
      text = "Gone";
      break;
    case 416:
      text = "Range Not Satisfiable";
      break;
    case 429:
      text = "Too Many Requests";
      break;
    case 451:
      text = "Unavailable For Legal Reasons";
      break;
    case 500:
      text = "Internal Server Error";
      break;
    case 502:
      text = "Bad Gateway";
      break;
    case 503:
      text = "Service Unavailable";
      break;
    case 504:
      text = "Gateway Timeout";
      break;
    default:
      // A status without a known phrase is shown as its bare number.
      return std::to_string(status);
  }
  return fmt::format("{} {}", status, text);
}

std::optional<int64_t> freeSpace(const std::string& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are widened
  // before the multiplication so that large disks do not overflow a narrower type.
  return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

// A used-up quota stops writes just as a full disk does, so both get the same cause.
bool diskFull(int err) { return err == ENOSPC || err == EDQUOT; }

bool readOnly(int err) { return err == EACCES || err == EPERM || err == EROFS; }

errs::Result<std::string> proxy(const std::string& target, const Getenv& env) {
  auto t = parse(target);
  // Loopback targets and targets that do not parse skip the environment and go straight to the
  // system's settings.
  if (t.ok && !loopback(lower(t.host))) {
    std::string named = t.scheme == "https" ? firstEnv(env, "HTTPS_PROXY", "https_proxy")
                                            : firstEnv(env, "HTTP_PROXY", "http_proxy");
    if (!named.empty() && !bypassed(lower(t.host), firstEnv(env, "NO_PROXY", "no_proxy"))) {
      std::string address = named.find("://") == std::string::npos ? "http://" + named : named;
      if (!parse(address).ok)
        return errs::Error(fmt::format("invalid proxy address \"{}\"", named));
      return address;
    }
    // A proxy was named but the host is exempt. That settles it as a direct connection, without
    // asking the system's settings.
    if (!named.empty()) return std::string("none");
  }
  if (auto sys = systemProxy(); sys.on)
    if (auto p = proxyFor(target, sys.servers, sys.bypass); !p.empty()) return p;
  return std::string("none");
}

SystemProxy systemProxy() { return {}; }

// The bypass list is checked first and ends the search with a direct connection. Otherwise the
// first server entry that has no scheme, or the target's scheme, is taken.
std::string proxyFor(const std::string& target, const std::string& servers,
                     const std::string& bypass) {
  auto t = parse(target);
  const std::string host = lower(t.host);
  for (std::string_view item : split(bypass, ';')) {
    std::string entry = lower(trim(item));
    if (entry.empty()) continue;
    if (entry == "<local>" && host.find('.') == std::string::npos) return "";
    if (entry == host) return "";
    // The text after the star must end the host: "*.corp" covers "a.corp" but not "corp", which
    // lacks the dot.
    if (entry.starts_with('*') && host.ends_with(std::string_view(entry).substr(1))) return "";
  }
  std::optional<std::string> taken;
  for (std::string_view item : split(servers, ';')) {
    if (taken) break;
    std::string_view entry = trim(item);
    if (auto eq = entry.find('='); eq == std::string_view::npos)
      taken = std::string(entry);
    else if (lower(trim(entry.substr(0, eq))) == t.scheme)
      taken = std::string(trim(entry.substr(eq + 1)));
  }
  if (!taken || taken->empty()) return "";
  std::string address = taken->find("://") == std::string::npos ? "http://" + *taken : *taken;
  return parse(address).ok ? address : "";
}

}  // namespace tulvo::runtime
