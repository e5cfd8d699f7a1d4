// Discarding a proposal over the project's own route table on a loopback
// port.
#include "internal/server/routes/proposal_routes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/engine/session/engine.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"

namespace tulvo::server {
namespace {

using testing::HostFixture;

// The hook is replaced by one that only notes the ids it is given, so the test sees when the route
// calls it and for which proposal.
TEST_F(HostFixture, DiscardingAProposalDropsTheMediaMadeForIt) {
  std::vector<std::string> dropped;
  h.Near.DropGenerated = [&](const Server&, const std::string& id) {
    dropped.push_back(id);
    return int64_t{1};
  };
  auto p = open("proj", "p1", "Demo");
  ASSERT_TRUE(p);
  auto e = p->View.Engine();
  auto tl = e->NewTimeline("One", "");
  ASSERT_TRUE(tl);
  // A proposal needs a timeline to stand on, hence the new one above.
  auto begun = e->Begin((*tl)->id, "Titles", "agent", "r1", {}, false, "");
  ASSERT_TRUE(begun) << begun.error().message();
  testing::Served srv([&](Response& res, Request& req) { p->Mux.Serve(res, req); });

  auto discard = [&](const std::string& id) {
    return testing::Send(srv.Port(), http::verb::post, "/api/proposals/" + id + "/discard");
  };
  auto ok = discard(begun->id);
  EXPECT_EQ(ok.result_int(), 200u);
  // The newline is the one the route adds after its JSON.
  EXPECT_EQ(ok.body(), "{\"ok\":true}\n");
  EXPECT_EQ(dropped, std::vector<std::string>{begun->id});

  // No proposal has this id, so the engine refuses and the route returns before it reaches the
  // hook.
  EXPECT_EQ(discard("p404").result_int(), 409u);
  EXPECT_EQ(dropped.size(), 1u) << "a refused discard drops nothing";
}

}  // namespace
}  // namespace tulvo::server
