/*
 * Drives runMotion with a fake Node renderer whose steps each test lists, then checks the result,
 * the frames reported and the processes left behind. run() puts the steps into the extras under
 * "act", so they reach the script inside the plan by the same merge that other extras take. Tests
 * that end a running job from outside first wait in pidOf for the script's pid, so that the stop
 * meets a live process group. The Settings tests call the plain functions for counts, paths and
 * notes without starting a renderer.
 */
#include "internal/motion/render/renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "internal/motion/render/browser.h"
#include "internal/osproc/look_path.h"
#include "internal/osproc/procs_test.h"
#include "internal/testdir/fresh_process.h"
#include "internal/testdir/scoped_env.h"
#include "internal/testdir/testdir.h"

namespace tulvo::motionrender {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::IsEmpty;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(spec.cache);
    r.script = std::string(TULVO_SOURCE_DIR) + "/internal/motion/render/testdata/fake_renderer.mjs";
  }
  // got and mu are shared by the runs of one test, so sums from jobs running at once, or from
  // earlier runs, gather in one map.
  errs::Result<MotionResult> run(const std::string& mode, json act, json extras = json::object(),
                                 std::stop_token stop = {}) {
    extras["act"] = std::move(act);
    return runMotion(r, stop, spec, mode, extras, [&](int64_t f, const std::string& sum) {
      std::lock_guard lock(mu);
      got[f] = sum;
    });
  }
  // The renderer's pid once it has written it whole (node starts slowly on a
  // busy machine); 0 when it never did.
  pid_t pidOf(const std::string& file) {
    // 6000 tries 10 ms apart give about a minute. A missing or still empty file reads as "" and is
    // tried again.
    for (int i = 0; i < 6000; ++i) {
      if (std::string text = slurp(file); !text.empty() && std::isdigit((unsigned char)text[0]))
        return pid_t(std::stoi(text));
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

  // What goes wrong when the process ends with a job running.
  std::string endFaults() {
    const std::string pidfile = tmp / "pid";
    auto res = std::async(std::launch::async, [&] {
      return run("probe",
                 json::array({{{"pidfile", pidfile}}, {{"child", true}}, {{"sleep", 60000}}}));
    });
    const pid_t pid = pidOf(pidfile);
    // Comes before the pid check: the future of std::async waits in its destructor, so an early
    // return with the job still running would last as long as its 60 s sleep.
    EndJobs();
    if (pid == 0) return std::string("the renderer never wrote its pid\n");
    // Faults are gathered as text instead of asserted, so that one run can report several; empty
    // means none.
    std::string faults;
    if (res.wait_for(5s) != std::future_status::ready) faults += "the job did not end\n";
    if (res.get().ok()) faults += "the job finished\n";
    if (!osproc::leftInGroup(pid).empty()) faults += "its group outlived the end\n";
    // The ending stop stays requested, so this later job must fail though its script would finish
    // at once.
    if (run("probe", json::array({{{"print", R"({"done": true})"}}})).ok())
      faults += "a job ran after the end\n";
    return faults;
  }

  // Declared before spec, whose initialisers build their paths from it.
  testdir::TempDir tmp{"motion-process"};
  testdir::ScopedEnv chrome{"TULVO_MOTION_CHROME", "/the/chrome"};
  Spec spec{.name = "intro",
            .dir = tmp / "Motion/intro",
            .w = 640,
            .h = 360,
            .fps = 25,
            .frames = 3,
            .cache = tmp / "cache/motion/k",
            .work = tmp / "cache/motion/work"};
  Renderer r;
  std::mutex mu;
  std::map<int64_t, std::string> got;
};

TEST_F(Process, ThePlanCarriesTheSpecTheSettingsAndTheExtrasLast) {
  struct Case {
    const char *gpu, *begin;
    json wantGpu, wantBegin;  // null: the key is absent
  } cases[] = {
      {"0", "0", false, false},
      {"false", "true", true, nullptr},
      {"", "1", true, true},
  };
  spec.keyed.clear();
  spec.params = {{"title", "Hello"}};
  // Only the exact texts "0" and "1" count: "false" leaves gpu on, and "true" leaves beginFrame
  // out of the plan.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gpu) + "/" + c.begin);
    testdir::ScopedEnv gpu("TULVO_MOTION_GPU", c.gpu), begin("TULVO_MOTION_BEGIN_FRAME", c.begin);
    auto res = run("probe", json::array({{{"echo", true}}}), {{"fps", 50}, {"out", "/o"}});
    ASSERT_TRUE(res.ok()) << res.error().message();
    const json& plan = res->probe["plan"];
    EXPECT_EQ(plan["gpu"], c.wantGpu);
    EXPECT_EQ(plan.contains("beginFrame") ? plan["beginFrame"] : json(), c.wantBegin);
    // The extra has replaced the spec's 25.
    EXPECT_EQ(plan["fps"], 50);
    EXPECT_EQ(plan["out"], "/o");
    EXPECT_EQ(plan["chrome"], "/the/chrome");
    EXPECT_EQ(plan["root"], spec.dir);
    EXPECT_EQ(plan["mode"], "probe");
    EXPECT_EQ(plan["params"], spec.params);
    EXPECT_EQ(plan["keyed"], json::object());
    EXPECT_FALSE(plan.contains("inputs"));
    EXPECT_EQ(res->probe["group"], "1");
  }
  spec.inputs["host"] = {.dir = "/in/host", .w = 320, .h = 180, .frames = 3};
  spec.keyed["x"] = {0, 0.5, 1};
  auto res = run("probe", json::array({{{"echo", true}}}));
  ASSERT_TRUE(res.ok());
  EXPECT_EQ(res->probe["plan"]["inputs"],
            json::parse(R"({"host":{"dir":"/in/host","w":320,"h":180,"frames":3}})"));
  EXPECT_EQ(res->probe["plan"]["keyed"], json::parse(R"({"x":[0,0.5,1]})"));
}

