/*
 * Runs the manager against a local download server whose faults are scripted, and checks the
 * results through its state records, its files on disk and the requests the server counted. The
 * fixture builds one real archive and a component that matches it; tests then alter the server,
 * the component or the files left in the runtime folder before making a manager. Requests are the
 * main evidence: their number shows whether an attempt was retried, and their Range header whether
 * kept bytes were resumed.
 */
#include "internal/runtime/manager.h"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/testdir/archive.h"
#include "internal/testdir/download_stand_in.h"
#include "internal/testdir/file_bytes.h"
#include "internal/testdir/testdir.h"

namespace tulvo::runtime {
namespace {

namespace fs = std::filesystem;
using Mode = testdir::DownloadStandIn::Mode;

// Three retries mean that a failure worth retrying costs four requests in all, which is the 4 in
// the tables below. The retry task looks every 50 ms and a failed part waits 100 ms, so automatic
// retries also come within a test's patience.
Timing quick() {
  Timing t;
  t.stallAfter = 1s;
  t.retries = {10ms, 10ms, 10ms};
  t.retryEvery = 50ms;
  t.retryGaps = {100ms};
  t.settleWaits = {10ms};
  t.progressEvery = 0ms;
  return t;
}

// An ffmpeg part whose archive holds a script standing in for ffmpeg, with
// a large file so a download takes several reads.
struct Parts : ::testing::Test {
  testdir::TempDir t;
  std::string archive;
  Component ffmpeg;
  Parts() {
    std::string filler(3 << 20, '\0');
    // Zeros would compress to almost nothing; a varying pattern keeps the archive large enough to
    // be cut at a third or a half.
    for (size_t i = 0; i < filler.size(); ++i) filler[i] = char((i * 2654435761u) >> 13);
    testdir::MakeArchive(
        t / "ffmpeg.tar", "tar.gz",
        {{.name = "bin/ffmpeg", .content = "#!/bin/sh\necho stand-in\n", .mode = 0755},
         {.name = "share/filler", .content = filler}});
    archive = testdir::ReadFile(t / "ffmpeg.tar");
    // Size and digest are taken from the archive just built, so an unaltered component always
    // matches what the server sends.
    ffmpeg = Component{.name = "ffmpeg",
                       .version = "9.0-1",
                       .file = "ffmpeg-9.0-1-linux-amd64.tar.gz",
                       .size = int64_t(archive.size()),
                       .sha256 = testdir::Sha256Hex(archive),
                       .modes = {"lite", "pro"},
                       .bins = {{"ffmpeg", "bin/ffmpeg"}},
                       .path = {"bin"}};
  }
  std::string rt() const { return t / "rt"; }
  // Must name the same file the manager downloads into: several tests put bytes there beforehand
  // and expect them to be resumed.
  std::string partial() const { return rt() + "/.downloads/" + ffmpeg.file + ".part"; }
  std::unique_ptr<Manager> make(const std::string& base, std::vector<Component> comps = {},
                                Caps caps = {}) {
    // An empty list stands for the usual ffmpeg part. The slash added to the base makes each test
    // also cover the trimming in the constructor.
    if (comps.empty()) comps = {ffmpeg};
    return std::make_unique<Manager>(rt(), base + "/", "tok", comps, quick(), caps);
  }
  // Polls for up to about ten seconds (1000 times 10 ms). Records marked retrying are passed over,
  // as they describe a part still being worked on. Running out of time records a failure but does
  // not stop the test; the caller goes on with an empty State.
  static State wait(Manager& m, const std::string& name, const std::string& state) {
    for (int i = 0; i < 1000; ++i) {
      for (auto& s : m.Status())
        if (s.name == name && s.state == state && !s.retrying) return s;
      std::this_thread::sleep_for(10ms);
    }
    for (auto& s : m.Status())
      if (s.name == name)
        ADD_FAILURE() << name << " is " << s.state << " (" << s.detail << "), not " << state;
    return {};
  }
};

TEST_F(Parts, DownloadsUnpacksAndPutsThePartFirstOnThePath) {
  testdir::DownloadStandIn server(archive);
  auto m = make(server.URL());
  EXPECT_FALSE(m->Ready("ffmpeg"));
  EXPECT_TRUE(m->Ready("unknown"));
  // Subscribed before Get, so that the very first record, "waiting", is in the queue.
  auto [q, end] = m->Subscribe();
  m->Get({"ffmpeg"});
  m->Get({"ffmpeg"});  // one task runs
  State ready = wait(*m, "ffmpeg", "ready");
  const std::string folder = rt() + "/ffmpeg/9.0-1";
  EXPECT_EQ(ready.path, folder);
  EXPECT_EQ(ready.version, "9.0-1");
  EXPECT_EQ(ready.done, ffmpeg.size);
  EXPECT_EQ(server.Count(), 1);
  EXPECT_EQ(server.Asked()[0].target, "/" + ffmpeg.file);
  EXPECT_EQ(server.Asked()[0].Header("authorization"), "Bearer tok");
  EXPECT_EQ(m->Bin("ffmpeg", "ffmpeg"), folder + "/bin/ffmpeg");
  // The part is installed but lists no such program, which gives an empty path rather than a
  // guess.
  EXPECT_EQ(m->Bin("ffmpeg", "ffprobe"), "");
  // The colon after the folder shows that the original PATH follows it.
  EXPECT_TRUE(m->Path().starts_with(folder + "/bin:"));
  EXPECT_EQ(testdir::ReadFile(rt() + "/current.json"), "{\n  \"ffmpeg\": \"9.0-1\"\n}\n");
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(folder + ".unpacking"));

