// The check of plug-in values, and a clip's sound through the real
// tulvo-vst and its test bundles, read and written by the real FFmpeg.
#include "internal/server/audiofx/sound_plugins.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "internal/osproc/run.h"
#include "internal/plughost/shared_file.h"
#include "internal/server/audiofx/sound_fixture_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::audiofx {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The plug-in the level checks rely on: its gain parameter is in dB, so -6 must lower the mean
// level by 6.
constexpr const char* kGain = "vst3:7A1B0001111122223333444455556666";
// Takes the plug-in host down with it once samples reach it. A test that feeds it no samples still
// succeeds.
constexpr const char* kCrash = "vst3:7A1B0301111122223333444455556666";

// A plug-in with one parameter for each rule of the check. mix has its bounds the wrong way round,
// low sets min alone, mode is a choice with no names, and big has a bound large enough to print as
// 2e+06.
soundplug::Plugin reverb() {
  soundplug::Plugin p{.id = "vst3:1", .name = "Verb"};
  p.params = {
      {.name = "room", .kind = "choice", .choices = {"Room", "Hall"}},
      {.name = "taps", .kind = "int"},
      {.name = "mix", .kind = "number", .units = "%", .min = 10, .max = 0},
      {.name = "on", .kind = "bool"},
      {.name = "low", .kind = "number", .min = 20},
      {.name = "mode", .kind = "choice"},
      {.name = "big", .kind = "number", .min = 0, .max = 2e6},
  };
  return p;
}

// Each row gives one value for one field of reverb(). A choice takes a name in any letter case or
// a place cut toward zero, so 1.9 gives 1 and -0.5 gives 0 instead of a refusal. An int rounds
// halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Swapped bounds still limit: mix takes 5
// and refuses 10.5. A min without a max doesn't limit, so low takes -1e9.
TEST(SoundParams, StoresCheckedValuesOrNamesWhatWasExpected) {
  struct Case {
    const char* name;
    json value;
    json stored;          // null: refused
    const char* message;  // when refused
  } cases[] = {
      {"room", "hall", 1.0, ""},
      {"room", 1.9, 1.0, ""},
      {"room", -0.5, 0.0, ""},
      {"room", 2, nullptr, "Verb's room is a choice from 0 to 1"},
      {"room", "cave", nullptr, "Verb's room is one of Room, Hall"},
      {"room", true, nullptr, "Verb's room is a choice's name or place"},
      {"mode", 0, 0.0, ""},
      {"mode", 1, nullptr, "Verb's mode is a choice from 0 to 0"},
      {"mode", "x", nullptr, "Verb's mode is one of "},
      {"taps", 2.5, 3.0, ""},
      {"taps", -2.5, -3.0, ""},
      {"taps", "2", nullptr, "Verb's taps is a number"},
      {"mix", 5, 5.0, ""},
      {"mix", 10.5, nullptr, "Verb's mix is 10 to 0 %"},
      {"big", 3e6, nullptr, "Verb's big is 0 to 2e+06"},
      {"low", -1e9, -1e9, ""},
      {"on", true, true, ""},
      {"on", 1, nullptr, "Verb's on is true or false"},
  };
  for (const Case& c : cases) {
    // The field and value go into a failure's text, as all rows share the same expectations.
    SCOPED_TRACE(std::string(c.name) + " " + c.value.dump());
    auto got = soundParams(reverb(), {{c.name, c.value}});
    if (c.stored.is_null()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.message);
    } else {
      ASSERT_TRUE(got) << got.error().message();
      // JSON compares 1 and 1.0 as equal but not 1 and true, so this checks the value and not
      // whether it is held as an integer or a float.
      EXPECT_EQ(json(*got), json({{c.name, c.stored}}));
    }
  }
}

// The hint lists the fields sorted by name, not in the order reverb() declares them.
TEST(SoundParams, AnUnknownNameListsTheFieldsAndTheFirstNameInByteOrderFails) {
  auto unknown = soundParams(reverb(), {{"size", 1}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "Verb has no field \"size\"");
  EXPECT_EQ(unknown.error().hint(), "its fields: big, low, mix, mode, on, room, taps");
  // Two faults: the one whose name sorts first is the one named, every time.
  for (int i = 0; i < 3; ++i) {
    // on sorts before room and zone, so its bad value is reported ahead of the unknown zone, and
    // ahead of room although the plug-in declares room first.
    auto both = soundParams(reverb(), {{"zone", 1}, {"on", 3}, {"room", "x"}});
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().message(), "Verb's on is true or false");
  }
}

