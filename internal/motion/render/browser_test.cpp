/*
 * Drives Browser from end to end against a real HTTPS server on loopback, and checks both its
 * answer and the state BrowserProgress shows. The Fetch fixture makes a certificate and a small
 * archive; a test then calls serve to start the store and point to aim the process's store at it,
 * in that order, because point uses the port serve picked. The plain Browser tests cover the ways
 * round a fetch. State and store belong to the process, so tests reset them, and those reaching
 * past the first check need TULVO_MOTION_CHROME unset.
 */
#include "internal/motion/render/browser.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "internal/osproc/command.h"
#include "internal/osproc/run.h"
#include "internal/testdir/loopback.h"
#include "internal/testdir/scoped_env.h"
#include "internal/testdir/testdir.h"

namespace tulvo::motionrender {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const std::string& path) {
  // A file that can't be opened reads as an empty string, which lets requests count 0 before
  // anything was logged.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits until the fetch is under way; false when it never got there.
bool downloading() {
  // A deadline keeps a fetch that never starts, or ended between two looks, from hanging the test.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (BrowserProgress().State != "downloading")
    if (std::chrono::steady_clock::now() > until)
      return false;
    else
      std::this_thread::sleep_for(1ms);
  return true;
}

std::string must(const osproc::Ran& ran) {
  // EXPECT records the failure but goes on, so the caller still gets the output, whatever it
  // holds.
  EXPECT_TRUE(ran.status.ok()) << ran.output;
  return ran.output;
}

// A store on loopback holding one small archive of the pinned version,
// served over HTTPS with a certificate made for the test.
class Fetch : public ::testing::Test {
 protected:
  void SetUp() override {
    resetBrowserForTest();
    must(osproc::CombinedOutput({}, 1min, "openssl",
                                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                 tmp / "key.pem", "-out", tmp / "cert.pem", "-days", "1", "-subj",
                                 "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1"}));
    // Must match the path fetch builds from kBrowserVersion and the linux64 row; the version is
    // spelled out here and has to change along with that constant.
    const std::string zip = tmp /
                            "store/chrome-for-testing-public/155.0.8059.84/linux64/"
                            "chrome-headless-shell-linux64.zip";
    fs::create_directories(fs::path(zip).parent_path());
    // Big enough to come in many pieces from the slow store.
    std::istringstream made(must(osproc::CombinedOutput(
        {}, 1min, "python3",
        {"-c",
         "import hashlib, os, sys, zipfile\n"
         "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
         "z.writestr('chrome-headless-shell-linux64/chrome-headless-shell', '#!/bin/sh\\n')\n"
         "z.writestr('chrome-headless-shell-linux64/resources.pak', os.urandom(200000))\n"
         "z.close()\n"
         "b = open(sys.argv[1], 'rb').read()\n"
         "print(hashlib.sha256(b).hexdigest(), len(b))\n",
         zip})));
    // The script prints digest and length with a space between. If it failed, sum is not 64
    // characters long and the test stops here.
    made >> sum >> size;
    ASSERT_EQ(sum.size(), 64u);
  }
  void TearDown() override {
    stopServer();
    // An empty store keeps a later test in the same process from fetching from a server that is
    // gone.
    UseStore({});
    resetBrowserForTest();
  }

