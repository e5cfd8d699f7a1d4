// Real project folders in temp space and a host whose data folder is one.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "internal/engine/session/engine.h"
#include "internal/server/host/guard.h"
#include "internal/server/host/projects.h"
#include "internal/server/http/client_test.h"
#include "internal/server/route_table.h"
#include "internal/testdir/testdir.h"

namespace tulvo::server::testing {

using testdir::TempDir;

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline engine::Project recordOf(std::string id, std::string name) {
  engine::Project p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.fps = 25;
  p.w = 1920;
  p.h = 1080;
  return p;
}

// Writes project.tulvo for the record into dir, as an editor would have.
inline void writeProject(const std::string& dir, engine::Project record) {
  auto e = engine::Engine::Open(std::move(record), {}, dir);
  ASSERT_TRUE(e) << e.error().message();
  ASSERT_TRUE((*e)->SaveProject());
  (*e)->Close();
}

// A host on a temp data folder, started as at start-up.
struct HostFixture : ::testing::Test {
  TempDir tmp;
  Host h;
  void SetUp() override {
    h.App = tmp / "data";
    std::filesystem::create_directories(h.App);
    h.Addr = "127.0.0.1:8790";
    h.Token = "tok";
    h.Near.Routes = RouteTable("");
    initHost(h);
  }
  void TearDown() override {
    for (auto& p : ListProjects(h)) closeOpen(h, p);
  }
  // A project folder with its project file, opened.
  std::shared_ptr<Proj> open(const std::string& folder, std::string id, std::string name) {
    writeProject(tmp / folder, recordOf(std::move(id), std::move(name)));
    auto p = openProjectForce(h, tmp / folder, false);
    if (!p) {
      ADD_FAILURE() << p.error().message();
      return nullptr;
    }
    return *p;
  }
  // The host on a loopback port behind its request gate, as the app reaches it.
  std::unique_ptr<Served> serveGuarded() {
    return std::make_unique<Served>(guard(
        h.Reg.None->View, [this](Response& res, Request& req) { serveProject(h, res, req); },
        h.Token, ""));
  }
};

}  // namespace tulvo::server::testing
