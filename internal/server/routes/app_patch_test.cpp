// PATCH /api/app through the real route table on a loopback port, over a
// data folder in temp space, with an event stream listening.
#include "internal/server/routes/app_patch.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "internal/lag/lag.h"
#include "internal/server/host/hints.h"
#include "internal/server/host/mode.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/routes/project_routes.h"

namespace tulvo::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HostFixture;
using testing::Reply;
using testing::slurp;

// An open GET /api/events whose bytes pile up as they arrive.
class EventReader {
 public:
  // Sends the request by hand and returns without waiting for an answer. A test that expects an
  // event must first wait for the ": hello" line with Until, or its change could be emitted before
  // the stream is listening.
  explicit EventReader(std::uint16_t port) : sock_(io_) {
    namespace asio = boost::asio;
    sock_.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(sock_,
                asio::buffer(std::string("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    // Started in the body rather than the initializer list, because the thread uses mu_, cv_ and
    // got_, which are declared after reader_ and so constructed later.
    reader_ = std::thread([this] {
      char buf[4096];
      boost::system::error_code ec;
      for (;;) {
        std::size_t n = sock_.read_some(asio::buffer(buf), ec);
        if (ec) break;
        std::lock_guard lock(mu_);
        got_.append(buf, n);
        cv_.notify_all();
      }
    });
  }
  // The shutdown wakes a read that is still blocked; without it the join could wait as long as the
  // server keeps the stream open. The join has to finish before the members the thread uses are
  // destroyed.
  ~EventReader() {
    ::shutdown(sock_.native_handle(), SHUT_RDWR);
    reader_.join();
  }
  // Whether the text has arrived within ten seconds.
  bool Until(const std::string& text) {
    std::unique_lock lock(mu_);
    // Searches the collected bytes from the start each time, so text that came before the call
    // counts, as does text split over several reads.
    return cv_.wait_for(lock, std::chrono::seconds(10),
                        [&] { return got_.find(text) != std::string::npos; });
  }
  std::string Got() {
    std::lock_guard lock(mu_);
    return got_;
  }

 private:
  // Declared before sock_, which is built from it and must be destroyed first.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket sock_;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string got_;
};

// A runtime manager whose parts carry the modes that need them.
class PartsRuntime : public Manager {
 public:
  // Names from successive Get calls pile up here in order until a test clears them.
  std::vector<std::string> asked;
  bool Ready(std::string_view) override { return false; }
  void Get(const std::vector<std::string>& c) override {
    asked.insert(asked.end(), c.begin(), c.end());
  }
  // Two parts serve both modes, python serves pro alone and the agent names no mode. Asking for a
  // mode's parts therefore gives three names for pro, two for lite, and the agent for neither.
  std::vector<json> Status() override {
    return {json{{"name", "ffmpeg"}, {"state", "missing"}, {"modes", {"lite", "pro"}}},
            json{{"name", "node"}, {"state", "missing"}, {"modes", {"lite", "pro"}}},
            json{{"name", "python"}, {"state", "missing"}, {"modes", {"pro"}}},
            json{{"name", "codex-acp"},
                 {"kind", "agent"},
                 {"state", "missing"},
                 {"modes", json::array()}}};
  }
  errs::Status Remove(std::string_view) override { return {}; }
  std::string Bin(std::string_view, std::string_view) override { return ""; }
};

// Runs a server over the base fixture's host h and sends it requests. The tests then compare the
// reply with the files in h.App, the host's Home and what open streams received.
class PatchApp : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    h.Home.Set(tmp / "Videos");
    // The handler passes h itself on each request, so a test can still set h.Rt or h.App after
    // SetUp.
    srv = std::make_unique<testing::Served>(
        [this](Response& res, Request& req) { serveProject(h, res, req); });
  }
  void TearDown() override {
    // The server goes first, since its handlers use h, which belongs to the base fixture.
    srv.reset();
    HostFixture::TearDown();
  }
  // The app data folder's files but the account's, which every start makes.
  std::vector<std::string> writtenBesideTheAccount() const {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(h.App))
      if (f.path().filename() != "account.json") names.push_back(f.path().filename());
    return names;
  }
  Reply patch(const std::string& body) {
    return testing::Send(srv->Port(), http::verb::patch, "/api/app", {}, body);
  }
  json appState() { return json::parse(srv->Get("/api/app").body()); }
  std::string data(const std::string& name) const { return (fs::path(h.App) / name).string(); }
  // The reply of an unchanged fresh data folder.
  std::string freshReply(const std::string& mode) const {
    // The exact bytes, with key order and closing newline. The home path is pasted in unescaped,
    // so it must hold no quotes or backslashes.
    return R"({"mode":")" + mode + R"(","onboarded":false,"home":")" + h.Home.Get() +
           R"(","machine_tools":false,"notify":true,"hints_seen":[]})" + "\n";
  }

  std::unique_ptr<testing::Served> srv;
};

