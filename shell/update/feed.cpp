/*
 * Asks the feed's addresses in turn for a release manifest, and later fetches the package that the
 * chosen one names. Both requests go through one helper that follows redirects by itself, so that
 * every hop is checked for https and gets the credential only on the update host. The check
 * records that host in the release, and the download relies on it to decide where the token may
 * go. Failures come back as results with a text, and the package is handed out only after its
 * signature was checked.
 */
#include "shell/update/feed.h"

#include <boost/url.hpp>
#include <fmt/format.h>

#include <charconv>
#include <chrono>

#include "internal/webclient/webclient.h"

namespace tulvo::shell {

using namespace std::chrono_literals;

namespace {

// Ten redirects make up to eleven requests; a redirect in answer to the eleventh is the error.
constexpr int kRedirects = 10;

// Gives a copy that owns its text, because the parsed result only points into the argument.
std::optional<boost::urls::url> httpsUrl(std::string_view text) {
  auto u = boost::urls::parse_absolute_uri(text);
  if (!u || u->scheme_id() != boost::urls::scheme::https) return std::nullopt;
  return boost::urls::url(*u);
}

// One GET that follows up to ten https redirects; the credential, when the
// build has one, goes only to the update host.
errs::Result<webclient::Answer> get(webclient::Request req, const Feed& feed,
                                    const std::string& updateHost) {
  auto at = httpsUrl(req.url);
  if (!at) return errs::Error(fmt::format("refused the address {}: it is not https", req.url));
  // Every hop starts again from the caller's headers, so an Authorization added for one host is
  // not carried to the next.
  const webclient::Headers base = req.headers;
  for (int hop = 0;; ++hop) {
    req.url = at->buffer();
    req.headers = base;
    if (at->host() == updateHost && !feed.token.empty())
      req.headers.emplace_back("Authorization", "Bearer " + feed.token);
    auto answer = webclient::Do(req);
    if (!answer) return answer.error();
    const std::string location = answer->Header("Location");
    // A 3xx without a Location is handed back like a final answer, so callers have to check the
    // status themselves.
    if (answer->status < 300 || answer->status > 399 || location.empty()) return answer;
    if (hop == kRedirects) return errs::Error("too many redirects");
    boost::urls::url next;
    auto ref = boost::urls::parse_uri_reference(location);
    if (!ref || !boost::urls::resolve(*at, *ref, next))
      return errs::Error("a redirect to an address that does not parse");
    // Tested after resolving, since a relative Location takes its scheme from the current address.
    if (next.scheme_id() != boost::urls::scheme::https)
      return errs::Error(fmt::format("refused the redirect to {}: it is not https", next.buffer()));
    at = next;
  }
}

// Content-Length as the visible decimal number it must be; else none.
std::optional<uint64_t> announced(const std::string& value) {
  std::string_view v = value;
  if (v.empty()) return std::nullopt;
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c >= 0x7f) return std::nullopt;
  // from_chars takes no plus sign, so one is dropped: "+12" reads as 12.
  if (v.starts_with('+')) v.remove_prefix(1);
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The number must fill the whole value and fit 64 bits: "12 " and "12,12" give none, as does a
  // lone "+".
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size()) return std::nullopt;
  return n;
}

}  // namespace

errs::Result<std::optional<Release>> check_update(const Feed& feed, const std::string& current) {
  if (feed.endpoints.empty()) return errs::Error("Updater does not have any endpoints set.");
  // All addresses are checked before the first request, so one bad entry refuses the whole check.
  for (const auto& e : feed.endpoints)
    if (!e.starts_with("https://"))
      return errs::Error("The configured updater endpoint must use a secure protocol like `https`.");
  // The text of the latest failed request or unreadable manifest. A bad status does not touch it,
  // so when nothing else went wrong the general message below is given.
  std::optional<std::string> last;
  std::optional<Release> kept;
  for (const auto& endpoint : feed.endpoints) {
    const std::string address = FillAddress(endpoint, current);
    auto url = httpsUrl(address);
    if (!url) return errs::Error(fmt::format("the address {} does not parse after filling in", address));
    webclient::Request req{.url = address,
                           .headers = {{"Accept", "application/json"}},
                           .limit = 30s,
                           .caFile = feed.caFile,
                           .keepAtMost = kManifestCap};
    auto answer = get(req, feed, std::string(url->host()));
    if (!answer) {
      last = answer.error().message();
      continue;
    }
    if (answer->status < 200 || answer->status > 299) continue;
    // An answer of "nothing new" is final: the addresses after it are not asked.
    if (answer->status == 204) return std::optional<Release>{};
    auto json = nlohmann::json::parse(answer->body, nullptr, false);
    // Unlike a failed request or a manifest with a missing field, a body that is not JSON ends the
    // check at once.
    if (json.is_discarded()) return errs::Error("error decoding response body: not JSON");
    auto release = ReadManifest(json, current);
    if (!release) {
      last = release.error().message();
      continue;
    }
    // Kept for download_update, which sends the token to this host only.
    release->feedHost = std::string(url->host());
    kept = std::move(*release);
    // A good manifest makes up for the failures of the addresses before it.
    last.reset();
    break;
  }
  if (last) return errs::Error(*last);
  if (!kept) return errs::Error("Could not fetch a valid release JSON from the remote");
  // The first readable manifest decides: if it is not newer, no later address is tried.
  if (!Newer(*kept)) return std::optional<Release>{};
  return kept;
}

errs::Result<std::string> download_update(const Feed& feed, const Release& r,
                                          const Progress& progress) {
  std::string package;
  std::optional<uint64_t> total;
  bool tooBig = false;
  webclient::Request req{.url = r.url,
                         .headers = {{"Accept", "application/octet-stream"}},
                         .limit = 0ms,
                         .headersWithin = 30s,
                         .lowSpeed = 1,
                         .lowSpeedFor = 60s,
                         .caFile = feed.caFile};
  int status = 0;
  // The callbacks run for every hop, redirects included, so status and total are those of the
  // answer whose body comes next.
  req.OnHeaders = [&](const webclient::Answer& a) {
    status = a.status;
    total = announced(a.Header("Content-Length"));
    // Room for the announced package at once: growing by doubling would
    // hold up to twice its size.
    if (status >= 200 && status <= 299 && total && *total <= kPackageCap) package.reserve(*total);
  };
  req.OnBody = [&](std::string_view piece) {
    // A redirect's or an error's body is no package.
    if (status < 200 || status > 299) return true;
    // Counted on the bytes received, because a length may be missing or wrong. Exactly 2 GiB still
    // passes.
    if (package.size() + piece.size() > kPackageCap) {
      tooBig = true;
      return false;
    }
    // The callback may be empty, and total is none when no usable length was announced.
    if (progress) progress(piece.size(), total);
    package.append(piece);
    return true;
  };
  auto answer = get(req, feed, r.feedHost);
  // Tested before the answer, so that the stopped transfer is reported by its cause.
  if (tooBig) return errs::Error("the package is larger than 2 GiB");
  if (!answer) return answer.error();
  if (answer->status < 200 || answer->status > 299)
    return errs::Error(fmt::format("`Download request failed with status: {} {}`", answer->status,
                                   answer->reason.empty() ? "<unknown status code>" : answer->reason));
  // The signature covers the whole package, so it can only be checked once all pieces are in.
  if (auto st = CheckPackage(package, r, feed.pubkey); !st) return st.error();
  return package;
}

}  // namespace tulvo::shell
