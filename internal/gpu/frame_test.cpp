#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "internal/gpu/engine.h"
#include "internal/gpu/fake_gpu_test.h"

namespace tulvo::gpu {
namespace {

using nlohmann::json;

// A started fake helper.
struct Live {
  Live() {
    auto started = start(fake.program);
    EXPECT_TRUE(started) << started.error().message();
    if (started) e = std::move(*started);
  }

  // The last frame request, and the shared file it names.
  json last() const { return fake.Requests().back(); }
  std::uintmax_t fileSize() const {
    return std::filesystem::file_size(last()["shm"].get<std::string>());
  }
  // n floats of the shared file at off.
  std::vector<float> floatsAt(std::uint64_t off, std::size_t n) const {
    std::vector<float> out(n);
    std::ifstream in(last()["shm"].get<std::string>(), std::ios::binary);
    in.seekg(std::streamoff(off));
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(n * sizeof(float)));
    return out;
  }

  // n bytes of the shared file at off.
  std::vector<std::uint8_t> bytesAt(std::uint64_t off, std::size_t n) const {
    std::vector<std::uint8_t> out(n);
    std::ifstream in(last()["shm"].get<std::string>(), std::ios::binary);
    in.seekg(std::streamoff(off));
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(n));
    return out;
  }

  FakeGPU fake;
  std::unique_ptr<Engine> e;
};

std::vector<float> ramp(std::size_t n, float from) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = from + float(i);
  return v;
}

Layer picture(std::uint32_t w, std::uint32_t h, float from) {
  return Layer{.Pic = ramp(std::size_t{w} * h * 4, from), .PW = w, .PH = h, .Alpha = 1};
}

TEST(Frame, PutsBlobsAt256ByteStepsAndTheResultAfterThem) {
  Live live;
  ASSERT_TRUE(live.e);
  // 1000 bytes each.
  std::vector<Layer> layers = {Layer{.Pic = ramp(250, 0), .PW = 25, .PH = 10},
                               Layer{.Pic = ramp(250, 5000), .PW = 25, .PH = 10}};
  std::vector<float> canvas(4 * 2 * 3);
  ASSERT_TRUE(live.e->frame(4, 2, layers, canvas, std::nullopt, "", {}, false));
  json req = live.last();
  EXPECT_EQ(req["layers"][0]["pic"], json::parse(R"({"off":0,"w":25,"h":10,"fmt":"f32"})"));
  EXPECT_EQ(req["layers"][1]["pic"]["off"], 1024);
  EXPECT_EQ(req["out"], 2048);
  EXPECT_EQ(live.floatsAt(1024, 250), layers[1].Pic);
  EXPECT_EQ(live.floatsAt(0, 250), layers[0].Pic);
  EXPECT_EQ(live.fileSize(), 2048 + 4 * 2 * 12);
}

