// The queue's worker: one import at a time, through the host's import gate
// and the one-file pipeline, into the project's engine.
#include <filesystem>
#include <system_error>
#include <utility>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/project/cache_dir.h"
#include "internal/server/host/tool_waits.h"
#include "internal/server/projects/import_fault.h"
#include "internal/server/projects/imports_impl.h"
#include "internal/server/projects/uploads.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::projects {

namespace fs = std::filesystem;

// An import is run only while it is still queued and the engine it was added for is the one the
// project has open now. A null engine never matches. Both callers hold q.Mu.
bool Imports::impl::waiting(const Import& imp) const {
  return imp.status == "queued" && imp.eng && imp.eng == s.Engine();
}

void Imports::impl::work(std::stop_token stop) {
  while (!stop.stop_requested()) {
    auto imp = q.Queue.Take();
    if (!imp) return;
    std::stop_token token;
    {
      std::lock_guard lock(q.Mu);
      if (!waiting(*imp)) continue;
      // A stop source can't be taken back once it is triggered, so each import gets a fresh one.
      // It is made under the same hold of q.Mu as the waiting check, so no change made under that
      // lock can fall between the two.
      cancel.emplace();
      token = cancel->get_token();
    }
    // The lock is released first because one() takes q.Mu itself.
    one(imp, token);
    {
      std::lock_guard lock(q.Mu);
      cancel.reset();
    }
    prep->Wake();
  }
}

void DropCache(const std::string& projectDir, const std::string& rel) {
  if (rel.empty()) return;
  // remove_all takes a whole tree, so the stored path goes through InsideCache first, and when
  // that gives no folder nothing is removed.
  auto dir = project::InsideCache(projectDir, rel);
  if (!dir) return;
  std::error_code ec;
  fs::remove_all(*dir, ec);
  if (ec) logtail::Logf("import: couldn't remove {}: {}", *dir, ec.message());
}

// An upload the import refused is no media: what it wrote leaves the Media
// folder, a file that was there before stays.
void Imports::impl::dropRefused(const std::shared_ptr<Import>& imp) {
  std::string wrote, path;
  {
    std::lock_guard lock(q.Mu);
    // Taking the mark out under the lock means a second call finds it empty and removes nothing.
    wrote = std::exchange(imp->wrote, "");
    path = imp->path;
  }
  if (wrote.empty()) return;
  // Uploads land in Media alone; a journal naming any other file is not
  // obeyed.
  const fs::path media = fs::path(s.Dir()) / "Media";
  // Both sides are normalised before they are compared. With the project in /p,
  // "/p/Media/../a.mov" becomes "/p/a.mov", whose parent is /p and not /p/Media, so it stays. A
  // file in a subfolder of Media doesn't match either.
  if (fs::path(path).lexically_normal().parent_path() != media.lexically_normal() ||
      !DropUpload(path, wrote))
    logtail::Logf("import: the refused upload {} was left where it is", path);
}

// The import can change whenever q.Mu is free, so it is checked again after each long wait. Once
// the gate is taken, it is given back exactly once on every return path.
void Imports::impl::one(const std::shared_ptr<Import>& imp, std::stop_token stop) {
  server::Host& h = *s.host;
  auto stillWaits = [&] {
    std::lock_guard lock(q.Mu);
    return waiting(*imp);
  };
  if (h.Rt && !h.Rt->Ready("ffmpeg")) {
    set(imp, [](Import& i) { i.step = "Getting ready"; });
    (void)server::EnsureTool(s, stop, "ffmpeg");
    if (!stillWaits()) return;
  }
  if (!h.ImportGate->TakeUnless(stop)) return;
  if (!stillWaits()) {
    h.ImportGate->Give();
    return;
  }
  server::ImportFile file;
  server::MakeHooks hooks;
  {
    // The pipeline works from copies taken here, so it can run for long without holding q.Mu.
    std::lock_guard lock(q.Mu);
    file.id = imp->id;
    file.name = imp->name;
    file.path = imp->path;
    file.again = imp->again;
    if (imp->recipe) file.recipe_json = jsonform::toJSON(*imp->recipe);
    hooks.readWait = readWait;
  }
  hooks.set = [this, imp](std::string step, double progress) {
    set(imp, [&](Import& i) {
      i.step = std::move(step);
      i.progress = progress;
    });
  };
  // The set of hung folders outlives this call, so a folder marked while reading one file is known
  // to the files after it.
  hooks.hung = [this](const std::string& folder) {
    std::lock_guard lock(q.Mu);
    return hung.contains(folder);
  };
  hooks.markHung = [this](const std::string& folder) {
    std::lock_guard lock(q.Mu);
    hung.insert(folder);
  };
  set(imp, [](Import& i) {
    i.To("working");
    i.step = "Reading";
  });
  auto made = server::MakeSource(stop, s, file, hooks);
  // The gate is needed only for making the source, so it is free again before the result is
  // recorded.
  h.ImportGate->Give();

  if (!made) {
    const errs::Error& err = made.error();
    bool stopped = false;
    set(imp, [&](Import& i) {
      i.To("failed");
      i.step.clear();
      // A stop leaves its reason in why beforehand. Such an import keeps it, and the pipeline's
      // error is neither shown, logged nor sent.
      stopped = i.why == "stopped";
      if (stopped) {
        i.error = "Stopped";
        return;
      }
      i.error = err.message();
      i.why = server::WhyOf(err);
    });
    if (stopped) return;
    logtail::Logf("import {}: {}", file.path, err.message());
    // Only an invalid file loses its upload; after other kinds of failure it stays. The call comes
    // after set has returned, since dropRefused takes q.Mu itself.
    if (err.kind() == errs::Kind::invalid) dropRefused(imp);
    h.Near.Telemetry.Send("import_done", {{"files", 1}, {"ok", false}});
    const std::string ext = std::filesystem::path(file.path).extension().string();
    h.Near.Telemetry.Report("import", textfmt::Lower(ext), err.message());
    return;
  }

  const std::string project = s.proj->Where;
  auto e = s.Engine();
  if (!e || e != imp->eng) {
    // The project closed or was read again meanwhile: the source has no
    // engine to go to.
    DropCache(project, project::CacheDir(*made));
    set(imp, [](Import& i) {
      i.To("failed");
      i.step.clear();
      i.error = "The project was closed";
    });
    return;
  }
  // The old folder is looked up before AddSources, which puts the new source under the same id.
  std::string old;
  if (file.again)
    for (const auto& src : e->Project()->sources)
      if (src.id == file.id) old = project::CacheDir(src);
  const std::string madeDir = project::CacheDir(*made);
  engine::Bin bin;
  {
    // The bin is read only now, so a change made to it while the file was being worked on still
    // counts.
    std::lock_guard lock(q.Mu);
    bin = imp->bin;
  }
  e->AddSources(bin, {*made});
  h.Near.Telemetry.Send("import_done", {{"files", 1}, {"codec", made->codec}, {"ok", true}});
  if (file.again) {
    if (s.proj->Services) s.proj->Services->ClearFrames();
    // The engine already holds the new source when the old folder goes. If both share one folder,
    // removing it would delete what was just made.
    if (!old.empty() && old != madeDir) DropCache(project, old);
  }
  set(imp, [](Import& i) {
    // Done is set last, so whoever sees it finds the source in the engine.
    i.To("done");
    i.step.clear();
    i.progress = 1;
    i.why.clear();
  });
}

}  // namespace tulvo::projects
