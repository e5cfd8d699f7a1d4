#include "internal/text/moves.h"

#include <string>

#include <gtest/gtest.h>

namespace tulvo::text {
namespace {

void expectState(const unitState& got, const unitState& want, const std::string& where) {
  EXPECT_NEAR(got.rot, want.rot, 1e-9) << where;
  EXPECT_NEAR(got.alpha, want.alpha, 1e-9) << where;
  EXPECT_NEAR(got.dx, want.dx, 1e-9) << where;
  EXPECT_NEAR(got.dy, want.dy, 1e-9) << where;
  EXPECT_NEAR(got.scale, want.scale, 1e-9) << where;
  EXPECT_EQ(got.hi, want.hi) << where;
  EXPECT_NEAR(got.blur, want.blur, 1e-9) << where;
}

// Every in move on a unit starting at frame 2 with in_len 0 (8 frames), and
// every out move of 10 frames on a 100-frame clip, at px 100: on either side
// of each bound (before, start, middle, last frame of the move, after).
TEST(Moves, InAndOutTables) {
  struct Case {
    std::string in, out;
    double f;
    unitState want;
  } cases[] = {
      {"fade", "", 1, {.alpha = 0}},
      {"fade", "", 2, {.alpha = 0}},
      {"fade", "", 6, {.alpha = 0.875}},
      {"fade", "", 9, {.alpha = 0.998046875}},
      {"fade", "", 10, {}},
      {"rise", "", 1, {.alpha = 0}},
      {"rise", "", 2, {.alpha = 0, .dy = 60}},
      {"rise", "", 6, {.alpha = 0.875, .dy = 7.5}},
      {"rise", "", 9, {.alpha = 0.998046875, .dy = 0.1171875}},
      {"rise", "", 10, {}},
      {"pop", "", 1, {.alpha = 0}},
      {"pop", "", 2, {.alpha = 0, .scale = 0.4}},
      {"pop", "", 6, {.scale = 1.0526185}},  // back overshoots
      {"pop", "", 9, {.scale = 1.0127863984375}},
      {"pop", "", 10, {}},
      {"slam", "", 1, {.alpha = 0}},
      {"slam", "", 2, {.alpha = 0, .scale = 2.2}},
      {"slam", "", 6, {.scale = 1.15}},
      {"slam", "", 9, {.scale = 1.00234375}},
      {"slam", "", 10, {}},
      {"blur", "", 1, {.alpha = 0}},
      {"blur", "", 2, {.alpha = 0, .scale = 1.15, .blur = 1}},
      {"blur", "", 6, {.alpha = 0.875, .scale = 1.01875, .blur = 0.125}},
      {"blur", "", 9, {.alpha = 0.998046875, .scale = 1.00029296875, .blur = 0.001953125}},
      {"blur", "", 10, {}},
      {"drop", "", 1, {.alpha = 0}},
      {"drop", "", 2, {.alpha = 0, .dy = -120}},
      {"drop", "", 6, {.dy = 10.5237}},  // overshoots below rest, then settles
      {"drop", "", 9, {.dy = 2.5572796875}},
      {"drop", "", 10, {}},
      // The frame's number r is 0.057 at 2, 0.626 at 6, 0.460 at 9: dim while
      // p is below it.
      {"flicker", "", 1, {.alpha = 0}},
      {"flicker", "", 2, {.alpha = 0.15}},
      {"flicker", "", 6, {.alpha = 0.15}},
      {"flicker", "", 9, {}},
      {"flicker", "", 10, {}},
      {"slide_up", "", 1, {.alpha = 0}},
      {"slide_up", "", 2, {.alpha = 0, .dy = 100}},
      {"slide_up", "", 6, {.alpha = 0.875, .dy = 12.5}},
      {"slide_up", "", 9, {.alpha = 0.998046875, .dy = 0.1953125}},
      {"slide_up", "", 10, {}},
      {"slide_down", "", 1, {.alpha = 0}},
      {"slide_down", "", 2, {.alpha = 0, .dy = -100}},
      {"slide_down", "", 6, {.alpha = 0.875, .dy = -12.5}},
      {"slide_down", "", 9, {.alpha = 0.998046875, .dy = -0.1953125}},
      {"slide_down", "", 10, {}},
      {"slide_left", "", 1, {.alpha = 0}},
      {"slide_left", "", 2, {.alpha = 0, .dx = 150}},
      {"slide_left", "", 6, {.alpha = 0.875, .dx = 18.75}},
      {"slide_left", "", 9, {.alpha = 0.998046875, .dx = 0.29296875}},
      {"slide_left", "", 10, {}},
      {"slide_right", "", 1, {.alpha = 0}},
      {"slide_right", "", 2, {.alpha = 0, .dx = -150}},
      {"slide_right", "", 6, {.alpha = 0.875, .dx = -18.75}},
      {"slide_right", "", 9, {.alpha = 0.998046875, .dx = -0.29296875}},
      {"slide_right", "", 10, {}},
      {"typewriter", "", 1, {.alpha = 0}},
      {"typewriter", "", 2, {}},
      {"typewriter", "", 9, {}},
      {"spin", "", 1, {.alpha = 0}},  // unknown: only the wait before the start
      {"spin", "", 6, {}},

      // Out moves start at n - lo = 90; q is held at 1 past the clip.
      {"", "fade", 89, {}},
      {"", "fade", 90, {}},
      {"", "fade", 95, {.alpha = 0.875}},
      {"", "fade", 99, {.alpha = 0.271}},
      {"", "fade", 110, {.alpha = 0}},
      {"", "pop", 89, {}},
      {"", "pop", 90, {}},
      {"", "pop", 95, {.alpha = 0.5, .scale = 0.925}},
      {"", "pop", 99, {.alpha = 0.1, .scale = 0.5626}},
      {"", "pop", 110, {.alpha = 0, .scale = 0.4}},
      {"", "zoom", 89, {}},
      {"", "zoom", 90, {}},
      {"", "zoom", 95, {.alpha = 0.875, .scale = 1.1125}},
      {"", "zoom", 99, {.alpha = 0.271, .scale = 1.6561}},
      {"", "zoom", 110, {.alpha = 0, .scale = 1.9}},
      {"", "blur", 89, {}},
      {"", "blur", 90, {}},
      {"", "blur", 95, {.alpha = 0.875, .blur = 0.125}},
      {"", "blur", 99, {.alpha = 0.271, .blur = 0.729}},
      {"", "blur", 110, {.alpha = 0, .blur = 1}},
      {"", "slide_up", 89, {}},
      {"", "slide_up", 90, {}},
      {"", "slide_up", 95, {.alpha = 0.875, .dy = -12.5}},
      {"", "slide_up", 99, {.alpha = 0.271, .dy = -72.9}},
      {"", "slide_up", 110, {.alpha = 0, .dy = -100}},
      {"", "slide_down", 89, {}},
      {"", "slide_down", 90, {}},
      {"", "slide_down", 95, {.alpha = 0.875, .dy = 12.5}},
      {"", "slide_down", 99, {.alpha = 0.271, .dy = 72.9}},
      {"", "slide_down", 110, {.alpha = 0, .dy = 100}},
      {"", "slide_left", 89, {}},
      {"", "slide_left", 90, {}},
      {"", "slide_left", 95, {.alpha = 0.875, .dx = -18.75}},
      {"", "slide_left", 99, {.alpha = 0.271, .dx = -109.35}},
      {"", "slide_left", 110, {.alpha = 0, .dx = -150}},
      {"", "slide_right", 89, {}},
      {"", "slide_right", 90, {}},
      {"", "slide_right", 95, {.alpha = 0.875, .dx = 18.75}},
      {"", "slide_right", 99, {.alpha = 0.271, .dx = 109.35}},
      {"", "slide_right", 110, {.alpha = 0, .dx = 150}},
      {"", "spin", 99, {}},

      // Both on a clip too short for them to part: the factors multiply.
      {"fade", "blur", 96, {.alpha = 0.875 * 0.784, .blur = 0.216}},
      {"blur",
       "blur",
       93,
       {.alpha = 0.330078125 * 0.973, .scale = 1.10048828125, .blur = 0.669921875}},
  };
  for (const auto& c : cases) {
    engine::Title t;
    t.in = c.in;
    t.out = c.out;
    t.out_len = 10;
    const double start = c.in.empty() || c.out.empty() ? 2 : 92;
    unitState got;
    inOutMoves(t, c.f, start, 100, 100, got);
    expectState(got, c.want, c.in + "/" + c.out + " at " + std::to_string(c.f));
  }
}

TEST(Moves, LengthsStaggerAndWordTimes) {
  auto title = [](std::string in, int64_t in_len, std::string out, int64_t out_len) {
    engine::Title t;
    t.in = std::move(in);
    t.in_len = in_len;
    t.out = std::move(out);
    t.out_len = out_len;
    return t;
  };
  // A length below 1 means 8 only when its move is set.
  EXPECT_EQ(inLength(title("fade", 0, "", 0)), 8);
  EXPECT_EQ(inLength(title("fade", 12, "", 0)), 12);
  EXPECT_EQ(inLength(title("", 5, "", 0)), 5);
  EXPECT_EQ(inLength(title("", 0, "", 0)), 0);
  EXPECT_EQ(outLength(title("", 0, "zoom", -3)), 8);
  EXPECT_EQ(outLength(title("", 0, "", 6)), 6);

  struct Stagger {
    std::string by;
    int64_t stagger;
    double want;
  } staggers[] = {
      {"word", 0, 3}, {"char", 0, 1}, {"line", 0, 5}, {"all", 0, 0},
      {"", 0, 0},     {"word", 2, 2}, {"", 4, 4},
  };
  for (const auto& s : staggers) {
    engine::Title t;
    t.by = s.by;
    t.stagger = s.stagger;
    EXPECT_EQ(staggerOf(t), s.want) << s.by << " " << s.stagger;
  }

  // Karaoke spreads the words from the in length to the out start, and a
  // move's unset length still counts there as it stands.
  engine::Title k = title("pop", 0, "", 12);
  for (int64_t w = 0; w < 4; ++w) EXPECT_EQ(karaokeTime(k, w, 4, 100), 8 + w * 20) << w;
  k.word_at = {0, 10};
  EXPECT_EQ(karaokeTime(k, 0, 4, 100), 0);
  EXPECT_EQ(karaokeTime(k, 1, 4, 100), 10);
  EXPECT_EQ(karaokeTime(k, 3, 4, 100), 68);
  EXPECT_EQ(karaokeTime(title("", 0, "", 0), 1, 0, 50), 50);  // no words: one share

  // Timed captions go on from the last entry by the stagger.
  engine::Title c;
  c.word_at = {5, 20};
  EXPECT_EQ(captionTime(c, 3, 0), 5);
  EXPECT_EQ(captionTime(c, 3, 1), 20);
  EXPECT_EQ(captionTime(c, 3, 3), 26);
}

}  // namespace
}  // namespace tulvo::text