TEST_F(PatchApp, ModeProIsStoredCompactReachesOpenStreamsAndAsksForItsParts) {
  auto rt = std::make_shared<PartsRuntime>();
  h.Rt = rt;
  EventReader stream(srv->Port());
  ASSERT_TRUE(stream.Until(": hello\n\n"));

  auto r = patch(R"({"mode":"pro"})");
  EXPECT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(r.body(), freshReply("pro"));
  EXPECT_EQ(testing::Field(r, "Cache-Control"), "no-store");
  EXPECT_EQ(slurp(data("mode.json")), R"({"mode":"pro"})");
  EXPECT_TRUE(stream.Until("data: {\"type\":\"mode\",\"mode\":\"pro\"}\n\n")) << stream.Got();
  EXPECT_EQ(rt->asked, (std::vector<std::string>{"ffmpeg", "node", "python"}));

  // The list keeps growing, so it is emptied to see what lite alone asks for.
  rt->asked.clear();
  ASSERT_EQ(patch(R"({"mode":"lite"})").result_int(), 200);
  EXPECT_TRUE(stream.Until("data: {\"type\":\"mode\",\"mode\":\"lite\"}\n\n")) << stream.Got();
  EXPECT_EQ(rt->asked, (std::vector<std::string>{"ffmpeg", "node"}));
  EXPECT_EQ(appState()["mode"], "lite");
}

TEST_F(PatchApp, BadBodiesAre400AndChangeNothing) {
  struct Case {
    std::string body, error;  // an empty error: the reader's own text
  };
  // Several bodies pair a bad value with a good one to show that the refusal comes before the good
  // value is stored. The long hint is made of permitted characters, 33 in all, so its length is
  // what gets it refused.
  const Case cases[] = {
      {"", ""},
      {"not json", ""},
      {R"({"notify":"no"})", ""},
      {R"({"hints_seen":"tour"})", ""},
      {R"({"hints_seen":["tour","Capital"],"mode":"pro","onboarded":true})",
       "a hint is named in lowercase letters, digits and dashes"},
      {R"({"hints_seen":["-dash-first"]})",
       "a hint is named in lowercase letters, digits and dashes"},
      {R"({"hints_seen":["a23456789012345678901234567890123"]})",
       "a hint is named in lowercase letters, digits and dashes"},
      {R"({"mode":"max","notify":false})", R"(the mode is "lite" or "pro")"},
      {R"({"mode":""})", R"(the mode is "lite" or "pro")"},
      {R"({"projects":"rel/folder","notify":false})", "the projects folder is a full path"},
      {R"({"projects":""})", "the projects folder is a full path"},
  };
  for (const auto& c : cases) {
    auto r = patch(c.body);
    EXPECT_EQ(r.result_int(), 400) << c.body;
    auto err = json::parse(r.body())["error"].get<std::string>();
    if (c.error.empty())
      EXPECT_FALSE(err.empty()) << c.body;
    else
      EXPECT_EQ(err, c.error) << c.body;
  }
  EXPECT_EQ(writtenBesideTheAccount(), std::vector<std::string>{}) << "nothing was written";
  EXPECT_EQ(h.Home.Get(), tmp / "Videos");
}

