/*
 * Checks routing through a running server, then the path and query helpers as plain functions. The
 * Mux tests register patterns, let Served pass its requests to Serve, and read status, body and
 * headers back with Send and Field. The CleanPath, SplitTarget and Query tests are tables of
 * inputs and expected results, with the failing row's input printed.
 */
#include "internal/server/http/mux.h"

#include <gtest/gtest.h>

#include <vector>

#include "internal/server/http/client_test.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {
namespace {

using testing::Field;
using testing::Send;
using testing::Served;

// Answers the pattern that matched and its path values.
Handler names(std::string pattern) {
  return [pattern](Response& res, Request& req) {
    std::string body = pattern;
    // values is a map sorted by name, so the text has a fixed order: id comes before rev wherever
    // they stand in the path. Reading through PathValue rather than v tests the lookup too.
    for (auto& [k, v] : req.values) body += " " + k + "=" + std::string(req.PathValue(k));
    res.body() = body;
  };
}

TEST(Mux, PicksTheMostSpecificPatternAndAnswers404And405) {
  Mux mux;
  for (const char* p : {"GET /api/timelines/{id}", "POST /api/timelines/import",
                        "GET /api/timelines", "POST /api/timelines/{id}/snapshots/{rev}/restore",
                        "GET /cache/", "GET /", "DELETE /api/timelines/{id}", "GET /api/app"})
    mux.Handle(p, names(p));
  Served srv([&](Response& res, Request& req) { mux.Serve(res, req); });

  struct Case {
    http::verb method;
    const char* path;
    int status;
    const char* body;  // for 200; the Allow header for 405
  };
  // A literal beats a value only among patterns of the request's method: POST
  // /api/timelines/import reaches the literal route, while GET on that path falls to {id} with
  // id=import. As GET / matches any path, a wrong method here ends in 405, never 404. Allow is
  // sorted, with HEAD added beside GET.
  for (const Case& c : std::vector<Case>{
           {http::verb::get, "/api/timelines/t1", 200, "GET /api/timelines/{id} id=t1"},
           {http::verb::get, "/api/timelines/import", 200, "GET /api/timelines/{id} id=import"},
           {http::verb::post, "/api/timelines/import", 200, "POST /api/timelines/import"},
           {http::verb::get, "/api/timelines", 200, "GET /api/timelines"},
           {http::verb::post, "/api/timelines/a/snapshots/7/restore", 200,
            "POST /api/timelines/{id}/snapshots/{rev}/restore id=a rev=7"},
           {http::verb::get, "/cache/a/b.jpg", 200, "GET /cache/"},
           {http::verb::get, "/cache/", 200, "GET /cache/"},
           {http::verb::get, "/timeline/cut", 200, "GET /"},
           {http::verb::get, "/api/app", 200, "GET /api/app"},
           {http::verb::delete_, "/api/app", 405, "GET, HEAD"},
           {http::verb::patch, "/api/timelines/x", 405, "DELETE, GET, HEAD"},
           {http::verb::post, "/anything", 405, "GET, HEAD"},
       }) {
    auto r = Send(srv.Port(), c.method, c.path);
    EXPECT_EQ(r.result_int(), c.status) << c.path;
    EXPECT_EQ(c.status == 405 ? Field(r, "Allow") : r.body(), c.body) << c.path;
  }
}

TEST(Mux, WithoutACatchAllAnUnknownPathIs404AndHeadIsAGetWithoutBody) {
  Mux mux;
  mux.Handle("GET /api/app", [](Response& res, Request&) {
    WriteJSON(res, nlohmann::json{{"mode", "pro"}});
  });
  Served srv([&](Response& res, Request& req) { mux.Serve(res, req); });

  // The path is judged before the method: no pattern has /nowhere, so POST gets 404 and not 405.
  auto missing = Send(srv.Port(), http::verb::post, "/nowhere");
  EXPECT_EQ(missing.result_int(), 404);
  EXPECT_EQ(missing.body(), "404 page not found\n");
  EXPECT_EQ(Field(missing, "Content-Type"), "text/plain; charset=utf-8");

  auto head = Send(srv.Port(), http::verb::head, "/api/app");
  EXPECT_EQ(head.result_int(), 200);
  // The length is that of the body a GET would get: {"mode":"pro"} is 14 bytes and the line feed
  // makes 15.
  EXPECT_EQ(Field(head, "Content-Length"), "15");
  EXPECT_EQ(head.body(), "");
  EXPECT_EQ(Field(head, "Cache-Control"), "no-store");
}

TEST(CleanPath, ResolvesDotsAndSlashesRootedAtSlash) {
  struct Case {
    const char* in;
    const char* out;
  };
  // At the edges, an empty path becomes /, a .. above the root is dropped, and a final .. leaves
  // its directory with a slash.
  for (const Case& c : std::vector<Case>{{"", "/"},
                                         {"/", "/"},
                                         {"/a//b", "/a/b"},
                                         {"/a/./b/../c", "/a/c"},
                                         {"/../../etc/passwd", "/etc/passwd"},
                                         {"/assets/", "/assets/"},
                                         {"/a/b/..", "/a/"}})
    EXPECT_EQ(CleanPath(c.in), c.out) << c.in;
}

TEST(SplitTarget, DecodesThenCleansThePathOnceAndKeepsTheQueryRaw) {
  struct Case {
    const char* target;
    const char* path;
  };
  for (const Case& c : std::vector<Case>{
           {"/api/ops/../transactions/p3/commit", "/api/transactions/p3/commit"},
           {"/api/ops/%2e%2e/transactions/p3/commit", "/api/transactions/p3/commit"},
           {"/api/ops/..%2Ftransactions%2Fp3%2Fcommit", "/api/transactions/p3/commit"},
           {"/api//ops//clip.trim", "/api/ops/clip.trim"},
           {"/api/./ops/a%20b", "/api/ops/a b"},
           {"/cache/", "/cache/"},
           {"/../../api/app", "/api/app"}}) {
    std::string path, query;
    // The suffix holds a coded slash and two dots, which would change if the query were decoded or
    // cleaned like the path.
    ASSERT_TRUE(SplitTarget(std::string(c.target) + "?a=%2F..&b", path, query)) << c.target;
    EXPECT_EQ(path, c.path) << c.target;
    EXPECT_EQ(query, "a=%2F..&b") << c.target;
  }
  std::string path, query;
  EXPECT_FALSE(SplitTarget("http://elsewhere/api/app", path, query));
}

TEST(Query, TakesTheFirstValueOfTheDecodedNameAsParseQueryReadsIt) {
  Request req;
  // The awkward forms in one string: an empty part between two &, a repeated name, a bare name, a
  // coded name (%61b is ab), an escape that is not hex and stays as written, and an empty name.
  req.query = "a=1&&b=x%20y+z&a=2&c&d+e=f&%61b=3&g=%zz&=empty";
  struct Case {
    const char* name;
    const char* value;
  };
  for (const Case& c : std::vector<Case>{{"a", "1"},
                                         {"b", "x y z"},
                                         {"c", ""},
                                         {"d e", "f"},
                                         {"ab", "3"},
                                         {"g", "%zz"},
                                         {"", "empty"},
                                         {"none", ""}}) {
    EXPECT_EQ(req.Query(c.name), c.value) << c.name;
    std::string parsed;
    // Query decodes only the pair it wants, so its answer is held against the first match in
    // ParseQuery's full list.
    for (const auto& [k, v] : ParseQuery(req.query))
      if (k == c.name) {
        parsed = v;
        break;
      }
    EXPECT_EQ(req.Query(c.name), parsed) << c.name;
  }
}

}  // namespace
}  // namespace tulvo::server
