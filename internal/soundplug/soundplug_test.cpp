// The client against the real tulvo-vst and its test bundles.
#include "internal/soundplug/soundplug.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/testdir/testdir.h"

namespace tulvo::soundplug {
namespace {

// Ids as the host lists them; Find compares them whole. kHangs is looked up only after its bundle
// is linked into a folder on the path.
constexpr const char* kGain = "vst3:7A1B0001111122223333444455556666";
constexpr const char* kCrash = "vst3:7A1B0301111122223333444455556666";
constexpr const char* kHangs = "vst3:7A1B0401111122223333444400000003";

class SoundPlug : public ::testing::Test {
 protected:
  // Host() is one record shared by the whole process, so the variables have to be set before the
  // first exchange starts a host. The last argument 1 replaces a value inherited from the shell.
  static void SetUpTestSuite() {
    ::setenv("TULVO_VST_BIN", TULVO_VST_PROGRAM, 1);
    ::setenv("TULVO_VST3_PATH", TULVO_VST_PLUGINS, 1);
    ::setenv("TULVO_VST3_ONLY", "1", 1);
    ::unsetenv("VST3_PATH");
  }
  // Host() is never destroyed, so no destructor deletes the shared files; the suite asks for it
  // here.
  static void TearDownTestSuite() { plughost::Cleanup(); }

  // The generation of the host process running now (starting one if none).
  static int64_t generation() {
    // Stays 0 when the exchange fails, and the expectation then reports the failure.
    int64_t gen = 0;
    EXPECT_TRUE(Host().Do([&](plughost::Conn& c) -> errs::Status {
      gen = c.Gen;
      return {};
    }));
    return gen;
  }

  static uint64_t sharedSize() {
    uint64_t size = 0;
    EXPECT_TRUE(Host().Do([&](plughost::Conn& c) -> errs::Status {
      // Asking for 0 bytes needs no larger file, so the size read is the one that earlier renders
      // left.
      auto shm = c.Shared(0);
      if (!shm) return shm.error();
      auto got = (*shm)->Size();
      if (!got) return got.error();
      size = *got;
      return {};
    }));
    return size;
  }

  // A 1000 Hz sine at 48000 samples a second repeats every 48 samples. Sample 0 is silent and
  // sample 12 is the peak: an amp of 0.5 gives 0.5 there, which makes index 12 good for telling
  // sound from silence.
  static std::vector<float> tone(size_t n, double amp) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
      v[i] = float(amp * std::sin(2 * M_PI * 1000 * double(i) / 48000));
    return v;
  }
};

TEST_F(SoundPlug, ListsTheTestPlugInsOncePerHostProcess) {
  auto list = Plugins(false);
  ASSERT_TRUE(list) << list.error().message();
  // Taken after the list, so it is the process that made the list; the rescan at the end must
  // still find the same one.
  const int64_t gen = generation();
  std::vector<std::string> names;
  for (const Plugin& p : *list) names.push_back(p.name);
  // NoFactory.vst3 is in the list although it can't be used: an entry with an error is kept, and
  // only Find turns it down.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Tulvo Test Crash", "Tulvo Test Delay", "Tulvo Test Gain",
                                      "NoFactory.vst3", "Tulvo Test Flip", "Tulvo Test Probe"}));
  auto gain = Find(kGain);
  ASSERT_TRUE(gain) << gain.error().message();
  EXPECT_EQ(gain->version, "1.0.0");
  EXPECT_EQ(gain->vendor, "Tulvo Tests");
  EXPECT_EQ(gain->format, "vst3");
  ASSERT_EQ(gain->params.size(), 4u);
  const Field& db = gain->params[0];
  EXPECT_EQ(db.name, "gain");
  EXPECT_EQ(db.kind, "number");
  EXPECT_EQ(db.units, "dB");
  // min and max are optionals, so a bound that the host left out fails here instead of passing as
  // 0.
  EXPECT_EQ(db.min, -48);
  EXPECT_EQ(db.max, 16);
  EXPECT_EQ(gain->params[2].choices, (std::vector<std::string>{"Both", "Left", "Right"}));
  // The record written back has the host's keys, the empty ones left out.
  EXPECT_EQ(jsonform::toJSON(gain->params[1]),
            R"({"name":"invert","label":"Invert","kind":"bool","default":false})");

  EXPECT_TRUE(Plugins(true));
  EXPECT_EQ(generation(), gen) << "a rescan asks the same process";
}

