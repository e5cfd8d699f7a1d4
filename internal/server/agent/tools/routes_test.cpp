/*
 * Checks the limit parser on its own, then the whole route table over real HTTP. The fixture
 * builds two muxes from the same host, one for a project with an open engine and one for a project
 * without. Each test serves one of them on loopback and reads back status, headers and body, so
 * guards, query decoding and JSON form are tested together.
 */
#include "internal/server/agent/tools/routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/route_table_test.h"

namespace tulvo::tools {
namespace {

using nlohmann::json;
using server::testing::Field;
using server::testing::Served;

// One leading sign is read, two are not, and spaces or trailing characters spoil the number. The
// last case has 20 digits, more than int64_t can hold, and gives 12 instead of being clamped.
TEST(LimitOf, ReadsASignedDecimalElse12) {
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {{"3", 3},
               {"0", 0},
               {"-2", -2},
               {"+5", 5},
               {"", 12},
               {"abc", 12},
               {"3x", 12},
               {" 3", 12},
               {"3 ", 12},
               {"+-3", 12},
               {"--3", 12},
               {"1.5", 12},
               {"99999999999999999999", 12}};
  for (const auto& c : cases) EXPECT_EQ(limitOf(c.text), c.want) << '"' << c.text << '"';
}

// The project's real route table on a loopback port, with and without an
// open engine.
struct RouteTable : ::testing::Test {
  // Declared first so that it is destroyed last, after the project holding the engine that was
  // opened on this folder.
  server::testing::TempDir folder;
  server::Host h;
  server::Proj open, none;
  server::Mux withProject, withoutProject;
  void SetUp() override {
    auto e = engine::Engine::Open(server::testing::recordOf("p1", "Demo"), {}, folder.path);
    ASSERT_TRUE(e) << e.error().message();
    open.Eng.store(std::shared_ptr<engine::Engine>(std::move(*e)));
    server::routes(server::Server{&h, &open}, withProject, "");
    // none never gets an engine, which is why its guarded routes answer 409.
    server::routes(server::Server{&h, &none}, withoutProject, "");
  }
};

TEST_F(RouteTable, LookupReadsQAndLimit) {
  Served srv([&](server::Response& res, server::Request& req) { withProject.Serve(res, req); });
  // Both + and %20 reach the handler as a space. %2B1 arrives as "+1" and is read as 1, whereas a
  // bare + would arrive as a space and fall back to 12.
  struct Case {
    const char* target;
    std::size_t count;
    const char* first;  // name of the first entry, when any
  } cases[] = {
      {"/api/lookup", 12, "inspect"},
      {"/api/lookup?limit=abc", 12, "inspect"},
      {"/api/lookup?q=cut", 12, nullptr},
      {"/api/lookup?q=cut&limit=3", 3, nullptr},
      {"/api/lookup?q=title+in&limit=2", 2, "fade"},
      {"/api/lookup?q=Title%20In&limit=%2B1", 1, "fade"},
      {"/api/lookup?limit=0", 0, nullptr},
      {"/api/lookup?limit=-4", 0, nullptr},
      {"/api/lookup?q=zzzz", 0, nullptr},
  };
  for (const auto& c : cases) {
    auto r = srv.Get(c.target);
    ASSERT_EQ(r.result_int(), 200) << c.target;
    EXPECT_EQ(Field(r, "Cache-Control"), "no-store") << c.target;
    auto j = json::parse(r.body());
    ASSERT_TRUE(j.is_array()) << c.target << ": " << r.body();
    EXPECT_EQ(j.size(), c.count) << c.target;
    if (c.first) {
      EXPECT_EQ(j[0]["name"], c.first) << c.target;
    }
    // The raw text is compared because an empty answer must still be an array followed by a
    // newline, not null.
    if (c.count == 0) {
      EXPECT_EQ(r.body(), "[]\n") << c.target;
    }
  }

  auto trim = json::parse(srv.Get("/api/lookup?q=command+trim&limit=1").body());
  ASSERT_EQ(trim.size(), 1u);
  EXPECT_EQ(trim[0]["kind"], "command");
  EXPECT_TRUE(trim[0]["ops"].is_array());
  EXPECT_EQ(srv.Get("/api/lookup?limit=1").body(),
            "[{\"kind\":\"tool\",\"name\":\"inspect\",\"doc\":\"Read the project\"}]\n");
}

TEST_F(RouteTable, CatalogIsTheAppsLookupNeedsAProject) {
  Served srv([&](server::Response& res, server::Request& req) { withoutProject.Serve(res, req); });
  auto lookup = srv.Get("/api/lookup?q=cut");
  // The guard answers before the lookup handler runs, so even a query that would match gets the
  // error.
  EXPECT_EQ(lookup.result_int(), 409);
  EXPECT_EQ(lookup.body(), R"({"error":"no project is open"})");

  auto cat = srv.Get("/api/catalog");
  ASSERT_EQ(cat.result_int(), 200);
  EXPECT_EQ(Field(cat, "Content-Type"), "application/json");
  EXPECT_EQ(Field(cat, "Cache-Control"), "no-store");
  auto j = json::parse(cat.body());
  EXPECT_EQ(j.size(), 8u);
  EXPECT_EQ(j["looks"][0]["id"], "bold_caption");
  EXPECT_EQ(j["fx"].size(), 28u);
  EXPECT_EQ(j["ins"][0], "fade");
}

}  // namespace
}  // namespace tulvo::tools
