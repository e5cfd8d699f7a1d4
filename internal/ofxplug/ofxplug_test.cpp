// The client against the real tulvo-ofx and its test bundles.
#include "internal/ofxplug/ofxplug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "internal/ofxplug/ofx_params.h"

namespace tulvo::ofxplug {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

class OFXPlug : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("TULVO_OFX_BIN", TULVO_OFX_PROGRAM, 1);
    ::setenv("TULVO_OFX_PATH", TULVO_OFX_PLUGINS, 1);
    ::unsetenv("OFX_PLUGIN_PATH");
  }
  static void TearDownTestSuite() { plughost::Cleanup(); }

  static int64_t generation() {
    int64_t gen = 0;
    EXPECT_TRUE(Host().Do([&](plughost::Conn& c) -> errs::Status {
      gen = c.Gen;
      return {};
    }));
    return gen;
  }

  // A 3 × 2 picture of distinct values.
  static std::vector<float> picture() {
    std::vector<float> p(3 * 2 * 4);
    for (size_t i = 0; i < p.size(); ++i) p[i] = float(i) / float(p.size());
    return p;
  }
};

TEST_F(OFXPlug, ListsTheTestPlugInsWithTheirParameters) {
  auto list = Plugins(false);
  ASSERT_TRUE(list) << list.error().message();
  std::vector<std::string> ids;
  for (const Plugin& p : *list) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"test.aborting", "test.bytes_only", "test.fail_message",
                                           "test.fail_silent", "test.general_only", "test.identity",
                                           "test.invert", "test.no_output", "test.threaded"}));
  auto invert = Find("test.invert");
  ASSERT_TRUE(invert) << invert.error().message();
  EXPECT_EQ(invert->label, "Invert");
  EXPECT_EQ(invert->version, "1.2");
  EXPECT_EQ(invert->context, "OfxImageEffectContextFilter");
  ASSERT_EQ(invert->params.size(), 6u);
  const Param& amount = invert->params[0];
  EXPECT_EQ(amount.hint, "How far to invert");
  EXPECT_EQ(amount.max, std::vector<double>{0.5});
  EXPECT_TRUE(invert->params[1].secret);
  EXPECT_EQ(invert->params[2].group, "look");
  EXPECT_EQ(invert->params[3].options, (std::vector<std::string>{"Box", "Gaussian"}));
  std::vector<std::string> kinds;
  for (const Param& p : invert->params) kinds.push_back(Kind(p) + std::to_string(Size(p)));
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"number1", "bool1", "rgba4", "choice1", "text0", "bool1"}));
  // The record written back has the host's keys, the empty ones left out.
  EXPECT_EQ(json::parse(jsonform::toJSON(invert->params[3])),
            json::parse(R"({"default":[0],"label":"mode","name":"mode","options":["Box","Gaussian"],
                            "type":"OfxParamTypeChoice"})"));

  EXPECT_EQ(Find("test.nothing").error().message(), "no OFX plug-in test.nothing on this machine");
  EXPECT_EQ(Find("test.bytes_only").error().message(),
            "the OFX plug-in test.bytes_only can't be used here: it doesn't take 32-bit float "
            "pictures");
}

TEST_F(OFXPlug, RendersThroughInvert) {
  const std::vector<float> in = picture();
  std::vector<float> out(in.size(), -1);
  ASSERT_TRUE(Render("test.invert", {}, 3, 2, in, 0, out));
  for (size_t i = 0; i < in.size(); ++i) EXPECT_FLOAT_EQ(out[i], 1 - in[i]) << i;
  // The values reach the plug-in: half way is grey everywhere.
  ASSERT_TRUE(Render("test.invert", {{"amount", 0.5}}, 3, 2, in, 4, out));
  for (float v : out) EXPECT_FLOAT_EQ(v, 0.5f);

  std::vector<float> small(4 * 5);
  EXPECT_EQ(Render("test.invert", {}, 3, 2, small, 0, out).error().message(),
            "the pictures are smaller than their size");
  EXPECT_EQ(Render("test.invert", {}, 3, 2, in, 0, small).error().message(),
            "the pictures are smaller than their size");
  EXPECT_EQ(Render("test.fail_message", {}, 3, 2, in, 0, out)
                .error()
                .message()
                .rfind("the OFX plug-in test.fail_message: ", 0),
            0u);
}

TEST_F(OFXPlug, ACrashFailsItsRenderAndTheNextStartsANewHost) {
  const std::vector<float> in = picture();
  std::vector<float> out(in.size());
  ASSERT_TRUE(Plugins(false));
  const int64_t before = generation();
  auto crashed = Render("test.aborting", {}, 3, 2, in, 0, out);
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error().message(),
            "the OFX plug-in test.aborting: " + std::string(plughost::crashedText));
  // The new host lists its plug-ins again before it renders.
  ASSERT_TRUE(Render("test.invert", {}, 3, 2, in, 0, out));
  EXPECT_FLOAT_EQ(out[0], 1 - in[0]);
  EXPECT_GT(generation(), before);
}

