/*
 * Sends requests through the route table to a running test server and checks what the cache route
 * hands out. The first test opens an engine on a temporary folder, fills its cache with ordinary
 * files, links and a pipe, and expects each to be served, offered as a download or answered with
 * 404. The second leaves the project without an engine.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/engine/session/engine.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/route_table_test.h"

namespace tulvo::server {
namespace {

namespace fs = std::filesystem;
using testing::Field;
using testing::Served;

TEST(CacheFiles, ServesFilesOfTheCacheFolderAndNothingOutsideIt) {
  testing::TempDir folder, elsewhere;
  fs::path cache = fs::path(folder.path) / "cache";
  fs::create_directories(cache / "src1");
  std::ofstream(cache / "src1" / "wave.json") << "0123456789";
  std::ofstream(cache / "page.html") << "<script>alert(1)</script>";
  std::ofstream(cache / "mark.svg") << "<svg onload='alert(1)'/>";
  std::ofstream(elsewhere / "secret.txt") << "not yours";
  fs::create_symlink(elsewhere / "secret.txt", cache / "out.txt");
  // One link leaves the cache folder and one stays inside it: the target decides, not the fact
  // that it is a link.
  fs::create_symlink(cache / "src1" / "wave.json", cache / "in.json");
  // A pipe is no directory, and a blocking open of it would wait for a writer, so it has to be
  // turned down without hanging.
  ASSERT_EQ(::mkfifo((cache / "pipe.json").c_str(), 0600), 0);
  auto e = engine::Engine::Open(testing::recordOf("p1", "Demo"), {}, folder.path);
  ASSERT_TRUE(e) << e.error().message();
  Host h;
  Proj p;
  p.Eng.store(std::shared_ptr<engine::Engine>(std::move(*e)));
  Mux mux;
  routes(Server{&h, &p}, mux, "");
  Served srv([&](Response& res, Request& req) { mux.Serve(res, req); });

  auto r = srv.Get("/cache/src1/wave.json");
  EXPECT_EQ(r.result_int(), 200);
  EXPECT_EQ(r.body(), "0123456789");
  EXPECT_EQ(Field(r, "Content-Type"), "application/json");
  EXPECT_EQ(Field(r, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(Field(r, "Content-Disposition"), "");
  // What could run as a page on the app's origin goes only as a download.
  for (const char* path : {"/cache/page.html", "/cache/mark.svg"}) {
    auto download = srv.Get(path);
    EXPECT_EQ(download.result_int(), 200) << path;
    EXPECT_EQ(Field(download, "Content-Type"), "application/octet-stream") << path;
    EXPECT_EQ(Field(download, "Content-Disposition"), "attachment") << path;
    EXPECT_EQ(Field(download, "X-Content-Type-Options"), "nosniff") << path;
  }
  // Both ends of a range are included: bytes 2 to 4 of the ten digits are "234".
  r = srv.Get("/cache/src1/wave.json", {{"Range", "bytes=2-4"}});
  EXPECT_EQ(r.result_int(), 206);
  EXPECT_EQ(r.body(), "234");
  EXPECT_EQ(Field(r, "Content-Range"), "bytes 2-4/10");
  EXPECT_EQ(srv.Get("/cache/in.json").body(), "0123456789") << "a link that stays inside is served";

  // The escaped slashes decode to src1/../../project.tulvo, which lies above the cache. With %00
  // the name ends in .png while the system would open wave.json.
  for (const char* path :
       {"/cache/out.txt", "/cache/src1", "/cache/", "/cache/missing.json",
        "/cache/src1/..%2F..%2Fproject.tulvo", "/cache/a..b", "/cache/src1/wave.json%00.png",
        "/cache/pipe.json"}) {
    auto no = srv.Get(path);
    EXPECT_EQ(no.result_int(), 404) << path;
    EXPECT_EQ(no.body(), "404 page not found\n") << path;
  }
}

TEST(CacheFiles, WithoutAProjectTheCacheIsNotThere) {
  Host h;
  Proj none;
  Mux mux;
  routes(Server{&h, &none}, mux, "");
  Served srv([&](Response& res, Request& req) { mux.Serve(res, req); });
  // A missing project answers 409, which tells it apart from the 404 of a missing file.
  EXPECT_EQ(srv.Get("/cache/x").result_int(), 409);
}

}  // namespace
}  // namespace tulvo::server
