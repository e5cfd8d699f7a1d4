/*
 * Records events, milestones and error reports as JSON lines in a queue file, each checked against
 * the stored privacy choice first. Event, Milestone and Error test the choice under the lock,
 * build the record without it and pass it to push, which locks again to append. Choose changes the
 * choice, saves it and prunes the queue to match. Methods ending in Locked expect mu_ to be held,
 * and since that mutex isn't recursive, push and the public methods must be called without it. The
 * waiting count follows the file through each append and rewrite.
 */
#include "internal/textfmt/textfmt.h"
#include "internal/telemetry/client.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/telemetry/schema.h"
#include "internal/telemetry/scrub.h"

namespace tulvo::telemetry {
namespace {

namespace fs = std::filesystem;

// Trimming starts above 5 MiB and cuts back to at most 4 MiB, so a full queue gets room for about
// 1 MiB of appends before the next rewrite.
constexpr std::uintmax_t kTrimPast = 5 << 20;
constexpr size_t kQueueKeeps = 4 << 20;
constexpr size_t kLongestLine = 1 << 20;
constexpr int64_t kKickAt = 50;

bool saysOff(std::string_view s) { return textfmt::Lower(textfmt::TrimSpace(s)) == "off"; }

// RFC 3339 local time with its offset.
std::string localStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[40];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string s(buf, n);
  // strftime writes the offset without a colon, so "+0200" becomes "+02:00".
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

// The choice as two-space indented JSON with a final newline, keys in
// their record order.
std::string indented(const Choice& c) {
  // An ordered parse is needed because the plain json type would sort the keys by name.
  return nlohmann::ordered_json::parse(jsonform::toJSON(c)).dump(2) + "\n";
}

}  // namespace

std::string NewInstallID() {
  unsigned char b[16];
  // getrandom may return fewer bytes than asked for, or -1 when interrupted, so the loop goes on
  // until all 16 are filled.
  for (size_t got = 0; got < sizeof b;) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += size_t(n);
  }
  // The top four bits become the version and the top two bits of byte 8 the variant: 0xff turns
  // into 0x4f here and into 0xbf there.
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Dashes before these bytes give the usual groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", b[i]);
  }
  return out;
}