TEST_F(SoundPlug, FindNamesWhyAPlugInCantBeUsed) {
  // A bundle that yields no plug-in is listed under its path after the prefix, in place of the 32
  // digits.
  auto broken = Find("vst3:" + std::string(TULVO_VST_PLUGINS) + "/NoFactory.vst3");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(),
            "the sound plug-in NoFactory.vst3 can't be used here: it isn't a VST3 plug-in");
  // Well formed but not listed, so Find runs through the whole list and gives its other error, the
  // one for an id it doesn't know.
  auto none = Find("vst3:00000000000000000000000000000000");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "no sound plug-in vst3:00000000000000000000000000000000 on this machine");
}

TEST_F(SoundPlug, RendersThroughTheGainInPlace) {
  constexpr size_t n = 4800;
  // Render overwrites the channels it is given, so the input is kept apart for comparing.
  const std::vector<float> in = tone(n, 0.5);
  std::vector<float> left = in, right = in;
  ASSERT_TRUE(Render(kGain, {{"gain", -6}}, 48000, left, right));
  // Decibels to an amplitude factor: -6 dB is 10^(-0.3), about 0.501.
  const double half = std::pow(10.0, -6 / 20.0);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_NEAR(left[i], half * in[i], 1e-6) << i;
    ASSERT_NEAR(right[i], half * in[i], 1e-6) << i;
  }
  // Two channels in and two out at 4 bytes a sample make 16 bytes a frame, so 4800 frames need
  // 76800.
  EXPECT_GE(sharedSize(), 16 * n);
  // A smaller block leaves the larger file alone; no params is {}.
  const uint64_t size = sharedSize();
  // Ten frames need only 160 bytes. The output must equal the input, which also shows that the -6
  // dB of the render before is not carried over.
  std::vector<float> l2 = tone(10, 0.5), r2 = l2;
  ASSERT_TRUE(Render(kGain, {}, 48000, l2, r2));
  EXPECT_EQ(sharedSize(), size);
  EXPECT_FLOAT_EQ(l2[3], tone(10, 0.5)[3]);
  // Choices pick the side: only the left sounds.
  std::vector<float> l3 = in, r3 = in;
  // The value is a position in the choices, counted from 0: in Both, Left, Right, 1 is Left.
  ASSERT_TRUE(Render(kGain, {{"channels", 1}}, 48000, l3, r3));
  EXPECT_FLOAT_EQ(l3[12], in[12]);
  EXPECT_EQ(r3[12], 0.0f);
}

// A block's limit grows with its length up to the hosts' own limit.
TEST(SoundPlugLimit, IsTheStartAndTheLengthAtMostTheHostsLimit) {
  using std::chrono::minutes, std::chrono::seconds;
  struct Case {
    uint64_t frames;
    double rate;
    std::chrono::nanoseconds want;
  };
  // 48000 frames at 48000 are 1 s, and with the 10 s start that makes 11. A rate of 0 counts as no
  // length. Two hours of sound meet the 10 minute cap, and UINT64_MAX seconds would not fit in
  // nanoseconds if the cap came after the conversion.
  const std::vector<Case> cases = {
      {0, 48000, seconds(10)},      {48000, 48000, seconds(11)},
      {48000, 0, seconds(10)},      {uint64_t(48000) * 7200, 48000, minutes(10)},
      {UINT64_MAX, 1, minutes(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frames << " at " << c.rate);
    EXPECT_EQ(RenderLimit(c.frames, c.rate), c.want);
  }
}

TEST_F(SoundPlug, ChannelsOfOtherLengthsOrNoneAskNothing) {
  std::vector<float> none;
  std::vector<float> empty;
  // Empty channels succeed before any exchange is opened, so even an id that no host knows passes.
  EXPECT_TRUE(Render("vst3:nothing", {}, 48000, none, empty));
  // The lengths are compared first, before the plug-in or the host is involved.
  std::vector<float> three(3, 0.5f), four(4, 0.5f);
  errs::Status st = Render(kGain, {}, 48000, three, four);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "the two channels differ in length");
  EXPECT_EQ(three, std::vector<float>(3, 0.5f));
}