TEST_F(Process, WithoutTheMotionBrowserTheFallbackChromeDraws) {
  resetBrowserForTest();
  UseStore({});
  testdir::ScopedEnv unnamed("TULVO_MOTION_CHROME", "");
  // Resolved while the PATH is still whole; the path found holds a slash, so runMotion does not
  // look for it in the replaced PATH.
  r.node = osproc::LookPath("node");
  testdir::ScopedEnv path("PATH", tmp.path);  // no chromium here
  r.chrome = "/fallback/chrome";
  auto res = run("probe", json::array({{{"echo", true}}}));
  ASSERT_TRUE(res.ok()) << res.error().message();
  EXPECT_EQ(res->probe["plan"]["chrome"], "/fallback/chrome");
  EXPECT_EQ(res->probe["plan"]["ffmpeg"], "");
  r.chrome.clear();
  auto none = run("probe", json::array({{{"echo", true}}}));
  ASSERT_FALSE(none.ok());
  EXPECT_THAT(none.error().message(), ::testing::StartsWith("motion clips need a browser"));
}

// The first case says done in a record that also has a frame number, which a render takes as
// progress, so a clean exit without a final record ends as "<nil>", a space and the empty standard
// error. In the last case the 60 s sleep is cut short by the kill that the overlong line sets off.
TEST_F(Process, TheFinalLineDecidesTheOutcome) {
  struct Case {
    std::string name, mode;
    json act;
    std::string want;  // empty: finished
  } cases[] = {
      {"progress only", "render",
       json::array({{{"print", R"({"frame": 3, "sum": "s3", "done": true})"}}}),
       "the motion renderer stopped: <nil> "},
      {"the later line wins", "check",
       json::array({{{"print", R"({"error": "first"})"}},
                    {{"print", "not json"}},
                    {{"print", R"({"done": true, "differs": [2]})"}}}),
       ""},
      {"an error at the end", "render",
       json::array(
           {{{"print", R"({"done": true})"}}, {{"print", R"({"error": "the page threw"})"}}}),
       "the page threw"},
      {"a record of another shape is skipped", "probe",
       json::array(
           {{{"print", R"({"done": "yes"})"}}, {{"stderr", "  it broke\n"}}, {{"exit", 3}}}),
       "the motion renderer stopped: exit status 3 it broke"},
      {"a line past the cap", "render",
       json::array({{{"long", kMotionLineCap + 1}}, {{"sleep", 60000}}}),
       "the motion renderer stopped: it printed a line longer than 64 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = run(c.mode, c.act);
    if (c.want.empty()) {
      ASSERT_TRUE(res.ok()) << res.error().message();
      EXPECT_EQ(res->differs, json::array({2}));
    } else {
      ASSERT_FALSE(res.ok());
      EXPECT_EQ(res.error().message(), c.want);
    }
  }
  // One frame record over all five cases: the other lines must not reach the sums callback.
  EXPECT_EQ(got, (std::map<int64_t, std::string>{{3, "s3"}}));
}

TEST_F(Process, ARenderThatFallsSilentIsKilledWithItsWholeGroup) {
  // Long enough for Node to start on a loaded machine.
  r.stall = 3s;
  // This file is what framesDrawn counts for the "1 of its 3" in the message.
  std::ofstream(frameFile(spec.cache, 1)) << "png";
  const std::string pidfile = tmp / "pid";
  auto res = run("render", json::array({{{"pidfile", pidfile}},
                                        {{"child", true}},
                                        {{"print", R"({"frame": 1, "sum": "a"})"}},
                                        {{"sleep", 60000}}}));
  ASSERT_FALSE(res.ok());
  EXPECT_TRUE(Stalled(res.error()));
  EXPECT_EQ(res.error().message(),
            "a motion draw stalled: the motion clip intro drew nothing new for 3s (1 of its 3 "
            "frames are drawn and kept)");
  EXPECT_THAT(osproc::leftInGroup(pidOf(pidfile)), IsEmpty());
  EXPECT_EQ(got.at(1), "a");

  // Log lines are output: a renderer that keeps saying something is not stalled.
  auto talking = run(
      "render", json::array({{{"every", 500}, {"times", 10}}, {{"print", R"({"done": true})"}}}));
  EXPECT_TRUE(talking.ok()) << talking.error().message();
  // Outside rendering silence is no fault.
  auto quiet = run("probe", json::array({{{"sleep", 3500}}, {{"print", R"({"done": true})"}}}));
  // 3.5 s of silence is more than r.stall, but runMotion sets that limit in render mode alone.
  EXPECT_TRUE(quiet.ok()) << quiet.error().message();
}

TEST_F(Process, AStopKillsTheGroupAndCountsTheFramesDrawn) {
  std::ofstream(frameFile(spec.cache, 0)) << "png";
  std::ofstream(frameFile(spec.cache, 7)) << "png";  // beyond the drawing
  std::stop_source stop;
  const std::string pidfile = tmp / "pid";
  auto res = std::async(std::launch::async, [&] {
    return run("render",
               json::array({{{"pidfile", pidfile}}, {{"child", true}}, {{"sleep", 60000}}}),
               json::object(), stop.get_token());
  });
  pid_t pid = pidOf(pidfile);
  // Requested before the assertion, which returns from the test on failure; the future's
  // destructor would then wait out the script's sleep.
  stop.request_stop();
  ASSERT_GT(pid, 0) << "the renderer never wrote its pid";
  auto ended = res.get();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error().message(),
            "the motion clip intro did not finish drawing in time (1 of 3 frames drawn): context "
            "canceled");
  EXPECT_THAT(osproc::leftInGroup(pid), IsEmpty());
}

