/*
 * Builds small timelines over one generated tone, has SoundGraphOf turn them into inputs and a
 * filter graph, and checks that result as text. Where the sound itself matters, mix() runs the
 * graph through FFmpeg and rms() measures the samples. The tone is made once for the suite, while
 * the timeline, the sources and the effect slots are fresh for each test, which edits them before
 * calling graph(). All the effect slots start empty, so a test that uses an effect must fill its
 * slot first or expect the graph to fail. Clip positions are frames at 24 per second, so 24 frames
 * are one second and 48000 samples.
 */
#include "internal/server/jobs/sound_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"

namespace tulvo::jobs {
namespace {

using Inputs = std::vector<std::string>;

// One 10 s tone at 44.1 kHz, so every clip is resampled as real sources are.
class SoundGraphs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new testdir::TempDir("sound-graph");
    tone = *dir / "tone.wav";
    // The sine source is mono; "-ac 2" writes it as two channels, which the routing test needs
    // because its filter names both c0 and c1 of the input.
    auto ran =
        osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                       {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=44100:duration=10", "-ac", "2", tone});
    ASSERT_TRUE(ran.status) << ran.status.error().message();
  }
  static void TearDownTestSuite() { delete dir; }

  // The sources have the timeline's 24 fps because SoundGraphOf expects them already at its rate;
  // 240 frames are then the tone's 10 s. "pic" has a sound file but is a still, and "mute" is no
  // still but has no file, so each is silent for one reason only.
  SoundGraphs() {
    t.id = "tl";
    t.fps = 24;
    t.tracks = {{.id = "v1", .kind = "video"},
                {.id = "a1", .kind = "audio"},
                {.id = "a2", .kind = "audio"}};
    engine::Sources::Map m;
    m["s"] = {.id = "s", .name = "tone", .frames = 240, .fps = 24, .audio = tone};
    m["pic"] = {.id = "pic", .frames = 240, .fps = 24, .audio = tone, .still = true};
    m["mute"] = {.id = "mute", .frames = 240, .fps = 24};
    sources = engine::Sources(std::move(m));
  }

  static engine::Clip clip(std::string id, std::string track, int64_t at, int64_t len,
                           int64_t in = 0) {
    return {
        .id = std::move(id), .track = std::move(track), .src = "s", .at = at, .in = in, .len = len};
  }

  // The range always comes from the arguments and overwrites what ask held; the other fields pass
  // through. The file callback ignores full and returns the source's own path, which is empty for
  // "mute".
  errs::Result<SoundInputs> graph(int64_t from, int64_t to, SoundAsk ask = {}) {
    ask.from = from;
    ask.to = to;
    return SoundGraphOf(sources, t, ask, fx, [](const engine::Source& s, bool) { return s.audio; });
  }

  // The mix as mono float samples at 48 kHz, run by FFmpeg itself.
  static std::vector<float> mix(const SoundInputs& g) {
    std::vector<std::string> args = {"-v", "error", "-nostdin"};
    // Inputs go before the graph and in their given order, since labels such as [1:a:0] count the
    // "-i" files from 0.
    args.insert(args.end(), g.inputs.begin(), g.inputs.end());
    args.insert(args.end(),
                {"-filter_complex", g.graph, "-map", "[aout]", "-ac", "1", "-f", "f32le", "-"});
    auto ran = osproc::Output({}, osproc::ProbeTime, "ffmpeg", args);
    // An EXPECT, because ASSERT macros can't be used in a function that returns a value. After a
    // failed run the caller gets whatever samples came out, so the size checks in the tests fail
    // as well.
    EXPECT_TRUE(ran.status) << ran.status.error().message() << "\n" << g.graph;
    std::vector<float> out(ran.output.size() / sizeof(float));
    // Copied rather than cast, because the output is a byte buffer with no promise of float
    // alignment; "f32le" matches the memory layout on a little-endian machine.
    std::memcpy(out.data(), ran.output.data(), out.size() * sizeof(float));
    return out;
  }

