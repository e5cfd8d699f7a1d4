/*
 * Keeps the last reported update state and one waiting action behind a single mutex. A report is
 * checked, trimmed to its known members, stored, and then handed to the Changed listener, which
 * passes it to the app's event stream. An ask fills the slot and wakes the waiting poll, which
 * takes the action out.
 */
#include "internal/server/cloud/updates.h"

#include <fmt/format.h>

#include "internal/jsonform/record.h"
#include "internal/server/core/lifecycles.h"
#include "internal/server/model/relay.h"

namespace tulvo::cloud {

namespace {

// Only these text members, besides state and progress, survive a report; a new one must be added
// here or it is dropped.
constexpr const char* kTexts[] = {"current", "version", "notes", "error", "stage", "checked"};

// Gives "" for a missing key and for a value that is not a string, so callers test for emptiness
// alone.
std::string text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// The report as stored: state first, then the members that are not empty.
nlohmann::json stored(const nlohmann::json& report, const std::string& state) {
  nlohmann::json out = {{"state", state}};
  for (const char* key : kTexts)
    if (auto v = text(report, key); !v.empty()) out[key] = v;
  if (auto it = report.find("progress"); it != report.end() && it->is_number() && it->get<double>() != 0)
    out["progress"] = it->get<double>();
  return out;
}

}  // namespace

nlohmann::json Updates::Snapshot() {
  std::lock_guard lock(mu_);
  return state_;
}

void Updates::Ask(const std::string& action) {
  {
    std::lock_guard lock(mu_);
    next_ = action;
  }
  // Every waiter wakes, but the first to get the lock empties the slot and the others go on
  // waiting.
  cv_.notify_all();
}

errs::Result<nlohmann::json> Updates::Report(const nlohmann::json& report) {
  const std::string state = report.is_object() ? text(report, "state") : "";
  if (state.empty()) return errs::Error("no state");
  if (!core::UpdateLife().Has(state)) return errs::Error("no such state: " + state);
  nlohmann::json now = stored(report, state);
  {
    std::lock_guard lock(mu_);
    // The result is not used: a move the machine doesn't declare is logged, and the report is
    // stored all the same.
    core::UpdateLife().Check(text(state_, "state"), state);
    if (!now.contains("checked"))
      if (auto last = text(state_, "checked"); !last.empty()) now["checked"] = last;
    state_ = now;
  }
  // Called after the lock is released, so a listener may call Snapshot without deadlock.
  if (Changed) Changed(now);
  return now;
}

std::optional<std::string> Updates::WaitNext(std::stop_token gone, std::chrono::milliseconds hold) {
  std::unique_lock lock(mu_);
  const bool came = cv_.wait_for(lock, gone, hold, [&] { return next_.has_value(); });
  if (came) {
    std::string action = std::move(*next_);
    next_.reset();
    return action;
  }
  // Tells the two empty endings apart: the caller left, or the hold ran out.
  if (gone.stop_requested()) return std::nullopt;
  return std::string();
}

Updates& UpdatesOf(server::Host& h) {
  auto& area = model::CloudOf(h);
  std::call_once(area.UpdatesMade, [&] { area.Updates = std::make_shared<Updates>(); });
  return *area.Updates;
}

// Must run before reports arrive, because Report reads Changed without the lock.
void StartUpdates(server::Host& h) {
  Updates& u = UpdatesOf(h);
  u.Changed = [&h](const nlohmann::json& state) {
    h.AppSubs.Emit(nlohmann::json{{"type", "update"}, {"update", state}}.dump());
  };
  h.Near.UpdateState = [&u] { return u.Snapshot().dump(); };
  h.Near.UpdateAsk = [&u](const std::string& action) { u.Ask(action); };
}

}  // namespace tulvo::cloud
