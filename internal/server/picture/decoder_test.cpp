#include "internal/server/picture/decoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "internal/engine/eval/speed.h"
#include "internal/server/picture/comp_fixture_test.h"
#include "internal/testdir/program_dir.h"
#include "internal/testdir/testdir.h"

namespace tulvo::picture {
namespace {

namespace fs = std::filesystem;
using testing::FFmpegChildren;
using testing::MakeMedia;

constexpr int W = 64, H = 36;
constexpr int64_t kCount = 100;  // frames of the counting clip

// Media made once: "count.mkv", lossless 4:2:0 whose grey level codes its
// frame number (Y = 16 + 2n); "vfr.mkv", the same with frames 50 to 74
// left out, so 49 is held for a second; "deep.mkv", 10-bit 4:2:2 whose
// grey rises by one 10-bit step a column; "alpha.png", opaque red on its
// left half and clear on its right; "stacked.mkv", red above and below it
// the alpha as grey, white on the left and black on the right; "gop.mp4",
// the counting clip as lossless H.264 with a key frame every 10 frames and
// B-frames between.
const std::string& media() {
  static testdir::TempDir* dir = [] {
    auto* d = testdir::ProgramTempDir("tulvo-dec-media");
    const std::string size = fmt::format("s={}x{}", W, H);
    MakeMedia({"-f", "lavfi", "-i",
               "color=black:" + size + ":r=25:d=4,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128",
               "-c:v", "ffv1", *d / "count.mkv"});
    MakeMedia({"-i", *d / "count.mkv", "-vf", "select='not(between(n,50,74))'", "-fps_mode", "vfr",
               "-c:v", "ffv1", *d / "vfr.mkv"});
    MakeMedia({"-i", *d / "count.mkv", "-c:v", "libx264", "-qp", "0", "-g", "10", "-keyint_min",
               "10", "-bf", "2", "-sc_threshold", "0", "-pix_fmt", "yuv420p", *d / "gop.mp4"});
    MakeMedia({"-f", "lavfi", "-i",
               "color=black:" + size + ":r=25:d=1,format=yuv422p10le,geq=lum='64+X':cb=512:cr=512",
               "-c:v", "ffv1", *d / "deep.mkv"});
    MakeMedia({"-f", "lavfi", "-i",
               "color=black:" + size + ",format=rgba,geq=r=255:g=0:b=0:a='255*lt(X,32)'",
               "-frames:v", "1", *d / "alpha.png"});
    MakeMedia({"-f", "lavfi", "-i",
               fmt::format("color=black:s={}x{}:r=25:d=1,format=gbrp,geq=r='if(lt(Y,{}),255,255*"
                           "lt(X,32))':g='if(lt(Y,{}),0,255*lt(X,32))':b='if(lt(Y,{}),0,255*lt(X,"
                           "32))',scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                           W, 2 * H, H, H, H),
               "-c:v", "ffv1", *d / "stacked.mkv"});
    return d;
  }();
  return dir->path;
}

engine::Source sourceOf(const std::string& file, bool still = false) {
  engine::Source s;
  s.id = "s";
  s.frames = still ? 1 : kCount;
  s.fps = 25;
  s.w = W;
  s.h = H;
  s.still = still;
  s.media = {{"plate", "video", "", 0, media() + "/" + file}};
  return s;
}

engine::Clip clip(int64_t at, int64_t in, int64_t len, double speed = 0) {
  engine::Clip c;
  c.id = "c";
  c.at = at;
  c.in = in;
  c.len = len;
  c.speed = speed;
  return c;
}

struct Opened {
  CompOpts o{.W = W, .H = H, .FPS = 25};
  Spaces spaces;
  engine::Source s;
  engine::Clip c;
  errs::Result<std::unique_ptr<Decoder>> open(std::stop_token stop, int64_t f) const {
    const DecodeFor d{
        .O = o, .spaces = spaces, .file = [](std::string_view u) { return std::string(u); }};
    const Layer l{.C = &c, .Src = &s, .A = c.at, .B = c.at + c.len};
    return decoder(stop, d, l, f);
  }
};

// The frame number the counting clip's picture shows.
int64_t number(const text::Pic& p) {
  return std::llround(p.P[(size_t(10) * W + 10) * 4] * 219 / 2);
}

TEST(Decoder, EachPictureShowsTheSourceFrameOfItsTimelineFrame) {
  engine::Clip frozen = clip(10, 30, 20);
  frozen.freeze = true;
  // Up at speed 3, then back down at 3, through a ramp file.
  engine::Clip ramp = clip(10, 30, 40);
  ramp.anim["speed"] = {engine::Key{.f = 0, .v = 3}, engine::Key{.f = 39, .v = -3}};
  engine::Clip steps = clip(10, 20, 30);
  steps.fx.push_back(engine::Effect{.kind = "steps", .amount = 1, .speed = 3});
  engine::Clip eased = clip(10, 5, 30);
  eased.anim["speed"] = {engine::Key{.f = 0, .v = 0.5}, engine::Key{.f = 29, .v = 2}};
  struct Case {
    const char* name;
    engine::Clip c;
    int64_t from;  // the first frame asked
    const char* file = "count.mkv";
  };
  const std::vector<Case> cases = {
      {"forward", clip(10, 20, 40), 10},
      {"forward from later", clip(10, 20, 40), 25},
      {"at speed 2", clip(10, 20, 40, 2), 10},
      {"backwards", clip(10, 20, 40, -1), 10},
      {"backwards at 1.5 from later", clip(10, 20, 40, -1.5), 20},
      {"frozen", frozen, 12},
      {"a ramp there and back", ramp, 10},
      {"a ramp there and back from later", ramp, 30},
      {"on steps", steps, 10},
      {"an eased ramp", eased, 10},
      // Seeking to a clip's first frame itself, on a key frame or beside one.
      {"on a key frame", clip(10, 20, 15), 10, "gop.mp4"},
      {"a frame before a key frame", clip(10, 19, 15), 10, "gop.mp4"},
      {"a frame after a key frame", clip(10, 21, 15), 10, "gop.mp4"},
      {"from later, on a key frame", clip(10, 20, 25), 20, "gop.mp4"},
      {"at speed 2 from a key frame", clip(10, 40, 15, 2), 10, "gop.mp4"},
  };
  for (const Case& k : cases) {
    Opened op{.s = sourceOf(k.file), .c = k.c};
    auto dec = op.open({}, k.from);
    ASSERT_TRUE(dec) << k.name << ": " << dec.error().message();
    for (int64_t f = k.from; f < k.c.at + k.c.len; ++f) {
      auto pic = (*dec)->frameAt(f);
      ASSERT_TRUE(pic) << k.name << " at " << f << ": " << pic.error().message();
      const int64_t want = std::llround(engine::SrcFrame(k.c, double(f - k.c.at)));
      ASSERT_EQ(number(**pic), want) << k.name << " at " << f;
    }
    if (k.c.freeze) {
      EXPECT_EQ(FFmpegChildren(), 0) << "a frozen clip's process ends";
    }
  }
}

TEST(Decoder, ABackwardsClipReadInPiecesShowsTheFramesOfOneWholeReading) {
  struct Case {
    const char* name;
    engine::Clip c;
    int64_t from;
  };
  const std::vector<Case> cases = {
      {"at speed 1", clip(10, 20, 60, -1), 10},
      {"at speed 1.5 from later", clip(10, 10, 40, -1.5), 13},
      {"at speed 0.7", clip(10, 30, 60, -0.7), 10},
  };
  for (const Case& k : cases) {
    // Told of a 4K file, the decoder reads the same 64 × 36 frames in
    // pieces of a few frames.
    std::vector<int64_t> whole, pieces;
    for (auto* shown : {&whole, &pieces}) {
      Opened op{.s = sourceOf("count.mkv"), .c = k.c};
      if (shown == &pieces) std::tie(op.s.w, op.s.h) = std::pair{3840, 2160};
      auto dec = op.open({}, k.from);
      ASSERT_TRUE(dec) << k.name << ": " << dec.error().message();
      for (int64_t f = k.from; f < k.c.at + k.c.len; ++f) {
        auto pic = (*dec)->frameAt(f);
        ASSERT_TRUE(pic) << k.name << " at " << f << ": " << pic.error().message();
        shown->push_back(number(**pic));
      }
    }
    ASSERT_LT(PieceFrames(-k.c.speed, 3840, 2160), k.c.len / 2) << k.name;
    EXPECT_EQ(pieces, whole) << k.name;
  }
  EXPECT_EQ(FFmpegChildren(), 0) << "every piece's process ended";
}

TEST(Decoder, AGapInTheFootageIsCountedFromTheSeek) {
  // The other entry holds frame 49 over what would be 50 to 74.
  Opened op{.s = sourceOf("count.mkv"), .c = clip(0, 60, 30)};
  op.s.gap = 1;
  op.s.media.push_back({"vfr", "video", "", 0, media() + "/vfr.mkv"});
  op.c.media = "vfr";
  auto dec = op.open({}, 0);
  ASSERT_TRUE(dec) << dec.error().message();
  for (int64_t f = 0; f < 30; ++f) {
    auto pic = (*dec)->frameAt(f);
    ASSERT_TRUE(pic) << pic.error().message();
    ASSERT_EQ(number(**pic), f + 60 < 75 ? 49 : f + 60) << "at " << f;
  }
}

TEST(Decoder, NoFrameFailsAndPastTheEndTheLastPictureHolds) {
  Opened none{.s = sourceOf("count.mkv"), .c = clip(0, 400, 10)};
  auto dec = none.open({}, 0);
  ASSERT_TRUE(dec) << dec.error().message();
  auto pic = (*dec)->frameAt(0);
  ASSERT_FALSE(pic);
  EXPECT_EQ(pic.error().message(), "no picture: end of file");

  Opened past{.s = sourceOf("count.mkv"), .c = clip(0, 95, 20)};
  dec = past.open({}, 0);
  ASSERT_TRUE(dec) << dec.error().message();
  for (int64_t f = 0; f < 20; ++f) {
    pic = (*dec)->frameAt(f);
    ASSERT_TRUE(pic) << pic.error().message();
    EXPECT_EQ(number(**pic), std::min<int64_t>(95 + f, kCount - 1)) << "at " << f;
  }
  // Forward only: an earlier frame gives the last picture again.
  pic = (*dec)->frameAt(2);
  ASSERT_TRUE(pic);
  EXPECT_EQ(number(**pic), kCount - 1);

  // A ramp whose frames lie beyond the file has none to read.
  Opened ramp{.s = sourceOf("count.mkv"), .c = clip(0, 400, 10)};
  ramp.c.anim["speed"] = {engine::Key{.f = 0, .v = -1}};
  dec = ramp.open({}, 0);
  ASSERT_TRUE(dec) << dec.error().message();
  pic = (*dec)->frameAt(0);
  ASSERT_FALSE(pic);
  EXPECT_EQ(pic.error().message(), "no picture");
}

TEST(Decoder, ReadingByTurnsHandsOverTheRightPictureOfEachTurn) {
  // Stretches of 4 frames from 3, every third from the second: 7-10,
  // 19-22, 31-34, ... The pattern repeats before its first frame too.
  const Turns turns{.First = 3, .Len = 4, .Every = 3, .At = 1};
  struct Case {
    const char* name;
    engine::Clip c;
    int64_t from;  // the first frame asked, or the first of the turns from it
  };
  const std::vector<Case> cases = {
      {"from a turn's first frame", clip(0, 20, 60), 7},
      {"from inside a turn", clip(0, 20, 60), 9},
      {"opened between turns", clip(0, 20, 60), 12},
      {"opened before the first frame", clip(0, 20, 60), 0},
      {"a clip starting mid-turn", clip(8, 10, 50), 8},
      // Source frames run out at 99: the last picture holds after them.
      {"past the end", clip(0, 40, 80), 7},
      {"from near the end", clip(0, 80, 40), 7},
  };
  for (const Case& k : cases) {
    Opened op{.s = sourceOf("count.mkv"), .c = k.c};
    op.o.Only = turns;
    auto dec = op.open({}, k.from);
    ASSERT_TRUE(dec) << k.name << ": " << dec.error().message();
    int asked = 0;
    for (int64_t f = turns.NextFrom(k.from); f < k.c.at + k.c.len; f = turns.NextFrom(f + 1)) {
      auto pic = (*dec)->frameAt(f);
      ASSERT_TRUE(pic) << k.name << " at " << f << ": " << pic.error().message();
      ASSERT_EQ(number(**pic), std::min<int64_t>(k.c.in + f - k.c.at, kCount - 1))
          << k.name << " at " << f;
      ++asked;
    }
    EXPECT_GT(asked, 8) << k.name;
  }
}

TEST(Decoder, CompositorsByTurnsShareOneReadingWhereItsFramesFit) {
  // Three compositors drawing stretches of 4 frames from 3 at once, each
  // checking the picture of every frame of its turns; the third in "one
  // asks nothing" only draws other layers, so the reading must let its
  // frames go rather than wait for it.
  const Turns turns{.First = 3, .Len = 4, .Every = 3};
  struct Case {
    const char* name;
    engine::Clip c;
    size_t budget;
    int sharing;  // clips read once
    bool thirdAsks = true;
  };
  const std::vector<Case> cases = {
      {"read once", clip(0, 20, 60), size_t(1) << 20, 1},
      {"a clip starting mid-turn", clip(8, 10, 50), size_t(1) << 20, 1},
      // Source frames run out at 99: the last picture holds after them.
      {"past the end", clip(0, 40, 80), size_t(1) << 20, 1},
      {"one asks nothing", clip(0, 20, 60), size_t(1) << 20, 1, false},
      {"too big for the budget: each its own", clip(0, 40, 80), 1000, 0},
  };
  for (const Case& k : cases) {
    const int64_t end = k.c.at + k.c.len;
    std::stop_source stop;
    auto reads = std::make_shared<SharedReads>(stop.get_token(), turns, end, k.budget);
    std::vector<std::string> wrong(3);
    std::atomic<int> sharing = 0;
    std::vector<std::thread> drawers;
    for (int w = 0; w < 3; ++w)
      drawers.emplace_back([&, w] {
        Opened op{.s = sourceOf("count.mkv"), .c = k.c};
        op.o.Only = Turns{.First = turns.First, .Len = turns.Len, .Every = turns.Every, .At = w};
        op.o.Shared = reads;
        std::unique_ptr<Decoder> dec;
        for (int64_t f = op.o.Only->NextFrom(turns.First); f < end;
             f = op.o.Only->NextFrom(f + 1)) {
          reads->Drawing(w, f);
          if (f < k.c.at || (w == 2 && !k.thirdAsks)) continue;
          if (!dec) {
            auto made = op.open(stop.get_token(), f);
            if (!made) return void(wrong[size_t(w)] = made.error().message());
            dec = std::move(*made);
            sharing = std::max(sharing.load(), reads->Sharing());
          }
          auto pic = dec->frameAt(f);
          if (!pic) return void(wrong[size_t(w)] = pic.error().message());
          const int64_t want = std::min<int64_t>(k.c.in + f - k.c.at, kCount - 1);
          if (number(**pic) != want)
            return void(wrong[size_t(w)] = fmt::format("{} at {}, not {}", number(**pic), f, want));
        }
        reads->Done(w);
      });
    for (auto& t : drawers) t.join();
    for (int w = 0; w < 3; ++w) EXPECT_EQ(wrong[size_t(w)], "") << k.name << ", compositor " << w;
    EXPECT_EQ(sharing, k.sharing) << k.name;
    EXPECT_EQ(reads->Sharing(), 0) << k.name << ": every compositor passed its end";
    reads->Close();
    EXPECT_EQ(FFmpegChildren(), 0) << k.name;
  }
}

TEST(Decoder, AlphaOfAPictureAndOfAStackedProxy) {
  struct Case {
    const char* name;
    engine::Source s;
  };
  engine::Source stacked = sourceOf("stacked.mkv");
  stacked.stacked = true;
  const std::vector<Case> cases = {{"a PNG with alpha", sourceOf("alpha.png", true)},
                                   {"a stacked proxy", stacked}};
  for (const Case& k : cases) {
    Opened op{.s = k.s, .c = clip(0, 0, 10)};
    auto dec = op.open({}, 0);
    ASSERT_TRUE(dec) << k.name << ": " << dec.error().message();
    auto pic = (*dec)->frameAt(0);
    ASSERT_TRUE(pic) << k.name << ": " << pic.error().message();
    const text::Pic& p = **pic;
    ASSERT_EQ(p.W, W) << k.name;
    ASSERT_EQ(p.H, H) << k.name;
    for (int y : {2, H / 2, H - 3}) {
      const float* left = &p.P[(size_t(y) * W + 8) * 4];
      const float* right = &p.P[(size_t(y) * W + 56) * 4];
      EXPECT_NEAR(left[3], 1, 0.01) << k.name << " row " << y;
      EXPECT_NEAR(left[0], 1, 0.02) << k.name << " row " << y;
      EXPECT_NEAR(left[1], 0, 0.02) << k.name << " row " << y;
      EXPECT_NEAR(right[3], 0, 0.01) << k.name << " row " << y;
      EXPECT_NEAR(right[0], 0, 0.01) << k.name << " premultiplied, row " << y;
    }
  }
}

// A still's bytes keep one mark, which no other decoder's bytes share, so
// the GPU frames write them once; a moving clip's bytes change and carry none.
TEST(Decoder, AStillsBytesKeepAMarkOfTheirOwn) {
  Opened still{.s = sourceOf("alpha.png", true), .c = clip(0, 0, 10)};
  auto one = still.open({}, 0), two = still.open({}, 0);
  ASSERT_TRUE(one && two);
  auto first = (*one)->rawAt(0), later = (*one)->rawAt(5), other = (*two)->rawAt(0);
  ASSERT_TRUE(first && later && other && *first && *later && *other);
  EXPECT_NE((*first)->mark, 0u);
  EXPECT_EQ((*later)->mark, (*first)->mark);
  EXPECT_NE((*other)->mark, (*first)->mark);

  Opened moving{.s = sourceOf("count.mkv"), .c = clip(0, 0, 10)};
  auto dec = moving.open({}, 0);
  ASSERT_TRUE(dec) << dec.error().message();
  for (int64_t f : {0, 1}) {
    auto raw = (*dec)->rawAt(f);
    ASSERT_TRUE(raw && *raw) << f;
    EXPECT_EQ((*raw)->mark, 0u) << f;
  }
}

TEST(Decoder, DeepKeepsSixteenBits) {
  // 64 ten-bit levels a row: 8 bits keep about a third of them apart.
  auto levels = [](bool deep) {
    Opened op{.s = sourceOf("deep.mkv"), .c = clip(0, 0, 10)};
    op.o.Deep = deep;
    auto dec = op.open({}, 0);
    EXPECT_TRUE(dec) << dec.error().message();
    auto pic = (*dec)->frameAt(0);
    EXPECT_TRUE(pic) << pic.error().message();
    std::set<float> seen;
    for (int x = 0; x < W; ++x) seen.insert((**pic).P[(size_t(H / 2) * W + size_t(x)) * 4]);
    return seen.size();
  };
  EXPECT_GE(levels(true), 60u);
  EXPECT_LE(levels(false), 25u);
}

std::set<std::string> rampFiles(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("tulvo-ramp-") && name.ends_with(".raw")) out.insert(e.path().string());
  }
  return out;
}

TEST(Decoder, ARampFileIsPrivateUniqueAndLivesAsLongAsItsDecoder) {
  testdir::TempDir tmp("tulvo-dec-tmp");
  const char* was = std::getenv("TMPDIR");
  const std::string before = was ? was : "";
  ::setenv("TMPDIR", tmp.path.c_str(), 1);
  Opened op{.s = sourceOf("count.mkv"), .c = clip(0, 50, 10)};
  op.c.anim["speed"] = {engine::Key{.f = 0, .v = -1}};
  auto one = op.open({}, 0);
  auto two = op.open({}, 0);
  if (was)
    ::setenv("TMPDIR", before.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_TRUE(one) << one.error().message();
  ASSERT_TRUE(two) << two.error().message();
  const std::set<std::string> files = rampFiles(tmp.path);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& f : files) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    EXPECT_EQ(st.st_size, 12 * W * H * 4) << "the ten source frames shown and two more";
  }
  EXPECT_EQ(FFmpegChildren(), 0) << "a ramp file is read without a process";
  auto pic = (*one)->frameAt(3);
  ASSERT_TRUE(pic) << pic.error().message();
  EXPECT_EQ(number(**pic), 47);
  (*one)->stop();
  EXPECT_EQ(rampFiles(tmp.path).size(), 1u);
  two->reset();
  EXPECT_TRUE(rampFiles(tmp.path).empty());
}