  // The end is clamped to the samples there are, and a span that is empty or lies past them gives
  // 0. Silence checks would therefore pass on a mix that is too short, which is why the tests
  // check the size beside them.
  static double rms(const std::vector<float>& s, double fromSec, double toSec) {
    const size_t a = size_t(fromSec * 48000), b = std::min(s.size(), size_t(toSec * 48000));
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
  }

  // Lives from SetUpTestSuite to TearDownTestSuite; tone is a path inside this folder and is
  // usable only between the two.
  static inline testdir::TempDir* dir = nullptr;
  static inline std::string tone;
  engine::Timeline t;
  engine::Sources sources;
  SoundEffects fx;
};

TEST_F(SoundGraphs, NothingAudibleIsSilenceOfTheRangesLength) {
  // One clip is on a video track and the other on the track muted below, so neither counts. The
  // range still sets the length: 48 / 24 = 2 s, or 96000 samples.
  t.clips = {clip("v", "v1", 0, 48), clip("m", "a2", 0, 48)};
  t.tracks[2].mute = true;
  auto g = graph(0, 48);
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_EQ(g->inputs, Inputs{});
  EXPECT_EQ(g->graph, "anullsrc=r=48000:cl=stereo,atrim=duration=2.000000[aout]");
  auto s = mix(*g);
  EXPECT_EQ(s.size(), 96000u);
  EXPECT_EQ(rms(s, 0, 2), 0);
}

TEST_F(SoundGraphs, AClipAtFrame48IsDelayedTwoSeconds) {
  // The clip starts at source frame 12, so the seek is 12 / 24 = 0.5 s; its 24 frames last 1 s,
  // and frame 48 becomes a delay of 2000 ms per channel. apad makes the stream endless, and the
  // last atrim cuts the sum to the range's 4 s.
  t.clips = {clip("c", "a1", 48, 24, 12)};
  auto g = graph(0, 96);
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_EQ(g->inputs, (Inputs{"-ss", "0.500000", "-t", "1.000000", "-i", tone}));
  EXPECT_EQ(g->graph,
            "[0:a:0]aresample=48000,aformat=channel_layouts=stereo,volume=0.00dB,"
            "atrim=start=0.000000:end=1.000000,asetpts=PTS-STARTPTS,adelay=2000|2000,apad[a0];"
            "[a0]amix=inputs=1:normalize=0:duration=longest,atrim=duration=4.000000[aout]");
  auto s = mix(*g);
  EXPECT_EQ(s.size(), 4u * 48000);
  // The windows stop 10 ms short of each edge, so samples smeared over an edge by resampling don't
  // decide the result.
  EXPECT_LT(rms(s, 0, 1.99), 1e-4);
  EXPECT_GT(rms(s, 2.01, 2.99), 0.05);
  EXPECT_LT(rms(s, 3.01, 4), 1e-4);
}

TEST_F(SoundGraphs, AClipStartingBeforeTheRangeIsTrimmedNotDelayed) {
  t.clips = {clip("c", "a1", 0, 48)};
  // The range 12 to 36 lies inside the clip, so the trim is 12 / 24 = 0.5 s to 36 / 24 = 1.5 s and
  // the delay is 0. firstInput shifts the labels by one to leave input 0 to the caller.
  SoundAsk ask{.firstInput = 1, .limit = true};
  auto g = graph(12, 36, ask);
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_NE(g->graph.find("[1:a:0]"), std::string::npos);
  EXPECT_NE(g->graph.find(",atrim=start=0.500000:end=1.500000,asetpts=PTS-STARTPTS,adelay=0|0,"),
            std::string::npos)
      << g->graph;
  // The limiter works on the sum, before the final cut. Running it at 192 kHz, four times the mix
  // rate, lets it see peaks that fall between two 48 kHz samples.
  EXPECT_NE(g->graph.find("duration=longest,aresample=192000,alimiter=limit=0.8:attack=1:"
                          "release=60:level=0:latency=1,aresample=48000,atrim=duration=1.000000"),
            std::string::npos)
      << g->graph;
  // The caller's own input comes first.
  Inputs withVideo = {"-f", "lavfi", "-i", "color=c=black:s=16x16:d=1"};
  withVideo.insert(withVideo.end(), g->inputs.begin(), g->inputs.end());
  auto s = mix({withVideo, g->graph});
  EXPECT_EQ(s.size(), 48000u);
  EXPECT_GT(rms(s, 0, 1), 0.05);
}

TEST_F(SoundGraphs, SpeedsReadTheirSpanAndChainAtempo) {
  struct Case {
    double speed;
    std::string ss, t, chain;
  };
  // The span read is the clip's length times the speed's magnitude: 24 frames at speed 4 read 4 s,
  // at 0.25 they read 0.25 s. Factors beyond one stage of 0.5 to 2 are split, so 4 becomes 2 x 2
  // and 0.25 becomes 0.5 x 0.5.
  const std::vector<Case> cases = {
      {2, "1.000000", "2.000000", ",atempo=2.000000,"},
      {4, "1.000000", "4.000000", ",atempo=2,atempo=2.000000,"},
      {0.25, "1.000000", "0.250000", ",atempo=0.5,atempo=0.500000,"},
      // Backwards reads from the frame it shows last.
      {-1, "1.000000", "1.000000", "stereo,areverse,volume"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    engine::Clip k = clip("c", "a1", 0, 24, 24);
    k.speed = c.speed;
    t.clips = {k};
    auto g = graph(0, 24);
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(g->inputs, (Inputs{"-ss", c.ss, "-t", c.t, "-i", tone}));
    EXPECT_NE(g->graph.find(c.chain), std::string::npos) << g->graph;
    // The backwards case is also the only one with magnitude 1, so it alone is expected to have no
    // tempo stage.
    EXPECT_EQ(c.speed < 0, g->graph.find("atempo") == std::string::npos) << g->graph;
    auto s = mix(*g);
    // Whatever the speed, the sound fills the clip's 24 frames on the timeline, hence 48000
    // samples in every case.
    EXPECT_EQ(s.size(), 48000u);
    EXPECT_GT(rms(s, 0.05, 0.95), 0.05);
  }
}

TEST_F(SoundGraphs, ADissolveOverlapsBothClipsSounds) {
  // With 6 extra frames each clip reads 54 / 24 = 2.25 s. The outgoing one fades from frame 42, at
  // 1.75 s; the incoming one seeks to (120 - 6) / 24 = 4.75 s and is delayed 42 / 24 s = 1750 ms.
  // Its in point must leave those 6 frames of source before it.
  engine::Clip out = clip("out", "a1", 0, 48, 24), in = clip("in", "a1", 48, 48, 120);
  in.dissolve = 12;
  t.clips = {out, in};
  auto g = graph(0, 96);
  ASSERT_TRUE(g) << g.error().message();
  // The outgoing clip goes on 6 frames past the cut, the incoming one starts
  // 6 frames before it; each fades over the dissolve's 12 frames.
  EXPECT_EQ(g->inputs, (Inputs{"-ss", "1.000000", "-t", "2.250000", "-i", tone, "-ss", "4.750000",
                               "-t", "2.250000", "-i", tone}));
  EXPECT_NE(g->graph.find("[0:a:0]aresample=48000,aformat=channel_layouts=stereo,volume=0.00dB,"
                          "afade=t=out:st=1.750000:d=0.500000,atrim=start=0.000000:end=2.250000,"
                          "asetpts=PTS-STARTPTS,adelay=0|0,apad[a0];"),
            std::string::npos)
      << g->graph;
  EXPECT_NE(g->graph.find("[1:a:0]aresample=48000,aformat=channel_layouts=stereo,volume=0.00dB,"
                          "afade=t=in:st=0.000000:d=0.500000,atrim=start=0.000000:end=2.250000,"
                          "asetpts=PTS-STARTPTS,adelay=1750|1750,apad[a1];"),
            std::string::npos)
      << g->graph;
  auto s = mix(*g);
  EXPECT_EQ(s.size(), 4u * 48000);
  EXPECT_GT(rms(s, 1.7, 2.3), 0.05);
}

TEST_F(SoundGraphs, SoloMuteAndClipsThatCannotSound) {
  struct Case {
    std::string name;
    std::function<void(engine::Timeline&)> set;
    std::vector<std::string> heard;  // inputs' files by clip, in order
  };
  // Returns the input numbers the graph reads, not clip ids. Silent clips take no number, so with
  // a2 soloed its clip, the second in the list, is input "0".
  auto heardOf = [&](const SoundInputs& g) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < 3; ++i)
      if (g.graph.find(fmt::format("[{}:a:0]", i)) != std::string::npos)
        labels.push_back(std::to_string(i));
    return labels;
  };
  // Mute wins over solo: with a2 both soloed and muted, a1 is still shut out by the solo and
  // nothing is heard.
  const std::vector<Case> cases = {
      {"both", [](engine::Timeline&) {}, {"0", "1"}},
      {"solo a2", [](engine::Timeline& t) { t.tracks[2].solo = true; }, {"0"}},
      {"solo a2, a2 muted",
       [](engine::Timeline& t) {
         t.tracks[2].solo = true;
         t.tracks[2].mute = true;
       },
       {}},
      {"off, frozen, still, no sound",
       [](engine::Timeline& t) {
         t.clips.edit(0).off = true;
         t.clips.edit(1).freeze = true;
         // Each push comes before the edit that uses its index: "p" becomes clip 2 and "q" clip 3,
         // after the two clips the loop puts in.
         t.clips.push_back(clip("p", "a1", 48, 12));
         t.clips.edit(2).src = "pic";
         t.clips.push_back(clip("q", "a1", 60, 12));
         t.clips.edit(3).src = "mute";
       },
       {}},
      {"filter", [](engine::Timeline&) {}, {"0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases change the fixture's own timeline, so tracks and clips are rebuilt each round to
    // keep a solo or mute out of the next case.
    t.tracks[1] = {.id = "a1", .kind = "audio"};
    t.tracks[2] = {.id = "a2", .kind = "audio"};
    t.clips = {clip("x", "a1", 0, 24), clip("y", "a2", 0, 24)};
    c.set(t);
    SoundAsk ask;
    if (c.name == "filter")
      ask.keep = [](const engine::Track& k, const engine::Clip&) { return k.id == "a2"; };
    auto g = graph(0, 24, ask);
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(heardOf(*g), c.heard) << g->graph;
    // Every clip heard adds six arguments: "-ss", a time, "-t", a time, "-i" and the file.
    EXPECT_EQ(g->inputs.size(), 6 * c.heard.size());
  }
}

TEST_F(SoundGraphs, ATrackWithAPanMixesItsClipsFirst) {
  // The trailing comma is part of what a slot may return; the graph has to drop it before the
  // label [t1], as the expected text shows.
  fx.PanFilter = [](double pan) { return fmt::format("stereotools=balance_out={},", pan); };
  t.tracks[1].pan = -0.5;
  t.tracks[1].gain = -6;
  engine::Clip a = clip("a", "a1", 0, 24), b = clip("b", "a1", 24, 24), c = clip("c", "a2", 0, 48);
  // Clip and track gain add up in dB on the clip's own volume filter: 2 + -6 = -4. The pan instead
  // needs the track's clips summed first, so they meet in [t1].
  a.gain = 2;
  t.clips = {a, b, c};
  auto g = graph(0, 48);
  ASSERT_TRUE(g) << g.error().message();
  EXPECT_NE(g->graph.find("volume=-4.00dB"), std::string::npos) << g->graph;
  // In the graph [a2] is the third clip's stream, not the track with the id "a2". That track has
  // no pan, so its clip goes straight into the final sum beside [t1].
  EXPECT_NE(g->graph.find("[a0][a1]amix=inputs=2:normalize=0:duration=longest,"
                          "stereotools=balance_out=-0.5[t1];"
                          "[a2][t1]amix=inputs=2:normalize=0:duration=longest,"),
            std::string::npos)
      << g->graph;
  auto s = mix(*g);
  EXPECT_EQ(s.size(), 2u * 48000);
}

TEST_F(SoundGraphs, WorkTheEffectsCannotDoYetFailsByName) {
  struct Case {
    std::string name;
    std::function<void(engine::Timeline&)> set;
    std::string error;  // empty: the graph is made
  };
  // All slots stay empty here. A single key is enough to need its slot, while a plug-in that is
  // switched off needs none.
  const std::vector<Case> cases = {
      {"clip effects", [](engine::Timeline& t) { t.clips.edit(0).afx = {{.kind = "eq"}}; },
       "the audio effects of clip c can't be rendered here yet"},
      {"track effects", [](engine::Timeline& t) { t.tracks[1].fx = {{.kind = "eq"}}; },
       "the audio effects of track a1 can't be rendered here yet"},
      {"plug-in", [](engine::Timeline& t) { t.clips.edit(0).sound_plugins = {{.plugin = "x"}}; },
       "the sound plug-ins of clip c can't be rendered here yet"},
      {"plug-in off",
       [](engine::Timeline& t) { t.clips.edit(0).sound_plugins = {{.plugin = "x", .off = true}}; },
       ""},
      {"gain keys", [](engine::Timeline& t) { t.clips.edit(0).anim["gain"] = {{.f = 0, .v = 1}}; },
       "the gain keys of clip c can't be rendered here yet"},
      {"pan", [](engine::Timeline& t) { t.clips.edit(0).pan = 0.3; },
       "the pan of clip c can't be rendered here yet"},
      {"speed ramp",
       [](engine::Timeline& t) { t.clips.edit(0).anim["speed"] = {{.f = 0, .v = 1}}; },
       "the speed ramp of clip c can't be rendered here yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.tracks[1] = {.id = "a1", .kind = "audio"};
    t.clips = {clip("c", "a1", 0, 24)};
    c.set(t);
    auto g = graph(0, 24);
    if (c.error.empty()) {
      ASSERT_TRUE(g) << g.error().message();
      EXPECT_EQ(mix(*g).size(), 48000u);
    } else {
      ASSERT_FALSE(g);
      EXPECT_EQ(g.error().message(), c.error);
      // Callers can tell this failure from a real one by its reason, without reading the message.
      EXPECT_EQ(g.error().reason(), Unbuilt);
    }
  }
}

TEST_F(SoundGraphs, RoutingAndPluginsRenderedFileOrFailure) {
  t.clips = {clip("c", "a1", 0, 24)};
  // The route lists the source channel for each output, so {1, 0} swaps left and right. The swap
  // comes first in the chain, before the resampling.
  t.clips.edit(0).route = {1, 0};
  auto routed = graph(0, 24);
  ASSERT_TRUE(routed) << routed.error().message();
  EXPECT_NE(routed->graph.find("[0:a:0]pan=stereo|c0=c1|c1=c0,aresample"), std::string::npos)
      << routed->graph;
  EXPECT_EQ(mix(*routed).size(), 48000u);

  t.clips.edit(0).sound_plugins = {{.plugin = "x"}};
  // The route set above stays on the clip, which lets the last part of the test show that it is
  // skipped for plug-in sound.
  fx.PluginSound = [](const std::vector<engine::PluginFX>&,
                      const Prepared&) -> errs::Result<std::string> {
    return errs::Error("the plug-in host stopped");
  };
  auto failed = graph(0, 24);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "the plug-in host stopped");

  fx.PluginSound = [](const std::vector<engine::PluginFX>& on,
                      const Prepared& p) -> errs::Result<std::string> {
    EXPECT_EQ(on.size(), 1u);
    EXPECT_EQ(p.frames, 24);
    return tone;
  };
  auto g = graph(0, 24);
  ASSERT_TRUE(g) << g.error().message();
  // There is no "-ss": the rendered file is read from its start for the clip's 24 frames, instead
  // of being sought like a source.
  EXPECT_EQ(g->inputs, (Inputs{"-t", "1.000000", "-i", tone}));
  // Plug-ins get the source's own channels, so no routing is applied.
  EXPECT_EQ(g->graph.find("pan=stereo"), std::string::npos) << g->graph;
  EXPECT_EQ(mix(*g).size(), 48000u);
}

TEST_F(SoundGraphs, ARampItsSoundCannotBeMadeForFailsTheGraphByName) {
  t.clips = {clip("c", "a1", 0, 24)};
  t.clips.edit(0).anim["speed"] = {{.f = 0, .v = 2}};
  fx.RampSound = [](const Prepared&) -> errs::Result<std::string> {
    return errs::Error(errs::Kind::io, "the sound of a ramp: no room");
  };
  auto failed = graph(0, 24);
  ASSERT_FALSE(failed);
  // The clip's name is put in front of the slot's message, and the error keeps its kind, so a
  // caller can still handle it as an io error.
  EXPECT_EQ(failed.error().message(),
            "the sound of the speed ramp of clip c: the sound of a ramp: no room");
  EXPECT_EQ(failed.error().kind(), errs::Kind::io);

  fx.RampSound = [](const Prepared& p) -> errs::Result<std::string> {
    EXPECT_EQ(p.frames, 24);
    return tone;
  };
  auto g = graph(0, 24);
  ASSERT_TRUE(g) << g.error().message();
  // The ramped file plays as it is: no tempo change on top of it.
  EXPECT_EQ(g->inputs, (Inputs{"-t", "1.000000", "-i", tone}));
  EXPECT_EQ(g->graph.find("atempo"), std::string::npos) << g->graph;
}

TEST_F(SoundGraphs, SoundFromProxyNamesClipsWhoseOriginalIsGone) {
  engine::Sources::Map m;
  m["gone"] = {.id = "gone",
               .name = "interview",
               .frames = 240,
               .fps = 24,
               .audio = tone,
               .imported = true,
               .original = "/nowhere/interview.mov"};
  m["here"] = {
      .id = "here", .frames = 240, .fps = 24, .audio = tone, .imported = true, .original = tone};
  // With no name set, the source's id is reported instead.
  m["unnamed"] = {.id = "unnamed",
                  .frames = 240,
                  .fps = 24,
                  .audio = tone,
                  .imported = true,
                  .original = "/nowhere/b.mov"};
  m["linked"] = {.id = "linked", .frames = 240, .fps = 24, .audio = tone};
  sources = engine::Sources(std::move(m));
  auto at = [](std::string id, std::string src, std::string track, int64_t from) {
    engine::Clip c = clip(std::move(id), std::move(track), from, 24);
    c.src = std::move(src);
    return c;
  };
  t.tracks[2].mute = true;
  // Over 0 to 120 only a, c and e count: b's original is found, d isn't imported, f is on a muted
  // track, g is on a video track and h starts after the range. "interview" comes twice because
  // names are listed per clip, not per source.
  t.clips = {at("a", "gone", "a1", 0),    at("b", "here", "a1", 24), at("c", "unnamed", "a1", 48),
             at("d", "linked", "a1", 72), at("e", "gone", "a1", 96), at("f", "gone", "a2", 0),
             at("g", "gone", "v1", 0),    at("h", "gone", "a1", 200)};
  auto found = [](const std::string& p) { return p == tone; };
  EXPECT_EQ(SoundFromProxyOf(sources, t, 0, 120, found),
            (std::vector<std::string>{"interview", "unnamed", "interview"}));
  // Clips that only touch the range are left out: a ends at frame 24, where it begins, and e
  // starts at 96, its exclusive end.
  EXPECT_EQ(SoundFromProxyOf(sources, t, 24, 96, found), std::vector<std::string>{"unnamed"});
}

}  // namespace
}  // namespace tulvo::jobs
