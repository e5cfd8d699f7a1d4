// The runtime parts through the real backend: a lock naming a local
// download server, a PATH without ffmpeg, and the parts' states as the page
// reads them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/tulvo-backend/backend_harness_test.h"
#include "internal/testdir/archive.h"
#include "internal/testdir/download_stand_in.h"
#include "internal/testdir/file_bytes.h"
#include "internal/testdir/testdir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tulvo::backend::testing;
using nlohmann::json;

// The ffmpeg record of GET /api/runtime once pred holds, else null after 20 s.
json partWhen(Running& r, const std::function<bool(const json&)>& pred) {
  for (int i = 0; i < 400; ++i) {
    auto got = r.Do("GET", "/api/runtime");
    // Any answer but 200 counts as no components yet, so the polling goes on.
    const json state = got.status == 200 ? got.Json() : json::object();
    if (state.contains("components"))
      for (const auto& c : state["components"])
        if (c["name"] == "ffmpeg" && pred(c)) return c;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

// The first backend is stopped with half the archive on disk, and a second one on the same data
// folder must fetch only the rest. Holding the server at a byte count keeps the download open
// while the test looks at it.
TEST(Runtime, AMachineWithoutFFmpegDownloadsItResumesAndShowsProgress) {
  tulvo::testdir::TempDir t;
  std::string filler(4 << 20, '\0');
  // Zeros would compress to next to nothing. Taking bits 11 to 18 of the product varies the bytes:
  // i = 0 gives 0, i = 1 gives 2654435761 >> 11 = 1296111, whose low byte is 239.
  for (size_t i = 0; i < filler.size(); ++i) filler[i] = char((i * 2654435761u) >> 11);
  tulvo::testdir::MakeArchive(t / "ffmpeg.tar.gz", "tar.gz",
                              {{.name = "bin/ffmpeg", .content = "#!/bin/sh\necho stand-in\n", .mode = 0755},
                               {.name = "share/filler", .content = filler}});
  const std::string archive = tulvo::testdir::ReadFile(t / "ffmpeg.tar.gz");
  const std::string file = "ffmpeg-9.0-1-linux-amd64.tar.gz";
  // Size and hash are taken from the finished archive, so the lock describes exactly the bytes the
  // server hands out.
  json part = {{"name", "ffmpeg"},     {"version", "9.0-1"},       {"file", file},
               {"size", archive.size()}, {"sha256", tulvo::testdir::Sha256Hex(archive)}, {"modes", {"lite", "pro"}},
               {"bins", {{"ffmpeg", "bin/ffmpeg"}}}, {"path", {"bin"}}};
  std::ofstream(t / "lock.json") << json{{"platforms", {{"linux-amd64", {part}}}}}.dump(2);
  // As the whole PATH, an empty folder hides an ffmpeg installed on the test machine.
  fs::create_directories(t / "empty");

  tulvo::testdir::DownloadStandIn server(archive);
  const size_t cut = archive.size() / 2;
  // Set before the backend starts, as the download begins without being asked for.
  server.Hold(cut);
  Started s;
  const std::string rt = s.data / "runtime";
  s.flags = {"-runtime", rt, "-runtime-lock", t / "lock.json", "-runtime-url", server.URL() + "/r/"};
  const std::map<std::string, std::string> env = {{"PATH", t / "empty"}, {"TULVO_RUNTIME_TOKEN", "rt-token"}};
  const std::string partial = rt + "/.downloads/" + file + ".part";
  {
    Running r(s, env);
    // The fresh data folder's mode asks for ffmpeg at start.
    json going = partWhen(r, [](const json& c) { return c["state"] == "downloading"; });
    ASSERT_FALSE(going.is_null());
    EXPECT_EQ(going["size"], archive.size());
    EXPECT_EQ(r.Do("GET", "/api/runtime").Json()["managed"], true);
    for (int i = 0; i < 400 && fs::file_size(partial) < cut; ++i) std::this_thread::sleep_for(20ms);
    // Exactly the cut, not merely at least: the range asked for after the restart is checked
    // against this same number.
    ASSERT_EQ(fs::file_size(partial), cut);
    // The held server keeps the download unfinished, so the removal is sure to meet it under way.
    auto refused = r.Do("POST", "/api/runtime/remove", R"({"name":"ffmpeg"})");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.Json()["error"], "it is downloading");
    r.Stop();
  }
  ASSERT_EQ(server.Count(), 1);

  // The next start resumes; its page hears the part's progress.
  server.Hold();
  // Removed between the two runs, so a host.json found from here on was written by the second
  // backend.
  fs::remove(s.data / "host.json");
  Running r(s, env);
  Stream events(s.port, r.token, "?app=1");
  ASSERT_TRUE(events.Until(": hello"));
  // Released only once the stream has said hello; otherwise the part could be ready before anyone
  // listens and the events would be missed.
  server.Release();
  EXPECT_TRUE(events.Until(R"("type":"runtime","component":{"name":"ffmpeg","state":"ready")"));
  EXPECT_NE(events.got.find(R"("component":{"name":"ffmpeg","state":"downloading")"), std::string::npos);
  json ready = partWhen(r, [](const json& c) { return c["state"] == "ready"; });
  ASSERT_FALSE(ready.is_null());
  const std::string folder = rt + "/ffmpeg/9.0-1";
  EXPECT_EQ(ready["path"], folder);
  // Counts the whole archive, including the half kept from the first run.
  EXPECT_EQ(ready["done"], archive.size());
  auto asked = server.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].target, "/r/" + file);
  // The part file holds bytes 0 to cut - 1, so the first one lacking is at cut: an archive of 1000
  // bytes would be asked for with bytes=500-.
  EXPECT_EQ(asked[1].Header("range"), fmt::format("bytes={}-", cut));
  EXPECT_EQ(asked[1].Header("authorization"), "Bearer rt-token");
  struct stat st{};
  ASSERT_EQ(::stat((folder + "/bin/ffmpeg").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(json::parse(tulvo::testdir::ReadFile(rt + "/current.json")), (json{{"ffmpeg", "9.0-1"}}));

  // The same request that got 409 during the download succeeds now that the part is ready.
  auto removed = r.Do("POST", "/api/runtime/remove", R"({"name":"ffmpeg"})");
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.Json()["components"][0]["state"], "missing");
  EXPECT_FALSE(fs::exists(rt + "/ffmpeg"));
}

