// Opening and closing projects in the host.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/server/host/audit.h"
#include "internal/server/host/projects.h"

namespace tulvo::server {

namespace fs = std::filesystem;

namespace {

// A held project's error under a message of its own; the page knows it by
// its reason.
errs::Error heldAs(std::string msg) {
  return errs::WithReason(errs::Error(errs::Kind::held, std::move(msg)), "project_held");
}

// Open projects are matched by comparing folder strings, so each spelling has to come down to one:
// "/a/x/../b/" becomes "/a/b". The size check keeps the root "/" from turning empty.
std::string clean(const std::string& path) {
  std::string s = fs::path(AbsPath(path)).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Compares exact strings, so the folder must have gone through clean first. Null when it is not
// open.
std::shared_ptr<Proj> openAt(Host& h, const std::string& folder) {
  for (auto& p : ListProjects(h))
    if (p->Where == folder) return p;
  return nullptr;
}

std::string hexNanos() { return fmt::format("p{:x}", NowNanos()); }

std::string clock(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

}  // namespace

errs::Error ErrHeld() { return heldAs("this project is open in an editor"); }

// Reg.None is a project with an empty id and no folder, which carries the routes that need no open
// project. closeOpen ignores it because of that empty id.
void initHost(Host& h) {
  h.RenderGate = std::make_shared<gate>(std::max(1, h.RenderSlots));
  h.ImportGate = std::make_shared<gate>(2);
  h.Activity = std::make_shared<Poke>();
  h.Reg.Start();
  h.Reg.None = newProj(h, "");
  Proj& none = *h.Reg.None;
  for (const auto& module : h.Near.Routes) module(none.View, none.Mux);
}

// The result is not registered yet and has no engine; use adds both. View holds plain pointers to
// the host and the project, so it must not outlive either, and it is set before MakeServices,
// which receives it.
std::shared_ptr<Proj> newProj(Host& h, const std::string& id) {
  auto p = std::make_shared<Proj>();
  p->Id = id;
  p->Opened = std::chrono::system_clock::now();
  p->View = Server{&h, p.get()};
  if (h.Near.MakeServices) p->Services = h.Near.MakeServices(p->View);
  p->Seen = NowNanos();
  return p;
}

// Takes the project folder or the project.tulvo file in it. A project already open here is
// returned before the lock is looked at, so it is never reported as held. Force skips only the
// lock check.
errs::Result<std::shared_ptr<Proj>> openProjectForce(Host& h, const std::string& path, bool force) {
  std::string folder = clean(path);
  if (fs::path(folder).filename() == "project.tulvo")
    folder = fs::path(folder).parent_path().string();
  if (auto p = openAt(h, folder)) return p;
  if (h.Near.HeldBy && !force) {
    if (auto lock = h.Near.HeldBy(folder))
      return heldAs(
          fmt::format("{} on {} (it last said so at {}): close it there, or open it anyway",
                      ErrHeld().message(), lock->host, clock(lock->at)));
  }
  std::error_code ec;
  if (!fs::exists(fs::path(folder) / "project.tulvo", ec))
    return errs::Error("there is no project in " + folder);
  auto record = engine::ReadProject(folder);
  if (!record) return record.error();
  return use(h, std::move(*record), {}, folder);
}

errs::Result<std::shared_ptr<Proj>> use(Host& h, engine::Project record,
                                        std::vector<engine::Timeline> base, const std::string& dir,
                                        const std::string& firstTimeline) {
  // One open or close at a time. The folder is looked up again under the lock, since another
  // request may have opened it meanwhile; that one's project is then returned.
  std::lock_guard opening(h.opening);
  const std::string folder = clean(dir);
  if (auto p = openAt(h, folder)) return p;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return errs::Error::System("mkdir", folder, ec);
  const bool fromBase = !base.empty();
  // Copied out now because record is moved into the engine below.
  int64_t w = record.w, height = record.h;
  double fps = record.fps;
  std::string baseId = record.id.empty() ? hexNanos() : record.id;
  auto opened = engine::Engine::Open(std::move(record), std::move(base), folder);
  if (!opened) return opened.error();
  std::shared_ptr<engine::Engine> e = std::move(*opened);
  // A project that does not open must not leave its engine behind.
  auto fail = [&](errs::Error err) -> errs::Result<std::shared_ptr<Proj>> {
    e->Close();
    return err;
  };
  if (e->Timelines().empty()) {
    auto t = e->NewTimelineAs(firstTimeline, "", w, height, fps);
    if (!t) return fail(t.error());
  }
  if (fromBase) {
    if (auto st = e->SaveAll(); !st) return fail(st.error());
  }
  // Runs before anything is registered, so a folder that can't be written fails the open with only
  // the engine to close.
  if (auto st = e->SaveProject(); !st)
    return fail(errs::Error(
        fmt::format("the project can't be written in {}: {}", folder, st.error().message())));

  // Two folders can carry the same id, for instance after a copy: if "p1" is taken, the next tries
  // are "p1-2" and "p1-3".
  std::string id = baseId;
  for (int k = 2; h.Reg.Taken(id); ++k) id = baseId + "-" + std::to_string(k);
  auto p = newProj(h, id);
  p->Where = folder;
  // The engine goes in before the routes, the lock and the services get to work with the project.
  p->Eng.store(e);
  for (const auto& module : h.Near.Routes) module(p->View, p->Mux);
  if (h.Near.HoldLock) h.Near.HoldLock(p->View, e);
  if (p->Services) {
    p->Services->Watch(e);
    p->Services->PokeImports();
    p->Services->Reset();
  }
  // Registered only once every step that can return an error is past.
  h.Reg.Add(p);
  if (h.Near.LoadPlugins) h.Near.LoadPlugins(h.Reg.None->View);
  if (h.Near.Remember) h.Near.Remember(p->View, folder, Name(*p));
  h.Reg.Show(p->Id);
  saveOpen(h);
  if (h.Near.Changed) h.Near.Changed();
  return p;
}

Working projWorking(Proj& p) { return p.Services ? p.Services->Counts() : Working{}; }

bool busy(Proj& p) {
  Working w = projWorking(p);
  if (w.turns + w.renders + w.imports > 0) return true;
  return p.Services && p.Services->ScriptsRunning() > 0;
}

// Removing it from the registry comes first and decides who closes: a second call finds nothing to
// remove and returns. Services stop before the engine closes.
void closeOpen(Host& h, const std::shared_ptr<Proj>& p) {
  if (!p || p->Id.empty()) return;
  std::lock_guard opening(h.opening);
  if (!h.Reg.Remove(*p)) return;
  if (p->Services) p->Services->Stop();
  // The exchange leaves null for later readers, while e keeps the engine alive until its folder
  // has been used to close the audit.
  if (auto e = p->Eng.exchange(nullptr)) {
    e->Close();
    CloseAudit(e->Dir());
  }
  if (h.Near.DropLock) h.Near.DropLock(p->Where);
  if (p->Services) p->Services->ClearFrames();
  p->Gone.Fire();
  if (h.Near.LoadPlugins) h.Near.LoadPlugins(h.Reg.None->View);
  saveOpen(h);
  if (h.Near.Changed) h.Near.Changed();
}

}  // namespace tulvo::server
