// Starting, finishing, failing, lapsing and cancelling a sign-in.
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <ctime>
#include <thread>

#include <fmt/format.h>

#include "internal/account/exchange.h"
#include "internal/account/verify.h"
#include "internal/logtail/log.h"
#include "internal/textfmt/base64.h"
#include "internal/textfmt/textfmt.h"
#include "internal/webclient/webclient.h"

namespace tulvo::account {

using nlohmann::json;
using std::chrono::system_clock;

namespace {

constexpr const char* kNoneWaiting = "no sign-in is waiting: start it again from the app";
constexpr const char* kNotThisOne =
    "this sign-in isn't the one the app started: start it again from the app";

// n counts random bytes, not characters: base64url turns 3 bytes into 4 characters, so the text is
// about a third longer.
std::string randomURL(std::size_t n) {
  std::string b(n, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), int(n));
  return textfmt::Base64URL(b);
}

// RFC 3339 with nanoseconds and the local offset, as the page shows it.
std::string localTime(system_clock::time_point t) {
  std::time_t tt = system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() %
            1000000000;
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // Minutes east of UTC. The sign is written apart from the hours because division would lose it:
  // -1800 seconds gives -30 minutes, whose hour part is a plain 0. An offset of -12600 seconds
  // gives -210 and prints as "-03:30".
  long off = local.tm_gmtoff / 60;
  // Empty for a whole second, so no bare point is left behind. Otherwise ns has a nonzero digit at
  // which the trimming stops: 120000000 prints as ".120000000" and ends as ".12".
  std::string frac = ns ? fmt::format(".{:09d}", ns) : "";
  while (frac.ends_with('0')) frac.pop_back();
  if (off == 0) return date + frac + "Z";
  return fmt::format("{}{}{}{:02d}:{:02d}", date, frac, off < 0 ? '-' : '+', std::labs(off) / 60,
                     std::labs(off) % 60);
}

// Waits until the stop or the time: whether the time came.
bool waitUntil(std::stop_token stop, system_clock::time_point until) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // Nothing notifies cv, and the predicate stays false, so a spurious wakeup goes back to waiting.
  // What ends the wait is the stop request or the time.
  cv.wait_until(lock, stop, until, [] { return false; });
  // The stop wins when both have come, so a cancelled sign-in isn't taken for a lapsed one.
  return !stop.stop_requested();
}

}  // namespace

