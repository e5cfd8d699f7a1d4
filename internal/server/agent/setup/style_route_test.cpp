/*
 * Sends real HTTP requests to a served host and compares both the replies and the files left on
 * disk. The fixture opens a project with the id p1, and the requests reach it under /p/p1. The
 * cases cover trimming, members left out or null, bad bodies, a failing write and a host with no
 * open project.
 */
#include "internal/server/agent/setup/style_route.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "internal/server/agent/setup/setup_fixture_test.h"
#include "internal/server/host/guard.h"
#include "internal/server/host/projects.h"
#include "internal/server/http/client_test.h"

namespace tulvo::setup {
namespace {

using nlohmann::json;
using server::testing::Reply;

// The real host on a loopback port.
struct StyleRoutes : testing::Setup {
  std::unique_ptr<server::testing::Served> srv;
  void SetUp() override {
    Setup::SetUp();
    srv = serveGuarded();
  }
  // The server goes first, since it serves the host that the base fixture then takes down.
  void TearDown() override {
    srv.reset();
    Setup::TearDown();
  }
  Reply send(server::http::verb method, const std::string& target, const std::string& body = "") {
    return server::testing::Send(srv->Port(), method, target, {{"Authorization", "Bearer tok"}},
                                 body);
  }
  Reply put(const std::string& body) {
    return send(server::http::verb::put, "/p/p1/api/style", body);
  }
  // Parses without exceptions: a body that is not JSON gives a discarded value, so a comparison
  // fails instead of the test being thrown out of.
  json texts(const Reply& r) { return json::parse(r.body(), nullptr, false); }
};

TEST_F(StyleRoutes, GetReadsBothTextsTrimmed) {
  Reply r = send(server::http::verb::get, "/p/p1/api/style");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  // Neither file exists yet, and a missing file reads as an empty text.
  EXPECT_EQ(texts(r), (json{{"user", ""}, {"project", ""}}));
  write(artistFile(), "\n Mine \n");
  write(projectFile(), "Its own.\n");
  EXPECT_EQ(texts(send(server::http::verb::get, "/p/p1/api/style")),
            (json{{"user", "Mine"}, {"project", "Its own."}}));
}

TEST_F(StyleRoutes, PutWritesTheGivenMembersTrimmedWithOneLineFeed) {
  write(artistFile(), "Kept.\n");
  Reply same = put("{}");
  ASSERT_EQ(same.result_int(), 200) << same.body();
  EXPECT_EQ(texts(same), (json{{"user", "Kept."}, {"project", ""}}));
  EXPECT_FALSE(std::filesystem::exists(projectFile())) << "{} writes nothing";

  // The null member and the given one come in one request, to show that each file is decided on
  // its own.
  Reply both = put(R"({"user":null,"project":"\n\n  Warm grades.\n\n\n"})");
  ASSERT_EQ(both.result_int(), 200) << both.body();
  EXPECT_EQ(texts(both), (json{{"user", "Kept."}, {"project", "Warm grades."}}));
  EXPECT_EQ(read(projectFile()), "Warm grades.\n");
  EXPECT_EQ(read(artistFile()), "Kept.\n") << "null leaves the file alone";

  Reply emptied = put(R"({"user":"Short cuts.","project":""})");
  EXPECT_EQ(texts(emptied), (json{{"user", "Short cuts."}, {"project", ""}}));
  // An empty text does not remove the file; it leaves the single line feed.
  EXPECT_EQ(read(projectFile()), "\n");
  EXPECT_EQ(read(artistFile()), "Short cuts.\n");
  // The mask keeps the permission bits alone for the comparison with the mode the route asks for.
  EXPECT_EQ(std::filesystem::status(projectFile()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));
}

TEST_F(StyleRoutes, PutRefusesABadBodyAndReportsAFailedWrite) {
  // A cut-off object, a member of the wrong type, and a value that is no object. Each is refused
  // while parsing, before any file is touched.
  for (const char* body : {"{", R"({"user":5})", "[]"}) {
    Reply r = put(body);
    EXPECT_EQ(r.result_int(), 400) << body;
    EXPECT_NE(texts(r).value("error", ""), "") << body;
  }
  EXPECT_FALSE(std::filesystem::exists(artistFile()));

  // A folder in the file's place makes the project's write fail, while the artist's, which comes
  // before it, succeeds.
  std::filesystem::create_directories(projectFile());
  Reply r = put(R"({"user":"Written first.","project":"x"})");
  EXPECT_EQ(r.result_int(), 500) << r.body();
  EXPECT_EQ(read(artistFile()), "Written first.\n") << "a text written before stays written";
}

TEST_F(StyleRoutes, BothNeedAnOpenProject) {
  // With the project closed the request goes to the plain path, without the /p/p1 prefix.
  server::closeOpen(h, p);
  for (auto method : {server::http::verb::get, server::http::verb::put}) {
    Reply r = send(method, "/api/style", R"({"user":"x"})");
    EXPECT_EQ(r.result_int(), 409) << r.body();
    EXPECT_EQ(texts(r), (json{{"error", "no project is open"}}));
  }
  // The artist's file does not depend on a project, yet the PUT is refused before it is written.
  EXPECT_FALSE(std::filesystem::exists(artistFile()));
}

}  // namespace
}  // namespace tulvo::setup
