/*
 * Runs one HTTP exchange over libcurl and turns its outcome into an answer or a fault. Exchange
 * points curl's callbacks at a transfer on its own stack; they fill in the answer while
 * curl_easy_perform blocks, and note why they ended it. A pool may lend the curl handle and take
 * it back after a success, so its open connection serves the next exchange.
 */
#include "internal/webclient/webclient.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include <fmt/format.h>

namespace tulvo::webclient {

namespace {

// The state of one exchange, shared by its callbacks, which curl runs on the calling thread.
struct transfer {
  const Request* req;
  Answer answer;
  bool headersDone = false;
  bool readerStopped = false;
  // Curl reports one and the same write error for this and for readerStopped, so the flags tell
  // the two apart.
  bool tooBig = false;
  long status = 0;
};

void startCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return std::string(s);
}

// Curl calls this once for each header line. Returning any count but the one given would end the
// transfer.
size_t onHeader(char* data, size_t size, size_t n, void* to) {
  auto& t = *static_cast<transfer*>(to);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // A new answer (after a 100 Continue or a redirect): start over.
    t.answer.headers.clear();
    // In "HTTP/1.1 503 Service Unavailable" the reason follows the second space; without one it
    // stays empty.
    const size_t code = line.find(' ');
    const size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
    t.answer.reason = reason == std::string_view::npos ? "" : trimmed(line.substr(reason + 1));
    return size * n;
  }
  // The blank line that closes the headers has no colon and is passed over.
  if (auto colon = line.find(':'); colon != std::string_view::npos)
    t.answer.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
  return size * n;
}

// Runs at the first chunk of the body, or after the transfer when there was no body; the flag
// keeps OnHeaders to one call.
void headersIn(transfer& t, CURL* c) {
  if (t.headersDone) return;
  t.headersDone = true;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.status);
  t.answer.status = int(t.status);
  if (t.req->OnHeaders) t.req->OnHeaders(t.answer);
}

struct bodyCtx {
  transfer* t;
  CURL* c;
};

size_t onBody(char* data, size_t size, size_t n, void* to) {
  auto& ctx = *static_cast<bodyCtx*>(to);
  transfer& t = *ctx.t;
  headersIn(t, ctx.c);
  std::string_view chunk(data, size * n);
  if (t.req->OnBody) {
    if (!t.req->OnBody(chunk)) {
      t.readerStopped = true;
      return 0;
    }
    return chunk.size();
  }
  // Checked before appending, so the kept body never exceeds the limit; a body of exactly
  // keepAtMost bytes still passes.
  if (t.answer.body.size() + chunk.size() > t.req->keepAtMost) {
    t.tooBig = true;
    return 0;
  }
  t.answer.body.append(chunk);
  return chunk.size();
}

// A result other than 0 makes curl give up with CURLE_ABORTED_BY_CALLBACK, which Exchange reports
// as stopped.
int onProgress(void* to, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& t = *static_cast<transfer*>(to);
  return t.req->stop.stop_requested() ? 1 : 0;
}

// Sends a header for every given one; a curl list owns the texts.
curl_slist* headerList(const Request& req) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : req.headers) {
    // "Name;" sends a header with an empty value; "Name:" would drop it.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // A body is sent whole, never after a 100 Continue wait.
  list = curl_slist_append(list, "Expect:");
  return list;
}

}  // namespace

std::string Answer::Header(std::string_view name) const {
  // Lengths are compared first, so "Content" does not match "Content-Type".
  for (const auto& [n, v] : headers)
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
  return {};
}

std::string Answer::StatusLine() const {
  std::string line = std::to_string(status);
  if (!reason.empty()) line += " " + reason;
  return line;
}

