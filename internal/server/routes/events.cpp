/*
 * Keeps one connection open and writes changes to it as server-sent events until the client hangs
 * up, a write fails or the project is gone. The sources are subscribed first, each with a queue of
 * its own; one loop then empties the queues in turn and sleeps on a shared bell only when a round
 * brought nothing. Whatever was subscribed or counted at the start is undone after the loop, so
 * the loop must be left by break or its condition, not by return.
 */
#include "internal/server/routes/events.h"

#include <chrono>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/lag/lag.h"
#include "internal/server/host/activity.h"
#include "internal/server/host/mode.h"
#include "internal/server/host/status.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// How long the loop waits for news before it looks at the clock, the
// hang-up and the project's end again.
constexpr auto kStep = 50ms;

// An open stream holds off the idle exit; its end counts as the last request.
struct openStream {
  openStream() { ++hostLife().streams; }
  ~openStream() {
    --hostLife().streams;
    hostLife().note();
  }
};

}  // namespace

void events(const Server& s, Response& res, Request& req) {
  if (!req.Raw || !req.HungUp) return Fail(res, 500, "no streaming");
  req.Streamed = true;
  openStream counted;
  // A request with an app query gets none of the project's queues even while one is open. Since
  // page implies project, the page blocks here and at the end can use s.proj unchecked.
  const bool project = req.Query("app").empty() && s.Engine() && s.proj && !s.proj->Id.empty();
  const bool page = project && !req.Query("page").empty();

  std::shared_ptr<engine::Queue> engineQ;
  std::function<void()> engineEnd;
  std::shared_ptr<Messages::Queue> projQ;
  std::function<void()> projEnd;
  std::function<void()> shown;
  // The services' changes: imports, …
  std::vector<Feed> feeds;
  if (project) {
    if (s.proj->Services) feeds = s.proj->Services->Feeds();
    auto sub = s.Engine()->Subscribe();
    engineQ = sub.queue;
    engineEnd = sub.end;
    std::tie(projQ, projEnd) = s.proj->Told.Subscribe();
    if (page) {
      ++s.proj->Pages;
      shown = shownIn(*s.proj, req.Query("window"));
      s.host->Reg.Show(s.proj->Id);
      s.proj->Unseen = ProjectState::none;
      if (s.host->Activity) s.host->Activity->Send();
    }
  }
  if (s.host->Rt)
    if (Feed parts = s.host->Rt->Subscribe(); parts.Take) feeds.push_back(std::move(parts));
  auto [hostQ, hostEnd] = s.host->AppSubs.Subscribe();
  auto [modeQ, modeEnd] = modeSubs(*s.host).Subscribe();
  // Every queue rings one bell, so news of any of them goes out at once.
  auto bell = std::make_shared<Bell>();
  // News queued before the bell was attached is not lost, because the loop empties the queues
  // before its first wait.
  if (engineQ) engineQ->OnSend([bell] { bell->Ring(); });
  if (projQ) projQ->Ring(bell);
  hostQ->Ring(bell);
  modeQ->Ring(bell);
  for (auto& f : feeds)
    if (f.Ring) f.Ring(bell);

  auto lagged = [&] {
    // Gathered anew on each call, since engineQ becomes null once the engine's queue has ended.
    std::vector<const void*> queues = {engineQ.get(), projQ.get(), hostQ.get(), modeQ.get()};
    for (const auto& f : feeds) queues.push_back(f.Queue);
    return lag::Take(queues);
  };
  // The greeting goes out after subscribing, so a change made once the client has seen it finds
  // its queue in place. A line that begins with a colon is a comment to event-stream clients.
  bool open = req.Raw(
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
      "Connection: close\r\n\r\n: hello\n\n");
  auto send = [&](const std::string& json) {
    open = open && req.Raw("data: " + json + "\n\n");
    // A slow write gives the queues time to overflow, so losses are asked about after each event
    // and not just once a second.
    if (open && lagged()) open = req.Raw("data: {\"type\":\"resync\"}\n\n");
  };

  auto nextPing = steady::now() + kPingEvery;
  auto nextLag = steady::now() + 1s;
  while (open && !req.HungUp()) {
    if (project && s.proj->Gone.Fired()) {
      req.Raw("data: {\"type\":\"app\"}\n\n");
      break;
    }
    auto now = steady::now();
    if (now >= nextLag) {
      nextLag = now + 1s;
      if (lagged()) open = req.Raw("data: {\"type\":\"resync\"}\n\n");
    }
    if (now >= nextPing) {
      nextPing = now + kPingEvery;
      open = open && req.Raw(": ping\n\n");
    }
    bool got = false;
    if (engineQ) {
      while (auto ev = engineQ->TryNext()) {
        send(jsonform::toJSON(*ev));
        got = true;
      }
      // A parked or closed engine ends its queue; the stream goes on.
      if (engineQ->Closed()) {
        engineEnd();
        // The reset makes later rounds skip the queue and keeps the clean-up from calling
        // engineEnd a second time.
        engineQ.reset();
      }
    }
    std::string m;
    for (auto* q : {projQ.get(), hostQ.get()})
      while (q && q->Next(m, steady::duration::zero())) {
        send(m);
        got = true;
      }
    for (auto& f : feeds)
      while (f.Take(m)) {
        send(m);
        got = true;
      }
    while (modeQ->Next(m, steady::duration::zero())) {
      // The other queues carry finished JSON, this one the bare mode, which is wrapped here.
      send(nlohmann::ordered_json{{"type", "mode"}, {"mode", m}}.dump());
      got = true;
    }
    if (!got) bell->Wait(kStep);
  }
  if (engineQ) engineQ->OnSend(nullptr);

  if (engineEnd && engineQ) engineEnd();
  if (projEnd) projEnd();
  for (auto& f : feeds) f.End();
  hostEnd();
  modeEnd();
  if (page) {
    --s.proj->Pages;
    if (shown) shown();
    if (s.host->Activity) s.host->Activity->Send();
  }
}

}  // namespace tulvo::server