// Starts a sign-in in place of the one before. "code" takes the device flow; other method names
// take the browser flow, which Callback finishes. The returned Pending is a copy, so a later
// failure or lapse shows in pending_ and not in it.
errs::Result<Pending> Account::Login(const std::string& method, const std::string& redirect) {
  if (!Status().configured) return errs::Error(kErrOff);
  Cancel();
  if (method == "code") return loginCode();

  // The PKCE pair: the verifier stays in this process while its SHA-256 goes out in the URL.
  // Callback later sends the verifier with the code, which proves that both requests come from the
  // same app.
  std::string verifier = randomURL(32);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  std::string challenge =
      textfmt::Base64URL(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
  // Comes back with the browser's answer, where Callback compares it to tell this sign-in from
  // another.
  std::string state = randomURL(16);
  using webclient::Escape;
  Pending p;
  p.method = "browser";
  p.url = cfg_.WorkOS + "/user_management/authorize?client_id=" + Escape(cfg_.ClientID) +
          "&code_challenge=" + Escape(challenge) + "&code_challenge_method=S256" +
          "&provider=authkit&redirect_uri=" + Escape(redirect) + "&response_type=code" +
          "&state=" + Escape(state);
  p.until = system_clock::now() + 600 * cfg_.Second;
  p.expires = localTime(p.until);

  // Copies of a stop_source share one stop state, so a stop requested through cancel_ reaches the
  // thread's token.
  std::stop_source deadline;
  {
    // The pending sign-in, its verifier and its state change under one lock, so Callback can't
    // pair one sign-in's state with another's verifier. This comes before the browser opens,
    // because the answer may arrive before Login returns.
    std::lock_guard lock(mu_);
    pending_ = p;
    verifier_ = verifier;
    state_ = state;
    cancel_ = deadline;
    changed("pending");
  }
  // The detached thread holds a shared pointer, so the account lives at least until the wait ends.
  // That needs the Account to be owned by a shared_ptr already. The thread keeps its own p for
  // expire to compare.
  std::thread([self = shared_from_this(), stop = deadline.get_token(), p] {
    if (waitUntil(stop, p.until)) self->expire(p);
  }).detach();
  // A browser that won't open is logged and no more: the sign-in keeps waiting, the caller has the
  // URL, and ReopenSignIn can try again.
  if (cfg_.Open)
    if (auto st = cfg_.Open(p.url); !st)
      logtail::Logf("account: opening the browser: {}", st.error().message());
  return p;
}

// The device flow: the user enters a code on a web page while a thread asks the service whether
// that is done. When the first request fails, nothing becomes pending, though Login has already
// cancelled the previous sign-in.
errs::Result<Pending> Account::loginCode() {
  auto answer = Form(cfg_, Ctx{}, "/user_management/authorize/device", {{"client_id", cfg_.ClientID}});
  if (!answer) return answer.error();
  const json& a = *answer;
  // A missing or non-numeric member counts as 0, which the floors below replace: without
  // "interval" the wait is 1 unit of cfg_.Second, without "expires_in" the sign-in lasts 60.
  // Fractions are kept, so 2.5 with a one-second unit waits 2500 ms.
  auto whole = [&](const char* key) {
    auto it = a.find(key);
    return it != a.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  Pending p;
  p.method = "code";
  p.url = Text(a, "verification_uri_complete");
  if (p.url.empty()) p.url = Text(a, "verification_uri");
  p.user_code = Text(a, "user_code");
  if (!cfg_.Cloud.empty()) p.page = cfg_.Cloud + "/code";
  auto lasts = std::max(whole("expires_in"), 60.0);
  p.until = system_clock::now() +
            std::chrono::duration_cast<system_clock::duration>(lasts * cfg_.Second);
  p.expires = localTime(p.until);
  auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::max(whole("interval"), 1.0) * cfg_.Second);

  std::stop_source deadline;
  {
    std::lock_guard lock(mu_);
    pending_ = p;
    verifier_.clear();
    state_.clear();
    cancel_ = deadline;
    changed("pending");
  }
  // The device code goes to the polling thread and isn't put in a field of Pending, which is
  // handed to callers.
  std::thread([self = shared_from_this(), stop = deadline.get_token(), p,
               code = Text(a, "device_code"), interval] { self->poll(stop, p, code, interval); })
      .detach();
  return p;
}

// Asks for the tokens until one of four ends: a stop, which returns silently because whoever
// requested it sees to pending_; the deadline, which goes to expire; an answer, which goes to
// complete; or another error, which goes to fail.
void Account::poll(std::stop_token stop, Pending p, std::string deviceCode,
                   std::chrono::milliseconds interval) {
  // The deadline as the exchange sees it: the stop, and the time left.
  auto steadyUntil = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         p.until - system_clock::now());
  for (;;) {
    // The wait comes before the first request too, and is cut to the deadline: with an interval of
    // 5 seconds and 3 left, it wakes after 3 and expires without asking again.
    auto next = system_clock::now() + interval;
    if (!waitUntil(stop, std::min(next, p.until))) return;
    if (system_clock::now() >= p.until) return expire(p);
    auto answer = Authenticate(cfg_, Ctx{stop, steadyUntil},
                               {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                {"device_code", deviceCode}});
    if (answer) {
      (void)complete(Ctx{stop, steadyUntil}, "code", *answer);
      return;
    }
    const std::string& word = answer.error().reason();
    if (word == "authorization_pending") continue;
    // The longer interval holds for the rest of this sign-in and grows with each such answer: 5,
    // then 10, then 15 seconds.
    if (word == "slow_down") {
      interval += 5 * cfg_.Second;
      continue;
    }
    // A request cut short by the stop or the deadline comes back as an error as well. Without
    // these two checks a cancelled or lapsed sign-in would be recorded as failed, with the text of
    // the broken request.
    if (stop.stop_requested()) return;
    if (system_clock::now() >= p.until) return expire(p);
    return fail(answer.error().message());
  }
}

errs::Status Account::Callback(const Ctx& ctx, const std::string& code, const std::string& state,
                               const std::string& errorText) {
  std::string verifier;
  {
    // The state is checked before anything else the browser brought is
    // looked at: an answer to another sign-in must not end this one.
    std::lock_guard lock(mu_);
    // fail and expire leave pending_ in place but clear state_, so an answer that arrives after
    // either is refused here. The empty check also keeps an empty state from matching.
    if (!pending_ || pending_->method != "browser" || state_.empty())
      return errs::Error(kNoneWaiting);
    // CRYPTO_memcmp reads the same length from both sides, so the sizes must agree first. Its
    // running time doesn't depend on where the texts differ.
    if (state.size() != state_.size() ||
        CRYPTO_memcmp(state.data(), state_.data(), state.size()) != 0)
      return errs::Error(kNotThisOne);
    // Copied out so that the lock isn't held during the request below.
    verifier = verifier_;
  }
  if (!errorText.empty()) {
    fail(errorText);
    return errs::Error(errorText);
  }
  auto answer = Authenticate(
      cfg_, ctx,
      {{"grant_type", "authorization_code"}, {"code", code}, {"code_verifier", verifier}});
  if (!answer) {
    fail(answer.error().message());
    return answer.error();
  }
  return complete(ctx, "browser", *answer);
}

