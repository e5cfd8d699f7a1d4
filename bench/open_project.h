// An engine opened on a project in a folder of its own with one timeline,
// for the benchmarks that render or mix it through the server's pieces.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/host.h"
#include "internal/testdir/testdir.h"

namespace tulvo::bench {

struct OpenProject {
  testdir::TempDir dir;
  server::Host host;
  server::Proj proj;
  std::shared_ptr<engine::Engine> eng;
  std::shared_ptr<const engine::Timeline> tl;

  explicit OpenProject(const std::string& name) : dir(name) {}
  ~OpenProject() {
    if (eng) eng->Close();
  }

  // Opens p in the folder, with t as its timeline "Bench".
  void open(engine::Project p, engine::Timeline t) {
    auto opened = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!opened) throw std::runtime_error(opened.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*opened));
    proj.Eng.store(eng);
    tl = eng->NewTimelineFrom("Bench", std::move(t));
  }

  server::Server view() { return server::Server{&host, &proj}; }
};

}  // namespace tulvo::bench