int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool Forced(const std::string& dir) {
  // Only "off" settles the matter here; another value, such as "on", still leaves the decision to
  // the policy file.
  if (const char* env = std::getenv("TULVO_TELEMETRY"); env && saysOff(env)) return true;
  auto bytes = safefile::Read((fs::path(dir) / "policy.json").string(), safefile::kSettingsLimit);
  if (!bytes) return false;
  // Parsing without exceptions yields a discarded value for malformed text, which counts as no
  // policy, like a file that can't be read.
  auto j = nlohmann::json::parse(*bytes, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  auto it = j.find("telemetry");
  return it != j.end() && it->is_string() && saysOff(it->get_ref<const std::string&>());
}

Client::Client(std::string dir, std::string url, std::string version)
    : dir_(std::move(dir)), url_(std::move(url)) {
  while (url_.ends_with('/')) url_.pop_back();
  app_ = App{std::move(version), "linux", "amd64", ""};
  if (auto st = safefile::ReadJSON((fs::path(dir_) / "telemetry.json").string(), choice_); !st)
    logtail::Logf("telemetry: the privacy choice: {}", st.error().message());
  forced_ = Forced(dir_);
  std::lock_guard lock(mu_);
  // Counts the lines left by earlier runs, so the threshold in push includes them.
  waiting_ = int64_t(readLocked().size());
}

std::string Client::queuePath() const {
  return (fs::path(dir_) / "telemetry" / "queue.jsonl").string();
}

// Works on a copy, so the mode is asked afresh for each record and app_ stays as the constructor
// set it, which is why no lock is needed.
App Client::app() {
  App a = app_;
  if (Mode)
    if (std::string m = Mode(); !m.empty()) a.mode = std::move(m);
  return a;
}

std::string Client::user() { return User ? User() : std::string(); }

telemetry::View Client::viewLocked(const std::string& user) {
  telemetry::View v;
  v.crash = crashOn();
  v.usage = usageOn();
  v.milestones = milestonesOn();
  v.milestones_asked = choice_.milestones.has_value();
  v.asked = choice_.policy > 0;
  v.forced = forced_;
  v.install_id = choice_.install_id;
  v.waiting = waiting_;
  // The PostHog details are handed out only while usage is allowed and both settings are present.
  // A signed-in user's id takes precedence over the install id.
  if (usageOn() && !PosthogKey.empty() && !PosthogHost.empty()) {
    v.posthog = Posthog{PosthogKey, PosthogHost, user.empty() ? choice_.install_id : user};
  }
  return v;
}

telemetry::View Client::View() {
  const std::string u = user();
  std::lock_guard lock(mu_);
  return viewLocked(u);
}

errs::Status Client::saveLocked() {
  if (auto st = safefile::MakeDirs(dir_, 0755); !st) return st;
  return safefile::Write((fs::path(dir_) / "telemetry.json").string(), indented(choice_), 0600);
}

std::pair<telemetry::View, errs::Status> Client::Choose(std::optional<bool> crash,
                                                        std::optional<bool> usage,
                                                        std::optional<bool> milestones) {
  const std::string u = user();
  std::lock_guard lock(mu_);
  if (crash) choice_.crash = *crash;
  if (usage) choice_.usage = *usage;
  if (milestones) choice_.milestones = *milestones;
  // An answer about milestones alone doesn't count as having answered the main question, so policy
  // and its time stay as they were.
  if (crash || usage) {
    choice_.policy = 1;
    choice_.asked_at = localStamp();
  }
  // The id is created once something is allowed and none exists yet; later choices keep it, even
  // when everything is turned off again.
  if ((choice_.crash || choice_.usage || (choice_.milestones.value_or(false) && !forced_)) &&
      choice_.install_id.empty())
    choice_.install_id = NewInstallID();
  // A failed save doesn't stop the pruning: the new choice already holds in memory, and the status
  // is returned beside the view.
  errs::Status saved = saveLocked();
  const bool keepReports = crashOn(), keepUsage = usageOn(), keepMilestones = milestonesOn();
  keepLocked(readLocked(), [&](const Line& l) {
    if (l.report) return keepReports;
    // Milestones and usage events share the queue's event form, so the name tells which of the two
    // answers governs a line.
    return Events().IsMilestone(l.name) ? keepMilestones : keepUsage;
  });
  return {viewLocked(u), saved};
}

bool Client::Event(const std::string& name, const nlohmann::json& props) {
  const Schema& schema = Events();
  auto row = schema.Allowed.find(name);
  if (row == schema.Allowed.end() || schema.IsMilestone(name)) return false;
  {
    std::lock_guard lock(mu_);
    if (!usageOn()) return false;
  }
  telemetry::Event e;
  e.name = name;
  e.time = NowMillis();
  // Walks the schema's keys, not the caller's, so a property the schema doesn't list is left out.
  // A value that doesn't fit its kind is dropped while the event itself still goes.
  if (props.is_object())
    for (const auto& [key, kind] : row->second)
      if (auto it = props.find(key); it != props.end())
        if (auto v = Value(kind, *it)) e.props[key] = std::move(*v);
  e.app = app();
  e.user = user();
  return push(Item{std::move(e), std::nullopt});
}

bool Client::Milestone(const std::string& name) {
  if (!Events().IsMilestone(name)) return false;
  {
    std::lock_guard lock(mu_);
    if (!milestonesOn()) return false;
    if (std::find(choice_.reached.begin(), choice_.reached.end(), name) != choice_.reached.end())
      return false;
    // Marked as reached before it is queued, under the same lock as the check, so two threads
    // reporting the same milestone can't both queue it. The record made below carries no user id,
    // unlike a usage event.
    choice_.reached.push_back(name);
    if (auto st = saveLocked(); !st)
      logtail::Logf("telemetry: the milestones reached: {}", st.error().message());
  }
  telemetry::Event e;
  e.name = name;
  e.time = NowMillis();
  e.app = app();
  return push(Item{std::move(e), std::nullopt});
}

bool Client::Error(Report r) {
  if (r.kind.empty()) return false;
  {
    std::lock_guard lock(mu_);
    if (!crashOn()) return false;
  }
  // Scrubbing comes before cutting, since a cut could leave half of a pattern that Scrub would no
  // longer recognise.
  r.type = CutBytes(Scrub(r.type), 120);
  r.message = CutBytes(Scrub(r.message), 500);
  r.stack = CutBytes(Scrub(r.stack), 8192);
  if (r.time == 0) r.time = NowMillis();
  r.app = app();
  return push(Item{std::nullopt, std::move(r)});
}

bool Client::push(const Item& item) {
  std::string line = jsonform::toJSON(item);
  line += '\n';
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    const std::string path = queuePath();
    if (!safefile::MakeDirs(fs::path(path).parent_path().string(), 0755)) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The record and its newline go out in one append, and a short write counts as not queued.
    bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    ::close(fd);
    if (!ok) return false;
    ++waiting_;
    std::error_code ec;
    // The size is checked after the append, so the new line takes part in the trim; keepLocked
    // then sets the count anew.
    if (auto size = fs::file_size(path, ec); !ec && size > kTrimPast)
      keepLocked(readLocked(), [](const Line&) { return true; });
    wake = waiting_ >= kKickAt;
  }
  if (wake) kick();
  return true;
}