// A borrowed picture is written from the compositor's own memory: floats as
// "f32", a decoder's bytes as "rgba8"; bytes of another size are refused.
TEST(Frame, WritesBorrowedPicturesAsTheyLie) {
  Live live;
  ASSERT_TRUE(live.e);
  const std::vector<float> floats = ramp(2 * 3 * 4, 7);
  std::vector<std::uint8_t> bytes(2 * 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(250 - 9 * i);
  std::vector<Layer> layers = {Layer{.Floats = floats, .PW = 2, .PH = 3},
                               Layer{.RGBA8 = bytes, .PW = 2, .PH = 3}};
  std::vector<float> canvas(2 * 2 * 3);
  ASSERT_TRUE(live.e->frame(2, 2, layers, canvas, std::nullopt, "", {}, false));
  json req = live.last();
  EXPECT_EQ(req["layers"][0]["pic"], json::parse(R"({"off":0,"w":2,"h":3,"fmt":"f32"})"));
  EXPECT_EQ(req["layers"][1]["pic"], json::parse(R"({"off":256,"w":2,"h":3,"fmt":"rgba8"})"));
  EXPECT_EQ(req["out"], 512);
  EXPECT_EQ(live.floatsAt(0, floats.size()), floats);
  std::vector<float> written = live.floatsAt(256, bytes.size() / 4);
  EXPECT_EQ(std::memcmp(written.data(), bytes.data(), bytes.size()), 0);

  const std::size_t asked = live.fake.Requests().size();
  layers[1].PH = 2;
  auto refused = live.e->frame(2, 2, layers, canvas, std::nullopt, "", {}, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "a 2×2 picture of 24 bytes is not 8-bit RGBA");
  EXPECT_EQ(live.fake.Requests().size(), asked);
}

// A marked picture that the shared file still holds at its place is not
// written again; one whose place a result, or another picture, overwrote
// since is, and so are new bytes under a new mark.
TEST(Frame, KeepsMarkedPicturesOnlyWhileTheFileHoldsThem) {
  Live live;
  ASSERT_TRUE(live.e);
  // 8×8 pictures: 256 bytes, one blob step each.
  auto bytes = [](std::uint8_t from) {
    std::vector<std::uint8_t> v(8 * 8 * 4);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::uint8_t(from + i);
    return v;
  };
  const std::vector<std::uint8_t> a = bytes(1), b = bytes(101), c = bytes(201);
  auto marked = [](const std::vector<std::uint8_t>& v, std::uint64_t mark) {
    return Layer{.RGBA8 = v, .Mark = mark, .PW = 8, .PH = 8};
  };
  std::vector<float> canvas(2 * 2 * 3);
  auto draw = [&](const std::vector<Layer>& layers) {
    ASSERT_TRUE(live.e->frame(2, 2, layers, canvas, std::nullopt, "", {}, false));
  };

  draw({marked(a, 7), marked(b, 8)});
  EXPECT_EQ(live.bytesAt(0, 256), a);
  EXPECT_EQ(live.bytesAt(256, 256), b);
  {
    // Held: what lies at the place is not written over.
    std::fstream f(live.last()["shm"].get<std::string>(),
                   std::ios::in | std::ios::out | std::ios::binary);
    f.put(char(0xee));
  }
  // The result goes at 256, over b.
  draw({marked(a, 7)});
  EXPECT_EQ(live.last()["out"], 256);
  EXPECT_EQ(live.bytesAt(0, 1), std::vector<std::uint8_t>{0xee});
  draw({marked(a, 7), marked(b, 8)});
  EXPECT_EQ(live.bytesAt(256, 256), b);
  // New bytes under a new mark, and a mark at another place, are written.
  draw({marked(c, 9), marked(a, 7)});
  EXPECT_EQ(live.bytesAt(0, 256), c);
  EXPECT_EQ(live.bytesAt(256, 256), a);
  draw({marked(a, 7)});
  EXPECT_EQ(live.bytesAt(0, 256), a);
}

// Every kind of blob of a layer, in the order of the file's layout: the
// picture, the grade's curve and LUT, the mask, each node's curve, LUT and
// plane, then the matte layer's own.
TEST(Frame, LaysOutEveryBlobOfALayerInOrder) {
  Live live;
  ASSERT_TRUE(live.e);
  auto grade = std::make_shared<Grade>(Grade{.M = {{{1, 0, 0, 0.5}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
                                             .Wheels = true,
                                             .Gain = {2, 1, 1},
                                             .Curve = ramp(3 * 1025, 0),
                                             .LUT = ramp(2 * 2 * 2 * 3, 0),
                                             .LUTN = 2,
                                             .Mix = 0.5f});
  Layer layer = picture(2, 2, 0);  // 64 bytes
  layer.Grade = grade;
  layer.Mask = ramp(4, 100);
  layer.Xs = {Xform{.W = 2, .H = 2, .CX = 1, .CY = 1, .Rot = 90}};
  layer.Fill = LayerFill{.Xs = Xform{.W = 8, .H = 4, .CX = 2, .CY = 1}, .Boxes = {3, 3}};
  layer.Nodes = {Node{.Grade = grade, .Plane = ramp(4, 200), .Mix = 1},
                 Node{.Plane = ramp(4, 300), .Mode = 1}};
  auto source = std::make_shared<Layer>(picture(1, 1, 400));
  source->Mask = ramp(4, 500);
  layer.Matte = Matte{.Layer = source, .Luma = true, .Alpha = 0.5f};
  std::vector<float> canvas(2 * 2 * 3);
  ASSERT_TRUE(live.e->frame(2, 2, {layer}, canvas, std::nullopt, "", {}, false));

  json l = live.last()["layers"][0];
  // Steps: the picture 256, each curve (12300 bytes) 12544, the LUT, mask
  // and planes 256 each.
  EXPECT_EQ(l["pic"]["off"], 0);
  EXPECT_EQ(l["grade"]["curve"], 256);
  EXPECT_EQ(l["grade"]["lut"], json::parse(R"({"off":12800,"n":2})"));
  EXPECT_EQ(l["grade"]["m"], json::parse("[1,0,0,0.5,0,1,0,0,0,0,1,0]"));
  EXPECT_EQ(l["grade"]["wheels"]["gain"], json::parse("[2,1,1]"));
  EXPECT_EQ(l["mask"], 13056);
  EXPECT_EQ(l["nodes"][0]["grade"]["curve"], 13312);
  EXPECT_EQ(l["nodes"][0]["grade"]["lut"]["off"], 25856);
  EXPECT_EQ(l["nodes"][0]["plane"], 26112);
  EXPECT_EQ(l["nodes"][1]["plane"], 26368);
  EXPECT_FALSE(l["nodes"][1].contains("grade"));
  EXPECT_EQ(l["nodes"][1]["mode"], 1);
  EXPECT_EQ(l["matte"]["layer"]["pic"]["off"], 26624);
  EXPECT_EQ(l["matte"]["layer"]["mask"], 26880);
  EXPECT_EQ(l["matte"]["luma"], true);
  EXPECT_EQ(l["fill"], json::parse(R"({"xs":{"w":8,"h":4,"cx":2,"cy":1,"rot":0},"boxes":[3,3]})"));
  EXPECT_EQ(l["xs"], json::parse(R"([{"w":2,"h":2,"cx":1,"cy":1,"rot":90}])"));
  EXPECT_EQ(live.last()["out"], 27136);

  EXPECT_EQ(live.floatsAt(256, 3 * 1025), grade->Curve);
  EXPECT_EQ(live.floatsAt(13056, 4), *layer.Mask);
  EXPECT_EQ(live.floatsAt(26368, 4), *layer.Nodes[1].Plane);
  EXPECT_EQ(live.floatsAt(26880, 4), *source->Mask);
}

TEST(Frame, UnderlyingAndYUVPictures) {
  Live live;
  ASSERT_TRUE(live.e);
  auto [form, known] = FormOf("yuv420p", 4, 2, "bt709", false);
  ASSERT_TRUE(known);
  auto yuv =
      std::make_shared<YUV>(YUV{.Raw = std::vector<std::uint8_t>(form.size + 50, 7), .Form = form});
  Layer frame{.YUV = yuv, .PW = 4, .PH = 2};
  Layer under{.PW = 4, .PH = 2, .Under = true};
  std::vector<float> canvas(4 * 2 * 3);
  ASSERT_TRUE(live.e->frame(4, 2, {frame, under}, canvas, std::nullopt, "", {}, false));
  json req = live.last();
  EXPECT_EQ(req["layers"][0]["pic"]["fmt"], "yuv");
  EXPECT_EQ(req["layers"][0]["pic"]["yuv"]["size"], form.size);
  EXPECT_EQ(req["layers"][1]["pic"], json::parse(R"({"off":0,"w":4,"h":2,"fmt":"under"})"));
  EXPECT_EQ(req["layers"][1]["under"], true);
  // Only the frame's own bytes go: one blob step.
  EXPECT_EQ(req["out"], 256);

  // A raw frame shorter than its layout is not sent.
  yuv->Raw.resize(form.size - 1);
  errs::Status st = live.e->frame(4, 2, {frame}, canvas, std::nullopt, "", {}, false);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "the raw frame holds 11 bytes, fewer than its layout's 12");
  EXPECT_EQ(live.fake.Requests().size(), 1u);
  EXPECT_FALSE(live.e->isDead());
}

TEST(Frame, ReadsTheCanvasAndCoverageBack) {
  Live live;
  ASSERT_TRUE(live.e);
  std::vector<float> canvas(3 * 3 * 2, -1), alpha(3 * 2, -1);
  ASSERT_TRUE(live.e->frame(3, 2, {picture(1, 1, 0)}, canvas, alpha, "", {}, true));
  for (std::size_t i = 0; i < canvas.size(); ++i) EXPECT_EQ(canvas[i], float(i) / 8) << i;
  for (std::size_t i = 0; i < alpha.size(); ++i) EXPECT_EQ(alpha[i], 1 - float(i) / 1024) << i;
  EXPECT_EQ(live.last()["cover"], true);
  EXPECT_EQ(live.fileSize(), 256 + 3 * 2 * 16);
}

// A result of many megabytes is read back in parts on several threads:
// every value lands where it lies in the file.
TEST(Frame, ReadsALargeResultBackWhole) {
  Live live;
  ASSERT_TRUE(live.e);
  constexpr std::uint32_t w = 640, h = 360;
  std::vector<float> canvas(w * h * 3, -1), alpha(w * h, -1);
  ASSERT_TRUE(live.e->frame(w, h, {}, canvas, alpha, "", {}, true));
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < canvas.size(); ++i) wrong += canvas[i] != float(i) / 8;
  for (std::size_t i = 0; i < alpha.size(); ++i) wrong += alpha[i] != 1 - float(i) / 1024;
  EXPECT_EQ(wrong, 0u);
}

// Each caller's area is its own: other requests place their blobs and
// results around it, the caller's next frame of that size goes there
// again, and its canvas stays readable while the file grows and is mapped
// anew. A freed area's place is taken by the next one that fits.
TEST(Frame, DrawsIntoEachCallersOwnArea) {
  Live live;
  ASSERT_TRUE(live.e);
  auto drawnAt = [&](ResultArea& area, std::vector<Layer> layers) {
    EXPECT_TRUE(live.e->frame(2, 2, layers, area, std::nullopt));
    return live.last()["out"].get<std::uint64_t>();
  };
  auto holdsRamp = [](const ResultArea& area) {
    std::span<const float> c = area.Canvas();
    if (c.size() != 2 * 2 * 3) return false;
    for (std::size_t i = 0; i < c.size(); ++i)
      if (c[i] != float(i) / 8) return false;
    return true;
  };
  ResultArea a;
  EXPECT_TRUE(a.Canvas().empty());
  EXPECT_EQ(drawnAt(a, {picture(2, 2, 0)}), 256);
  EXPECT_TRUE(holdsRamp(a));
  {
    ResultArea b;
    // The second picture would lie over a's area.
    EXPECT_EQ(drawnAt(b, {picture(2, 2, 0), picture(2, 2, 9)}), 768);
    EXPECT_EQ(live.last()["layers"][1]["pic"]["off"], 512);
    EXPECT_EQ(drawnAt(a, {picture(2, 2, 0)}), 256);
    // The file grows by far: a's canvas is still read through its mapping.
    std::vector<float> canvas(640 * 360 * 3);
    ASSERT_TRUE(live.e->frame(640, 360, {}, canvas, std::nullopt, "", {}, false));
    EXPECT_EQ(live.last()["out"], 1024);
    EXPECT_TRUE(holdsRamp(a));
    EXPECT_TRUE(holdsRamp(b));
  }
  // b's place is free again.
  ResultArea c;
  EXPECT_EQ(drawnAt(c, {picture(2, 2, 0), picture(2, 2, 9)}), 768);
  // Another size takes another place, and the old one is free.
  std::vector<float> alpha(3 * 2, -1);
  ASSERT_TRUE(live.e->frame(3, 2, {}, a, alpha));
  EXPECT_EQ(live.last()["out"], 0);
  EXPECT_EQ(live.last()["cover"], true);
  EXPECT_EQ(a.Canvas().size(), 3u * 2 * 3);
  EXPECT_EQ(alpha[5], 1 - 5.0f / 1024);
  ResultArea d;
  EXPECT_EQ(drawnAt(d, {picture(2, 2, 0)}), 512);
  EXPECT_EQ(live.last()["layers"][0]["pic"]["off"], 256);
  // Taken over, an area goes on holding its frame; the one it replaced is freed.
  d = std::move(c);
  EXPECT_TRUE(holdsRamp(d));
  ResultArea e;
  EXPECT_EQ(drawnAt(e, {picture(2, 2, 0)}), 512);

  live.fake.Say("frame", "refused");
  EXPECT_FALSE(live.e->frame(2, 2, {}, e, std::nullopt));
  EXPECT_TRUE(e.Canvas().empty());
  EXPECT_FALSE(live.e->frame(0, 2, {}, e, std::nullopt));
}

TEST(Frame, PackedResultAndItsArea) {
  Live live;
  ASSERT_TRUE(live.e);
  std::vector<std::byte> packed(1920 * 1080 * 3);
  ASSERT_TRUE(live.e->frame(1920, 1080, {}, std::nullopt, std::nullopt, "rgb24", packed, false));
  EXPECT_EQ(live.last()["pack"], "rgb24");
  EXPECT_EQ(live.last()["out"], 0);
  EXPECT_EQ(live.fileSize(), 1920 * 1080 * 3 + 8);
  for (std::size_t i : {std::size_t{0}, std::size_t{250}, std::size_t{251}, packed.size() - 1})
    EXPECT_EQ(std::to_integer<int>(packed[i]), int(i % 251)) << i;

  // A smaller frame leaves the file as long as it was.
  std::vector<std::byte> small(2 * 2 * 8);
  ASSERT_TRUE(live.e->frame(2, 2, {}, std::nullopt, std::nullopt, "rgba64le", small, false));
  EXPECT_EQ(std::to_integer<int>(small[31]), 31);
  EXPECT_EQ(live.fileSize(), 1920 * 1080 * 3 + 8);

  errs::Status st = live.e->frame(2, 2, {}, std::nullopt, std::nullopt, "yuv", small, false);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "no packed form yuv");
}

