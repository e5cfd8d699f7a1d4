// Clips read as raw YUV and decoded by the GPU helper, against the same
// frames converted on the CPU; and the clips that are never read so.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "internal/gpu/engine.h"
#include "internal/gpu/fake_gpu_test.h"
#include "internal/gpu/to_pic.h"
#include "internal/logtail/tail.h"
#include "internal/osproc/run.h"
#include "internal/server/picture/comp_fixture_test.h"

namespace tulvo::picture {
namespace {

using testing::ClipOf;
using testing::Project;

std::string pathIn(const testdir::TempDir& dir, const std::string& name) {
  return (std::filesystem::path(dir.path) / name).string();
}

// A short testsrc2 clip of w × h in the pixel format, as raw video or
// through the codec.
std::string makeClip(const testdir::TempDir& dir, const std::string& name, int w, int h,
                     const std::string& vf, const std::string& pix,
                     const std::string& codec = "rawvideo") {
  const std::string path = pathIn(dir, name);
  // testsrc2 makes even sizes only.
  std::vector<std::string> args = {
      "-f", "lavfi", "-i",
      fmt::format("{}=s={}x{}:r=25:d=0.4", w % 2 || h % 2 ? "testsrc" : "testsrc2", w, h)};
  if (!vf.empty()) args.insert(args.end(), {"-vf", vf});
  args.insert(args.end(), {"-pix_fmt", pix, "-c:v", codec, path});
  testing::MakeMedia(args);
  return path;
}

engine::Source sourceOf(const std::string& id, const std::string& path, int w, int h) {
  engine::Source s = testing::SourceOf(id, path, 10);
  s.w = w;
  s.h = h;
  return s;
}

std::unique_ptr<Comp> compOf(Project& p, std::vector<engine::Clip> clips, CompOpts o) {
  o.FPS = 25;
  return NewComp(server::Server{&p.host, p.proj.get()}, p.eng, p.Timeline(std::move(clips)),
                 std::move(o), BuiltSpaces());
}

// Whether the trace's last word on the file is that it is read as raw YUV
// (yuv) or not.
bool readAsYUV(const std::string& path, bool yuv) {
  const std::string log = logtail::Service().Last(400, 1 << 16);
  const size_t at = log.rfind(
      fmt::format("gpu trace: {} read as ", std::filesystem::path(path).filename().string()));
  if (at == std::string::npos) return false;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  return line.ends_with(yuv ? "(yuv true)" : "(yuv false)");
}

// Frame 3 of the file in the pixel format, converted on the CPU as the
// layout of read (pix's own when empty) with the range full says.
errs::Result<text::Pic> frame3(const std::string& file, const std::string& pix, int w, int h,
                               std::string read = "", bool full = false) {
  osproc::Ran raw =
      osproc::Output({}, osproc::ProbeTime, "ffmpeg",
                     {"-v", "error", "-nostdin", "-i", file, "-vf", "select=eq(n\\,3)", "-frames:v",
                      "1", "-f", "rawvideo", "-pix_fmt", pix, "-"});
  if (!raw.status) return raw.status.error();
  gpu::YUV frame{
      .Raw = std::vector<uint8_t>(raw.output.begin(), raw.output.end()),
      .Form = gpu::FormOf(read.empty() ? pix : read, uint32_t(w), uint32_t(h), "709", full).first};
  if (frame.Raw.size() != frame.Form.size) return errs::Error("the frame's size is off");
  text::Pic want = text::NewPic(w, h);
  gpu::ToPic(frame, want);
  return want;
}

// How many of the canvas's values (and the coverage's, when given) differ
// from the picture's by more than 1e-4, and the first.
std::string differs(const text::Pic& want, std::span<const float> canvas,
                    std::span<const float> alpha = {}) {
  size_t bad = 0;
  std::string first;
  for (int px = 0; px < want.W * want.H; ++px)
    for (int k = 0; k < (alpha.empty() ? 3 : 4); ++k) {
      const float g = k < 3 ? canvas[size_t(px) * 3 + size_t(k)] : alpha[size_t(px)];
      const float w = want.P[size_t(px) * 4 + size_t(k)];
      if (std::abs(g - w) > 1e-4f && bad++ == 0)
        first = fmt::format("pixel {} value {}: cpu {} gpu {}", px, k, w, g);
    }
  return bad ? fmt::format("{} values differ, first {}", bad, first) : "";
}

struct Road {
  std::string name, pix;  // the file's pixel format
  int w = testing::kW, h = testing::kH;
  std::string vf = "";
  std::string codec = "rawvideo";
  std::string read = "";  // the format the frames are read in, when another
  bool full = false;      // read as full range
  bool stream = false;    // playback, with TULVO_HWDEC=0
};

TEST(YUVRoad, TheHelperDecodesEachFormAsTheCPUDoes) {
  ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 1);
  ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
  ::setenv("TULVO_GPU_TRACE", "1", 1);
  testing::InFreshProcess([] {
    std::string faults;
    testdir::TempDir dir("tulvo-yuv-road");
    const std::vector<Road> roads = {
        {"nv12", "nv12"},
        {"yuv420p at an odd size", "yuv420p", 63, 35},
        {"yuv422p10le", "yuv422p10le"},
        {"yuv444p12le", "yuv444p12le"},
        // Alpha rising across the picture.
        {"yuva444p10le", "yuva444p10le", testing::kW, testing::kH,
         "format=yuva444p10le,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='X*16'"},
        {"yuvj420p", "yuvj420p", testing::kW, testing::kH, "", "mjpeg", "yuv420p", true},
        {"H.264 in playback with TULVO_HWDEC=0", "yuv420p", testing::kW, testing::kH, "", "libx264",
         "", false, true},
    };
    std::vector<engine::Source> sources;
    std::vector<std::string> files;
    for (size_t i = 0; i < roads.size(); ++i) {
      const Road& r = roads[i];
      files.push_back(makeClip(dir,
                               fmt::format("road{}.{}", i, r.codec == "rawvideo" ? "nut" : "mp4"),
                               r.w, r.h, r.vf, r.pix, r.codec));
      sources.push_back(sourceOf(fmt::format("road{}", i), files.back(), r.w, r.h));
    }
    Project p("", "", sources);
    if (!gpu::Get()) return "no GPU helper: " + gpu::Why() + "\n";
    ::setenv("TULVO_HWDEC", "0", 1);
    for (size_t i = 0; i < roads.size(); ++i) {
      const Road& r = roads[i];
      const bool alpha = r.pix.starts_with("yuva");
      auto comp = compOf(p, {ClipOf("a", "v1", sources[i].id, 0, 10)},
                         {.W = r.w, .H = r.h, .Alpha = alpha, .Stream = r.stream});
      auto got = comp->Frame({}, 3);
      if (!got) {
        faults += r.name + ": " + got.error().message() + "\n";
        continue;
      }
      if (!readAsYUV(files[i], true)) faults += r.name + ": not read as YUV\n";
      if (!logtail::Service().Last(1, 4096).ends_with("frame 3 on gpu true "))
        faults += r.name + ": not drawn on the GPU\n";
      // The source's frame 3 in its own form, converted on the CPU.
      auto want = frame3(files[i], r.pix, r.w, r.h, r.read, r.full);
      if (!want) return r.name + ": " + want.error().message();
      if (std::string bad = differs(
              *want, *got, alpha ? std::span<const float>(comp->Alpha) : std::span<const float>());
          !bad.empty())
        faults += r.name + ": " + bad + "\n";
    }
    return faults;
  });
  ::unsetenv("TULVO_GPU_TRACE");
  ::unsetenv("TULVO_GPU_SOFTWARE");
  ::unsetenv("TULVO_GPU_BIN");
}

// What hardware decoding hands over, which no file here holds: its frames
// sent to the helper whole, unmoved.
TEST(YUVRoad, TheHelperDecodesTheHardwareFormsAsTheCPUDoes) {
  ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 1);
  ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
  testing::InFreshProcess([] {
    std::string faults;
    gpu::Engine* e = gpu::Get();
    if (!e) return "no GPU helper: " + gpu::Why() + "\n";
    const int w = 64, h = 36;
    for (const char* pix : {"p010le", "nv12"}) {
      osproc::Ran raw = osproc::Output(
          {}, osproc::ProbeTime, "ffmpeg",
          {"-v", "error", "-nostdin", "-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}", w, h),
           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", pix, "-"});
      if (!raw.status) return raw.status.error().message();
      auto frame = std::make_shared<gpu::YUV>(
          gpu::YUV{.Raw = std::vector<uint8_t>(raw.output.begin(), raw.output.end()),
                   .Form = gpu::FormOf(pix, w, h, "709", false).first});
      if (frame->Raw.size() != frame->Form.size) return fmt::format("{}: a short frame\n", pix);
      std::vector<gpu::Layer> layers(1);
      gpu::Layer& l = layers[0];
      l.YUV = frame;
      l.PW = w;
      l.PH = h;
      l.Rect = {0, 0, uint32_t(w), uint32_t(h)};
      l.Crop = {0, 0, 1, 1};
      l.Xs = {gpu::Xform{.W = w, .H = h, .CX = w / 2.0, .CY = h / 2.0}};
      l.Alpha = 1;
      std::vector<float> canvas(size_t(w) * h * 3);
      if (errs::Status st =
              e->frame(w, h, layers, std::span<float>(canvas), std::nullopt, "", {}, false);
          !st)
        return st.error().message();
      text::Pic want = text::NewPic(w, h);
      gpu::ToPic(*frame, want);
      if (std::string bad = differs(want, canvas); !bad.empty())
        faults += fmt::format("{}: {}\n", pix, bad);
    }
    return faults;
  });
  ::unsetenv("TULVO_GPU_SOFTWARE");
  ::unsetenv("TULVO_GPU_BIN");
}

// A frame the helper refuses is drawn on the CPU from the same raw frame.
TEST(YUVRoad, TheCPUDrawsARefusedFrameFromTheSameYUV) {
  testing::InFreshProcess([] {
    gpu::FakeGPU fake;
    fake.Say("frame", "out of device memory");
    testdir::TempDir dir("tulvo-yuv-refused-frame");
    const std::string file = makeClip(dir, "clip.nut", testing::kW, testing::kH, "", "yuv420p");
    Project p("", "", {sourceOf("clip", file, testing::kW, testing::kH)});
    auto comp = p.Make({ClipOf("a", "v1", "clip", 0, 10)});
    auto got = comp->Frame({}, 3);
    if (!got) return got.error().message();
    if (fake.Requests().size() != 1) return std::string("the helper was not asked\n");
    if (fake.Requests()[0]["layers"][0]["pic"]["fmt"] != "yuv")
      return std::string("the helper was not sent the frame's YUV\n");
    auto want = frame3(file, "yuv420p", testing::kW, testing::kH);
    if (!want) return want.error().message();
    return differs(*want, *got);
  });
}

// The helper is sent the raw frame with its form only where no step of
// the clip's picture needs FFmpeg or the float picture.
TEST(YUVRoad, WhatIsNotReadAsYUV) {
  ::setenv("TULVO_GPU_TRACE", "1", 1);
  testing::InFreshProcess([] {
    std::string faults;
    gpu::FakeGPU fake;
    testdir::TempDir dir("tulvo-yuv-refused");
    const std::string plain = makeClip(dir, "plain.nut", testing::kW, testing::kH, "", "yuv420p");
    const std::string big = makeClip(dir, "big.nut", 3840, 2160, "", "yuv420p");
    const std::string turned = pathIn(dir, "turned.mp4");
    testing::MakeMedia({"-i", makeClip(dir, "upright.mp4", 64, 36, "", "yuv420p", "libx264"), "-c",
                        "copy", "-metadata:s:v:0", "rotate=90", turned});
    engine::Source large = sourceOf("big", big, 3840, 2160);
    large.proxy = 1920;
    const std::vector<engine::Source> sources = {sourceOf("plain", plain, 64, 36), large,
                                                 sourceOf("turned", turned, 64, 36)};
    struct Case {
      std::string name, file;
      engine::Clip clip;
      CompOpts o;
      std::string working = "";
      bool yuv = false;
    };
    engine::Clip filtered = ClipOf("a", "v1", "plain", 0, 10);
    filtered.filter = "hflip";
    engine::Clip plugged = ClipOf("a", "v1", "plain", 0, 10);
    plugged.ofx = {{.plugin = "test.invert"}};
    const std::vector<Case> cases = {
        {"a plain clip", plain, ClipOf("a", "v1", "plain", 0, 10), {}, "", true},
        {"an ACES project", plain, ClipOf("a", "v1", "plain", 0, 10), {}, "acescct"},
        {"HDR output", plain, ClipOf("a", "v1", "plain", 0, 10), {.HDR = "pq"}},
        {"an FFmpeg filter", plain, filtered, {}},
        {"an OpenFX plug-in", plain, plugged, {}},
        {"3840x2160 decoded at 1920x1080",
         big,
         ClipOf("a", "v1", "big", 0, 10),
         {.W = 1920, .H = 1080}},
        {"a rotated stream", turned, ClipOf("a", "v1", "turned", 0, 10), {}},
    };
    for (const Case& c : cases) {
      Project p(c.working, "", sources);
      CompOpts o = c.o;
      if (o.W == 0) {
        o.W = testing::kW;
        o.H = testing::kH;
      }
      const size_t before = fake.Requests().size();
      auto comp = compOf(p, {c.clip}, o);
      // The frame itself may fail for want of a plug-in host: the reading
      // is decided first.
      (void)comp->Frame({}, 3);
      if (!readAsYUV(c.file, c.yuv)) faults += c.name + ": misread\n";
      const std::vector<nlohmann::json> sent = fake.Requests();
      if (!c.yuv) continue;
      if (sent.size() != before + 1) {
        faults += c.name + ": no frame was sent\n";
        continue;
      }
      const nlohmann::json& pic = sent.back()["layers"][0]["pic"];
      if (pic["fmt"] != "yuv" || pic["yuv"]["size"] != 64 * 36 * 3 / 2 || pic["w"] != 64)
        faults += c.name + ": sent " + pic.dump() + "\n";
    }
    return faults;
  });
  ::unsetenv("TULVO_GPU_TRACE");
}

}  // namespace
}  // namespace tulvo::picture
