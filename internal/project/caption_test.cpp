/*
 * Compares whole captions for a clip with every part filled, a still, sound alone and an upright
 * clip. Matching the full string pins the order of the parts, their separators and which ones are
 * left out.
 */
#include "internal/project/caption.h"

#include <gtest/gtest.h>

namespace tulvo::project {
namespace {

// The base for the clip cases: it has media but no audio, so its caption says "no sound" unless a
// case sets audio.
engine::Source clip() {
  engine::Source s;
  s.media = {
      engine::Media{.key = "plate", .kind = "plate", .label = "Plate", .url = "cache/a/plate.mp4"}};
  s.w = 1920;
  s.h = 1080;
  s.fps = 29.97;
  s.codec = "h264 High";
  return s;
}

TEST(Caption, SaysWhatTheSourceIs) {
  struct Case {
    const char* name;
    engine::Source src;
    double duration;
    const char* want;
  };
  engine::Source full = clip();
  full.camera = "Canon EOS R5";
  full.vfr = true;
  full.transfer = "hlg";
  full.audio = "cache/a/audio.m4a";
  full.channels = 2;
  full.index.cuts = {25, 50};
  full.index.luma.mean = 0.1;
  full.shot = "2024-03-05T14:07:09.000000Z";

  engine::Source still;
  still.still = true;
  still.media = clip().media;
  still.w = still.h = 800;
  still.codec = "png";
  // Too short to be a timestamp, so the caption repeats it as it stands.
  still.shot = "yesterday";

  // With no media and no width set, the caption starts with "Sound" and leaves out size and rate.
  engine::Source sound;
  sound.audio = "cache/s/audio.m4a";
  sound.codec = "";
  sound.index.luma.mean = 0.9;

  engine::Source portrait = clip();
  portrait.w = 1080;
  portrait.h = 1920;
  portrait.index.luma.mean = 0.7;
  portrait.shot = "2024-02-30T10:00:00Z";  // no such day: shown as written

  const Case cases[] = {
      {"everything", full, 125.9,
       "Clip from Canon EOS R5 · 1920×1080 landscape · 29.97 fps (variable, played steady) · 2:05 "
       "long · HDR (HLG), shown as Rec.709 · h264 High · sound, 2 channels · 2 shot changes · dark "
       "· "
       "shot 5 Mar 2024 14:07"},
      {"a still", still, 0, "Still · 800×800 square · png · shot yesterday"},
      {"sound only", sound, 48, "Sound · 0:48 long · sound, 1 channels · bright"},
      {"portrait", portrait, 3,
       "Clip · 1080×1920 portrait · 29.97 fps · 0:03 long · h264 High · no sound · bright · shot "
       "2024-02-30T10:00:00Z"},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(Caption(c.src, c.duration), c.want) << c.name;
}

}  // namespace
}  // namespace tulvo::project
