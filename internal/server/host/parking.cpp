/*
 * Parks a project by taking its engine out of the shared pointer, saving and closing it, and wakes
 * it by opening a new engine from its folder. Both run under the project's waking lock, so they
 * take turns. Parked is set only after a good save and cleared only once a new engine is in place.
 */
#include "internal/server/host/parking.h"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "internal/engine/session/engine.h"
#include "internal/logtail/log.h"
#include "internal/server/host/audit.h"
#include "internal/server/host/projects.h"

namespace tulvo::server {

namespace {

constexpr std::chrono::seconds kParkDefault{900};
constexpr std::chrono::seconds kParkerAtMost{60};

}  // namespace

std::chrono::seconds parkAfter() {
  const char* v = std::getenv("TULVO_PARK_AFTER");
  if (!v) return kParkDefault;
  std::string_view s = v;
  int64_t secs = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), secs);
  // Text after the number ("12x"), an empty value, zero, a negative or an overflowing number gives
  // the default.
  if (ec != std::errc() || end != s.data() + s.size() || secs <= 0) return kParkDefault;
  return std::chrono::seconds(secs);
}

std::chrono::milliseconds parkerEvery(std::chrono::seconds after) {
  // Milliseconds keep the half of an odd second: 1 s gives 500 ms, while 900 s is cut from 450 s
  // to 60 s.
  return std::min<std::chrono::milliseconds>(std::chrono::milliseconds(after) / 2, kParkerAtMost);
}

void parkUnused(Host& h, std::chrono::seconds after) {
  const int64_t unusedSince = NowNanos() - std::chrono::nanoseconds(after).count();
  for (auto& p : ListProjects(h)) {
    if (p->Parked || p->Pages > 0 || busy(*p)) continue;
    if (p->Seen <= unusedSince) park(*p);
  }
}

void parker(Host& h) {
  for (;;) {
    std::this_thread::sleep_for(parkerEvery(parkAfter()));
    parkUnused(h, parkAfter());
  }
}

void park(Proj& p) {
  std::lock_guard hold(p.waking);
  // Looked at again under the lock, as work may have begun since parkUnused looked.
  if (busy(p) || p.Pages > 0) return;
  auto e = p.Eng.exchange(nullptr);
  if (!e) return;
  if (auto st = e->SaveAll(); !st) {
    logtail::Logf("project {} stays awake: {}", p.Where, st.error().message());
    p.Eng.store(e);
    return;
  }
  p.Parked = true;
  e->Close();
  CloseAudit(e->Dir());
  if (p.Services) {
    p.Services->ClearFrames();
    p.Services->Quit();
  }
}

errs::Status wake(Proj& p, Host& h) {
  if (!p.Parked) return {};
  std::lock_guard hold(p.waking);
  if (!p.Parked) return {};
  auto record = engine::ReadProject(p.Where);
  if (!record) return record.error();
  auto opened = engine::Engine::Open(std::move(*record), {}, p.Where);
  if (!opened) return opened.error();
  std::shared_ptr<engine::Engine> e = std::move(*opened);
  // The engine goes in before Parked drops, because the unlocked check above lets callers straight
  // through.
  p.Eng.store(e);
  p.Parked = false;
  if (p.Services) {
    p.Services->Watch(e);
    p.Services->PokeImports();
  }
  if (h.Near.Changed) h.Near.Changed();
  return {};
}

}  // namespace tulvo::server
