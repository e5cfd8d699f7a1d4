/*
 * Tests the request path without loading a plug-in: the renders sent through answer are refused or
 * have zero frames. The other tests call the reader, the parameter lines, the bounds check and the
 * search list directly. The search list test changes the process environment and doesn't restore
 * it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "vst/src/main/param_lines.h"
#include "vst/src/main/render_request.h"
#include "vst/src/main/request.h"
#include "vst/src/main/request_loop.h"
#include "vst/src/main/scan_plugins.h"

namespace tulvo::vst {
namespace {

TEST(Request, RefusesWhatIsNotARequestWithTheReadersReason) {
  // The reason is how the error text begins as it stands in the reply, so quotes within it are
  // already escaped for JSON.
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {R"({"op":"frame"})", "not a request: unknown variant `frame`"},
      {R"({"op":"hello"} {"op":"hello"})", "not a request: parse error at line 1, column 16"},
      {R"({"plugin":"x"})", "not a request: missing field `op`"},
      {R"({"op":"render","plugin":"x","frames":1,"shm":"/s","in":0,"out":8})",
       "not a request: missing field `rate`"},
      {R"({"op":"render","plugin":"x","rate":1,"frames":-1,"shm":"/s","in":0,"out":8})",
       "not a request: invalid type: integer `-1`, expected u64 at `frames`"},
      {R"({"op":"render","plugin":"x","rate":1,"rate":2,"frames":1,"shm":"/s","in":0,"out":8})",
       "not a request: duplicate field `rate`"},
      {R"({"op":"render","plugin":"x","params":{"a":1,"a":2},"rate":1,"frames":1,"shm":"/s","in":0,"out":8})",
       "not a request: duplicate field `a` in `params`"},
      {R"({"op":"render","plugin":"x","rate":1,"frames":2147483648,"shm":"/s","in":0,"out":8})",
       "not a request: invalid value: integer `2147483648`, expected at most 2147483647 frames"},
      {R"({"op":"scan","dirs":"/usr"})",
       "not a request: invalid type: string \\\"/usr\\\", expected a sequence at `dirs`"},
      {"{\"op\":\"hello\",\"x\":\"\xc3\x28\"}", "not a request: the line is not UTF-8"},
  };
  // No case gets as far as opening a file, so one unused mapping serves them all.
  keptmap::KeptMap shared;
  for (const Case& c : cases) {
    std::string reply = answer(c.line, shared);
    // Only the beginning is compared, which leaves the parser free to say more after the column.
    // In the second case the first object takes 14 columns and a space, so the stray brace is at
    // 16.
    EXPECT_TRUE(reply.starts_with(std::string("{\"error\":\"") + c.reason)) << c.line << "\n"
                                                                            << reply;
    // "error" sorts before "ok", so a failure always ends this way.
    EXPECT_TRUE(reply.ends_with("\",\"ok\":false}\n")) << reply;
  }
}

TEST(Request, TakesARenderWithoutParamsAndAnswersNothingOfAnEmptyOne) {
  auto req = ReadReq(
      R"({"op":"render","plugin":"x","rate":48000.5,"frames":3,"shm":"/s","in":0,"out":24,"extra":null})");
  ASSERT_TRUE(req) << req.error().message();
  const Render& r = std::get<Render>(*req);
  EXPECT_EQ(r.rate, 48000.5);
  // With params left out, the request keeps its default empty object, which gives no lines.
  EXPECT_TRUE(param_lines(r.params).empty());
  // Zero frames looks at neither the file nor the plug-in.
  keptmap::KeptMap shared;
  EXPECT_EQ(
      answer(
          R"({"op":"render","plugin":"none","rate":1,"frames":0,"shm":"/nonexistent","in":0,"out":0})",
          shared),
      "{\"ok\":true}\n");
  // Blanks around the object are allowed, and the request's own protocol member has no effect on
  // the number answered.
  EXPECT_EQ(answer(R"( {"op":"hello","protocol":9} )", shared), "{\"ok\":true,\"protocol\":1}\n");
}

// The string and the null give no line, and booleans become 1 or 0. 9007199254740993 is 2^53 + 1,
// which a double can't hold, so it comes out one lower.
TEST(ParamLines, WritesBooleansAndNumbersInNameOrder) {
  auto req = ReadReq(R"({"op":"render","plugin":"x","rate":1,"frames":1,"shm":"/s","in":0,"out":8,
      "params":{"gain":0.5,"mode":"fast","bypass":true,"mix":null,"steps":3,"tiny":0.0000001,"neg":-0.0,
                "big":9007199254740993,"off":false}})");
  ASSERT_TRUE(req) << req.error().message();
  std::vector<std::string> want = {
      "big\t9007199254740992", "bypass\t1", "gain\t0.5", "neg\t-0", "off\t0", "steps\t3",
      "tiny\t0.0000001"};
  EXPECT_EQ(param_lines(std::get<Render>(*req).params), want);
}

// 1000 frames make blocks of 8000 bytes, so offsets 0 and 8000 exactly fill 16000 bytes and 15999
// is one short. Offset 2 fails on alignment alone. With most - 4 the block's end would wrap round
// to 3, and most / 4 frames would overflow the multiplication by 8, so both must be caught before
// the sums.
TEST(SoundFits, ChecksBothBlocksAgainstTheFile) {
  constexpr std::uint64_t most = ~std::uint64_t{0};
  struct Case {
    std::uint64_t in, out, frames, length;
    bool fits;
  } cases[] = {
      {0, 8000, 1000, 16000, true},
      {0, 8000, 1000, 15999, false},
      {8000, 8000, 1000, 32000, false},
      {2, 8008, 1000, 17000, false},
      {8000, 0, 1000, 16000, true},
      {0, 4000, 1000, 16000, false},
      {most - 4, 0, 1, most, false},
      {0, 8, most / 4, most, false},
      {0, 8, 1, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sound_fits(c.in, c.out, c.frames, c.length), c.fits)
        << c.in << " " << c.out << " " << c.frames << " " << c.length;
}

// The empty pieces of "a::b:" vanish, while "/x" stays twice because the list isn't freed of
// duplicates. Setting TULVO_VST3_ONLY then drops the three standard directories but not those of
// TULVO_VST3_PATH.
TEST(SearchList, PutsTheVariablesAfterTheRequestAndTheSystemLast) {
  setenv("TULVO_VST3_PATH", "a::b:", 1);
  setenv("VST3_PATH", "/x", 1);
  setenv("HOME", "/home/me", 1);
  unsetenv("TULVO_VST3_ONLY");
  std::vector<std::string> want = {
      "/x", "a", "b", "/x", "/usr/lib/vst3", "/usr/local/lib/vst3", "/home/me/.vst3"};
  EXPECT_EQ(search_list({"/x"}), want);
  setenv("TULVO_VST3_ONLY", "", 1);
  setenv("VST3_PATH", "\xff", 1);  // not UTF-8: as if unset
  EXPECT_EQ(search_list({}), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tulvo::vst