// The common end of both flows, called without mu_ held. The refresh token is stored after the
// access token passes check, and the account's fields change last, under one lock.
errs::Status Account::complete(const Ctx& ctx, const std::string& method, const json& answer) {
  json user = answer.is_object() && answer.contains("user") ? answer["user"] : json();
  std::string refresh = Text(answer, "refresh_token"), access = Text(answer, "access_token");
  User u{Text(user, "id"), Text(user, "email"), "", Text(user, "profile_picture_url")};
  if (refresh.empty() || u.id.empty()) {
    fail("WorkOS answered without an account");
    return errs::Error("no account in the answer");
  }
  if (auto st = check(ctx, access, u.id); !st) {
    fail(st.error().message());
    return st;
  }
  // A keychain that refuses the token doesn't fail the sign-in: the token goes into a Memory()
  // store, which takes the place of cfg_.Store, and volatile_ records that this happened.
  if (auto st = store()->Set(refresh); !st) {
    logtail::Logf("account: keychain: {}", st.error().message());
    auto memory = Memory();
    (void)memory->Set(refresh);
    std::lock_guard lock(mu_);
    cfg_.Store = memory;
    volatile_ = true;
  }
  u.name = FullName(user);
  {
    std::lock_guard lock(mu_);
    // A code sign-in's deadline still bounds this caller's next request.
    if (cancel_ && method == "browser") cancel_->request_stop();
    cancel_.reset();
    std::string now = textfmt::RFC3339(system_clock::now());
    s_.user = u;
    s_.method = method;
    s_.signed_in_at = now;
    s_.last_refresh = now;
    access_ = access;
    accessExp_ = Expiry(access, system_clock::now());
    pending_.reset();
    verifier_.clear();
    state_.clear();
    save();
    changed("signed_in");
  }
  // Runs after the lock is released and after the sign-in is saved, so a failure here is logged
  // and the user stays signed in.
  if (auto st = registerDevice(ctx); !st)
    logtail::Logf("account: registering this device: {}", st.error().message());
  return {};
}

// Also clears away a sign-in that failed or lapsed. With none pending it announces nothing;
// otherwise it sends "pending", the same word as a start, so a listener has to look at the state
// to tell them apart.
void Account::Cancel() {
  std::lock_guard lock(mu_);
  if (cancel_) cancel_->request_stop();
  cancel_.reset();
  if (!pending_) return;
  pending_.reset();
  verifier_.clear();
  state_.clear();
  changed("pending");
}

// Takes mu_ itself, so callers let go of it first. pending_ stays, with the reason in it, while
// the cleared state makes Callback refuse a late answer. The deadline thread may still be waiting;
// expire then sees the error and leaves it as it is.
void Account::fail(const std::string& text) {
  std::lock_guard lock(mu_);
  if (!pending_) return;
  pending_->error = text;
  verifier_.clear();
  state_.clear();
  changed("failed");
}

// p is the waiting thread's copy from the start of its sign-in, and pending_ may have moved on
// since. The deadline text and the URL together serve as its identity.
void Account::expire(const Pending& p) {
  std::lock_guard lock(mu_);
  // A lapse that raced with the end of this sign-in, or a later one, is moot.
  if (!pending_ || pending_->expires != p.expires || pending_->url != p.url ||
      !pending_->error.empty())
    return;
  pending_->error = "this sign-in expired: start again";
  pending_->expired = true;
  verifier_.clear();
  state_.clear();
  cancel_.reset();
  changed("failed");
}

// The URL comes back even when opening it fails, so the caller can still show it. It is empty when
// no browser sign-in is waiting, which includes one that has failed or expired.
std::pair<std::string, std::optional<errs::Error>> Account::ReopenSignIn() {
  std::string url;
  {
    std::lock_guard lock(mu_);
    if (!pending_ || pending_->method != "browser" || !pending_->error.empty())
      return {"", errs::Error("no sign-in is waiting on the browser")};
    url = pending_->url;
  }
  if (!cfg_.Open) return {url, errs::Error("there is no browser to open it in")};
  if (auto st = cfg_.Open(url); !st) return {url, st.error()};
  return {url, std::nullopt};
}

}  // namespace tulvo::account