  // The state changes before its subscribers hear of it, so the queue is
  // read until it tells of "ready" too.
  std::vector<std::string> seen;
  // Starts below zero so that a first record with 0 bytes done counts as growth.
  int64_t lastDone = -1;
  bool growing = true;
  for (int i = 0; i < 1000 && (seen.empty() || seen.back() != "ready"); ++i) {
    State s;
    if (!q->TryNext(s)) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    // Progress repeats the "downloading" record many times; only changes of state are kept for the
    // comparison.
    if (seen.empty() || seen.back() != s.state) seen.push_back(s.state);
    growing = growing && s.done >= lastDone;
    lastDone = s.done;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"waiting", "downloading", "unpacking", "ready"}));
  EXPECT_TRUE(growing);
  end();

  // Installed at the lock's version: asking again announces nothing.
  m->Get({"ffmpeg"});
  State none;
  EXPECT_FALSE(q->TryNext(none));

  // A new manager finds it ready without a download.
  m.reset();
  auto again = make(server.URL());
  // Ready right after construction, from current.json and the files alone; the request count below
  // stays at the first manager's one.
  EXPECT_TRUE(again->Ready("ffmpeg"));
  EXPECT_EQ(server.Count(), 1);
}

TEST_F(Parts, AtStartOnlyIntactAcceptedVersionsCount) {
  // The list claims 9.0-1, but its bin folder is empty. The part therefore counts as missing, cur
  // stays empty, and tidy removes this version as well as the leftover unpacking folder.
  fs::create_directories(rt() + "/ffmpeg/9.0-1/bin");
  fs::create_directories(rt() + "/ffmpeg/8.0.unpacking");
  std::ofstream(rt() + "/current.json") << R"({"ffmpeg": "9.0-1"})";
  {
    auto m = make("http://127.0.0.1:9");
    EXPECT_EQ(m->Status()[0].state, "missing");  // bin/ffmpeg is not there
  }
  EXPECT_FALSE(fs::exists(rt() + "/ffmpeg/9.0-1"));
  EXPECT_FALSE(fs::exists(rt() + "/ffmpeg/8.0.unpacking"));

  fs::create_directories(rt() + "/ffmpeg/8.9/bin");
  std::ofstream(rt() + "/ffmpeg/8.9/bin/ffmpeg") << "old";
  std::ofstream(rt() + "/current.json") << R"({"ffmpeg": "8.9"})";
  Component withMin = ffmpeg;
  // 8.9 differs from the lock's 9.0-1 and is accepted only through min: the first fields are equal
  // and 9 is above 5. No download is needed, since construction fetches nothing.
  withMin.min = "8.5";
  auto m = make("http://127.0.0.1:9", {withMin});
  EXPECT_EQ(m->Status()[0].state, "ready");
  EXPECT_EQ(m->Bin("ffmpeg", "ffmpeg"), rt() + "/ffmpeg/8.9/bin/ffmpeg");
}