TEST(Runtime, WithoutALockForThisPlatformTheProgramsComeFromThePath) {
  Started s;
  tulvo::testdir::TempDir t;
  // A well-formed lock that names only another platform, so this is the case of no parts here and
  // not of a bad lock.
  std::ofstream(t / "lock.json") << R"({"platforms": {"darwin-arm64": []}})";
  s.flags = {"-runtime", s.data / "runtime", "-runtime-lock", t / "lock.json"};
  Backend b(s.Args());
  ASSERT_FALSE(hostFile(s.data.path).is_null());
  auto host = hostFile(s.data.path);
  auto got = call(s.port, "GET", "/api/runtime", host["token"]);
  EXPECT_EQ(got.Json()["managed"], false);
  ::kill(b.pid, SIGTERM);
  // Read before Wait, so the process cannot block on a full pipe while it is shutting down.
  std::string err = slurp(b.err);
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_NE(err.find("this build has nothing to download for linux-amd64: FFmpeg, Node and Python "
                     "come from the PATH"),
            std::string::npos)
      << err;

  // A lone brace is not valid JSON; the start has to fail and name the flag, not fall back to the
  // PATH.
  std::ofstream(t / "bad.json") << "{";
  Backend bad(s.Args({"-runtime-lock", t / "bad.json"}));
  std::string why = slurp(bad.err);
  EXPECT_NE(bad.Wait(), 0);
  EXPECT_NE(why.find("-runtime-lock: "), std::string::npos) << why;
}

}  // namespace
