/*
 * Drives the request loop with a fake engine and temporary files in place of pipes, and compares
 * the reply bytes exactly where it can. The fake records the calls that reach it, so a test can
 * tell a line refused by the parser from a frame that the engine failed. The reply builders are
 * also tested directly for their escaping.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gpu/src/main/requests.h"

namespace tulvo::gpu {
namespace {

// An engine that notes what it was asked and fails the frames told to.
class FakeEngine : public Requests {
 public:
  Description info() const override {
    return {.adapter = "Test «GPU»",
            .backend = "vulkan",
            .device_type = "discrete",
            .max_buffer = 1ull << 32};
  }
  // The request is noted before the failure is returned, so failed frames count in frames too.
  std::optional<std::string> frame(const wire& request) override {
    frames.push_back(request);
    if (!fail.empty()) return fail;
    return std::nullopt;
  }
  void forget(std::string_view prefix) override { forgot.emplace_back(prefix); }

  // Empty lets frames succeed; any other text is the error of each frame.
  std::string fail;
  std::vector<wire> frames;
  std::vector<std::string> forgot;
};

// Feeds the bytes to serve through a temporary file and gives what it wrote.
std::string run(const std::string& input, FakeEngine& engine, std::FILE* out = nullptr) {
  std::FILE* in = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  // A sink passed in is closed below just like the temporary one, so the caller must not use or
  // close it afterwards. Its content is not read back and the returned text is empty.
  std::FILE* sink = out ? out : std::tmpfile();
  EXPECT_EQ(serve(in, sink, engine), 0);
  std::string written;
  if (!out) {
    // C allows reading after writing on one stream only once it is repositioned or flushed; this
    // does it and goes back to the first byte.
    std::rewind(sink);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, sink)) > 0;)
      written.append(chunk, n);
  }
  std::fclose(in);
  std::fclose(sink);
  return written;
}

const std::string kHello = R"({"op":"hello"})";
// The fake's 1 << 32 must come out in full as 4294967296, which a 32-bit field would turn into 0.
const std::string kDescription =
    R"({"adapter":"Test «GPU»","backend":"vulkan","device_type":"discrete","max_buffer":4294967296,"ok":true,"protocol":4})"
    "\n";
const std::string kOk = "{\"ok\":true}\n";
const std::string kFrame = R"({"op":"frame","shm":"/tmp/s","w":4,"h":2,"out":0})";

// The outputs are whole, so an extra reply fails as surely as a missing one: the line with the
// byte FF gets none, nor does the hello after it. A width of 1920.0 is refused although its value
// is whole.
TEST(Serve, AnswersEachLineOnce) {
  struct Case {
    const char* name;
    std::string input, output;
  } cases[] = {
      {"lf", kHello + "\n", kDescription},
      {"crlf", kHello + "\r\n" + kFrame + "\r\n", kDescription + kOk},
      {"blank lines", "\r\n   \n\t\n\n" + kHello + "\n", kDescription},
      {"last line without lf", kFrame + "\n" + kHello, kOk + kDescription},
      {"not utf-8 ends the loop", kHello + "\n{\"op\":\"hello\",\"x\":\"\xff\"}\n" + kHello + "\n",
       kDescription},
      {"empty input", "", ""},
      {"a frame before any hello", kFrame + "\n", kOk},
      {"refused",
       R"({"op":"frame","shm":"s","w":1920.0,"h":2,"out":0})"
       "\n" +
           kHello + "\n",
       R"({"error":"not a request: invalid type: floating point `1920.0`, expected u32 at w","ok":false})"
       "\n" +
           kDescription},
      {"text as utf-8",
       R"({"op":"frame","shm":"/tmp/é","w":4,"h":2,"out":0})"
       "\n",
       kOk},
  };
  for (const auto& c : cases) {
    FakeEngine engine;
    EXPECT_EQ(run(c.input, engine), c.output) << c.name;
  }
}

// The line has two faults, a fractional w and a stray x after the object. The reply must report
// the syntax error, so the text has to parse to its end before field types count.
TEST(Serve, RefusesASyntaxErrorWithTheParsersWords) {
  FakeEngine engine;
  std::string out = run(R"({"op":"frame","w":1.5,"shm":"s"} x)"
                        "\n" +
                            kHello + "\n",
                        engine);
  const std::string start = R"({"error":"not a request: )";
  ASSERT_EQ(out.substr(0, start.size()), start) << out;
  EXPECT_NE(out.find("syntax error"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\"ok\":false}\n" + kDescription)) << out;
}

TEST(Serve, HandsRequestsToTheEngine) {
  FakeEngine engine;
  std::string out =
      run(R"({"op":"forget","prefix":""})"
          "\n"
          R"({"prefix":"0x1f/","op":"forget"})"
          "\n"
          R"({"op":"frame","shm":"/tmp/s","w":4,"h":2,"out":256,"warm":true,"label":1})"
          "\n",
          engine);
  EXPECT_EQ(out, kOk + kOk + kOk);
  // An empty prefix is passed on as it is, not dropped as missing, and the second line shows that
  // op need not come first.
  EXPECT_EQ(engine.forgot, (std::vector<std::string>{"", "0x1f/"}));
  ASSERT_EQ(engine.frames.size(), 1u);
  // The label of the request line leaves no trace in the record the engine gets.
  EXPECT_EQ(engine.frames[0], (wire{.shm = "/tmp/s", .w = 4, .h = 2, .out = 256, .warm = true}));
}

TEST(Serve, AFailedFrameLeavesTheLoopServing) {
  FakeEngine engine;
  engine.fail = "the frame is 9000 × 9000 pixels";
  EXPECT_EQ(run(kFrame + "\n" + kHello + "\n", engine),
            "{\"error\":\"the frame is 9000 × 9000 pixels\",\"ok\":false}\n" + kDescription);
  // A refused line reaches no engine call.
  FakeEngine untouched;
  run(R"({"op":"frame","shm":"s","w":4,"h":2,"out":0,"layers":[{}]})"
      "\n",
      untouched);
  EXPECT_TRUE(untouched.frames.empty());
}

TEST(Serve, EndsWhenAReplyCannotBeWritten) {
  // On Linux /dev/full opens normally but fails writes for lack of space. The stream is buffered,
  // so the failure may show only when the reply is flushed.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  FakeEngine engine;
  run(kFrame + "\n" + kFrame + "\n", engine, full);
  // The first frame is drawn before its reply fails; the second line must then never reach the
  // engine.
  EXPECT_EQ(engine.frames.size(), 1u);
}

TEST(Replies, EscapeTextAsJSONAndKeepUTF8) {
  EXPECT_EQ(errorLine("a \"q\"\\ é\n\x01"),
            "{\"error\":\"a \\\"q\\\"\\\\ é\\n\\u0001\",\"ok\":false}\n");
  // E2 82 begins a three-byte character whose last byte is absent; the pair becomes one U+FFFD,
  // written EF BF BD.
  EXPECT_EQ(errorLine("cut \xe2\x82"), "{\"error\":\"cut \xef\xbf\xbd\",\"ok\":false}\n");
  EXPECT_EQ(okLine(), kOk);
}

}  // namespace
}  // namespace tulvo::gpu