// Gives each test a two second tone in a folder of its own, and a clip of 50 frames that covers it
// at 25 frames a second.
class PluginSoundTest : public ::testing::Test {
 protected:
  // The environment is set before any test asks for a sound, with paths the build passes in.
  // VST3_PATH is removed so that a value from the developer's shell can't reach the tests or the
  // programs they start.
  static void SetUpTestSuite() {
    ::setenv("TULVO_VST_BIN", TULVO_VST_PROGRAM, 1);
    ::setenv("TULVO_VST3_PATH", TULVO_VST_PLUGINS, 1);
    ::setenv("TULVO_VST3_ONLY", "1", 1);
    ::unsetenv("VST3_PATH");
  }
  // Runs once after the last test, so whatever the plug-in host code keeps between calls is shared
  // by the tests of this suite.
  static void TearDownTestSuite() { plughost::Cleanup(); }

  void SetUp() override {
    file = dir / "tone.wav";
    testing::MakeSound(file, testing::kTone, 2);
    clip = {.id = "c1", .track = "A1", .src = "s1", .len = 50};
  }

  // The ask points at the fixture's clip, so it must not outlive the test. 50 frames at 25 a
  // second make 2 s, the whole tone.
  PlugSoundAsk ask(std::vector<engine::PluginFX> chain) const {
    return {
        .clip = &clip, .chain = std::move(chain), .file = file, .span = 50, .fps = 25, .total = 50};
  }

  // The mean level in dB.
  static double level(const std::string& path) {
    // volumedetect reports in FFmpeg's log, which goes to standard error, so both streams are
    // read. The null output throws the sound itself away.
    auto ran =
        osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg",
                               {"-nostdin", "-i", path, "-af", "volumedetect", "-f", "null", "-"});
    EXPECT_TRUE(ran.status) << ran.output;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(ran.output, m, std::regex("mean_volume: (-?[0-9.]+) dB")))
        << ran.output;
    // Without a match the expectation above has already failed, and 0 only keeps stod from
    // throwing on an empty string.
    return m.empty() ? 0 : std::stod(m[1]);
  }

  // The names in the cache folder. With the error code a folder that doesn't exist gives an empty
  // list instead of an exception.
  std::vector<std::string> cached() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(dir / "cache/plugsound", ec))
      names.push_back(f.path().filename().string());
    return names;
  }

  testdir::TempDir dir{"plugsound"};
  std::string file;
  engine::Clip clip;
};

// Two gains in a row add up in dB: -6 and then -3 must give -9 against the source.
TEST_F(PluginSoundTest, RunsTheChainInOrderAndKeepsTheFileByItsInputs) {
  const double source = level(file);
  auto once = PluginSound(dir.path, ask({{.plugin = kGain, .params = {{"gain", -6.0}}}}));
  ASSERT_TRUE(once) << once.error().message();
  EXPECT_TRUE(
      std::regex_match(fs::path(*once).filename().string(), std::regex("[0-9a-f]{40}\\.wav")))
      << *once;
  EXPECT_NEAR(level(*once) - source, -6, 0.2);
  // Kept to show that the second ask doesn't write the file again; an equal path alone wouldn't
  // tell.
  const auto written = fs::last_write_time(*once);

  auto again = PluginSound(dir.path, ask({{.plugin = kGain, .params = {{"gain", -6.0}}}}));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *once);
  EXPECT_EQ(fs::last_write_time(*again), written) << "served from the cache";

  auto twice = PluginSound(dir.path, ask({{.plugin = kGain, .params = {{"gain", -6.0}}},
                                          {.plugin = kGain, .params = {{"gain", -3.0}}}}));
  ASSERT_TRUE(twice) << twice.error().message();
  EXPECT_NE(*twice, *once);
  EXPECT_NEAR(level(*twice) - source, -9, 0.2);
  // One file for each of the two chains; the repeated ask added none.
  EXPECT_EQ(cached().size(), 2u) << "no part file left";
}

