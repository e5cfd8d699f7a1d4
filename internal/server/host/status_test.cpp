/*
 * Checks the report Status builds from a Host, both as JSON text and as a struct. The fixture
 * gives each project SetWork services, so a test writes figures through work() and looks for their
 * sums in the report. The second test sets the pending action and the update slot instead, and
 * opens no project.
 */
#include "internal/server/host/status.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/host/working_fixture_test.h"

namespace tulvo::server {
namespace {

using nlohmann::json;
using testing::work;

struct HostStatusTest : testing::HostFixture {
  void SetUp() override {
    // Must come before any project is opened: work() casts the services to SetWork unchecked, and
    // only projects made after this call have them.
    testing::withSetWork(h);
    HostFixture::SetUp();
    h.Version = "1.2.3";
    h.Dist = "/opt/tulvo/web";
  }
};

TEST_F(HostStatusTest, SumsTheWorkOfEveryOpenProject) {
  auto a = open("a", "pa", "Alpha");
  auto b = open("b", "pb", "Bravo");
  ASSERT_TRUE(a && b);
  work(*a).counts = {.turns = 1, .renders = 2, .imports = 0};
  work(*a).scripts = 1;
  work(*a).running = {{.id = "r1-1", .thread = "r1-1", .status = "running"}};
  work(*b).counts = {.turns = 0, .renders = 1, .imports = 3};
  work(*b).scripts = 2;
  h.Stopping = true;

  std::string text = jsonform::toJSON(Status(h));
  auto j = json::parse(text);
  // Compared as text because json::parse sorts an object's keys, which would hide the order the
  // fields are written in.
  EXPECT_TRUE(text.starts_with(R"({"version":"1.2.3","url":"http://127.0.0.1:8790","pid":)" +
                               std::to_string(::getpid()) +
                               R"(,"dist":"/opt/tulvo/web","started":")"))
      << text;
  EXPECT_TRUE(std::regex_match(j["started"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_EQ(j["stopping"], true);
  EXPECT_EQ(j["waiting_to"], "");
  // Alpha plus Bravo: turns 1+0, renders 2+1, imports 0+3, scripts 1+2.
  EXPECT_EQ(j["working"], json::parse(R"({"turns":1,"renders":3,"imports":3,"scripts":3})"));
  ASSERT_EQ(j["open"].size(), 2u);
  EXPECT_EQ(j["open"][0]["state"], "working");
  // Bravo's running list is empty, so its other figures alone must make it working.
  EXPECT_EQ(j["open"][1]["state"], "working");
  EXPECT_EQ(j["update"], json::parse(R"({"state":"off"})"));
}

TEST_F(HostStatusTest, TellsTheActionPutOffAndTheUpdateReported) {
  {
    std::lock_guard lock(hostLife().mu);
    hostLife().pending = "restart";
  }
  h.Near.UpdateState = [] { return std::string(R"({"state":"ready","version":"1.3.0"})"); };
  HostStatus s = Status(h);
  {
    // hostLife() takes no host, so the value is cleared here rather than left to go with h.
    std::lock_guard lock(hostLife().mu);
    hostLife().pending.clear();
  }
  EXPECT_EQ(s.waiting_to, "restart");
  EXPECT_EQ(s.update["version"], "1.3.0");
  EXPECT_EQ(jsonform::toJSON(s.open), "[]");
  EXPECT_EQ(jsonform::toJSON(s.working), R"({"turns":0,"renders":0,"imports":0,"scripts":0})");

  // An update record that does not parse is no record.
  h.Near.UpdateState = [] { return std::string("{"); };
  EXPECT_EQ(Status(h).update["state"], "off");
}

}  // namespace
}  // namespace tulvo::server
