/*
 * Keeps the fixed table of synthesised effects and the exact lookup by id. A row joins the words
 * shown and searched by the listing, the moment that goes on the cut and a generator, which is
 * stored here and not run, so building the table makes no sound. The id also names the effect's
 * WAV file, and the listing finds an effect among the project's sources by that file name, so a
 * renamed id no longer matches a source brought in under the old one.
 */
#include "internal/audio/sfx.h"
#include "internal/server/audiofx/sfx_library.h"

namespace tulvo::audiofx {

using namespace audio;

const std::vector<SfxDef>& sfxLib() {
  // Built on the first call, which C++ makes safe across threads, and shared from then on, so
  // pointers to its entries stay good while the program runs. In the Whoosh and Riser rows the hit
  // repeats a generator argument (0.32 in whoosh_fast, 2 in riser), so the two change together. A
  // WAV file already there is used as it is, so a changed argument isn't heard on a machine that
  // has the file.
  static const std::vector<SfxDef> lib = {
      {"whoosh_fast", "whoosh",
       "a quick air whoosh across the frame, left to right, for a whip pan, a fast cut or a word "
       "flying in",
       0.32, [] { return Whoosh(0.6, 0.32, 350, 2600, 1); }},
      {"whoosh_slow", "whoosh",
       "a long, deep whoosh, for a slow push, a big move or a title drifting in", 0.9,
       [] { return Whoosh(1.5, 0.9, 180, 1400, -1); }},
      {"swish", "whoosh",
       "a short, bright swish, for small, quick moves: a word popping, a graphic sliding", 0.12,
       [] { return Whoosh(0.3, 0.12, 2500, 7000, 1); }},
      {"whoosh_hit", "whoosh", "a whoosh into a punchy hit on the cut", 0.5, WhooshHit},
      {"impact", "impact", "a tight, punchy hit with a short room: a cut on the beat, a title slam",
       0.005, [] { return Impact(1.4, 1); }},
      {"impact_heavy", "impact",
       "a huge cinematic hit with a long tail: the big reveal, a title card, the drop", 0.005,
       [] { return Impact(3, 2.2); }},
      {"sub_drop", "impact",
       "a sub-bass drop that falls away: under a cut to black, a reveal or the start of a section",
       0, SubDrop},
      {"boom", "impact",
       "a low, rolling boom, like distant thunder: weight under an establishing shot or a slow "
       "reveal",
       0.02, Boom},
      {"kick_808", "impact", "a long 808 kick: a single heavy beat to punctuate a cut or a word", 0,
       Kick808},
      {"braam", "impact",
       "a cinematic brass blast, dark and wide: trailers, a title, a turn in the story", 0.03,
       Braam},
      {"riser", "riser",
       "a two-second build of rising noise and tone that ends at its top: into a drop, a cut or a "
       "reveal",
       2, [] { return Riser(2); }},
      {"riser_long", "riser", "a four-second build, for a longer lift into a big moment", 4,
       [] { return Riser(4); }},
      {"reverse_swell", "riser",
       "a reversed swell that sucks in to its end: into a cut, a title or a hit", 1.5,
       ReverseSwell},
      {"pop", "ui", "a round, bubbly pop: words or stickers popping on, a bullet appearing", 0.003,
       Pop},
      {"click", "ui", "a crisp click: a cursor, a toggle, a counter ticking over", 0.002, Click},
      {"tick", "ui", "a soft, high tick: each word of a caption, a timer", 0.002, Tick},
      {"ding", "ui", "a bright bell: a point made, a tick in a list, the right answer", 0.003,
       Ding},
      {"type", "ui", "one keystroke: type it once per letter for words typing on", 0.002,
       Keystroke},
      {"glitch", "glitch",
       "a digital glitch, broken stutters and bit crush: a glitch transition, an error, a cut to "
       "something wrong",
       0, [] { return Glitch(0.55, 11); }},
      {"glitch_short", "glitch",
       "a quick digital blip of glitch: under a glitch frame or an RGB split hit", 0,
       [] { return Glitch(0.2, 23); }},
      {"static", "glitch",
       "a burst of radio static and crackle: a channel change, an old TV, a signal lost", 0,
       Static},
      {"zap", "glitch", "a laser zap sweeping down: a sci-fi hit, something switching on or off", 0,
       Zap},
      {"shutter", "foley", "a camera shutter: a freeze frame, a photo, a still", 0.004, Shutter},
      {"clap", "foley", "a hand clap: a beat, a point, applause of one", 0.004, Clap},
      {"heartbeat", "foley", "two heartbeats, low and close: tension, a held moment", 0.02,
       Heartbeat},
      {"rumble", "ambience", "six seconds of low, dark rumble to sit under tension or a slow build",
       0, Rumble},
  };
  return lib;
}

// Compares whole ids byte by byte, so a kind such as "whoosh" or another case finds nothing. The
// caller doesn't own the entry and must check for null before using it.
const SfxDef* SfxNamed(std::string_view id) {
  // Taken by reference because the address is returned: that of a loop copy would dangle.
  for (const SfxDef& d : sfxLib())
    if (d.ID == id) return &d;
  return nullptr;
}

}  // namespace tulvo::audiofx