TEST(Decoder, StopEndsTheReadingAndItsProcess) {
  Opened op{.s = sourceOf("count.mkv"), .c = clip(0, 0, 100)};
  auto dec = op.open({}, 0);
  ASSERT_TRUE(dec) << dec.error().message();
  auto pic = (*dec)->frameAt(0);
  ASSERT_TRUE(pic) << pic.error().message();
  EXPECT_EQ(FFmpegChildren(), 1);
  (*dec)->stop();
  EXPECT_EQ(FFmpegChildren(), 0);
  // What was read stays; nothing more comes.
  pic = (*dec)->frameAt(50);
  ASSERT_TRUE(pic) << pic.error().message();
  EXPECT_EQ(number(**pic), 0);

  // Ending the context kills the process, and a frame still to be read
  // fails as cancelled.
  std::stop_source stop;
  dec = op.open(stop.get_token(), 0);
  ASSERT_TRUE(dec) << dec.error().message();
  ASSERT_TRUE((*dec)->frameAt(0));
  stop.request_stop();
  pic = (*dec)->frameAt(1);
  ASSERT_FALSE(pic);
  EXPECT_EQ(pic.error().kind(), errs::Kind::cancelled);
  dec->reset();
  EXPECT_EQ(FFmpegChildren(), 0);
}

}  // namespace
}  // namespace tulvo::picture