TEST_F(SoundPlug, ACrashedHostIsNamedAndTheNextRenderRestartsIt) {
  ASSERT_TRUE(Plugins(false));
  const int64_t gen = generation();
  std::vector<float> left = tone(480, 0.5), right = left;
  const std::vector<float> given = left;
  // The plug-in takes its host process down, so the error comes from the exchange itself and
  // Render puts the id in front of it.
  errs::Status st = Render(kCrash, {}, 48000, left, right);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "the sound plug-in " + std::string(kCrash) + ": " + std::string(plughost::crashedText));
  EXPECT_EQ(left, given) << "a failed render leaves the samples as given";

  // Uses the same vectors again: the result is right only if the failed render left the tone in
  // them. The new process has no list yet, so Render scans before it asks.
  ASSERT_TRUE(Render(kGain, {{"gain", -6}}, 48000, left, right));
  // Exactly one new process: the crash costs one restart and the render after it none.
  EXPECT_EQ(generation(), gen + 1);
  EXPECT_NEAR(left[10], std::pow(10.0, -6 / 20.0) * given[10], 1e-6);
  // A render answered with a refusal names the plug-in's id.
  errs::Status refused = Render("vst3:00000000000000000000000000000000", {}, 48000, left, right);
  // Here the host lives and answers that it refuses. The words after the id are the host's own, so
  // only the beginning is compared.
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with(
      "the sound plug-in vst3:00000000000000000000000000000000: "))
      << refused.error().message();
}

// A plug-in that never returns from a block is stopped within the block's
// limit, named, and the next render works. The host is started anew over a
// path with that plug-in, and put back at the end.
TEST_F(SoundPlug, AHungRenderIsStoppedInSecondsNamingThePlugIn) {
  testdir::TempDir dir{"soundplug-hangs"};
  std::filesystem::create_directory_symlink(std::string(TULVO_VST_UNRULY) + "/Hangs.vst3",
                                            dir / "Hangs.vst3");
  // A running host keeps the path it was started with, so the crashing plug-in is used to end it;
  // the next exchange starts a process that sees the new path. An ASSERT in here leaves only the
  // lambda, not the test.
  auto restart = [](const std::string& path) {
    ::setenv("TULVO_VST3_PATH", path.c_str(), 1);
    ASSERT_TRUE(Plugins(false));
    std::vector<float> left(16), right(16);
    ASSERT_FALSE(Render(kCrash, {}, 48000, left, right));
  };
  restart(std::string(TULVO_VST_PLUGINS) + ":" + dir.path);
  // The cached list belongs to the process that crashed, so this asks the new one.
  ASSERT_TRUE(Find(kHangs)) << "the new host lists the hanging plug-in";

  // 4800 frames at 48000 are 0.1 s, which with the 10 s start gives the 10.1s in the message
  // below.
  constexpr size_t n = 4800;
  std::vector<float> left = tone(n, 0.5), right = left;
  const std::vector<float> given = left;
  const auto start = std::chrono::steady_clock::now();
  errs::Status hung = Render(kHangs, {}, 48000, left, right);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().kind(), errs::Kind::deadline);
  EXPECT_EQ(hung.error().message(), "the sound plug-in " + std::string(kHangs) +
                                        ": tulvo-vst gave no answer within 10.1s and was stopped");
  // Only a deadline carries a hint, and the hint has to say which plug-in to turn off.
  EXPECT_NE(errs::HintOf(hung.error()).find(kHangs), std::string::npos);
  // Well above the 10.1 s limit to allow for a slow machine, yet far below the hosts' 10 minutes.
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_EQ(left, given);

  ASSERT_TRUE(Render(kGain, {{"gain", -6}}, 48000, left, right));
  EXPECT_NEAR(left[10], std::pow(10.0, -6 / 20.0) * given[10], 1e-6);
  // The environment and the host outlive this test, so later tests need the usual path back.
  restart(TULVO_VST_PLUGINS);
}

}  // namespace
}  // namespace tulvo::soundplug