TEST_F(Parts, AnInterruptedDownloadResumesWithRange) {
  testdir::DownloadStandIn server(archive);
  const size_t cut = archive.size() / 3;
  // Only the first request stalls, after a third of the archive. Once stallAfter, one second here,
  // has passed without a byte, the manager asks again from the byte it reached.
  server.Fault(Mode::stallAt, 1, 0, cut);
  auto m = make(server.URL());
  m->Get({"ffmpeg"});
  wait(*m, "ffmpeg", "ready");
  auto asked = server.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Header("range"), "");
  EXPECT_EQ(asked[1].Header("range"), fmt::format("bytes={}-", cut));
  // The filler is 3 MiB, longer than the bytes of either request could account for alone, so its
  // full size shows that both pieces were joined.
  EXPECT_EQ(testdir::ReadFile(rt() + "/ffmpeg/9.0-1/share/filler").size(), size_t(3 << 20));
}

TEST_F(Parts, ADownloadStoppedPartwayKeepsItsBytesAndTheNextResumesVerified) {
  testdir::DownloadStandIn server(archive);
  const size_t cut = archive.size() / 2;
  server.Hold(cut);
  {
    auto m = make(server.URL());
    m->Get({"ffmpeg"});
    // The file may not exist yet at the first polls; an error then counts as 0 bytes.
    const auto held = [&] {
      std::error_code ec;
      const auto n = fs::file_size(partial(), ec);
      return ec ? 0 : n;
    };
    for (int i = 0; i < 1000 && held() < cut; ++i) std::this_thread::sleep_for(10ms);
  }  // ended while the server holds the rest back
  // Compared with the archive's own first half, so both the length and the content of the kept
  // bytes are checked.
  EXPECT_TRUE(testdir::ReadFile(partial()) == archive.substr(0, cut))
      << "the bytes that came are kept";
  server.Release();
  auto m = make(server.URL());
  m->Get({"ffmpeg"});
  wait(*m, "ffmpeg", "ready");
  auto asked = server.Asked();
  ASSERT_EQ(asked.size(), 2u);
  // The second manager knows of the first one's work only through the partial file, whose length
  // becomes the start of the range.
  EXPECT_EQ(asked[1].Header("range"), fmt::format("bytes={}-", cut));
  EXPECT_EQ(testdir::ReadFile(rt() + "/ffmpeg/9.0-1/share/filler").size(), size_t(3 << 20));
}

TEST_F(Parts, APartialFileIsResumedOrStartedOver) {
  struct Case {
    const char* what;
    std::string held;
    Mode mode;
    // The Range header expected in the request: 1000 bytes held, numbered 0 to 999, make the next
    // one 1000. Four bytes more than the archive cannot be a beginning of it, so that file is
    // dropped and no range is sent.
    std::string range;
  } cases[] = {
      {"resumed", archive.substr(0, 1000), Mode::serve, "bytes=1000-"},
      {"a server that ignores Range", archive.substr(0, 1000), Mode::ignoreRange, "bytes=1000-"},
      {"longer than the archive", archive + "more", Mode::serve, ""},
  };
  for (const auto& c : cases) {
    testdir::DownloadStandIn server(archive);
    server.Fault(c.mode);
    // The case before left a finished install and its current.json; with those in place the part
    // would be ready at once and nothing would be asked.
    fs::remove_all(rt());
    fs::create_directories(rt() + "/.downloads");
    std::ofstream(partial(), std::ios::binary) << c.held;
    auto m = make(server.URL());
    m->Get({"ffmpeg"});
    wait(*m, "ffmpeg", "ready");
    // One request even when Range is ignored: the full answer is used from its start instead of
    // being asked for again.
    ASSERT_EQ(server.Count(), 1) << c.what;
    EXPECT_EQ(server.Asked()[0].Header("range"), c.range) << c.what;
  }

  // Already whole: no request at all.
  testdir::DownloadStandIn server(archive);
  fs::remove_all(rt());
  fs::create_directories(rt() + "/.downloads");
  std::ofstream(partial(), std::ios::binary) << archive;
  auto m = make(server.URL());
  m->Get({"ffmpeg"});
  wait(*m, "ffmpeg", "ready");
  // The held bytes equal the whole archive, so the part is installed from disk alone.
  EXPECT_EQ(server.Count(), 0);
}

