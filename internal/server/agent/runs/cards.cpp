// Cards: steps of a run that wait on the artist (an ask before a tool, the
// agent's questions, a plan to review), their answers, time-outs and
// release at the end of the turn.
#include <stdlib.h>

#include <charconv>

#include <fmt/format.h>

#include "internal/server/agent/runs/agents.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

namespace {

// Ten minutes, used when TULVO_ASK_TIMEOUT is unset or isn't a whole number above zero.
constexpr std::chrono::seconds kDefaultAskTimeout{600};
// Far beyond any wait anyone means, and far from overflowing a deadline.
constexpr int64_t kLongestAsk = int64_t{1} << 30;

// One error for an unknown run, an unknown or already answered card and an answer that doesn't
// fit, so a caller can't tell these apart.
errs::Error noSuchAsk() { return errs::Error(errs::Kind::notFound, "no such ask waiting"); }

bool oneOf(std::string_view s, std::initializer_list<std::string_view> all) {
  for (std::string_view a : all)
    if (s == a) return true;
  return false;
}

// Whether the answer fits the card it is for.
bool fits(const Step& card, const AskAnswer& a) {
  // A plan takes just these three words. A question needs at least one entry in answers, with no
  // check that each question has one. Other cards need the id of an option they offer.
  if (card.kind == "plan_review") return oneOf(a.option, {"approve", "edit", "reject"});
  if (card.kind == "question") return !a.answers.empty();
  for (const AskOption& o : card.options)
    if (o.id == a.option) return true;
  return false;
}

}  // namespace

// Holds one answer; putting never blocks, and a second one is dropped.
struct answerBox {
  // Guards value alone. Answer and releaseLocked lock it while holding the area's Mu, so take must
  // not reach for Mu while it holds this.
  std::mutex mu;
  std::condition_variable cv;
  std::optional<AskAnswer> value;

  void put(AskAnswer a) {
    {
      std::lock_guard lock(mu);
      if (value) return;
      value = std::move(a);
    }
    cv.notify_all();
  }
  // The answer, or none once timeout (zero: none) passed.
  std::optional<AskAnswer> take(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu);
    // Testing the value, not just the wake-up, covers an answer put before take began and a
    // spurious wake.
    auto ready = [this] { return value.has_value(); };
    if (timeout.count() > 0)
      cv.wait_for(lock, timeout, ready);
    else
      cv.wait(lock, ready);
    // A copy: the value stays in the box, where Wait may read it after a time-out.
    return value;
  }
};

// "30" gives 30 seconds; "0", "-5", "5s" and "" give the default; a number too big for int64_t
// gives the cap, not the default.
std::chrono::seconds AskTimeout() {
  const char* v = getenv("TULVO_ASK_TIMEOUT");
  if (!v) return kDefaultAskTimeout;
  std::string_view text(v);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec == std::errc::result_out_of_range && !text.starts_with('-'))
    return std::chrono::seconds(kLongestAsk);
  // The end check turns away "1.5" and "5s", where from_chars stops early without an error. A
  // negative number out of range lands here too.
  if (ec != std::errc() || end != text.data() + text.size() || n <= 0) return kDefaultAskTimeout;
  return std::chrono::seconds(std::min(n, kLongestAsk));
}

// Input of kLongInput bytes or more is left out whole, not cut short.
std::string WithInput(std::string text, std::string_view raw) {
  if (!raw.empty() && raw.size() < kLongInput) {
    text += ' ';
    text += raw;
  }
  return text;
}

// Blocks the calling thread until Answer, a release or the time-out, so call it without Mu. An
// empty ask in the result means no card was shown. The card's final status is left to the caller,
// through Settle.
Waited Agents::Wait(const std::string& id, Step card, std::chrono::milliseconds timeout) {
  auto box = std::make_shared<answerBox>();
  Waited out;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r || !runs::Active(r->status)) return out;
    // A turn that is stopping or ending would never release a new card.
    if (auto t = turns_.find(id); t != turns_.end())
      if (t->second->halt.stop_requested() || t->second->phase == "landing" ||
          t->second->phase == "over")
        return out;
    // The counter is shared by the area's runs, so a card id is unique across them.
    out.ask = fmt::format("ask{}", ++asked_);
    asks_[out.ask] = parked{id, box};
    card.id = out.ask;
    card.To("waiting");
    card.time = textfmt::NowRFC3339Nano();
    r->steps.push_back(std::move(card));
    wrote(id, r->steps.size() - 1);
  }
  // Followers must hear of the card before the wait starts, or nobody would know to answer it.
  Emit(id);
  if (auto a = box->take(timeout)) {
    out.answer = std::move(*a);
    return out;
  }
  std::lock_guard lock(Mu);
  // Answered or released as the time ran out: that answer is already in.
  if (!asks_.erase(out.ask)) {
    // Whoever erased the entry also filled the box under the same hold of Mu, so value is set by
    // now.
    out.answer = *box->value;
    return out;
  }
  out.answer.option = "timeout";
  out.timedOut = true;
  return out;
}

