// Sending: the batches of a flush, the background sender and the person's
// own problem reports.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

#include "internal/telemetry/client.h"
#include "internal/telemetry/scrub.h"
#include "internal/webclient/webclient.h"

namespace tulvo::telemetry {
namespace {

using namespace std::chrono;

constexpr auto kPostLimit = 20s;
constexpr auto kSendLimit = 30s;
constexpr auto kEvery = 900s;
constexpr auto kFlushLimit = 60s;

struct Batch {
  std::string path;
  std::string body;
  std::vector<const std::string*> raws;
  bool signedPost = false;
};

// Whether the batch may leave the queue, and the error that goes with it.
struct Outcome {
  bool delivered = false;
  std::string error;
};

webclient::Request post(const std::string& url, const std::string& body, std::stop_token stop,
                        steady_clock::time_point by) {
  webclient::Request r;
  r.method = "POST";
  r.url = url;
  r.body = body;
  r.headers = {{"Content-Type", "application/json"}};
  r.stop = stop;
  auto left = duration_cast<milliseconds>(by - steady_clock::now());
  r.limit = std::clamp<milliseconds>(left, 1ms, kPostLimit);
  return r;
}

bool refused(int status) { return status == 401 || status == 403; }

// The account's token, asked with a stop that also comes at by: a refresh
// has limits of its own that an exit flush can't wait out.
std::string tokenBy(const std::function<std::string(std::stop_token)>& token, std::stop_token stop,
                    steady_clock::time_point by) {
  std::stop_source bound;
  std::stop_callback follow(stop, [&] { bound.request_stop(); });
  std::jthread timer([&bound, by](std::stop_token done) {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    cv.wait_until(lock, done, by, [] { return false; });
    if (!done.stop_requested()) bound.request_stop();
  });
  return token(bound.get_token());
}

}  // namespace

// A post is delivered on any answer below 500 but 429. A refusal (401,
// 403) is tried once more with a fresh token; like a 400, one that stays
// refused goes, as posting it again would be refused again, but the flush
// still says it was refused.
errs::Status Client::Flush(std::stop_token stop, milliseconds within) {
  if (url_.empty()) return {};
  // One flush at a time: two would post the same lines twice.
  std::lock_guard flushing(flushMu_);
  const auto by = steady_clock::now() + within;
  std::vector<Line> lines;
  std::string id;
  {
    std::lock_guard lock(mu_);
    lines = readLocked();
    id = choice_.install_id;
  }
  if (lines.empty() || id.empty()) return {};

  nlohmann::json events = nlohmann::json::array(), reports = nlohmann::json::array();
  Batch ev{"/events", "", {}, false}, rep{"/errors", "", {}, false};
  for (const auto& l : lines) {
    if (!l.report) {
      events.push_back(l.value);
      ev.raws.push_back(&l.raw);
      if (auto u = l.value.find("user"); u != l.value.end() && u->is_string() && !u->empty())
        ev.signedPost = true;
    } else {
      reports.push_back(l.value);
      rep.raws.push_back(&l.raw);
    }
  }
  ev.body = nlohmann::json{{"install_id", id}, {"events", events}}.dump();
  rep.body = nlohmann::json{{"install_id", id}, {"reports", reports}}.dump();

  auto send = [&](const Batch& b) -> Outcome {
    // The token first: the post's limit is what time it leaves.
    std::string token = b.signedPost && Token ? tokenBy(Token, stop, by) : "";
    auto r = post(url_ + b.path, b.body, stop, by);
    if (!token.empty()) r.headers.emplace_back("Authorization", "Bearer " + token);
    auto a = webclient::Do(r);
    if (a && refused(a->status) && !token.empty()) {
      // The token may have run out since it was given: ask again, and try
      // once more when another comes.
      if (std::string fresh = tokenBy(Token, stop, by); !fresh.empty() && fresh != token) {
        r = post(url_ + b.path, b.body, stop, by);
        r.headers.emplace_back("Authorization", "Bearer " + fresh);
        a = webclient::Do(r);
      }
    }
    if (!a) return {false, a.error().message()};
    const int s = a->status;
    const std::string said = fmt::format("{}: {}", b.path, a->StatusLine());
    if (s >= 500 || s == 429) return {false, said};
    if (s == 400 || refused(s)) return {true, said};
    return {true, ""};
  };

  std::vector<std::string> errors;
  std::multiset<std::string_view> sent;
  for (const Batch* b : {&ev, &rep}) {
    if (b->raws.empty()) continue;
    Outcome o = send(*b);
    if (!o.error.empty()) errors.push_back(o.error);
    if (o.delivered)
      for (const std::string* raw : b->raws) sent.insert(*raw);
  }

  if (!sent.empty()) {
    // The queue may have been trimmed or pruned meanwhile: drop the lines
    // sent, by their bytes, and keep every other.
    std::lock_guard lock(mu_);
    keepLocked(readLocked(), [&](const Line& l) {
      auto it = sent.find(l.raw);
      if (it == sent.end()) return true;
      sent.erase(it);
      return false;
    });
  }
  if (errors.empty()) return {};
  std::string joined = errors.front();
  for (size_t i = 1; i < errors.size(); ++i) joined += "\n" + errors[i];
  return errs::Error(joined);
}

void Client::Run(std::stop_token stop) {
  std::stop_callback wake(stop, [this] { kick(); });
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(kickMu_);
      kicked_.wait_for(lock, kEvery, [this] { return kick_; });
      kick_ = false;
    }
    if (stop.stop_requested()) return;
    (void)Flush(stop, kFlushLimit);
  }
}

errs::Status Client::Send(std::stop_token stop, const std::string& words, const std::string& system,
                          const std::string& log) {
  if (!Reports()) return errs::Error(kNoReports);
  Report r;
  r.kind = "report";
  r.type = CutBytes(system, 120);
  // At most 2,000 characters, counted as UTF-8 code points.
  size_t chars = 0, end = 0;
  while (end < words.size() && chars < 2000) {
    ++end;
    while (end < words.size() && (static_cast<unsigned char>(words[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  r.message = words.substr(0, end);
  r.stack = CutBytes(Scrub(log), 8192);
  r.time = NowMillis();
  r.app = app();
  std::string id;
  {
    std::lock_guard lock(mu_);
    id = choice_.install_id;
  }
  if (id.empty()) id = NewInstallID();
  nlohmann::json body{
      {"install_id", id},
      {"reports", nlohmann::json::array({nlohmann::json::parse(jsonform::toJSON(r))})}};
  auto a =
      webclient::Do(post(url_ + "/errors", body.dump(), stop, steady_clock::now() + kSendLimit));
  if (!a) return a.error();
  if (a->status >= 300) return errs::Error("the report was refused: " + a->StatusLine());
  return {};
}

}  // namespace tulvo::telemetry