// Run in a fresh process of this program: the end is for good.
TEST_F(Process, TheEndStopsEveryJobWithItsGroupAndStartsNoneAfter) {
  testdir::InFreshProcess([&] { return endFaults(); });
}

TEST_F(Process, NoMoreRenderersRunAtOnceThanTheSlots) {
  // Two more than fit, so that some jobs have to wait for a slot.
  const int jobs = motionSlots() + 2;
  std::vector<std::future<errs::Result<MotionResult>>> runs;
  for (int i = 0; i < jobs; ++i)
    runs.push_back(std::async(std::launch::async, [&] {
      return run("probe", json::array({{{"hold", tmp.path}}, {{"print", R"({"done": true})"}}}));
    }));
  for (auto& f : runs) EXPECT_TRUE(f.get().ok());
  int most = 0, seen = 0;
  for (auto& e : fs::directory_iterator(tmp.path))
    if (e.path().filename().string().starts_with("seen-")) {
      ++seen;
      most = std::max(most, std::stoi(slurp(e.path())));
    }
  EXPECT_EQ(seen, jobs);
  // Equality checks both sides: the limit was not passed, and the slots were all in use at once.
  EXPECT_EQ(most, motionSlots());
}

// runMotion tests the script for being empty, not for existing, so "/x/motion.mjs" gets as far as
// the check for node.
TEST_F(Process, AMissingScriptOrNodeIsSaidBeforeAnythingStarts) {
  r.script.clear();
  auto none = run("render", json::array());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(),
            "the motion renderer (agent/dist/motion.mjs) is not beside the agent");
  r.script = "/x/motion.mjs";
  r.node = "no-such-node";
  auto noNode = run("render", json::array());
  ASSERT_FALSE(noNode.ok());
  EXPECT_EQ(noNode.error().message(),
            "no-such-node is not on the PATH: the motion renderer runs on Node");
}

