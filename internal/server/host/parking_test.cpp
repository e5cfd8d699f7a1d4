/*
 * Tests parking and waking on real project folders: how the waiting time is read, which projects
 * are passed over, and what a failed save or a failed reopening leaves behind. The fixture
 * backdates a project's last request instead of waiting, and counts the calls of Near.Changed.
 */
#include "internal/server/host/parking.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/server/host/life_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::rec;
using testing::work;

TEST(ParkAfter, APositiveWholeNumberOfSecondsElseFifteenMinutes) {
  struct Case {
    const char* value;  // null: unset
    std::chrono::seconds want;
    std::chrono::milliseconds every;
  };
  for (const Case& c : std::vector<Case>{
           {nullptr, 900s, 60s},
           {"60", 60s, 30s},
           {"1", 1s, 500ms},
           {"0", 900s, 60s},
           {"-5", 900s, 60s},
           {"soon", 900s, 60s},
           {"12x", 900s, 60s},
           {"", 900s, 60s},
       }) {
    // The variable belongs to the whole process, so each case sets or clears it, and the test
    // clears it at the end.
    if (c.value)
      ::setenv("TULVO_PARK_AFTER", c.value, 1);
    else
      ::unsetenv("TULVO_PARK_AFTER");
    EXPECT_EQ(parkAfter(), c.want) << (c.value ? c.value : "unset");
    EXPECT_EQ(parkerEvery(parkAfter()), c.every) << (c.value ? c.value : "unset");
  }
  ::unsetenv("TULVO_PARK_AFTER");
}

// A project from unused has its last request two minutes back, which is past the 60 s the parking
// test allows; one from open keeps the time of its opening.
struct Parking : testing::LifeFixture {
  int changes = 0;
  void SetUp() override {
    LifeFixture::SetUp();
    h.Near.Changed = [this] { ++changes; };
  }
  std::shared_ptr<Proj> unused(const std::string& folder, const std::string& id) {
    auto p = open(folder, id, folder);
    if (p) p->Seen = NowNanos() - std::chrono::nanoseconds(2min).count();
    return p;
  }
};

TEST_F(Parking, ParksOnlyProjectsWithNoPageNoWorkAndNoRecentRequest) {
  auto idle = unused("idle", "p1");
  auto paged = unused("paged", "p2");
  auto rendering = unused("rendering", "p3");
  auto scripting = unused("scripting", "p4");
  auto recent = open("recent", "p5", "recent");
  ASSERT_TRUE(idle && paged && rendering && scripting && recent);
  // Each of these three has one reason to stay awake, though its last request is old enough. The
  // fifth is kept by its time alone.
  paged->Pages = 1;
  work(*rendering).counts.renders = 1;
  work(*scripting).scripts = 1;

  parkUnused(h, 60s);
  EXPECT_TRUE(idle->Parked);
  EXPECT_EQ(idle->Eng.load(), nullptr);
  EXPECT_EQ(rec(*idle).quits, 1) << "its agent connections end";
  EXPECT_EQ(ByID(h, "p1"), idle) << "a parked project stays open";
  for (auto* p : {paged.get(), rendering.get(), scripting.get(), recent.get()}) {
    EXPECT_FALSE(p->Parked) << p->Id;
    EXPECT_NE(p->Eng.load(), nullptr) << p->Id;
  }
  // Closing a parked project finds no engine and goes on.
  closeOpen(h, idle);
  EXPECT_EQ(ByID(h, "p1"), nullptr);
}

TEST_F(Parking, AProjectWhoseTimelinesCannotBeSavedStaysAwake) {
  auto p = unused("stuck", "ps");
  ASSERT_TRUE(p);
  // A file where the timelines folder was: no save can land, even as root.
  fs::path timelines = fs::path(tmp / "stuck") / "timelines";
  // With a plain file in its place the folder can't be made again, so SaveAll fails.
  fs::remove_all(timelines);
  std::ofstream(timelines) << "in the way";
  auto e = p->Eng.load();
  park(*p);
  EXPECT_FALSE(p->Parked);
  // The pointer is compared because park takes the engine out before it saves and must put that
  // same one back.
  EXPECT_EQ(p->Eng.load(), e) << "the same engine goes back";
  fs::remove(timelines);
  fs::create_directories(timelines);
  park(*p);
  EXPECT_TRUE(p->Parked) << "tried again later, it parks";
}

TEST_F(Parking, WakingOpensOneEngineHoweverManyAskAtOnce) {
  auto p = unused("sleepy", "pz");
  ASSERT_TRUE(p);
  park(*p);
  ASSERT_TRUE(p->Parked);
  // Opening the project may have called Changed too, so the count starts afresh here.
  changes = 0;
  std::vector<std::thread> asks;
  // Four threads may add to this at once.
  std::atomic<int> failed{0};
  for (int i = 0; i < 4; ++i)
    asks.emplace_back([&] {
      if (!wake(*p, h)) ++failed;
    });
  for (auto& t : asks) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_FALSE(p->Parked);
  ASSERT_NE(p->Eng.load(), nullptr);
  EXPECT_EQ(p->Eng.load()->Project()->name, "sleepy");
  EXPECT_EQ(rec(*p).watches, 2) << "one watch at the opening, one at the wake";
  EXPECT_EQ(changes, 1) << "the pages hear of the wake once";
  EXPECT_TRUE(wake(*p, h)) << "an awake project wakes at once";
}

TEST_F(Parking, AParkedProjectWhoseFileIsGoneAnswers500UntilClosed) {
  auto p = unused("lost", "pl");
  ASSERT_TRUE(p);
  p->Mux.Handle("GET /api/ping", [](Response& res, Request&) {
    WriteJSON(res, nlohmann::json{{"ok", true}});
  });
  park(*p);
  // The engine is already closed, so the wake is the next to need the file.
  fs::remove(fs::path(tmp / "lost") / "project.tulvo");
  h.Near.Wake = [this](Proj& q) { return wake(q, h); };
  testing::Served srv([this](Response& res, Request& req) { serveProject(h, res, req); });
  // The second round shows that a failed wake leaves the project parked and is tried again, not
  // taken for done.
  for (int i = 0; i < 2; ++i) {
    auto r = srv.Get("/api/ping?project=pl");
    EXPECT_EQ(r.result_int(), 500);
    EXPECT_TRUE(nlohmann::json::parse(r.body())["error"].get<std::string>().starts_with(
        "the project can't be read again: "))
        << r.body();
    EXPECT_TRUE(p->Parked);
  }
  // The same id goes back into the same folder, and the next request wakes the project without
  // reopening it by hand.
  testing::writeProject(tmp / "lost", testing::recordOf("pl", "lost"));
  EXPECT_EQ(srv.Get("/api/ping?project=pl").result_int(), 200) << "it wakes once it reads again";
}

}  // namespace
}  // namespace tulvo::server