std::vector<Line> Client::readLocked() {
  std::vector<Line> lines;
  std::ifstream in(queuePath(), std::ios::binary);
  std::string raw;
  while (std::getline(in, raw)) {
    if (raw.size() > kLongestLine) break;
    auto j = nlohmann::json::parse(raw, nullptr, false);
    if (j.is_discarded() || !j.is_object()) continue;
    auto ev = j.find("event"), rep = j.find("report");
    const bool isEvent = ev != j.end() && ev->is_object(),
               isReport = rep != j.end() && rep->is_object();
    // A line must hold exactly one of the two objects; one with both or neither is skipped.
    if (isEvent == isReport) continue;
    // The raw text is kept beside the parsed value so that a rewrite puts back the same bytes.
    Line l{raw, isEvent ? *ev : *rep, isReport, ""};
    if (isEvent) l.name = l.value.value("name", "");
    lines.push_back(std::move(l));
  }
  return lines;
}

void Client::keepLocked(const std::vector<Line>& lines,
                        const std::function<bool(const Line&)>& take) {
  std::vector<const Line*> kept;
  for (const auto& l : lines)
    if (take(l)) kept.push_back(&l);
  size_t total = 0, first = kept.size();
  // Walks back from the newest line, so the oldest are dropped when space runs out. The extra 1 is
  // the newline: lines of 99 bytes take 100 each.
  while (first > 0 && total + kept[first - 1]->raw.size() + 1 <= kQueueKeeps)
    total += kept[--first]->raw.size() + 1;
  const std::string path = queuePath();
  // With nothing to keep the file is removed. A file that was already missing isn't an error, so
  // the count still goes to zero.
  if (first == kept.size()) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) return;
    waiting_ = 0;
    return;
  }
  std::string bytes;
  bytes.reserve(total);
  for (size_t i = first; i < kept.size(); ++i) (bytes += kept[i]->raw) += '\n';
  // If the rewrite fails the count is left alone, as it still describes the old lines.
  if (!safefile::Write(path, bytes, 0600)) return;
  waiting_ = int64_t(kept.size() - first);
}

void Client::kick() {
  {
    std::lock_guard lock(kickMu_);
    // The flag remembers the request, so a notification sent while no thread is waiting isn't
    // lost.
    kick_ = true;
  }
  kicked_.notify_one();
}

}  // namespace tulvo::telemetry