TEST_F(OFXPlug, TheListIsAskedForOncePerHostProcessUnlessRescanned) {
  // A scan that finds plug-ins says so on the log; a cached answer doesn't.
  auto scans = [](bool rescan) {
    ::testing::internal::CaptureStderr();
    auto list = Plugins(rescan);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(list) << list.error().message();
    return log.find("ofx: 9 plug-ins found") != std::string::npos;
  };
  scans(false);
  EXPECT_FALSE(scans(false));
  EXPECT_TRUE(scans(true));
  EXPECT_FALSE(scans(false));
}

// A mark refuses its key alone, until its time is up or it is forgotten.
TEST(HungMarks, RefuseTheirKeyUntilTheyExpireOrAreForgotten) {
  HungMarks marks;
  const auto at = HungMarks::Clock::time_point() + std::chrono::hours(1);
  marks.Mark("a", errs::Error(errs::Kind::deadline, "a hung"), at);
  ASSERT_TRUE(marks.Of("a", at + HungFor - std::chrono::seconds(1)));
  EXPECT_EQ(marks.Of("a", at)->message(), "a hung");
  EXPECT_EQ(marks.Of("a", at)->kind(), errs::Kind::deadline);
  EXPECT_FALSE(marks.Of("b", at));
  EXPECT_FALSE(marks.Of("a", at + HungFor));
  EXPECT_FALSE(marks.Of("a", at)) << "an expired mark is gone, not only hidden";

  marks.Mark("a", errs::Error("a hung"), at);
  marks.Forget();
  EXPECT_FALSE(marks.Of("a", at));
}

}  // namespace
// A plug-in that hangs is stopped at the frame's limit, named, and the
// plug-ins after it render again. The host is started anew over a path with
// the misbehaving plug-ins, and put back at the end.
TEST_F(OFXPlug, AHungRenderIsStoppedAtTheFramesLimitNamingThePlugIn) {
  const std::vector<float> in = picture();
  std::vector<float> out(in.size());
  auto restart = [&](const std::string& path) {
    ::setenv("TULVO_OFX_PATH", path.c_str(), 1);
    ASSERT_TRUE(Plugins(false));
    ASSERT_FALSE(Render("test.aborting", {}, 3, 2, in, 0, out));
  };
  restart(std::string(TULVO_OFX_PLUGINS) + ":" + TULVO_OFX_UNRULY);
  ASSERT_TRUE(Find("test.hangs")) << "the new host lists the misbehaving plug-ins";
  const auto start = std::chrono::steady_clock::now();
  errs::Status hung;
  std::atomic<bool> answered = false;
  std::jthread stuck([&] {
    std::vector<float> lost(in.size());
    hung = Render("test.hangs", {}, 3, 2, in, 0, lost);
    answered = true;
  });
  // Other plug-ins' pictures are drawn meanwhile, by another host process.
  for (int i = 0; i < 10; ++i) {
    std::vector<float> other(in.size());
    ASSERT_TRUE(Render("test.invert", {}, 3, 2, in, 0, other));
    EXPECT_FLOAT_EQ(other[0], 1 - in[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(answered) << "the other pictures waited for the hung one";
  stuck.join();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().kind(), errs::Kind::deadline);
  EXPECT_EQ(hung.error().message(),
            "the OFX plug-in test.hangs: tulvo-ofx gave no answer within 15s and was stopped");
  EXPECT_THAT(errs::HintOf(hung.error()), HasSubstr("test.hangs"));
  EXPECT_LT(took, RenderLimit + std::chrono::seconds(5));
  // Again with the same values it fails at once, as it did.
  const auto again = std::chrono::steady_clock::now();
  auto still = Render("test.hangs", {}, 3, 2, in, 0, out);
  ASSERT_FALSE(still);
  EXPECT_EQ(still.error().message(), hung.error().message());
  EXPECT_EQ(errs::HintOf(still.error()), errs::HintOf(hung.error()));
  EXPECT_LT(std::chrono::steady_clock::now() - again, RenderLimit / 3);
  // Another size or setting is asked again: it is given up while pending,
  // not refused.
  Setting half;
  half.scale_x = half.scale_y = 0.5;
  const std::vector<std::tuple<int, int, Setting>> others = {{2, 2, Setting{}}, {3, 2, half}};
  for (const auto& [w, h, setting] : others) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h << " at " << setting.scale_x);
    std::stop_source going;
    std::jthread leaving([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      going.request_stop();
    });
    auto pending = Render("test.hangs", {}, w, h, in, 0, out, going.get_token(), setting);
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error().kind(), errs::Kind::cancelled) << pending.error().message();
  }
  ASSERT_TRUE(Render("test.invert", {}, 3, 2, in, 0, out));
  EXPECT_FLOAT_EQ(out[0], 1 - in[0]);
  // A crash behind a child that keeps the host's output open is seen at once.
  const auto forked = std::chrono::steady_clock::now();
  auto crashed = Render("test.forks", {}, 3, 2, in, 0, out);
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error().message(),
            "the OFX plug-in test.forks: " + std::string(plughost::crashedText));
  EXPECT_LT(std::chrono::steady_clock::now() - forked, std::chrono::seconds(5));
  restart(TULVO_OFX_PLUGINS);
}

}  // namespace tulvo::ofxplug
