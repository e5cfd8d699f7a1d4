/*
 * Remember reads the stored list, puts the opened project in front and hands the result to
 * SaveRecents, which sorts, trims and writes it. Neither Recents nor SaveRecents locks recentMu,
 * so a caller that reads, changes and saves holds it across both. A failed read or write is logged
 * and not reported to the caller.
 */
#include "internal/server/host/recent.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "internal/jsonform/writer.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"

namespace tulvo::server {

std::mutex recentMu;

namespace {

std::string recentPath(const Server& s) {
  return (std::filesystem::path(s.host->App) / "recent.json").string();
}

}  // namespace

std::string nowStamp() { return stampOf(std::chrono::system_clock::now()); }

std::string stampOf(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = ns / 1000000000;
  std::tm u{};
  gmtime_r(&secs, &u);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &u);
  std::string out = buf;
  // Zero padding to nine digits keeps the place value: 50000000 ns gives "050000000", then ".05".
  // A whole second gets no fraction at all.
  if (int64_t frac = ns % 1000000000; frac > 0) {
    std::string f = fmt::format("{:09d}", frac);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out + "Z";
}

std::vector<Recent> Recents(const Server& s) {
  std::vector<Recent> list;
  if (auto st = safefile::ReadJSON(recentPath(s), list); !st)
    logtail::Logf("recent projects: {}", st.error().message());
  return list;
}

void SaveRecents(const Server& s, std::vector<Recent> list) {
  // Same-width stamps compare as times; a shorter fraction is padded first.
  auto key = [](const std::string& t) {
    // "05Z" becomes "05.000000000" and "05.5Z" becomes "05.500000000". Compared raw, 'Z' sorts
    // after '.', so the whole second would wrongly count as the later one.
    std::string k = t;
    if (!k.empty() && k.back() == 'Z') k.pop_back();
    auto dot = k.find('.');
    if (dot == std::string::npos) k += '.', dot = k.size() - 1;
    k.resize(dot + 10, '0');
    return k;
  };
  std::stable_sort(list.begin(), list.end(),
                   [&](const Recent& a, const Recent& b) { return key(a.opened) > key(b.opened); });
  // Without the size check, resize would fill a shorter list up with blank records.
  if (list.size() > kRecentKept) list.resize(kRecentKept);
  for (auto& r : list) r.gone = r.found = false;
  if (auto st = safefile::Write(recentPath(s), jsonform::layOut(jsonform::toJSON(list)), 0644); !st)
    logtail::Logf("recent projects: {}", st.error().message());
}

void Remember(const Server& s, const std::string& dir, const std::string& name) {
  if (const char* stage = std::getenv("TULVO_STAGE"); stage && *stage) return;
  // Held from the read to the write, so that two projects opened at once don't overwrite each
  // other's entry.
  std::lock_guard l(recentMu);
  std::vector<Recent> list{{dir, name, nowStamp()}};
  // Dropping the older entry with the same path keeps a reopened project from being listed twice.
  for (auto& r : Recents(s))
    if (r.path != dir) list.push_back(std::move(r));
  SaveRecents(s, std::move(list));
}

}  // namespace tulvo::server
