/*
 * Pins down how clips are named and classified. Small builders make clips with just the fields a
 * case needs, and tables pair each input with the expected name or verdict. The cases sit mostly
 * at borders: text at the length limit, layers one field away from plain, and clips with both a
 * title and a source.
 */
#include <string>

#include <gtest/gtest.h>

#include "internal/engine/model/clips.h"

namespace tulvo::engine {
namespace {

Clip clipOn(std::string track, std::string src) {
  Clip c;
  c.track = std::move(track);
  c.src = std::move(src);
  return c;
}

Clip titled(std::string text) {
  Clip c = clipOn("V2", "");
  c.title.emplace().text = std::move(text);
  return c;
}

TEST(ClipName, NamesTheClipForMessages) {
  Source named;
  named.id = "s1";
  named.name = "Interview";
  Source unnamed;
  unnamed.id = "s2";
  Sources table(Sources::Map{{"s1", named}, {"s2", unnamed}});

  Clip motion = clipOn("V3", "");
  motion.motion.emplace().name = "counter";
  Clip adjustment = clipOn("V4", "");
  adjustment.adjustment = true;
  Clip titleOverSource = titled("Hi");
  // With both a title and a source set, the title has to win in the name.
  titleOverSource.src = "s1";

  const std::string forty(40, 'a');
  // Forty characters are kept whole; from forty-one on, 39 and an ellipsis remain, so the result
  // is forty again.
  const std::string cut = std::string(39, 'a') + "…";
  std::string fortyOneCodePoints;
  // "é" takes two bytes in UTF-8, so these 41 characters are 82 bytes. A cut that counted bytes
  // would come too early; the expected text keeps 39 * 2 = 78 bytes.
  for (int i = 0; i < 41; ++i) fortyOneCodePoints += "é";

  struct Case {
    Clip c;
    std::string want;
  } cases[] = {
      {clipOn("V1", "s1"), "Interview on V1"},
      {clipOn("A1", "s2"), "s2 on A1"},
      {clipOn("V1", "gone"), "gone on V1"},
      {clipOn("V1", ""), " on V1"},
      {titled("Hello"), "the title “Hello” on V2"},
      {titled(forty), "the title “" + forty + "” on V2"},
      {titled(forty + "b"), "the title “" + cut + "” on V2"},
      {titled(fortyOneCodePoints),
       "the title “" + fortyOneCodePoints.substr(0, 39 * 2) + "…” on V2"},
      {titleOverSource, "the title “Hi” on V2"},
      {motion, "the motion clip counter on V3"},
      {adjustment, "the adjustment layer on V4"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClipName(table, c.c), c.want);
}

TEST(Plain, OnlyALayerThatPlacesNothing) {
  auto layer = [](double opacity, double scale, std::string blend = "") {
    Layer l;
    l.opacity = opacity;
    l.scale = scale;
    l.blend = std::move(blend);
    return l;
  };
  Layer moved = layer(1, 1);
  moved.x = 0.1;
  Layer pinned = layer(1, 1);
  pinned.pin = std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1};
  Layer emptyPin = layer(1, 1);
  // The pin is present but holds no numbers, which is not equal to an absent pin and still has to
  // count as plain.
  emptyPin.pin.emplace();
  Layer matted = layer(1, 1, "normal");
  // Blend is "normal" here so that only the matte can make the layer differ from a plain one.
  matted.matte = "luma";
  Layer tiled = layer(1, 1);
  tiled.tile = true;

  EXPECT_TRUE(Plain(nullptr));
  struct Case {
    Layer l;
    bool plain;
  } cases[] = {
      {layer(1, 1), true},
      {layer(1, 1, "normal"), true},
      {layer(0.99, 1, "normal"), false},
      {layer(1, 1.01), false},
      {layer(1, 1, "screen"), false},
      {layer(0, 0), false},
      {moved, false},
      {pinned, false},
      {emptyPin, true},
      {matted, false},
      {tiled, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Plain(&c.l), c.plain) << jsonform::toJSON(c.l);
}

TEST(Chains, LeaveOutThePluginsSwitchedOff) {
  Clip c;
  // The last value of each entry is the off flag, so "b" drops out and "a" and "c" keep their
  // order.
  c.ofx = {{"a", {}, false}, {"b", {}, true}, {"c", {}, false}};
  c.sound_plugins = {{"x", {}, true}};
  auto on = OFXOn(c);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0].plugin, "a");
  EXPECT_EQ(on[1].plugin, "c");
  EXPECT_TRUE(SoundPluginsOn(c).empty());
}

TEST(Made, ClipsWithoutAPictureOfTheirOwn) {
  Clip plain = clipOn("V1", "s1");
  plain.at = 10;
  plain.len = 5;
  // The clip covers frames 10 to 14, so its end, 10 + 5 = 15, is the first frame after it.
  EXPECT_EQ(End(plain), 15);
  EXPECT_FALSE(Made(plain));
  EXPECT_TRUE(Made(titled("x")));
  Clip adj;
  adj.adjustment = true;
  EXPECT_TRUE(Made(adj));
  Clip motion;
  motion.motion.emplace();
  EXPECT_TRUE(Made(motion) && IsMotion(motion) && !IsTitle(motion));
}

}  // namespace
}  // namespace tulvo::engine
