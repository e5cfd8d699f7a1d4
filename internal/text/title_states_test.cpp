#include "internal/text/title_states.h"

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "internal/engine/eval/transform.h"

namespace tulvo::text {
namespace {

using Lines = std::vector<std::vector<std::string>>;

// A set laid out as the layout would group it, without a face: every
// character 10 px wide, words one character apart, lines 100 px apart,
// left-aligned at x 0, at px 100.
titleSet setOf(const engine::Title& t, const Lines& lines) {
  titleSet set;
  set.ti = t;
  set.w = 1000;
  set.h = 1000;
  set.px = 100;
  set.by = t.by;
  if (set.by.empty()) set.by = t.path.size() >= 2 || !t.per.empty() ? "char" : "all";
  if (t.path.size() >= 2) set.by = "char";
  int word = 0, piece = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    double x = 0;
    for (const std::string& w : lines[static_cast<std::size_t>(i)]) {
      const bool chars = set.by == "char";
      const std::size_t pieces = chars ? w.size() : 1;
      for (std::size_t p = 0; p < pieces; ++p) {
        unit u;
        u.text = chars ? w.substr(p, 1) : w;
        u.width = 10.0 * static_cast<double>(u.text.size());
        u.cx = x + 10.0 * static_cast<double>(p) + u.width / 2;
        u.cy = 100.0 * i + 50;
        u.word = word;
        u.line = i;
        u.group = set.by == "all" ? 0 : set.by == "line" ? i : set.by == "word" ? word : piece;
        set.units.push_back(u);
        ++piece;
      }
      x += 10.0 * static_cast<double>(w.size()) + 10;
      ++word;
    }
  }
  set.words = word;
  // Each group's middle taken at its first unit: only paths read it here.
  for (const unit& u : set.units) set.mids.try_emplace(u.group, std::array<double, 2>{u.cx, u.cy});
  return set;
}

std::string show(const unitState& s) {
  std::ostringstream o;
  o << "{rot " << s.rot << " alpha " << s.alpha << " dx " << s.dx << " dy " << s.dy << " scale "
    << s.scale << " hi " << s.hi << " blur " << s.blur << "}";
  return o.str();
}

bool near(const unitState& a, const unitState& b) {
  auto eq = [](double x, double y) { return std::abs(x - y) < 1e-9; };
  return eq(a.rot, b.rot) && eq(a.alpha, b.alpha) && eq(a.dx, b.dx) && eq(a.dy, b.dy) &&
         eq(a.scale, b.scale) && a.hi == b.hi && eq(a.blur, b.blur);
}

const Lines kThreeWords{{"ab", "cd"}, {"ef"}};

TEST(TitleStates, StartsByGroupingAndWordTimes) {
  struct Case {
    std::string name, by;
    int64_t stagger;
    std::vector<int64_t> word_at;
    bool karaoke, path;
    std::vector<double> want;
  } cases[] = {
      // Units: ab, cd, ef as words; a b c d e f as characters.
      {"word, stagger from by", "word", 0, {}, false, false, {0, 3, 6}},
      {"word, own stagger", "word", 2, {}, false, false, {0, 2, 4}},
      {"line", "line", 0, {}, false, false, {0, 0, 5}},
      {"all", "all", 0, {}, false, false, {0, 0, 0}},
      {"char", "char", 0, {}, false, false, {0, 1, 2, 3, 4, 5}},
      // A path groups by characters but its own by is empty: all at once.
      {"path", "", 0, {}, false, true, {0, 0, 0, 0, 0, 0}},
      // Timed captions follow the word times by the grouping in force.
      {"captions all", "all", 0, {7, 20, 30}, false, false, {7, 7, 7}},
      {"captions line", "line", 0, {7, 20, 30}, false, false, {7, 7, 30}},
      {"captions word", "word", 0, {7, 20, 30}, false, false, {7, 20, 30}},
      {"captions past the list", "word", 0, {7}, false, false, {7, 10, 13}},
      {"captions char", "char", 0, {7, 20}, false, false, {7, 8, 20, 21, 21, 22}},
      // Karaoke keeps its own times; starts stay by group.
      {"karaoke", "word", 0, {7, 20, 30}, true, false, {0, 3, 6}},
  };
  for (const auto& c : cases) {
    engine::Title t;
    t.by = c.by;
    t.stagger = c.stagger;
    t.word_at = c.word_at;
    t.karaoke = c.karaoke;
    if (c.path) t.path = {{0, 0.5}, {1, 0.5}};
    const titleSet set = setOf(t, kThreeWords);
    EXPECT_EQ(starts(set, staggerOf(t)), c.want) << c.name;
  }
}

TEST(TitleStates, InMovesFollowTheStarts) {
  engine::Title t;
  t.by = "word";
  t.in = "fade";
  const titleSet set = setOf(t, kThreeWords);
  // Word k starts at 3k and fades over 8 frames: at frame 7 the words are
  // at p 7/8, 4/8 and 1/8; at frame 5 the last is not yet on.
  const auto got = states(set, 7, 100, 30);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_DOUBLE_EQ(got[0].alpha, 0.998046875);
  EXPECT_DOUBLE_EQ(got[1].alpha, 0.875);
  EXPECT_DOUBLE_EQ(got[2].alpha, 1 - std::pow(7.0 / 8, 3));
  EXPECT_EQ(states(set, 5, 100, 30)[2].alpha, 0);
}

TEST(TitleStates, KaraokeLightsEachWordUntilTheNext) {
  // Four words spread from in_len 0 to the out start 100 - 12, though no
  // out move is set: 0, 22, 44, 66.
  engine::Title t;
  t.karaoke = true;
  t.out_len = 12;
  const Lines four{{"a", "b", "c", "d"}};
  const titleSet sung = setOf(t, four);
  struct Case {
    int64_t f;
    std::vector<int> lit;    // words with hi and scale 1.06
    std::vector<int> shown;  // words not hidden
  } cases[] = {
      {-1, {}, {}},
      {0, {0}, {0}},
      {21, {0}, {0}},
      {22, {1}, {0, 1}},
      {66, {3}, {0, 1, 2, 3}},
      {99, {3}, {0, 1, 2, 3}},  // the last word stays lit to the clip's end
      {100, {}, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    const auto got = states(sung, c.f, 100, 30);
    for (int w = 0; w < 4; ++w) {
      const bool lit = std::ranges::count(c.lit, w) > 0;
      const bool on = std::ranges::count(c.shown, w) > 0;
      EXPECT_EQ(got[w].hi, lit) << "frame " << c.f << " word " << w;
      EXPECT_DOUBLE_EQ(got[w].scale, lit ? 1.06 : 1) << "frame " << c.f << " word " << w;
      EXPECT_EQ(got[w].alpha, on ? 1 : 0) << "frame " << c.f << " word " << w;
    }
  }

  // With an in move (pop, 8 frames) the words are at 8, 28, 48, 68 and each
  // pops in from its own time, lit meanwhile.
  engine::Title pop = t;
  pop.in = "pop";
  const auto at32 = states(setOf(pop, four), 32, 100, 30);
  EXPECT_EQ(at32[0].alpha, 1);
  EXPECT_FALSE(at32[0].hi);
  EXPECT_TRUE(at32[1].hi);
  EXPECT_DOUBLE_EQ(at32[1].alpha, 1);  // min(1, 3p) at p 0.5
  EXPECT_NEAR(at32[1].scale, 1.06 * (0.4 + 0.6 * 1.0876975), 1e-12);
  EXPECT_EQ(at32[2].alpha, 0);  // p < 0
  EXPECT_FALSE(at32[2].hi);

  // word_at entries win; the rest keep the even spread.
  engine::Title timed = t;
  timed.word_at = {0, 5};
  const auto at6 = states(setOf(timed, four), 6, 100, 30);
  EXPECT_FALSE(at6[0].hi);
  EXPECT_TRUE(at6[1].hi);
  EXPECT_EQ(at6[2].alpha, 0);  // waits for 2 * 88 / 4 = 44
}

TEST(TitleStates, PerMovesRunListedUnitsStaggered) {
  engine::Title t;
  t.by = "char";
  t.per = {
      {.units = {2, 5}, .stagger = 4, .prop = "y", .keys = {{.f = 0, .v = 0}, {.f = 10, .v = 1}}}};
  const titleSet set = setOf(t, {{"abcdefg"}});
  const auto got = states(set, 6, 100, 30);
  for (int i = 0; i < 7; ++i) {
    const double want = i == 2 ? 60 : i == 5 ? 20 : 0;  // unit 5 runs 4 frames behind
    EXPECT_DOUBLE_EQ(got[i].dy, want) << i;
    EXPECT_EQ(got[i].alpha, 1) << i;
  }

  struct Case {
    std::string name;
    engine::UnitMove move;
    int unitIndex;
    unitState want;
  } cases[] = {
      {"every unit, staggered by index",
       {.stagger = 2, .prop = "x", .keys = {{0, 0, ""}, {10, 1, ""}}},
       3,
       {.dx = 40}},
      {"the last listed place counts",
       {.units = {3, 1, 3}, .stagger = 2, .prop = "x", .keys = {{0, 0, ""}, {10, 1, ""}}},
       3,
       {.dx = 60}},
      {"not listed", {.units = {1}, .prop = "x", .keys = {{0, 5, ""}}}, 3, {}},
      {"rot in degrees", {.prop = "rot", .keys = {{0, 90, ""}}}, 3, {.rot = std::numbers::pi / 2}},
      {"scale", {.prop = "scale", .keys = {{0, 2, ""}}}, 3, {.scale = 2}},
      {"opacity", {.prop = "opacity", .keys = {{0, 0.25, ""}}}, 3, {.alpha = 0.25}},
      {"no keys keep rest", {.prop = "scale"}, 3, {}},
      {"other props", {.prop = "blur", .keys = {{0, 7, ""}}}, 3, {}},
  };
  for (const auto& c : cases) {
    engine::Title one;
    one.per = {c.move};
    const titleSet s = setOf(one, {{"abcdefg"}});
    unitState got1;
    perMoves(s, c.unitIndex, 10, got1);
    EXPECT_TRUE(near(got1, c.want)) << c.name << ": " << show(got1);
  }
}

TEST(TitleStates, TextOnAPath) {
  // "abcd" centred on a 200 px line across a 200 × 100 picture: the text
  // spans 80..120 of the block, so along 80 and left 80; lift 5.
  engine::Title t;
  t.path = {{0, 0.5}, {1, 0.5}};
  titleSet set = setOf(t, {{"abcd"}});
  for (unit& u : set.units) {
    u.cx += 80;
    u.cy = 40;
  }
  set.mids.clear();
  for (const unit& u : set.units) set.mids[u.group] = {u.cx, u.cy};
  set.lay = layPath(t.path, 200, 100);
  set.along = 80;
  set.left = 80;
  set.lift = 5;

  // At rest on the path each centre sits lift above the line at its x.
  auto got = states(set, 0, 100, 30);
  for (const unitState& s : got) EXPECT_TRUE(near(s, {.dy = 5})) << show(s);

  // Started at 0.5 the text's middle lies on the path's end: its second
  // half is gone.
  set.ti.path_start = 0.5;
  got = states(set, 0, 100, 30);
  EXPECT_TRUE(near(got[0], {.dx = 100, .dy = 5})) << show(got[0]);
  EXPECT_TRUE(near(got[1], {.dx = 100, .dy = 5})) << show(got[1]);
  EXPECT_EQ(got[2].alpha, 0);
  EXPECT_EQ(got[3].alpha, 0);

  // Keys run the text along: halfway between 0 and 0.5 at frame 5.
  set.ti.path_keys = {{.f = 0, .v = 0}, {.f = 10, .v = 0.5}};
  got = states(set, 5, 100, 30);
  EXPECT_TRUE(near(got[3], {.dx = 50, .dy = 5})) << show(got[3]);

  // Down a vertical path: turned a quarter clockwise, lifted to the right,
  // and an earlier scale about the group's middle kept out of the offset.
  titleSet down = set;
  down.ti.path = {{0.5, 0}, {0.5, 1}};
  down.ti.path_keys.clear();
  down.ti.path_start = 0;
  down.lay = layPath(down.ti.path, 100, 100);
  down.mids[0] = {90, 30};
  unitState s{.scale = 2};
  onPath(down, down.units[0], 0, s);  // cx 85, cy 40, d 85
  EXPECT_NEAR(s.rot, std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(s.dx, 50 + 5 - ((85 - 90) * 2 + 90), 1e-9);
  EXPECT_NEAR(s.dy, 85 - ((40 - 30) * 2 + 30), 1e-9);
  EXPECT_EQ(s.alpha, 1);
}

TEST(TitleStates, EmphasisAndTheOrderMovesCompose) {
  engine::Title t;
  const titleSet base = setOf(t, {{"a"}});
  struct Case {
    std::string emphasis;
    int64_t f;
    double fps;
    unitState want;
  } cases[] = {
      {"float", 5, 8, {.dy = 6}},          // 0.625 s: the bob's top
      {"pulse", 5, 32, {.scale = 1.035}},  // 0.15625 s: the pulse's peak
      {"float", 1, 0, {.dy = std::sin(2 * std::numbers::pi * 0.4) * 6}},  // fps below 1 is 1
      {"shake",
       3,
       30,
       {.dx = engine::Shake(0.1, 14).x * 2.5, .dy = engine::Shake(0.1, 14).y * 2.5}},
      {"none", 5, 8, {}},
      {"", 5, 8, {}},
  };
  for (const auto& c : cases) {
    titleSet set = base;
    set.ti.emphasis = c.emphasis;
    const auto got = states(set, c.f, 100, c.fps);
    EXPECT_TRUE(near(got[0], c.want)) << c.emphasis << ": " << show(got[0]);
  }

  // Factors multiply and offsets add: pop in, keyed scale and x, pulse.
  engine::Title all;
  all.in = "pop";
  all.in_len = 10;
  all.emphasis = "pulse";
  all.per = {{.prop = "scale", .keys = {{0, 2, ""}}}, {.prop = "x", .keys = {{0, 0.5, ""}}}};
  all.by = "word";
  const auto got = states(setOf(all, {{"a"}}), 5, 100, 32);
  EXPECT_NEAR(got[0].scale, (0.4 + 0.6 * 1.0876975) * 2 * 1.035, 1e-12);
  EXPECT_NEAR(got[0].dx, 50, 1e-12);
}

// Every frame of every run Steady answers gives the same states.
TEST(TitleStates, SteadyRunsDrawTheSameStates) {
  auto title = [](std::string in, std::string out, std::string by) {
    engine::Title t;
    t.in = std::move(in);
    t.out = std::move(out);
    t.by = std::move(by);
    return t;
  };
  std::vector<std::pair<std::string, engine::Title>> titles{
      {"still", title("", "", "")},
      {"fade in", title("fade", "", "")},
      {"words flicker in", title("flicker", "", "word")},
      {"chars out", title("", "zoom", "char")},
      {"in and out", title("rise", "slide_left", "line")},
      {"typewriter", title("typewriter", "", "char")},
  };
  engine::Title karaoke = title("", "fade", "word");
  karaoke.karaoke = true;
  titles.emplace_back("karaoke", karaoke);
  karaoke.in = "pop";
  titles.emplace_back("karaoke popping", karaoke);
  karaoke.word_at = {3, 9, 10};
  titles.emplace_back("karaoke timed", karaoke);
  karaoke.in.clear();
  karaoke.word_at = {3, 9, 10, 10};
  titles.emplace_back("karaoke timed, no in", karaoke);
  engine::Title captions = title("slide_up", "", "char");
  captions.word_at = {4, 4, 12};
  titles.emplace_back("captions", captions);
  engine::Title path = title("", "", "");
  path.path = {{0, 0.5}, {1, 0.5}};
  titles.emplace_back("path", path);

  const int64_t n = 60;
  for (const auto& [name, t] : titles) {
    titleSet set = setOf(t, kThreeWords);
    if (!t.path.empty()) set.lay = layPath(t.path, 1000, 1000);
    int64_t runs = 0;
    for (int64_t f = -2; f < n + 3; ++f) {
      const auto [a, b] = Steady(set, f, n);
      ASSERT_TRUE(a <= f && f < b) << name << " frame " << f;
      if (a != f || b != f + 1) ++runs;
      const auto want = states(set, f, n, 30);
      for (int64_t g = a; g < b; ++g) {
        const auto other = states(set, g, n, 30);
        for (std::size_t i = 0; i < want.size(); ++i)
          ASSERT_TRUE(near(other[i], want[i]))
              << name << ": frame " << g << " of [" << a << ", " << b << ") around " << f
              << ", unit " << i << ": " << show(other[i]) << " vs " << show(want[i]);
      }
    }
    EXPECT_GT(runs, 0) << name << " finds no run at all";
  }
}

TEST(TitleStates, SteadyCases) {
  using Run = std::array<int64_t, 2>;
  const int64_t n = 50;
  engine::Title still;
  const titleSet plain = setOf(still, kThreeWords);
  for (int64_t f = 0; f < n; ++f) EXPECT_EQ(Steady(plain, f, n), (Run{0, n})) << f;
  EXPECT_EQ(Steady(plain, n, n), (Run{n, n + 1}));
  EXPECT_EQ(Steady(plain, n + 7, n), (Run{n + 7, n + 8}));

  engine::Title fade;
  fade.in = "fade";
  const titleSet faded = setOf(fade, kThreeWords);
  for (int64_t f = 0; f < 8; ++f) EXPECT_EQ(Steady(faded, f, n), (Run{f, f + 1})) << f;
  for (int64_t f = 8; f < n; ++f) EXPECT_EQ(Steady(faded, f, n), (Run{8, n})) << f;

  engine::Title out = still;
  out.out = "fade";
  out.out_len = 10;
  const titleSet outs = setOf(out, kThreeWords);
  EXPECT_EQ(Steady(outs, 39, n), (Run{0, 40}));
  EXPECT_EQ(Steady(outs, 40, n), (Run{40, 41}));
  EXPECT_EQ(Steady(outs, 49, n), (Run{49, 50}));

  // Karaoke without an in move changes only at the first whole frame of
  // each word's time.
  engine::Title k;
  k.karaoke = true;
  const titleSet sung = setOf(k, kThreeWords);  // times 0, 16.67, 33.33
  EXPECT_EQ(Steady(sung, 5, n), (Run{0, 17}));
  EXPECT_EQ(Steady(sung, 17, n), (Run{17, 34}));
  EXPECT_EQ(Steady(sung, 40, n), (Run{34, n}));

  // Anything that moves on every frame gives single frames.
  engine::Title pulse = still;
  pulse.emphasis = "pulse";
  engine::Title keyed = still;
  keyed.path_keys = {{.f = 0, .v = 0}};
  engine::Title per = still;
  per.per = {{.prop = "x"}};
  for (const engine::Title& t : {pulse, keyed, per}) {
    const titleSet set = setOf(t, kThreeWords);
    for (int64_t f = 0; f < n; f += 7) EXPECT_EQ(Steady(set, f, n), (Run{f, f + 1})) << f;
  }

  // No units: only a fill draws anything steady.
  const titleSet blank = setOf(still, {});
  EXPECT_EQ(Steady(blank, 3, n), (Run{3, 4}));
  engine::Title filled = still;
  filled.fill = "#102030";
  EXPECT_EQ(Steady(setOf(filled, {}), 3, n), (Run{0, n}));
}

}  // namespace
}  // namespace tulvo::text