  // pause: seconds between pieces of 4 KiB.
  void serve(double pause = 0) {
    port = testdir::FreePort();
    server = osproc::Command{
        .program = "python3",
        .args = {std::string(TULVO_SOURCE_DIR) + "/internal/motion/render/testdata/https_store.py",
                 tmp / "store", std::to_string(port), tmp / "cert.pem", tmp / "key.pem",
                 std::to_string(pause), tmp / "requests"}};
    osproc::KillTree(server);
    ASSERT_TRUE(osproc::Start(server).ok());
    // Up to 200 tries 25 ms apart, about five seconds, for the server to accept a connection.
    for (int i = 0; i < 200; ++i) {
      if (int fd = testdir::Dial(port); fd >= 0) {
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(25ms);
    }
    // FAIL leaves only serve; the calling test is marked failed but runs on.
    FAIL() << "the store did not start";
  }
  void stopServer() {
    // A pid of 0 means none was started, as in a skipped test, which still goes through TearDown.
    if (server.pid == 0) return;
    (void)server.cancel(server);
    (void)osproc::Wait(server);
    server.pid = 0;
  }
  void point(std::string digest = "") {
    // An empty digest stands for the archive's true one; a test passes another to make the check
    // fail. The size is the small archive's, replacing the table's.
    UseStore({.address = "https://127.0.0.1:" + std::to_string(port),
              .sha256 = digest.empty() ? sum : digest,
              .size = size,
              .caFile = tmp / "cert.pem"});
  }
  int requests() {
    // Counts the lines of the file whose path was handed to the store's script.
    std::istringstream in(slurp(tmp / "requests"));
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  std::string versionDir() { return tmp / "browsers/chrome-headless-shell/155.0.8059.84"; }
  std::string exe() {
    return versionDir() + "/chrome-headless-shell-linux64/chrome-headless-shell";
  }
  bool archiveLeft() {
    // Looks for the name fetch gives its temporary archive. The iterator throws when the folder is
    // absent, so a fetch must have got as far as creating it.
    for (auto& e : fs::directory_iterator(tmp / "browsers/chrome-headless-shell"))
      if (e.path().filename().string().starts_with("download-")) return true;
    return false;
  }

  testdir::TempDir tmp{"motion-browser"};
  std::string sum;
  int64_t size = 0;
  uint16_t port = 0;
  osproc::Command server;
};

TEST_F(Fetch, FetchesOnceUnpacksOverALeftOverPartAndKeepsTheMarkerLast) {
  if (platformKey() != "linux/amd64") GTEST_SKIP() << "the table's linux64 row is served";
  serve();
  point();
  // Stands for an unpacking cut short earlier; fetch must clear it before it unpacks.
  fs::create_directories(versionDir() + ".part/stale");
  auto got = Browser({}, tmp / "browsers");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(*got, exe());
  EXPECT_TRUE(fs::exists(exe()));
  EXPECT_FALSE(fs::exists(versionDir() + ".part"));
  EXPECT_EQ(slurp(versionDir() + "/ok"), "155.0.8059.84");
  EXPECT_FALSE(archiveLeft());
  BrowserState s = BrowserProgress();
  EXPECT_EQ(s.State, "ready");
  EXPECT_EQ(s.Size, size);
  EXPECT_EQ(s.Done, size);

  // The marker alone vouches for the folder: no second download.
  fs::remove(exe());
  ASSERT_TRUE(Browser({}, tmp / "browsers").ok());
  EXPECT_EQ(requests(), 1);
  // Without it the next call fetches again.
  fs::remove(versionDir() + "/ok");
  ASSERT_TRUE(Browser({}, tmp / "browsers").ok());
  EXPECT_EQ(requests(), 2);
  EXPECT_TRUE(fs::exists(exe()));
}

TEST_F(Fetch, EachFailureEndsFailedWithItsWordsAndNoArchiveLeft) {
  if (platformKey() != "linux/amd64") GTEST_SKIP() << "the table's linux64 row is served";
  serve();
  // An empty digest means the right one. "/elsewhere" is added to the address so that the path is
  // not found, and "refused" swaps in a free port where nothing was started.
  struct Case {
    std::string name, address, digest, want;
  } cases[] = {
      {"damaged", "", std::string(64, '0'), "The download was damaged. Try again."},
      {"missing", "/elsewhere", "", "the download answered 404 Not Found"},
      {"refused", "refused", "", "Needs the internet once to draw motion clips"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    point(c.digest);
    Store st = CurrentStore();
    if (c.address == "refused")
      st.address = "https://127.0.0.1:" + std::to_string(testdir::FreePort());
    else
      st.address += c.address;
    UseStore(st);
    auto got = Browser({}, tmp / "browsers");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(),
              "could not get the browser motion clips are drawn in: " + c.want);
    BrowserState s = BrowserProgress();
    EXPECT_EQ(s.State, "failed");
    // In the damaged case every byte had been counted, but the move to failed puts Done back to 0.
    EXPECT_EQ(s.Done, 0);
    EXPECT_EQ(s.Error, c.want);
    EXPECT_FALSE(archiveLeft());
    // The digest is compared before unpacking, so no failure here gets as far as the version
    // folder.
    EXPECT_FALSE(fs::exists(versionDir()));
  }
  // The next call tries again, and a good archive ends ready.
  point();
  EXPECT_TRUE(Browser({}, tmp / "browsers").ok());
  EXPECT_EQ(BrowserProgress().State, "ready");
}

TEST_F(Fetch, CallersAtOnceShareOneDownloadAndWatchItGrow) {
  if (platformKey() != "linux/amd64") GTEST_SKIP() << "the table's linux64 row is served";
  // The archive is a little over 200,000 bytes, so 49 pieces of 4 KiB with 5 ms each take about a
  // quarter of a second: time for a second caller to join and for polling to see partial progress.
  serve(0.005);
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "good");
    // Removes the marker of the round before, which would otherwise answer without a download; the
    // request log goes too, so the count starts anew.
    fs::remove_all(tmp / "browsers");
    fs::remove(tmp / "requests");
    point(damaged ? std::string(64, 'f') : "");
    auto first = std::async(std::launch::async, [&] { return Browser({}, tmp / "browsers"); });
    // The second caller starts only once the first is seen downloading, so that it joins that
    // fetch.
    ASSERT_TRUE(downloading());
    auto second = std::async(std::launch::async, [&] { return Browser({}, tmp / "browsers"); });
    bool between = false;
    while (first.wait_for(2ms) != std::future_status::ready) {
      BrowserState s = BrowserProgress();
      // Strictly between 0 and the size, which shows the count grows by pieces and not in one jump
      // at the end.
      if (s.State == "downloading" && s.Done > 0 && s.Done < s.Size) between = true;
    }
    EXPECT_TRUE(between);
    auto a = first.get(), b = second.get();
    EXPECT_EQ(requests(), 1);
    if (!damaged) {
      ASSERT_TRUE(a.ok() && b.ok());
      EXPECT_EQ(*a, *b);
      continue;
    }
    ASSERT_FALSE(a.ok());
    ASSERT_FALSE(b.ok());
    // The caller that ran the fetch gets the message with its opening words; the one that waited
    // gets the bare text kept in the state.
    EXPECT_EQ(a.error().message(),
              "could not get the browser motion clips are drawn in: The download was damaged. "
              "Try again.");
    EXPECT_EQ(b.error().message(), "The download was damaged. Try again.");
  }
}

