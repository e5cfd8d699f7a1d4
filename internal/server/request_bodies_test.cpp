// A body that is not one JSON value sent as JSON is refused on the routes
// whose body may be left out, before anything changes: a form or text body
// is no request of the page's.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "internal/engine/session/engine.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"

namespace tulvo::server {
namespace {

using testing::HostFixture;
using testing::Reply;

class RequestBodies : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    p = open("proj", "p1", "Demo");
    ASSERT_TRUE(p);
    srv = std::make_unique<testing::Served>(
        [this](Response& res, Request& req) { p->Mux.Serve(res, req); });
  }

  std::shared_ptr<Proj> p;
  std::unique_ptr<testing::Served> srv;
};

TEST_F(RequestBodies, ABodyThatIsNotOneJSONValueIsRefusedBeforeAnythingChanges) {
  const std::string tl = p->View.CurrentTimeline();
  ASSERT_FALSE(tl.empty());
  auto e = p->Eng.load();
  const int64_t rev = e->Get(tl)->rev;
  struct Body {
    std::string text, type;
  };
  for (const std::string& target :
       {"/api/timelines/" + tl + "/undo", std::string("/api/projects/close")}) {
    for (const Body& b : {Body{R"({"by":"page"}x)", "application/json"},
                          Body{R"({"by":"page"} {"by":"page"})", "application/json"},
                          Body{"by=page", "application/x-www-form-urlencoded"},
                          Body{R"({"by":"page"})", "text/plain"}}) {
      const Reply r =
          testing::Send(srv->Port(), http::verb::post, target, {{"Content-Type", b.type}}, b.text);
      EXPECT_EQ(r.result_int(), 400) << target << " " << b.type << " " << b.text;
    }
  }
  EXPECT_EQ(e->Get(tl)->rev, rev) << "nothing was undone";
  EXPECT_TRUE(ByID(h, "p1")) << "the project is still open";

  // Left out, the body is none of these.
  const Reply bare = testing::Send(srv->Port(), http::verb::post, "/api/timelines/" + tl + "/undo");
  EXPECT_NE(bare.result_int(), 400) << bare.body();
}

}  // namespace
}  // namespace tulvo::server
