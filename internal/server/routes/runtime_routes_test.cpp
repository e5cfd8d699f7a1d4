/*
 * Drives the runtime routes over a loopback port through the full route table, first without a
 * manager and then with one that records its calls. A test sets the host's manager, calls Serve
 * and then compares the answers with what the manager was asked to do.
 */
#include <gtest/gtest.h>

#include "internal/server/http/client_test.h"
#include "internal/server/route_table_test.h"

namespace tulvo::server {
namespace {

using nlohmann::json;
using testing::Send;
using testing::Served;

// Fetches and removes nothing: it notes the names it was given, and its states never change.
class Parts : public Manager {
 public:
  std::vector<std::string> asked;
  std::vector<std::string> removed;
  bool Ready(std::string_view) override { return false; }
  // Adds to the earlier names, so a test clears asked before it looks at a single call.
  void Get(const std::vector<std::string>& c) override {
    asked.insert(asked.end(), c.begin(), c.end());
  }
  // One agent part stands between two others, so leaving it out of "all" shows in the list asked
  // for.
  std::vector<json> Status() override {
    return {json{{"name", "ffmpeg"}, {"kind", ""}, {"state", "missing"}},
            json{{"name", "codex"}, {"kind", "agent"}, {"state", "missing"}},
            json{{"name", "python"}, {"kind", ""}, {"state", "ready"}}};
  }
  errs::Status Remove(std::string_view name) override {
    // A removal that fails, with a message the route must pass on.
    if (name == "ffmpeg") return errs::Error("it is downloading");
    removed.emplace_back(name);
    return {};
  }
  std::string Bin(std::string_view, std::string_view) override { return ""; }
};

// The routes hold pointers to h and none. srv is declared last and so is destroyed first, while
// both still exist.
struct Runtime : ::testing::Test {
  Host h;
  Proj none;
  Mux mux;
  std::unique_ptr<Served> srv;
  void Serve() {
    routes(Server{&h, &none}, mux, "");
    srv = std::make_unique<Served>([&](Response& res, Request& req) { mux.Serve(res, req); });
  }
  std::pair<int, json> Post(const std::string& path, const std::string& body) {
    auto r = Send(srv->Port(), http::verb::post, path, {}, body);
    // Parsing without exceptions: an answer that isn't JSON gives a discarded value, and the
    // comparison fails instead of the test throwing.
    return {r.result_int(), json::parse(r.body(), nullptr, false)};
  }
};

TEST_F(Runtime, WithoutAManagerThereIsNothingToGetOrRemove) {
  Serve();
  auto state = json::parse(srv->Get("/api/runtime").body());
  EXPECT_EQ(state["components"], json::array());
  EXPECT_EQ(state["managed"], false);
  EXPECT_TRUE(state["claude"]["installed"].is_boolean());
  // Whether claude is installed depends on the machine, so only the agreement of the two fields is
  // tested.
  EXPECT_EQ(state["claude"]["installed"], state["claude"]["path"] != "");

  // No names means all components, and all of none is a success; a named one is unknown.
  EXPECT_EQ(Post("/api/runtime/get", "{}"), (std::pair{200, json{{"components", json::array()}}}));
  EXPECT_EQ(Post("/api/runtime/get", R"({"names":["ffmpeg"]})"),
            (std::pair{400, json{{"error", "no component ffmpeg"}}}));
  EXPECT_EQ(Post("/api/runtime/remove", R"({"name":"ffmpeg"})"),
            (std::pair{409, json{{"error", "no such component"}}}));
  // The body is read before the manager is looked for, hence 400 and not 409.
  EXPECT_EQ(Post("/api/runtime/remove", "not json").first, 400);
}

TEST_F(Runtime, GettingAllLeavesTheAgentPartsOutAndAnUnknownNameFetchesNothing) {
  auto parts = std::make_shared<Parts>();
  h.Rt = parts;
  Serve();
  EXPECT_EQ(json::parse(srv->Get("/api/runtime").body())["managed"], true);

  // Four ways to ask for everything. The last gives names as a string, which isn't an array and so
  // is ignored.
  for (const char* body : {"", "{}", R"({"names":["all"]})", R"({"names":"ffmpeg"})"}) {
    parts->asked.clear();
    auto [status, answer] = Post("/api/runtime/get", body);
    EXPECT_EQ(status, 200) << body;
    EXPECT_EQ(answer["components"].size(), 3u) << body;
    EXPECT_EQ(parts->asked, (std::vector<std::string>{"ffmpeg", "python"})) << body;
  }
  parts->asked.clear();
  // Names on both sides of the unknown one are known, yet neither may be asked for.
  EXPECT_EQ(Post("/api/runtime/get", R"({"names":["codex","nope","python"]})"),
            (std::pair{400, json{{"error", "no component nope"}}}));
  EXPECT_TRUE(parts->asked.empty());
  // An agent part is left out of "all" only; by its own name it is fetched.
  EXPECT_EQ(Post("/api/runtime/get", R"({"names":["codex"]})").first, 200);
  EXPECT_EQ(parts->asked, std::vector<std::string>{"codex"});

  EXPECT_EQ(Post("/api/runtime/remove", R"({"name":"python"})").first, 200);
  EXPECT_EQ(parts->removed, std::vector<std::string>{"python"});
  EXPECT_EQ(Post("/api/runtime/remove", R"({"name":"ffmpeg"})"),
            (std::pair{409, json{{"error", "it is downloading"}}}));
}

}  // namespace
}  // namespace tulvo::server
