/*
 * Checks that an Op read from JSON and written back keeps what was given and nothing more. The
 * first test compares exact text, so it also fixes the order of the field table and the rule for
 * leaving fields out. The second reads into Op directly and looks at the optionals, where a given
 * zero must stay apart from a missing field. The last feeds in bad values and expects the error to
 * name the place. A new field in Op belongs in kEveryField too, at its place in the table, or the
 * round trip won't cover it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/roundtrip_test.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using testing::PlainReaderFaults;
using testing::RoundTrip;

// Every field given, optional ones mostly as their zero, in table order.
constexpr const char* kEveryField =
    R"({"op":"set","clip":"c1","clips":["c1","c2"],"src":"s1","media":"plate","in":5,"len":10,"at":20,"v":"V1","a":"A1","from":1,"to":9,"track":"V2","tracks":["V1","A1"],"edge":"head","delta":-3,"ripple":true,"gain":0,"off":false,"lock":true,"mute":false,"kind":"video","marker":"m1","name":"Intro","note":"check","color":"#ff0000","by":"ann","agent":false,"fade_in":0,"fade_out":12,"dissolve":6,"exposure":0,"contrast":0.1,"saturation":-0.2,"temp":0.3,"tint":-0.4,"text":"","size":0.1,"y":0.9,"bold":false,"band":true,"opacity":0,"blend":"multiply","scale":1.5,"pos_x":0,"pos_y":-0.1,"crop_l":0,"crop_r":0.1,"crop_t":0.2,"crop_b":0.3,"radius":0,"tile":false,"anim":{"opacity":[],"x":[{"f":0,"v":0},{"f":10,"v":0.5,"ease":"hold"}]},"fx":[],"speed":-1,"freeze":true,"hold_at":0,"motion":{"name":"m"},"look":"clean","style":{"bold":true,"color":"#ffffff","size":0.05},"path":[{"in":0,"x":0,"y":0}],"afx":[{"kind":"gate","threshold":-40}],"pan":0,"route":[],"sound_plugins":[{"plugin":"p"}],"solo":false,"linked":true,"items":[{"id":"c9","track":"V1","src":"s1","at":0,"in":0,"len":5}],"angles":[{"src":"s1","offset":0}],"angle":0,"sound":true,"target":"mask:0","plate":"c3","zoom":1.1,"amount":0.5,"dir":"left","value":"scale","key":{"f":3,"v":1},"effect":{"kind":"glow","amount":0},"remove":true,"grade":{},"masks":[],"secondaries":[{"grade":{}}],"versions":[{"name":"A"}],"version":"","matte":"","rot":0,"rot_x":5,"rot_y":-5,"persp":2,"pin":[],"filter":"","ofx":[],"whole":{"id":"c1","track":"V1","src":"","at":0,"in":0,"len":1},"whole_track":{"id":"V1","kind":"video","name":"V1"},"width":0,"height":1080,"fps":25})";

// Works in two halves: texts already in written form must come back unchanged, and texts in
// another form must come back in the written one.
TEST(OpJSON, WritesOnlyWhatWasGivenInTableOrder) {
  const char* same[] = {
      R"({"op":""})",
      R"({"op":"set","clip":"c1","opacity":0})",
      R"({"op":"set","clip":"c1","pin":[]})",
      R"({"op":"set","anim":{"x":[]}})",
      kEveryField,
  };
  // Gathers the outputs with their type name so that PlainReaderFaults gets them in one call after
  // the loop.
  std::vector<testing::Written> written;
  for (const char* s : same) {
    std::string out = RoundTrip<Op>(s);
    EXPECT_EQ(out, s);
    written.push_back({"Op", out});
  }
  auto [rc, printed] = PlainReaderFaults<Op>(written);
  EXPECT_EQ(rc, 0) << printed;
  EXPECT_EQ(printed, "");

  struct Case {
    const char* in;
    const char* out;
  } canonical[] = {
      // Plain fields at zero count as not given; op is always written.
      {R"({"blend":"","in":0,"ripple":false,"clips":[],"style":{},"amount":0})", R"({"op":""})"},
      // Optional fields given as null are not given.
      {R"({"op":"set","opacity":null,"pin":null,"whole":null})", R"({"op":"set"})"},
      // Written in table order whatever order they came in.
      {R"({"fps":30,"op":"timeline","width":1280,"at":0})",
       R"({"op":"timeline","width":1280,"fps":30})"},
      {R"({"style":{"size":1,"bold":true},"op":"title"})",
       R"({"op":"title","style":{"bold":true,"size":1}})"},
  };
  // Runs the written form through the comparison as text, so
  // {"fps":30,"op":"timeline","width":1280,"at":0} must lose its at and put op first, then width,
  // then fps.
  for (const Case& c : canonical) EXPECT_EQ(RoundTrip<Op>(c.in), c.out) << c.in;
}

TEST(OpJSON, TellsAGivenZeroFromAnAbsentField) {
  Op given, absent;
  ASSERT_TRUE(jsonform::fromJSON(
                  R"({"op":"set","opacity":0,"pin":[],"off":false,"text":"","fps":25})", given)
                  .ok());
  ASSERT_TRUE(jsonform::fromJSON(R"({"op":"set"})", absent).ok());

  // An ASSERT and not an EXPECT, because reading through an empty optional on the next line would
  // be undefined.
  ASSERT_TRUE(given.opacity.has_value());
  EXPECT_EQ(*given.opacity, 0);
  ASSERT_TRUE(given.pin.has_value());
  EXPECT_TRUE(given.pin->empty());
  // Comparing the optional itself checks two things at once, since an empty optional equals no
  // value, not even false or "".
  EXPECT_EQ(given.off, false);
  EXPECT_EQ(given.text, "");
  EXPECT_EQ(given.fps, 25.0);

  EXPECT_FALSE(absent.opacity.has_value());
  EXPECT_FALSE(absent.pin.has_value());
  EXPECT_FALSE(absent.off.has_value());
  EXPECT_FALSE(absent.text.has_value());
  EXPECT_FALSE(absent.fps.has_value());
  EXPECT_NE(given, absent);
}

// Each case pairs a bad input with the path its error must contain: a fraction for a frame count,
// text inside a list item, a frame number of 1e13 that is too large, a number for a name, and text
// among numbers. List places count from 0, so the "x" in [0,"x"] is pin[1].
TEST(OpJSON, RefusesBadFieldsNamingThem) {
  struct Case {
    const char* in;
    const char* says;
  } cases[] = {
      {R"({"op":"set","hold_at":2.5})", "hold_at"},
      {R"({"op":"paste","items":[{"len":"5"}]})", "items[0].len"},
      {R"({"op":"set","whole":{"at":1e13}})", "whole.at"},
      {R"({"op":1})", "op"},
      {R"({"op":"set","pin":[0,"x"]})", "pin[1]"},
  };
  for (const Case& c : cases) {
    // A fresh Op for each case, so nothing read before one failure carries into the next.
    Op o;
    auto st = jsonform::fromJSON(c.in, o);
    ASSERT_FALSE(st.ok()) << c.in;
    // Looks for the path anywhere in the message, which leaves the rest of the wording free to
    // change.
    EXPECT_NE(st.error().message().find(c.says), std::string::npos) << st.error().message();
  }
}

}  // namespace
}  // namespace tulvo::engine