// The mode is stored before the projects path is looked at, so mode.json exists despite the 400.
// The path check comes before changeSettings, so settings.json does not.
TEST_F(PatchApp, AnEarlierStepStaysDoneWhenALaterOneFails) {
  auto r = patch(R"({"mode":"pro","projects":"relative"})");
  EXPECT_EQ(r.result_int(), 400);
  EXPECT_EQ(slurp(data("mode.json")), R"({"mode":"pro"})");
  EXPECT_FALSE(fs::exists(data("settings.json")));
}

TEST_F(PatchApp, HintsAreAppendedOnceInOrderAndToldToStreams) {
  std::ofstream(data("hints.json")) << R"({"seen": ["a-tip"]})";
  EventReader stream(srv->Port());
  ASSERT_TRUE(stream.Until(": hello\n\n"));

  // With a-tip stored, sending b-tip, a-tip, b-tip adds b-tip once at the end: the stored order
  // stays, and repeats are dropped both against the file and within the list.
  auto r = patch(R"({"hints_seen":["b-tip","a-tip","b-tip"]})");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(json::parse(r.body())["hints_seen"], json({"a-tip", "b-tip"}));
  EXPECT_EQ(slurp(data("hints.json")), "{\n  \"seen\": [\n    \"a-tip\",\n    \"b-tip\"\n  ]\n}");
  EXPECT_TRUE(
      stream.Until(R"(data: {"type":"app_settings","notify":true,"hints_seen":["a-tip","b-tip"]})"))
      << stream.Got();
  EXPECT_EQ(appState()["hints_seen"], json({"a-tip", "b-tip"}));
}

// Calls seeHints directly from eight threads. If two of them read the file before either wrote,
// one hint would be lost and the count would fall below eight. The order isn't checked, as it
// depends on the threads.
TEST_F(PatchApp, HintsMarkedAtOnceAllEndUpInTheFile) {
  std::vector<std::thread> markers;
  for (int i = 0; i < 8; ++i)
    markers.emplace_back(
        [this, i] { EXPECT_TRUE(seeHints(h.App, {"hint-" + std::to_string(i)}).second); });
  for (auto& t : markers) t.join();
  auto seen = json::parse(slurp(data("hints.json")))["seen"];
  EXPECT_EQ(seen.size(), 8u) << seen.dump();
}

TEST_F(PatchApp, AProjectsFolderInsideAProjectIsStoredAsThatProjectsParent) {
  testing::writeProject(tmp / "work/show", testing::recordOf("p1", "Show"));
  // The PATCH body has no key for autonomy, so finding it afterwards shows that saving keeps what
  // a request can't name.
  std::ofstream(data("settings.json")) << R"({"machine_tools": true, "autonomy": "plan"})";

  auto r = patch(json{{"projects", tmp / "work/show/media/"}}.dump());
  ASSERT_EQ(r.result_int(), 200) << r.body();
  const std::string parent = tmp / "work";
  EXPECT_EQ(h.Home.Get(), parent);
  EXPECT_EQ(json::parse(r.body())["home"], parent);
  EXPECT_EQ(appState()["home"], parent);
  EXPECT_EQ(json::parse(slurp(data("settings.json"))),
            (json{{"projects", parent}, {"machine_tools", true}, {"autonomy", "plan"}}))
      << "the other settings are kept";

  // A folder outside every project is stored as it is.
  const std::string plain = tmp / "elsewhere";
  ASSERT_EQ(patch(json{{"projects", plain}}.dump()).result_int(), 200);
  EXPECT_EQ(h.Home.Get(), plain);
  EXPECT_EQ(json::parse(slurp(data("settings.json")))["projects"], plain);
}