TEST(Frame, NoLayersAndWarmUps) {
  Live live;
  ASSERT_TRUE(live.e);
  std::vector<float> canvas(2 * 2 * 3, -1);
  ASSERT_TRUE(live.e->frame(2, 2, {}, canvas, std::nullopt, "", {}, false));
  json req = live.last();
  EXPECT_EQ(req.dump(), json::parse(R"({"op":"frame","shm":")" + req["shm"].get<std::string>() +
                                    R"(","w":2,"h":2,"cover":false,"out":0,"layers":[]})")
                            .dump());
  EXPECT_EQ(canvas[11], 11.0f / 8);

  // A warm-up reserves no result area and reads nothing back.
  Live warm;
  ASSERT_TRUE(warm.e);
  ASSERT_TRUE(warm.e->frame(2, 2, {picture(1, 1, 0)}, std::nullopt, std::nullopt, "", {}, true));
  EXPECT_EQ(warm.last()["warm"], true);
  EXPECT_EQ(warm.last()["out"], 256);
  EXPECT_EQ(warm.fileSize(), 256);
}

TEST(Frame, RefusedFrameLeavesTheHelperLive) {
  Live live;
  ASSERT_TRUE(live.e);
  live.fake.Say("frame", "the picture is larger than the device's 8192 pixels");
  std::vector<float> canvas(3);
  errs::Status st = live.e->frame(1, 1, {}, canvas, std::nullopt, "", {}, false);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "the picture is larger than the device's 8192 pixels");
  EXPECT_FALSE(live.e->isDead());
  std::filesystem::remove(live.fake.dir / "frame");
  EXPECT_TRUE(live.e->frame(1, 1, {}, canvas, std::nullopt, "", {}, false));
}

