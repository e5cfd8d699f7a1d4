#include "internal/engine/session/engine.h"

#include <utility>

#include <fmt/format.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/eval/filters.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/session/files.h"
#include "internal/jsonform/record.h"
#include "internal/lag/lag.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
errs::Error ErrNoTimeline() { return errs::Error(errs::Kind::notFound, "no such timeline"); }

Engine::Engine(std::shared_ptr<const engine::Project> project, std::string dir)
    : folder_(std::move(dir), [this](const Event& e) { emit(e); }),
      record_(std::move(project), folder_, [this](const Event& e) { emit(e); }) {}

Engine::~Engine() = default;

Engine::state* Engine::live(const std::string& id) {
  auto it = tls_.find(id);
  return it == tls_.end() ? nullptr : it->second.get();
}

errs::Result<std::unique_ptr<Engine>> Engine::Open(engine::Project project,
                                                   std::vector<Timeline> base, std::string dir) {
  std::unique_ptr<Engine> e(
      new Engine(std::make_shared<const engine::Project>(std::move(project)), std::move(dir)));
  for (const char* sub : {"timelines", "log", "history"})
    if (errs::Status s = safefile::MakeDirs(e->file(sub), 0755); !s) return s.error();
  e->folder_.sweepTemporaries();
  e->folder_.mendStepLogs();

  for (Timeline& t : base) {
    if (files::exists(e->file("timelines/" + t.id + ".deleted"))) continue;
    e->add(std::move(t));
  }

  for (const std::string& name : files::names(e->file("timelines"))) {
    if (name.size() <= 5 || !name.ends_with(".json")) continue;
    const std::string path = e->file("timelines/" + name);
    auto bytes = safefile::Read(path);
    if (!bytes) {
      e->leaveOut(name, bytes.error());
      continue;
    }
    Timeline t;
    if (errs::Status s = jsonform::fromJSON(*bytes, t); !s) {
      e->folder_.putAside(name, s.error().message());
      continue;
    }
    if (!files::validID(t.id)) {
      e->folder_.putAside(name, fmt::format("its id {} isn't one", textfmt::Quote(t.id)));
      continue;
    }
    if (!Usable(t)) {
      e->folder_.putAside(name, "it has no tracks, or was made by an older editor");
      continue;
    }
    e->add(std::move(t));
  }

  for (const std::string& id : e->order_) e->loadHistory(id, *e->tls_.at(id));
  e->loadProposals();
  return e;
}

void Engine::add(Timeline t) {
  if (t.w <= 0 || t.h <= 0) {
    t.w = record_.project()->w;
    t.h = record_.project()->h;
  }
  if (t.w <= 0 || t.h <= 0) {
    t.w = 1920;
    t.h = 1080;
  }
  if (t.fps <= 0) t.fps = 24;
  for (Clip& c : t.clips) dropFilter(c);
  normalize(t);
  const std::string id = t.id;
  auto st = std::make_unique<state>();
  st->cur = std::make_shared<const Timeline>(std::move(t));
  if (!tls_.contains(id)) order_.push_back(id);
  tls_[id] = std::move(st);
}

std::shared_ptr<const engine::Project> Engine::Project() {
  std::lock_guard lock(mu_);
  return record_.project();
}

engine::Sources Engine::Src() {
  std::lock_guard lock(mu_);
  return record_.sources();
}

std::optional<Live> Engine::Get(const std::string& id) {
  std::lock_guard lock(mu_);
  state* st = live(id);
  if (!st) return std::nullopt;
  return Live{st->cur, st->rev};
}

std::vector<std::shared_ptr<const Timeline>> Engine::Timelines() {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<const Timeline>> out;
  out.reserve(order_.size());
  for (const std::string& id : order_) out.push_back(tls_.at(id)->cur);
  return out;
}

errs::Result<std::vector<Finding>> Engine::Checks(const std::string& id) {
  std::lock_guard lock(mu_);
  state* st = live(id);
  if (!st) return ErrNoTimeline();
  return Check(record_.sources(), *st->cur);
}

Subscription Engine::Subscribe() {
  auto q = std::make_shared<Queue>();
  {
    std::lock_guard lock(subs_->mu);
    subs_->queues.insert(q);
  }
  std::weak_ptr<Subs> subs = subs_;
  std::weak_ptr<Queue> weak = q;
  return {q, [subs, weak] {
            auto set = subs.lock();
            auto queue = weak.lock();
            if (!set || !queue) return;
            std::lock_guard lock(set->mu);
            set->queues.erase(queue);
          }};
}

void Engine::emit(const Event& e) {
  std::lock_guard lock(subs_->mu);
  for (const auto& q : subs_->queues)
    if (!q->TrySend(e)) lag::Mark(q.get());
}

void Engine::Close() {
  std::lock_guard lock(mu_);
  std::lock_guard subs(subs_->mu);
  for (const auto& q : subs_->queues) q->Close();
  subs_->queues.clear();
}

std::vector<std::string> Engine::Problems() {
  std::lock_guard lock(mu_);
  return folder_.problems();
}

errs::Status Engine::SaveAll() {
  std::lock_guard lock(mu_);
  for (const std::string& id : order_) save(id, *tls_.at(id), false, nullptr);
  for (const std::string& id : order_)
    if (const std::string* failed = folder_.unsaved(id)) return errs::Error(*failed);
  return {};
}

}  // namespace tulvo::engine