TEST_F(Parts, FailuresEndInTheirSentenceAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    Mode mode;
    int status;
    bool wrongSum;
    std::string cause, detail;
    int requests;  // 1 + in-process retries
  } cases[] = {
      {"a wrong digest", Mode::serve, 0, true, "damaged", "The download was damaged. Try again.",
       4},
      {"one byte more", Mode::extraByte, 0, false, "damaged",
       "The download was damaged. Try again.", 4},
      {"not found", Mode::status, 404, false, "refused",
       "ffmpeg-9.0-1-linux-amd64.tar.gz: 404 Not Found", 1},
      {"a proxy asking for credentials", Mode::status, 407, false, "blocked",
       "ffmpeg-9.0-1-linux-amd64.tar.gz: 407 Proxy Authentication Required", 1},
      {"too many requests", Mode::status, 429, false, "server",
       "ffmpeg-9.0-1-linux-amd64.tar.gz: 429 Too Many Requests", 4},
      {"unavailable", Mode::status, 503, false, "server",
       "ffmpeg-9.0-1-linux-amd64.tar.gz: 503 Service Unavailable", 4},
  };
  for (const auto& c : cases) {
    testdir::DownloadStandIn server(archive);
    // A count of -1 applies the fault to every request, so the retries meet it too and the request
    // total shows whether the cause is retried.
    server.Fault(c.mode, -1, c.status);
    fs::remove_all(rt());
    Component part = ffmpeg;
    // Here the server sends the right bytes, and it is the expected digest that is changed.
    if (c.wrongSum) part.sha256 = std::string(64, '0');
    auto m = make(server.URL(), {part});
    const auto started = std::chrono::steady_clock::now();
    m->Get({"ffmpeg"});
    State failed = wait(*m, "ffmpeg", "failed");
    // The 429's Retry-After of a second holds each of the three retries back.
    if (c.status == 429) {
      EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);
    }
    EXPECT_EQ(failed.cause, c.cause) << c.what;
    EXPECT_EQ(failed.detail, c.detail) << c.what;
    EXPECT_EQ(server.Count(), c.requests) << c.what;
    EXPECT_FALSE(fs::exists(partial())) << c.what;
    // These failures come before unpacking, so even the part's own folder was never made.
    EXPECT_FALSE(fs::exists(rt() + "/ffmpeg")) << c.what;
    EXPECT_FALSE(m->Ready("ffmpeg"));
  }
}