// The chain fails at its second plug-in, after the first has had its turn, so this also covers
// what a half-done chain leaves on disk.
TEST_F(PluginSoundTest, ACrashingPlugInFailsTheSoundByNameAndTheNextOneWorks) {
  auto crashed = PluginSound(dir.path, ask({{.plugin = kGain}, {.plugin = kCrash}}));
  ASSERT_FALSE(crashed);
  // The clip and the plug-in are both named.
  EXPECT_EQ(crashed.error().message(),
            "c1: the sound plug-in " + std::string(kCrash) +
                ": the plug-in host stopped: a plug-in may have crashed it");
  for (const std::string& name : cached()) ADD_FAILURE() << "left behind: " << name;

  // The crash stopped the host process, so this passes only when a later ask gets a working one.
  auto next = PluginSound(dir.path, ask({{.plugin = kGain, .params = {{"gain", -6.0}}}}));
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_NEAR(level(*next) - level(file), -6, 0.2);

  // An id that no bundle has fails with a message of its own, not the one for a crash.
  auto missing = PluginSound(dir.path, ask({{.plugin = "vst3:00000000000000000000000000000000"}}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "c1: no sound plug-in vst3:00000000000000000000000000000000 on this machine");
}

TEST_F(PluginSoundTest, ASoundThatReadsAsNoSamplesGivesAnEmptyFile) {
  // The crashing plug-in serves as the proof here: if any samples reached it, the ask would fail.
  PlugSoundAsk past = ask({{.plugin = kCrash}});
  past.first = 60;  // the file lasts 2 s: nothing reaches the plug-in
  auto got = PluginSound(dir.path, past);
  ASSERT_TRUE(got) << got.error().message();
  auto ran = osproc::Output({}, osproc::ProbeTime, "ffprobe",
                            {"-v", "error", "-show_entries",
                             "stream=codec_name,channels,sample_rate", "-of", "csv=p=0", *got});
  // Even with no samples the file has a full header: 32-bit float, 48 kHz, stereo. ffprobe prints
  // the fields in its own order, so the rate comes before the channels.
  EXPECT_EQ(ran.output, "pcm_f32le,48000,2\n");
}

TEST_F(PluginSoundTest, ReadsTheClipsStretchOrTheRampFileFromItsStart) {
  auto seconds = [](const std::string& path) {
    auto ran =
        osproc::Output({}, osproc::ProbeTime, "ffprobe",
                       {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    return std::stod(ran.output);
  };
  const engine::PluginFX gain{.plugin = kGain};
  PlugSoundAsk stretch = ask({gain});
  // The span of 25 frames asks for 1 s, but only 2 - 1.5 = 0.5 s of the file is left, and the
  // result is not padded.
  stretch.first = 1.5;  // half a second left of the 2 s file
  stretch.span = 25;
  auto cut = PluginSound(dir.path, stretch);
  ASSERT_TRUE(cut) << cut.error().message();
  EXPECT_NEAR(seconds(*cut), 0.5, 0.01);

  // The length comes from total alone: 30 frames at 25 a second are 1.2 s. Starting at 1.5 s would
  // leave 0.5 s, and playing at speed 3 would leave about 0.67 s.
  PlugSoundAsk ramped = ask({gain});
  ramped.ramp = file;
  ramped.first = 1.5;  // not used with a ramp
  ramped.r = 3;
  ramped.total = 30;
  auto fromRamp = PluginSound(dir.path, ramped);
  ASSERT_TRUE(fromRamp) << fromRamp.error().message();
  EXPECT_NEAR(seconds(*fromRamp), 1.2, 0.01);
}

// The text must change whenever the sound could. Empty inputs keep their place between the bars.
// Parameters come out sorted by name, so b before a in the ask makes no second key, and a plug-in
// that is off still counts.
TEST(PluginSoundKey, JoinsEveryInputAndThePlugInVersions) {
  engine::Clip clip{.id = "c1", .route = {1, 0}};
  PlugSoundAsk a{.clip = &clip,
                 .chain = {{.plugin = "vst3:A", .params = {{"b", 2}, {"a", true}}},
                           {.plugin = "vst3:B", .off = true}},
                 .file = "/nowhere/x.wav",
                 .first = 1.5,
                 .span = 2e6,
                 .r = -0.5,
                 .fps = 29.97,
                 .total = 48};
  EXPECT_EQ(plugSoundKeyText(a, {"1.0.0", "2"}),
            "/nowhere/x.wav|||1.5|2e+06|-0.5|29.97|48|[1 0]|"
            R"([{"plugin":"vst3:A","params":{"a":true,"b":2}},{"plugin":"vst3:B","off":true}])"
            R"(|["1.0.0","2"])");
  EXPECT_NE(plugSoundKeyText(a, {"1.0.0", "2"}), plugSoundKeyText(a, {"1.0.1", "2"}))
      << "an updated plug-in gets a new file";
}

// Speed 3 is split into tempo steps of 2 and 1.5, whose product is 3, and a negative speed adds a
// reversal. Routing stands first, while the source's own channel numbers still hold. With a ramp
// file the routing, tempo and reversal all drop out, as the last row shows.
TEST(PluginSoundFilter, SpeedRouteAndRamp) {
  engine::Clip plain{.id = "c"}, routed{.id = "c", .route = {1, 1}};
  struct Case {
    const engine::Clip* clip;
    double r;
    std::string ramp, filter;
  } cases[] = {
      {&plain, 1, "", "aresample=48000,aformat=channel_layouts=stereo"},
      {&plain, -1, "", "aresample=48000,aformat=channel_layouts=stereo,areverse"},
      {&plain, 3, "", "aresample=48000,aformat=channel_layouts=stereo,atempo=2,atempo=1.500000"},
      {&routed, 1, "", "pan=stereo|c0=c1|c1=c1,aresample=48000,aformat=channel_layouts=stereo"},
      {&routed, -3, "/r.wav", "aresample=48000,aformat=channel_layouts=stereo"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plugSoundFilter({.clip = c.clip, .ramp = c.ramp, .r = c.r}), c.filter) << c.r;
}

}  // namespace
}  // namespace tulvo::audiofx