TEST_F(Fetch, AWaitingCallerLeavesWhenItsStopComes) {
  if (platformKey() != "linux/amd64") GTEST_SKIP() << "the table's linux64 row is served";
  // At 10 ms a piece the download lasts about half a second, well past the 50 ms pause below.
  serve(0.01);
  point();
  auto first = std::async(std::launch::async, [&] { return Browser({}, tmp / "browsers"); });
  ASSERT_TRUE(downloading());
  std::stop_source stop;
  auto waiting =
      std::async(std::launch::async, [&] { return Browser(stop.get_token(), tmp / "browsers"); });
  // Gives the second caller time to be waiting. Should the stop come before that, the wait still
  // ends with false, as the signal is not yet raised.
  std::this_thread::sleep_for(50ms);
  stop.request_stop();
  auto left = waiting.get();
  ASSERT_FALSE(left.ok());
  EXPECT_EQ(left.error().message(), "context canceled");
  // The stop ends only the wait; the shared fetch goes on, and the first caller still gets its
  // browser.
  EXPECT_EQ(BrowserProgress().State, "downloading");
  EXPECT_TRUE(first.get().ok());
}

TEST(Browser, ANamedBrowserIsAnsweredAsItIsWithoutAnyFetch) {
  resetBrowserForTest();
  testdir::ScopedEnv named("TULVO_MOTION_CHROME", "/no/such/chrome");
  auto got = Browser({}, "/no/such/folder");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "/no/such/chrome");
  // The early answer comes before any change of state, so it does not become "ready".
  EXPECT_EQ(BrowserProgress().State, "missing");
}

TEST(Browser, WithNoStoreChromiumOnThePathDrawsOrTheErrorSaysWhatToDo) {
  resetBrowserForTest();
  testdir::TempDir tmp("motion-path");
  UseStore({});
  {
    // The folder is still empty, so no chromium can be found in it.
    testdir::ScopedEnv path("PATH", tmp.path);
    auto got = Browser({}, tmp / "browsers");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(),
              "motion clips need a browser: install chromium, or name one with TULVO_MOTION_CHROME "
              "or -chrome");
    // Having found no browser, the call returns its error without moving the state.
    EXPECT_EQ(BrowserProgress().State, "missing");
  }
  std::ofstream(tmp / "chromium") << "#!/bin/sh\n";
  // A search of the PATH needs a program that may be executed, which a newly written file is not.
  fs::permissions(tmp / "chromium", fs::perms::owner_all);
  testdir::ScopedEnv path("PATH", tmp.path);
  auto got = Browser({}, tmp / "browsers");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(*got, tmp / "chromium");
  EXPECT_EQ(BrowserProgress().State, "ready");
  // A browser the backend was told of comes before the PATH's.
  EXPECT_EQ(*Browser({}, tmp / "browsers", "/told/chrome"), "/told/chrome");
}

TEST(Browser, AFreshStateHasNoErrorKeyAndAnUnknownPlatformIsNamed) {
  // The error is left out when empty, while size and done are written even as 0.
  EXPECT_EQ(jsonform::toJSON(BrowserState{}), R"({"state":"missing","size":0,"done":0})");
  auto none = buildOf("plan9/mips");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "motion clips have no browser for plan9/mips");
}

}  // namespace
}  // namespace tulvo::motionrender
