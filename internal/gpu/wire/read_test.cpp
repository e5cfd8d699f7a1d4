/*
 * Checks the request reader from outside, through ReadRequest alone: the exact refusal texts,
 * which fault wins when there are several, what may be left out, how floats round and how op
 * selects the request. Many cases start from the small valid frame of frameLine, with members
 * added or swapped so that one thing differs from a line that reads. frameOf then unpacks the
 * result for the tests that expect a frame.
 */
#include "internal/gpu/wire/read.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tulvo::gpu {
namespace {

// A frame request with one layer, its members spliced in where LAYER and
// TOP stand.
std::string frameLine(const std::string& layer_extra, const std::string& top_extra = "") {
  // Both extras are put in straight after a member, so a non-empty one must begin with its own
  // comma.
  return R"({"op":"frame","shm":"/tmp/s","w":4,"h":2,"out":256)" + top_extra +
         R"(,"layers":[{"pic":{"off":0,"w":1,"h":1,"fmt":"f32"},"rect":[0,0,4,2],"crop":[0,0,1,1],"af":1)" +
         layer_extra + "}]}";
}

// The line with its first `from` replaced by `to`.
std::string swapped(std::string line, const std::string& from, const std::string& to) {
  auto at = line.find(from);
  // A pattern that is not found fails the test here; otherwise the case would go on with an
  // unchanged line and might pass without testing anything.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) line.replace(at, from.size(), to);
  return line;
}

wire frameOf(const errs::Result<Request>& r) {
  if (!r.ok() || !std::holds_alternative<wire>(*r)) {
    // The ASSERT macros need a function that returns void, so the failure is recorded by hand and
    // an empty wire is returned. Callers that index layers should therefore check its size first.
    ADD_FAILURE() << (r.ok() ? "not a frame" : r.error().message());
    return {};
  }
  return std::get<wire>(*r);
}

TEST(ReadRequest, RefusesWithTheReason) {
  // Left without its closing brace so that a case can add members before closing it.
  const std::string yuv =
      R"({"bytes":1,"depth":8,"kr":0.2126,"kb":0.0722,"off":[0,8,10,0],"stride":[4,2,2,0],"size":12)";
  // Faults in the request object itself carry no path; deeper ones end in one. The cases that add
  // a second rect or crop rely on frameLine already holding the first, and the added rect also
  // contains 1.5, which shows that the duplicate is reported before the value is decoded. The
  // integers 4294967296 and 2147483648 are one past the largest u32 and i32.
  struct Case {
    std::string line;
    std::string reason;
  } cases[] = {
      {R"({"op":"frame","shm":"s","w":1920.0,"h":2,"out":0})",
       "invalid type: floating point `1920.0`, expected u32 at w"},
      {R"({"op":"frame","shm":"s","w":1e0,"h":2,"out":0})",
       "invalid type: floating point `1e0`, expected u32 at w"},
      {R"({"op":"frame","shm":"s","w":4,"w":4,"h":2,"out":0})", "duplicate field `w`"},
      {R"({"op":"frame","shm":"s","w":4,"h":2,"out":-1})", "invalid type: integer `-1`, expected u64 at out"},
      {R"({"op":"frame","shm":"s","w":4294967296,"h":2,"out":0})",
       "invalid type: integer `4294967296`, expected u32 at w"},
      {R"({"op":"frame","shm":"s","w":4,"h":2})", "missing field `out`"},
      {R"({"op":"frame","shm":"s","w":4,"h":2,"out":0,"cover":null})",
       "invalid type: null, expected a boolean at cover"},
      {frameLine(R"(,"xs":null)"), "invalid type: null, expected an array at layers[0].xs"},
      {frameLine(R"(,"nodes":[{"mode":1}])"), "missing field `mix` at layers[0].nodes[0]"},
      {frameLine(R"(,"nodes":[{"mix":1,"key":{"hue":0.5}}])"), "missing field `soft` at layers[0].nodes[0].key"},
      {frameLine(R"(,"echo":{"key":"0x1/c1"})"), "missing field `fade` at layers[0].echo"},
      {frameLine(R"(,"trail":{"fade":0.8})"), "missing field `key` at layers[0].trail"},
      {frameLine(R"(,"matte":{"luma":true})"), "missing field `alpha` at layers[0].matte"},
      {frameLine(R"(,"rect":[0,0,1.5,2])"), "duplicate field `rect` at layers[0]"},
      {frameLine(R"(,"crop":[0,0,1,1])"), "duplicate field `crop` at layers[0]"},
      {R"({"op":"frame","shm":"s","w":4,"h":2,"out":0,"layers":[{"pic":{"off":0,"w":1,"h":1,"fmt":"f32"},"rect":[0,0,1.5,2],"crop":[0,0,1,1],"af":1}]})",
       "invalid type: floating point `1.5`, expected u32 at layers[0].rect[2]"},
      {R"({"op":"frame","shm":"s","w":4,"h":2,"out":0,"layers":[{"pic":{"off":0,"w":1,"h":1,"fmt":"f32"},"rect":[0,0,1],"crop":[0,0,1,1],"af":1}]})",
       "invalid length 3, expected an array of length 4 at layers[0].rect"},
      {swapped(frameLine(""), R"("af":1)", R"("af":"1")"),
       R"(invalid type: string "1", expected f32 at layers[0].af)"},
      {swapped(frameLine(""), R"(,"af":1)", ""), "missing field `af` at layers[0]"},
      {swapped(frameLine(""), R"("off":0,)", R"("off":-5,)"),
       "invalid type: integer `-5`, expected u64 at layers[0].pic.off"},
      {swapped(frameLine(""), R"("fmt":"f32")", R"("fmt":"yuv","yuv":)" + yuv + R"(,"high":1})"),
       "invalid type: integer `1`, expected a boolean at layers[0].pic.yuv.high"},
      {frameLine(R"(,"fill":{"xs":{"w":1,"h":1,"cx":0,"cy":0,"rot":0},"boxes":[3,2147483648]})"),
       "invalid type: integer `2147483648`, expected i32 at layers[0].fill.boxes[1]"},
      {frameLine(R"(,"fx":[{"kind":"blur","p":[1,2,3]}])"),
       "invalid length 3, expected an array of length 4 at layers[0].fx[0].p"},
      {frameLine(R"(,"grade":{"m":[1,0,0,0,0,1,0,0,0,0,1,0],"wheels":{"gain":[1,1,1],"lift":[0,0,0]}})"),
       "missing field `gamma` at layers[0].grade.wheels"},
      {frameLine(R"(,"grade":{"m":[1,0,0,0,0,1,0,0,0,0,1,0],"lut":{"off":256}})"),
       "missing field `n` at layers[0].grade.lut"},
      {R"({"w":4})", "missing field `op`"},
      {R"({"op":"hello","op":"hello"})", "duplicate field `op`"},
      {R"({"op":3})", "invalid type: integer `3`, expected a string at op"},
      {R"({"op":"Hello"})", "unknown variant `Hello`, expected one of `hello`, `frame`, `forget`"},
      {R"({"op":"forget"})", "missing field `prefix`"},
      {R"([{"op":"hello"}])", "invalid type: array, expected an object"},
  };
  for (const auto& c : cases) {
    auto r = ReadRequest(c.line);
    // Stops the test if a line is accepted, so that the error is read only from a refused result.
    ASSERT_FALSE(r.ok()) << c.line;
    EXPECT_EQ(r.error().message(), c.reason) << c.line;
  }
}

TEST(ReadRequest, SyntaxErrorsComeBeforeContentFaults) {
  // The content fault (w as a float) comes first in the line; the syntax
  // error at its end is the one reported.
  for (std::string line : {R"({"op":"frame","w":1.5,"shm":"s" x})", R"({"op":"hello"} {})",
                           R"({"op":"hello",})", R"({"op":"nope"} trailing)"}) {
    auto r = ReadRequest(line);
    ASSERT_FALSE(r.ok()) << line;
    // Looks for a part of the message only, since the rest of the wording is the JSON parser's
    // own.
    EXPECT_NE(r.error().message().find("syntax error"), std::string::npos) << r.error().message();
  }
  // The outer object counts as one of the 128 containers allowed, so the 128th bracket is refused.
  // That happens before the parser reaches the end of the text, where the unclosed brackets would
  // be a syntax error.
  std::string deep(200, '[');
  auto r = ReadRequest(R"({"op":"hello","x":)" + deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "recursion limit exceeded");
}

TEST(ReadRequest, AcceptsWhatMayBeAbsentOrUnknown) {
  // Unknown keys at every level, repeated, of any kind; op last; null for
  // the optional members.
  auto r = ReadRequest(
      R"({"shm":"/tmp/s","w":4,"h":2,"out":512,"pack":null,"extra":1,"extra":[{"w":"x"}],)"
      R"("layers":[{"pic":{"off":0,"w":1,"h":1,"fmt":"f32","yuv":null,"note":{}},"rect":[0,0,4,2],)"
      R"("crop":[0,0,1,1],"af":0.1,"grade":null,"mask":null,"label":"x","label":2,)"
      R"("xs":[{"w":10,"h":20,"cx":1,"cy":2,"rot":90,"inv":null,"why":null}],)"
      R"("nodes":[{"mix":1,"plane":null,"label":"n"}],"matte":{"alpha":1,"layer":null}}],"op":"frame"})");
  wire w = frameOf(r);
  // Has to hold before the first layer is referred to below.
  ASSERT_EQ(w.layers.size(), 1u);
  const wireLayer& l = w.layers[0];
  // An explicit null reads as the empty string.
  EXPECT_EQ(w.pack, "");
  EXPECT_FALSE(w.cover);
  EXPECT_EQ(w.out, 512u);
  EXPECT_FALSE(l.grade || l.mask || l.pic.yuv || l.xs[0].inv || l.nodes[0].plane);
  EXPECT_EQ(l.nodes[0].mode, 0u);  // serial
  // The matte itself is present; only its source layer is none.
  EXPECT_FALSE(l.matte->layer.has_value());
  // Exact equality is right here, because af is rounded straight to a float just as the literal
  // is.
  EXPECT_EQ(l.af, 0.1f);
  EXPECT_EQ(l.xs[0].rot, 90.0);

  // rot 90 and 90.0 give the same placement.
  auto whole = ReadRequest(frameLine(R"(,"xs":[{"w":10,"h":20,"cx":1,"cy":2,"rot":90.0}])"));
  // The two spellings take different paths, 90 as an integer in the tree and 90.0 as text, and
  // must meet in the same value.
  EXPECT_EQ(frameOf(whole).layers[0].xs, l.xs);
}

TEST(ReadRequest, TakesDefaultsForALeanLayer) {
  wire w = frameOf(ReadRequest(frameLine(R"(,"fx":[{"kind":"glow"}])")));
  ASSERT_EQ(w.layers.size(), 1u);
  const wireLayer& l = w.layers[0];
  EXPECT_EQ(l.round, 0);
  EXPECT_FALSE(l.tile);
  EXPECT_EQ(l.mode, 0u);
  EXPECT_TRUE(l.xs.empty());
  // Compares the whole record, so it also covers the members of FX that the line leaves out.
  EXPECT_EQ(l.fx[0], FX{.kind = "glow"});
  // The layers member may be missing altogether, which gives a frame with none.
  wire bare = frameOf(ReadRequest(R"({"op":"frame","shm":"s","w":4,"h":2,"out":0})"));
  EXPECT_TRUE(bare.layers.empty());
}

TEST(ReadRequest, RoundsFloatsOnceFromTheirSpelling) {
  // Just above the midpoint between 1 and the next float: through a double
  // it would land on the midpoint and round down to 1.
  struct Case {
    const char* spelling;
    // Floats just above 1 lie 2^-23 apart, so the midpoint is 1 + 2^-24, and the first spelling
    // passes it only in its 28th decimal, far below what a double can hold. 16777217 lies halfway
    // between two floats and goes to the even one, 16777216. 1e-50 and 1e39 lie outside the float
    // range but inside that of a double.
    float want;
  } cases[] = {
      {"1.0000000596046447753906250001", 1.00000012f},
      {"0.1", 0.1f},
      {"16777217", 16777216.0f},
      {"-2", -2.0f},
      {"1e-50", 0.0f},
      {"1e39", std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : cases) {
    // The spelling goes in without quotes, so the reader meets it as a JSON number exactly as
    // written.
    wire w = frameOf(ReadRequest(swapped(frameLine(""), R"("af":1)", std::string(R"("af":)") + c.spelling)));
    ASSERT_EQ(w.layers.size(), 1u) << c.spelling;
    // EXPECT_FLOAT_EQ allows a difference of a few float steps and would hide the one-step error
    // this test is meant to catch.
    EXPECT_EQ(w.layers[0].af, c.want) << c.spelling;
  }
}

TEST(ReadRequest, ChoosesTheRequestByOp) {
  // White space around the object is accepted, and the member a hello does not know is skipped.
  auto hello = ReadRequest(R"( {"anything":[1,2],"op":"hello"} )");
  ASSERT_TRUE(hello.ok());
  EXPECT_TRUE(std::holds_alternative<Hello>(*hello));
  // The op comes last here, so the prefix must be found by its key and not by its place.
  auto forget = ReadRequest(R"({"prefix":"0x1f/","op":"forget"})");
  ASSERT_TRUE(forget.ok());
  EXPECT_EQ(std::get<Forget>(*forget).prefix, "0x1f/");
}

}  // namespace
}  // namespace tulvo::gpu
