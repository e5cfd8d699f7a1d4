// The loop's own texts: request decoding, the number forms, the parameter
// text and the folder list.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "ofx/src/main/host_texts.h"
#include "ofx/src/main/json.h"
#include "ofx/src/main/request.h"
#include "ofx/src/main/utf8.h"

namespace tulvo::ofx {
namespace {

TEST(Decode, RefusesWhatIsNoRequestWithTheFirstFault) {
  struct Case {
    const char* line;
    const char* message;  // its start; the place follows for request-wide faults
  };
  // 1920.0 and -0 are both told as floating point, since neither counts as an integer form. The
  // 1e999 sits in an unknown member and is still refused, because the reader checks the range of
  // each number while parsing.
  const Case cases[] = {
      {R"({})", "missing field `op` at line 1 column 2"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum Req at line 1 column 1"},
      {R"({"op":"Hello"})", "unknown variant `Hello`, expected one of `hello`, `scan`, `render` at line 1"},
      {R"({"op":"hello","op":"hello"})", "duplicate field `op` at line 1"},
      {R"({"op":1})", "invalid type: integer `1`, expected variant identifier at line 1"},
      {R"({"op":"scan","dirs":null})", "invalid type: null, expected a sequence"},
      {R"({"op":"scan","dirs":["a",2]})", "invalid type: integer `2`, expected a string"},
      {R"({"op":"render","plugin":"p","w":1920.0,"h":1,"shm":"f","in":0,"out":0})",
       "invalid type: floating point `1920.0`, expected i32"},
      {R"({"op":"render","plugin":"p","w":-0,"h":1,"shm":"f","in":0,"out":0})",
       "invalid type: floating point `-0.0`, expected i32"},
      {R"({"op":"render","plugin":"p","w":3000000000,"h":1,"shm":"f","in":0,"out":0})",
       "invalid value: integer `3000000000`, expected i32"},
      {R"({"op":"render","plugin":"p","w":1,"h":1,"shm":"f","in":-1,"out":0})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"op":"render","plugin":"p","w":1,"h":1,"shm":"f","in":0,"out":0,"params":null})",
       "invalid type: null, expected a map"},
      {R"({"op":"render","w":1,"h":1,"shm":"f","in":0})", "missing field `plugin`"},
      {R"({"op":"render","plugin":"p","h":1,"in":0})", "missing field `w`"},
      {R"({"op":"render","plugin":"p","plugin":"q","w":1,"h":1,"shm":"f","in":0,"out":0})",
       "duplicate field `plugin`"},
      {R"({"op":"hello"} x)", "trailing characters at line 1 column 16"},
      {R"({"op":"hello")", "EOF while parsing an object at line 1"},
      {R"({"op":"hello","x":1e999})", "number out of range at line 1"},
  };
  for (const Case& c : cases) {
    // A fresh Req for each line, so that no case sees members decoded by another.
    Req req;
    auto fault = decodeRequest(c.line, req);
    // Asserted, not expected, because the next line dereferences the fault.
    ASSERT_TRUE(fault) << c.line;
    // rfind from position 0 can match at the very start only, which makes this a test for a
    // prefix.
    EXPECT_EQ(fault->rfind(c.message, 0), 0u) << c.line << " gave " << *fault;
  }
}

TEST(Decode, TakesMembersAnywhereAndSkipsUnknownOnes) {
  Req req;
  // decodeRequest returns the fault, so false means the line was taken. The op stands behind other
  // members, and in is the largest 64-bit value, which a detour through a double would round.
  ASSERT_FALSE(decodeRequest(
      R"({"w":2,"x":[1],"op":"render","plugin":"p","h":3,"shm":"f","in":18446744073709551615,"out":0,"time":2.5})",
      req));
  EXPECT_EQ(req.op, Req::Render);
  EXPECT_EQ(req.w, 2);
  EXPECT_EQ(req.h, 3);
  EXPECT_EQ(req.in, 18446744073709551615u);
  EXPECT_EQ(req.time, 2.5);
  // A repeated unknown member passes, while a repeated known one is a fault in the test above.
  EXPECT_FALSE(decodeRequest(R"({"op":"hello","x":1,"x":2})", req));
  // Reuses the Req of the render: without dirs in the line, the list must come out empty.
  EXPECT_FALSE(decodeRequest(R"( {"op":"scan"} )", req));
  EXPECT_TRUE(req.dirs.empty());
}

TEST(Decode, RefusesNestingOf128Levels) {
  // The object is the first level and the brackets add levels - 1 more. nested(127) ends at depth
  // 127, the last that Reader allows; nested(128) opens an array at depth 128.
  auto nested = [](int levels) {
    return R"({"op":"hello","x":)" + std::string(size_t(levels - 1), '[') +
           std::string(size_t(levels - 1), ']') + "}";
  };
  Req req;
  EXPECT_FALSE(decodeRequest(nested(127), req));
  auto fault = decodeRequest(nested(128), req);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->rfind("recursion limit exceeded", 0), 0u) << *fault;
}

TEST(Numbers, ReplyAndElementForms) {
  // The pairs sit on both sides of each switch: 1e15 and 0.00001 are still plain while 1e16 and
  // 0.000001 take an exponent. 18446744073709551615 keeps its digits, and one more no longer fits
  // 64 bits and goes through a double.
  const std::pair<const char*, const char*> replies[] = {
      {"2.0", "2.0"},       {"1500.0", "1500.0"},       {"1e15", "1000000000000000.0"},
      {"123.25", "123.25"}, {"0.5", "0.5"},             {"0.00001", "0.00001"},
      {"1e16", "1e+16"},    {"0.0000015", "1.5e-6"},    {"1e300", "1e+300"},
      {"2.5e-300", "2.5e-300"}, {"-0", "-0.0"},          {"7", "7"},
      {"-7", "-7"},         {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e+19"}, {"-9223372036854775808", "-9223372036854775808"},
      {"1e20", "1e+20"},    {"0.000001", "1e-6"},
  };
  for (auto [in, out] : replies) EXPECT_EQ(numberText(in), out) << in;
  EXPECT_EQ(elementText(2), "2");
  EXPECT_EQ(elementText(0.5), "0.5");
  // The same value as a reply number would read 1e+21.
  EXPECT_EQ(elementText(1e21), "1" + std::string(21, '0'));
  EXPECT_EQ(elementText(1e-7), "0.0000001");
  EXPECT_EQ(elementText(-0.0), "-0");
}

// A failed parse is reported but doesn't stop the test, which goes on with whatever was read.
Json read(const std::string& text) {
  Json v;
  std::string error;
  EXPECT_TRUE(readJson(text, v, error)) << error;
  return v;
}

TEST(ParamText, OneSortedLinePerMember) {
  // A single 2.0 keeps its spelling, but inside an array it becomes 2 by the element form. Array
  // elements that aren't numbers count as 0, and null or an object gives no line. Tabs and line
  // feeds in a string turn into blanks because they separate fields and lines here; a carriage
  // return stays. A later duplicate wins, even with another type.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"b":true,"a":2})", "a\t2\nb\t1"},
      {R"({"gain":0.5})", "gain\t0.5"},
      {R"({"gain":2.0})", "gain\t2.0"},
      {R"({"gain":1e20})", "gain\t1e+20"},
      {R"({"gain":false})", "gain\t0"},
      {R"({"rgb":[1,0.5,"x"]})", "rgb\t1\t0.5\t0"},
      {R"({"rgb":[]})", "rgb\t"},
      {R"({"rgb":[2.0,1e21]})", "rgb\t2\t1" + std::string(21, '0')},
      {R"({"label":"a\tb\nc\rd"})", "label\ts\ta b c\rd"},
      {R"({"n":null,"o":{}})", ""},
      {R"({"a":1,"a":"later"})", "a\ts\tlater"},
  };
  for (const auto& [params, text] : cases) EXPECT_EQ(paramText(read(params)), text) << params;
}

TEST(Folders, RequestThenVariablesThenTheStandardFolder) {
  setenv("TULVO_OFX_PATH", "/a::/b:", 1);
  setenv("OFX_PLUGIN_PATH", " /c", 1);
  // The request's folders stay as given, even the empty one, while empty parts of a variable are
  // dropped. The blank before /c belongs to the name.
  EXPECT_EQ(pluginFolders({"/x", ""}),
            (std::vector<std::string>{"/x", "", "/a", "/b", " /c", "/usr/OFX/Plugins"}));
  // A variable that isn't valid UTF-8 is passed over whole.
  setenv("OFX_PLUGIN_PATH", "/bad\xff", 1);
  unsetenv("TULVO_OFX_PATH");
  EXPECT_EQ(pluginFolders({}), (std::vector<std::string>{"/usr/OFX/Plugins"}));
  // The environment is shared by the process, so the variables are removed again for the tests
  // that follow.
  unsetenv("OFX_PLUGIN_PATH");
}

TEST(Utf8, BlankLinesAndMendedTexts) {
  // Beyond ASCII: a no-break space (C2 A0) and an ideographic space (E3 80 80).
  EXPECT_TRUE(onlyWhiteSpace(" \t\xC2\xA0\xE3\x80\x80"));
  EXPECT_FALSE(onlyWhiteSpace(" x "));
  EXPECT_FALSE(validUtf8("a\xC3"));
  EXPECT_FALSE(validUtf8("\xED\xA0\x80"));  // a surrogate
  // The cut-off sequence E2 82 gives one replacement character (EF BF BD), not one for each byte,
  // and the x behind it survives. The lone FF gives another.
  EXPECT_EQ(mendedUtf8("a\xE2\x82x\xFF"), "a\xEF\xBF\xBDx\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tulvo::ofx
