// A real project on a loopback port, its first timeline holding one clip
// of s1, a temporary home folder, and the OTIO writer in the host's slot as
// start-up puts it there.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "internal/engine/session/engine.h"
#include "internal/server/exchange/timeline_bytes.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/testdir/scoped_env.h"

namespace tulvo::exchange::testing {

using nlohmann::json;
using server::testing::Reply;

// Each test gets its own environment and a timeline holding one clip from 0 to 50, which the clip
// counts and EDL texts in the tests build on.
struct Exports : oprun::testing::Landing {
  std::unique_ptr<testdir::ScopedEnv> home, xdg;
  std::string downloads;

  void SetUp() override {
    Landing::SetUp();
    h.Near.Exchange.OtioBytes = OtioBytes;
    home = std::make_unique<testdir::ScopedEnv>("HOME", tmp / "home");
    // Overrides a value from the developer's own environment, which DownloadsFolder would prefer
    // to HOME and which would send test exports to a real folder.
    xdg = std::make_unique<testdir::ScopedEnv>("XDG_DOWNLOAD_DIR", "");
    downloads = tmp / "home/Downloads";
    json laid = post("/api/timelines/" + tl + "/apply", json{{"ops", {insert(0, 50)}}}.dump());
    ASSERT_EQ(laid["status"], "ok") << laid.dump();
  }
  void TearDown() override {
    // The overrides go in reverse order and before the base fixture, whose temporary folder HOME
    // points into.
    xdg.reset();
    home.reset();
    Landing::TearDown();
  }

  // Gives the JSON form of an insert op, which the apply route takes and which also decodes into
  // an engine op.
  static json insert(int64_t at, int64_t len) {
    json op = oprun::testing::insertArgs(at, len);
    op["op"] = "insert";
    return op;
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  void name(const std::string& n) { ASSERT_TRUE(e->Rename(tl, n)); }

  Reply send(server::http::verb verb, const std::string& target, const std::string& body = "",
             server::testing::Headers extra = {}) {
    // The token goes first and the test's extra headers follow it.
    extra.insert(extra.begin(), {"Authorization", "Bearer tok"});
    return server::testing::Send(srv->Port(), verb, target, extra, body);
  }
  Reply download(const std::string& what, const std::string& query = "") {
    return send(server::http::verb::get, "/api/timelines/" + tl + "/" + what + query);
  }
  Reply exportAs(const json& body, server::testing::Headers extra = {}) {
    return send(server::http::verb::post, "/api/timelines/" + tl + "/export", body.dump(),
                std::move(extra));
  }
};

}  // namespace tulvo::exchange::testing