// The archive matches its digest but is refused at unpacking: the user
// hears what was refused, nothing is kept, and the next try downloads anew.
TEST_F(Parts, ARefusedArchiveSaysWhatAndIsDownloadedAnewOnTheNextTry) {
  struct Case {
    const char* what;
    std::string format;
    std::vector<testdir::ArchiveEntry> entries;
    Caps caps;
    std::string cause, where, detail;
    // A refused archive would be refused again, so it gets one request; bytes that cannot be read
    // as an archive may be a transfer fault and get all four.
    int requests;  // 1 + in-process retries
  } cases[] = {
      {"an entry above",
       "tar.gz",
       {{.name = "bin/ffmpeg", .content = "x"}, {.name = "../x", .content = "x"}},
       {},
       "unsafe",
       "../x",
       "../x would land outside its folder",
       1},
      {"an absolute entry",
       "tar.gz",
       {{.name = "/x", .content = "x"}},
       {},
       "unsafe",
       "/x",
       "/x would land outside its folder",
       1},
      {"a link out",
       "tar.gz",
       {{.name = "bin/ffmpeg", .link = "../../../x"}},
       {},
       "unsafe",
       "bin/ffmpeg",
       "bin/ffmpeg links outside its folder",
       1},
      {"a bomb of zeros",
       "tar.gz",
       {{.name = "bin/ffmpeg", .content = std::string(16 << 20, '\0')}},
       {.bytes = 1 << 20},
       "toobig",
       "",
       "unpacks to more than 1048576 bytes",
       1},
      {"bytes that are no archive", "", {}, {}, "damaged", "", "", 4},
  };
  for (const auto& c : cases) {
    std::string bytes = "not an archive at all";
    if (!c.format.empty()) {
      testdir::MakeArchive(t / "bad", c.format, c.entries);
      bytes = testdir::ReadFile(t / "bad");
    }
    testdir::DownloadStandIn server(bytes);
    fs::remove_all(rt());
    Component part = ffmpeg;
    // Size and digest are those of the bad bytes, so the download passes its checks and the
    // failure can come only from unpacking.
    part.size = int64_t(bytes.size());
    part.sha256 = testdir::Sha256Hex(bytes);
    auto m = make(server.URL(), {part}, c.caps);
    m->Get({"ffmpeg"});
    State failed = wait(*m, "ffmpeg", "failed");
    EXPECT_EQ(failed.cause, c.cause) << c.what;
    EXPECT_EQ(failed.where, c.where) << c.what;
    EXPECT_NE(failed.detail.find(c.detail), std::string::npos) << c.what << ": " << failed.detail;
    if (c.cause == "unsafe") {
      EXPECT_EQ(failed.error,
                "The download held \u201c" + c.where +
                    "\u201d, which isn\u2019t safe to unpack. It was deleted; try again.");
    }
    if (c.cause == "toobig") {
      EXPECT_EQ(failed.error,
                "The download unpacks to far more than it should. It was deleted; try again.");
    }
    EXPECT_EQ(server.Count(), c.requests) << c.what;
    EXPECT_FALSE(fs::exists(partial())) << c.what;
    // The folder exists here, since unpacking began, but must be empty. That also catches "../x",
    // which would land in it, beside the folder being unpacked.
    EXPECT_TRUE(fs::is_empty(rt() + "/ffmpeg")) << c.what << ": no half-unpacked folder";
    EXPECT_FALSE(fs::exists(rt() + "/x")) << c.what;

    // Get moves the failed part to "waiting" before it returns, so the wait that follows cannot be
    // met by the earlier failure.
    m->Get({"ffmpeg"});
    wait(*m, "ffmpeg", "failed");
    // Twice the requests, 2 or 8, shows that the second try started a full round; the missing
    // range below shows that it kept nothing of the first.
    EXPECT_EQ(server.Count(), 2 * c.requests) << c.what << ": the try again downloads anew";
    ASSERT_EQ(server.Asked().back().Header("range"), "") << c.what;
  }
}

TEST_F(Parts, A416OnResumeDropsThePartialFile) {
  testdir::DownloadStandIn server(archive);
  fs::create_directories(rt() + "/.downloads");
  std::ofstream(partial(), std::ios::binary) << archive.substr(0, 10);
  // Only the first request gets the 416. The second carries no range, which shows that the 10 held
  // bytes were dropped rather than offered again.
  server.Fault(Mode::status, 1, 416);
  auto m = make(server.URL());
  m->Get({"ffmpeg"});
  // The next attempt starts from the start and succeeds.
  wait(*m, "ffmpeg", "ready");
  auto asked = server.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].Header("range"), "");
}

TEST_F(Parts, EnsureEndsWhenThePartFailsAndTheRetryTaskTriesAgain) {
  testdir::DownloadStandIn server(archive);
  server.Fault(Mode::status, 4, 503);  // the first fetch and its retries
  auto m = make(server.URL());
  // The empty stop token never asks for a stop, and ten seconds is far more than the four failing
  // requests need. The error must therefore be the part's own sentence and not the deadline's.
  auto got = m->Ensure({}, "ffmpeg", std::chrono::steady_clock::now() + 10s);
  ASSERT_FALSE(got);
  EXPECT_EQ(
      got.error().message(),
      fmt::format("127.0.0.1 isn\u2019t answering right now. The download tries again by itself."));
  // "server" comes back by itself: the retry task fetches it again.
  wait(*m, "ffmpeg", "ready");
  EXPECT_EQ(*m->Ensure({}, "ffmpeg", std::chrono::steady_clock::now() + 1s),
            rt() + "/ffmpeg/9.0-1");
  // A name the lock lacks succeeds with an empty folder at once, even though its deadline has
  // already come.
  EXPECT_EQ(*m->Ensure({}, "unknown", std::chrono::steady_clock::now()), "");
}

