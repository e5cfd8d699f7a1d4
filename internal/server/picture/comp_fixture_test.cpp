/*
 * Makes small lossless clips with ffmpeg and wraps them in an engine project, so that compositor
 * tests can check pixels by value. MediaDir builds the media on its first call and later calls
 * reuse them; SourceOf and ClipOf turn file names and frame numbers into engine records.
 * Constructing a Project goes through SourceOf, so it makes the media if need be, then opens an
 * engine in a folder of its own; Make draws clips through that engine until the destructor closes
 * it.
 */
#include "internal/server/picture/comp_fixture_test.h"

#include <filesystem>
#include <fstream>

#include "internal/engine/model/clips.h"
#include "internal/osproc/run.h"
#include "internal/testdir/program_dir.h"

namespace tulvo::picture::testing {

namespace fs = std::filesystem;

// A fatal assertion may stand only in a function returning void, and it leaves just this one:
// after a failure MediaDir goes on to the next file, with the test already marked as failed.
void MakeMedia(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-v", "error", "-y", "-nostdin"};
  all.insert(all.end(), args.begin(), args.end());
  osproc::Ran ran = osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg", all);
  ASSERT_TRUE(ran.status) << ran.status.error().message() << ": " << ran.output;
}

// The lambda runs once a process, when the static is first reached. Nothing here deletes the
// directory object, so the returned reference stays valid for later tests.
const std::string& MediaDir() {
  static testdir::TempDir* dir = [] {
    auto* d = testdir::ProgramTempDir("tulvo-comp-media");
    const std::string size = fmt::format("s={}x{}", kW, kH);
    auto in = [&](const std::string& name) { return (fs::path(d->path) / name).string(); };
    // FFV1 keeps RGB exactly, so decoded pixels can be compared by value.
    // The colours are made in planar RGB, where geq works, so none passes
    // through YUV on the way.
    MakeMedia({"-f", "lavfi", "-i", "color=black:" + size + ":r=25:d=10", "-vf",
               "format=gbrp,geq=r=255:g=0:b=0,format=bgr0", "-c:v", "ffv1", in("red.mkv")});
    // In RGB too, so that no compositor reads it as raw YUV for the GPU.
    MakeMedia({"-f", "lavfi", "-i", "testsrc2=" + size + ":r=25:d=2", "-pix_fmt", "gbrp", "-c:v",
               "ffv1", in("src2.mkv")});
    MakeMedia({"-f", "lavfi", "-i",
               "color=black:" + size +
                   ",format=gbrp,geq=r='255*lt(X,32)':g='255*lt(X,32)':b='255*lt(X,32)'",
               "-frames:v", "1", in("still.png")});
    // 21 s at 25 frames a second are 525 frames, and N counts them from 0.
    MakeMedia({"-f", "lavfi", "-i", "color=black:" + size + ":r=25:d=21", "-vf",
               "format=gbrp,geq=r='255*eq(N,439)':g='255*eq(N,440)':b=0,format=bgr0", "-c:v",
               "ffv1", in("flash.mkv")});
    MakeMedia({"-f", "lavfi", "-i", "color=black:" + size + ":r=25:d=2", "-vf",
               "format=gbrp,geq=r=0:g='255*lt(X,32)':b='255*gte(X,32)',format=bgr0", "-c:v",
               "ffv1", in("greens.mkv")});
    std::ofstream(in("broken.mkv")) << "no picture in here";
    return d;
  }();
  return dir->path;
}

engine::Source SourceOf(const std::string& id, const std::string& file, int64_t frames,
                        bool still) {
  engine::Source s;
  s.id = id;
  s.name = id;
  s.frames = frames;
  s.fps = 25;
  s.w = kW;
  s.h = kH;
  s.still = still;
  s.media = {{"plate", still ? "image" : "video", "", 0, (fs::path(MediaDir()) / file).string()}};
  return s;
}

engine::Clip ClipOf(std::string id, std::string track, std::string src, int64_t at, int64_t len,
                    int64_t in) {
  engine::Clip c;
  c.id = std::move(id);
  c.track = std::move(track);
  c.src = std::move(src);
  c.at = at;
  c.len = len;
  c.in = in;
  return c;
}

engine::Clip WithLayer(engine::Clip c, const std::function<void(engine::Layer&)>& set) {
  engine::Layer l = engine::LayerOf(c);
  set(l);
  c.layer = l;
  return c;
}

Project::Project(std::string working, std::string pictureEngine, std::vector<engine::Source> more) {
  engine::Project p;
  p.id = "p1";
  p.name = "Comp";
  p.fps = 25;
  p.w = kW;
  p.h = kH;
  p.working = std::move(working);
  p.engine = std::move(pictureEngine);
  p.sources = {SourceOf("red", "red.mkv", 250), SourceOf("src2", "src2.mkv", 50),
               SourceOf("still", "still.png", 1, true), SourceOf("flash", "flash.mkv", 525),
               SourceOf("broken", "broken.mkv", 50)};
  p.sources.push_back(SourceOf("narrow", "red.mkv", 250));
  // 18 pixels against a height of 36. This has to come before the loop below, after which back()
  // may be another source.
  p.sources.back().w = kH / 2;
  for (engine::Source& s : more) p.sources.push_back(std::move(s));
  // gtest's fatal assertions do not compile in a constructor, so a failed open is thrown.
  auto e = engine::Engine::Open(std::move(p), {}, dir.path);
  if (!e) throw std::runtime_error(e.error().message());
  eng = std::shared_ptr<engine::Engine>(std::move(*e));
  proj->Eng.store(eng);
}

// proj holds the engine too, so letting go of eng would not end it. The explicit Close also comes
// before dir, the first member and so the last one destroyed.
Project::~Project() { eng->Close(); }

std::shared_ptr<const engine::Timeline> Project::Timeline(std::vector<engine::Clip> clips) const {
  auto t = std::make_shared<engine::Timeline>();
  t->id = "t1";
  t->fps = 25;
  t->w = kW;
  t->h = kH;
  t->tracks = {
      {.id = "v1", .kind = "video"}, {.id = "v2", .kind = "video"}, {.id = "v3", .kind = "video"}};
  t->clips = jsonform::SharedList<engine::Clip>(std::move(clips));
  return t;
}

std::unique_ptr<Comp> Project::Make(std::vector<engine::Clip> clips, CompOpts o) {
  return Make(std::move(clips), std::move(o), BuiltSpaces());
}

// Size and rate are overwritten here, so a caller's own W, H or FPS has no effect.
std::unique_ptr<Comp> Project::Make(std::vector<engine::Clip> clips, CompOpts o, Spaces spaces) {
  o.W = kW;
  o.H = kH;
  o.FPS = 25;
  return NewComp(server::Server{&host, proj.get()}, eng, Timeline(std::move(clips)), std::move(o),
                 std::move(spaces));
}

// Three floats a pixel, row by row: (4, 18) starts at (18 * 64 + 4) * 3 = 3468. x must stay below
// kW and y below kH.
std::array<float, 3> At(std::span<const float> canvas, int x, int y) {
  const size_t i = (size_t(y) * kW + size_t(x)) * 3;
  return {canvas[i], canvas[i + 1], canvas[i + 2]};
}

}  // namespace tulvo::picture::testing