// Looks the step up again by id, since the run's steps may have changed during the wait. The
// change runs with Mu held.
void Agents::Settle(const std::string& id, const std::string& ask,
                    const std::function<void(Step&)>& change) {
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r) return;
    for (size_t i = 0; i < r->steps.size(); ++i)
      if (r->steps[i].id == ask) {
        change(r->steps[i]);
        wrote(id, i);
      }
  }
  Emit(id);
}

// Returns the chosen option's id, "timeout", or an empty string if no card was shown or the run
// was released.
std::string Agents::ParkStep(const std::string& id, Step card) {
  card.kind = "ask";
  // Copied first, because the card is moved into the run and its options are needed after the
  // wait.
  const std::vector<AskOption> options = card.options;
  Waited w = Wait(id, std::move(card), AskTimeout());
  if (w.ask.empty()) return "";
  // The status comes from the option's kind, not its id: an option of kind "later" is returned to
  // the caller, but its step reads "expired".
  std::string to = w.timedOut ? "timed_out" : "expired";
  if (!w.timedOut)
    for (const AskOption& o : options)
      if (o.id == w.answer.option &&
          oneOf(o.kind, {"allow_once", "allow_always", "reject_once", "reject_always"}))
        to = o.kind;
  Settle(id, w.ask, [&](Step& s) { s.To(to); });
  return w.answer.option;
}

// Returns none when there is nothing to ask, no card could be shown or the run was released. A
// time-out still gives answers: the recommended labels.
std::optional<AskAnswer> Agents::AskQuestions(const std::string& id,
                                              const std::vector<Question>& qs,
                                              const std::string& source) {
  if (qs.empty()) return std::nullopt;
  Waited w =
      Wait(id, Step{.kind = "question", .text = qs[0].question, .questions = qs}, AskTimeout());
  if (w.ask.empty()) return std::nullopt;
  AskAnswer& a = w.answer;
  if (w.timedOut) {
    a.option.clear();
    // Answers are keyed by the question's text, so two questions with the same text share one
    // entry.
    for (const Question& q : qs) a.answers[q.question] = q.Recommended();
  }
  // Only a release gets here, since fits refuses an empty set of answers for a question.
  if (a.answers.empty()) {
    Settle(id, w.ask, [](Step& s) { s.To("expired"); });
    return std::nullopt;
  }
  Settle(id, w.ask, [&](Step& s) {
    s.answers = a.answers;
    s.To(w.timedOut ? "timed_out" : "answered");
  });
  if (source == "style" && !w.timedOut && Slots.AddStyle) Slots.AddStyle(S, qs, a.answers);
  // a is a reference, so without the move the answer would be copied.
  return std::move(a);
}

// Zero means no time limit: the plan waits until it is answered or its run is released.
AskAnswer Agents::reviewPlan(const std::string& id, const std::string& plan) {
  Waited w = Wait(id, Step{.kind = "plan_review", .text = plan}, std::chrono::milliseconds(0));
  if (w.ask.empty()) return {};
  const std::string& o = w.answer.option;
  const std::string to = o == "approve"  ? "approved"
                         : o == "edit"   ? "edited"
                         : o == "reject" ? "rejected"
                                         : "expired";
  Settle(id, w.ask, [&](Step& s) {
    s.note = w.answer.note;
    s.To(to);
  });
  // The approval lasts until releaseLocked drops it.
  if (o == "approve") Approve(id);
  return w.answer;
}

// Finding the card, removing its entry and filling its box happen under one hold of Mu, so a card
// can be answered only once.
errs::Status Agents::Answer(const std::string& id, const std::string& ask, const AskAnswer& a) {
  std::lock_guard lock(Mu);
  Run* r = Find(id);
  if (!r) return noSuchAsk();
  // Without an ask id, the run's oldest waiting card that the answer fits.
  for (const Step& card : r->steps) {
    if (!ask.empty() && card.id != ask) continue;
    auto it = asks_.find(card.id);
    if (it == asks_.end() || it->second.Run != id || !fits(card, a)) continue;
    // Taken out before the erase, which destroys the entry that held it.
    std::shared_ptr<answerBox> box = std::move(it->second.Ch);
    asks_.erase(it);
    box->put(a);
    return {};
  }
  return noSuchAsk();
}

// The caller holds Mu. An empty answer wakes each waiting thread, which then marks its own card
// expired.
void Agents::releaseLocked(const std::string& id) {
  allowed_.erase(id);
  approved_.erase(id);
  for (auto it = asks_.begin(); it != asks_.end();)
    if (it->second.Run == id) {
      it->second.Ch->put({});
      it = asks_.erase(it);
    } else {
      ++it;
    }
}

void Agents::Release(const std::string& id) {
  std::lock_guard lock(Mu);
  releaseLocked(id);
}

// Searches from the newest run back; an empty string means none is active.
std::string Agents::running(std::string_view agent, std::string_view session) {
  std::lock_guard lock(Mu);
  for (auto it = store.Runs.rbegin(); it != store.Runs.rend(); ++it)
    if (it->agent == agent && it->session == session && runs::Active(it->status)) return it->id;
  return "";
}

}  // namespace tulvo::runs