// After a failed exchange the helper is asked nothing more.
TEST(Frame, CrashOrGarbageMarksTheHelperDead) {
  struct Case {
    std::string how, want;
  };
  for (const Case& c : {Case{"crash", "{program} closed its output"},
                        Case{"junk", "the GPU helper's answer is not JSON: nonsense"}}) {
    SCOPED_TRACE(c.how);
    Live live;
    ASSERT_TRUE(live.e);
    live.fake.Say("frame", c.how);
    std::vector<float> canvas(3);
    errs::Status st = live.e->frame(1, 1, {}, canvas, std::nullopt, "", {}, false);
    ASSERT_FALSE(st);
    std::string want = c.want;
    if (auto at = want.find("{program}"); at != std::string::npos)
      want.replace(at, 9, live.fake.program);
    EXPECT_EQ(st.error().message(), want);
    EXPECT_TRUE(live.e->isDead());

    std::filesystem::remove(live.fake.dir / "frame");
    live.e->Forget("p/");
    st = live.e->frame(1, 1, {}, canvas, std::nullopt, "", {}, false);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "the GPU helper stopped");
    EXPECT_EQ(live.fake.Requests().size(), 1u);
  }
}

TEST(Forget, SendsThePrefix) {
  Live live;
  ASSERT_TRUE(live.e);
  live.e->Forget("0x1f/");
  ASSERT_EQ(live.fake.Requests().size(), 1u);
  EXPECT_EQ(live.last().dump(), R"({"op":"forget","prefix":"0x1f/"})");
  EXPECT_FALSE(live.e->isDead());
}

}  // namespace
}  // namespace tulvo::gpu
