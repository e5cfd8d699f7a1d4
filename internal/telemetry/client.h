// The telemetry client: usage events, first-time milestones and error
// reports, recorded only within the person's privacy choice, queued in the
// app folder and sent in batches in the background.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/telemetry/records.h"

namespace tulvo::telemetry {

// Send's refusal when nothing may leave this computer.
inline constexpr const char* kNoReports = "this computer sends nothing to tulvolabs";

// Whether telemetry is forced off: TULVO_TELEMETRY is "off", or the app
// folder's policy.json says "telemetry": "off" (either in any case).
bool Forced(const std::string& dir);

// One line of the queue as read: its bytes and what it holds.
struct Line {
  std::string raw;
  nlohmann::json value;  // the Event or the Report
  bool report = false;
  std::string name;  // an event's
};

class Client {
 public:
  // The app folder, the endpoint (empty: nothing is ever sent) and the
  // app's version; reads the choice and counts the queue.
  Client(std::string dir, std::string url, std::string version);

  // Set before the client is used; each may be empty.
  std::function<std::string()> Mode;  // "lite" or "pro"
  std::function<std::string()> User;  // the signed-in user's id
  // The account's access token; empty on any failure.
  std::function<std::string(std::stop_token)> Token;
  std::string PosthogKey, PosthogHost;

  const std::string& URL() const { return url_; }

  telemetry::View View();
  // Each given answer replaces the stored one; the choice is saved and the
  // queue pruned to what it still allows. The save's failure comes with the
  // new view (the choice holds in memory either way).
  std::pair<telemetry::View, errs::Status> Choose(std::optional<bool> crash,
                                                  std::optional<bool> usage,
                                                  std::optional<bool> milestones);
  // Each answers whether the item was queued.
  bool Event(const std::string& name, const nlohmann::json& props);
  bool Milestone(const std::string& name);
  bool Error(Report report);
  // Whether reports can be sent at all.
  bool Reports() const { return !url_.empty() && !forced_; }
  // Sends one problem report the person wrote, at once.
  errs::Status Send(std::stop_token stop, const std::string& words, const std::string& system,
                    const std::string& log);
  // Sends what is queued, within the time; what was delivered leaves the
  // queue, the rest waits for the next flush.
  errs::Status Flush(std::stop_token stop, std::chrono::milliseconds within);
  // Flushes every 15 minutes and whenever 50 items wait, until the stop.
  void Run(std::stop_token stop);

 private:
  bool crashOn() const { return choice_.crash && !forced_; }
  bool usageOn() const { return choice_.usage && !forced_; }
  bool milestonesOn() const { return choice_.milestones.value_or(false) && !forced_; }
  // user: the User hook's answer, asked before the lock, as the account
  // may record while it holds its own.
  telemetry::View viewLocked(const std::string& user);
  std::string user();
  App app();
  errs::Status saveLocked();
  bool push(const Item& item);
  // Rewrites the queue with the lines keep takes, within 4 MiB.
  void keepLocked(const std::vector<Line>& lines, const std::function<bool(const Line&)>& take);
  std::vector<Line> readLocked();
  std::string queuePath() const;
  void kick();

  std::string dir_, url_;
  std::mutex mu_;
  Choice choice_;
  bool forced_ = false;
  int64_t waiting_ = 0;
  App app_;
  std::mutex flushMu_;  // held for a whole flush
  std::mutex kickMu_;
  std::condition_variable_any kicked_;
  bool kick_ = false;
};

// A fresh random version-4 UUID in lower case.
std::string NewInstallID();
// Now in Unix milliseconds.
int64_t NowMillis();

}  // namespace tulvo::telemetry
