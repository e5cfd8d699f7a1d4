/*
 * Parks a calling thread on a card until another thread settles it. ParkStep adds the step and an
 * empty answer slot under mu_, publishes, then sleeps on cv_; Answer or Release fills the slot and
 * wakes it, or the deadline passes, and ParkStep itself then removes the slot and writes the final
 * status. Allow and Allowed keep a separate record of permissions, lasting ones by thread and
 * one-time ones by run. A run must be tracked before any of this takes effect.
 */
#include "internal/server/projects/asks.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::projects {

namespace {

constexpr std::chrono::seconds kDefaultAskTimeout{600};
// Far beyond any wait anyone means, and far from overflowing a deadline.
constexpr int64_t kLongestAsk = int64_t{1} << 30;

// The status a card takes when the artist chose the answer: the option's
// kind when it is one a card can end in, else "expired".
std::string endedAs(const Step& card, std::string_view answer) {
  static const std::set<std::string, std::less<>> ends = {"allow_once", "reject_once",
                                                          "allow_always", "reject_always"};
  // The option is found by its id but the status is its kind: id "later" with kind "later" is a
  // valid answer, yet the card ends "expired".
  for (const auto& o : card.options)
    if (o.id == answer && ends.contains(o.kind)) return o.kind;
  return "expired";
}

// The pointer goes stale when steps grows, so look the card up again after mu_ has been let go. On
// a miss, at is left at steps.size().
Step* cardOf(std::vector<Step>& steps, std::string_view id, std::size_t& at) {
  for (at = 0; at < steps.size(); ++at)
    if (steps[at].id == id) return &steps[at];
  return nullptr;
}

// No value covers both empty and malformed text. Allow stores that as "any input", while Allowed
// takes it, for the call being checked, as no match.
std::optional<nlohmann::json> parsed(std::string_view raw) {
  if (raw.empty()) return std::nullopt;
  auto j = jsonform::parse(raw);
  if (!j) return std::nullopt;
  return std::move(*j);
}

std::string quoted(const std::string& s) {
  // The default error handler throws on invalid UTF-8; this one substitutes a replacement
  // character.
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::chrono::seconds AskTimeout() {
  const char* v = getenv("TULVO_ASK_TIMEOUT");
  if (!v) return kDefaultAskTimeout;
  std::string_view text(v);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // On overflow from_chars leaves n at 0, so this must come before the n <= 0 test, which would
  // give 600 instead of the cap.
  if (ec == std::errc::result_out_of_range && !text.starts_with('-'))
    return std::chrono::seconds(kLongestAsk);
  if (ec != std::errc() || end != text.data() + text.size() || n <= 0) return kDefaultAskTimeout;
  return std::chrono::seconds(std::min(n, kLongestAsk));
}

// Call with mu_ held. Map nodes do not move, so the pointer survives later insertions.
Asks::run* Asks::find(std::string_view id) {
  auto it = runs_.find(id);
  return it == runs_.end() ? nullptr : &it->second;
}

const Asks::run* Asks::find(std::string_view id) const {
  auto it = runs_.find(id);
  return it == runs_.end() ? nullptr : &it->second;
}

void Asks::Track(const std::string& id, const std::string& thread, bool plan) {
  std::lock_guard lock(mu_);
  run& r = runs_[id];
  r.id = id;
  r.thread = thread;
  r.plan = plan;
  r.released = false;
}

void Asks::Release(std::string_view id) {
  {
    std::lock_guard lock(mu_);
    run* r = find(id);
    if (!r) return;
    r->released = true;
    r->approved = false;
    r->once.clear();
    // Only open slots are filled, so an answer the artist gave just before the release still
    // reaches ParkStep.
    for (auto& [ask, answer] : r->waiting)
      if (!answer) answer = "";
  }
  cv_.notify_all();
}

bool Asks::Plan(std::string_view id) const {
  std::lock_guard lock(mu_);
  const run* r = find(id);
  return r && r->plan;
}

std::vector<Step> Asks::Steps(std::string_view id) const {
  std::lock_guard lock(mu_);
  const run* r = find(id);
  return r ? r->steps : std::vector<Step>{};
}

std::string Asks::ParkStep(std::string_view id, Step step) {
  const auto deadline = std::chrono::steady_clock::now() + AskTimeout();
  std::unique_lock lock(mu_);
  run* r = find(id);
  if (!r || r->released) return "";
  // The counter is shared by all runs of this object, so an ask id is not repeated across them.
  step.id = fmt::format("ask{}", ++asked_);
  step.To("waiting");
  step.time = textfmt::RFC3339(std::chrono::system_clock::now());
  const std::string ask = step.id;
  r->steps.push_back(std::move(step));
  // The slot exists before the card is published, so a prompt Answer finds it once the wait lets
  // go of mu_.
  r->waiting.emplace(ask, std::nullopt);
  publish(*r, r->steps.size() - 1);

  // Runs are never erased, so r stays valid across the wait.
  const bool answered =
      cv_.wait_until(lock, deadline, [&] { return r->waiting.at(ask).has_value(); });
  auto waiting = r->waiting.find(ask);
  std::string answer = answered ? *waiting->second : "timeout";
  r->waiting.erase(waiting);
  std::size_t at = 0;
  Step* card = cardOf(r->steps, ask, at);
  card->To(answered ? endedAs(*card, answer) : "timed_out");
  publish(*r, at);
  return answer;
}

errs::Status Asks::Answer(std::string_view id, std::string_view ask, std::string_view option) {
  {
    std::lock_guard lock(mu_);
    run* r = find(id);
    if (!r) return errs::Error("no such ask waiting");
    auto waiting = r->waiting.find(ask);
    // A filled slot stays until ParkStep wakes and erases it; the second test refuses another
    // answer in that gap.
    if (waiting == r->waiting.end() || waiting->second) return errs::Error("no such ask waiting");
    std::size_t at = 0;
    const Step* card = cardOf(r->steps, ask, at);
    if (std::none_of(card->options.begin(), card->options.end(),
                     [&](const AskOption& o) { return o.id == option; }))
      return errs::Error(fmt::format("the ask {} has no option {}", ask, option));
    waiting->second = std::string(option);
  }
  cv_.notify_all();
  return {};
}

void Asks::Allow(std::string_view id, std::string_view tool, std::string_view raw,
                 std::string_view kind) {
  std::lock_guard lock(mu_);
  run* r = find(id);
  if (!r) return;
  if (kind == "allow_always")
    always_[r->thread].emplace(tool);
  else if (kind == "allow_once")
    r->once.push_back({std::string(tool), parsed(raw)});
}

bool Asks::Allowed(std::string_view id, std::string_view tool, std::string_view raw) {
  std::lock_guard lock(mu_);
  run* r = find(id);
  if (!r) return false;
  if (auto rules = always_.find(r->thread); rules != always_.end() && rules->second.contains(tool))
    return true;
  auto first = std::find_if(r->once.begin(), r->once.end(),
                            [&](const allowance& a) { return a.tool == tool; });
  if (first == r->once.end()) return false;
  // The allowance is spent before the inputs are compared, so a call with a different input uses
  // it up as well.
  const std::optional<nlohmann::json> wanted = std::move(first->input);
  r->once.erase(first);
  if (!wanted) return true;
  auto input = parsed(raw);
  return input && *input == *wanted;
}

bool Asks::Approved(std::string_view id) const {
  std::lock_guard lock(mu_);
  const run* r = find(id);
  return r && r->approved;
}

void Asks::Approve(std::string_view id) {
  std::lock_guard lock(mu_);
  if (run* r = find(id)) r->approved = true;
}

// Call with mu_ held, since r and its steps are read here. The message carries all the steps,
// whatever from is.
void Asks::publish(const run& r, std::size_t from) {
  if (!told_) return;
  std::string msg =
      fmt::format(R"({{"type":"run","run":{{"id":{},"thread":{},"plan":{},"steps":{}}})",
                  quoted(r.id), quoted(r.thread), r.plan, jsonform::toJSON(r.steps));
  // The run object is already closed, so "from" sits beside it; index 0 is left out.
  if (from >= 1) msg += fmt::format(R"(,"from":{})", from);
  msg += "}";
  told_->Emit(msg);
}

Asks& AsksOf(const server::Server& s) {
  server::Proj* p = s.proj;
  return p->AgentRunsSlot.Get<Asks>([p] { return new Asks(&p->Told); });
}

}  // namespace tulvo::projects