TEST_F(PatchApp, NotifyOffIsStoredToldAndReadBackUntilTheKeyGoes) {
  EventReader stream(srv->Port());
  ASSERT_TRUE(stream.Until(": hello\n\n"));

  auto r = patch(R"({"notify":false,"machine_tools":true})");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  auto reply = json::parse(r.body());
  EXPECT_EQ(reply["notify"], false);
  EXPECT_EQ(reply["machine_tools"], true);
  EXPECT_EQ(slurp(data("settings.json")), "{\n  \"machine_tools\": true,\n  \"notify\": false\n}");
  EXPECT_TRUE(stream.Until(R"(data: {"type":"app_settings","notify":false,"hints_seen":[]})"))
      << stream.Got();
  EXPECT_EQ(appState()["notify"], false);

  // Replaces the file while the server runs. The next GET answers true, so notify follows the file
  // rather than the earlier PATCH, and a missing key means it is on.
  std::ofstream(data("settings.json"), std::ios::trunc) << R"({"machine_tools": true})";
  EXPECT_EQ(appState()["notify"], true);
}

TEST_F(PatchApp, OnboardingIsOneWay) {
  ASSERT_EQ(patch(R"({"onboarded":false})").result_int(), 200);
  EXPECT_FALSE(fs::exists(data("onboarded.json")));

  auto r = patch(R"({"onboarded":true})");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(json::parse(r.body())["onboarded"], true);
  EXPECT_EQ(slurp(data("onboarded.json")), "{\"onboarded\":true}\n");
  struct stat st {};
  ASSERT_EQ(::stat(data("onboarded.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  ASSERT_EQ(patch(R"({"onboarded":false})").result_int(), 200);
  EXPECT_EQ(slurp(data("onboarded.json")), "{\"onboarded\":true}\n");
  EXPECT_EQ(appState()["onboarded"], true);
}

TEST_F(PatchApp, AnEmptyObjectChangesNothingAndAnswersTheWholeReply) {
  auto r = patch("{}");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  // With no mode.json in the data folder the mode is lite.
  EXPECT_EQ(r.body(), freshReply("lite"));
  EXPECT_EQ(writtenBesideTheAccount(), std::vector<std::string>{});
}

TEST_F(PatchApp, AFileThatCannotBeWrittenIs500) {
  std::ofstream(tmp / "blocker") << "a file where the data folder would go";
  // A folder can't be made beneath a regular file, so writes fail whatever the user's permissions.
  // Each body below has a single key, so mode, hints and settings each meet the failure in their
  // own step.
  h.App = tmp / "blocker/data";
  for (const char* body :
       {R"({"mode":"pro"})", R"({"hints_seen":["tour"]})", R"({"notify":false})"}) {
    auto r = patch(body);
    EXPECT_EQ(r.result_int(), 500) << body;
    EXPECT_FALSE(json::parse(r.body())["error"].get<std::string>().empty()) << body;
  }
}

TEST(ModeSubs, AFullQueueMissesTheModeAndIsMarkedBehind) {
  ModeSubs subs;
  auto [q, cancel] = subs.Subscribe();
  // Emits lite, pro, lite, pro, lite. The queue keeps the first four, so the fifth is dropped and
  // the queue is marked behind, which Take reports.
  for (int i = 0; i < 5; ++i) subs.Emit(i % 2 ? "pro" : "lite");
  EXPECT_TRUE(lag::Take({q.get()}));
  std::vector<std::string> got;
  // A zero wait makes Next return false as soon as the queue is empty, which ends the loop.
  for (std::string m; q->Next(m, std::chrono::steady_clock::duration::zero());) got.push_back(m);
  EXPECT_EQ(got, (std::vector<std::string>{"lite", "pro", "lite", "pro"}));

  // The last Take below gives false: the mark from the overflow is gone by then, and an Emit after
  // the cancel does not set it again.
  cancel();
  subs.Emit("pro");
  std::string m;
  EXPECT_FALSE(q->Next(m, std::chrono::steady_clock::duration::zero()))
      << "a cancelled queue hears nothing";
  EXPECT_FALSE(lag::Take({q.get()}));
}

}  // namespace
}  // namespace tulvo::server
