/*
 * Pins the exact bytes that the JSON writer and the re-indenter produce. Number, float and string
 * rows run from tables through the append functions into a fresh string each, and one test drives
 * the streaming writer through nested containers. The layout tests compare with literals and then
 * with the output of a python3 process, so that last check needs python3 on the path and a
 * writable temporary directory.
 */
#include "internal/jsonform/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace tulvo::jsonform {
namespace {

std::string number(double d) {
  std::string s;
  appendNumber(s, d);
  return s;
}

std::string escaped(std::string_view s) {
  std::string out;
  appendString(out, s);
  return out;
}

// Rows sit on both sides of each switch of form: 1e-6 is still a plain decimal while 1e-7 takes an
// exponent, and 1e20 is written out in full while 1e21 becomes 1e+21. Minus zero keeps its sign.
TEST(Writer, NumbersInShortestRoundTripForm) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {25, "25"},
      {-3, "-3"},
      {0.1, "0.1"},
      {29.97, "29.97"},
      {1.0 / 3, "0.3333333333333333"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {2.5e-10, "2.5e-10"},
      {1.5e-300, "1.5e-300"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {-1.25e22, "-1.25e+22"},
      {123456789.125, "123456789.125"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(number(c.in), c.out) << c.in;
}

TEST(Writer, FloatsInShortest32BitForm) {
  struct Case {
    float in;
    const char* out;
  } cases[] = {
      {0.1f, "0.1"},
      {1.0f / 3, "0.33333334"},
      {16777216.0f, "16777216"},
      {1e-45f, "1e-45"},  // the least subnormal
      {3.4028235e38f, "3.4028235e+38"},
      {-2.5e-7f, "-2.5e-7"},
      {1e-6f, "0.000001"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    std::string s;
    appendFloat32(s, c.in);
    EXPECT_EQ(s, c.out) << c.in;
    // Infinity is written as null, which strtof can't read back, so only finite rows are checked
    // for the round trip. The comparison is exact on purpose: short digits must still give the
    // same float.
    if (std::isfinite(c.in)) {
      EXPECT_EQ(std::strtof(s.c_str(), nullptr), c.in) << s;
    }
  }
}

TEST(Writer, StringsEscapedForPagesAndScripts) {
  struct Case {
    // A std::string rather than a C string, so that a row can hold a NUL byte; that row passes its
    // length because a bare literal would end at the NUL.
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"<b>&</b>", R"("\u003cb\u003e\u0026\u003c/b\u003e")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"line\u2028para\u2029", R"("line\u2028para\u2029")"},
      {"caf\u00e9 \u201cx\u201d \U0001F600", "\"caf\u00e9 \u201cx\u201d \U0001F600\""},
      {"a\x80z", R"("a\ufffdz")"},                            // stray continuation byte
      {"\xc0\x80", R"("\ufffd\ufffd")"},                      // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate
      {"\xe2\x82", R"("\ufffd\ufffd")"},                      // cut short
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

TEST(Writer, PutsSeparatorsAndSortsAnyObject) {
  std::string out;
  Writer w(out);
  w.beginObject();
  w.key("a");
  w.beginArray();
  w.integer(1);
  w.null();
  w.beginObject();
  w.endObject();
  w.beginArray();
  w.endArray();
  w.endArray();
  w.key("b");
  // Sorting is by byte, so B (0x42) comes before a (0x61), and the key é, whose first byte is
  // 0xC3, comes last. 2.0 loses its fraction, and the largest uint64 keeps all its digits.
  w.any(nlohmann::json::parse(
      R"({"z":1,"B":2.0,"a":[true,"x"],"\u00e9":{},"b":18446744073709551615})"));
  w.endObject();
  EXPECT_EQ(
      out,
      R"({"a":[1,null,{},[]],"b":{"B":2,"a":[true,"x"],"b":18446744073709551615,"z":1,"é":{}}})");
}

TEST(LayOut, IndentsOneSpaceALevel) {
  EXPECT_EQ(layOut(R"({"a":[],"b":{}})"), "{\n \"a\": [],\n \"b\": {}\n}");
  // Brackets, commas and colons inside a string, even next to an escaped quote, must not be taken
  // for structure.
  EXPECT_EQ(layOut(R"({"s":"a,b:{[\"]}","t":[1,{"u":2}]})"),
            "{\n \"s\": \"a,b:{[\\\"]}\",\n \"t\": [\n  1,\n  {\n   \"u\": 2\n  }\n ]\n}");
  EXPECT_EQ(layOut("[]"), "[]");
  std::string buf = "kept:";
  layOut("[1]", buf);
  EXPECT_EQ(buf, "kept:[\n 1\n]");
}

TEST(LayOut, IndentsByTheWidthAsked) {
  // The width multiplies the depth: c sits two levels deep and so gets four spaces.
  EXPECT_EQ(layOut(R"({"a":[1,{}],"b":{"c":"x"}})", 2),
            "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": {\n    \"c\": \"x\"\n  }\n}");
}

// python3's json module as an independent reference for the saved layout.
std::string pythonIndent(const std::string& compact) {
  // The process id in the name keeps test processes that run side by side out of each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("layout-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto in = dir / "in.json", out = dir / "out.json";
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before python3 opens it.
  std::ofstream(in, std::ios::binary) << compact;
  std::string cmd =
      "python3 -c \"import json,sys; "
      "o=json.load(open(sys.argv[1],encoding='utf-8')); "
      "open(sys.argv[2],'w',encoding='utf-8').write(json.dumps(o,indent=1,ensure_ascii=False))\" " +
      in.string() + " " + out.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::stringstream ss;
  ss << std::ifstream(out, std::ios::binary).rdbuf();
  std::filesystem::remove_all(dir);
  return ss.str();
}

TEST(LayOut, MatchesPythonIndent) {
  // The reference parses the document and prints it anew, so the numbers must be ones Python
  // prints in the same form: 29.97 stays 29.97, whereas 1e-7 would come back as 1e-07.
  std::string doc =
      R"({"id":"tl1","name":"Cut, \"one\": {draft}","fps":29.97,"w":1920,"tracks":[{"id":"V1","kind":"video","fx":[]},)"
      R"({"id":"A1","gain":-3.5,"solo":true}],"clips":[{"id":"c1","anim":{"scale":[{"f":0,"v":1,"ease":"out"},)"
      R"({"f":12,"v":1.2}]},"route":[0,1],"title":{"text":"Café “night”\\n","path":[[0.1,0.5],[0.9,0.5]]}}],)"
      R"("markers":[],"parent":null,"next":-0.5,"deep":[[[[{}]]]]})";
  EXPECT_EQ(layOut(doc), pythonIndent(doc));
}

}  // namespace
}  // namespace tulvo::jsonform
