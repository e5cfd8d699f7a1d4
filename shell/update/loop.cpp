/*
 * Drives update checks, downloads and installs in one endless loop. Run reports, waits, checks
 * once and then repeats step, which acts on one poll's answer or, failing that, on a passed
 * deadline. A finished download goes into pending_ and is taken out again for an install. report
 * keeps the last JSON and where it went, so that resendWhenMoved can repeat it. These members have
 * no lock, so the methods belong on one thread.
 */
#include "shell/update/loop.h"

#include <cmath>
#include <ctime>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tulvo::shell {

using Clock = std::chrono::steady_clock;

std::string update_state_json(const std::string& current, const UpdateReport& r,
                              std::chrono::system_clock::time_point now) {
  std::string checked;
  if (r.state != "checking") {
    std::time_t secs = std::max<std::time_t>(0, std::chrono::system_clock::to_time_t(now));
    std::tm tm{};
    gmtime_r(&secs, &tm);
    // tm_year counts from 1900 and tm_mon from 0: 126 and 11 print as 2026-12.
    checked = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  // The object's keys sort as the backend expects them; a progress that is
  // no number is written as null.
  nlohmann::json j = {{"checked", checked}, {"current", current}, {"error", r.error},
                      {"notes", r.notes},   {"stage", r.stage},     {"state", r.state},
                      {"version", r.version}};
  j["progress"] = std::isfinite(r.progress) ? nlohmann::json(r.progress) : nlohmann::json(nullptr);
  return j.dump();
}

void UpdateLoop::report(const UpdateReport& r) {
  lastReport_ = update_state_json(current_, r, std::chrono::system_clock::now());
  // Recorded before the request and whatever its outcome: a report made while the port is 0 is
  // repeated once a port appears.
  lastPort_ = ports_.port();
  lastPid_ = ports_.pid ? ports_.pid() : 0;
  (void)ports_.request(lastPort_, "POST", "/api/update/report", lastReport_, std::chrono::seconds(3));
}

void UpdateLoop::resendWhenMoved() {
  if (lastReport_.empty()) return;
  uint16_t port = ports_.port();
  int pid = ports_.pid ? ports_.pid() : 0;
  if (port == lastPort_ && pid == lastPid_) return;
  // Port and pid change only after an answer, so a failed resend is tried again on the next step.
  if (ports_.request(port, "POST", "/api/update/report", lastReport_, std::chrono::seconds(3))) {
    lastPort_ = port;
    lastPid_ = pid;
  }
}

void UpdateLoop::check_and_download() {
  const auto pendingVersion = pending_.Version();
  report({.state = "checking"});
  auto found = check_update(feed_, current_);
  if (!found) return report({.state = "failed", .error = found.error().message(), .stage = "check"});
  // A download already verified stays for the install at exit.
  if (!*found) return report({.state = "idle"});
  Release& r = **found;
  // Copied because r is moved into pending_ below, while the last report still needs both.
  const std::string version = r.version, notes = r.notes.value_or("");
  if (pendingVersion == r.version)
    return report({.state = "ready", .version = r.version, .notes = notes, .progress = 1});
  report({.state = "downloading", .version = r.version, .notes = notes});
  uint64_t downloaded = 0;
  auto last = Clock::now();
  auto bytes = download_update(feed_, r, [&](uint64_t piece, std::optional<uint64_t> total) {
    // Counted before the throttle, so pieces that go unreported still enter the next fraction.
    downloaded += piece;
    if (Clock::now() - last <= timing_.throttle) return;
    last = Clock::now();
    // 100 of 400 bytes give 0.25. With no total known the progress stays 0.
    double progress = total ? double(downloaded) / double(*total) : 0;
    report({.state = "downloading", .version = r.version, .notes = notes, .progress = progress});
  });
  if (!bytes)
    return report({.state = "failed", .version = r.version, .notes = notes,
                   .error = bytes.error().message(), .stage = "download"});
  pending_.Store({std::move(r), std::move(*bytes)});
  report({.state = "ready", .version = version, .notes = notes, .progress = 1});
}

void UpdateLoop::step() {
  resendWhenMoved();
  auto body = ports_.request(ports_.port(), "GET", "/api/update/next", "", timing_.poll);
  std::string action;
  if (!body) {
    // Without this pause a backend that is down would be asked again at once. The deadline below
    // is still looked at afterwards.
    std::this_thread::sleep_for(timing_.retry);
  } else {
    // With exceptions off, malformed text gives a discarded value, which is no object, so action
    // stays empty.
    auto j = nlohmann::json::parse(*body, nullptr, false);
    if (j.is_object() && j.contains("action") && j["action"].is_string()) action = j["action"];
  }
  if (action == "check") {
    // A requested check also puts off the periodic one by a full interval.
    deadline_ = Clock::now() + timing_.every;
    return check_and_download();
  }
  if (action == "install") {
    auto update = pending_.Take();
    if (!update) return;
    const std::string version = update->release.version;
    auto [error, ready] = ports_.install(std::move(*update));
    if (ready) report({.state = "failed", .version = version, .error = error, .stage = "install"});
    return;
  }
  if (Clock::now() >= deadline_) {
    deadline_ = Clock::now() + timing_.every;
    check_and_download();
  }
}

void UpdateLoop::Run() {
  report({.state = "idle"});
  std::this_thread::sleep_for(timing_.first);
  check_and_download();
  deadline_ = Clock::now() + timing_.every;
  for (;;) step();
}

}  // namespace tulvo::shell