// Settings that are not a whole number above 0, "3x" among them, fall back to a quarter of the
// processors, held within 1 to 4: 8 gives 2, 2 gives 0 and so 1, 32 gives 8 and so 4. A valid 40
// is cut to 16. Slots use the same quarter with a top of 3.
TEST(Settings, WorkersAndSlotsFollowTheProcessors) {
  struct Case {
    std::string setting;
    unsigned cpus;
    int workers;
  } cases[] = {{"0", 8, 2},   {"-2", 8, 2}, {"x", 8, 2}, {"", 2, 1},
               {"40", 8, 16}, {"5", 8, 5},  {"", 32, 4}, {"3x", 32, 4}};
  for (const auto& c : cases)
    EXPECT_EQ(motionWorkersFor(c.setting, c.cpus), c.workers) << c.setting << " on " << c.cpus;
  EXPECT_EQ(motionSlotsFor(8), 2);
  EXPECT_EQ(motionSlotsFor(2), 1);
  EXPECT_EQ(motionSlotsFor(32), 3);
}

TEST(Settings, TheRendererIsFoundBesideTheAgentFirst) {
  testdir::TempDir tmp("motion-find");
  fs::create_directories(tmp / "agent/dist");
  fs::create_directories(tmp / "web/dist");
  std::ofstream(tmp / "agent/dist/motion.mjs") << "";
  // A given path is made absolute without having to exist.
  EXPECT_EQ(FindMotionRenderer("rel/motion.mjs", "", ""), fs::current_path() / "rel/motion.mjs");
  EXPECT_EQ(FindMotionRenderer("", tmp / "agent/dist/index.js", ""), tmp / "agent/dist/motion.mjs");
  EXPECT_EQ(FindMotionRenderer("", tmp / "elsewhere/index.js", tmp / "web/dist"),
            tmp / "agent/dist/motion.mjs");
  // Worked out as text, the ".." steps from nowhere/dist would lead to the script that exists. The
  // folder itself does not exist, so the path has to be resolved by the file system and nothing is
  // found.
  EXPECT_EQ(FindMotionRenderer("", tmp / "elsewhere/index.js", tmp / "nowhere/dist"), "");
}

TEST(Settings, TheNotesKeepTheirOrderAndNullsWhereNothingCame) {
  testdir::TempDir tmp("motion-notes");
  // done is set but is not among the notes written. The JSON fields left unset come out as null,
  // the unset string gl as "".
  MotionResult r{
      .done = true, .blocked = json::array({"https://x.test/a.js"}), .ms = 12, .drawn = "seek"};
  writeMotionNotes(tmp.path, r);
  // nlohmann::json sorts object keys by default, so the text can be compared whole.
  EXPECT_EQ(
      slurp(tmp / "render.json"),
      R"({"blocked":["https://x.test/a.js"],"drawn":"seek","errors":null,"gl":"","missing":null,"ms":12,"notes":null,"probe":null})");
  struct stat st {};
  ASSERT_EQ(::stat((tmp / "render.json").c_str(), &st), 0);
  // The mask leaves the permission bits: the owner may write, group and others may read.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace tulvo::motionrender
