// A real host serving a real project on a loopback port, with one 200-frame
// source s1 and its first timeline, empty, for the tests of running and landing ops.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/engine/registry/registry.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/guard.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/host/script_ctx.h"
#include "internal/server/http/client_test.h"

namespace tulvo::oprun::testing {

using nlohmann::json;
using server::testing::Reply;

// The tag of the ops a test registers, taken out again after each test.
inline constexpr const char* kTestTag = "oprun-test";

inline engine::Project withSource(std::string id, std::string name) {
  engine::Project p = server::testing::recordOf(std::move(id), std::move(name));
  engine::Source s;
  s.id = "s1";
  s.name = "interview";
  s.frames = 200;
  s.fps = 25;
  engine::Media m;
  m.key = "v1";
  m.kind = "video";
  s.media.push_back(m);
  p.sources.push_back(s);
  return p;
}

// An insert of s1 as the op takes it: picture only.
inline json insertArgs(int64_t at, int64_t len) {
  return {{"src", "s1"}, {"in", 0}, {"len", len}, {"at", at}, {"a", "-"}};
}

struct Landing : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::shared_ptr<engine::Engine> e;
  std::string tl;
  std::unique_ptr<server::testing::Served> srv;

  void SetUp() override {
    HostFixture::SetUp();
    p = openWithSource("demo", "p1", "Demo");
    ASSERT_TRUE(p);
    e = p->Eng.load();
    tl = p->View.CurrentTimeline();
    ASSERT_FALSE(tl.empty());
    srv = serveGuarded();
  }
  void TearDown() override {
    srv.reset();
    registry::Unregister(kTestTag);
    e.reset();
    HostFixture::TearDown();
  }

  std::shared_ptr<server::Proj> openWithSource(const std::string& folder, std::string id,
                                               std::string name) {
    server::testing::writeProject(tmp / folder, withSource(std::move(id), std::move(name)));
    auto opened = server::openProjectForce(h, tmp / folder, false);
    if (!opened) {
      ADD_FAILURE() << opened.error().message();
      return nullptr;
    }
    return *opened;
  }

  // A request from the app over the loopback port; the answer's status
  // goes to status when asked for.
  json post(const std::string& target, const std::string& body, int* status = nullptr) {
    Reply r = server::testing::Send(srv->Port(), server::http::verb::post, target,
                                    {{"Authorization", "Bearer tok"}}, body);
    if (status) *status = r.result_int();
    return json::parse(r.body(), nullptr, false);
  }
  // An op called from the app; the envelope, which answers 200 either way.
  json op(const std::string& name, const json& args) {
    int status = 0;
    json env = post("/api/ops/" + name, args.dump(), &status);
    EXPECT_EQ(status, 200) << env.dump();
    return env;
  }
  json get(const std::string& target) {
    return json::parse(srv->Get(target, {{"Authorization", "Bearer tok"}}).body(), nullptr, false);
  }

  // A request as the admission would have passed it from a running script
  // (live for the call, working in draft), through the project's own route
  // table.
  server::Response asScript(server::Proj& in, const std::string& target, const std::string& body,
                            const std::string& draft = "") {
    auto live = std::make_shared<server::ScriptCtx>();
    live->Proj = in.View;
    live->Draft = draft;
    server::Scripts().Enter("script-token", live);
    server::Request req;
    req.msg = {server::http::verb::post, target, 11};
    req.msg.set("X-Tulvo-Script", "script-token");
    req.msg.set(server::http::field::content_type, "application/json");
    req.msg.body() = body;
    server::SplitTarget(target, req.path, req.query);
    req.caller = server::callerKind::byScript;
    server::Response res;
    in.Mux.Serve(res, req);
    server::Scripts().Remove("script-token");
    return res;
  }

  int64_t rev() const { return e->Get(tl)->rev; }
};

}  // namespace tulvo::oprun::testing