// Each try starts a fetch task: those that ended are joined as the next
// starts, so the tasks held stay the retry task and the fetch under way.
TEST_F(Parts, FinishedFetchesAreNotHeldUntilExit) {
  testdir::DownloadStandIn server(archive);
  // A 404 is not retried, so each Get makes exactly one request and one task: 20 in all.
  server.Fault(Mode::status, -1, 404);
  auto m = make(server.URL());
  for (int i = 0; i < 20; ++i) {
    m->Get({"ffmpeg"});
    wait(*m, "ffmpeg", "failed");
    // The task sets its flag just after the state is told.
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(server.Count(), 20);
  // Were ended tasks kept, 21 would be held here: the retry task and 20 fetches.
  EXPECT_LE(m->Tasks(), 2u);
}

TEST_F(Parts, RemoveRefusesWhileDownloadingAndForgetsAReadyPart) {
  testdir::DownloadStandIn server(archive);
  auto m = make(server.URL());
  EXPECT_EQ(m->Remove("nothing").error().message(), "no such component");
  server.Hold();
  // Get marks the part busy before it returns, so the Remove below is refused no matter how far
  // the fetch thread has come.
  m->Get({"ffmpeg"});
  EXPECT_EQ(m->Remove("ffmpeg").error().message(), "it is downloading");
  server.Release();
  wait(*m, "ffmpeg", "ready");
  ASSERT_TRUE(m->Remove("ffmpeg"));
  State s = m->Status()[0];
  EXPECT_EQ(s.state, "missing");
  EXPECT_EQ(s.path, "");
  EXPECT_FALSE(fs::exists(rt() + "/ffmpeg"));
  // The PATH is rebuilt without the part, so no folder under the runtime folder is left in it.
  EXPECT_EQ(m->Path().find(rt()), std::string::npos);
  EXPECT_EQ(testdir::ReadFile(rt() + "/current.json"), "{}\n");
}

TEST_F(Parts, TwoPartsAtOnceAndAnAgentBeside) {
  testdir::DownloadStandIn server(archive);
  std::vector<Component> comps;
  for (const char* name : {"ffmpeg", "node", "python", "codex"}) {
    // All four share one archive, so size and digest hold for each; the file names differ to keep
    // their requests and partial files apart.
    Component c = ffmpeg;
    c.name = name;
    c.file = std::string(name) + ".tar.gz";
    if (c.name == "codex") {
      c.kind = "agent";
      // With an address of its own the part is not asked for at the base, which the token check at
      // the end depends on.
      c.url = server.URL() + "/own/codex.tar.gz";
    }
    comps.push_back(c);
  }
  auto m = make(server.URL(), comps);
  server.Hold();
  m->Get({"ffmpeg", "node", "python", "codex"});
  for (int i = 0; i < 500 && server.Count() < 3; ++i) std::this_thread::sleep_for(10ms);
  // Gives a fourth request time to turn up if the slots let one through; three are expected, two
  // runtime parts and the agent.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server.Count(), 3);
  // Status keeps the lock's order, so index 2 is python, which waits for one of the two runtime
  // slots.
  EXPECT_EQ(m->Status()[2].state, "waiting");
  server.Release();
  for (const char* name : {"ffmpeg", "node", "python", "codex"}) wait(*m, name, "ready");
  // The token must go with requests to the base address and be absent from the one to the part's
  // own address.
  for (const auto& a : server.Asked())
    EXPECT_EQ(a.Header("authorization").empty(), a.target == "/own/codex.tar.gz") << a.target;
}

}  // namespace
}  // namespace tulvo::runtime
