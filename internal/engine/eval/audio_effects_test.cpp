/*
 * Runs checkAFX and SoundWorked over tables of cases. The passing lists sit on the ends of the
 * allowed ranges and the refused ones outside them, with each refusal compared word for word, so a
 * change of limit or wording in the code has to be repeated here. The SoundWorked cases each start
 * from the same plain timeline and make one change to it.
 */
#include "internal/engine/eval/audio_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tulvo::engine {
namespace {

TEST(CheckAFX, Passes) {
  struct Case {
    const char* what;
    // Designated initializers have to follow the order in which AudioFX declares its members,
    // which is why mix comes before feedback and threshold before ratio in the rows below.
    std::vector<AudioFX> list;
  };
  // The last row shows that table limits bind only the kind they name: a highpass may carry ratio
  // -5 and ms 1e9. Mix and feedback are the exceptions, as the refusals below show with an eq
  // whose mix is -0.1.
  const Case cases[] = {
      {"an empty list", {}},
      {"both ends of freq", {{.kind = "highpass", .freq = 10}, {.kind = "lowpass", .freq = 22000}}},
      {"two eq entries", {{.kind = "eq", .freq = 100}, {.kind = "eq", .freq = 8000, .gain = -3}}},
      {"both ends of pitch",
       {{.kind = "pitch", .semitones = 24}, {.kind = "pitch", .semitones = -24}}},
      {"feedback just under 1 and a whole mix", {{.kind = "delay", .mix = 1, .feedback = 0.99}}},
      {"every number left out takes the chain's default",
       {{.kind = "compressor"},
        {.kind = "limiter"},
        {.kind = "gate"},
        {.kind = "deess"},
        {.kind = "reverb"},
        {.kind = "delay"},
        {.kind = "denoise"},
        {.kind = "normalize"},
        {.kind = "pitch"}}},
      {"the far ends of the compressor",
       {{.kind = "compressor",
         .threshold = -60,
         .ratio = 20,
         .attack = 0.01,
         .release = 9000,
         .makeup = 36},
        {.kind = "compressor", .ratio = 1, .attack = 2000, .release = 0.01}}},
      {"the far ends of the other kinds",
       {{.kind = "eq", .freq = 1000, .gain = 48, .q = 100},
        {.kind = "eq", .freq = 1000, .gain = -48, .q = 0.1},
        {.kind = "limiter", .threshold = -60},
        {.kind = "gate", .threshold = -60, .ratio = 9000},
        {.kind = "deess", .amount = 1},
        {.kind = "denoise", .amount = 1},
        {.kind = "normalize", .target = -70},
        {.kind = "normalize", .target = -5},
        {.kind = "reverb", .size = 1, .mix = 0.02},
        {.kind = "delay", .mix = 0.02, .ms = 1},
        {.kind = "delay", .ms = 10000}}},
      {"numbers a kind does not use", {{.kind = "highpass", .freq = 80, .ratio = -5, .ms = 1e9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const errs::Status got = checkAFX(c.list);
    // The message is streamed only when the check fails, so error() isn't asked of a status that
    // is ok.
    EXPECT_TRUE(got.ok()) << got.error().message();
  }
}

TEST(CheckAFX, Refusals) {
  struct Case {
    std::vector<AudioFX> list;
    // Compared whole. It is a bare pointer, so the text it points to has to outlive the table.
    const char* msg;
  };
  // The list of kinds is spelled out again instead of being taken from the code, so a new kind in
  // the refusal needs the same change here.
  const char* kinds =
      "eq, highpass, lowpass, compressor, limiter, gate, deess, reverb, delay, pitch, denoise or "
      "normalize";
  // These three strings have to be named locals declared before the table, because its rows keep
  // their c_str() pointers; a temporary would be gone before the loop read it.
  const std::string capital = std::string("no sound effect \"EQ\": ") + kinds;
  const std::string chorus = std::string("no sound effect \"chorus\": ") + kinds;
  const std::string empty = std::string("no sound effect \"\": ") + kinds;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The eq rows aimed at q, gain or mix carry freq 100 because the freq test runs first and would
  // hide the refusal they are after. The row with chorus has a good entry ahead of it, which shows
  // that the whole list is walked. The row with empty braces holds one entry with an empty kind,
  // not an empty list, which would pass.
  const Case cases[] = {
      {{{.kind = "EQ", .freq = 100}}, capital.c_str()},
      {{{.kind = "eq", .freq = 100}, {.kind = "chorus"}}, chorus.c_str()},
      {{{}}, empty.c_str()},
      {{{.kind = "highpass"}}, "highpass needs freq, 10 to 22000 Hz"},
      {{{.kind = "eq", .freq = 9.99}}, "eq needs freq, 10 to 22000 Hz"},
      {{{.kind = "lowpass", .freq = 22000.5}}, "lowpass needs freq, 10 to 22000 Hz"},
      {{{.kind = "lowpass", .freq = nan}}, "lowpass needs freq, 10 to 22000 Hz"},
      {{{.kind = "pitch", .semitones = 24.5}}, "pitch is -24 to 24 semitones"},
      {{{.kind = "pitch", .semitones = -25}}, "pitch is -24 to 24 semitones"},
      {{{.kind = "reverb", .mix = 1.01}}, "mix is 0 to 1"},
      {{{.kind = "eq", .freq = 100, .mix = -0.1}}, "mix is 0 to 1"},
      {{{.kind = "delay", .feedback = 1}}, "feedback is 0 to under 1"},
      {{{.kind = "delay", .feedback = -0.1}}, "feedback is 0 to under 1"},
      // the first failing test of the entry, in the rule's order
      {{{.kind = "pitch", .mix = 2, .feedback = 3, .semitones = 30}},
       "pitch is -24 to 24 semitones"},
      {{{.kind = "delay", .mix = 2, .feedback = 3}}, "mix is 0 to 1"},
      {{{.kind = "eq", .freq = 5, .mix = 2}}, "eq needs freq, 10 to 22000 Hz"},
      // numbers the sound chain hands to FFmpeg
      {{{.kind = "eq", .freq = 100, .q = 0.05}}, "eq q is 0.1 to 100"},
      {{{.kind = "eq", .freq = 100, .q = -1}}, "eq q is 0.1 to 100"},
      {{{.kind = "eq", .freq = 100, .gain = 900}}, "eq gain is -48 to 48 dB"},
      {{{.kind = "compressor", .threshold = -70}}, "compressor threshold is -60 to 0 dB"},
      {{{.kind = "compressor", .threshold = 3}}, "compressor threshold is -60 to 0 dB"},
      {{{.kind = "compressor", .ratio = 0.5}}, "compressor ratio is 1 to 20"},
      {{{.kind = "compressor", .ratio = 21}}, "compressor ratio is 1 to 20"},
      {{{.kind = "compressor", .attack = 3000}}, "compressor attack is 0.01 to 2000 ms"},
      {{{.kind = "compressor", .release = -5}}, "compressor release is 0.01 to 9000 ms"},
      {{{.kind = "compressor", .makeup = 40}}, "compressor makeup is 0 to 36 dB"},
      {{{.kind = "compressor", .ratio = 0.5, .attack = 3000}}, "compressor ratio is 1 to 20"},
      {{{.kind = "limiter", .threshold = 1}}, "limiter threshold is -60 to 0 dB"},
      {{{.kind = "gate", .threshold = -61}}, "gate threshold is -60 to 0 dB"},
      {{{.kind = "gate", .ratio = 0.9}}, "gate ratio is 1 to 9000"},
      {{{.kind = "deess", .amount = 2}}, "deess amount is 0 to 1"},
      {{{.kind = "denoise", .amount = -0.5}}, "denoise amount is 0 to 1"},
      {{{.kind = "normalize", .target = -2}}, "normalize target is -70 to -5 LUFS"},
      {{{.kind = "normalize", .target = -80}}, "normalize target is -70 to -5 LUFS"},
      {{{.kind = "reverb", .size = 3}}, "reverb size is 0 to 1"},
      {{{.kind = "reverb", .mix = 0.001}}, "reverb mix is 0.02 to 1"},
      {{{.kind = "delay", .mix = 0.01}}, "delay mix is 0.02 to 1"},
      {{{.kind = "delay", .ms = 3.6e6}}, "delay ms is 1 to 10000 ms"},
      {{{.kind = "delay", .ms = 0.4}}, "delay ms is 1 to 10000 ms"},
      {{{.kind = "delay", .ms = nan}}, "delay ms is 1 to 10000 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    const errs::Status got = checkAFX(c.list);
    // Stops the test at once, since the next line reads an error that an ok status doesn't have.
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.msg);
  }
}

// The baseline that has to count as not worked: it already has gains, a mute and fades, so those
// are shown not to matter. The cases rely on the positions here, with index 0 the picture track or
// clip and index 1 the sound one.
Timeline plain() {
  Timeline t{.id = "t1", .fps = 25};
  t.tracks = {{.id = "V1", .kind = "video"},
              {.id = "A1", .kind = "audio", .mute = true, .gain = -3}};
  t.clips = {{.id = "c1", .track = "V1", .len = 50, .gain = -6, .fade_in = 5},
             {.id = "c2", .track = "A1", .len = 50, .gain = -6, .fade_out = 5}};
  return t;
}

// Only the list being non-empty matters to SoundWorked; the frames and values are arbitrary.
std::vector<Key> twoKeys() { return {{.f = 0, .v = 1}, {.f = 10, .v = 2}}; }

TEST(SoundWorked, CountsWorkBeyondLevels) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*change)(Timeline&);
    bool worked;
  };
  // The first row changes nothing and so tests the baseline itself. Pan and pan keys are set on
  // the picture clip to show that they count on any track, while speed keys there do not.
  const Case cases[] = {
      {"levels, mutes and fades alone", [](Timeline&) {}, false},
      {"a track's effects", [](Timeline& t) { t.tracks[1].fx = {{.kind = "eq", .freq = 100}}; },
       true},
      {"a track's pan", [](Timeline& t) { t.tracks[1].pan = -0.5; }, true},
      {"a clip's effects", [](Timeline& t) { t.clips.edit(1).afx = {{.kind = "denoise"}}; }, true},
      {"a sound plug-in that is on",
       [](Timeline& t) {
         // The plug-in that is off comes first, so the search has to go past it to find the one
         // that is on.
         t.clips.edit(1).sound_plugins = {{.plugin = "a", .off = true}, {.plugin = "b"}};
       },
       true},
      {"only sound plug-ins that are off",
       [](Timeline& t) { t.clips.edit(1).sound_plugins = {{.plugin = "a", .off = true}}; }, false},
      {"a clip's pan", [](Timeline& t) { t.clips.edit(0).pan = 0.25; }, true},
      {"a clip's routing",
       [](Timeline& t) {
         // Takes left from channel 1 and right from channel 0; any non-empty route would count.
         t.clips.edit(1).route = {1, 0};
       },
       true},
      {"a pan key", [](Timeline& t) { t.clips.edit(0).anim["pan"] = twoKeys(); }, true},
      {"a gain key", [](Timeline& t) { t.clips.edit(1).anim["gain"] = twoKeys(); }, true},
      {"an empty key list", [](Timeline& t) { t.clips.edit(1).anim["gain"] = {}; }, false},
      {"speed keys on a sound clip", [](Timeline& t) { t.clips.edit(1).anim["speed"] = twoKeys(); },
       true},
      {"speed keys on a frozen sound clip",
       [](Timeline& t) {
         // The same keys as in the row for a sound clip, so the freeze alone turns the answer to
         // false.
         t.clips.edit(1).anim["speed"] = twoKeys();
         t.clips.edit(1).freeze = true;
       },
       false},
      {"speed keys on a picture clip",
       [](Timeline& t) { t.clips.edit(0).anim["speed"] = twoKeys(); }, false},
      {"other keys", [](Timeline& t) { t.clips.edit(1).anim["opacity"] = twoKeys(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so that one change doesn't leak into the next.
    Timeline t = plain();
    c.change(t);
    EXPECT_EQ(SoundWorked(t), c.worked);
  }
}

}  // namespace
}  // namespace tulvo::engine
