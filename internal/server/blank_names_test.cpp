// Names that are only white space, Unicode's included, get the refusal an
// empty name gets, on every route that takes a name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"

namespace tulvo::server {
namespace {

using testing::HostFixture;
using testing::Reply;

// Serves one open project's routes on a local port, so each name passes through the real HTTP and
// JSON reading.
class BlankNames : public HostFixture {
 protected:
  void SetUp() override {
    // The host must exist before a project is opened, and the project before the server whose
    // handler uses it.
    HostFixture::SetUp();
    p = open("proj", "p1", "Demo");
    ASSERT_TRUE(p);
    srv = std::make_unique<testing::Served>(
        [this](Response& res, Request& req) { p->Mux.Serve(res, req); });
  }
  Reply send(http::verb verb, const std::string& target, const std::string& body) {
    return testing::Send(srv->Port(), verb, target, {}, body);
  }

  std::shared_ptr<Proj> p;
  // Declared after p so that it is destroyed first, while the project its handler calls still
  // exists.
  std::unique_ptr<testing::Served> srv;
};

TEST_F(BlankNames, OnlySpacesOfAnyKindAreRefusedAsAnEmptyName) {
  // The rename route needs a timeline that exists; otherwise a refusal could be about the timeline
  // and not its name.
  const std::string tl = p->View.CurrentTimeline();
  ASSERT_FALSE(tl.empty());
  const std::string where = tmp / "made";
  std::filesystem::create_directories(where);
  struct Route {
    http::verb verb;
    std::string target;
    std::string before, after;  // the body around the name
    const char* refusal;
  } routes[] = {
      {http::verb::post, "/api/projects", R"({"name":")", R"(","location":")" + where + "\"}",
       "a project needs a name"},
      {http::verb::post, "/api/timelines", R"({"name":")", R"("})", "a timeline needs a name"},
      {http::verb::patch, "/api/timelines/" + tl, R"({"name":")", R"("})",
       "a timeline needs a name"},
  };
  for (const Route& r : routes) {
    // The reply to the empty name is the measure: every blank name below must get the same body,
    // not just the same status.
    const Reply empty = send(r.verb, r.target, r.before + r.after);
    ASSERT_EQ(empty.result_int(), 400) << r.target;
    EXPECT_NE(empty.body().find(r.refusal), std::string::npos) << r.target << ": " << empty.body();
    // Blanks and a tab, no-break spaces, an em space, an ideographic space.
    for (const char* blank : {" \\t ", "\u00a0\u00a0", "\u2003", " \u3000 "}) {
      // The first blank holds a backslash and a t, which the JSON reader turns into a tab; a raw
      // tab isn't allowed inside a JSON string.
      const Reply got = send(r.verb, r.target, r.before + blank + r.after);
      EXPECT_EQ(got.result_int(), 400) << r.target << " " << blank;
      EXPECT_EQ(got.body(), empty.body()) << r.target << " " << blank;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(where)) << "no project was made";
  // The one timeline is the one the project opened with.
  EXPECT_EQ(p->View.Engine()->Timelines().size(), 1u) << "no timeline was made";
}

}  // namespace
}  // namespace tulvo::server