std::pair<std::optional<Answer>, Fault> Exchange(const Request& req) {
  startCurl();
  CURL* c = req.pool ? req.pool->take() : curl_easy_init();
  if (!c) return {std::nullopt, Fault{"could not start a transfer"}};
  transfer t{&req, {}};
  bodyCtx ctx{&t, c};
  curl_slist* headers = headerList(req);
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its timeouts, which would not suit a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ctx);
  // Curl calls the progress function only with this set to 0; without it a stop would go unseen.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // A kept transfer holds the one connection it last used.
  if (req.pool) curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 1L);
  if (req.method == "HEAD") {
    // Tells curl to expect no body, however long the headers say it is.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (req.method != "GET" || !req.body.empty()) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    // Curl keeps only the pointer, so req.body must last until the transfer ends. The size given
    // below lets the body hold zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
  }
  if (req.limit.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(req.limit.count()));
  if (req.headersWithin.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(req.headersWithin.count()));
  if (req.lowSpeed > 0 && req.lowSpeedFor.count() > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, req.lowSpeed);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(req.lowSpeedFor.count()));
  }
  if (req.chunk > 0) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, long(req.chunk));
  if (!req.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, req.caFile.c_str());
  if (req.proxy == "none")
    curl_easy_setopt(c, CURLOPT_PROXY, "");
  else if (!req.proxy.empty())
    curl_easy_setopt(c, CURLOPT_PROXY, req.proxy.c_str());
  CURLcode got = curl_easy_perform(c);
  // Has to come before the handle goes back to the pool, as it reads the status from it.
  if (got == CURLE_OK) headersIn(t, c);
  // A failed exchange's connection may hold the rest of an answer, or be
  // dead: it goes with its transfer.
  if (req.pool && got == CURLE_OK)
    req.pool->give(c);
  else
    curl_easy_cleanup(c);
  // Only now, since curl used the list during the transfer without copying it.
  curl_slist_free_all(headers);
  if (got == CURLE_OK) return {std::move(t.answer), {}};
  Fault f;
  f.stopped = got == CURLE_ABORTED_BY_CALLBACK;
  f.timedOut = got == CURLE_OPERATION_TIMEDOUT;
  f.tooBig = t.tooBig;
  f.tls = got == CURLE_PEER_FAILED_VERIFICATION || got == CURLE_SSL_CONNECT_ERROR;
  // The callbacks' own reasons come before curl's text, which would only speak of a failed write.
  if (f.stopped)
    f.message = "stopped";
  else if (t.tooBig)
    f.message = fmt::format("the answer passed {} bytes", req.keepAtMost);
  else if (t.readerStopped)
    f.message = "stopped by the reader";
  else
    f.message = curl_easy_strerror(got);
  return {std::nullopt, std::move(f)};
}

Pool::~Pool() {
  for (const idle& i : idle_) curl_easy_cleanup(i.transfer);
}

void* Pool::take() {
  std::vector<idle> stale;
  void* found = nullptr;
  {
    std::lock_guard lock(mu_);
    const auto now = clock::now();
    // give appends with the current time under the lock, so idle_ runs from oldest to newest and
    // everything before the first fresh entry is stale.
    auto fresh = std::find_if(idle_.begin(), idle_.end(),
                              [&](const idle& i) { return now - i.since <= idleFor_; });
    stale.assign(idle_.begin(), fresh);
    idle_.erase(idle_.begin(), fresh);
    if (!idle_.empty()) {
      // Taking the newest leaves the older ones to age out.
      found = idle_.back().transfer;
      idle_.pop_back();
    }
  }
  // Closing a connection can take time, so it happens outside the lock.
  for (const idle& i : stale) curl_easy_cleanup(i.transfer);
  return found ? found : curl_easy_init();
}

void Pool::give(void* transfer) {
  // Its options point into the exchange that ended; the connection stays.
  curl_easy_reset(transfer);
  {
    std::lock_guard lock(mu_);
    if (idle_.size() < most_) {
      idle_.push_back({transfer, clock::now()});
      return;
    }
  }
  // Reached when the pool is full; the connection closes with its handle.
  curl_easy_cleanup(transfer);
}

errs::Result<Answer> Do(const Request& req) {
  auto [answer, fault] = Exchange(req);
  if (answer) return std::move(*answer);
  // Failures other than a stop or a timeout, such as a body too big, count as io.
  errs::Kind kind = fault.stopped ? errs::Kind::cancelled
                    : fault.timedOut ? errs::Kind::deadline
                                     : errs::Kind::io;
  return errs::Error(kind, fault.message);
}

std::string Escape(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because isalnum is undefined for negative values and the shift below must give 0 to
  // 15. The two bytes of "é" become %C3%A9.
  for (unsigned char ch : text) {
    if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += char(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

}  // namespace tulvo::webclient
