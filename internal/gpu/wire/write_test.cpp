// The backend's side: records written in table order, read back whole.
#include <gtest/gtest.h>

#include "internal/gpu/wire/read.h"
#include "internal/gpu/wire/records.h"
#include "internal/jsonform/record.h"

namespace tulvo::gpu {
namespace {

// 540.25 and -12.5 are exact in binary, so they read back equal even through a 32-bit float.
wireXf place(double cx) { return wireXf{.w = 1920, .h = 1080, .cx = cx, .cy = 540.25, .rot = -12.5}; }

wireGrade grade() {
  return wireGrade{.m = {1, 0, 0, 0.125, 0, 1, 0, 0, 0, 0, 1, 0},
                   .wheels = Wheels{.gain = {1.5, 1, 1}, .lift = {0, 0.25, 0}, .gamma = {0, 0, -0.5}},
                   .curve = 4096,
                   .lut = Lut{.off = 8192, .n = 33},
                   .mix = 0.1f};
}

// A request that holds every record and every member that may be left out.
wire everything() {
  auto [form, known] = FormOf("yuva444p10le", 8, 4, "bt709", true);
  EXPECT_TRUE(known);
  // The helper reads every float at 32 bits: the weights come back rounded.
  form.kr = static_cast<float>(form.kr);
  form.kb = static_cast<float>(form.kb);
  // The matte carries a whole layer, so the reader has to read a layer within a layer.
  wireLayer matteSource{.pic = {.off = 1 << 20, .w = 2, .h = 2, .fmt = "f32"},
                        .rect = {0, 0, 2, 2},
                        .crop = {0, 0, 1, 1},
                        .af = 1};
  // The initializers must follow the order in which the members are declared. 1e-45f rounds to the
  // smallest subnormal float, so a writer or reader that flushed tiny values to zero would fail
  // the comparison. echo sets reset without tint and trail sets tint without reset, so each of the
  // two is seen both set and unset.
  wireLayer layer{
      .pic = {.off = 256, .w = 8, .h = 4, .fmt = "yuv", .yuv = form},
      .rect = {1, 2, 1919, 1080},
      .crop = {0.25, 0, 0.75, 1},
      .round = 0.5,
      .tile = true,
      .xs = {place(960), place(961.5)},
      .grade = grade(),
      .mask = 1 << 16,
      .fx = {FX{.kind = "glitch",
                .v = 1e-45f,
                .boxes = {3, -1},
                .f = 7,
                .tint = RGB{1, 0.5f, 0},
                .p = {0.1f, 0.2f, 0.3f, 0.4f},
                .i = {-2, 5},
                .bands = {{10, 4, -3, 1.5f}}}},
      .mode = 9,
      .af = 0.7f,
      .fill = Fill{.xs = place(960), .boxes = {0, 3}},
      .nodes = {wireNode{.grade = grade(),
                         .plane = 1 << 18,
                         .key = Qualifier{.hue = 0.3f, .hue_width = 0.1f, .sat_lo = 0.2f, .soft = 0.02f},
                         .invert = true,
                         .mode = 2,
                         .mix = 0.5f}},
      .echo = State{.key = "0x1f/c1", .reset = true, .fade = 0.91f},
      .trail = State{.key = "0x1f/c1~trail", .fade = 0.85f, .tint = RGB{0.2f, 0.4f, 1}},
      .matte = wireMatte{.layer = matteSource, .luma = true, .inv = true, .alpha = 0.75f},
      .under = true};
  // Only the second place gets an inverse, so one list holds an entry with the member and one
  // without. 0.001953125 is 1/512, exact in binary.
  layer.xs[1].inv = std::array<double, 9>{1, 0, -0.5, 0, 1, 0, 0, 0.001953125, 1};
  // The out offset is 8589934848, which needs more than 32 bits: a reader that narrowed it would
  // give back 256.
  return wire{.shm = "/tmp/tulvo-gpu-41-0.shm",
              .w = 1920,
              .h = 1080,
              .cover = true,
              .out = (std::uint64_t{1} << 33) + 256,
              .pack = "rgba64le",
              .layers = {layer},
              .warm = true};
}

// Comparing whole records catches a member lost on either side, provided everything() gives it a
// value other than its default. A new member has to be set there to be covered.
TEST(WriteRequest, ReadsBackAsWritten) {
  wire w = everything();
  std::string line = jsonform::toJSON(w);
  auto back = ReadRequest(line);
  ASSERT_TRUE(back.ok()) << back.error().message() << "\n" << line;
  // Fatal, because std::get on the other alternative would throw.
  ASSERT_TRUE(std::holds_alternative<wire>(*back));
  EXPECT_TRUE(std::get<wire>(*back) == w) << line;

  Forget f{.prefix = "0x2a/"};
  auto forget = ReadRequest(jsonform::toJSON(f));
  ASSERT_TRUE(forget.ok());
  EXPECT_EQ(std::get<Forget>(*forget), f);
}

// A round trip can't notice a key changed alike in writer and reader, so the exact text is pinned
// here. Being zero doesn't by itself leave a member out: cover, tile and mode are written when
// false or 0, while warm and invert vanish. For nv12 at 4 by 2, luma takes 4 * 2 = 8 bytes, so the
// chroma plane starts at 8, and its single row of 4 bytes brings the size to 12.
TEST(WriteRequest, KeysInTableOrderLeavingOutWhatMayBeAbsent) {
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {jsonform::toJSON(wire{.shm = "/tmp/s.shm", .w = 4, .h = 2, .out = 256}),
       R"({"op":"frame","shm":"/tmp/s.shm","w":4,"h":2,"cover":false,"out":256,"layers":[]})"},
      {jsonform::toJSON(wireLayer{.pic = {.fmt = "under"}, .xs = {wireXf{.w = 4, .h = 2, .cx = 2, .cy = 1}}, .af = 0.1f}),
       R"({"pic":{"off":0,"w":0,"h":0,"fmt":"under"},"rect":[0,0,0,0],"crop":[0,0,0,0],"round":0,)"
       R"("tile":false,"xs":[{"w":4,"h":2,"cx":2,"cy":1,"rot":0}],"mode":0,"af":0.1})"},
      {jsonform::toJSON(FX{.kind = "blur"}), R"({"kind":"blur","p":[0,0,0,0],"i":[0,0]})"},
      {jsonform::toJSON(wireNode{.mix = 1}), R"({"mode":0,"mix":1})"},
      {jsonform::toJSON(State{.key = "k", .fade = 0.6f}), R"({"key":"k","fade":0.6})"},
      {jsonform::toJSON(wireMatte{.alpha = 1}), R"({"alpha":1})"},
      {jsonform::toJSON(Fill{.xs = wireXf{.w = 1, .h = 1}}), R"({"xs":{"w":1,"h":1,"cx":0,"cy":0,"rot":0}})"},
      {jsonform::toJSON(wireGrade{}), R"({"m":[0,0,0,0,0,0,0,0,0,0,0,0],"mix":1})"},
      {jsonform::toJSON(Qualifier{.soft = 0.02f}),
       R"({"hue":0,"hue_width":0,"sat_lo":0,"sat_hi":0,"luma_lo":0,"luma_hi":0,"soft":0.02})"},
      {jsonform::toJSON(FormOf("nv12", 4, 2, "", false).first),
       R"({"bytes":1,"depth":8,"high":false,"sx":1,"sy":1,"semi":true,"alpha":false,"full":false,)"
       R"("kr":0.2126,"kb":0.0722,"off":[0,8,0,0],"stride":[4,4,0,0],"size":12})"},
      {jsonform::toJSON(Forget{}), R"({"op":"forget","prefix":""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace tulvo::gpu
